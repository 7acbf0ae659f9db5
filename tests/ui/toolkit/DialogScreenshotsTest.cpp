// The stock dialogs and a described dialog on a real X server, saved under the build's screenshots folder.
#include "DialogTestSupport.h"
#include "UrlRecorder.h"
#include "support/Screenshots.h"

#include "ui/toolkit/CDialogTemplate.h"
#include "ui/toolkit/InputBox.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ModalDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

// Each test posts a step with whenRunning and then starts a blocking dialog call. The step runs
// inside that dialog's modal loop, saves the picture and ends the dialog, and only then does the
// blocking call return to the test.
class DialogScreenshotsTest : public dialogtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // main was shown by the base SetUp, so that call has to come first: a window that was
        // never shown is never exposed and this wait would time out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    /// Once the dialog is on the screen: saves it, checks the picture, then lets the test end it.
    void shoot(QWidget* dialog, const QString& name) {
        // A failed ASSERT leaves shoot alone, not its caller, so the caller still goes on to end
        // the dialog.
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        const QImage picture = testsupport::saveScreenshot(dialog, name);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_EQ(picture.size(), dialog->frameGeometry().size());
    }

    /// Runs a stock box and saves it while it is open; the box is ended with its button `endId`.
    void shootStockBox(const QString& objectName, const QString& name, int endId,
                       const std::function<void()>& run) {
        // The step is posted before run(), because run() blocks until the box is closed. Its
        // captures by reference rely on it running while this call is still on the stack.
        whenRunning([&] {
            QWidget* box = shownWindow(objectName);
            shoot(box, name);
            if (box != nullptr) {
                QTest::mouseClick(control<QPushButton>(box, endId), Qt::LeftButton);
            }
        });
        run();
    }

};

TEST_F(DialogScreenshotsTest, StockDialogs) {
    // Ending the input box with button 2 gives 0 and with button 1 gives 1, so these two runs
    // cover both results.
    shootStockBox(QStringLiteral("inputBox"), QStringLiteral("toolkit-input-box-empty"), 2,
                  [&] { EXPECT_EQ(inputBox(String(), String(u"Change nick"), &main), 0); });
    shootStockBox(QStringLiteral("inputBox"), QStringLiteral("toolkit-input-box-filled"), 1,
                  [&] { EXPECT_EQ(inputBox(String(u"Morning coffee crew"), String(u"Topic"), &main), 1); });
    shootStockBox(QStringLiteral("messageBox"), QStringLiteral("toolkit-message-box-error"), 1,
                  [&] { errorBox(String(u"Wrong password or username!"), String(u"Sign In"), &main); });
    shootStockBox(QStringLiteral("messageBox"), QStringLiteral("toolkit-message-box-info"), 1,
                  [&] { infoBox(String(u"Your password was changed."), String(u"Change password"), &main); });
    UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https")});  // nothing leaves the test
    shootStockBox(QStringLiteral("messageBox"), QStringLiteral("toolkit-message-box-link"), 1, [&] {
        infoBox(
            String(u"The account was created. Read the <a href=\"https://example.org/help\">help pages</a> "
                   u"to get started."),
            String(u"Register"), &main);
    });
}

TEST_F(DialogScreenshotsTest, DescribedDialogWithOneItemOfEachKind) {
    // The last argument of addItem is the id that control() looks up later. Labels 701 to 705 and
    // fields 101 to 105 are numbered in step, which the layout loop below counts on.
    CDialogTemplate description;
    description.create(String(u"Register with example.org"));
    description.addItem(String(u"Static"), String(u"Choose a user name and a password for the new account."),
                        0x50000000, 0, 100);
    description.addItem(String(u"Static"), String(u"User name"), 0x50000000, 0, 701);
    description.addItem(String(u"EDIT"), String(u"bob"), 0x50010080, 0x200, 101);
    description.addItem(String(u"Static"), String(u"Password"), 0x50000000, 0, 702);
    description.addItem(String(u"EDIT"), String(u"secret"), 0x500100a0, 0x200, 102);
    description.addItem(String(u"Static"), String(u"About you"), 0x50000000, 0, 703);
    description.addItem(String(u"EDIT"), String(u"Line one\nLine two"), 0x50010044, 0x200, 103);
    description.addItem(String(u"Static"), String(u"Language"), 0x50000000, 0, 704);
    description.addItem(String(u"COMBOBOX"), String(), 0x50210003, 0, 104);
    description.addItem(String(u"Static"), String(u"Interests"), 0x50000000, 0, 705);
    description.addItem(String(u"SysListView32"), String(), 0x50014001, 0, 105);
    description.addItem(String(u"BUTTON"), String(u"Remember me"), 0x50010003, 0, 106);
    description.addItem(String(u"Static"), String(), 0x50000010, 0, 944);
    description.addItem(String(u"Button"), String(u"OK"), 0x50000001, 0, 1);
    description.addItem(String(u"Button"), String(u"Cancel"), 0x50000000, 0, 2);

    std::unique_ptr<QDialog> dialog(description.createDialog(&main));
    dialog->setObjectName(QStringLiteral("describedDialog"));
    auto* combo = control<QComboBox>(dialog.get(), 104);
    combo->addItems({QStringLiteral("English"), QStringLiteral("Deutsch")});
    auto* list = control<QListWidget>(dialog.get(), 105);
    for (const char* option : {"Chess", "Music", "Sailing"}) {
        // Giving the list as parent appends the row and makes the list its owner, so nothing here
        // deletes it.
        auto* row = new QListWidgetItem(QString::fromLatin1(option), list);
        // Only Music starts with M, so it is the one ticked row. Setting a state, even Unchecked,
        // is what gives a row its check box.
        row->setCheckState(option[0] == 'M' ? Qt::Checked : Qt::Unchecked);
    }
    // The owner lays the controls out; a plain label column and control column here, as a form would.
    const int width = 420;
    QWidget* content = CDialogTemplate::contentOf(dialog.get());
    int y = 10;
    auto place = [&](int id, int x, int w, int h) { control(dialog.get(), id)->setGeometry(x, y, w, h); };
    place(100, 10, width - 30, 30);
    y += 32;
    const int heights[] = {24, 24, 48, 24, 60};
    for (int i = 0; i < 5; ++i) {
        // Row i pairs label 701 + i with field 101 + i. The rows begin at y 42, 68, 94, 144 and
        // 170, leaving y at 232; the 48 high row goes to the two-line edit 103 and the 60 high one
        // to the list 105.
        place(701 + i, 20, 150, heights[i]);
        place(101 + i, 190, width - 210, heights[i]);
        y += heights[i] + 2;
    }
    place(106, 190, width - 210, 24);
    y += 26;
    control(dialog.get(), 944)->setGeometry(10, y + 20, width - 20, 2);
    control(dialog.get(), 1)->setGeometry(width - 100, y + 30, 80, 25);
    control(dialog.get(), 2)->setGeometry(width - 190, y + 30, 80, 25);
    // Here y is 258: the buttons stand at 288 and end at 313, so a content height of 323 leaves 10
    // pixels under them.
    content->setMinimumHeight(y + 65);
    dialog->resize(width, y + 75);

    whenRunning([&] {
        shoot(dialog.get(), QStringLiteral("toolkit-described-dialog"));
        // Runs even when shoot has failed, so the modal loop ends either way, and the 2 passed
        // here is what runModal returns below.
        endModal(dialog.get(), 2);
    });
    EXPECT_EQ(runModal(dialog.get(), &main), 2);
}

}  // namespace
