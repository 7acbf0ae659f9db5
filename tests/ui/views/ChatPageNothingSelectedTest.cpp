// Pointer gestures on the chat page of a real chat window under openbox that highlight nothing select
// nothing: a drag from the first letter of a line into the blank beside the line above (or of a wrapped
// message's row into the blank beside the row above, either way), a click and a shift+click there, and a
// double click whose first click opened the chat under the pointer. The primary selection and the clipboard
// keep what they held, and the page's menu offers no Copy; what a drag that does highlight copies is just
// what it highlights.
#include "ChatPageOnScreen.h"
#include "PaintedText.h"
#include "support/MouseEventsSeen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/ChatLines.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <xcb/xcb.h>

namespace quorvalen {
namespace {

using pagetest::CtrlKeysSeen;
using testsupport::waitFor;

const QString kHeld = QStringLiteral("held before");

/// Where a gesture starts or ends: on the left half of the first letter of a row, or in the blank right of
/// a row's end.
enum class At { FirstLetter, BesideTheEnd };

struct BlankGestureCase {
    const char* name;
    /// Across the break between two lines of one sender, else across the wrap of one message.
    bool acrossLines;
    /// The press (or the click) on the lower row, the release (or the shift+click) on the upper one, or the
    /// other way round.
    bool upwards;
    bool shiftClick;
};

class ChatPageNothingSelectedTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openChat(Rect{160, 90, 600, 460}));
        holdBefore();
    }
    void TearDown() override { closeChat(); }

    /// Gives the clipboard and the primary selection a text of their own.
    void holdBefore() {
        QApplication::clipboard()->setText(kHeld);
        QApplication::clipboard()->setText(kHeld, QClipboard::Selection);
        ASSERT_TRUE(waitFor([] {
            return QApplication::clipboard()->text() == kHeld &&
                   QApplication::clipboard()->text(QClipboard::Selection) == kHeld;
        }));
    }

    void reply(const char* text) {
        chatLines().appendIncomingMessage(String::fromUtf8(text), *view, u"Carol", &annAvatar);
    }

    /// A screen point at a row of a block: on the left half of its first letter, or right of its end.
    QPoint pointOnRow(const QTextBlock& block, int row, At at) const {
        const QTextLine line = block.layout()->lineAt(row);
        const QPointF origin = page()->document()->documentLayout()->blockBoundingRect(block).topLeft() -
                               QPointF(0, page()->scrollTop());
        const qreal y = origin.y() + line.y() + line.height() / 2;
        qreal x = origin.x() + line.x() + line.naturalTextWidth() + 30;
        if (at == At::FirstLetter) {
            // The first character the row paints: its left quarter.
            for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i) {
                const QChar c = block.text().at(i);
                if (c.category() != QChar::Other_Format && !c.isSpace()) {
                    const qreal left = origin.x() + line.cursorToX(i);
                    const qreal right = origin.x() + line.cursorToX(i + 1);
                    x = left + (right - left) / 4;
                    break;
                }
            }
        }
        return page()->viewport()->mapToGlobal(QPointF(x, y).toPoint());
    }

    /// Whether the screen shows any character of the page highlighted.
    bool showsAHighlight() const {
        const QImage picture = pagetest::onScreen(page()->viewport());
        for (const pagetest::PageCharacter& c :
             pagetest::pageCharacters(*page()->document(), page()->scrollTop(),
                                      page()->scrollTop() + page()->viewport()->height())) {
            if (pagetest::shownAs(c, picture, page()->scrollTop(), page()->palette()) !=
                pagetest::Shown::Plain) {
                return true;
            }
        }
        return false;
    }

    /// Opens the page's menu with the right button and reads whether its Copy is offered; closes it again.
    bool menuOffersCopy(const QString& screenshot) {
        bool offered = true;
        bool read = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (read || menu == nullptr || !menu->isVisible()) {
                return;
            }
            QAction* copy = menu->findChild<QAction*>(QString::number(HtmlView::kCopyCommand));
            EXPECT_NE(copy, nullptr);
            offered = copy == nullptr || copy->isEnabled();
            testsupport::saveScreenshot(menu, screenshot);
            read = true;
            menu->close();
        });
        poll.start(10);
        const QPoint inPage = page()->viewport()->mapToGlobal(QPoint(page()->viewport()->width() / 2, 20));
        EXPECT_TRUE(testsupport::movePointer(inPage));
        EXPECT_TRUE(testsupport::click(3));
        EXPECT_TRUE(waitFor([&] { return read && QApplication::activePopupWidget() == nullptr; }))
            << "the page's menu did not open or did not close";
        return offered;
    }

    /// Presses Ctrl+C in the window and waits until it was handled; the clipboard keeps what it held.
    void expectCtrlCCopiesNothing(const std::string& state) {
        ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        CtrlKeysSeen copies(Qt::Key_C);
        qApp->installEventFilter(&copies);
        ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
        ASSERT_TRUE(waitFor([&] { return copies.count >= 1; }));
        qApp->removeEventFilter(&copies);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kHeld.toStdString()) << state;
    }

    /// Nothing selected, nothing highlighted, the primary selection and the clipboard as they were, no Copy.
    void expectNothingSelected(const std::string& state) {
        EXPECT_FALSE(page()->hasSelection())
            << state << ": from " << page()->selectionAnchor() << " to " << page()->selectionPosition();
        EXPECT_FALSE(showsAHighlight()) << state;
        EXPECT_FALSE(testsupport::saveScreenshot(view->window(), QString::fromStdString("chat_page_" + state))
                         .isNull());
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection).toStdString(), kHeld.toStdString())
            << state << ": the primary selection";
        ASSERT_NO_FATAL_FAILURE(expectCtrlCCopiesNothing(state));
        EXPECT_FALSE(menuOffersCopy(QString::fromStdString("chat_page_" + state + "_menu"))) << state;
    }
};

