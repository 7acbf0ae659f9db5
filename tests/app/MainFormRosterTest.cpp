// The roster concern inside the controller: presence changes reach the contact's open chat window.
#include "ChatFakes.h"

#include "app/CallQueue.h"
#include "app/ChatWindows.h"
#include "app/MainForm.h"
#include "base/LocalTime.h"
#include "base/XmlDocument.h"
#include "data/AvatarStore.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"
#include "data/TempConfigFolder.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

using namespace quorvalen;

namespace {

// Folds the case so that a search for `c00000` succeeds whichever case the chat line uses. The
// lambda takes `unsigned char` because `std::tolower` is undefined for negative values, which the
// UTF-8 bytes of the marks around the name would become where `char` is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Leaves the form connecting, with its posted calls already run, before a test body starts. The
// clock for chat lines is fixed, so their text does not depend on when the test runs.
class MainFormRosterTest : public ::testing::Test {
protected:
    MainFormRosterTest() {
        settings.account = u"Jabber";
        skin.selectSkin(u"classic");
        texts.selectLanguage(u"en");
        MainFormServices s;
        s.chatLines.skin = &skin;
        s.chatLines.smileys = &smileys;
        s.chatLines.avatars = &avatars;
        s.chatLines.texts = &texts;
        s.chatLines.now = [] { return makeLocalTime(2026, 12, 14, 9, 5, 0); };
        s.queue = &queue;
        s.timers = &registry;
        s.settings = &settings;
        s.connector = &connector;
        s.saveSettings = [] { return 0; };
        s.makeChatWindow = [this](const RosterElementContainer& contact,
                                  ChatViewListener&) -> std::unique_ptr<ChatWindowView> {
            return std::make_unique<FakeChatWindow>(contact, stacks);
        };
        form = std::make_unique<MainForm>(s);
        form->connectionControl().startConnection();
        form->onXmppConnect();
        run();
    }
    // The form was given raw pointers to the queue, registry, settings and tables, so it must go
    // while they still exist.
    ~MainFormRosterTest() override { form.reset(); }

    // Repeats until a pass runs nothing, because a handler may itself post further calls.
    void run() {
        while (queue.runPending() > 0) {
        }
    }
    void presence(const char16_t* xml) {
        form->onXmppPresence(XmlDocument(String(xml)));
        run();
    }

    TempConfigFolder folder;
    CallQueue queue;
    CommonTimerRegistry registry{std::make_unique<ManualTimerSource>()};
    Settings settings;
    SkinTemplates skin;
    SmileyTable smileys;
    AvatarStore avatars;
    LanguageTable texts;
    FakeConnector connector;
    FakeStacks stacks;
    std::unique_ptr<MainForm> form;
};

TEST_F(MainFormRosterTest, APresenceChangeReachesTheContactsOpenChatWindow) {
    form->onXmppRoster(XmlDocument(String(u"<iq type='result'><query xmlns='jabber:iq:roster'>"
                                          u"<item jid='bob@example.test' name='Bob' subscription='both'/>"
                                          u"</query></iq>")));
    run();
    RosterElement* bob = form->contacts().at(u"bob@example.test").get();
    presence(u"<presence from='bob@example.test/A'/>");
    // The cast holds because `makeChatWindow` in this fixture builds nothing but `FakeChatWindow`.
    auto* chat = static_cast<FakeChatWindow*>(form->chats().getChatView(bob));
    ASSERT_NE(chat, nullptr);
    // Pinning the window to resource A makes the later reset visible, and emptying the lines
    // leaves only what the next presence writes.
    chat->setPeerJid(u"bob@example.test/A");
    chat->lines.clear();

    presence(u"<presence from='bob@example.test/B'><show>dnd</show><status>in a meeting</status>"
             u"<priority>1</priority></presence>");
    // Resource A gave no priority, which XMPP counts as 0, so B with priority 1 becomes the
    // contact's full JID.
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test/B"));
    EXPECT_TRUE(chat->peerJid().isEmpty());  // the next message goes to the best resource afresh
    ASSERT_EQ(chat->lines.size(), 1u);
    // The marks are Unicode's first strong isolate and its closing mark. Name and status are
    // wrapped separately, so right-to-left text in one cannot reorder the other.
    EXPECT_NE(chat->lines[0].find("\u2068Bob\u2069: \u2068in a meeting\u2069"), std::string::npos)
        << chat->lines[0];
    EXPECT_NE(lower(chat->lines[0]).find("c00000"), std::string::npos) << chat->lines[0];
}

}  // namespace
