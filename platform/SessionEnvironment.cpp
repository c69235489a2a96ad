#include "SessionEnvironment.h"

#include <QtGlobal>

const std::vector<QByteArray>& SessionEnvironment::Names() {
    static const std::vector<QByteArray> names = {
        "DISPLAY",    "WAYLAND_DISPLAY",          "XDG_RUNTIME_DIR",
        "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
    };
    return names;
}

SessionEnvironment::Variables SessionEnvironment::Capture() {
    Variables variables;
    for (const QByteArray& name : Names()) {
        const QByteArray value = qgetenv(name.constData());
        if (!value.isEmpty()) {
            variables.emplace_back(name, value);
        }
    }
    return variables;
}
