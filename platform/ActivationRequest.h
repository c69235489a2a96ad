// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

// What a later start hands the running copy: "activate\n", or
// "activate TOKEN\n" with the activation token its launcher gave it, which
// the running copy needs on Wayland to be let to bring its window forward
// (xdg-activation). A copy that knows only the bare request still reads it.
namespace ActivationRequest {

// Launchers' tokens are short; anything much longer is not one.
constexpr int MAX_TOKEN_LENGTH = 1024;

// Printable ASCII without spaces, 1 to MAX_TOKEN_LENGTH bytes: it travels on
// one line after a space and ends up in an environment variable.
bool IsToken(const QByteArray& token);

// The request line for `token` (none when empty or not a token).
QByteArray Encode(const QByteArray& token);

// The token carried by a request line (empty for the bare request), or
// nothing when the line is not a request.
std::optional<QByteArray> Decode(const QByteArray& line);

// The longest request line, newline included.
int MaxLineLength();

// The token the launcher gave this start: XDG_ACTIVATION_TOKEN; on Wayland
// also DESKTOP_STARTUP_ID, under which launchers built on GLib before 2.76
// pass the same token. Empty when there is none or it is not a token.
QByteArray FromEnvironment(bool wayland);

// Why the running window may stay behind, or empty when nothing stood in the
// way that this process can tell.
using Reason = QByteArray;

// Runs `activate` (which asks the window system to bring the window forward)
// with `token` where Qt's Wayland shell looks for it, and takes it away
// again so that no program started later inherits it. On Wayland says why
// the window may stay behind: no token, or a token Qt did not take, which
// it does only when the compositor offers xdg-activation.
Reason ActivateWithToken(const QByteArray& token, bool wayland,
                         const std::function<void()>& activate);

}  // namespace ActivationRequest
