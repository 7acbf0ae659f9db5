/*
 * Checks how modal runs begin, nest and end: runModal blocks until endModal names its dialog, the
 * application quits or the dialog is deleted, and returns the given result or -1. Steps are queued
 * with whenRunning before the blocking call and run inside the dialog's loop. Around each run the
 * tests watch the enabled state of the parent, which must be off during the run and restored
 * afterwards. A test that quits the application has to call clearQuit, or the quit would reach
 * later loops.
 */
#include "ui/toolkit/ModalDialogs.h"

#include "DialogTestSupport.h"
#include "support/EventLoopSupport.h"

#include "app/CallQueue.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;
using dialogtest::whenRunning;

namespace {

class ModalDialogsTest : public ::testing::Test {
protected:
    // Without this, Qt could quit the application when the last window closes, and a quit ends a
    // modal run with -1.
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        main.setObjectName(QStringLiteral("mainWindow"));
        main.resize(320, 240);
        button = new QPushButton(QStringLiteral("Main"), &main);
        main.show();
    }
    // Drops steps that never ran, such as the one in the null dialog test; it refers to a local
    // variable that is gone by now.
    void TearDown() override { dialogtest::dropPostedEvents(); }

    QWidget main;
    QPushButton* button = nullptr;
    std::vector<std::string> log;
};

TEST_F(ModalDialogsTest, NullDialogReturnsAtOnceAndLeavesTheParentAlone) {
    bool loopRan = false;
    // Nothing runs this step unless a loop is entered, so the flag shows whether either call
    // started one.
    whenRunning([&] { loopRan = true; });
    EXPECT_EQ(runModal(nullptr, &main), -1);
    EXPECT_EQ(runModalAndDestroy(&main, nullptr), -1);
    EXPECT_FALSE(loopRan);  // no loop was run
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(ModalDialogsTest, ParentIsDisabledDuringTheRunButTheWindowsItOwnsStayUsable) {
    // Disabling a widget in Qt reaches its child windows too, but a window can be enabled while
    // its parent is disabled. The chat window can therefore stay usable though the button inside
    // main does not. The second window checks that one already disabled is not switched on along
    // the way.
    auto* chat = new QWidget(&main, Qt::Window);
    chat->show();
    auto* disabledOnItsOwn = new QWidget(&main, Qt::Window);
    disabledOnItsOwn->setEnabled(false);
    QPointer<QDialog> dialog = new QDialog(&main);
    whenRunning([&] {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(main.isEnabled());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_TRUE(chat->isEnabled());
        EXPECT_FALSE(disabledOnItsOwn->isEnabled());
        endModal(dialog, 3);
    });
    EXPECT_EQ(runModal(dialog, &main), 3);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(disabledOnItsOwn->isEnabled());
    // runModal leaves the dialog to its owner; runModalAndDestroy deletes it.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // The same dialog runs a second time; the result 4 shows that nothing is left over from the
    // first run's 3.
    whenRunning([&] { endModal(dialog, 4); });
    EXPECT_EQ(runModalAndDestroy(&main, dialog), 4);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ModalDialogsTest, EndModalOnlyEndsTheRunOfTheDialogItNames) {
    QDialog notRunning;
    QDialog dialog;
    endModal(&dialog, 9);  // before its run: nothing to mark
    endModal(nullptr, 9);
    whenRunning([&] {
        endModal(&notRunning, 5);
        endModal(nullptr, 5);
        // The delay gives the loop time to react to the two calls above. Had either ended the run,
        // the result would not be 2 and the log would be empty.
        QTimer::singleShot(20, [&] {
            log.push_back("end");
            endModal(&dialog, 1);
            endModal(&dialog, 2);  // the last result before the loop notices counts
        });
    });
    EXPECT_EQ(runModal(&dialog, nullptr), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"end"}));
}

