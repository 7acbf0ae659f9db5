// Seeded runs of random pointer steps on a chat page of mixed lines, in a real chat window under openbox:
// drags from and to anywhere on the page (on letters, beside lines, on avatars), shift+clicks, clicks, double
// and triple clicks. After each step, what the screen shows highlighted is what the plain copy holds: the
// same characters, nothing more and nothing less, and each copied line, laid out on its own, reads in the
// order the page shows its highlighted characters in. A step that highlights nothing leaves the primary
// selection and the clipboard as they were; one that highlights something gives the primary selection what
// Ctrl+C gives the clipboard. Every failure names its seed and step (QUORVALEN_SEED=n reruns a seed).
#include "ChatPageOnScreen.h"
#include "PaintedText.h"
#include "support/MouseEventsSeen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/SeededRuns.h"

#include "app/ChatLines.h"
#include "base/BidiIsolation.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quorvalen {
namespace {

using pagetest::PageCharacter;
using testsupport::waitFor;

/// Steps in one seed's run.
constexpr int kSteps = 120;
/// The smiley code of the page's smiley set, which the page shows as a picture and the copy as the code.
const QString kSmiley = QStringLiteral(":-)");

/// What the screen shows highlighted, as the plain copy should give it.
struct Highlighted {
    /// The highlighted characters, line by line, from the first to the last of each block (with the white
    /// space between them the page does not highlight, the space a wrapped row ends with).
    QString text;
    /// For each copied line: the block it is in, and the highlighted characters of that line as indexes of
    /// the block's text.
    struct Line {
        QTextBlock block;
        std::set<int> highlighted;
    };
    std::vector<Line> lines;
    /// What does not add up: a character partly highlighted, or one left out between highlighted ones.
    std::string fault;
    bool isEmpty() const { return lines.empty(); }
};

/// The text without its formatting marks (the direction marks and isolates): what a reader sees of it.
QString withoutMarks(QString text) {
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return text;
}

class ChatPageSeededDragTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override {
        // Wide and tall, so that the page shows all of its lines at once: a selection then shows whole on the
        // screen, and the screen tells all that the copy should hold.
        ASSERT_NO_FATAL_FAILURE(openChat(Rect{40, 30, 1240, 980}));
    }
    void TearDown() override { closeChat(); }

    std::tuple<int, int, int> charactersOf_{-1, -1, -1};
    std::vector<PageCharacter> characters_;

    void reply(const QString& text, const String& name = u"Ann") {
        chatLines().appendIncomingMessage(fromQString(text), *view, name, &annAvatar);
    }
    void say(const QString& text) {
        chatLines().appendOutgoingMessage(fromQString(text), *view, u"Me", u"me@example.org", String());
    }

