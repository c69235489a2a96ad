// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActivationRequest.h"

#include <QtGlobal>

namespace ActivationRequest {

namespace {

const QByteArray VERB = "activate";
const char* const TOKEN_VARIABLE = "XDG_ACTIVATION_TOKEN";

}  // namespace

bool IsToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > MAX_TOKEN_LENGTH) {
        return false;
    }
    for (const char c : token) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

QByteArray Encode(const QByteArray& token) {
    if (!IsToken(token)) {
        return VERB + '\n';
    }
    return VERB + ' ' + token + '\n';
}

std::optional<QByteArray> Decode(const QByteArray& line) {
    if (!line.endsWith('\n')) {
        return std::nullopt;
    }
    const QByteArray body = line.chopped(1);
    if (body == VERB) {
        return QByteArray();
    }
    if (!body.startsWith(VERB + ' ')) {
        return std::nullopt;
    }
    const QByteArray token = body.mid(VERB.size() + 1);
    if (!IsToken(token)) {
        return std::nullopt;
    }
    return token;
}

int MaxLineLength() {
    return static_cast<int>(VERB.size()) + 1 + MAX_TOKEN_LENGTH + 1;
}

QByteArray FromEnvironment(bool wayland) {
    QByteArray token = qgetenv(TOKEN_VARIABLE);
    if (token.isEmpty() && wayland) {
        token = qgetenv("DESKTOP_STARTUP_ID");
    }
    return IsToken(token) ? token : QByteArray();
}

Reason ActivateWithToken(const QByteArray& token, bool wayland,
                         const std::function<void()>& activate) {
    if (!wayland) {
        activate();
        return {};
    }
    // A token left from this copy's own start is spent or stale by now.
    qunsetenv(TOKEN_VARIABLE);
    if (!IsToken(token)) {
        activate();
        return "the new start was given no activation token";
    }
    // Qt 6.4 has no public way to give a window an activation token: its
    // Wayland shell reads XDG_ACTIVATION_TOKEN from the environment when the
    // window asks to be activated, and removes it once passed to the
    // compositor, which it can do only when the compositor offers
    // xdg_activation_v1. A workaround for Qt 6.4 (QWaylandXdgSurface::
    // requestActivate); a variable still set afterwards was not used.
    qputenv(TOKEN_VARIABLE, token);
    activate();
    const bool used = !qEnvironmentVariableIsSet(TOKEN_VARIABLE);
    qunsetenv(TOKEN_VARIABLE);
    if (!used) {
        return "the compositor offers no xdg-activation";
    }
    return {};
}

}  // namespace ActivationRequest
