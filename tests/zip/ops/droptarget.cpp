// A stand-in for a file manager's folder window in the end-to-end drag-out check: a small window at
// the screen's top left corner that takes dropped local files (text/uri-list) and, for a move, moves
// them into the folder it was given, as a file manager does. It prints "over: <actions>" once when a
// drag first enters it (the actions the source offers), then for the drop "dropped: <action>" and
// one "file: <path>" line per file it took.
//
// Usage: tarnwick_test_droptarget FOLDER

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DropTarget : public QWidget {
public:
    explicit DropTarget(QString folder) : m_folder(std::move(folder)) {
        setWindowTitle(QStringLiteral("drop target"));
        setGeometry(0, 0, 200, 200);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!event->mimeData()->hasUrls())
            return;
        const Qt::DropActions offered = event->possibleActions();
        std::printf("over: %s%s\n", offered & Qt::MoveAction ? "move " : "",
                    offered & Qt::CopyAction ? "copy" : "");
        std::fflush(stdout);
        event->setDropAction(offered & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->setDropAction(event->possibleActions() & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        const bool move = event->possibleActions() & Qt::MoveAction;
        std::printf("dropped: %s\n", move ? "move" : "copy");
        for (const QUrl& url : event->mimeData()->urls()) {
            const QString file = url.toLocalFile();
            const QString there = m_folder + QLatin1Char('/') + QFileInfo(file).fileName();
            if (move ? QFile::rename(file, there) : QFile::copy(file, there))
                std::printf("file: %s\n", file.toLocal8Bit().constData());
        }
        std::fflush(stdout);
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }

private:
    QString m_folder;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DropTarget target(QString::fromLocal8Bit(argv[1]));
    target.show();
    return app.exec();
}