TEST_F(ModalDialogsTest, AnInnerDialogEndsBeforeTheOuterNoticesItsOwnEnd) {
    // The inner dialog is declared after its parent and so destroyed first. In the other order the
    // outer dialog would try to delete a child that lives on the stack.
    QDialog outer(&main);
    QDialog inner(&outer);
    whenRunning([&] {
        whenRunning([&] {
            EXPECT_FALSE(outer.isEnabled());
            EXPECT_TRUE(inner.isEnabled());
            // Marks the outer run as ended while the inner loop is on top. The outer call cannot
            // return before the inner one does, so its 1 appears last in the log.
            endModal(&outer, 1);
            QTimer::singleShot(20, [&] {
                log.push_back("inner end");
                endModal(&inner, 2);
            });
        });
        // Blocks inside the outer dialog's loop. On return only this run's parent is enabled
        // again; main stays disabled because the outer run is not over.
        const int innerResult = runModal(&inner, &outer);
        log.push_back("inner returned " + std::to_string(innerResult));
        EXPECT_TRUE(outer.isEnabled());
        EXPECT_FALSE(main.isEnabled());
    });
    const int outerResult = runModal(&outer, &main);
    log.push_back("outer returned " + std::to_string(outerResult));
    EXPECT_EQ(log, (std::vector<std::string>{"inner end", "inner returned 2", "outer returned 1"}));
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(ModalDialogsTest, QuittingDuringADialogEndsItWithMinusOne) {
    QPointer<QDialog> dialog = new QDialog(&main);
    whenRunning([] { QCoreApplication::exit(3); });
    // The exit code 3 is not passed on; a run ended by a quit gives -1, and the dialog is still
    // destroyed.
    EXPECT_EQ(runModalAndDestroy(&main, dialog), -1);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(main.isEnabled());
    testsupport::clearQuit();
}

TEST_F(ModalDialogsTest, ADialogDeletedDuringItsRunEndsItWithMinusOne) {
    // A plain pointer that dangles once the step has run, so nothing below may use the dialog
    // again.
    auto* dialog = new QDialog(&main);
    whenRunning([dialog] { delete dialog; });
    // Under AddressSanitizer a second delete or a late touch of the dialog would show here.
    EXPECT_EQ(runModalAndDestroy(&main, dialog), -1);
    EXPECT_TRUE(main.isEnabled());
}

/// Counts its ticks and runs a step on each.
class TickCounter : public CommonTimerListener {
public:
    void onTimer(int) override {
        // Counted before the step runs, so the step sees the current tick included and can end the
        // dialog on the third.
        ++ticks;
        onTick();
    }
    int ticks = 0;
    std::function<void()> onTick;
};

TEST_F(ModalDialogsTest, TimersAndQueuedRecordsRunWhileADialogIsOpen) {
    CommonTimerRegistry timers(std::make_unique<QtTimerSource>());
    CommonTimer timer(timers);
    CallQueue queue;
    CallOwner owner;
    QDialog dialog(&main);
    bool recordRanOnUiThread = false;
    TickCounter counter;
    // Only what runs inside the dialog's loop can end it: a record from a worker thread and three ticks.
    counter.onTick = [&] {
        // If the record arrives after the third tick, a later tick ends the run, which is why the
        // final check asks for at least 3.
        if (counter.ticks >= 3 && recordRanOnUiThread) {
            endModal(&dialog, 6);
        }
    };
    std::thread worker;
    whenRunning([&] {
        timer.start(&counter, 7, 0, 10);
        worker = std::thread([&] {
            // Posted from the worker thread; the record itself notes which thread it runs on,
            // which must be the application's.
            queue.post(owner.token(), "recordInDialog", [&] {
                recordRanOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        });
    });
    EXPECT_EQ(runModal(&dialog, &main), 6);
    // Joined before the thread object goes out of scope, since destroying a joinable std::thread
    // terminates the program.
    worker.join();
    EXPECT_TRUE(recordRanOnUiThread);
    EXPECT_GE(counter.ticks, 3);
}

}  // namespace
