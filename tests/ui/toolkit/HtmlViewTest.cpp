// The HTML page host on a private X server: links leave the page through openUrl, the view never navigates
// itself, fragments and their style sheets make one page, the context menu, what Copy puts on the clipboard,
// the page metrics, and a chat page written from the skin's templates, saved as a screenshot.
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"
#include "support/TestSupport.h"

#include "data/HtmlTemplate.h"
#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "platform/Resources.h"
#include "ui/toolkit/HtmlView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorvalen;

namespace {

/// Records what reaches openUrl instead of opening it.
class RecordingView : public HtmlView {
public:
    void openUrl(const String& url) override { opened.push_back(url.toUtf8()); }
    std::vector<std::string> opened;
};

/// A view whose page never finishes loading, so a waiting navigate only ends through stop.
class EndlessView : public RecordingView {
public:
    bool isComplete() const override { return false; }
};

/// Receives the addresses the desktop would open (QDesktopServices calls the handler's slot by name).
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

QString plainText(const HtmlView& view) {
    return view.document()->toPlainText();
}

/// Clicks the viewport at the first character of the element with that id.
void clickElement(HtmlView& view, const String& id) {
    const QTextCursor at = view.getElementById(id);
    ASSERT_FALSE(at.isNull());
    QTextCursor inside(at);
    inside.movePosition(QTextCursor::NextCharacter);
    const QRect caret = view.cursorRect(inside);
    const QPoint point(caret.left() - 2, caret.center().y());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
}

/// The classic skin's chat templates, with an avatar picture in a file for their lines to show.
struct SkinLines {
    /// Selects the skin and writes the avatar; a fatal failure when either is missing.
    void prepare() {
        skin.selectSkin(u"classic");
        ASSERT_FALSE(skin.text(SkinSlot::Style).isEmpty());
        QByteArray png;
        ASSERT_TRUE(resourceData("PNG", 5050, png));
        ASSERT_TRUE(testsupport::writeFile(folder.file("avatar.png"), png.toStdString()));
        avatar = htmlImageUrl(fromQString(QString::fromStdString(folder.file("avatar.png"))));
    }

    /// The page's style sheet, written before its lines.
    String style() const { return skin.text(SkinSlot::Style); }

    /// A line written from the slot's template.
    String line(SkinSlot slot, const char16_t* sender, const char16_t* message) const {
        return fillTemplate(skin.text(slot), {{u"%avatar%", avatar},
                                              {u"%sender%", String(sender)},
                                              {u"%message%", String(message)},
                                              {u"%color%", u"#808080"}});
    }

    SkinTemplates skin;
    testsupport::TempDir folder;
    String avatar;
};

/// Opens the page menu at the view and, once it shows, hands it to inspect, which returns the action to
/// choose (null closes the menu without a choice).
void withContextMenu(HtmlView& view, const std::function<QAction*(QMenu&)>& inspect) {
    bool inspected = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || inspected) {
            return;
        }
        inspected = true;
        QAction* chosen = inspect(*menu);
        if (chosen != nullptr) {
            chosen->trigger();
        }
        menu->close();
    });
    poll.start(10);
    // Bound to the poll, so that it dies with this test and never closes a later test's menu.
    QTimer::singleShot(10000, &poll, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    view.showContextMenu(view.mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(inspected) << "the menu did not show";
}

/// What the view shows selected: the [start, end) of each of its extra selections.
std::vector<std::pair<int, int>> shownParts(const HtmlView& view) {
    std::vector<std::pair<int, int>> shown;
    for (const QTextEdit::ExtraSelection& part : view.extraSelections()) {
        shown.emplace_back(part.cursor.selectionStart(), part.cursor.selectionEnd());
    }
    return shown;
}

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        view.resize(360, 240);
        view.show();
        ASSERT_TRUE(testsupport::waitFor([&] { return view.isVisible() && view.viewport()->height() > 0; }));
    }
    RecordingView view;
};

TEST_F(HtmlViewTest, LinkClickKeepsThePageAndReachesOpenUrl) {
    view.writeHtml(u"<div>See <a id='home' href='https://example.org/a?b=1'>the page</a> now.</div>");
    const QString before = plainText(view);

    clickElement(view, u"home");

    ASSERT_EQ(view.opened, std::vector<std::string>{"https://example.org/a?b=1"});
    EXPECT_EQ(plainText(view), before);
    EXPECT_TRUE(view.source().isEmpty());
}

