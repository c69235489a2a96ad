#pragma once

#include <QByteArray>
#include <utility>
#include <vector>

// The variables a program started later by the system scheduler needs to
// find the user's display and session, as they are now.
class SessionEnvironment {
public:
    using Variables = std::vector<std::pair<QByteArray, QByteArray>>;

    // The names carried over, in the order they are written.
    static const std::vector<QByteArray>& Names();
    // Those of Names() that are set and not empty in this process, in order.
    static Variables Capture();
};
