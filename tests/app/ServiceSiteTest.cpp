// The requests to the maker's web site, against the HTTPS stand-in with the run's CA: address lists, the
// update check, the installer and its signature, and the crash upload.
#include "support/HttpsStandIn.h"
#include "support/SigningKey.h"
#include "support/StringPrinter.h"
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "app/AddressListFetch.h"
#include "app/CrashUpload.h"
#include "app/ServiceEndpoints.h"
#include "app/UpdateDownload.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using testsupport::HttpsStandIn;
using Reply = testsupport::HttpsStandIn::Reply;
using namespace std::chrono_literals;

namespace {

/// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// A CA of its own, the stand-in with a certificate from it, and that CA as the only one trusted.
class ServiceSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ca_.ok());
        ASSERT_TRUE(site_.start(ca_)) << site_.failure();
        endpoints_.siteBase = String::fromUtf8(site_.url("/"));
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    /// Lines the stand-in recorded, as "METHOD /path STATUS" (uploads with their name).
    std::vector<std::string> requests() const { return site_.requests(); }

    testsupport::TempDir dir_;
    testsupport::TestCa ca_{dir_.path()};
    testsupport::ScopedEnv trust_{"SSL_CERT_FILE", ca_.caCertPath().c_str()};
    testsupport::ScopedEnv noCaDir_{"SSL_CERT_DIR", dir_.path().c_str()};
    HttpsStandIn site_;
    ServiceEndpoints endpoints_;
};

TEST_F(ServiceSiteTest, AddressListsAreReadFromAnyPageOverVerifiedHttps) {
    site_.setRoutes({
        {"GET /servers.html", {200, "<html><p>addresses: 192.0.2.10:5223<br>192.0.2.11</p></html>"}},
        {"GET /gone", {404, "addresses: 192.0.2.12 "}},
    });
    Vector<QuorvalenIp> found = {{u"198.51.100.1", u"1"}};
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/servers.html")), found), 0);
    EXPECT_EQ(found, (Vector<QuorvalenIp>{{u"192.0.2.10", u"5223"}, {u"192.0.2.11", u"443"}}));
    // Whatever page comes back is read, as the service's pages have always been.
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/gone")), found), 0);
    EXPECT_EQ(found, (Vector<QuorvalenIp>{{u"192.0.2.12", u"443"}}));
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/nothing")), found), 0);
    EXPECT_TRUE(found.empty());

    // Not HTTPS, or a server that cannot be verified: nothing is read.
    const std::string plain = "http" + site_.url("/servers.html").substr(5);
    EXPECT_EQ(fetchAddressList(String::fromUtf8(plain), found), -1);
    testsupport::ScopedEnv otherCa("SSL_CERT_FILE", "/nonexistent/ca.pem");
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/servers.html")), found), -1);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ServiceSiteTest, UpdateCheckGivesTheBodyOfAnAcceptedReplyOnly) {
    const std::string page = "GET /tools/get/needupdate_win32.cgi";
    site_.setRoutes({{page, {200, "need_update 1.2.3"}}});
    EXPECT_EQ(fetchUpdateInfo(endpoints_, u"1.0.0"), std::optional<String>(String(u"need_update 1.2.3")));
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], "GET /tools/get/needupdate_win32.cgi?version=1.0.0 200");
    site_.setRoutes({{page, {500, "need_update"}}});
    EXPECT_EQ(fetchUpdateInfo(endpoints_, u"1.0.0"), std::nullopt);

    ServiceEndpoints plain = endpoints_;
    plain.siteBase = String::fromUtf8("http" + site_.url("/").substr(5));
    EXPECT_EQ(fetchUpdateInfo(plain, u"1.0.0"), std::nullopt);
    EXPECT_EQ(requests().size(), 2u);
}

