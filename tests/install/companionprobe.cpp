// Prints where the running program finds each companion file named on its command line, one line
// each, first before a QCoreApplication exists and then with one (the two ways the program folder is
// found): "before NAME PATH" and "after NAME PATH".

#include "platform/paths.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        std::printf("before %s %s\n", argv[i],
                    qPrintable(tarnwick::companionFile(QString::fromLocal8Bit(argv[i]))));
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        std::printf("after %s %s\n", argv[i],
                    qPrintable(tarnwick::companionFile(QString::fromLocal8Bit(argv[i]))));
    return 0;
}
