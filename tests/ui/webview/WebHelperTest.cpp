// The web-page window driven through the program's side of it, with its process started for real on a
// private X server (openbox managing it) against a page server started for each test on 127.0.0.1: pages
// over plain HTTP and over HTTPS from a certificate authority made for the run, waiting navigations that end
// when the page loaded and when they are stopped, refused certificates and addresses, navigation that stays
// in the one window, Back and Refresh, silent script dialogs, closing that only hides, and a process that
// is killed in the middle of a page.
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/TestCa.h"
#include "support/TestSupport.h"
#include "support/WebPageStandIns.h"
#include "support/X11Properties.h"

#include "platform/QtText.h"
#include "ui/webview/WebHelperClient.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

// Generous bounds: the sanitized engine starts slowly, the more so on a busy machine of two cores.
/// A first page, which waits for the window's process and its engine to start as well.
constexpr auto kEngineStart = 300s;
/// A page, or a change of the window, once the engine runs.
constexpr auto kPageLoad = 120s;

/// The page server of tests/ui/webview/fixtures, plain or with a certificate.
class PageServer : public testsupport::PageServer {
public:
    PageServer() : testsupport::PageServer(PAGE_SERVER) {}
};

using testsupport::TrustingHome;

class WebHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.failure();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    /// Makes the client; the window's process starts with the first page. Its home (profile, cache, the
    /// certificate store) is the test's.
    void makeClient(const std::string& homePath = {}) {
        WebHelperClient::Options options;
        options.helperPath = QStringLiteral(WEB_HELPER);
        options.disableGpu = true;
        // Loading the sanitized program with the engine's libraries is slow on a busy machine.
        options.connectTimeout = 120s;
        options.environment = {QStringLiteral("HOME=") + QString::fromStdString(homePath.empty() ? home.path() : homePath)};
        client = std::make_unique<WebHelperClient>(options);
    }

    QJsonObject state() { return client->queryState(); }
    QString path() { return QUrl(state().value("url").toString()).path(); }
    QString title() { return state().value("title").toString(); }
    /// Waits until the page of that title has loaded; the first page also waits for the engine to start.
    /// The title is asked for only once the window reports its load ended.
    bool loadedTitle(const QString& expected) {
        return testsupport::waitFor([&] { return client->isComplete() && title() == expected; }, kEngineStart);
    }
    /// The window's picture taken from the screen once the page's dark heading shows there.
    QImage paintedWindow() {
        QImage shot;
        testsupport::waitFor(
            [&] {
                const QJsonObject now = state();
                shot = QGuiApplication::primaryScreen()
                           ->grabWindow(static_cast<WId>(now.value("winId").toString().toULongLong()))
                           .toImage();
                for (int y = 40; y < std::min(shot.height(), 160); ++y) {
                    for (int x = 0; x < std::min(shot.width(), 240); ++x) {
                        if (qGray(shot.pixel(x, y)) < 80) {
                            return true;
                        }
                    }
                }
                return false;
            },
            kPageLoad);
        return shot;
    }

    PageServer server;
    testsupport::TempDir home;
    std::unique_ptr<WebHelperClient> client;
};

TEST_F(WebHelperTest, AnHttpsPageShowsInTheWindowAndAWaitedNavigationEndsLoaded) {
    testsupport::TempDir folder;
    testsupport::TestCa ca(folder.path());
    ASSERT_TRUE(ca.ok());
    const testsupport::TestCa::Issued issued = ca.issue("server", {"127.0.0.1"});
    PageServer secure;
    ASSERT_TRUE(secure.start(issued.certPath, issued.keyPath)) << secure.failure();
    TrustingHome trusting(ca.caCertPath());
    ASSERT_TRUE(trusting.ok());
    makeClient(trusting.path());
    EXPECT_EQ(client->helperPid(), 0) << "the window's process started before it was needed";

    ASSERT_TRUE(client->show(secure.url("/first", "https"), u"Service page", Rect{120, 90, 760, 510}));
    EXPECT_NE(client->helperPid(), 0);
    ASSERT_TRUE(loadedTitle(QStringLiteral("First"))) << secure.log();
    EXPECT_TRUE(client->isShown());
    const QJsonObject shown = state();
    EXPECT_TRUE(shown.value("visible").toBool());
    EXPECT_TRUE(shown.value("lastLoadOk").toBool());
    EXPECT_EQ(shown.value("windowTitle").toString(), QStringLiteral("Service page"));
    EXPECT_EQ(shown.value("width").toInt(), 640);
    EXPECT_EQ(shown.value("height").toInt(), 420);
    const QImage shot = paintedWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(testsupport::saveScreenshot(shot, QStringLiteral("web_helper_https_page")));

    // The wait ends with the page loaded: its title is there when navigate returns.
    EXPECT_EQ(client->navigate(secure.url("/second", "https"), true), HtmlResult::Ok);
    EXPECT_TRUE(client->isComplete());
    const QJsonObject after = state();
    EXPECT_EQ(QUrl(after.value("url").toString()).path(), QStringLiteral("/second"));
    EXPECT_EQ(after.value("title").toString(), QStringLiteral("Second"));
    EXPECT_TRUE(after.value("lastLoadOk").toBool());
    EXPECT_EQ(secure.requests("/second"), 1);
}

