// The chat page on Qt's offscreen platform: the document that message HTML gives, where a short and a
// long conversation sit, following the bottom, clearing, the page menu and clicked links.
#include "PaintedText.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"

#include "app/ChatLines.h"
#include "app/DataFolderPreparation.h"
#include "app/ElementAvatar.h"
#include "app/MessageHtml.h"
#include "app/RosterElement.h"
#include "base/DataFolders.h"
#include "data/AvatarStore.h"
#include "data/HtmlTemplate.h"
#include "data/LanguageTable.h"
#include "data/SkinTemplates.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/toolkit/PageSelection.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatPageListener.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvalen {
namespace {

class LinkRecorder : public ChatPageListener {
public:
    void onChatLinkClicked(ChatPage* page, const String& url) override {
        pages.push_back(page);
        urls.push_back(url.toUtf8());
    }
    std::vector<ChatPage*> pages;
    std::vector<std::string> urls;
};

/// What a block of the page holds: its text, link targets and pictures.
struct BlockContent {
    QString text;
    std::vector<QString> hrefs;
    std::vector<QString> images;
};

/// The page's last shown block: the last line written. The page keeps a hidden empty block after the run
/// of lines that a line with a break and an avatar starts.
QTextBlock lastShownBlock(const ChatPage& page) {
    QTextBlock block = page.document()->lastBlock();
    while (block.isValid() && !block.isVisible()) {
        block = block.previous();
    }
    return block;
}

BlockContent contentOf(const QTextBlock& block) {
    BlockContent content{block.text(), {}, {}};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isImageFormat()) {
            content.images.push_back(format.toImageFormat().name());
        } else if (!format.anchorHref().isEmpty()) {
            content.hrefs.push_back(format.anchorHref());
        }
    }
    return content;
}

/// Clicks the page in the middle of the first fragment that links to href.
void clickLink(ChatPage& page, const QString& href) {
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() != href) {
                continue;
            }
            QTextCursor cursor(page.document());
            cursor.setPosition(it.fragment().position() + it.fragment().length() / 2);
            const QRect caret = page.cursorRect(cursor);
            const QPoint point(caret.left(), caret.center().y());
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, point, page.viewport()->mapToGlobal(point), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(page.viewport(), &event);
            }
            return;
        }
    }
    ADD_FAILURE() << "no link to " << href.toStdString();
}

/// The address of the last "more" link on the page; empty when there is none.
QString lastMoreLink(const ChatPage& page) {
    QString found;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        for (const QString& href : contentOf(block).hrefs) {
            if (href.startsWith(QStringLiteral("quorvalen-more:"))) {
                found = href;
            }
        }
    }
    return found;
}

class ChatPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // The built-in avatars the message lines show.
        ASSERT_TRUE(QDir().mkpath(toQString(imagesFolder())));
        ASSERT_EQ(writeDefaultImages(), 0);
        selectSkin(u"classic");
        texts.selectLanguage(u"en");
        page = std::make_unique<ChatPage>(&links);
        page->resize(400, 300);
        page->show();
        ASSERT_TRUE(testsupport::waitFor([&] { return page->isVisible() && page->clientHeight() > 200; }));
    }

    void TearDown() override {
        if (!pictured) {
            picture();
        }
    }
    /// The page's picture, named after the test; a test whose state shows best before its end takes it
    /// then, and the end takes none.
    void picture() {
        const QString test =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_FALSE(testsupport::saveScreenshot(page.get(), QStringLiteral("chat_page_") + test).isNull());
        pictured = true;
    }

    ChatLines lines() {
        ChatLineServices services = ChatLineServices::program();
        services.smileys = &smileys;
        services.texts = &texts;
        return ChatLines(services);
    }
    /// The bottom of the page's last line lies at the bottom of the view.
    bool showsBottom() const { return page->scrollTop() == page->scrollHeight() - page->clientHeight(); }

    SmileySetFolder folder{{":-)"}};
    SmileyTable smileys;
    LanguageTable texts;
    LinkRecorder links;
    bool pictured = false;
    RosterElement ann{1};
    ElementAvatar annAvatar{ann};
    std::unique_ptr<ChatPage> page;
};

