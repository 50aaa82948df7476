#include "platform/prompts.h"
#include "platform/qtprompts.h"

#include "support/scriptedprompts.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {
// When the expected window is not what came up, fail and close it rather than hang the test.
void closeAnyModal() {
    ADD_FAILURE() << "the expected modal window was not shown";
    // Closing the window ends its event loop, so the blocked call returns and the test can finish.
    // With no modal window at all only the failure is recorded.
    if (QWidget* w = QApplication::activeModalWidget())
        w->close();
}
} // namespace

// Captions and patterns alternate between the bars. Each letter becomes a bracket with both cases,
// so *.ZIP matches a.zip and A.Zip even where matching is case-sensitive. Semicolons turn into
// spaces, and *.* becomes * so that names without a dot match too.
TEST(Prompts, FiltersOfTheOriginalDialogsBecomeQtFilters) {
    EXPECT_EQ(qtNameFilters("Zip files|*.ZIP|All files|*.*"),
              QStringList({"Zip files (*.[zZ][iI][pP])", "All files (*)"}));
    EXPECT_EQ(qtNameFilters("Archives|*.zip;*.RAR"),
              QStringList({"Archives (*.[zZ][iI][pP] *.[rR][aA][rR])"}));
    // A bar at the end closes the last pair and adds no further filter.
    EXPECT_EQ(qtNameFilters("Self-extractor|*.EXE|"), QStringList({"Self-extractor (*.[eE][xX][eE])"}));
    EXPECT_TRUE(qtNameFilters("").isEmpty());
}

// Cancel wins when it is on offer, then No, even if the default is Yes. The Abort, Retry, Ignore
// set has neither, and there the answer is Retry, which is also its default.
TEST(Prompts, ClosedBoxNeverApproves) {
    EXPECT_EQ(closedAnswer({"c", "t", MessageIcon::Question, Button::Yes | Button::No | Button::Cancel}),
              Button::Cancel);
    EXPECT_EQ(closedAnswer({"c", "t", MessageIcon::Question, Button::Yes | Button::No, Button::Yes}),
              Button::No);
    EXPECT_EQ(closedAnswer({"c", "t", MessageIcon::Error, Button::Abort | Button::Retry | Button::Ignore,
                            Button::Retry}),
              Button::Retry);
    EXPECT_EQ(closedAnswer({"c", "t", MessageIcon::None, Button::Ok}), Button::Ok);
}

TEST(Prompts, BoxKindsCarryTheirCaptionsIconsAndButtons) {
    InstalledScriptedPrompts scripted;
    // One answer serves four boxes: the two shown before the error box leave it queued, so the Yes
    // reaches the question.
    scripted.answerMessage(Button::Yes);
    prompts().notAllowed("Some operation running...");
    prompts().plain("Done");
    EXPECT_EQ(prompts().error("Overwrite?", Button::Yes | Button::No), Button::Yes);
    prompts().information("Archive is OK");
    const auto& r = scripted.records();
    // Fatal on a wrong count, because the lines below index the records directly.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].message.caption, "Not Allowed");
    EXPECT_EQ(r[0].message.icon, MessageIcon::None);
    EXPECT_EQ(r[0].message.buttons, Buttons(Button::Ok));
    EXPECT_EQ(r[1].message.caption, "Tarnwick 1.5");
    EXPECT_EQ(r[1].message.icon, MessageIcon::None);
    EXPECT_EQ(r[2].message.caption, "Error");
    EXPECT_EQ(r[2].message.icon, MessageIcon::Error);
    EXPECT_EQ(r[3].message.caption, "Information");
    EXPECT_EQ(r[3].message.icon, MessageIcon::Information);
    EXPECT_EQ(scripted.messageTexts(),
              QStringList({"Not Allowed: Some operation running...", "Tarnwick 1.5: Done",
                           "Error: Overwrite?", "Information: Archive is OK"}));
}

