#include "ui/toolkit/MessageLoop.h"

#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

bool flagIsSet(void* argument) {
    return *static_cast<bool*>(argument);
}

/// Sets a flag on its tick and asks the running loop to look again, as a modal runner's end does.
class EndOnTick : public CommonTimerListener {
public:
    void onTimer(int) override {
        done = true;
        postMessageLoopCheck();
    }
    bool done = false;
};

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void TearDown() override { QCoreApplication::removePostedEvents(nullptr); }
    std::vector<std::string> log;
};

TEST_F(MessageLoopTest, PredicateEndsTheLoopWhenACheckIsPosted) {
    // A timer's listener ends the loop: timers fire inside it.
    CommonTimerRegistry timers(std::make_unique<QtTimerSource>());
    CommonTimer timer(timers);
    EndOnTick listener;
    timer.start(&listener, 1, 20, 0);
    EXPECT_EQ(runMessageLoop(flagIsSet, &listener.done), 0);
    EXPECT_TRUE(listener.done);

    // A predicate that holds at the start ends the loop once what was already posted is delivered.
    bool stop = true;
    QTimer::singleShot(0, [&] { log.push_back("posted before"); });
    EXPECT_EQ(runMessageLoop(flagIsSet, &stop), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"posted before"}));
}

TEST_F(MessageLoopTest, OnlyTheInnermostLoopAsksItsPredicate) {
    bool outerDone = false;
    bool innerDone = false;
    QTimer::singleShot(0, [&] {
        log.push_back("inner<");
        // The outer predicate comes true first, but the outer loop cannot end before the inner one.
        QTimer::singleShot(0, [&] {
            outerDone = true;
            postMessageLoopCheck();
            QTimer::singleShot(10, [&] {
                log.push_back("inner done");
                innerDone = true;
                postMessageLoopCheck();
            });
        });
        EXPECT_EQ(runMessageLoop(flagIsSet, &innerDone), 0);
        log.push_back("inner>");
    });
    EXPECT_EQ(runMessageLoop(flagIsSet, &outerDone), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"inner<", "inner done", "inner>"}));
}

TEST_F(MessageLoopTest, ExitEndsEveryLoopAndLaterLoopsReturnAtOnce) {
    bool never = false;
    int innerCode = 0;
    int dialogCode = 0;
    QTimer::singleShot(0, [&] {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("quitTestDialog"));
        dialog.setWindowTitle(QStringLiteral("Nested loop"));
        dialog.resize(240, 120);
        // What the picture shows: the modal dialog whose own loop holds ours.
        auto* text = new QLabel(QStringLiteral("The dialog's loop runs,\nand a loop of ours inside it."), &dialog);
        text->setGeometry(12, 12, 216, 60);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        cancel->setGeometry(150, 82, 78, 26);
        QTimer::singleShot(0, [&] {
            testsupport::saveScreenshot(&dialog, QStringLiteral("toolkit-message-loop-dialog"));
            // A loop of ours inside the dialog's, ended by the quit with both around it.
            QTimer::singleShot(0, [] { QCoreApplication::exit(5); });
            innerCode = runMessageLoop(flagIsSet, &never);
            log.push_back("inner");
        });
        dialogCode = dialog.exec();
        log.push_back("dialog");
    });
    EXPECT_EQ(runMessageLoop(nullptr, nullptr), 5);
    EXPECT_EQ(innerCode, 5);
    EXPECT_EQ(dialogCode, 0);  // QDialog::exec returns Rejected when its loop is ended from outside
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "dialog"}));

    // After the quit, loops return at once instead of waiting for a predicate that never comes true.
    EXPECT_EQ(runMessageLoop(flagIsSet, &never), -1);
    EXPECT_EQ(runMessageLoop(nullptr, nullptr), -1);
    testsupport::clearQuit();
}

}  // namespace