TEST_F(ChatPageTest, PeerTextGivesTheseLinksPicturesAndTexts) {
    struct Case {
        std::u16string text;
        QString plain;
        std::vector<QString> hrefs;
        int images;
    };
    const Case cases[] = {
        // Each link is an embedding of its own: it reads as its address among text of either direction.
        {u"see www.example.org, now", "see \u202Awww.example.org,\u202C now", {"http://www.example.org"}, 0},
        {u"join talk@conference.example.org",
         "join \u202Atalk@conference.example.org\u202C",
         {"conference:talk@conference.example.org"},
         0},
        {u"https://a.b/c?x=1&y=2", "\u202Ahttps://a.b/c?x=1&y=2\u202C", {"https://a.b/c?x=1&y=2"}, 0},
        {u"HTTP://Example.org/A", "\u202AHTTP://Example.org/A\u202C", {"HTTP://Example.org/A"}, 0},
        {u"x http://a.org/'b\"c<d>", "x \u202Ahttp://a.org/'b\"c<d>\u202C", {"http://a.org/'b\"c<d>"}, 0},
        {u"<script>alert(1)</script> & \"q\" \U0001F600",
         "<script>alert(1)</script> & \"q\" \U0001F600",
         {},
         0},
        {u"*bold* and _it_ :-) :-)", "bold and it \uFFFC \uFFFC", {}, 2},
        {u"it's\nnew", "it's\u2028new", {}, 0},
    };
    for (const Case& c : cases) {
        page->appendHtml(String(u"<div>") + messageToHtml(String(c.text), smileys) + String(u"</div>"),
                         false);
        const BlockContent content = contentOf(lastShownBlock(*page));
        EXPECT_EQ(content.text, c.plain) << String(c.text).toUtf8();
        EXPECT_EQ(content.hrefs, c.hrefs) << String(c.text).toUtf8();
        EXPECT_EQ(static_cast<int>(content.images.size()), c.images) << String(c.text).toUtf8();
        for (const QString& image : content.images) {
            EXPECT_EQ(image, toQString(htmlImageUrl(smileys.getSmileyPath(0))));
        }
    }
}

// The page shows a smiley by its cut file; one that could not be written (the cache folder is a regular file
// here) shows all the same, from the picture its table holds.
TEST_F(ChatPageTest, ASmileyWhoseFileCouldNotBeWrittenShowsFromMemory) {
    ASSERT_EQ(::rmdir(folder.file("image_cache").c_str()), 0);
    ASSERT_TRUE(folder.write("image_cache", "not a folder"));
    page->appendHtml(String(u"<div>") + messageToHtml(String(u"a :-) b"), smileys) + String(u"</div>"),
                     false);
    const BlockContent content = contentOf(lastShownBlock(*page));
    ASSERT_EQ(content.images.size(), 1u);
    const QUrl url(content.images[0]);
    ASSERT_FALSE(QFile::exists(url.toLocalFile()));
    const Image* cell = smileys.image(0);
    ASSERT_NE(cell, nullptr);
    const QRgb face = cell->bitmap().pixel(SmileySetFolder::kCell / 2, SmileySetFolder::kCell / 2);

    const QImage resource = page->document()->resource(QTextDocument::ImageResource, url).value<QImage>();
    ASSERT_EQ(resource.size(), QSize(SmileySetFolder::kCell, SmileySetFolder::kCell));
    EXPECT_EQ(resource.pixel(SmileySetFolder::kCell / 2, SmileySetFolder::kCell / 2), face);
    // And on screen: the face's colour, where a missing picture would show Qt's file icon.
    const QImage shown = page->grab().toImage();
    int facePixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            facePixels += shown.pixel(x, y) == face ? 1 : 0;
        }
    }
    EXPECT_GT(facePixels, 100);
}

/// While it exists, no file of this process may grow: a write fails with EFBIG, as on a full disk, also for
/// root, and an existing file stays as it is.
class NoFileMayGrow {
public:
    NoFileMayGrow() : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileMayGrow() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    NoFileMayGrow(const NoFileMayGrow&) = delete;
    NoFileMayGrow& operator=(const NoFileMayGrow&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int);
};