    /// Wrapped messages, right-to-left words and lines, overrides and isolates a sender typed, a name ending
    /// in an override, a smiley, a link, a long message's "more", room lines and a notice of the program's.
    void writeMixedLines() {
        QString words;
        while (words.size() < 4100) {
            words += QStringLiteral("many words of a long message ");
        }
        reply(words + QStringLiteral("THE END"));
        say(QStringLiteral("first question from me ") + kSmiley + QStringLiteral(" with a smiley"));
        reply(QStringLiteral("an answer with https://example.org/path?q=1 inside"));
        reply(QStringLiteral("report \u202Egnp.exe\u202C sent and \u05E9\u05DC\u05D5\u05DD world"));
        reply(QStringLiteral("this is a file.png"), u"Mallory\u202E");
        say(QStringLiteral(
            "a longer question whose words wrap into a second row of the page, with "
            "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 in it, as a longer message does "
            "when its words do not fit the width of the window, and wraps again into a third row "
            "of the page, as a message longer still does when the window is not wider than this"));
        reply(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD hello 123"));
        reply(QStringLiteral("see \u2067abc def\u2069 here and *bold* _it_"));
        ChatLines lines = chatLines();
        lines.appendRoomLine(u"good morning all", u"\u0645\u0631\u064A\u0645", *view, u"[10:01]", 0x808080,
                             0x0000c0, 0x000000, false);
        lines.appendRoomEvent(u"mallory\u202E", ChatLines::Kicked, *view, u"spam\u202B");
        lines.appendInfoSentence(isolated(String(u"Eve\u202B")) + String(u" is online"), *view, 0x777777);
        reply(QStringLiteral("abc \u202Edef xyz\u2029ghi jkl"));
        reply(QStringLiteral("one\ntwo lines"));
        QCoreApplication::processEvents();
        page()->setScrollTop(page()->scrollHeight());
    }

    /// The characters the viewport shows now, in page coordinates; measured anew only when the page changed.
    const std::vector<PageCharacter>& shownCharacters() {
        const std::tuple<int, int, int> now(page()->document()->revision(), page()->scrollTop(),
                                            page()->viewport()->height());
        if (now != charactersOf_) {
            charactersOf_ = now;
            characters_ = pagetest::pageCharacters(*page()->document(), page()->scrollTop(),
                                                   page()->scrollTop() + page()->viewport()->height());
        }
        return characters_;
    }

    /// What the picture shows highlighted of the characters.
    Highlighted highlighted(const QImage& image, const std::vector<PageCharacter>& characters) const {
        Highlighted shown;
        std::map<int, bool> lit;  // by position, for every painted character in view
        for (const PageCharacter& c : characters) {
            const pagetest::Shown as = pagetest::shownAs(c, image, page()->scrollTop(), page()->palette());
            if (as == pagetest::Shown::Partly && shown.fault.empty()) {
                shown.fault = "the character '" + QString(c.character).toStdString() + "' at " +
                              std::to_string(c.position) + " is partly highlighted (from x " +
                              std::to_string(qRound(c.box.left())) + " to " +
                              std::to_string(qRound(c.box.right())) + ")";
            }
            lit[c.position] = as == pagetest::Shown::Highlighted;
        }
        const auto isLit = [](const auto& entry) { return entry.second; };
        const auto firstLit = std::find_if(lit.begin(), lit.end(), isLit);
        if (firstLit == lit.end()) {
            return shown;
        }
        const int first = firstLit->first;
        const int last = std::find_if(lit.rbegin(), lit.rend(), isLit)->first;
        const auto hole = [&](int position) {
            if (shown.fault.empty()) {
                shown.fault = "the character '" +
                              QString(page()->document()->characterAt(position)).toStdString() + "' at " +
                              std::to_string(position) + " is not highlighted, between highlighted ones";
            }
        };
        const QTextDocument& document = *page()->document();
        QStringList parts;
        for (QTextBlock block = document.findBlock(first); block.isValid() && block.position() <= last;
             block = block.next()) {
            const int blockEnd = block.position() + block.length() - 1;
            const auto begin = lit.lower_bound(std::max(first, block.position()));
            const auto end = lit.upper_bound(std::min(last, blockEnd));
            const auto blockFirst = std::find_if(begin, end, isLit);
            if (blockFirst == end) {
                // A line between highlighted ones shows nothing highlighted: only white space may stand in
                // it.
                for (auto it = begin; it != end; ++it) {
                    if (!document.characterAt(it->first).isSpace()) {
                        hole(it->first);
                    }
                }
                continue;
            }
            const int blockLast =
                std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), isLit)
                    ->first;
            // The block's part, a copied line for each of its rows a line separator ends.
            QString part;
            Highlighted::Line line{block, {}};
            for (int position = blockFirst->first; position <= blockLast; ++position) {
                const QChar c = document.characterAt(position);
                const auto painted = lit.find(position);
                if (c == QChar::LineSeparator) {
                    part += QLatin1Char('\n');
                    shown.lines.push_back(line);
                    line.highlighted.clear();
                } else if (painted == lit.end()) {
                    // A mark takes no room and shows no highlight; nor does the space a wrapped row ends
                    // with.
                    if (c.isSpace()) {
                        part += QLatin1Char(' ');
                    }
                } else if (painted->second) {
                    line.highlighted.insert(position - block.position());
                    part += c == QChar::ObjectReplacementCharacter ? kSmiley
                            : c == QChar::Nbsp                     ? QString(QLatin1Char(' '))
                                                                   : QString(c);
                } else if (c.isSpace()) {
                    part += QLatin1Char(' ');  // the space a wrapped row ends with
                } else {
                    hole(position);
                }
            }
            shown.lines.push_back(line);
            parts << part;
        }
        shown.text = parts.join(QLatin1Char('\n'));
        return shown;
    }

    /// How each copied line reads laid out on its own against how the page shows its highlighted characters:
    /// a description of the first line that reads otherwise, empty when all read alike.
    std::string orderFault(const Highlighted& shown, const QString& copied) const {
        const QStringList lines = copied.split(QLatin1Char('\n'));
        if (static_cast<std::size_t>(lines.size()) != shown.lines.size()) {
            return std::to_string(lines.size()) + " copied lines for " + std::to_string(shown.lines.size()) +
                   " highlighted ones";
        }
        const QFont font = page()->document()->defaultFont();
        for (std::size_t i = 0; i < shown.lines.size(); ++i) {
            const Highlighted::Line& line = shown.lines[i];
            const QString pastedLine = lines[static_cast<qsizetype>(i)];
            const Qt::LayoutDirection direction = line.block.textDirection();
            if (readsLeftToRight(line.block)) {
                continue;  // read in the order the text holds, as its copy (checked already) holds it
            }
            // The page's line, laid out as the page lays it out, a row at each of its breaks: its highlighted
            // characters, but its pictures, which the copy gives as their codes.
            const QString blockText = line.block.text();
            const QString page = pagetest::readingOrder(
                blockText,
                [&](int index) {
                    return line.highlighted.count(index) > 0 &&
                           blockText.at(index) != QChar::ObjectReplacementCharacter;
                },
                font, direction);
            const QString pasted = pagetest::readingOrder(
                QString(pastedLine).remove(kSmiley), [](int) { return true; }, font, direction);
            if (pasted != page) {
                return "copied line " + std::to_string(i) + " \"" + pastedLine.toStdString() + "\" reads \"" +
                       pasted.toStdString() + "\" once pasted, the page shows \"" + page.toStdString() + "\"";
            }
        }
        return std::string();
    }

    /// Whether a line reads left to right in the order its text holds: one of left-to-right direction,
    /// without a letter of a right-to-left script or a direction mark.
    static bool readsLeftToRight(const QTextBlock& block) {
        const QString text = block.text();
        return block.textDirection() == Qt::LeftToRight &&
               std::none_of(text.cbegin(), text.cend(), [](QChar c) {
                   return c.category() == QChar::Other_Format || c.direction() == QChar::DirR ||
                          c.direction() == QChar::DirAL;
               });
    }

    /// A screen point on the page for the next step: mostly on a character in view, else anywhere in the
    /// viewport (beside the lines, on an avatar, below the last line).
    QPoint randomPoint(std::mt19937& random, const std::vector<PageCharacter>& characters) const {
        const QRect area = page()->viewport()->rect().adjusted(2, 2, -2, -2);
        QPoint point;
        if (!characters.empty() && std::uniform_int_distribution<int>(0, 9)(random) < 7) {
            const PageCharacter& c =
                characters[std::uniform_int_distribution<std::size_t>(0, characters.size() - 1)(random)];
            const QRectF box = c.box.translated(0, -page()->scrollTop());
            point = QPoint(std::uniform_int_distribution<int>(qFloor(box.left()), qCeil(box.right()))(random),
                           qRound(box.center().y()));
        } else {
            point = QPoint(std::uniform_int_distribution<int>(area.left(), area.right())(random),
                           std::uniform_int_distribution<int>(area.top(), area.bottom())(random));
        }
        point.setX(std::clamp(point.x(), area.left(), area.right()));
        point.setY(std::clamp(point.y(), area.top(), area.bottom()));
        return page()->viewport()->mapToGlobal(point);
    }

    /// Whether the screen point is on a character the picture showed highlighted.
    bool onHighlight(QPoint global, const std::vector<PageCharacter>& characters,
                     const QImage& picture) const {
        const QPointF inPage =
            QPointF(page()->viewport()->mapFromGlobal(global)) + QPointF(0, page()->scrollTop());
        for (const PageCharacter& c : characters) {
            if (c.box.adjusted(-2, 0, 2, 0).contains(inPage) &&
                pagetest::shownAs(c, picture, page()->scrollTop(), page()->palette()) !=
                    pagetest::Shown::Plain) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ChatPageSeededDragTest, SeededPointerStepsCopyWhatTheyHighlight) {
    QClipboard* clipboard = QApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    for (const unsigned seed : testsupport::seedsToRun(1)) {
        // Each seed on a page of its own, as a rerun of that seed alone finds it.
        page()->clear();
        writeMixedLines();
        // The window takes the keys: a click on the page activates it.
        ASSERT_TRUE(testsupport::clickAt(
            page()->viewport()->mapToGlobal(QPoint(page()->viewport()->width() / 2, 3))));
        ASSERT_TRUE(waitFor([&] { return window()->isActiveWindow() && !page()->hasSelection(); }));
        std::mt19937 random(seed);
        int highlightedSteps = 0;
        QImage picture;
        for (int step = 0; step < kSteps; ++step) {
            const std::string at = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const QString before = QString::fromStdString("nothing copied at " + at);
            clipboard->setText(before, QClipboard::Clipboard);
            clipboard->setText(before, QClipboard::Selection);
            ASSERT_TRUE(waitFor([&] {
                return clipboard->text(QClipboard::Clipboard) == before &&
                       clipboard->text(QClipboard::Selection) == before;
            })) << at;

            const std::vector<PageCharacter> characters = shownCharacters();
            ASSERT_EQ(page()->scrollHeight(), page()->clientHeight())
                << at << ": the page does not fit the view";
            // The screen as the last step left it.
            if (picture.isNull()) {
                picture = pagetest::onScreen(page()->viewport());
            }
            const QPoint from = randomPoint(random, characters);
            const QPoint to = randomPoint(random, characters);
            const int kind = std::uniform_int_distribution<int>(0, 19)(random);
            testsupport::PressesSeen presses;
            page()->viewport()->installEventFilter(&presses);
            int clicks = 1;
            std::string what;
            bool pressedOnHighlight = false;
            if (kind < 11) {
                what = "a drag";
                pressedOnHighlight = onHighlight(from, characters, picture);
                ASSERT_TRUE(pagetest::drag(from, to, 3)) << at;
            } else if (kind < 14) {
                what = "a shift+click";
                ASSERT_TRUE(testsupport::movePointer(to)) << at;
                ASSERT_TRUE(testsupport::xdotool({"keydown", "shift"})) << at;
                const bool clicked = testsupport::click();
                ASSERT_TRUE(testsupport::xdotool({"keyup", "shift"})) << at;
                ASSERT_TRUE(clicked) << at;
            } else if (kind < 16) {
                what = "a click";
                pressedOnHighlight = onHighlight(to, characters, picture);
                ASSERT_TRUE(testsupport::clickAt(to)) << at;
            } else {
                clicks = kind < 18 ? 2 : 3;
                what = clicks == 2 ? "a double click" : "a triple click";
                ASSERT_TRUE(testsupport::multiClickAt(to, clicks)) << at;
            }
            const bool handled = waitFor(
                [&] { return presses.count >= clicks && QGuiApplication::mouseButtons() == Qt::NoButton; });
            page()->viewport()->removeEventFilter(&presses);
            ASSERT_TRUE(handled) << at << ": the page did not see " << what;
            const std::string where = at + ", " + what;

            // Ctrl+C, once the page has handled it: the clipboard holds what the page copies, or what it
            // held.
            pagetest::CtrlKeysSeen copies(Qt::Key_C);
            qApp->installEventFilter(&copies);
            ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"})) << where;
            ASSERT_TRUE(waitFor([&] { return copies.count >= 1; })) << where;
            qApp->removeEventFilter(&copies);
            const QString copied = clipboard->text(QClipboard::Clipboard);
            const QString primary = clipboard->text(QClipboard::Selection);

            // The screen, once it shows the page's present state.
            Highlighted shown;
            const bool agrees = waitFor(
                [&] {
                    picture = pagetest::onScreen(page()->viewport());
                    shown = highlighted(picture, shownCharacters());
                    return shown.fault.empty() &&
                           (shown.isEmpty() ? copied == before : shown.text == withoutMarks(copied));
                },
                std::chrono::seconds(3));
            std::string fault;
            if (!shown.fault.empty()) {
                fault = shown.fault;
            } else if (!agrees && shown.isEmpty()) {
                fault = "nothing is highlighted, yet Ctrl+C copied \"" + copied.toStdString() + "\"";
            } else if (!agrees) {
                fault = "highlighted \"" + shown.text.toStdString() + "\", copied \"" +
                        withoutMarks(copied).toStdString() + "\"";
            } else if (shown.isEmpty() && primary != before) {
                fault = "nothing is highlighted, yet the primary selection holds \"" + primary.toStdString() +
                        "\"";
            } else if (!shown.isEmpty() && primary != copied && !(primary == before && pressedOnHighlight)) {
                fault = "the primary selection holds \"" + primary.toStdString() + "\", Ctrl+C copied \"" +
                        copied.toStdString() + "\"";
            } else if (!shown.isEmpty()) {
                fault = orderFault(shown, copied);
            }
            if (!fault.empty()) {
                ADD_FAILURE() << where << ": " << fault;
                testsupport::saveScreenshot(
                    picture,
                    QStringLiteral("chat_page_seeded_drag_seed_%1_step_%2_faulty").arg(seed).arg(step));
                break;
            }
            highlightedSteps += shown.isEmpty() ? 0 : 1;
        }
        if (!HasFailure()) {
            EXPECT_GT(highlightedSteps, kSteps / 4)
                << "seed " << seed << ": too few steps highlighted anything";
        }
        EXPECT_FALSE(
            testsupport::saveScreenshot(window(), QStringLiteral("chat_page_seeded_drag_seed_%1").arg(seed))
                .isNull());
    }
}

}  // namespace
}  // namespace quorvalen