TEST_F(HtmlViewTest, NavigateHandsTheAddressOnAndReturnsAtOnce) {
    view.writeHtml(u"<div>old page</div>");
    // A wait that does not end at once would be cut by this stop and report Aborted.
    QTimer::singleShot(5000, &view, [this] { view.stop(); });

    EXPECT_EQ(view.navigate(u"http://127.0.0.1:9/next", true), HtmlResult::Ok);
    EXPECT_EQ(view.navigate(u"http://127.0.0.1:9/other", false), HtmlResult::Ok);
    EXPECT_EQ(view.navigate(u"", true), HtmlResult::Failed);

    EXPECT_EQ(view.opened, (std::vector<std::string>{"http://127.0.0.1:9/next", "http://127.0.0.1:9/other"}));
    EXPECT_EQ(plainText(view), QStringLiteral("old page"));
}

TEST(HtmlViewWaitTest, StopEndsAWaitingNavigateWithAborted) {
    EndlessView view;
    QTimer::singleShot(50, &view, [&view] { view.stop(); });
    EXPECT_EQ(view.navigate(u"http://127.0.0.1:9/slow", true), HtmlResult::Aborted);
    // The next wait starts afresh: stopping it again is what ends it.
    QTimer::singleShot(50, &view, [&view] { view.stop(); });
    EXPECT_EQ(view.navigate(u"http://127.0.0.1:9/slow", true), HtmlResult::Aborted);
}

TEST(HtmlViewOpenUrlTest, OnlyWebAndMailAddressesReachTheDesktop) {
    const std::vector<QString> schemes = {"http",       "https",      "mailto", "file",
                                          "javascript", "conference", "ftp"};
    DesktopRecorder desktop;
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    HtmlView view;
    const std::vector<QString> links = {
        "http://example.org/", "HTTPS://example.org/x", "mailto:ann@example.org",
        "file:///etc/passwd",  "javascript:alert(1)",   "conference:room@conference.example.org",
        "ftp://example.org/",  "relative/page.html",
    };
    for (const QString& link : links) {
        view.openUrl(fromQString(link));
    }
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    EXPECT_EQ(desktop.opened, (std::vector<QString>{"http://example.org/", "https://example.org/x",
                                                    "mailto:ann@example.org"}));
}