// The cut file of an older set stays on disk when the new cut cannot replace it: the page shows the new
// picture, from memory, as the smiley picker does, not the old file's.
TEST_F(ChatPageTest, ASmileyWhoseOlderFileCouldNotBeReplacedShowsTheNewPicture) {
    QImage old(SmileySetFolder::kCell, SmileySetFolder::kCell, QImage::Format_ARGB32);
    old.fill(qRgb(0, 160, 0));
    ASSERT_TRUE(old.save(QString::fromStdString(folder.file("image_cache/smile_0.png")), "PNG"));
    {
        const NoFileMayGrow full;
        smileys.loadSmileys();
    }
    ASSERT_EQ(QImage(QString::fromStdString(folder.file("image_cache/smile_0.png"))).pixel(8, 8),
              qRgb(0, 160, 0))
        << "the old file was replaced";
    const Image* cell = smileys.image(0);
    ASSERT_NE(cell, nullptr);
    const QRgb face = cell->bitmap().pixel(SmileySetFolder::kCell / 2, SmileySetFolder::kCell / 2);
    ASSERT_NE(face, qRgb(0, 160, 0));

    page->appendHtml(String(u"<div>") + messageToHtml(String(u"a :-) b"), smileys) + String(u"</div>"),
                     false);
    const BlockContent content = contentOf(lastShownBlock(*page));
    ASSERT_EQ(content.images.size(), 1u);
    const QImage resource =
        page->document()->resource(QTextDocument::ImageResource, QUrl(content.images[0])).value<QImage>();
    ASSERT_FALSE(resource.isNull());
    EXPECT_EQ(resource.pixel(SmileySetFolder::kCell / 2, SmileySetFolder::kCell / 2), face);
    const QImage shown = page->grab().toImage();
    int facePixels = 0;
    int oldPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            facePixels += shown.pixel(x, y) == face ? 1 : 0;
            oldPixels += shown.pixel(x, y) == qRgb(0, 160, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(facePixels, 100);
    EXPECT_EQ(oldPixels, 0);
}

TEST_F(ChatPageTest, AShortConversationSitsAtTheBottomAndALongOneStartsAtTheTop) {
    ChatLines chat = lines();
    chat.appendInfoLine(u"Ann is online", *page, 0x777777);
    chat.appendIncomingMessage(u"Hello *there*, see www.example.org :-)", *page, u"Ann", &annAvatar);
    EXPECT_GT(page->topMargin(), 0);
    EXPECT_EQ(page->scrollHeight(), page->clientHeight());
    testsupport::saveScreenshot(page.get(), QStringLiteral("chat_page_short"));
    // A taller view pushes the conversation down with it.
    page->resize(400, 420);
    ASSERT_TRUE(testsupport::waitFor([&] { return page->clientHeight() > 380; }));
    EXPECT_EQ(page->scrollHeight(), page->clientHeight());

    for (int i = 0; i < 40; ++i) {
        chat.appendIncomingMessage(fromQString(QStringLiteral("line %1").arg(i)), *page, u"Ann", &annAvatar);
    }
    EXPECT_EQ(page->topMargin(), 0);
    EXPECT_GT(page->scrollHeight(), page->clientHeight() + 100);
    EXPECT_TRUE(showsBottom());
    page->setScrollTop(0);
    // At the top the first line shows at the top of the view.
    EXPECT_LT(page->cursorRect(QTextCursor(page->document())).top(), 20);
}

TEST_F(ChatPageTest, AReaderScrolledUpKeepsHisPlaceButOwnLinesAlwaysScroll) {
    ChatLines chat = lines();
    for (int i = 0; i < 40; ++i) {
        chat.appendIncomingMessage(fromQString(QStringLiteral("line %1").arg(i)), *page, u"Ann", &annAvatar);
    }
    ASSERT_TRUE(showsBottom());

    // Within 40 pixels of the bottom the reader still follows new lines.
    page->setScrollTop(page->scrollHeight() - page->clientHeight() - 30);
    chat.appendIncomingMessage(u"near the bottom", *page, u"Ann", &annAvatar);
    EXPECT_TRUE(showsBottom());

    const int up = page->scrollHeight() - page->clientHeight() - 60;
    page->setScrollTop(up);
    chat.appendIncomingMessage(u"while reading", *page, u"Ann", &annAvatar);
    chat.appendInfoLine(u"Ann is away", *page, 0x777777);
    EXPECT_EQ(page->scrollTop(), up);

    chat.appendOutgoingMessage(u"my own", *page, u"Me", u"me@example.org", String());
    EXPECT_TRUE(showsBottom());
}

TEST_F(ChatPageTest, ClearFromThePageMenuGivesTheStartPageBack) {
    const QString start = page->toHtml();
    const int startMargin = page->topMargin();
    ChatLines chat = lines();
    for (int i = 0; i < 30; ++i) {
        chat.appendInfoLine(fromQString(QStringLiteral("notice %1").arg(i)), *page, 0xC00000);
    }
    page->textCursor().select(QTextCursor::Document);

    std::vector<QString> entries;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || shown) {
            return;
        }
        shown = true;
        for (QAction* action : menu->actions()) {
            entries.push_back(action->isSeparator() ? QStringLiteral("-")
                                                    : action->objectName() + " " + action->text());
        }
        picture();  // the selected notices the menu's Clear is about to take away
        if (QAction* clear = menu->findChild<QAction*>(QStringLiteral("55403"))) {
            clear->trigger();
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
    page->showContextMenu(page->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(entries, (std::vector<QString>{"55403 Clear", "-", "55401 Copy", "55402 Select All"}));
    EXPECT_EQ(page->toHtml(), start);
    EXPECT_EQ(page->topMargin(), startMargin);
    EXPECT_EQ(page->scrollTop(), 0);
}

// After Clear the next line opens a run of its own, with its sender's name and avatar, even when the last
// line cleared away was the same sender's.
TEST_F(ChatPageTest, AfterClearTheLastSendersNextLineShowsWhoWroteIt) {
    ChatLines chat = lines();
    chat.appendIncomingMessage(u"bob line C1", *page, u"Bob", &annAvatar);
    chat.appendIncomingMessage(u"bob line C2", *page, u"Bob", &annAvatar);
    const auto shown = [&] {
        return testsupport::withoutIsolates(testsupport::shownBlocksText(*page->document()));
    };
    ASSERT_TRUE(shown().contains(QStringLiteral("Bob: bob line C1\nbob line C2"))) << shown().toStdString();

    page->clear();
    chat.appendIncomingMessage(u"bob line D1", *page, u"Bob", &annAvatar);

    EXPECT_TRUE(shown().endsWith(QStringLiteral("\nBob: bob line D1"))) << shown().toStdString();
    // The run's avatar floats beside it, in a frame of its own.
    int floats = 0;
    for (const QTextFrame* run : page->document()->rootFrame()->childFrames()) {
        for (const QTextFrame* frame : run->childFrames()) {
            floats += frame->frameFormat().position() != QTextFrameFormat::InFlow ? 1 : 0;
        }
    }
    EXPECT_EQ(floats, 1);
}

// The plain text copy gives the lines as they are shown: without the direction isolates the page puts around
// each sender's name and message (and a room event's nickname), wherever the selection starts and ends, but
// with the marks a sender typed.
TEST_F(ChatPageTest, ThePlainCopyLeavesOutTheIsolatesThePageAddedButKeepsTheSendersOwn) {
    ChatLines chat = lines();
    chat.appendIncomingMessage(u"hello there", *page, u"Ann", nullptr);
    chat.appendOutgoingMessage(u"my answer", *page, u"Me", u"me@example.org", String());
    chat.appendIncomingMessage(u"see \u2067abc\u2069 here", *page, u"Ann", nullptr);
    chat.appendRoomLine(u"room text", u"carol", *page, u"[9:00]", 0x808080, 0x0000ff, 0x000000, false);
    chat.appendRoomEvent(u"dave", ChatLines::Joined, *page, String());
    const auto at = [&](const char* text, int offset) {
        const QTextCursor found = page->document()->find(QString::fromUtf8(text));
        EXPECT_FALSE(found.isNull()) << text;
        return found.selectionStart() + offset;
    };
    struct Case {
        const char* name;
        std::function<void()> select;
        QString copied;  ///< a room event's time stands as "<time>"
    };
    const std::vector<Case> cases = {
        {"the whole page", [&] { page->selectPage(); },
         QStringLiteral(
             "Ann: hello there\nMe: my answer\nAnn: see \u2067abc\u2069 here\n[9:00] carol room text"
             "\n<time>  dave has joined")},
        {"from inside one sender's message into the other's name",
         [&] { page->setSelection(at("hello there", 3), at("my answer", -3)); },
         QStringLiteral("lo there\nMe")},
        {"from inside a name into a typed isolate",
         [&] { page->setSelection(at("my answer", -5), at("abc", 1)); },
         // The typed isolate the selection ends in is ended where the copy ends.
         QStringLiteral("e: my answer\nAnn: see \u2067a\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        page->copySelection();
        QString copied = QApplication::clipboard()->text();
        copied.replace(QRegularExpression(QStringLiteral("\\[\\d+:\\d\\d\\]  dave")),
                       QStringLiteral("<time>  dave"));
        EXPECT_EQ(copied.toStdString(), c.copied.toStdString());
    }
}

/// The characters a reader sees in [from, to) of a laid-out text, left to right, row by row, without white
/// space, marks and pictures: how the line reads, whatever order its text is in.
QString readingOrder(const QTextLayout& layout, const QString& text, int from, int to) {
    std::vector<std::pair<QPointF, QChar>> shown;
    for (const pagetest::PaintedCharacter& c : pagetest::paintedCharacters(layout, text)) {
        const QChar character = text.at(c.index);
        if (c.index >= from && c.index < to && !character.isSpace() &&
            character != QChar::ObjectReplacementCharacter) {
            shown.emplace_back(c.box.center(), character);
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QString order;
    for (const auto& [at, c] : shown) {
        order += c;
    }
    return order;
}

/// How a pasted line reads: the text laid out alone in one row, in the page's font and direction.
QString readingOrderPasted(const QString& line, const QFont& font, Qt::LayoutDirection direction) {
    return pagetest::readingOrder(
        line, [](int) { return true; }, font, direction);
}

// A piece of a peer's text that leaves an embedding or override open (a name ending in a right-to-left
// override or embedding, a message, a room nickname) has it ended in the plain copy where the piece ends, as
// the isolate the page put around it ends it on the page: the message or the program's words after it are
// not reversed once pasted. Every other mark the sender typed stays. A copy that starts or ends inside a
// piece ends what its part of the piece left open; one that starts inside a sender's override or isolate
// opens it again first (a first-strong isolate as the direction it took on the page), so that its letters
// read as the page shows them.
TEST_F(ChatPageTest, ThePlainCopyEndsWhatEachPieceLeftOpenWhereThePieceEnds) {
    ChatLines chat = lines();
    chat.appendIncomingMessage(u"gnp.exe is the file", *page, u"Eve\u202E", nullptr);
    chat.appendIncomingMessage(u"12 34", *page, u"Rob\u202B", nullptr);
    chat.appendIncomingMessage(u"see \u2067abc\u2069 and \u202Efdp.tab", *page, u"Ann", nullptr);
    chat.appendRoomLine(u"hi \u202Dall", u"mal\u202E", *page, u"[9:00]", 0x808080, 0x0000ff, 0x000000, false);
    chat.appendRoomEvent(u"mallory\u202E", ChatLines::Kicked, *page, u"spam\u202B");
    chat.appendIncomingMessage(u"report \u202Epiz.tset\u202C sent", *page, u"Bob", nullptr);
    chat.appendIncomingMessage(u"a \u2068\u05D0\u05D1 xy\u2069 d", *page, u"Bob", nullptr);
    const auto at = [&](const QString& text, int offset) {
        const QTextCursor found = page->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.selectionStart() + offset;
    };
    /// The whole line that shows the text.
    const auto line = [&](const QString& text) {
        const QTextBlock block = page->document()->findBlock(at(text, 0));
        return std::make_pair(block.position(), block.position() + block.length() - 1);
    };
    struct Case {
        const char* name;
        std::pair<int, int> selected;
        QString copied;  ///< a room event's time stands as "<time>"
    };
    const Case cases[] = {
        {"a name ending in an override", line("gnp.exe is"),
         QStringLiteral("Eve\u202E\u202C: gnp.exe is the file")},
        {"a name ending in an embedding", line("12 34"), QStringLiteral("Rob\u202B\u202C: 12 34")},
        {"a message leaving an override open", line("abc"),
         QStringLiteral("Ann: see \u2067abc\u2069 and \u202Efdp.tab\u202C")},
        {"a room line", line("[9:00]"), QStringLiteral("[9:00] mal\u202E\u202C hi \u202Dall\u202C")},
        {"a room event", line("mallory"),
         QStringLiteral("<time>  mallory\u202E\u202C has been kicked off (spam\u202B\u202C) ")},
        {"from inside a name into a message",
         {at("Eve", 1), at("gnp.exe", 5)},
         QStringLiteral("ve\u202E\u202C: gnp.e")},
        {"ending inside an override",
         {at("see", 0), at("fdp.tab", 3)},
         QStringLiteral("see \u2067abc\u2069 and \u202Efdp\u202C")},
        {"starting inside an override",
         {at("piz.tset", 1), at("piz.tset", 8)},
         QStringLiteral("\u202Eiz.tset\u202C")},
        {"starting inside a first-strong isolate",
         {at("\u05D1", 0), at("xy", 1)},
         QStringLiteral("\u2067\u05D1 x\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [from, to] = c.selected;
        page->setSelection(from, to);
        page->copySelection();
        const QString copied = QApplication::clipboard()->text();
        const QRegularExpression time(QStringLiteral("^\\[\\d+:\\d\\d\\]  mallory"));
        EXPECT_EQ(QString(copied).replace(time, QStringLiteral("<time>  mallory")).toStdString(),
                  c.copied.toStdString());

        // Pasted, the line reads as the page shows it.
        const QTextBlock block = page->document()->findBlock(from);
        const QString shown =
            readingOrder(*block.layout(), block.text(), from - block.position(), to - block.position());
        const QString pasted = readingOrderPasted(copied, page->document()->defaultFont(),
                                                  block.layout()->textOption().textDirection());
        EXPECT_EQ(pasted.toStdString(), shown.toStdString());
    }
    picture();

    // A long message: its first part's override is ended before the program's "more" link, and the held-back
    // rest's where the rest ends.
    chat.appendIncomingMessage(
        fromQString(QString(3990, QLatin1Char('a')) + QStringLiteral(" \u202Eend restful \u202Erev")), *page,
        u"Ann", nullptr);
    const auto copiedLine = [&](const QString& text) {
        const auto [from, to] = line(text);
        page->setSelection(from, to);
        page->copySelection();
        return QApplication::clipboard()->text();
    };
    EXPECT_TRUE(copiedLine(QStringLiteral("end")).endsWith(QStringLiteral(" \u202Eend\u202C\u2026 more")))
        << copiedLine(QStringLiteral("end")).right(20).toStdString();
    clickLink(*page, lastMoreLink(*page));
    EXPECT_EQ(copiedLine(QStringLiteral("restful")).toStdString(),
              QStringLiteral("restful \u202Erev\u202C").toStdString());
}

// A paragraph separator in a peer's text is a line break within its line, as a typed line feed is, and the
// characters the page keeps for the edges of its frames are no text of a peer's: each message, with its name,
// stays one line of the page, and its copy holds the marks the sender typed (what is open at a break ended
// there) and none of the page's. The picture shows the last case, selected.
TEST_F(ChatPageTest, AParagraphSeparatorInAPeersTextBreaksTheLineWithin) {
    ChatLines chat = lines();
    // Long enough that the part the page shows first ends at its 3,995th unit, and what follows is held back.
    const QString longWord(3995, QLatin1Char('a'));
    const QString longText = longWord + QStringLiteral(" held\u2029back\rrest\uFDD0");
    const struct {
        const char* name;
        std::function<void()> write;
        int lines;  ///< that show text: one, or the first part and the held-back rest of a long message
        QString copied;
    } cases[] = {
        // The typed isolate ends at the break, on the page as in the copy, where the line feed ends it; its
        // pop after the break then ends nothing and is gone.
        {"a message after a line feed and in a typed isolate",
         [&] { chat.appendIncomingMessage(u"one\ntwo \u2067a\u2029b\u2069 c", *page, u"Ann", nullptr); }, 1,
         QStringLiteral("Ann: one\ntwo \u2067a\u2069\nb c")},
        {"a room nickname and message",
         [&] {
             chat.appendRoomLine(u"x\u2029y", u"mal\u2029lory", *page, u"[9:00]", 0x808080, 0x0000ff,
                                 0x000000, false);
         },
         1, QStringLiteral("[9:00] mal lory x\ny")},
        {"the page's frame marks",
         [&] { chat.appendOutgoingMessage(u"a\uFDD0b\uFDD1c", *page, u"Me", u"", u""); }, 1,
         QStringLiteral("Me: a\uFFFDb\uFFFDc")},
        {"the held-back rest of a long message, with a carriage return",
         [&] {
             chat.appendIncomingMessage(fromQString(longText), *page, u"Ann", nullptr);
             clickLink(*page, lastMoreLink(*page));
         },
         2, QStringLiteral("Ann: <3995 a> held\nback rest\uFFFD")},
        {"an override in the held-back rest, ended at its break",
         [&] {
             chat.appendIncomingMessage(fromQString(longWord + QStringLiteral(" \u202Eheld\u2029back")),
                                        *page, u"Ann", nullptr);
             clickLink(*page, lastMoreLink(*page));
         },
         2, QStringLiteral("Ann: <3995 a>\n\u202Eheld\u202C\nback")},
        {"a message",
         [&] { chat.appendIncomingMessage(u"first\u2029\u2067second\u2069 third", *page, u"Ann", nullptr); },
         1, QStringLiteral("Ann: first\n\u2067second\u2069 third")},
        // The embedding the page puts around a link's address is no part of the address copied.
        {"a link", [&] { chat.appendIncomingMessage(u"see www.x.org, now", *page, u"Ann", nullptr); }, 1,
         QStringLiteral("Ann: see www.x.org, now")},

    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->clear();
        c.write();
        int lines = 0;
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
            lines += PageSelection::showsText(*page->document(), block) ? 1 : 0;
        }
        EXPECT_EQ(lines, c.lines);
        page->selectPage();
        page->copySelection();
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(QString(copied).replace(longWord, QStringLiteral("<3995 a>")).toStdString(),
                  c.copied.toStdString());
    }
}

TEST_F(ChatPageTest, LinesOfOneSenderSitBesideTheAvatarWithTheSkinsGap) {
    ChatLines chat = lines();
    chat.appendInfoLine(u"Ann is online", *page, 0x777777);
    chat.appendIncomingMessage(u"Hello, are you there?", *page, u"Ann", &annAvatar);
    chat.appendIncomingMessage(u"I have news", *page, u"Ann", &annAvatar);
    chat.appendIncomingMessage(
        u"and a longer third line that wraps at the edge of the page more than once, "
        u"so that its later rows must still keep clear of the picture",
        *page, u"Ann", &annAvatar);
    chat.appendOutgoingMessage(u"yes", *page, u"Me", u"me@example.org", String());
    chat.appendInfoLine(u"Ann is away", *page, 0x777777);
    chat.appendIncomingMessage(u"back", *page, u"Ann", &annAvatar);
    chat.appendOutgoingMessage(u"ok", *page, u"Me", u"me@example.org", String());

    QAbstractTextDocumentLayout* layout = page->document()->documentLayout();
    const auto blockOf = [&](const QString& start) {
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
            // Names and messages sit in direction isolates; the line is found by its visible text.
            if (testsupport::withoutIsolates(block.text()).startsWith(start)) {
                return block;
            }
        }
        ADD_FAILURE() << "no line " << start.toStdString();
        return QTextBlock();
    };
    /// The left edge of every row of the line, in page coordinates.
    const auto rowLefts = [&](const QTextBlock& block) {
        std::vector<qreal> lefts;
        for (int i = 0; block.isValid() && i < block.layout()->lineCount(); ++i) {
            lefts.push_back(layout->blockBoundingRect(block).x() + block.layout()->lineAt(i).x());
        }
        return lefts;
    };
    const QTextBlock first = blockOf(QStringLiteral("Ann: Hello"));
    const QTextBlock second = blockOf(QStringLiteral("I have news"));
    const QTextBlock third = blockOf(QStringLiteral("and a longer"));
    const QTextBlock info = blockOf(QStringLiteral("Ann is away"));
    ASSERT_TRUE(first.isValid() && second.isValid() && third.isValid() && info.isValid());
    const qreal pageLeft = rowLefts(info).at(0);
    const qreal column = rowLefts(first).at(0);
    // The avatar (32 pixels) and its 5-pixel margin stand left of the text column.
    EXPECT_GE(column - pageLeft, 37);
    ASSERT_GE(third.layout()->lineCount(), 3);
    for (const QTextBlock& block : {second, third}) {
        for (const qreal left : rowLefts(block)) {
            EXPECT_EQ(left, column) << block.text().toStdString();
        }
        // The skin's gap above each further line of the sender.
        const QRectF above = layout->blockBoundingRect(block.previous());
        EXPECT_GE(layout->blockBoundingRect(block).top() - above.bottom(), 5) << block.text().toStdString();
    }
    // A notice after a one-line message starts at the page's left edge, below that message's avatar.
    const QTextBlock yes = blockOf(QStringLiteral("Me: yes"));
    EXPECT_GE(layout->blockBoundingRect(info).top(), layout->blockBoundingRect(yes).top() + 32);
}

TEST_F(ChatPageTest, ClickedLinksGoToTheListener) {
    page->appendHtml(
        String(u"<div>") +
            messageToHtml(u"go to talk@conference.example.org or http://example.org/x", smileys) +
            String(u"</div>"),
        false);
    clickLink(*page, QStringLiteral("conference:talk@conference.example.org"));
    clickLink(*page, QStringLiteral("http://example.org/x"));
    EXPECT_EQ(links.urls,
              (std::vector<std::string>{"conference:talk@conference.example.org", "http://example.org/x"}));
    EXPECT_EQ(links.pages, (std::vector<ChatPage*>{page.get(), page.get()}));

    // Without a listener a click goes nowhere, not even to the desktop.
    page->setListener(nullptr);
    clickLink(*page, QStringLiteral("http://example.org/x"));
    EXPECT_EQ(links.urls.size(), 2u);
}

// A long message shows its first part and a "more" link, which the page handles itself: each click shows
// the next part in a paragraph of its own, until the whole text is there, and the listener hears nothing.
TEST_F(ChatPageTest, ALongMessageOpensPartByPartBehindMore) {
    ChatLines chat = lines();
    QString text;
    for (int i = 0; i < 3500; ++i) {
        text += QStringLiteral("w%1 ").arg(i % 10);
    }
    text += QStringLiteral("END");
    chat.appendIncomingMessage(fromQString(text), *page, u"Ann", nullptr);
    chat.appendInfoLine(u"a later line", *page, 0x777777);
    const auto shownText = [&] { return testsupport::withoutIsolates(page->document()->toPlainText()); };
    EXPECT_FALSE(shownText().contains(QStringLiteral("END")));
    EXPECT_TRUE(shownText().contains(QStringLiteral("\u2026 more")));
    testsupport::saveScreenshot(page.get(), QStringLiteral("chat_page_more_link"));

    int clicks = 0;
    for (QString more = lastMoreLink(*page); !more.isEmpty() && clicks < 10; more = lastMoreLink(*page)) {
        const int top = page->scrollTop();
        clickLink(*page, more);
        ++clicks;
        EXPECT_EQ(page->scrollTop(), top) << "the reader's place stays";
        if (clicks == 1) {
            testsupport::saveScreenshot(page.get(), QStringLiteral("chat_page_more_opened_once"));
        }
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(links.urls.empty());
    // The whole text, in order, before the later line (each paragraph break stands for the space it was
    // cut before); no paragraph longer than one part.
    const QString plain = shownText();
    QString joined = plain;
    joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_TRUE(joined.contains(text)) << plain.left(200).toStdString();
    EXPECT_LT(plain.indexOf(QStringLiteral("END")), plain.indexOf(QStringLiteral("a later line")));
    for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length(), kShownMessageLength + 200);
    }
    page->setScrollTop(page->scrollHeight());
}

// The rest behind "more" shows as the message's first part does, in the message's look: a link in it is a
// link, a smiley a picture, *words* bold. An address the cut would have split goes to the rest whole, and is
// a link there.
TEST_F(ChatPageTest, TheRestBehindMoreShowsItsLinksAndSmileysAsTheFirstPart) {
    ChatLines chat = lines();
    const QString address = QStringLiteral("https://example.org/") + QString(40, QLatin1Char('a'));
    chat.appendRoomLine(fromQString(QString(3990, QLatin1Char('w')) + QStringLiteral(" ") + address +
                                    QStringLiteral(" :-) *bold* www.x.org end")),
                        u"bob", *page, u"[9:00]", 0x808080, 0x0000ff, 0xaa0000, false);
    const QTextBlock first = lastShownBlock(*page);
    EXPECT_EQ(contentOf(first).hrefs.size(), 1u) << "the first part holds the \"more\" link alone";
    const QColor look = first.begin().fragment().charFormat().foreground().color();
    clickLink(*page, lastMoreLink(*page));

    const QTextBlock rest = lastShownBlock(*page);
    const BlockContent content = contentOf(rest);
    EXPECT_EQ(content.hrefs, (std::vector<QString>{address, QStringLiteral("http://www.x.org")}));
    ASSERT_EQ(content.images.size(), 1u);
    EXPECT_EQ(content.images[0], toQString(htmlImageUrl(smileys.getSmileyPath(0))));
    EXPECT_EQ(
        testsupport::withoutIsolates(content.text),
        QStringLiteral("\u202A") + address + QStringLiteral("\u202C \uFFFC bold \u202Awww.x.org\u202C end"));
    for (auto it = rest.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (it.fragment().text().contains(QStringLiteral("bold"))) {
            EXPECT_EQ(format.fontWeight(), QFont::Bold);
        }
        if (!format.isAnchor() && !format.isImageFormat()) {
            EXPECT_EQ(format.foreground().color(), QColor(0xaa, 0, 0)) << it.fragment().text().toStdString();
        }
    }
    EXPECT_NE(look, QColor(0xaa, 0, 0)) << "the first fragment is the line's time, in its own colour";
    EXPECT_EQ(rest.blockFormat().topMargin(), 0) << "the rest continues the message's paragraph";
}

/// Notes that a key press reached the object.
class KeySeen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        seen = seen || event->type() == QEvent::KeyPress;
        return false;
    }
    bool seen = false;
};

// Hostile messages of up to the largest stanza a server passes (256 KiB): each shows, and a key pressed
// right after it is handled within a bound generous enough for a loaded machine and a sanitized build
// (the benchmark chat_line_bench measures the release figure, 200 ms being the goal; before the bounds,
// the link and smiley message alone took 13.9 s).
TEST_F(ChatPageTest, AnyMessageUpToTheLargestStanzaLeavesThePageAnsweringKeys) {
    QString word(100 * 1000, QLatin1Char('x'));
    QString words;
    while (words.size() < 100 * 1000) {
        words += QStringLiteral("lorem ipsum dolor sit amet, ");
    }
    QString linksAndSmileys;
    for (int i = 0; i < 5000; ++i) {
        linksAndSmileys += QStringLiteral("www.a.invalid :-) ");
    }
    QString largest;
    while (largest.size() < 256 * 1024 - 1024) {
        largest += QStringLiteral("consectetur adipiscing elit ");
    }
    ChatLines chat = lines();
    for (const QString& text : {word, words, linksAndSmileys, largest}) {
        KeySeen key;
        page->installEventFilter(&key);
        const auto start = std::chrono::steady_clock::now();
        chat.appendIncomingMessage(fromQString(text), *page, u"Bob", nullptr);
        QCoreApplication::postEvent(page.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        ASSERT_TRUE(testsupport::waitFor([&] { return key.seen; }));
        const auto took = std::chrono::steady_clock::now() - start;
        page->removeEventFilter(&key);
        EXPECT_LT(took, std::chrono::seconds(3)) << text.left(20).toStdString();
        EXPECT_TRUE(lastShownBlock(*page).text().contains(text.left(50))) << text.left(20).toStdString();
    }
}

/// Where the cursor stands before the character at index of the block's text (its visual x).
qreal xOf(const QTextBlock& block, const QString& part) {
    const int index = block.text().indexOf(part);
    EXPECT_GE(index, 0) << part.toStdString();
    return block.layout()->lineForTextPosition(index).cursorToX(index);
}

// A name that opens a right-to-left override shows reversed itself, but as an isolate of its own: the ": "
// and the message after it keep their order. Written without the isolate, the override reverses them.
TEST_F(ChatPageTest, ANamesRightToLeftOverrideStaysInsideTheName) {
    ChatLines chat = lines();
    chat.appendIncomingMessage(u"hello there", *page, u"\u202Egnp.exe", nullptr);
    QApplication::processEvents();
    const QTextBlock isolatedLine = lastShownBlock(*page);
    ASSERT_TRUE(isolatedLine.text().contains(QStringLiteral("hello there")));
    EXPECT_LT(xOf(isolatedLine, QStringLiteral("hello")), xOf(isolatedLine, QStringLiteral("there")));
    EXPECT_GT(xOf(isolatedLine, QStringLiteral("np.")), xOf(isolatedLine, QStringLiteral("xe")))
        << "the name itself is still shown as its marks say";
    testsupport::saveScreenshot(page.get(), QStringLiteral("chat_page_reversed_name_isolated"));

    page->appendHtml(u"<div>\u202Egnp.exe: hello there</div>", false);
    const QTextBlock raw = lastShownBlock(*page);
    EXPECT_GT(xOf(raw, QStringLiteral("hello")), xOf(raw, QStringLiteral("there")));
}

}  // namespace
}  // namespace quorvalen
