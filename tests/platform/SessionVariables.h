// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <utility>
#include <vector>

#include "SessionEnvironment.h"

// Sets the session variables to given values (unset when empty) for the
// object's lifetime.
class SessionVariables {
public:
    // Saves and unsets every name in Names() before setting any value, so a name left out of
    // `values` is unset and not inherited. Only those names are restored later; any other name
    // passed in keeps its new value.
    explicit SessionVariables(const std::vector<std::pair<QByteArray, QByteArray>>& values) {
        for (const QByteArray& name : SessionEnvironment::Names()) {
            saved.push_back(
                {name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
            qunsetenv(name.constData());
        }
        for (const auto& [name, value] : values) {
            qputenv(name.constData(), value);
        }
    }
    ~SessionVariables() {
        for (const Saved& variable : saved) {
            if (variable.wasSet) {
                qputenv(variable.name.constData(), variable.value);
            } else {
                qunsetenv(variable.name.constData());
            }
        }
    }
    // A copy would restore the variables a second time, at the end of its own life.
    SessionVariables(const SessionVariables&) = delete;
    SessionVariables& operator=(const SessionVariables&) = delete;

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        // Tells a variable that was set to nothing from one that was not set, which the saved
        // value alone does not make plain.
        bool wasSet;
    };
    std::vector<Saved> saved;
};