TEST_F(HtmlViewTest, FragmentsAreBlocksOfOnePageAndItsStyleSheetsCarryOn) {
    view.writeHtml(
        u"<style type='text/css'>/* page */ DIV.info { color: #ff0000; margin: 4px 0 4px 0; } "
        u"DIV.chat SPAN.Who { font-weight: bold; }</style>");
    view.writeHtml(u"<div class='info' id='first'>one</div>");
    view.writeHtml(
        u"<div class='chat'><div style='margin-top: 7px'><span class='Who'>Ann: </span>two</div></div>");
    view.writeHtml(u"<div class='chat'><span class='who'>Bob: </span>three</div>");

    // Each fragment in a block of its own, none run into the one before, each keeping its own margins.
    EXPECT_EQ(plainText(view), QStringLiteral("one\nAnn: two\nBob: three"));
    const QTextBlock first = view.getElementById(u"first").block();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.text(), QStringLiteral("one"));
    EXPECT_EQ(first.blockFormat().topMargin(), 4);
    EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(0xFF, 0, 0));
    const QTextBlock second = first.next();
    EXPECT_EQ(second.blockFormat().topMargin(), 7);
    EXPECT_EQ(second.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // Class names keep their case: "who" is not "Who".
    EXPECT_EQ(second.next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
    EXPECT_TRUE(view.getElementById(u"absent").isNull());

    view.clear();
    view.writeHtml(u"<div class='info' id='again'>after clear</div>");
    EXPECT_EQ(plainText(view), QStringLiteral("after clear"));
    EXPECT_TRUE(view.getElementById(u"first").isNull());
    EXPECT_NE(view.getElementById(u"again").block().begin().fragment().charFormat().foreground().color(),
              QColor(0xFF, 0, 0));
}

TEST_F(HtmlViewTest, CopyIsGreyedWithoutASelectionAndSelectAllSelectsThePage) {
    view.writeHtml(u"<div>first line</div>");
    view.writeHtml(u"<div>second line</div>");

    withContextMenu(view, [](QMenu& menu) -> QAction* {
        QAction* copy = menu.findChild<QAction*>(QStringLiteral("55401"));
        QAction* selectAll = menu.findChild<QAction*>(QStringLiteral("55402"));
        EXPECT_TRUE(copy != nullptr && selectAll != nullptr);
        if (copy == nullptr || selectAll == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
        EXPECT_FALSE(copy->isEnabled());
        EXPECT_EQ(selectAll->text(), QStringLiteral("Select All"));
        EXPECT_TRUE(selectAll->isEnabled());
        return selectAll;
    });
    EXPECT_EQ(view.selectionAnchor(), 0);
    EXPECT_EQ(view.selectionPosition(), view.document()->characterCount() - 1);

    withContextMenu(view, [](QMenu& menu) -> QAction* {
        QAction* copy = menu.findChild<QAction*>(QStringLiteral("55401"));
        EXPECT_TRUE(copy != nullptr && copy->isEnabled());
        return copy;
    });
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
}

// Every way to select the whole page selects its text, in the page's own selection (no second highlight in
// the text cursor): the page's command, Ctrl+A, and QTextEdit's selectAll through a base pointer and by its
// slot's name. Blank lines (a no-break space, an empty paragraph) are no text: a page of only those selects,
// shows and copies nothing.
TEST_F(HtmlViewTest, EveryWayToSelectThePageSelectsItsTextAndNoBlankLine) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"selectPage", [&] { view.selectPage(); }},
        {"Ctrl+A",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
             QApplication::sendEvent(&view, &key);
         }},
        {"QTextEdit::selectAll", [&] { static_cast<QTextEdit&>(view).selectAll(); }},
        {"the selectAll slot by name", [&] { QMetaObject::invokeMethod(&view, "selectAll"); }},
    };
    const QString blank = QStringLiteral("<div>&nbsp;</div>");
    for (const auto& [name, selectAll] : ways) {
        SCOPED_TRACE(name);
        view.clear();
        view.writeHtml(fromQString(blank));
        view.writeHtml(u"<div>first line</div>");
        view.writeHtml(u"<div>second line</div>");
        view.writeHtml(fromQString(blank));
        const QTextCursor first = view.document()->find(QStringLiteral("first line"));
        const QTextCursor second = view.document()->find(QStringLiteral("second line"));

        selectAll();

        EXPECT_FALSE(view.textCursor().hasSelection());
        EXPECT_EQ(view.selectionAnchor(), first.selectionStart());
        EXPECT_EQ(view.selectionPosition(), second.selectionEnd());
        EXPECT_EQ(shownParts(view),
                  (std::vector<std::pair<int, int>>{{first.selectionStart(), first.selectionEnd()},
                                                    {second.selectionStart(), second.selectionEnd()}}));
        view.copySelection();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));

        view.clear();
        view.writeHtml(fromQString(blank));
        view.writeHtml(u"<p></p>");
        view.writeHtml(fromQString(blank));
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        selectAll();
        EXPECT_FALSE(view.hasSelection());
        EXPECT_TRUE(view.extraSelections().isEmpty());
        view.copySelection();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}