TEST_F(WebHelperTest, APageWhoseCertificateDoesNotVerifyIsRefused) {
    testsupport::TempDir folder;
    testsupport::TestCa ca(folder.path());
    ASSERT_TRUE(ca.ok());
    TrustingHome trusting(ca.caCertPath());
    ASSERT_TRUE(trusting.ok());
    makeClient(trusting.path());
    const struct {
        const char* name;
        testsupport::TestCa::Issued issued;
    } cases[] = {
        {"self-signed", ca.selfSigned("alone", {"127.0.0.1"})},
        {"another host's", ca.issue("other", {"other.invalid"})},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        PageServer secure;
        ASSERT_TRUE(secure.start(refused.issued.certPath, refused.issued.keyPath)) << secure.failure();

        EXPECT_EQ(client->navigate(secure.url("/secret", "https"), true), HtmlResult::Ok);

        const QJsonObject now = state();
        EXPECT_FALSE(now.value("lastLoadOk").toBool());
        EXPECT_NE(now.value("title").toString(), QStringLiteral("Secret"));
        EXPECT_EQ(secure.requests("/secret"), 0) << "the page was asked for over the refused connection";
    }
}

TEST_F(WebHelperTest, LinksScriptsAndNewWindowsNavigateInTheOneWindow) {
    makeClient();
    ASSERT_TRUE(client->show(server.url("/first"), u"Pages", Rect{}));
    ASSERT_TRUE(loadedTitle(QStringLiteral("First")));
    const struct {
        const char* element;
        const char* path;
    } cases[] = {{"next", "/second"}, {"popup", "/third"}, {"script", "/fourth"}};
    for (const auto& step : cases) {
        SCOPED_TRACE(step.element);
        ASSERT_EQ(client->navigate(server.url(std::string("/first?click=") + step.element), true), HtmlResult::Ok);
        EXPECT_TRUE(testsupport::waitFor([&] { return path() == QLatin1String(step.path); }, kPageLoad)) << server.log();
    }
    // No other window or view was made for the new-window requests.
    const QJsonObject now = state();
    EXPECT_EQ(now.value("views").toInt(), 1);
    EXPECT_EQ(now.value("windows").toInt(), 1);

    // Back returns to the page before.
    client->back();
    EXPECT_TRUE(testsupport::waitFor([&] { return path() == QStringLiteral("/first"); }, kPageLoad))
        << path().toStdString();
}

TEST_F(WebHelperTest, BackOnTheFirstPageDoesNothingAndRefreshLoadsItAgain) {
    makeClient();
    ASSERT_EQ(client->navigate(server.url("/second"), true), HtmlResult::Ok);
    ASSERT_EQ(server.requests("/second"), 1);

    client->back();
    client->refresh();

    ASSERT_TRUE(testsupport::waitFor([&] { return server.requests("/second") == 2 && client->isComplete(); }, kPageLoad))
        << server.log();
    EXPECT_EQ(path(), QStringLiteral("/second"));
    EXPECT_FALSE(state().value("canGoBack").toBool());
}

