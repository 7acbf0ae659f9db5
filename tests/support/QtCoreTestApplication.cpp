// One QCoreApplication for a test program whose code must not need a display (the application controller):
// made before the first test and gone after the last. Link `qt_test_core`.
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class QtCoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "quorvalen_tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtCoreApplicationEnvironment);

}  // namespace
