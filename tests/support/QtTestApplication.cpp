// One QApplication for a widget test program, made before the first test and gone after the last.
// Linked as `qt_test_offscreen` the program runs on Qt's offscreen platform with a fixed 800 x 600 screen at
// (100, 50), so work-area origins are never zero by accident. Linked as `qt_test_xvfb` it first starts a
// private X server and connects to it through xcb; as `qt_test_xvfb_wm` openbox manages that server before
// the application connects (see OpenboxWindowManager.h). Either way fonts are DejaVu at 96 DPI, so pixel
// figures and screenshots are the same on every machine. Linked as `qt_test_core` the program gets a plain
// QCoreApplication instead, for code that must run without a display.
#ifdef QUORVALEN_TEST_WM
#include "support/OpenboxWindowManager.h"
#endif
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef QUORVALEN_TEST_CORE
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
#include <QFont>
using TestApplication = QApplication;
#endif

#include <memory>

#ifdef QUORVALEN_TEST_XVFB
// Qt's desktop integration probes the D-Bus session bus, and libdbus keeps a buffer for the life of the
// process; LeakSanitizer reads this list when the program ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#ifdef QUORVALEN_TEST_CORE
        app_ = new TestApplication(argc_, argv_);
#else
        dpi_ = std::make_unique<testsupport::ScopedEnv>("QT_FONT_DPI", "96");
#ifdef QUORVALEN_TEST_XVFB
        ASSERT_TRUE(server_.start()) << "Xvfb did not start:\n" << server_.failure();
        display_ = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server_.display().c_str());
#ifdef QUORVALEN_TEST_WM
        ASSERT_TRUE(windowManager_.start(server_.display())) << "openbox did not start:\n"
                                                             << windowManager_.failure();
#endif
        platform_ = std::make_unique<testsupport::ScopedEnv>("QT_QPA_PLATFORM", "xcb");
#else
        const std::string offscreen = std::string("offscreen:configfile=") + QUORVALEN_OFFSCREEN_SCREEN;
        platform_ = std::make_unique<testsupport::ScopedEnv>("QT_QPA_PLATFORM", offscreen.c_str());
#endif
        app_ = new TestApplication(argc_, argv_);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
#endif
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
#ifdef QUORVALEN_TEST_WM
        windowManager_.stop();
#endif
    }

private:
    int argc_ = 1;
    char name_[16] = "quorvalen_tests";
    char* argv_[2] = {name_, nullptr};
    TestApplication* app_ = nullptr;
    std::unique_ptr<testsupport::ScopedEnv> dpi_;
    std::unique_ptr<testsupport::ScopedEnv> platform_;
#ifdef QUORVALEN_TEST_XVFB
    testsupport::XvfbServer server_;
    std::unique_ptr<testsupport::ScopedEnv> display_;
#endif
#ifdef QUORVALEN_TEST_WM
    testsupport::OpenboxWindowManager windowManager_;
#endif
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
