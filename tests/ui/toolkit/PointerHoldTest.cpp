// The hold a window keeps on the pointer for a press carried into it, on a private X server managed by
// openbox with the real pointer: one hold at a time, each ended in one place, and the program's catching
// window off the screen whenever no release is left to catch.
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "ui/toolkit/PointerHold.h"
#include "ui/toolkit/ReleaseCatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <memory>

using namespace quorvalen;
using testsupport::waitFor;

namespace {

/// The program's catching window, once it has been made.
QWidget* catcher() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("releaseCatcher")) {
            return window;
        }
    }
    return nullptr;
}

bool catcherOffScreen() {
    const QWidget* window = catcher();
    return window == nullptr || window->isHidden();
}

/// Counts the left button's releases a widget receives.
class Releases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ++count;
        }
        return false;
    }
};

class PointerHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window_ = std::make_unique<QLabel>();
        window_->setObjectName(QStringLiteral("holdingWindow"));
        window_->setGeometry(200, 150, 300, 200);
        window_->show();
        ASSERT_TRUE(waitFor([&] { return window_->windowHandle()->isExposed(); }));
    }

    void TearDown() override {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            testsupport::releaseButton();
        }
        waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
        window_.reset();
    }

    /// A child of the window that a hold can be for.
    QWidget* child(const QRect& rect) {
        auto* widget = new QWidget(window_.get());
        widget->setGeometry(rect);
        widget->show();
        return widget;
    }

    /// The left button pressed on the window, as the press a hold is kept for.
    ::testing::AssertionResult pressed() {
        if (!testsupport::movePointer(window_->geometry().center()) || !testsupport::pressButton() ||
            !waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; })) {
            return ::testing::AssertionFailure() << "no press";
        }
        return ::testing::AssertionSuccess();
    }

    /// Says in its picture what the case left it with.
    std::unique_ptr<QLabel> window_;
};

// A hold for one widget, then a hold for another during the same press (a chat torn off twice): the first
// ends as the second begins, so the first holder going leaves the second hold as it is, and the release
// reaches the second holder, after which nothing holds the pointer and the catching window is off the screen.
TEST_F(PointerHoldTest, ASecondHoldEndsTheFirstAndTheFirstHoldersGoingLeavesItAlone) {
    PointerHold hold(window_.get());
    QWidget* first = child(QRect(0, 0, 100, 100));
    QWidget* second = child(QRect(100, 0, 100, 100));
    Releases releases;
    second->installEventFilter(&releases);
    ASSERT_TRUE(pressed());

    hold.begin(first, window_.get());
    ASSERT_EQ(hold.holder(), first);
    hold.begin(second, window_.get());
    EXPECT_EQ(hold.holder(), second);
    delete first;
    EXPECT_TRUE(hold.holding()) << "the first holder's going ended the second hold";
    EXPECT_EQ(hold.holder(), second);

    ASSERT_TRUE(testsupport::releaseButton());
    EXPECT_TRUE(waitFor([&] { return releases.count == 1 && !hold.holding(); }))
        << releases.count << " releases reached the second holder";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(waitFor(catcherOffScreen));
    window_->setText(QStringLiteral("second hold ended by its release;\nno grab, catcher off screen"));
    testsupport::saveScreenshot(window_.get(), QStringLiteral("pointer_hold_second_hold"));
}

// A hold that ends early (its window hidden) while the button is held hands the pointer to the catching
// window until the release; one that ends early after the program saw the release has nothing to catch: the
// catching window, put on the screen as the hold began, leaves it.
TEST_F(PointerHoldTest, AHoldEndedEarlyLeavesTheCatchingWindowOnTheScreenOnlyUntilTheRelease) {
    {
        PointerHold hold(window_.get());
        ASSERT_TRUE(pressed());
        hold.begin(window_.get(), window_.get());
        ASSERT_TRUE(hold.holding());
        hold.endEarly();
        EXPECT_FALSE(hold.holding());
        ASSERT_NE(catcher(), nullptr);
        EXPECT_TRUE(waitFor([] { return !catcherOffScreen() && QWidget::mouseGrabber() == catcher(); }));
        ASSERT_TRUE(testsupport::releaseButton());
        EXPECT_TRUE(waitFor([] { return catcherOffScreen() && QWidget::mouseGrabber() == nullptr; }));
    }
    // Put on the screen for a hold, whose release the program then saw before the hold ended.
    prepareReleaseCatch();
    ASSERT_FALSE(catcherOffScreen());
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    catchRelease();
    EXPECT_TRUE(catcherOffScreen()) << "the catching window stayed on the screen with no release to catch";
    window_->setText(QStringLiteral("hold ended early, release caught;\ncatcher off screen"));
    testsupport::saveScreenshot(window_.get(), QStringLiteral("pointer_hold_ended_early"));
}

}  // namespace
