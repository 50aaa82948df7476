// A stand-in for a file manager in the end-to-end drop check: a small window at the screen's top
// left corner that, when the mouse is pressed on it, drags its arguments as local file URLs
// (text/uri-list), offering copy and move as file managers do. While the drag runs it prints each
// change of what the target under the pointer would take ("over: copy"), so that the check releases
// the button only once the target has answered; then the action the target took. As a file manager
// would, it stays to hand out the data, which the target reads after the drop; it ends when it is told
// to.
//
// Usage: tarnwick_test_dragsource FILE...

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

const char* name(Qt::DropAction action) {
    return action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "ignored";
}

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {
        setWindowTitle(QStringLiteral("drag source"));
        setGeometry(0, 0, 200, 200);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("over: %s\n", name(action));
            std::fflush(stdout);
        });
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::printf("%s\n", name(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource source(urls);
    source.show();
    return app.exec();
}
