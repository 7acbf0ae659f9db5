// Video calls end to end: the program (alice, in this process, with the pattern camera) and the engine's own
// phone (bob, a call-cli process with the pattern camera, which announces video). Each way of making the call
// carries pictures both ways: counted by the phone, shown in the chat window's video area.
#include "e2e/ProgramAndPhone.h"
#include "support/Screenshots.h"

#include "app/MainForm.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/NotificationCall.h"
#include "ui/views/VideoPanes.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using e2e::E2eSession;
using quorvalen::ChatView;

constexpr int kCommandVideoCall = 55007;

/// The pattern camera's picture as it should arrive: a white block around the centre of the upper left
/// quarter, and red that rises from left to right (so a mirrored picture fails). The red is compared as the
/// mean over a quarter of a row, which the moving green bar cannot turn around.
::testing::AssertionResult isThePattern(const QImage& picture) {
    if (picture.isNull()) {
        return ::testing::AssertionFailure() << "no picture";
    }
    const int width = picture.width();
    const int y = picture.height() * 45 / 100;
    const auto meanRed = [&](int from, int to) {
        int sum = 0;
        for (int x = from; x < to; ++x) {
            sum += picture.pixelColor(x, y).red();
        }
        return sum / std::max(1, to - from);
    };
    const QColor block = picture.pixelColor(width / 4, picture.height() / 4);
    const int left = meanRed(0, width / 4);
    const int right = meanRed(width * 3 / 4, width);
    if (block.red() < 200 || block.green() < 200 || block.blue() < 200 || right < left + 100) {
        return ::testing::AssertionFailure() << "block " << block.name().toStdString() << ", red on the left "
                                             << left << ", on the right " << right;
    }
    return ::testing::AssertionSuccess();
}

class VideoCallsEndToEndTest : public e2e::ProgramAndPhoneTest {
protected:
    /// Both ends show each other's pictures: the phone has counted ten of the program's, and the chat
    /// window's video area shows the phone's camera, with the program's own camera in the preview.
    void expectPicturesBothWays(ChatView* view) {
        ASSERT_TRUE(E2eSession::runUntil([&] { return bob.pictures() >= 10; }, 30s)) << bob.log();
        std::string size;
        bob.pictures(&size);
        EXPECT_EQ(size, "176x144");
        ASSERT_TRUE(view->videoOutput()->isVisible());
        ASSERT_TRUE(E2eSession::runUntil(
            [&] {
                return !view->videoOutput()->picture().isNull() && !view->videoFinder()->picture().isNull();
            },
            30s));
        EXPECT_TRUE(isThePattern(view->videoOutput()->picture())) << "the phone's camera, at alice";
        EXPECT_TRUE(isThePattern(view->videoFinder()->picture())) << "alice's own camera";
        // What the window shows there: the picture, not the waiting colour.
        EXPECT_TRUE(isThePattern(view->videoOutput()->grab().toImage())) << "the video area's pixels";
    }
};

// bob's phone places a video call; alice answers from its toast: pictures cross both ways, and bob hanging up
// ends the call on both sides and takes the video area away.
TEST_F(VideoCallsEndToEndTest, TheProgramAnswersAVideoCallAndPicturesCrossBothWays) {
    ASSERT_NO_FATAL_FAILURE(startAlice("pattern"));
    ASSERT_TRUE(bob.start(session.server(), " --video pattern")) << bob.failure();
    ASSERT_TRUE(bob.send("vcall " + aliceJid()));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
    auto* toast = dynamic_cast<quorvalen::NotificationCall*>(E2eSession::findWidget("NotificationVideoCall"));
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(E2eSession::runUntil([&] { return toast->isVisible(); }));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Incoming video call from bob@localhost at")));

    ASSERT_TRUE(e2e::click(toast->answerPanel(), quorvalen::kToastAnswer));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s)) << bob.log();
    ChatView* view = bobWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectPicturesBothWays(view));
    testsupport::saveScreenshot(view, QStringLiteral("video_call_answered_pictures"));

    ASSERT_TRUE(bob.send("hangup"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
    EXPECT_TRUE(pageText().contains(QStringLiteral("Video call ended with bob@localhost at")));
    EXPECT_TRUE(pageText().contains(QStringLiteral("(EndedByRemoteUser)"))) << pageText().toStdString();
    EXPECT_FALSE(view->videoOutput()->isVisible()) << "the video area goes with the call";
}

// The phone announces video, so alice's contact menu offers bob a video call; the phone answers by itself,
// pictures cross both ways, and alice's End Call ends it at the phone too.
TEST_F(VideoCallsEndToEndTest, TheProgramPlacesAVideoCallFromTheContactMenu) {
    ASSERT_NO_FATAL_FAILURE(startAlice("pattern"));
    ASSERT_TRUE(bob.start(session.server(), " --video pattern --auto-answer")) << bob.failure();
    ASSERT_TRUE(E2eSession::runUntil([&] {
        return bobContact() != nullptr && quorvalen::videoJid(bobContact()).toUtf8() == bob.jid();
    })) << "the phone's resource takes video";

    auto* list = dynamic_cast<quorvalen::ContactList*>(E2eSession::findWidget("contactList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(E2eSession::runUntil([&] { return list->shownItems().count() == 1; }));
    bool offered = false;
    // The real menu runs a nested loop that only the pointer ends; the entry is chosen as a click would.
    list->setMenuRunner([&offered](const quorvalen::Vector<quorvalen::MenuItem>& items, const QPoint&) {
        for (int i = 0; i < items.count(); ++i) {
            if (items[i].value == kCommandVideoCall) {
                offered = true;
                return i;
            }
        }
        return -1;
    });
    const QPoint row(list->viewport()->width() / 3, list->heightOfFirst(0) + 15);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, row);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, row);
    ASSERT_TRUE(offered) << "the menu offers a video call";

    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s)) << bob.log();
    EXPECT_TRUE(pageText().contains(QStringLiteral("Video calling bob@localhost at")));
    ChatView* view = bobWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(E2eSession::runUntil([&] { return view->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(expectPicturesBothWays(view));
    testsupport::saveScreenshot(view, QStringLiteral("video_call_placed_pictures"));

    ASSERT_TRUE(e2e::click(view->buttonRow(), quorvalen::kCommandEndCall));
    ASSERT_TRUE(bob.waitFor("OnReleasedCall")) << bob.log();
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Video call ended with bob@localhost at")))
        << pageText().toStdString();
    EXPECT_FALSE(view->videoOutput()->isVisible());
}

// Without a camera (a device folder with none), answering a video call tells which camera failed and why,
// then ends the call, naming the camera's error rather than the user; the phone sees the call end.
TEST_F(VideoCallsEndToEndTest, AVideoCallAnsweredWithoutACameraNamesTheCamera) {
    testsupport::TempDir noCameras;
    ASSERT_NO_FATAL_FAILURE(startAlice(noCameras.path()));
    ASSERT_TRUE(bob.start(session.server(), " --video pattern")) << bob.failure();
    ASSERT_TRUE(bob.send("vcall " + aliceJid()));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
    program->form().calls().acceptCall(bobContact());

    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
    ASSERT_TRUE(bob.waitFor("OnReleasedCall")) << bob.log();
    const QString text = pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("The system is not allowing access to the camera")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString("The camera failed: " + noCameras.path() +
                                                     "/video0: No such file or directory. A voice call works "
                                                     "without a camera.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(EndedByCameraAccessError)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("(EndedByLocalUser)"))) << text.toStdString();
    testsupport::saveScreenshot(bobWindow(), QStringLiteral("video_call_without_camera"));
}

}  // namespace
