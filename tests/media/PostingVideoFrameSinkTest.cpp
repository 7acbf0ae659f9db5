#include "media/PostingVideoFrameSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Shown {
    std::vector<int> peer;  // widths of the peer pictures shown, in order
    std::vector<int> local;
    bool onUiThread = true;
};

PostingVideoFrameSink::Show recorder(std::vector<int>* widths, Shown* shown) {
    return [widths, shown](const QImage& picture) {
        shown->onUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        widths->push_back(picture.width());
    };
}

// Pictures handed over on a video thread are shown on the UI thread; while one waits, a newer one takes
// its place, so a busy UI thread sees the latest picture once rather than a queue of stale ones.
TEST(PostingVideoFrameSink, ShowsTheLatestPictureOfEachKindOnTheUiThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QObject view;
    Shown shown;
    PostingVideoFrameSink sink(&view, recorder(&shown.local, &shown), recorder(&shown.peer, &shown));

    std::thread video([&] {
        for (int width = 1; width <= 5; ++width) {
            sink.OnPeerPicture(QImage(width, 2, QImage::Format_RGB32));
        }
        sink.OnLocalPicture(QImage(40, 2, QImage::Format_RGB32));
    });
    video.join();
    EXPECT_TRUE(shown.peer.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.peer, (std::vector<int>{5}));
    EXPECT_EQ(shown.local, (std::vector<int>{40}));

    std::thread again([&] { sink.OnPeerPicture(QImage(6, 2, QImage::Format_RGB32)); });
    again.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.peer, (std::vector<int>{5, 6}));
    EXPECT_TRUE(shown.onUiThread);
}

TEST(PostingVideoFrameSink, NothingIsShownOnceTheReceiverIsGone) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    auto view = std::make_unique<QObject>();
    Shown shown;
    PostingVideoFrameSink sink(view.get(), recorder(&shown.local, &shown), recorder(&shown.peer, &shown));
    std::thread video([&] { sink.OnPeerPicture(QImage(3, 2, QImage::Format_RGB32)); });
    video.join();
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.peer.empty());
}

}  // namespace