class ChatPageBlankGestureTest : public ChatPageNothingSelectedTest,
                                 public ::testing::WithParamInterface<BlankGestureCase> {};

// Carol's two lines, or a message of hers that wraps: a drag (or a click and a shift+click) from the first
// letter of the lower row into the blank right of the row above, or from there down to that letter, passes
// over no letter: only over the direction mark the line opens with, or the space the wrapped row ends with.
// Nothing is highlighted, and nothing is selected. A drag over the same rows that does take in letters copies
// just them.
TEST_P(ChatPageBlankGestureTest, SelectsNothingAndCopiesNothing) {
    const BlankGestureCase& c = GetParam();
    reply("first line of carol");
    reply(c.acrossLines
              ? "second line of carol"
              : "a long message whose words wrap into a second row of the page, as a longer message does "
                "when its words do not fit");
    QCoreApplication::processEvents();
    const QTextBlock last = page()->document()->findBlock(
        page()
            ->document()
            ->find(c.acrossLines ? QStringLiteral("second line") : QStringLiteral("a long message"))
            .selectionStart());
    ASSERT_TRUE(c.acrossLines || last.layout()->lineCount() >= 2) << "the message does not wrap";
    const QTextBlock upperBlock = c.acrossLines ? last.previous() : last;
    ASSERT_TRUE(upperBlock.text().contains(QStringLiteral("carol")) || !c.acrossLines);
    const int upperRow = c.acrossLines ? upperBlock.layout()->lineCount() - 1 : 0;
    const int lowerRow = c.acrossLines ? 0 : 1;
    const QPoint letter = pointOnRow(last, lowerRow, At::FirstLetter);
    const QPoint beside = pointOnRow(upperBlock, upperRow, At::BesideTheEnd);
    const QPoint first = c.upwards ? letter : beside;
    const QPoint second = c.upwards ? beside : letter;

    if (c.shiftClick) {
        ASSERT_TRUE(testsupport::clickAt(first));
        ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        ASSERT_TRUE(testsupport::movePointer(second));
        ASSERT_TRUE(testsupport::xdotool({"keydown", "shift"}));
        const bool clicked = testsupport::click();
        ASSERT_TRUE(testsupport::xdotool({"keyup", "shift"}));
        ASSERT_TRUE(clicked);
    } else {
        ASSERT_TRUE(pagetest::drag(first, second));
    }
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(expectNothingSelected(std::string("blank_") + c.name));

    // Over the first letter as well, the drag selects it, and copies just that letter.
    QString expected;
    const QTextLine row = last.layout()->lineAt(lowerRow);
    for (int i = row.textStart(); expected.isEmpty(); ++i) {
        if (last.text().at(i).category() != QChar::Other_Format) {
            expected = last.text().at(i);
        }
    }
    const QPoint past = letter + QPoint(6, 0);
    ASSERT_TRUE(pagetest::drag(c.upwards ? past : beside, c.upwards ? beside : past));
    ASSERT_TRUE(waitFor([&] { return page()->hasSelection(); })) << "a drag over a letter selected nothing";
    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(waitFor([&] { return QApplication::clipboard()->text() == expected; }))
        << "copied \"" << QApplication::clipboard()->text().toStdString() << "\"";
}

