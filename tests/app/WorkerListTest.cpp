// The minute's reaping of ended workers: the application's workers, and the connections, of which the
// current one always stays.
#include "support/EventLoopSupport.h"
#include "support/TestSupport.h"

#include "app/FastXmppConnection.h"
#include "app/FastXmppConnector.h"
#include "app/ServiceEndpoints.h"
#include "app/WorkerList.h"
#include "xmpp/FastXmppNullListener.h"
#include "xmpp/XmppConnectionSettings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace quorvalen;

namespace {

/// Reaps until that many more workers went; false when they did not within the time.
bool reapUntil(WorkerList& list, std::size_t count) {
    std::size_t gone = 0;
    return testsupport::processEventsUntil([&] {
        gone += list.reapWorkers();
        return gone >= count;
    });
}

TEST(WorkerListTest, ReapingDeletesTheEndedWorkersAndKeepsTheRunningOnes) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Each body holds a share of its token: the share goes only when the worker is deleted.
    auto quick = std::make_shared<int>(0);
    auto held = std::make_shared<int>(0);
    WorkerList list;
    list.startWorker([quick] {});
    list.startWorker([held, &mutex, &released, &release] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    list.startWorker([quick] {});
    EXPECT_EQ(list.size(), 3u);
    ASSERT_TRUE(reapUntil(list, 2));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(quick.use_count(), 1);
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_EQ(list.reapWorkers(), 0u);

    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(reapUntil(list, 1));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(held.use_count(), 1);
    list.addWorker(nullptr);
    EXPECT_EQ(list.size(), 0u);
}

TEST(WorkerListTest, TheCurrentConnectionIsNeverReapedEvenOnceItEnded) {
    FastXmppConnector connector;
    ServiceEndpoints endpoints;
    endpoints.stunHost = u"127.0.0.1";
    endpoints.turnHost = u"127.0.0.1";
    connector.prepareNetwork(false, endpoints);
    FastXmppNullListener listener;
    XmppConnectionSettings settings;
    settings.account = u"Jabber";
    settings.username = u"alice@localhost";
    settings.password = u"secret";
    settings.host = u"127.0.0.1";
    settings.port = String::number(testsupport::freeTcpPort());  // nobody listens: the attempt ends at once
    auto* first =
        static_cast<FastXmppConnection*>(connector.connect(&listener, u"tls_always", false, settings));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return first->isFinished(); }));
    connector.reap(first);
    EXPECT_EQ(connector.workerCount(), 1u);

    auto* second =
        static_cast<FastXmppConnection*>(connector.connect(&listener, u"tls_always", false, settings));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return second->isFinished(); }));
    connector.reap(second);
    EXPECT_EQ(connector.workerCount(), 1u);
    connector.reap(nullptr);
    EXPECT_EQ(connector.workerCount(), 0u);
}

}  // namespace