TEST(Prompts, ScriptedAnswersComeInOrderAndScopeRestores) {
    // Kept by address: leaving the inner scope must put back this very object, not just one of the
    // same type.
    Prompts* before = &prompts();
    {
        InstalledScriptedPrompts scripted;
        EXPECT_EQ(&prompts(), &scripted);
        // Each call returns the object, so answers can be chained. They are queued in the order
        // the questions follow below.
        scripted.answerFile("/tmp/a.zip").answerFolder(QString("/tmp/out")).answerInput(QString("secret"));
        FileDialogRequest open;
        open.title = "Open archive";
        open.filter = "Zip files|*.ZIP";
        EXPECT_EQ(prompts().openFile(open), QString("/tmp/a.zip"));
        EXPECT_EQ(prompts().pickFolder({"Extract to", ""}), QString("/tmp/out"));
        EXPECT_EQ(prompts().input({"Password", "Enter password", "", true}), QString("secret"));
        // Zero left over shows that each planned answer was used up by its question.
        EXPECT_EQ(scripted.pendingAnswers(), 0u);
        ASSERT_EQ(scripted.records().size(), 3u);
        EXPECT_EQ(scripted.records()[0].file.title, "Open archive");
        EXPECT_EQ(scripted.records()[0].file.mode, FileDialogRequest::Mode::Open);
        EXPECT_TRUE(scripted.records()[2].input.secret);
    }
    EXPECT_EQ(&prompts(), before);
}

TEST(Prompts, UnplannedQuestionFailsVisiblyAndIsCancelled) {
    // Called directly and not installed, so prompts() keeps its current object.
    ScriptedPrompts scripted;
    // The macro wants exactly one failure containing the given text. The inner comparison must
    // therefore hold: if input() returned a value, a second failure would arise and the outer
    // check would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(scripted.input({"Rename", "New name", "a.txt"}), std::nullopt),
                            "unplanned input box: Rename: New name");
    // A planned answer of another kind is not consumed by the wrong question.
    scripted.answerFolder(QString("/x"));
    EXPECT_NONFATAL_FAILURE(
        scripted.message({"Error", "Replace?", MessageIcon::Error, Button::Yes | Button::No}),
        "unplanned message box");
    EXPECT_EQ(scripted.pendingAnswers(), 1u);
    // Unplanned questions are recorded as well: index 0 is the input box, index 1 the message box.
    EXPECT_FALSE(scripted.records()[1].planned);
    // From here an unplanned question is cancelled without a test failure, so the next call needs
    // no wrapper. The folder answer still queued is not handed to the file dialog.
    scripted.allowUnplanned();
    EXPECT_EQ(scripted.fileDialog({}), std::nullopt);
}

