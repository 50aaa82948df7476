#include "zip/ops/deletedialog.h"

#include "platform/guarded.h"
#include "zip/engine/zipengine.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

using namespace tarnwick;

namespace {

const char* const kAsking = QT_TRANSLATE_NOOP("TForm3", "Delete selected files ?");
const char* const kDeleting = QT_TRANSLATE_NOOP("TForm3", "Deleting files...");

// Puts the engine back into background processing however the foreground call ends.
class BackgroundAgain {
public:
    explicit BackgroundAgain(ZipEngine& engine) : m_engine(engine) {}
    ~BackgroundAgain() { m_engine.BackgroundProcessing = true; }
    BackgroundAgain(const BackgroundAgain&) = delete;
    BackgroundAgain& operator=(const BackgroundAgain&) = delete;

private:
    ZipEngine& m_engine;
};

} // namespace

TForm3::TForm3(ZipEngine& engine, QWidget* parent) : QDialog(parent), m_engine(engine) {
    buildControls();
}

TForm3::~TForm3() = default;

void TForm3::setHost(Host host) {
    m_host = std::move(host);
}

void TForm3::buildControls() {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("Delete files"));
    // A fixed dialog without border icons: the title bar has no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(326, 84);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 37, 41);
    Image1->setAlignment(Qt::AlignCenter);
    QIcon icon = QIcon::fromTheme(QStringLiteral("edit-delete"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_TrashIcon);
    Image1->setPixmap(icon.pixmap(32, 32));

    Label1 = new QLabel(tr(kAsking), this);
    Label1->setGeometry(56, 8, 262, 28);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Button1 = new QPushButton(tr("OK"), this);
    Button1->setGeometry(160, 50, 75, 25);
    Button2 = new QPushButton(tr("Abort"), this);
    Button2->setGeometry(243, 50, 75, 25);

    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { Button2Click(); }); });
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm3::FormShow() {
    m_working = false;
    Label1->setText(tr(kAsking));
    Button1->show();
    Button2->show();
    Button1->setFocus(Qt::OtherFocusReason);
}

void TForm3::showWorkingLook() {
    m_working = true;
    Button1->hide();
    Button2->hide();
    Label1->setText(tr(kDeleting));
    // The working look is painted before the removal holds the thread.
    repaint();
}

void TForm3::Button1Click() {
    m_engine.ProcessSubfolders = true;
    showWorkingLook();
    try {
        {
            m_engine.BackgroundProcessing = false;
            BackgroundAgain again(m_engine);
            // The result is reported by the completion handling of the main window.
            auto remove = [this] { return m_engine.RemoveQueued(); };
            if (m_host.runInForeground)
                m_host.runInForeground(remove);
            else
                remove();
        }
        // The removal has rewritten the archive when it returns, so the listing shows the new contents.
        if (m_host.listArchiveAgain)
            m_host.listArchiveAgain();
    } catch (...) {
        // The working look has no buttons: the dialog must not stay open without a way out.
        m_working = false;
        accept();
        throw;
    }
    m_working = false;
    accept();
}

void TForm3::Button2Click() {
    QDialog::reject();
}

void TForm3::reject() {
    // Neither Escape nor a close request ends the dialog; "Abort" is the way out.
}