// What Copy puts on the clipboard from a chat page written from the skin's templates, for selections within a
// run and across runs of both senders, made either way: the selected part of each line the page shows, one a
// line, whatever frames and hidden blocks the page keeps between runs, with no line for the avatar beside a
// run and no character for a picture; pasted into a plain text box (the chat's input), the same lines. The
// formatted copy holds the same lines, with the inline picture.
TEST_F(HtmlViewTest, CopiedTextIsTheSelectedPartOfEachShownLine) {
    SkinLines templates;
    ASSERT_NO_FATAL_FAILURE(templates.prepare());
    view.resize(420, 320);
    view.writeHtml(templates.style());
    const auto line = [&](SkinSlot slot, const char16_t* sender, const QString& message) {
        view.writeHtml(fillTemplate(templates.skin.text(slot), {{u"%avatar%", templates.avatar},
                                                                {u"%sender%", String(sender)},
                                                                {u"%message%", fromQString(message)},
                                                                {u"%color%", u"#808080"}}));
    };
    const QString picture =
        QStringLiteral("<img src='%1' width='12' height='12'>").arg(toQString(templates.avatar));
    line(SkinSlot::InfoWithBreak, u"", QStringLiteral("Ann is online"));
    line(SkinSlot::IncomingFirst, u"Ann", QStringLiteral("Hello there"));
    line(SkinSlot::IncomingNext, u"", QStringLiteral("second&nbsp;line"));
    line(SkinSlot::IncomingNext, u"", QStringLiteral("two<br>rows"));
    line(SkinSlot::OutgoingFirst, u"Me", QStringLiteral("Not yet") + picture + QStringLiteral(" sorry"));
    line(SkinSlot::OutgoingNext, u"", QStringLiteral("Thanks"));
    line(SkinSlot::Info, u"", QStringLiteral("Ann is away"));
    line(SkinSlot::IncomingFirst, u"Ann", QStringLiteral("Bye now"));
    // A smiley: a picture with the code it stands for.
    line(SkinSlot::IncomingNext, u"",
         QStringLiteral("see you <img src='%1' width='12' height='12' alt=\":-)\"> soon")
             .arg(toQString(templates.avatar)));
    ASSERT_GE(view.document()->rootFrame()->childFrames().size(), 4) << "each run of lines is a frame";

    // The document position at the start of the first occurrence of text, or after it.
    const auto at = [&](const char* text, bool after) {
        const QTextCursor found = view.document()->find(QString::fromUtf8(text));
        EXPECT_FALSE(found.isNull()) << text;
        return after ? found.selectionEnd() : found.selectionStart();
    };
    struct End {
        const char* text;
        bool after;
    };
    struct Case {
        const char* name;
        End anchor;  ///< the whole page when its text is null
        End position;
        std::vector<QString> copied;
    };
    const std::vector<Case> cases = {
        {"the whole page",
         {nullptr, false},
         {nullptr, false},
         {"Ann is online", "Ann: Hello there", "second line", "two", "rows", "Me: Not yet sorry", "Thanks",
          "Ann is away", "Ann: Bye now", "see you :-) soon"}},
        {"within one run", {"cond", false}, {"ro", true}, {"cond line", "two", "ro"}},
        {"from one sender's run into the other's, downwards",
         {"re", false},
         {"Not", true},
         {"re", "second line", "two", "rows", "Me: Not"}},
        {"the same upwards", {"Not", true}, {"re", false}, {"re", "second line", "two", "rows", "Me: Not"}},
        {"from an information line into a run", {"online", false}, {"Hello", true}, {"online", "Ann: Hello"}},
        {"from the last run up into the first",
         {"now", true},
         {"Hello", false},
         {"Hello there", "second line", "two", "rows", "Me: Not yet sorry", "Thanks", "Ann is away",
          "Ann: Bye now"}},
        {"a picture's line", {"yet", false}, {"sorry", true}, {"yet sorry"}},
        {"from where a line ends to where one starts", {"sorry", true}, {"Ann is away", false}, {"Thanks"}},
        {"a smiley's line", {"you", false}, {"soon", true}, {"you :-) soon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anchor.text == nullptr) {
            view.selectPage();
        } else {
            view.setSelection(at(c.anchor.text, c.anchor.after), at(c.position.text, c.position.after));
        }
        view.copySelection();

        const QString expected = QStringList(c.copied.begin(), c.copied.end()).join(QLatin1Char('\n'));
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(testsupport::withoutIsolates(copied->text()).toStdString(), expected.toStdString());
        QPlainTextEdit input;
        input.paste();
        EXPECT_EQ(testsupport::withoutIsolates(input.toPlainText()).toStdString(), expected.toStdString());
        // The formatted copy: the same lines, the inline pictures in their places (the smiley a picture
        // there).
        ASSERT_TRUE(copied->hasHtml());
        const QString formatted = QTextDocumentFragment::fromHtml(copied->html()).toPlainText();
        EXPECT_EQ(testsupport::withoutIsolates(formatted)
                      .replace(QChar::ObjectReplacementCharacter, QStringLiteral("<picture>"))
                      .toStdString(),
                  QString(expected)
                      .replace(QStringLiteral("yet sorry"), QStringLiteral("yet<picture> sorry"))
                      .replace(QStringLiteral(":-)"), QStringLiteral("<picture>"))
                      .toStdString());
    }
}

// A selection whose end moves as a drag moves it, down over runs of both senders, back up past where it
// began and down again, is shown at every step as the selected part of each line with text: one extra
// selection a line, none for an avatar's block or a hidden one, none crossing a line's end. Lines written
// after a selection that reaches the page's end stay out of it: not shown selected, not copied.
TEST_F(HtmlViewTest, ASelectionIsShownLineByLineAtEveryStepOfADrag) {
    SkinLines templates;
    ASSERT_NO_FATAL_FAILURE(templates.prepare());
    view.writeHtml(templates.style());
    const auto line = [&](SkinSlot slot, const char16_t* sender, const QString& message) {
        view.writeHtml(fillTemplate(templates.skin.text(slot), {{u"%avatar%", templates.avatar},
                                                                {u"%sender%", String(sender)},
                                                                {u"%message%", fromQString(message)}}));
    };
    for (int i = 0; i < 6; ++i) {
        line(SkinSlot::IncomingFirst, u"Ann", QStringLiteral("question %1").arg(i));
        line(SkinSlot::IncomingNext, u"", QStringLiteral("more %1").arg(i));
        line(SkinSlot::OutgoingFirst, u"Me", QStringLiteral("answer %1").arg(i));
    }
    // What each line shows selected of [start, end): its characters there, for the lines that show text.
    const auto expectedParts = [&](int start, int end) {
        std::vector<std::pair<int, int>> parts;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const int from = std::max(start, block.position());
            const int to = std::min(end, block.position() + block.length() - 1);
            const QString text = block.text().remove(QChar::ObjectReplacementCharacter);
            if (block.isVisible() && !text.isEmpty() && from < to) {
                parts.emplace_back(from, to);
            }
        }
        return parts;
    };
    const int anchor = view.document()->find(QStringLiteral("more 2")).selectionStart() + 2;
    const int last = view.document()->characterCount() - 1;
    for (const int position : {anchor + 3, anchor + 40, last, anchor + 80, anchor + 1, anchor - 2,
                               anchor - 50, 0, anchor - 7, anchor + 60, anchor}) {
        SCOPED_TRACE(position);
        view.setSelection(anchor, position);
        EXPECT_EQ(shownParts(view), expectedParts(std::min(anchor, position), std::max(anchor, position)));
    }

    // Selected to the end (the whole page, or from a line to after the last), then lines are written: in the
    // run the last line stands in and in a run of their own.
    const std::vector<std::pair<const char*, std::function<void()>>> toTheEnd = {
        {"the whole page", [&] { view.selectPage(); }},
        {"from a line to after the last",
         [&] { view.setSelection(anchor, view.document()->characterCount() - 1); }},
    };
    int written = 0;
    for (const auto& [name, select] : toTheEnd) {
        SCOPED_TRACE(name);
        select();
        view.copySelection();
        const QString copiedBefore = QApplication::clipboard()->text();
        const std::vector<std::pair<int, int>> shownBefore = shownParts(view);
        ASSERT_FALSE(shownBefore.empty());
        const QString later = QStringLiteral("written after %1").arg(++written);
        line(SkinSlot::OutgoingNext, u"", later + QStringLiteral(" in the same run"));
        line(SkinSlot::IncomingFirst, u"Ann", later + QStringLiteral(" in a run of its own"));
        QCoreApplication::processEvents();

        EXPECT_EQ(shownParts(view), shownBefore);
        view.copySelection();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), copiedBefore.toStdString());
        EXPECT_FALSE(copiedBefore.contains(later));
    }
}