// The scripted showModal runs the queued callback in place of a user, and the callback's return
// value becomes the dialog's result.
TEST(Prompts, ScriptedModalActsOnTheDialogsControls) {
    QDialog dialog;
    dialog.setWindowTitle("UnZip");
    auto* check = new QCheckBox("Overwrite", &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(check);
    layout->addWidget(buttons);
    // The button box only emits accepted; without this connection the Ok click would leave the
    // dialog open and its result at Rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    InstalledScriptedPrompts scripted;
    scripted.answerModal([](QDialog& d) {
        EXPECT_TRUE(d.isVisible());
        d.findChild<QCheckBox*>()->setChecked(true);
        // click() works synchronously: accept() has stored the result and hidden the dialog before
        // it returns, so result() can be read right after.
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result();
    });
    EXPECT_EQ(prompts().showModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(scripted.records().size(), 1u);
    EXPECT_EQ(scripted.records()[0].dialogClass, "QDialog");
    EXPECT_EQ(scripted.records()[0].dialogTitle, "UnZip");
}

TEST(Prompts, HeadlessAnswersEverythingAsCancelled) {
    HeadlessPrompts headless;
    // Capturing must begin before the message is printed and end before the comparison, or the
    // text would go to the test's own output.
    testing::internal::CaptureStderr();
    // The set offers no Cancel, so No is the refusing answer, in line with closedAnswer.
    EXPECT_EQ(headless.message({"Error", "Cannot open", MessageIcon::Error, Button::Yes | Button::No}),
              Button::No);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: Cannot open\n");
    EXPECT_EQ(headless.input({"Password", "p", "", true}), std::nullopt);
    EXPECT_EQ(headless.pickFolder({}), std::nullopt);
    EXPECT_EQ(headless.fileDialog({}), std::nullopt);
    QDialog dialog;
    EXPECT_EQ(headless.showModal(dialog), QDialog::Rejected);
    // These tests run offscreen: that counts as having no display.
    EXPECT_TRUE(runsWithoutDisplay());
    // The previous object is kept for restoring. Clearing the slot first makes the check below
    // depend on what installPromptsForEnvironment puts there.
    Prompts* before = setPrompts(nullptr);
    installPromptsForEnvironment();
    // The pointer form of dynamic_cast gives null for any other class. As an EXPECT it does not
    // leave the test, so the restoring line is still reached.
    EXPECT_NE(dynamic_cast<HeadlessPrompts*>(&prompts()), nullptr);
    setPrompts(before);
}

TEST(Prompts, RealMessageBoxShowsItsTextAndReturnsTheClickedButton) {
    QtPrompts real;
    QString seenCaption, seenText;
    // Starts as true so that the check for false fails if the callback never got to read the icon.
    bool sawIcon = true;
    int buttonCount = 0;
    // Armed before the blocking call and run by the box's event loop. Capturing by reference works
    // because the locals outlive that call.
    QTimer::singleShot(0, [&] {
        // The cast gives null both for no window and for a window of another type, so one test
        // covers both.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return closeAnyModal();
        seenCaption = box->windowTitle();
        seenText = box->text();
        sawIcon = box->icon() != QMessageBox::NoIcon;
        buttonCount = int(box->buttons().size());
        // No is clicked while Yes is the default, so the returned button can only stem from the
        // click.
        box->button(QMessageBox::No)->click();
    });
    const Button b = real.message({"Not Allowed", "Some operation running...", MessageIcon::None,
                                   Button::Yes | Button::No, Button::Yes});
    EXPECT_EQ(b, Button::No);
    EXPECT_EQ(seenCaption, "Not Allowed");
    EXPECT_EQ(seenText, "Some operation running...");
    EXPECT_FALSE(sawIcon);
    EXPECT_EQ(buttonCount, 2);
}

TEST(Prompts, RealPasswordBoxMasksAndNeverPrefillsTheSecret) {
    QtPrompts real;
    // The starting mode and the "?" below differ from the expected values, so a field that was
    // never read cannot pass.
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    QString prefilled = "?", placeholder, caption;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return closeAnyModal();
        caption = dialog->windowTitle();
        auto* field = dialog->findChild<QLineEdit*>();
        if (!field)
            return closeAnyModal();
        // The field is read before text is set, since setText would overwrite the prefilled
        // content under test.
        mode = field->echoMode();
        prefilled = field->text();
        placeholder = field->placeholderText();
        field->setText("typed");
        dialog->accept();
    });
    // For a secret, the third member appears as the placeholder, a hint that is not part of the
    // text returned.
    EXPECT_EQ(real.input({"Password", "Enter the password", "for archive.zip", true}), QString("typed"));
    EXPECT_EQ(caption, "Password");
    EXPECT_EQ(mode, QLineEdit::Password);
    EXPECT_EQ(prefilled, "");
    EXPECT_EQ(placeholder, "for archive.zip");
}

TEST(Prompts, RealFileDialogGetsTitleFiltersAndProposedName) {
    test::TempDir tmp;
    QtPrompts real;
    QString title, suffix;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return closeAnyModal();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // Rejecting the dialog is what makes saveFile return an empty result below.
        dialog->reject();
    });
    FileDialogRequest request;
    request.title = "Save archive as";
    request.filter = "Zip files|*.ZIP";
    request.defaultExtension = "zip";
    request.fileName = "new.zip";
    request.folder = tmp.path();
    EXPECT_EQ(real.saveFile(request), std::nullopt);
    EXPECT_EQ(title, "Save archive as");
    // The dialog receives the converted filter, in the same form that qtNameFilters gives.
    EXPECT_EQ(filters, QStringList{"Zip files (*.[zZ][iI][pP])"});
    EXPECT_EQ(suffix, "zip");
}