// The update check's answer and an address page are a few lines: a longer answer is refused, and one that
// keeps coming is cut off within the first megabytes the sockets hold.
TEST_F(ServiceSiteTest, ShortAnswersPastTheirBoundAreCutOffAsTheyArrive) {
    const std::string check = "GET /tools/get/needupdate_win32.cgi";
    const std::string page = "GET /servers.html";
    site_.setRoutes({{check, {200, "need_update " + std::string(5 * 1024, ' ')}},
                     {page, {200, "addresses: 192.0.2.10 " + std::string(100 * 1024, ' ')}}});
    EXPECT_EQ(fetchUpdateInfo(endpoints_, u"1.0.0"), std::nullopt);
    Vector<QuorvalenIp> found;
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/servers.html")), found), -1);
    EXPECT_TRUE(found.empty());

    site_.setRoutes({{check, Reply::streamed(200, 1LL << 30)}, {page, Reply::streamed(200, 1LL << 30)}});
    EXPECT_EQ(fetchUpdateInfo(endpoints_, u"1.0.0"), std::nullopt);
    EXPECT_EQ(fetchAddressList(String::fromUtf8(site_.url("/servers.html?second")), found), -1);
    for (const std::string report :
         {"streamed /tools/get/needupdate_win32.cgi?version=1.0.0 ", "streamed /servers.html?second "}) {
        ASSERT_TRUE(site_.waitForOutput(report, 60s)) << site_.log();
        const std::string log = site_.log();
        EXPECT_LT(std::atoll(log.c_str() + log.find(report) + report.size()), 64LL * 1024 * 1024) << report;
    }
}

/// The installer stand-in writes its arguments to the marker; the private download folder is looked for in
/// the test's own temporary folder. The running program is version 1.4.0.
class InstallerTest : public ServiceSiteTest {
protected:
    void SetUp() override {
        ServiceSiteTest::SetUp();
        ASSERT_TRUE(key_.ok());
        ASSERT_TRUE(testsupport::writeFile(path("setup"), "#!/bin/sh\necho \"$@\" > '" + marker() + "'\n"));
        ASSERT_TRUE(testsupport::writeFile(path("garbage.sig"), std::string(72, 'x')));
        std::filesystem::create_directory(path("tmp"));
        endpoints_.updateKey = String::fromUtf8(key_.publicPem());
    }
    std::string marker() const { return path("installed"); }
    bool downloadFolderLeft() const { return !std::filesystem::is_empty(path("tmp")); }
    bool install() { return installUpdate(endpoints_, u"1.4.0"); }

    /// A manifest of the installer file offering that version, signed with the update key; its name.
    std::string signedManifest(const std::string& name, const std::string& version,
                               const std::string& installer, const std::string& extra = std::string()) {
        const std::string bytes = testsupport::readFile(installer);
        const std::string digest =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        EXPECT_TRUE(testsupport::writeFile(path(name), "quorvalen-update 1\nversion " + version + "\nsize " +
                                                           std::to_string(bytes.size()) + "\nsha256 " +
                                                           digest + "\n" + extra));
        EXPECT_TRUE(key_.sign(path(name), path(name + ".sig")));
        return name;
    }
    /// The site's routes: the installer, the manifest and the manifest's signature.
    void offer(const Reply& installer, const Reply& manifest, const Reply& signature) {
        site_.setRoutes({{kInstaller, installer}, {kManifest, manifest}, {kManifestSignature, signature}});
    }
    Reply file(const std::string& name) const { return Reply::fromFile(200, path(name)); }
    /// Whether the installer was asked for since the routes were last set up by `countRequests`.
    bool installerAsked() const {
        const std::vector<std::string> lines = requests();
        return std::any_of(lines.begin() + static_cast<long>(seen_), lines.end(),
                           [](const std::string& line) { return line.rfind(kInstaller, 0) == 0; });
    }
    void countRequests() { seen_ = requests().size(); }

    static inline const std::string kInstaller = "POST /tools/get/win32/";
    static inline const std::string kManifest = "GET /tools/get/win32.manifest";
    static inline const std::string kManifestSignature = "GET /tools/get/win32.manifest.sig";
    testsupport::SigningKey key_{dir_.path()};
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.file("tmp").c_str()};
    std::size_t seen_ = 0;
};