/// Sends the left button's press at a viewport point, moves to each further point with the button held, and
/// releases at the last.
void pressAndDrag(HtmlView& view, const std::vector<QPoint>& points) {
    const auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
    for (std::size_t i = 1; i < points.size(); ++i) {
        send(QEvent::MouseMove, points[i], Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

// A click selects nothing, and nothing written later becomes selected: not at the click's place (below the
// last line, or beside its end, where the next lines go), not into a page cleared after a selection, and not
// where a selection's text was replaced in one edit. The new lines are not shown selected, and a press and
// drag on them selects anew. Every case is tried, whichever fails.
TEST_F(HtmlViewTest, NothingWrittenAfterAClickBecomesSelected) {
    SkinLines templates;
    ASSERT_NO_FATAL_FAILURE(templates.prepare());
    const auto line = [&](SkinSlot slot, const char16_t* sender, const QString& message) {
        view.writeHtml(fillTemplate(templates.skin.text(slot), {{u"%avatar%", templates.avatar},
                                                                {u"%sender%", String(sender)},
                                                                {u"%message%", fromQString(message)}}));
    };
    const auto writeStart = [&] {
        view.clear();
        view.writeHtml(templates.style());
        line(SkinSlot::OutgoingFirst, u"Me", QStringLiteral("a question"));
        line(SkinSlot::IncomingFirst, u"Ann", QStringLiteral("alpha answer"));
    };
    /// The viewport point just right of the caret at a document position, in the middle of its row.
    const auto pointAt = [&](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        const QRect caret = view.cursorRect(cursor);
        return QPoint(caret.left() + 1, caret.center().y());
    };
    const auto click = [&](QPoint point) { pressAndDrag(view, {point}); };
    const auto find = [&](const QString& text) { return view.document()->find(text); };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a click below the last line",
         [&] { click(QPoint(view.viewport()->width() / 2, view.viewport()->height() - 3)); }},
        {"a click beside the last line's end",
         [&] { click(pointAt(find(QStringLiteral("alpha answer")).selectionEnd()) + QPoint(40, 0)); }},
        {"a selection, then the page cleared",
         [&] {
             view.selectPage();
             view.clear();
         }},
        {"a selection whose text is replaced in one edit",
         [&] {
             QTextCursor alpha = find(QStringLiteral("alpha"));
             view.setSelection(alpha.selectionStart(), alpha.selectionEnd());
             alpha.beginEditBlock();
             alpha.removeSelectedText();
             alpha.insertText(QStringLiteral("omega"));
             alpha.endEditBlock();
         }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        writeStart();
        act();
        line(SkinSlot::IncomingNext, u"", QStringLiteral("later line one"));
        line(SkinSlot::IncomingNext, u"", QStringLiteral("later line two"));
        line(SkinSlot::OutgoingFirst, u"Me", QStringLiteral("later question"));
        QCoreApplication::processEvents();

        const bool selected = view.hasSelection();
        EXPECT_FALSE(selected) << "from " << view.selectionAnchor() << " to " << view.selectionPosition();
        EXPECT_TRUE(shownParts(view).empty());
        if (selected) {
            continue;  // the drag below could start on that selection, and a drag of sent events never drops
        }

        const QTextCursor later = find(QStringLiteral("later line two"));
        const int from = later.selectionStart() + 2;
        const int to = later.selectionStart() + 10;
        pressAndDrag(view, {pointAt(from), pointAt(from + 4), pointAt(to)});
        EXPECT_EQ(view.selectionAnchor(), from);
        EXPECT_EQ(view.selectionPosition(), to);
        EXPECT_EQ(shownParts(view), (std::vector<std::pair<int, int>>{{from, to}}));
        view.copySelection();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "ter line");
    }
}

// A click in the page selects nothing and leaves the page where it is, also when the text cursor held a
// selection far above (a link reached with Tab), which the click drops.
TEST_F(HtmlViewTest, AClickDropsTheCursorsSelectionWithoutScrolling) {
    view.writeHtml(u"<div>See <a id='top' href='https://example.org/'>the page</a> first.</div>");
    for (int i = 0; i < 60; ++i) {
        view.writeHtml(fromQString(QStringLiteral("<div>line %1</div>").arg(i)));
    }
    QTextCursor link = view.getElementById(u"top");
    link.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    view.setTextCursor(link);
    ASSERT_TRUE(view.textCursor().hasSelection());
    view.setScrollTop(view.scrollHeight());
    const int bottom = view.scrollTop();
    ASSERT_GT(bottom, 0);

    const QPoint point = view.viewport()->rect().center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }

    EXPECT_FALSE(view.textCursor().hasSelection());
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.scrollTop(), bottom);
    EXPECT_TRUE(view.opened.empty());
}

