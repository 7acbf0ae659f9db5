// The chat page of a real chat window on a private X server managed by openbox, holding a conversation
// several windows long in which every line shows its sender's avatar, while the window is made wider and
// narrower by its corner grip, by the window manager and by a maximise and back, with new lines written after
// each change: every row of every line stays in the text column, a page that showed its bottom still shows
// it, and the screen shows what a fresh page holding the same lines paints. Once at the page's own size of
// text and once zoomed in (Ctrl and the wheel) after the lines were written.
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
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvalen {
namespace {

using pagetest::onScreen;
using pagetest::rendered;
using testsupport::waitFor;

/// The chat window's page as the renderers see it, noting every fragment written, so that a fresh page can
/// be given the same lines.
class RecordingPage : public ChatPageView {
public:
    explicit RecordingPage(ChatPageView& page) : page_(page) {}
    void appendHtml(const String& html, bool keepBottom, TextDirection direction) override {
        written.push_back({html, keepBottom, direction});
        page_.appendHtml(html, keepBottom, direction);
    }
    String holdBack(const HeldText& rest, SmileyTable& smileys) override {
        return page_.holdBack(rest, smileys);
    }
    LastMessageInfo lastMessage() const override { return page_.lastMessage(); }
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override {
        page_.setLastMessage(sender, text, kind, stamp);
    }

    struct Written {
        String html;
        bool keepBottom;
        TextDirection direction;
    };
    std::vector<Written> written;

private:
    ChatPageView& page_;
};

enum class Change { GripBy, WindowManagerTo, Maximise, Restore };

struct WidthStep {
    const char* name;
    Change change;
    int width;  ///< the pixels the grip drags by, or the width the window manager is asked for
    bool wide;  ///< a state worth a screenshot
};

const WidthStep kSteps[] = {
    {"grip_wider", Change::GripBy, 260, true},
    {"grip_back", Change::GripBy, -260, false},
    {"window_manager_wider", Change::WindowManagerTo, 900, true},
    {"window_manager_narrower", Change::WindowManagerTo, 430, false},
    {"maximised", Change::Maximise, 0, true},
    {"restored", Change::Restore, 0, false},
};

class ChatPageWidthTest : public ::testing::TestWithParam<int>, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openChat(Rect{120, 80, 560, 440}));
        recording = std::make_unique<RecordingPage>(*view);
        pageFont = page()->font();
    }

    void TearDown() override { closeChat(); }

    /// One line from each side, then a longer one from Ann that wraps and a second line of her run.
    void writeExchange(int n) {
        ChatLines lines = chatLines();
        lines.appendOutgoingMessage(fromQString(QStringLiteral("question %1").arg(n)), *recording, u"Me",
                                    u"me@example.org", String());
        lines.appendIncomingMessage(fromQString(QStringLiteral("answer %1").arg(n)), *recording, u"Ann",
                                    &annAvatar);
        if (n % 3 == 2) {
            lines.appendOutgoingMessage(
                fromQString(QStringLiteral("a longer question %1 whose words wrap into several rows of the "
                                           "page when the window is narrow, and into fewer once it is wide")
                                .arg(n)),
                *recording, u"Me", u"me@example.org", String());
            lines.appendOutgoingMessage(fromQString(QStringLiteral("and a second line %1").arg(n)),
                                        *recording, u"Me", u"me@example.org", String());
        }
        QCoreApplication::processEvents();
    }

    /// The left edge, in page coordinates, of every row of every line written after the page's start.
    std::vector<std::pair<QString, qreal>> rowLefts() const {
        std::vector<std::pair<QString, qreal>> lefts;
        QAbstractTextDocumentLayout* layout = page()->document()->documentLayout();
        for (QTextBlock block = page()->document()->begin(); block.isValid(); block = block.next()) {
            // The avatar's block holds only the picture's object character; the start page one space.
            const QString text =
                testsupport::withoutIsolates(block.text()).remove(QChar::ObjectReplacementCharacter);
            if (text.trimmed().isEmpty() || text == QStringLiteral("\u00a0")) {
                continue;
            }
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                lefts.emplace_back(text,
                                   layout->blockBoundingRect(block).x() + block.layout()->lineAt(i).x());
            }
        }
        return lefts;
    }

    bool change(const WidthStep& step) {
        switch (step.change) {
            case Change::GripBy:
                return dragGrip(step.width);
            case Change::WindowManagerTo:
                return resizeByWindowManager(QSize(step.width, window()->height()));
            case Change::Maximise:
                return maximise();
            case Change::Restore:
                return restore(430);
        }
        return false;
    }

    /// A page of the window's size that was never shown or resized, holding the same lines.
    std::unique_ptr<ChatPage> freshPage(int notches) {
        auto fresh = std::make_unique<ChatPage>();
        fresh->setAttribute(Qt::WA_DontShowOnScreen);
        fresh->setFont(pageFont);  // a zoom sets the page's font
        fresh->setPalette(page()->palette());
        fresh->setFrameShape(page()->frameShape());
        fresh->resize(page()->size());
        fresh->show();
        if (notches > 0) {
            fresh->zoomIn(notches);
        }
        for (const auto& [html, keepBottom, direction] : recording->written) {
            fresh->appendHtml(html, keepBottom, direction);
        }
        return fresh;
    }

    /// Checks the page after a step: rows in the text column, bottom in view, pixels as a fresh page's.
    void expectAsFresh(const std::string& state, int notches) {
        SCOPED_TRACE(state);
        const std::vector<std::pair<QString, qreal>> lefts = rowLefts();
        ASSERT_GT(lefts.size(), 60u);
        const qreal column = lefts.front().second;
        EXPECT_GE(column, 37);
        int outside = 0;
        for (const auto& [text, left] : lefts) {
            if (left != column && ++outside <= 3) {
                ADD_FAILURE() << "a row of \"" << text.toStdString() << "\" starts at " << left
                              << ", the text column at " << column;
            }
        }
        EXPECT_EQ(outside, 0);

        std::unique_ptr<ChatPage> fresh = freshPage(notches);
        const int bottom = fresh->verticalScrollBar()->maximum();
        fresh->setScrollTop(bottom);
        const QImage expected = rendered(fresh.get());
        QImage shown;
        const bool same = waitFor(
            [&] {
                shown = onScreen(page());
                return page()->scrollTop() == page()->verticalScrollBar()->maximum() && shown == expected;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum()) << "the page left its bottom";
        EXPECT_EQ(page()->scrollTop(), bottom) << "the page's bottom is not a fresh page's";
        EXPECT_TRUE(same) << "the screen differs from a fresh page of the same lines";
        if (!same) {
            testsupport::saveScreenshot(shown, QString::fromStdString(state + "_shown"));
            testsupport::saveScreenshot(expected, QString::fromStdString(state + "_fresh"));
        }
    }

    std::unique_ptr<RecordingPage> recording;
    /// The page's font before any zoom.
    QFont pageFont;
};