const BlankGestureCase kBlankGestures[] = {
    {"drag_up_across_lines", true, true, false},    {"drag_down_across_lines", true, false, false},
    {"drag_up_across_a_wrap", false, true, false},  {"drag_down_across_a_wrap", false, false, false},
    {"shift_click_across_lines", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Gestures, ChatPageBlankGestureTest, ::testing::ValuesIn(kBlankGestures),
                         [](const ::testing::TestParamInfo<BlankGestureCase>& info) {
                             return std::string(info.param.name);
                         });

/// A window on top of the chat's at the pointer, as a contact in the list is: its click opens the chat. The
/// program is held up while xdotool clicks, so it cannot take the window away between the two clicks of a
/// double click itself. A connection of the test's own does, from a thread of its own, as soon as the first
/// click's press is on the X server: it holds the press with a grab of the button on the window, hands it
/// on to the window (which the program reads later), and takes the window off the screen. The second click
/// then lands on the chat's page, and the program reads both clicks at once.
class Opener : public QWidget {
public:
    Opener() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::darkGreen);
        setPalette(colours);
        setAutoFillBackground(true);
    }
    ~Opener() override {
        if (watcher_.joinable()) {
            // Ends the watcher's wait for an event, when no click came.
            shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
            watcher_.join();
        }
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    /// From now on the window goes with the first press of the left button on it.
    bool goWithTheFirstPress() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        const auto window = static_cast<xcb_window_t>(winId());
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_button_checked(connection_, 0, window,
                                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                                 XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                 XCB_BUTTON_INDEX_1, XCB_MOD_MASK_ANY));
        if (error != nullptr) {
            free(error);
            return false;
        }
        watcher_ = std::thread([this, window] {
            while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
                const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                const xcb_timestamp_t time =
                    press ? reinterpret_cast<xcb_button_press_event_t*>(event)->time : XCB_CURRENT_TIME;
                free(event);
                if (press) {
                    xcb_allow_events(connection_, XCB_ALLOW_REPLAY_POINTER, time);
                    xcb_unmap_window(connection_, window);
                    xcb_flush(connection_);
                    gone_ = true;
                    return;
                }
            }
        });
        return true;
    }
    bool gone() const { return gone_; }

    /// The first click's press, which the program reads once xdotool is done.
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressed = pressed || event->button() == Qt::LeftButton;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    std::thread watcher_;
    std::atomic<bool> gone_{false};
};

// A double click whose first click opens the chat: the second lands on a word of the page, which never saw
// the first. It is no double click there: no word is selected, and the primary selection keeps what it held.
// A double click made on the page then selects its word as ever.
TEST_F(ChatPageNothingSelectedTest, ADoubleClickThatOpensTheChatSelectsNothingInIt) {
    reply("pick a word here");
    QCoreApplication::processEvents();
    const QTextCursor word = page()->document()->find(QStringLiteral("word"));
    const QPoint onWord = pagetest::pointAt(*page(), word.selectionStart() + 2);
    Opener opener;
    opener.setGeometry(QRect(onWord - QPoint(40, 20), QSize(80, 40)));
    opener.show();
    ASSERT_TRUE(
        waitFor([&] { return opener.windowHandle() != nullptr && opener.windowHandle()->isExposed(); }));
    ASSERT_TRUE(opener.goWithTheFirstPress());
    testsupport::PressesSeen pagePresses;
    page()->viewport()->installEventFilter(&pagePresses);

    ASSERT_TRUE(testsupport::multiClickAt(onWord, 2));
    ASSERT_TRUE(waitFor([&] {
        return opener.pressed && pagePresses.count >= 1 && QGuiApplication::mouseButtons() == Qt::NoButton;
    })) << "the first click on the opener, the second on the page: the opener saw a press "
        << opener.pressed << ", went " << opener.gone() << ", the page saw " << pagePresses.count
        << " presses";
    page()->viewport()->removeEventFilter(&pagePresses);
    opener.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page()->hasSelection())
        << "from " << page()->selectionAnchor() << " to " << page()->selectionPosition();
    EXPECT_FALSE(showsAHighlight());
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_double_click_that_opened_it"))
            .isNull());
    EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection).toStdString(), kHeld.toStdString());

    ASSERT_TRUE(testsupport::multiClickAt(onWord, 2));
    ASSERT_TRUE(waitFor([&] {
        return page()->hasSelection() && QGuiApplication::mouseButtons() == Qt::NoButton;
    })) << "a double click on the page selected nothing";
    EXPECT_EQ(std::min(page()->selectionAnchor(), page()->selectionPosition()), word.selectionStart());
    EXPECT_EQ(std::max(page()->selectionAnchor(), page()->selectionPosition()), word.selectionEnd());
    EXPECT_TRUE(waitFor([] { return QApplication::clipboard()->text(QClipboard::Selection) == "word"; }));
}

}  // namespace
}  // namespace quorvalen
