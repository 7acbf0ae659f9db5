/*
 * Runs errorBox and infoBox and steers them from steps queued with whenRunning, which execute
 * inside the box's own loop while the call blocks. A step that must prove the box is still open
 * queues a further step and counts it in a variable of the test, checked after the call. Link
 * tests put a UrlRecorder in place first, so that they can compare the addresses that were opened.
 */
#include "ui/toolkit/MessageBox.h"

#include "DialogTestSupport.h"
#include "UrlRecorder.h"

#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

/// Every scheme a message link could name; what the box must not open is caught here as well.
const QStringList kAllSchemes = {
    QStringLiteral("http"), QStringLiteral("https"),      QStringLiteral("mailto"), QStringLiteral("file"),
    QStringLiteral("ftp"),  QStringLiteral("javascript"), QStringLiteral("smb")};

using MessageBoxTest = dialogtest::DialogTest;

TEST_F(MessageBoxTest, EscLeavesTheBoxOpenAndOkOrTheCloseBoxEndItWithZero) {
    // The whole run is repeated for each way out, so Esc is tried on a fresh box both times.
    for (const bool useCloseBox : {false, true}) {
        SCOPED_TRACE(useCloseBox ? "close box" : "ok");
        QPointer<MessageBox> box;
        int stepsAfterEsc = 0;
        whenRunning([&] {
            box = shownWindow<MessageBox>(QStringLiteral("messageBox"));
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(main.isEnabled());
            // Esc goes to the box itself and then to its OK button, because the key may arrive
            // through either of them.
            QTest::keyClick(box, Qt::Key_Escape);
            QTest::keyClick(control<QPushButton>(box, 1), Qt::Key_Escape);
            // Still running a turn later: the loop would not deliver this otherwise.
            whenRunning([&] {
                ++stepsAfterEsc;
                ASSERT_FALSE(box.isNull());
                EXPECT_TRUE(box->isVisible());
                if (useCloseBox) {
                    box->close();
                } else {
                    QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
                }
            });
        });
        EXPECT_EQ(errorBox(String(u"Connection failed."), String(u"Error"), &main), 0);
        // Without this count the test would pass unnoticed if the box had ended on Esc and the
        // inner checks had never run.
        EXPECT_EQ(stepsAfterEsc, 1);
        EXPECT_TRUE(box.isNull());
        EXPECT_TRUE(main.isEnabled());
    }
}

TEST_F(MessageBoxTest, ShowsTheTitleTheTextAndTheChosenIcon) {
    // Kept outside the loop, since each pass fills one of the two and they are compared after both
    // boxes are gone.
    QImage errorIcon;
    QImage infoIcon;
    for (const bool error : {true, false}) {
        whenRunning([&] {
            auto* box = shownWindow<MessageBox>(QStringLiteral("messageBox"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), error ? QStringLiteral("Sign In") : QStringLiteral("Info"));
            auto* icon = control<QLabel>(box, 1006);
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->pixmap().isNull());
            (error ? errorIcon : infoIcon) = icon->pixmap().toImage();
            // The label holds rich text, so the angle brackets must arrive escaped; otherwise
            // "<b>" would turn the rest bold instead of being shown.
            EXPECT_TRUE(control<QLabel>(box, 1007)->text().contains(QStringLiteral("a &lt;b&gt; c")));
            QTest::keyClick(control<QPushButton>(box, 1), Qt::Key_Return);
        });
        const String text(u"a <b> c");
        EXPECT_EQ(error ? errorBox(text, String(u"Sign In"), &main) : infoBox(text, String(u"Info"), &main),
                  0);
    }
    EXPECT_NE(errorIcon, infoIcon);
}

TEST_F(MessageBoxTest, ClickingALinkOpensItAndTheBoxStaysOpen) {
    // Created before the box runs, so that it is already in place when the link is clicked.
    UrlRecorder recorder(kAllSchemes);
    int stepsAfterClick = 0;
    whenRunning([&] {
        auto* box = shownWindow<MessageBox>(QStringLiteral("messageBox"));
        ASSERT_NE(box, nullptr);
        auto* message = control<QLabel>(box, 1007);
        // Half a line height down and 4 pixels in lands on the first word of the first line. The
        // message therefore has to begin with the link.
        const int y = message->fontMetrics().height() / 2;
        QTest::mouseClick(message, Qt::LeftButton, Qt::NoModifier, QPoint(4, y));
        // The box pointer is copied because it is a local of the outer step, which has returned by
        // then; the counter belongs to the test and is captured by reference.
        whenRunning([&, box] {
            ++stepsAfterClick;
            EXPECT_TRUE(box->isVisible());
            QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
        });
    });
    EXPECT_EQ(infoBox(String(u"<a href=\"https://example.org/help?a=1&b=2\">Help</a> is on the web."),
                      String(u"Info"), &main),
              0);
    EXPECT_EQ(stepsAfterClick, 1);
    // The address arrives with its plain "&", so the escaping needed for the label does not leak
    // into what is opened.
    EXPECT_EQ(recorder.opened, QStringList{QStringLiteral("https://example.org/help?a=1&b=2")});
}

TEST(MessageBoxLinks, OnlyWebAndMailLinksAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/x", true},
        {"HTTP://Example.org", true},
        {"mailto:help@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/file", false},
        {"smb://host/share", false},
        {"http:///no-host", false},
        {"mailto:", false},
        {"relative/path", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new recorder for each case, so the count below is 0 or 1 for this address alone.
        UrlRecorder recorder(kAllSchemes);
        EXPECT_EQ(MessageBox::openLink(QString::fromLatin1(c.url)), c.opened);
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0);
    }
}

}  // namespace