// A run's opening break that draws nothing (the skin's table of one empty cell) is left out of the page and
// its height kept as the run's margin: the page paints what it paints with the table kept (here by a white
// background on the white page), zoomed in too. A break that draws something, or whose height follows the
// page's font, is kept.
TEST_F(HtmlViewTest, ARunsOpeningBreakThatDrawsNothingIsLeftOutButKeepsItsRoom) {
    SkinLines templates;
    ASSERT_NO_FATAL_FAILURE(templates.prepare());
    const auto endOfTable = [](const QString& html) { return html.indexOf(QStringLiteral("</table>")) + 8; };
    const QString skinBreak = toQString(templates.line(SkinSlot::IncomingFirst, u"", u""));
    const auto breakWith = [](const char* tableAttributes, const char* cell) {
        return QStringLiteral(
                   "<table class='break' width='100%' cellspacing='0' cellpadding='0' %1>"
                   "<tr><td %2></td></tr></table>")
            .arg(QLatin1String(tableAttributes), QLatin1String(cell));
    };
    struct Case {
        const char* name;
        QString table;
        bool leftOut;
    };
    const std::vector<Case> cases = {
        {"the skin's break", skinBreak.left(endOfTable(skinBreak)), true},
        {"two empty cells", breakWith("", "style='font-size: 3px'></td><td style='font-size: 5px'"), true},
        {"a border", breakWith("border='1'", "style='font-size: 1px'"), false},
        {"a background", breakWith("bgcolor='#ffc0c0'", "style='font-size: 1px'"), false},
        {"a cell's background", breakWith("", "style='font-size: 1px' bgcolor='#c0ffc0'"), false},
        {"text in the cell", breakWith("", "style='font-size: 1px'>x</td><td"), false},
        {"a cell as high as the page's font", breakWith("", ""), false},
    };

    RecordingView kept;
    kept.resize(view.size());
    kept.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return kept.isVisible() && kept.viewport()->height() > 0; }));
    const QFont pageFont = view.font();
    // Writes the chat lines, each line with a break opening with table, to page.
    const auto writeLines = [&](HtmlView& page, const QString& table) {
        page.clear();
        page.setFont(pageFont);
        page.writeHtml(templates.style());
        const auto line = [&](SkinSlot slot, const char16_t* sender, const char16_t* message) {
            const QString html = toQString(templates.line(slot, sender, message));
            page.writeHtml(
                fromQString(slot == SkinSlot::IncomingNext ? html : table + html.mid(endOfTable(html))));
        };
        line(SkinSlot::InfoWithBreak, u"", u"Ann is online");
        line(SkinSlot::IncomingFirst, u"Ann", u"a line beside the avatar");
        line(SkinSlot::IncomingNext, u"", u"and one more of Ann's");
        line(SkinSlot::OutgoingFirst, u"Me", u"a short one");
        line(SkinSlot::IncomingFirst, u"Ann",
             u"and the last one, long enough to wrap into a second row here");
    };
    const auto tables = [](HtmlView& page) {
        int found = 0;
        for (QTextFrame* run : page.document()->rootFrame()->childFrames()) {
            for (QTextFrame* inner : run->childFrames()) {
                found += qobject_cast<QTextTable*>(inner) != nullptr ? 1 : 0;
            }
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeLines(view, c.table);
        EXPECT_EQ(tables(view), c.leftOut ? 0 : 4);
        if (!c.leftOut) {
            continue;
        }
        writeLines(kept, QString(c.table).replace(QStringLiteral("<table "),
                                                  QStringLiteral("<table bgcolor='#ffffff' ")));
        ASSERT_EQ(tables(kept), 4);
        for (const int zoom : {0, 3}) {
            SCOPED_TRACE(zoom);
            view.zoomIn(zoom);
            kept.zoomIn(zoom);
            QCoreApplication::processEvents();
            const QImage page = view.viewport()->grab().toImage();
            EXPECT_EQ(page, kept.viewport()->grab().toImage());
            // Not a blank page: the avatars show, 32 pixels square each.
            int ink = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    ink += page.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 3 * 32 * 32);
        }
    }
}

