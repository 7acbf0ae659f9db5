// The main window's button rows as the controller fills them: clicks reach the controller with the button's
// place on the screen, "Buy credits" cannot be clicked before the personal page is known, and the rows'
// pictures in both states.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/ButtonRows.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/MainButtonRows.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace quorvalen {
namespace {

class ClickRecorder : public ButtonRowsListener {
public:
    void onMainButton(int command, const Rect& place) override {
        clicks.push_back(command);
        places.push_back(place);
    }
    std::vector<int> clicks;
    std::vector<Rect> places;
};

/// Two rows in a window as wide as the main window's, at a known place on the screen.
class Rows {
public:
    Rows() {
        window.setObjectName(QStringLiteral("buttonRowsWindow"));
        window.setGeometry(100, 80, 260, 60);
        upper = new ButtonsPanel(&window, nullptr);
        lower = new ButtonsPanel(&window, nullptr);
        upper->setGeometry(0, 0, 260, 28);
        lower->setGeometry(0, 30, 260, 28);
        upper->show();
        lower->show();
        rows = std::make_unique<MainButtonRows>(upper, lower);
        rows->setListener(&recorder);
    }
    ~Rows() { rows.reset(); }

    void show(const QString& name) {
        window.show();
        ASSERT_TRUE(testsupport::waitFor([&] { return window.isVisible(); }));
        testsupport::saveScreenshot(&window, name);
    }
    void click(ButtonsPanel* panel, int command) {
        for (Button* button : panel->getButtons()) {
            if (button->commandId == command) {
                QTest::mouseClick(panel, Qt::LeftButton, {}, button->rect.toQRect().center());
                return;
            }
        }
        ADD_FAILURE() << "no button " << command;
    }

    QWidget window;
    ButtonsPanel* upper;
    ButtonsPanel* lower;
    ClickRecorder recorder;
    std::unique_ptr<MainButtonRows> rows;
};

TEST(MainButtonRowsTest, ClicksReachTheControllerWithTheButtonsScreenPlace) {
    Rows r;
    r.rows->setLowerButtons(lowerButtonRow());
    r.rows->setUpperButtons(upperButtonRow(String(), String()));
    r.show(QStringLiteral("button_rows_before_personal_page"));
    for (int command : {55103, 55104, 55301}) {
        r.click(r.lower, command);
    }
    // Grey "Buy credits" does not react; the dial pad does.
    r.click(r.upper, 55217);
    r.click(r.upper, 55112);
    EXPECT_EQ(r.recorder.clicks, (std::vector<int>{55103, 55104, 55301, 55112}));
    const QPoint origin = r.lower->mapToGlobal(QPoint(0, 0));
    const Button* view = r.lower->getButtons()[3];
    EXPECT_EQ(r.recorder.places[1], view->rect.moved(origin.x(), origin.y()));
}

TEST(MainButtonRowsTest, BuyCreditsWorksOnceThePersonalPageIsKnown) {
    Rows r;
    r.rows->setUpperButtons(upperButtonRow(u"https://my.example.test/p", u"-3.20"));
    r.show(QStringLiteral("button_rows_with_balance"));
    r.click(r.upper, 55217);
    EXPECT_EQ(r.recorder.clicks, (std::vector<int>{55217}));
    EXPECT_EQ(r.upper->getButtons()[2]->text, String(u"-$3.20"));
}

}  // namespace
}  // namespace quorvalen