TEST_F(InstallerTest, RunsOnlyTheInstallerItsSignedManifestDescribes) {
    const std::string manifest = signedManifest("newer", "1.4.1", path("setup"));
    ASSERT_TRUE(testsupport::writeFile(path("other"), "#!/bin/sh\ntouch '" + marker() + "'\n"));
    struct Case {
        const char* name;
        Reply installer;
        Reply manifest;
        Reply signature;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"missing installer", {404, "no such page"}, file(manifest), file(manifest + ".sig"), false},
        {"refused with the real bytes", Reply::fromFile(500, path("setup")), file(manifest),
         file(manifest + ".sig"), false},
        {"no manifest", file("setup"), {404, "no such page"}, file(manifest + ".sig"), false},
        {"no signature", file("setup"), file(manifest), {404, "no such page"}, false},
        {"wrong signature", file("setup"), file(manifest), file("garbage.sig"), false},
        {"other bytes than the manifest's", file("other"), file(manifest), file(manifest + ".sig"), false},
        {"signed", file("setup"), file(manifest), file(manifest + ".sig"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.installer, c.manifest, c.signature);
        EXPECT_EQ(install(), c.runs);
        EXPECT_EQ(std::filesystem::exists(marker()), c.runs);
        EXPECT_FALSE(downloadFolderLeft());
    }
    EXPECT_EQ(testsupport::readFile(marker()), "/SP- /verysilent /noicons /suppressmsgboxes\n");
}

