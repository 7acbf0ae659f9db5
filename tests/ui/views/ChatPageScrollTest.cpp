// The chat page of a real chat window on a private X server managed by openbox, scrolled by the wheel
// through a conversation longer than the window while replies arrive: what the screen shows is what the
// same page shows once it is laid out anew.
#include "ChatPageOnScreen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"

#include "app/ChatLines.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <memory>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::waitFor;

using pagetest::onScreen;
using pagetest::rendered;
using pagetest::turnWheel;

class ChatPageScrollTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openChat(Rect{200, 100, 580, 420})); }
    void TearDown() override { closeChat(); }

    void reply(const QString& text) {
        chatLines().appendIncomingMessage(fromQString(text), *view, u"Ann", &annAvatar);
    }
    void say(const QString& text) {
        chatLines().appendOutgoingMessage(fromQString(text), *view, u"Me", u"me@example.org", String());
    }

    /// The left edge, in page coordinates, of every row of every message line (the blocks that carry text
    /// after the page's start), by the line's text.
    std::vector<std::pair<QString, qreal>> rowLefts() const {
        std::vector<std::pair<QString, qreal>> lefts;
        QAbstractTextDocumentLayout* layout = page()->document()->documentLayout();
        for (QTextBlock block = page()->document()->begin(); block.isValid(); block = block.next()) {
            const QString text = testsupport::withoutIsolates(block.text());
            if (!text.startsWith(QStringLiteral("Ann:")) && !text.startsWith(QStringLiteral("Me:"))) {
                continue;
            }
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                lefts.emplace_back(text,
                                   layout->blockBoundingRect(block).x() + block.layout()->lineAt(i).x());
            }
        }
        return lefts;
    }
};

TEST_F(ChatPageScrollTest, RepliesArrivingWhileTheReaderScrollsAreDrawnAsAFreshLayoutDrawsThem) {
    for (int i = 0; i < 24; ++i) {
        say(QStringLiteral("question %1").arg(i));
        reply(QStringLiteral("answer %1").arg(i));
        if (i % 8 == 7) {
            reply(QStringLiteral("and a second line %1").arg(i));
        }
        QCoreApplication::processEvents();
    }
    say(QStringLiteral("one more question"));
    ASSERT_GT(page()->scrollHeight(), 4 * page()->clientHeight()) << "a conversation longer than the window";

    // The reader turns the wheel up, away from the bottom, and Ann answers meanwhile.
    ASSERT_TRUE(turnWheel(*page(), -4));
    const int readerAt = page()->scrollTop();
    ASSERT_LT(readerAt + page()->clientHeight(), page()->scrollHeight() - ChatPage::kBottomSlack);
    reply(QStringLiteral("a reply while you read"));
    QCoreApplication::processEvents();
    reply(QStringLiteral("and another one"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page()->scrollTop(), readerAt) << "the reader keeps his place";
    // Back down to the bottom, where the next lines follow the reader.
    ASSERT_TRUE(turnWheel(*page(), 20));
    ASSERT_EQ(page()->scrollTop(), page()->scrollHeight() - page()->clientHeight());
    say(QStringLiteral("back again"));
    QCoreApplication::processEvents();
    reply(QStringLiteral("welcome back"));
    ASSERT_TRUE(turnWheel(*page(), -1));

    // Every row of every message stands in the text column, right of the avatars.
    const std::vector<std::pair<QString, qreal>> lefts = rowLefts();
    ASSERT_FALSE(lefts.empty());
    const qreal column = lefts.front().second;
    EXPECT_GE(column, 37);
    for (const auto& [text, left] : lefts) {
        EXPECT_EQ(left, column) << text.toStdString();
    }

    // The screen holds what the page paints now, with nothing left over from an earlier paint...
    QImage shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = onScreen(page());
            return shown == rendered(page());
        },
        std::chrono::seconds(5)));
    // ...and that is what the same page paints once laid out anew, as a change of width lays it out.
    const int top = page()->scrollTop();
    const QSize size = view->size();
    view->resize(size + QSize(1, 0));
    ASSERT_EQ(view->window()->width(), size.width() + 1);
    view->resize(size);
    EXPECT_EQ(page()->scrollTop(), top);
    QImage fresh;
    EXPECT_TRUE(waitFor(
        [&] {
            fresh = onScreen(page());
            return fresh == rendered(page());
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(shown == fresh) << "the scrolled page differs from a fresh layout of it";
    testsupport::saveScreenshot(shown, QStringLiteral("chat_page_scrolled_with_replies"));
    testsupport::saveScreenshot(fresh, QStringLiteral("chat_page_scrolled_laid_out_anew"));
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_window_scrolled_with_replies"))
            .isNull());
}

}  // namespace
}  // namespace quorvalen