TEST_F(WebHelperTest, ClosingHidesTheWindowAndKeepsItsPageAndProcess) {
    makeClient();
    ASSERT_TRUE(client->show(server.url("/second"), u"Pages", Rect{}));
    ASSERT_TRUE(loadedTitle(QStringLiteral("Second")));
    const qint64 pid = client->helperPid();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    testsupport::requestClose(x, static_cast<xcb_window_t>(state().value("winId").toString().toULongLong()));
    xcb_flush(x);

    EXPECT_TRUE(testsupport::waitFor([&] { return !client->isShown(); }, kPageLoad));
    xcb_disconnect(x);
    const QJsonObject hidden = state();
    EXPECT_FALSE(hidden.value("visible").toBool());
    EXPECT_EQ(QUrl(hidden.value("url").toString()).path(), QStringLiteral("/second"));
    EXPECT_EQ(server.requests("/second"), 1) << "hiding loaded the page anew";

    // The next page opens in the same process.
    ASSERT_TRUE(client->show(server.url("/third"), u"Pages", Rect{}));
    ASSERT_TRUE(loadedTitle(QStringLiteral("Third")));
    EXPECT_TRUE(client->isShown());
    EXPECT_TRUE(state().value("visible").toBool());
    EXPECT_EQ(client->helperPid(), pid);
}

TEST_F(WebHelperTest, StopEndsAWaitAndAddressesTheWindowDoesNotOpenFail) {
    makeClient();
    ASSERT_EQ(client->navigate(server.url("/first"), true), HtmlResult::Ok);
    // Stopped once the page that answers late has been asked for, so the engine is loading it.
    QElapsedTimer sinceStop;
    QTimer::singleShot(0, client.get(), [this, &sinceStop] {
        testsupport::waitFor([&] { return server.requests("/slow") == 1; }, kPageLoad);
        sinceStop.start();
        client->stop();
    });
    EXPECT_EQ(client->navigate(server.url("/slow"), true), HtmlResult::Aborted) << server.log();
    EXPECT_LT(sinceStop.elapsed(), 60000) << "the wait lasted until the page came";
    EXPECT_TRUE(client->isComplete());

    // The engine reports the stopped load's end only later: the next wait still ends with its own page.
    EXPECT_EQ(client->navigate(server.url("/second"), true), HtmlResult::Ok);
    EXPECT_TRUE(client->isComplete());
    const QJsonObject after = state();
    EXPECT_EQ(after.value("title").toString().toStdString(), "Second");
    EXPECT_TRUE(after.value("lastLoadOk").toBool());

    for (const char16_t* address :
         {u"", u"file:///etc/passwd", u"javascript:alert(1)", u"data:text/html,<p>hi</p>", u"http:///nohost"}) {
        SCOPED_TRACE(String(address).toUtf8());
        EXPECT_EQ(client->navigate(address, true), HtmlResult::Failed);
        EXPECT_FALSE(client->show(address, u"Pages", Rect{}));
    }
    EXPECT_EQ(client->navigate(u"about:blank", true), HtmlResult::Ok);
    EXPECT_EQ(state().value("url").toString(), QStringLiteral("about:blank"));
}

TEST_F(WebHelperTest, ScriptDialogsStaySilent) {
    makeClient();
    ASSERT_TRUE(client->show(server.url("/dialogs"), u"Pages", Rect{}));
    EXPECT_TRUE(loadedTitle(QStringLiteral("after false"))) << title().toStdString();
    const QJsonObject now = state();
    EXPECT_EQ(now.value("dialogs").toInt(), 0);
    EXPECT_EQ(now.value("windows").toInt(), 1);
}

TEST_F(WebHelperTest, AKilledProcessLeavesTheProgramRunningAndTheNextShowStartsAnother) {
    makeClient();
    ASSERT_TRUE(client->show(server.url("/first"), u"Pages", Rect{}));
    ASSERT_TRUE(loadedTitle(QStringLiteral("First")));
    const qint64 first = client->helperPid();

    // Killed in the middle of a page the program waits for.
    QTimer::singleShot(300, client.get(), [first] { ::kill(static_cast<pid_t>(first), SIGKILL); });
    EXPECT_EQ(client->navigate(server.url("/slow"), true), HtmlResult::Failed);
    EXPECT_FALSE(client->isShown());
    EXPECT_TRUE(client->isComplete());
    EXPECT_EQ(client->helperPid(), 0);
    EXPECT_TRUE(state().isEmpty());

    ASSERT_TRUE(client->show(server.url("/second"), u"Pages", Rect{}));
    const qint64 second = client->helperPid();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    ASSERT_TRUE(loadedTitle(QStringLiteral("Second")));
    EXPECT_TRUE(state().value("visible").toBool());

    // Letting go of the window ends its process.
    client.reset();
    EXPECT_NE(::kill(static_cast<pid_t>(second), 0), 0) << "the window's process outlived the program's side";
}

}  // namespace