// Only forward: an installer that was once signed, served again, is refused as not newer than what runs,
// and is not even downloaded; so is one whose own signature covers only its bytes.
TEST_F(InstallerTest, OnlyAVersionNewerThanTheRunningOneIsInstalled) {
    const struct {
        const char* version;
        bool runs;
    } cases[] = {{"1.3.9", false}, {"1.4.0", false}, {"1.4", false}, {"0.99.99", false},
                 {"1.4.1", true},  {"1.10.0", true}, {"2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::filesystem::remove(marker());
        const std::string manifest = signedManifest("manifest", c.version, path("setup"));
        offer(file("setup"), file(manifest), file(manifest + ".sig"));
        countRequests();
        EXPECT_EQ(install(), c.runs);
        EXPECT_EQ(std::filesystem::exists(marker()), c.runs);
        EXPECT_EQ(installerAsked(), c.runs);
        EXPECT_FALSE(downloadFolderLeft());
    }

    // The signature of the installer alone, as installers were signed before, names no version: refused.
    ASSERT_TRUE(key_.sign(path("setup"), path("setup.sig")));
    std::filesystem::remove(marker());
    offer(file("setup"), file("setup"), file("setup.sig"));
    EXPECT_FALSE(install());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// The installer may be no larger than its manifest says, which is enforced while it downloads: a 1 GiB answer
// is cut off within the first megabytes the sockets hold, and nothing of it is left on disk.
TEST_F(InstallerTest, TheInstallerIsBoundedByItsManifestWhileItDownloads) {
    const std::string manifest = signedManifest("manifest", "1.4.1", path("setup"));
    offer(Reply::streamed(200, 1LL << 30), file(manifest), file(manifest + ".sig"));
    EXPECT_FALSE(install());
    ASSERT_TRUE(site_.waitForOutput("streamed /tools/get/win32/ ", 60s)) << site_.log();
    const std::string log = site_.log();
    const std::string report = "streamed /tools/get/win32/ ";
    EXPECT_LT(std::atoll(log.c_str() + log.find(report) + report.size()), 64LL * 1024 * 1024) << log;
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_FALSE(downloadFolderLeft());

    // A manifest announcing more than an installer may be, or a manifest that is not one, gets no download.
    const std::string huge = "quorvalen-update 1\nversion 1.4.1\nsize " +
                             std::to_string(kMaxInstallerSize + 1) + "\nsha256 " + std::string(64, 'a') +
                             "\n";
    ASSERT_TRUE(testsupport::writeFile(path("huge"), huge));
    ASSERT_TRUE(key_.sign(path("huge"), path("huge.sig")));
    ASSERT_TRUE(testsupport::writeFile(path("long"), huge + std::string(8 * 1024, '#')));
    ASSERT_TRUE(key_.sign(path("long"), path("long.sig")));
    for (const std::string name : {"huge", "long"}) {
        SCOPED_TRACE(name);
        offer(file("setup"), file(name), file(name + ".sig"));
        countRequests();
        EXPECT_FALSE(install());
        EXPECT_FALSE(installerAsked());
    }
}

TEST_F(InstallerTest, WithoutAKeyOrHttpsNothingIsEvenFetched) {
    const std::string manifest = signedManifest("manifest", "1.4.1", path("setup"));
    offer(file("setup"), file(manifest), file(manifest + ".sig"));
    ServiceEndpoints noKey = endpoints_;
    noKey.updateKey = String();
    ServiceEndpoints plain = endpoints_;
    plain.siteBase = String::fromUtf8("http" + site_.url("/").substr(5));
    ServiceEndpoints otherKey = endpoints_;
    std::filesystem::create_directory(path("stranger"));
    testsupport::SigningKey stranger(path("stranger"));
    ASSERT_TRUE(stranger.ok());
    otherKey.updateKey = String::fromUtf8(stranger.publicPem());
    EXPECT_FALSE(installUpdate(noKey, u"1.4.0"));
    EXPECT_FALSE(installUpdate(plain, u"1.4.0"));
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(installUpdate(otherKey, u"1.4.0"));
    EXPECT_EQ(requests(), (std::vector<std::string>{kManifest + " 200", kManifestSignature + " 200"}));
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_FALSE(downloadFolderLeft());
}

TEST_F(ServiceSiteTest, CrashFilesAreCompressedSentAndKeptUntilAccepted) {
    const std::string crashes = path("crashes") + "/";
    std::filesystem::create_directory(crashes);
    const std::string dump = "signal 11 (SIGSEGV)\nbacktrace:\n#0 probeCrashHere\n";
    const std::string log = "diagnostic line\n";
    ASSERT_TRUE(testsupport::writeFile(crashes + "quorvalen_1.0.0_m_100.dmp", dump));
    ASSERT_TRUE(testsupport::writeFile(crashes + "quorvalen_diagnostic_1.0.0_m_101.log", log));
    ASSERT_TRUE(testsupport::writeFile(crashes + "quorvalen_1.0.0_m_102.dmp.part", "half"));
    ASSERT_TRUE(testsupport::writeFile(crashes + "notes.txt", "mine"));
    ASSERT_TRUE(testsupport::writeFile(crashes + "empty.dmp", ""));
    site_.setRoutes({{"POST /tools/crash_upload.cgi", Reply(200, "ok").withStatusFor(".log.gz", 500)}});
    const String url = String::fromUtf8(site_.url("/tools/crash_upload.cgi"));

    EXPECT_EQ(uploadCrashReports(String::fromUtf8(crashes), url), 1);
    EXPECT_EQ(
        requests(),
        (std::vector<std::string>{
            "POST /tools/crash_upload.cgi 200 upload=quorvalen_1.0.0_m_100.dmp.gz field=file",
            "POST /tools/crash_upload.cgi 500 upload=quorvalen_diagnostic_1.0.0_m_101.log.gz field=file",
        }));
    // Accepted: gone; refused: kept compressed; the rest untouched (an empty dump cannot be compressed).
    EXPECT_EQ(namesIn(crashes),
              (std::vector<std::string>{"empty.dmp", "notes.txt", "quorvalen_1.0.0_m_102.dmp.part",
                                        "quorvalen_diagnostic_1.0.0_m_101.log.gz"}));
    for (const std::string name :
         {"quorvalen_1.0.0_m_100.dmp.gz", "quorvalen_diagnostic_1.0.0_m_101.log.gz"}) {
        const std::string sent = site_.uploadsFolder() + name;
        EXPECT_EQ(testsupport::runCommand({"gzip", "-t", sent}, 30s), 0) << name;
    }
    ASSERT_EQ(
        testsupport::runCommand({"gzip", "-dk", site_.uploadsFolder() + "quorvalen_1.0.0_m_100.dmp.gz"}, 30s),
        0);
    EXPECT_EQ(testsupport::readFile(site_.uploadsFolder() + "quorvalen_1.0.0_m_100.dmp"), dump);

    // The next start sends the kept file as it is.
    site_.setRoutes({{"POST /tools/crash_upload.cgi", {200, "ok"}}});
    EXPECT_EQ(uploadCrashReports(String::fromUtf8(crashes), url), 1);
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_EQ(namesIn(crashes),
              (std::vector<std::string>{"empty.dmp", "notes.txt", "quorvalen_1.0.0_m_102.dmp.part"}));
    EXPECT_EQ(uploadCrashReports(String::fromUtf8(crashes), String()), 0);
    EXPECT_EQ(requests().size(), 3u);
}

}  // namespace
