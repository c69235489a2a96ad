// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program under test: every message box and question the
// program shows through QMessageBox's static calls is also appended to the
// file PADWICK_MESSAGE_LOG (UTF-8, each text ended by a NUL byte), so that a
// test driving the real window can read what it said; the box is then shown
// as usual. (A message box's text cannot be read from outside on X11: it
// takes Ctrl+C only on Windows.)
#include <dlfcn.h>

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace {

void Record(const QString& text) {
    const char* path = std::getenv("PADWICK_MESSAGE_LOG");
    if (!path) {
        return;
    }
    if (std::FILE* log = std::fopen(path, "ab")) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), log);
        std::fputc('\0', log);
        std::fclose(log);
    }
}

using StaticBox = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&,
                                                  QMessageBox::StandardButtons,
                                                  QMessageBox::StandardButton);

StaticBox Real(const char* name) {
    return reinterpret_cast<StaticBox>(dlsym(RTLD_NEXT, name));
}

// The programs' own children (systemctl, at, the shell of a stand-in) are not
// under test: loaded into them, this library and the address checker's
// run-time that comes before it in a sanitizer build made `dirname` hang.
__attribute__((constructor)) void KeepOutOfChildren() {
    ::unsetenv("LD_PRELOAD");
}

}  // namespace

QMessageBox::StandardButton QMessageBox::information(QWidget* parent, const QString& title,
                                                     const QString& text, StandardButtons buttons,
                                                     StandardButton defaultButton) {
    static const StaticBox real = Real(
        "_ZN11QMessageBox11informationEP7QWidgetRK7QStringS4_6QFlagsINS_14StandardButtonEES6_");
    Record(text);
    return real(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QMessageBox::question(QWidget* parent, const QString& title,
                                                  const QString& text, StandardButtons buttons,
                                                  StandardButton defaultButton) {
    static const StaticBox real =
        Real("_ZN11QMessageBox8questionEP7QWidgetRK7QStringS4_6QFlagsINS_14StandardButtonEES6_");
    Record(text);
    return real(parent, title, text, buttons, defaultButton);
}
