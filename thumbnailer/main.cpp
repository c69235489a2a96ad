// SPDX-License-Identifier: GPL-3.0-or-later
// padwick-thumbnailer [-s SIZE] PAGE OUTPUT.png: the picture a file manager
// shows for a note's page file (see padwick.thumbnailer). Needs no display.
#include <QCoreApplication>
#include <QImageWriter>
#include <QStringList>
#include <cstdio>

#include "PageThumbnail.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: padwick-thumbnailer [-s SIZE] PAGE OUTPUT.png\n");
    return 2;
}

}  // namespace

// Exits with 0 once the picture is written, 1 when the page cannot be read or the picture cannot
// be written, and 2 for wrong arguments.
int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    int size = 256;
    // The option counts only in first place with all four arguments present; `-s 128 page` has
    // three, so it falls through to the count check and gets the usage line.
    if (args.size() == 4 && args[0] == QLatin1String("-s")) {
        bool ok = false;
        size = args[1].toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            return Usage();
        }
        args = args.mid(2);
    }
    if (args.size() != 2) {
        return Usage();
    }
    QString error;
    const QImage picture = PageThumbnail::Make(args[0], size, &error);
    if (picture.isNull()) {
        std::fprintf(stderr, "padwick-thumbnailer: %s\n", qPrintable(error));
        return 1;
    }
    // Naming the format makes the output PNG whatever the file's extension.
    QImageWriter writer(args[1], "png");
    if (!writer.write(picture)) {
        std::fprintf(stderr, "padwick-thumbnailer: cannot write \"%s\": %s\n", qPrintable(args[1]),
                     qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