TEST_F(HtmlViewTest, PageMetricsFollowTheContentTheMarginAndScrolling) {
    view.writeHtml(u"<div>short</div>");
    const int shortHeight = view.scrollHeight();
    EXPECT_GT(shortHeight, 0);
    EXPECT_LT(shortHeight, view.clientHeight());
    EXPECT_EQ(view.scrollTop(), 0);

    // The top margin pushes a short page down inside the view and counts in its height.
    const int margin = view.clientHeight() - shortHeight + view.topMargin();
    view.setTopMargin(margin);
    EXPECT_EQ(view.topMargin(), margin);
    EXPECT_EQ(view.scrollHeight(), view.clientHeight());
    view.setTopMargin(0);

    for (int i = 0; i < 60; ++i) {
        view.writeHtml(fromQString(QStringLiteral("<div>line %1</div>").arg(i)));
    }
    const int height = view.scrollHeight();
    ASSERT_GT(height, 3 * view.clientHeight());
    // Scrolled to the bottom, top and visible height make up the page, the way the chat page keeps its
    // bottom.
    view.setScrollTop(height - view.clientHeight());
    EXPECT_EQ(view.scrollTop() + view.clientHeight(), height);
    view.setScrollTop(height * 2);
    EXPECT_EQ(view.scrollTop() + view.clientHeight(), height);
    view.setScrollTop(25);
    EXPECT_EQ(view.scrollTop(), 25);
    view.writeHtml(u"<div>one more</div>");
    EXPECT_GT(view.scrollHeight(), height);
    EXPECT_EQ(view.scrollTop(), 25);
}

