// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileError.h"

#include <cstring>

namespace {

QString Compose(const QString& operation, const QString& path, const QString& text) {
    // Passing the three texts in one call replaces them in a single pass, so a "%1" within a path
    // stays as it is.
    return QStringLiteral("Cannot %1 \"%2\": %3").arg(operation, path, text);
}

}  // namespace

// The base class is built before the members, so its text is composed from the parameters rather
// than from systemText.
FileError::FileError(const QString& operation, const QString& path, int errorNumber,
                     const QString& reason)
    : std::runtime_error(
          Compose(operation, path, errorNumber != 0 ? TextOf(errorNumber) : reason).toStdString()),
      operation(operation),
      path(path),
      errorNumber(errorNumber),
      systemText(errorNumber != 0 ? TextOf(errorNumber) : reason) {}

QString FileError::Message() const {
    return Compose(operation, path, systemText);
}

QString FileError::TextOf(int errorNumber) {
    char buffer[256] = {};
    // glibc offers the GNU strerror_r, which may return a static string
    // instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    // The conversion copies the text before the local buffer goes away.
    return QString::fromLocal8Bit(text ? text : buffer);
}
