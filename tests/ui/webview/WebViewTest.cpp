// The web-page window on a private X server, against a page server started for each test program on
// 127.0.0.1: navigation stays inside the window, Back and Refresh, hiding on close, stopping a waiting
// navigation, silent script dialogs and the refusal of an untrusted certificate.
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "platform/QtText.h"
#include "ui/webview/WebEngineSetup.h"
#include "ui/webview/WebView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <string>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

// The engine must be prepared before the test program's application object is made.
const bool prepared = [] {
    // A namespace-scope constant is initialized before main runs, which puts this call ahead of
    // the application object; SetUp checks the flag.
    prepareWebEngine(true);
    return true;
}();

/// The page server of tests/ui/webview/fixtures, plain or with a certificate.
class PageServer {
public:
    // The certificate and key are passed on as a pair, and the key is looked at only when a
    // certificate is given. Returns false when the process does not start or no listening port is
    // found within ten seconds.
    bool start(const std::string& certPath = {}, const std::string& keyPath = {}) {
        std::vector<std::string> argv = {"python3", PAGE_SERVER, "0"};
        if (!certPath.empty()) {
            argv.push_back(certPath);
            argv.push_back(keyPath);
        }
        if (!process_.start(argv, folder_.file("server.log"))) {
            return false;
        }
        port_ = testsupport::waitForListeningPort(process_, 10s);
        return port_ != 0;
    }
    String url(const std::string& path, const char* scheme = "http") const {
        return String::fromUtf8(std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path);
    }
    std::string log() const { return process_.log(); }
    /// How many times the path was asked for.
    int requests(const std::string& path) const {
        // The newline closes the match, so counting "/first" leaves out a line such as "GET
        // /first?x=1".
        const std::string line = "GET " + path + "\n";
        const std::string text = log();
        int count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    // Declared before the process, so it is destroyed after it: the folder holding the log
    // outlives the process that writes there.
    testsupport::TempDir folder_;
    testsupport::TestProcess process_;
    int port_ = 0;
};

// Gives an empty path while there is no engine view, so a wait that polls it goes on instead of
// dereferencing null.
QString pagePath(const WebView& view) {
    return view.engineView() != nullptr ? view.engineView()->url().path() : QString();
}

// Menu actions carry their command number in decimal as object name, which is how they are found
// here. The result is null when none has that name.
QAction* menuAction(WebView& view, int command) {
    return view.menuBar()->findChild<QAction*>(QString::number(command));
}

/// Runs a script in the shown page (a click the way the user would make it).
void runScript(WebView& view, const QString& script) {
    // The call returns before the script has run, so callers wait for its effect on the page.
    view.engineView()->page()->runJavaScript(script);
}

// One page server serves the whole suite while each test gets a new view. Request counts therefore
// carry over from test to test, and a test compares them with a count it took earlier.
class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new PageServer;
        ASSERT_TRUE(server->start()) << server->log();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(prepared);
        // Tests hide the only window; without this, Qt could take that as the end of the program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        view = std::make_unique<WebView>();
        view->resize(640, 420);
        view->show();
        ASSERT_NE(view->engineView(), nullptr);
    }
    void TearDown() override { view.reset(); }

    static PageServer* server;
    std::unique_ptr<WebView> view;
};

PageServer* WebViewTest::server = nullptr;

TEST_F(WebViewTest, LinksScriptsAndNewWindowsNavigateInTheSameWindow) {
    ASSERT_EQ(view->navigate(server->url("/first"), true), HtmlResult::Ok);
    EXPECT_EQ(pagePath(*view), QStringLiteral("/first"));
    // The title is waited for separately, as it may reach the view after the load has ended.
    EXPECT_TRUE(testsupport::waitFor([&] { return view->engineView()->title() == QStringLiteral("First"); }));

    const struct {
        const char* element;
        const char* path;
    } cases[] = {{"next", "/second"}, {"popup", "/third"}, {"script", "/fourth"}};
    for (const auto& step : cases) {
        SCOPED_TRACE(step.element);
        // Going back to /first before each click makes it the page before every target, which the
        // Back check after the loop relies on.
        ASSERT_EQ(view->navigate(server->url("/first"), true), HtmlResult::Ok);
        runScript(*view, QStringLiteral("document.getElementById('%1').click()").arg(step.element));
        EXPECT_TRUE(testsupport::waitFor([&] { return pagePath(*view) == QLatin1String(step.path); }))
            << pagePath(*view).toStdString();
        // The address can change while the page is still loading, so the load is left to end
        // before the next step navigates.
        EXPECT_TRUE(view->isComplete() || testsupport::waitFor([&] { return view->isComplete(); }));
    }
    // No other window or view was made for the new-window requests.
    int views = 0;
    // This list also holds child widgets and hidden ones, so a second view would be counted even
    // if it never showed.
    for (QWidget* widget : QApplication::allWidgets()) {
        views += qobject_cast<QWebEngineView*>(widget) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(views, 1);

    // Back returns to the page before.
    menuAction(*view, WebView::kBackCommand)->trigger();
    EXPECT_TRUE(testsupport::waitFor([&] { return pagePath(*view) == QStringLiteral("/first"); }))
        << pagePath(*view).toStdString() << " back possible: " << view->engineView()->history()->canGoBack()
        << " items: " << view->engineView()->history()->count();
}

TEST_F(WebViewTest, BackOnTheFirstPageDoesNothingAndRefreshLoadsItAgain) {
    ASSERT_EQ(view->navigate(server->url("/second"), true), HtmlResult::Ok);
    // Other tests may have asked the shared server for this page already, so the refresh is
    // measured against this count.
    const int before = server->requests("/second");
    ASSERT_GE(before, 1);
    int loads = 0;
    // Connected after the first navigation has ended, so that load is not counted.
    QObject::connect(view->engineView()->page(), &QWebEnginePage::loadFinished, [&loads](bool) { ++loads; });

    menuAction(*view, WebView::kBackCommand)->trigger();
    menuAction(*view, WebView::kRefreshCommand)->trigger();

    // The refresh's load is the only one: Back started none and left the page where it was.
    ASSERT_TRUE(testsupport::waitFor([&] { return server->requests("/second") == before + 1 && loads >= 1; }))
        << server->log();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(pagePath(*view), QStringLiteral("/second"));
    EXPECT_FALSE(view->engineView()->history()->canGoBack());
}

TEST_F(WebViewTest, CloseHidesAndShowingAgainShowsTheLastPage) {
    EXPECT_FALSE(view->windowIcon().isNull());
    ASSERT_EQ(view->navigate(server->url("/first"), true), HtmlResult::Ok);
    runScript(*view, QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return view->engineView()->title() == QStringLiteral("Second"); }));
    const int asked = server->requests("/second");

    // QWidget::close returns false when the close event is refused: the window is hidden but not
    // closed, and its page stays.
    EXPECT_FALSE(view->close());
    EXPECT_FALSE(view->isVisible());
    view->show();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(pagePath(*view), QStringLiteral("/second"));
    EXPECT_EQ(view->engineView()->title(), QStringLiteral("Second"));
    EXPECT_EQ(server->requests("/second"), asked) << "showing again loaded the page anew";
}

