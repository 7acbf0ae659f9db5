// One QApplication for a widget test program, made before the first test and gone after the last. Built
// with QUORVALEN_TEST_XVFB, the program first starts a private X server and connects to it.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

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
#ifdef QUORVALEN_TEST_XVFB
        ASSERT_TRUE(server_.start()) << "Xvfb did not start";
        display_ = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server_.display().c_str());
        platform_ = std::make_unique<testsupport::ScopedEnv>("QT_QPA_PLATFORM", "xcb");
#endif
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "platform_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
#ifdef QUORVALEN_TEST_XVFB
    testsupport::XvfbServer server_;
    std::unique_ptr<testsupport::ScopedEnv> display_;
    std::unique_ptr<testsupport::ScopedEnv> platform_;
#endif
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