TEST_F(HtmlViewTest, PicturesComeFromLocalFilesButNeverFromTheNetwork) {
    int port = 0;
    const int listener = testsupport::listenLoopback(port);
    ASSERT_GE(listener, 0);
    testsupport::TempDir folder;
    const String avatar = fromQString(QString::fromStdString(folder.file("avatar.png")));
    QByteArray png;
    ASSERT_TRUE(resourceData("PNG", 5049, png));
    ASSERT_TRUE(testsupport::writeFile(folder.file("avatar.png"), png.toStdString()));

    view.writeHtml(
        fromQString(QStringLiteral("<div><img src='http://127.0.0.1:%1/x.png' width='8' height='8'>"
                                   "<img src='%2'></div>")
                        .arg(port)
                        .arg(toQString(htmlImageUrl(avatar)))));
    view.grab();
    QCoreApplication::processEvents();

    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 200), 0) << "the page connected to the network";
    ::close(listener);
    // The local picture was loaded: its line is as high as the 40-pixel avatar.
    EXPECT_GE(view.scrollHeight(), 40);
}

TEST_F(HtmlViewTest, ChatPageFromTheSkinTemplatesScreenshot) {
    SkinLines templates;
    ASSERT_NO_FATAL_FAILURE(templates.prepare());

    const auto line = [&](SkinSlot slot, const char16_t* sender, const char16_t* message) {
        view.writeHtml(templates.line(slot, sender, message));
    };
    view.resize(420, 320);
    view.writeHtml(templates.style());
    line(SkinSlot::InfoWithBreak, u"", u"Ann is online");
    line(SkinSlot::IncomingFirst, u"Ann",
         u"Hello! Have you seen <a id='link' href='http://example.org/'>the "
         u"new page</a>?");
    line(SkinSlot::IncomingNext, u"", u"It has the <b>pictures</b> from Saturday.");
    line(SkinSlot::OutgoingFirst, u"Me", u"Not yet, I will look tonight.");
    line(SkinSlot::OutgoingNext, u"", u"<i>Thanks</i> for the link.");
    line(SkinSlot::Info, u"", u"Ann is typing");

    // A selection over the second message, as the reader would make one to copy it.
    QTextCursor selection = view.getElementById(u"link");
    ASSERT_FALSE(selection.isNull());
    selection.movePosition(QTextCursor::NextBlock);
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    EXPECT_EQ(selection.selectedText(), QStringLiteral("It has the pictures from Saturday."));

    QCoreApplication::processEvents();
    const QImage shot = testsupport::saveScreenshot(&view, QStringLiteral("html_view_chat_page"));
    ASSERT_FALSE(shot.isNull());
    // The skin's link colour shows on the page.
    bool blue = false;
    for (int y = 0; y < shot.height() && !blue; ++y) {
        for (int x = 0; x < shot.width() && !blue; ++x) {
            const QColor c = shot.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    }
    EXPECT_TRUE(blue);
}

}  // namespace

#include "HtmlViewTest.moc"