TEST_F(WebViewTest, StopFromATimerEndsAWaitOnASlowPage) {
    // The timer can fire only because navigate keeps handling events while it waits. Having the
    // view as context drops the timer if the view goes first.
    QTimer::singleShot(300, view.get(), [this] { view->stop(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(view->navigate(server->url("/slow"), true), HtmlResult::Aborted);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(view->navigate(u"", true), HtmlResult::Failed);
}

TEST_F(WebViewTest, ScriptDialogsStaySilent) {
    ASSERT_EQ(view->navigate(server->url("/dialogs"), true), HtmlResult::Ok);
    EXPECT_TRUE(testsupport::waitFor([&] {
        // Waiting for this title gives the page's script time to run before dialogs are looked
        // for.
        return view->engineView()->title() == QStringLiteral("after false");
    })) << view->engineView()->title().toStdString();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible()) << "a dialog showed";
    }
}

TEST_F(WebViewTest, PageWithAnUntrustedCertificateIsRefused) {
    testsupport::TempDir folder;
    testsupport::TestCa ca(folder.path());
    ASSERT_TRUE(ca.ok());
    // The certificate names the right host, so what is left to refuse is its issuer, which this
    // test adds to no trust store.
    const testsupport::TestCa::Issued issued = ca.issue("server", {"127.0.0.1"});
    ASSERT_FALSE(issued.certPath.empty());
    PageServer secure;
    ASSERT_TRUE(secure.start(issued.certPath, issued.keyPath)) << secure.log();
    bool finished = false;
    // Starts as true so that the check below passes only if the signal really reported a failed
    // load.
    bool succeeded = true;
    QObject::connect(view->engineView()->page(), &QWebEnginePage::loadFinished, [&](bool ok) {
        finished = true;
        succeeded = ok;
    });

    // Ok says that the wait ran to the end of the load, not that the page arrived; the outcome
    // comes from loadFinished.
    EXPECT_EQ(view->navigate(secure.url("/secret", "https"), true), HtmlResult::Ok);

    EXPECT_TRUE(finished);
    EXPECT_FALSE(succeeded);
    EXPECT_NE(view->engineView()->title(), QStringLiteral("Secret"));
    EXPECT_EQ(secure.requests("/secret"), 0) << "the page was asked for over the refused connection";
}

TEST_F(WebViewTest, LocalPageScreenshot) {
    ASSERT_EQ(view->navigate(server->url("/first"), true), HtmlResult::Ok);
    ASSERT_TRUE(testsupport::waitFor([&] { return view->engineView()->title() == QStringLiteral("First"); }));
    // The page reaches the screen a little after the load ends: wait until its dark heading shows there.
    const bool painted = testsupport::waitFor([&] {
        const QRect page(view->engineView()->mapToGlobal(QPoint(0, 0)), view->engineView()->size());
        // Window 0 means the whole screen, so this captures what is really displayed at the page's
        // top left corner, 240 by 120 pixels.
        const QImage shot = view->screen()->grabWindow(0, page.x(), page.y(), 240, 120).toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // qGray runs from 0 for black to 255 for white, so one pixel darker than 80 is
                // enough, while a blank white page never matches.
                if (qGray(shot.pixel(x, y)) < 80) {
                    return true;
                }
            }
        }
        return false;
    });
    EXPECT_TRUE(painted);
    EXPECT_FALSE(testsupport::saveScreenshot(view.get(), QStringLiteral("web_view_local_page")).isNull());
}

}  // namespace
