#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tests never need a display: they run on Qt's offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test writes to "the user's configuration folder" may reach the real one, and nothing
    // there may change a test's outcome: each run gets fresh configuration, data and cache folders.
    QTemporaryDir userFolders;
    if (userFolders.isValid()) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, (userFolders.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick 1.5"));
    return RUN_ALL_TESTS();
}
