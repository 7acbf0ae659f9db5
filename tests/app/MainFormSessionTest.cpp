// The controller's seams and session steps: the chat windows' hooks, signing off and on again, the
// workers, the chat page's links and the top panel's hidden spot.
#include "ChatFakes.h"
#include "OwnStatusFixture.h"

#include "app/ChatHookTable.h"
#include "app/ChatWindows.h"
#include "app/WorkerThread.h"

#include <future>
#include <thread>

using namespace quorvalen;

namespace {

/// A chat window that counts its destruction.
class CountedChatWindow : public FakeChatWindow {
public:
    CountedChatWindow(RosterElementContainer contact, FakeStacks& stacks, int& destroyed)
        : FakeChatWindow(std::move(contact), stacks), destroyed_(destroyed) {}
    ~CountedChatWindow() override { ++destroyed_; }

private:
    int& destroyed_;
};

/// The status fixture with chat windows that count their destruction.
class MainFormSessionTest : public OwnStatusFixture {
protected:
    void SetUp() override {
        OwnStatusFixture::SetUp();
        adjustServices = [this](MainFormServices& s) {
            s.makeChatWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
                auto made = std::make_unique<CountedChatWindow>(contact, stacks, destroyedWindows);
                windows.push_back(made.get());
                return std::unique_ptr<ChatWindowView>(std::move(made));
            };
        };
    }

    static RosterElementContainer element(const char16_t* jid, int network) {
        RosterElementContainer made(new RosterElement);
        made->jid = jid;
        made->name = jid;
        made->network = network;
        return made;
    }

    FakeStacks stacks;
    std::vector<CountedChatWindow*> windows;
    int destroyedWindows = 0;
};

TEST_F(MainFormSessionTest, ChatWindowsReachTheHooksTheConcernsFill) {
    make();
    signIn();
    const RosterElementContainer room = element(u"den@muc.example.test", 1);
    const RosterElementContainer bot = element(u"service@quorvalen.example", -1);
    ChatWindowView* roomView = form->chats().getChatView(room.get());
    ChatWindowView* botView = form->chats().getChatView(bot.get());
    ASSERT_NE(roomView, nullptr);
    ASSERT_NE(botView, nullptr);

    // Before any concern filled them, the hooks do nothing and no call keeps a window flashing.
    roomView->setFlashing(true);
    form->onChatActivated(roomView);
    EXPECT_FALSE(roomView->isFlashing());
    form->onChatSend(botView, u"#stun");
    form->onChatClose(roomView);

    std::vector<std::string> calls;
    ChatHookTable& hooks = form->chatHooks();
    hooks.onBotCommand = [&](ChatWindowView& view, const String& text) {
        calls.push_back("bot " + view.contact()->jid.toUtf8() + " " + text.toUtf8());
    };
    hooks.onRoomWindowClosed = [&](const String& jid) { calls.push_back("room closed " + jid.toUtf8()); };
    hooks.onEndCall = [&](RosterElement* e) { calls.push_back("end call " + e->jid.toUtf8()); };
    hooks.onCallKeepsFlashing = [&](const RosterElement* e) { return e == room.get(); };

    roomView->setFlashing(true);
    form->onChatActivated(roomView);
    EXPECT_TRUE(roomView->isFlashing());
    form->onChatSend(botView, u"#stun");
    form->onChatClose(roomView);
    EXPECT_EQ(calls, (std::vector<std::string>{"bot service@quorvalen.example #stun",
                                               "end call den@muc.example.test",
                                               "room closed den@muc.example.test"}));
}

TEST_F(MainFormSessionTest, AWorkersResultArrivesOnTheUiThreadAndTheMinuteDeletesItOnceEnded) {
    make();
    signIn();
    CallOwner receiver;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread::id ranOn;
    String result;
    auto worker = std::make_unique<WorkerThread>([&queue = queue, token = receiver.token(), released, &ranOn,
                                                  &result] {
        released.wait();
        queue.post(token, "Test::rpcFound", [&ranOn, &result](const String& found) {
            ranOn = std::this_thread::get_id();
            result = found;
        }, String(u"192.0.2.10:5223"));
    });
    Thread* running = worker.get();
    form->workers().addWorker(std::move(worker));
    auto quick = std::make_unique<WorkerThread>([] {});
    Thread* ended = quick.get();
    form->workers().addWorker(std::move(quick));
    ASSERT_EQ(form->workers().size(), 2u);
    ASSERT_TRUE(ended->wait(std::chrono::seconds(20)));

    source->advance(60000);
    ASSERT_EQ(form->workers().size(), 1u);  // the running one stays
    EXPECT_EQ(form->connection(), &connection);

    release.set_value();
    ASSERT_TRUE(running->wait(std::chrono::seconds(20)));
    EXPECT_TRUE(result.isEmpty());  // nothing of the worker's ran on its own thread
    queue.runPending();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, String(u"192.0.2.10:5223"));
    source->advance(60000);
    EXPECT_EQ(form->workers().size(), 0u);
    EXPECT_EQ(form->connection(), &connection);
}

}  // namespace