TEST_P(ChatPageWidthTest, ALongChatMadeWiderAndNarrowerIsDrawnAsAFreshPageDrawsIt) {
    const int notches = GetParam();
    const std::string zoom = notches > 0 ? "zoomed_" : "";
    int exchange = 0;
    while (page()->scrollHeight() < 3 * page()->clientHeight() || exchange < 24) {
        writeExchange(exchange++);
    }
    ASSERT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum());
    expectAsFresh("written", 0);
    // A zoom lays the whole page out again, as a change of width does.
    if (notches > 0) {
        ASSERT_TRUE(pagetest::zoomIn(*page(), notches));
        expectAsFresh("zoomed", notches);
    }

    for (const WidthStep& step : kSteps) {
        const std::string state = zoom + step.name;
        ASSERT_TRUE(change(step)) << state;
        expectAsFresh(state, notches);
        if (step.wide) {
            EXPECT_FALSE(
                testsupport::saveScreenshot(window(), QString::fromStdString("chat_page_" + state)).isNull());
        }
        writeExchange(exchange++);
        expectAsFresh(state + "_then_written", notches);
    }
}

INSTANTIATE_TEST_SUITE_P(Zoom, ChatPageWidthTest, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("OwnSize") : std::string("ZoomedIn");
                         });

}  // namespace
}  // namespace quorvalen
