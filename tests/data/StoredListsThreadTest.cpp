#include "data/AddressListUrls.h"
#include "data/DataPrinters.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"
#include "data/TempConfigFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quorvalen;

namespace {

// The UI thread, the address-list worker and the relay prober all work on the stored lists at once; each
// call must see and leave a whole list, and each file must end as the last list stored.
TEST(StoredListsThreadTest, MergePickAndReplaceFromThreeThreads) {
    TempConfigFolder folder;
    const Vector<QuorvalenIp> botList{{u"a", u"5222"}, {u"b", u"5222"}};
    const Vector<QuorvalenIp> webList{{u"c", u"443"}, {u"d", u"443"}, {u"e", u"443"}};
    constexpr int kRounds = 200;

    std::thread ui([&] {
        for (int i = 0; i < kRounds; ++i) {
            saveIpList(botList, i, true);
            const QuorvalenIp picked = getIpAt(i % 5);
            if (!picked.address.isEmpty()) {
                removeIp(picked.address);
            }
            mergeStunList({{u"s1", u"3478"}, {u"s2", u"3478"}});
            setUrlList({u"https://one.example.org/", u"https://two.example.org/"});
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            const Vector<String> urls = getUrlList();
            EXPECT_TRUE(urls.empty() || urls.count() == 2);
            if (!ipListContainsAll(webList)) {
                saveIpList(webList, i, false);
            }
            const Vector<QuorvalenIp> list = getIpList();
            EXPECT_LE(list.count(), 5);
        }
    });
    std::thread prober([&] {
        for (int i = 0; i < kRounds; ++i) {
            Vector<QuorvalenStunIp> probed = getStunList();
            for (QuorvalenStunIp& relay : probed) {
                relay.probeTime = i;
                relay.level = 100;
                relay.latency = i;
            }
            storeStunProbeResults(probed);
            const Vector<QuorvalenStunIp> list = getStunList();
            EXPECT_TRUE(list.empty() || list.count() == 2);
        }
    });
    ui.join();
    worker.join();
    prober.join();

    // Each file holds exactly the list in memory.
    std::string ip = "#date=" + std::to_string(getIpListDate()) + "\r\n";
    std::string stun;
    for (const QuorvalenStunIp& relay : getStunList()) {
        stun += relay.host.toUtf8() + ";" + relay.port.toUtf8() + ";" + std::to_string(relay.probeTime) +
                ";" + std::to_string(relay.level) + ";" + std::to_string(relay.latency) + "\r\n";
    }
    // Removals stay in memory, so the address file is the last list stored: the bot's list as it is, or
    // the web list merged in front of what was there.
    const std::string ipFile = folder.read("ip.txt");
    ASSERT_EQ(ipFile.substr(0, ip.size()), ip);
    const std::string entries = ipFile.substr(ip.size());
    EXPECT_TRUE(entries == "a:5222\r\nb:5222\r\n" || entries.starts_with("c:443\r\nd:443\r\ne:443\r\n"))
        << entries;
    EXPECT_EQ(folder.read("stun.txt"), stun);
    EXPECT_EQ(folder.read("url.txt"), "https://one.example.org/\r\nhttps://two.example.org/\r\n");
}

}  // namespace
