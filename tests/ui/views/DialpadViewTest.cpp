// The dial pad on a private X server: its keys over the number's caret and selection, backspace, Enter and
// Esc in the number, the country row and list (choosing another country replaces the number and saves it,
// the same one keeps it), "Rates" and the action keys reaching the listener, a key pressed and released
// with the pointer, hiding on close, holding at the work area's edges while dragged, and its pictures.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "data/Settings.h"
#include "data/TempConfigFolder.h"
#include "platform/QtText.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/AreaCodeItem.h"
#include "ui/views/DialpadView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

/// The config folder (destinations and settings) of this program; the destinations are read once.
class ConfigEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::make_unique<TempConfigFolder>();
        folder->write("dest.txt",
                      "1\tUnited States and Canada\r\n44\tUnited Kingdom\r\n4420\tLondon\r\n49\tGermany\r\n"
                      "33\tFrance\r\n1242\tBahamas\r\n");
    }
    void TearDown() override { folder.reset(); }
    std::unique_ptr<TempConfigFolder> folder;
};

ConfigEnvironment* const config =
    static_cast<ConfigEnvironment*>(::testing::AddGlobalTestEnvironment(new ConfigEnvironment));

class CommandLog : public DialpadViewListener {
public:
    void onDialpadCommand(DialpadWindowView* view, int command) override {
        commands.push_back(command);
        numbers.push_back(view->number().toUtf8());
    }
    std::vector<int> commands;
    std::vector<std::string> numbers;
};

class DialpadViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        settings().areaCode = u"44";
        view = std::make_unique<DialpadView>(&listener);
        edit = view->numberEdit();
    }

    void showAt(int x, int y) {
        const Rect size = view->preferredRect();
        view->showAt(size.moved(x, y));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    std::string text() const { return fromQString(edit->text()).toUtf8(); }
    const Button& key(int command) const {
        for (const Button& button : view->padButtons()) {
            if (button.commandId == command) {
                return button;
            }
        }
        ADD_FAILURE() << "no key " << command;
        return view->padButtons().front();
    }
    std::string countryShown() const {
        return view->countryRow()->getButtons().front()->text.toUtf8();
    }
    /// Chooses the list's row with that name as a click on it does.
    void choose(const char16_t* name) {
        ScrollView* list = view->countryList();
        for (int i = 0; i < list->count(); ++i) {
            if (static_cast<AreaCodeItem*>(list->itemAt(i))->name() == String(name)) {
                view->onItemCommand(list, i, 0);
                return;
            }
        }
        ADD_FAILURE() << "no row " << String(name).toUtf8();
    }

    CommandLog listener;
    std::unique_ptr<DialpadView> view;
    QLineEdit* edit = nullptr;
};

TEST_F(DialpadViewTest, KeysTypeOverTheSelectionAtTheCaretAndBackspaceTakesTheCharacterBefore) {
    EXPECT_EQ(text(), "+44") << "the stored country code";
    EXPECT_EQ(edit->cursorPosition(), 3);
    const struct {
        int caret;          // or the selection's end
        int selectionFrom;  // -1: no selection
        int command;
        const char* text;
        int caretAfter;
    } cases[] = {
        {2, -1, 55205, "+454", 3},  // between the two digits
        {3, 1, 55205, "+5", 2},     // "44" selected
        {3, -1, 55210, "+44*", 4},
        {0, -1, 55211, "#+44", 1},
        {3, -1, 55200, "+440", 4},
        {3, -1, 55215, "+4", 2},
        {0, -1, 55215, "+44", 0},  // nothing before the caret
        {3, 2, 55215, "+4", 1},    // only the character before the selection goes
        {3, 1, 55215, "44", 0},
    };
    for (const auto& c : cases) {
        edit->setText(QStringLiteral("+44"));
        if (c.selectionFrom >= 0) {
            edit->setSelection(c.selectionFrom, c.caret - c.selectionFrom);
        } else {
            edit->setCursorPosition(c.caret);
        }
        view->clickPadButton(c.command);
        EXPECT_EQ(text(), c.text) << c.command << " at " << c.caret;
        EXPECT_EQ(edit->cursorPosition(), c.caretAfter) << c.command << " at " << c.caret;
    }
    EXPECT_TRUE(listener.commands.empty());

    // Anything may be typed; the number keeps the digits and a leading "+".
    edit->setText(QStringLiteral("+44 (20) 79-46 ext"));
    EXPECT_EQ(view->number().toUtf8(), "+44207946");
    edit->setText(QStringLiteral("0044 20"));
    EXPECT_EQ(view->number().toUtf8(), "004420");
}

// A whole international number typed or pasted over the "+" the box holds already keeps one "+", wherever
// the caret stands; a "+" at the start of a box without one is kept.
TEST_F(DialpadViewTest, APlusTypedOrPastedIntoANumberThatHasOneIsNotDoubled) {
    showAt(300, 200);
    enum How { Typed, Pasted };
    const struct {
        const char* box;
        int caret;          // or the selection's end
        int selectionFrom;  // -1: no selection
        How how;
        const char* input;
        const char* text;
        int caretAfter;
    } cases[] = {
        {"+", 1, -1, Typed, "+44 20", "+44 20", 6},
        {"+", 1, -1, Pasted, "+44 20 7946 0000", "+44 20 7946 0000", 16},
        {"+", 0, -1, Typed, "+44", "+44", 3},
        {"+", 0, -1, Pasted, "+44 20", "+44 20", 6},
        {"+44", 0, -1, Typed, "+", "+44", 1},
        {"+44", 1, -1, Typed, "+1", "+144", 2},
        {"+44", 3, -1, Typed, "+20", "+4420", 5},
        {"+44", 3, 1, Pasted, "+1 242", "+1 242", 6},  // "44" selected
        {"+44", 3, 0, Typed, "+1", "+1", 2},           // all selected: the "+" typed is the one kept
        {"", 0, -1, Pasted, "+44 20", "+44 20", 6},
        {"0044", 0, -1, Typed, "+", "+0044", 1},  // a "+" of its own, not a second one
        {"44", 2, -1, Typed, "+", "44+", 3},      // the number has no "+" to double: taken as typed
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.box) + " at " + std::to_string(c.caret) +
                                 (c.how == Typed ? " typed " : " pasted ") + c.input;
        edit->setText(QString::fromUtf8(c.box));
        if (c.selectionFrom >= 0) {
            edit->setSelection(c.selectionFrom, c.caret - c.selectionFrom);
        } else {
            edit->setCursorPosition(c.caret);
        }
        if (c.how == Typed) {
            QTest::keyClicks(edit, QString::fromUtf8(c.input));
        } else {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.input));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(text(), c.text) << name;
        EXPECT_EQ(edit->cursorPosition(), c.caretAfter) << name;
    }
    // The number called is the one shown.
    edit->setText(QStringLiteral("+"));
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("+44 20 7946 0000"));
    EXPECT_EQ(view->number().toUtf8(), "+442079460000");
    EXPECT_EQ(countryShown(), "London");
}

TEST_F(DialpadViewTest, EnterCallsEscClearsAndTheActionKeysGoToTheListener) {
    showAt(300, 200);
    edit->setText(QStringLiteral("+442079460000"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    for (int command : {55212, 55213, 55214}) {
        view->clickPadButton(command);
    }
    EXPECT_EQ(listener.commands, (std::vector<int>{55213, 55213, 55212, 55213, 55214}));
    EXPECT_EQ(listener.numbers.front(), "+442079460000");
    EXPECT_EQ(text(), "+442079460000") << "Enter types nothing";

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), edit->text());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(view->isVisible()) << "Esc empties the number, it does not close the pad";
}

TEST_F(DialpadViewTest, KeyPressedAndReleasedWithThePointerTypesAndAPressDraggedOffDoesNot) {
    showAt(300, 200);
    edit->setCursorPosition(3);
    const QPoint seven = key(55207).rect.toQRect().center();
    const QPoint eight = key(55208).rect.toQRect().center();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, seven);
    EXPECT_EQ(key(55207).state, Button::StatePressed);
    view->update();
    QTest::qWait(50);
    testsupport::saveScreenshot(view.get(), QStringLiteral("dialpad_key_pressed"));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, seven);
    EXPECT_EQ(text(), "+447");
    EXPECT_EQ(key(55207).state, Button::StateHover);

    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, seven);
    QTest::mouseMove(view.get(), eight);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, eight);
    EXPECT_EQ(text(), "+447");

    // The call key below the grid reaches the listener.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, key(55213).rect.toQRect().center());
    EXPECT_EQ(listener.commands, (std::vector<int>{55213}));
}

TEST_F(DialpadViewTest, CountryListNoneFirstThenByNameAndChoosingAnotherReplacesTheNumber) {
    ScrollView* list = view->countryList();
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) {
        const auto* row = static_cast<AreaCodeItem*>(list->itemAt(i));
        rows.push_back(row->name().toUtf8() + " " + row->label().toUtf8());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"<None> +", "Bahamas +1242", "France +33", "Germany +49", "London +4420",
                                              "United Kingdom +44", "United States and Canada +1"}));

    // The row names the number's country.
    const struct {
        const char* number;
        const char* country;
    } shown[] = {{"+44", "United Kingdom"}, {"+442079", "London"}, {"+12425551234", "Bahamas"},
                 {"+999", "Select country"}, {"", "Select country"}};
    for (const auto& c : shown) {
        edit->setText(QString::fromUtf8(c.number));
        EXPECT_EQ(countryShown(), c.country) << c.number;
    }

    showAt(300, 200);
    edit->setText(QStringLiteral("+4420794"));
    Button* country = view->countryRow()->getButtons().front();
    QTest::mouseClick(view->countryRow(), Qt::LeftButton, Qt::NoModifier, country->rect.toQRect().center());
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(list->geometry(), QRect(view->numberFrame().left, view->numberFrame().top,
                                      view->numberFrame().width(), DialpadView::kCountryListHeight));
    list->setSelection(3);
    list->update();
    QTest::qWait(50);
    testsupport::saveScreenshot(view.get(), QStringLiteral("dialpad_country_list"));

    // The stored country keeps the number typed.
    choose(u"United Kingdom");
    EXPECT_EQ(text(), "+4420794");
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(edit->isVisible());

    // Another one replaces it and is saved.
    choose(u"France");
    EXPECT_EQ(text(), "+33");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_EQ(settings().areaCode, String(u"33"));
    EXPECT_NE(config->folder->read("settings.txt").find("areaCode='33'"), std::string::npos)
        << config->folder->read("settings.txt");
    choose(u"<None>");
    EXPECT_EQ(text(), "+");
    EXPECT_EQ(settings().areaCode, String());

    // A press elsewhere on the pad closes the list and changes nothing.
    edit->setText(QStringLiteral("+3312"));
    view->onButtonClicked(view->countryRow(), view->countryRow()->getButtons().front());
    ASSERT_TRUE(list->isVisible());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, key(55213).rect.toQRect().center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(text(), "+3312");
}

TEST_F(DialpadViewTest, RatesLinkGoesToTheListener) {
    showAt(300, 200);
    Button* rates = view->countryRow()->getButtons().back();
    EXPECT_EQ(rates->text, String(u"Rates"));
    QTest::mouseClick(view->countryRow(), Qt::LeftButton, Qt::NoModifier, rates->rect.toQRect().center());
    EXPECT_EQ(listener.commands, (std::vector<int>{55218}));
}

TEST_F(DialpadViewTest, ClosingHidesAndKeepsTheNumber) {
    showAt(300, 200);
    edit->setText(QStringLiteral("+4420"));
    view->close();
    EXPECT_FALSE(view->isShown());
    showAt(300, 200);
    EXPECT_EQ(text(), "+4420");
}

TEST_F(DialpadViewTest, DragHoldsAtTheWorkAreasEdgesUntil35PixelsPast) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const Rect size = view->preferredRect();
    const struct {
        QPoint from;
        int dx;
        int dy;
        QPoint to;
    } cases[] = {
        {{work.left(), 300}, -20, 0, {work.left(), 300}},  // held at the left edge
        {{work.left(), 300}, -34, 0, {work.left(), 300}},
        {{work.left(), 300}, -35, 0, {work.left() - 35, 300}},
        {{work.left(), 300}, -50, 0, {work.left() - 50, 300}},
        {{work.left() + 20, 300}, -30, 0, {work.left(), 300}},  // snaps on the way out
        {{work.right() + 1 - size.width(), 300}, 20, 0, {work.right() + 1 - size.width(), 300}},
        {{work.right() + 1 - size.width(), 300}, 50, 0, {work.right() + 1 - size.width() + 50, 300}},
        {{400, work.top()}, 0, -200, {400, work.top()}},  // never above the top
        {{400, work.top() + 10}, 0, -50, {400, work.top()}},
        {{400, work.bottom() + 1 - size.height()}, 0, 20, {400, work.bottom() + 1 - size.height()}},
        {{400, work.bottom() + 1 - size.height()}, 0, 50, {400, work.bottom() + 1 - size.height() + 50}},
        {{400, 300}, 15, -10, {415, 290}},
    };
    showAt(400, 300);
    for (const auto& c : cases) {
        view->move(c.from);
        ASSERT_TRUE(testsupport::waitFor([&] { return view->pos() == c.from; }));
        EXPECT_FALSE(view->onCaptionDrag(c.dx, c.dy)) << "the pad moves itself";
        EXPECT_EQ(view->pos(), c.to) << c.from.x() << "," << c.from.y() << " by " << c.dx << "," << c.dy;
    }
}

TEST_F(DialpadViewTest, PictureWithANumberTyped) {
    const Rect size = view->preferredRect();
    EXPECT_EQ(size.width(), 21 + 3 * 62) << "three keys and the margins";
    showAt(300, 200);
    EXPECT_EQ(view->size(), QSize(size.width(), size.height()));
    EXPECT_EQ(view->caption()->title(), String(u"Dial pad"));
    EXPECT_FALSE(view->caption()->resizable);
    edit->setText(QStringLiteral("+442079460000"));
    const QImage picture = testsupport::saveScreenshot(view.get(), QStringLiteral("dialpad_number_typed"));
    ASSERT_FALSE(picture.isNull());
    // The call key's picture is drawn below the grid (not the window's plain background).
    const QPoint call = key(55213).rect.toQRect().center();
    EXPECT_NE(picture.pixel(call), picture.pixel(5, size.height() - 5));
    EXPECT_EQ(countryShown(), "London");
}

TEST_F(DialpadViewTest, ALongNumberIsDrawnSmallerAndShownWhole) {
    showAt(300, 200);
    const int fullHeight = QFontMetrics(edit->font()).height();
    // The longest international number: a plus and fifteen digits, typed as a user types it.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClicks(edit, QStringLiteral("+442079460000123"));
    const QFontMetrics metrics(edit->font());
    EXPECT_LE(metrics.horizontalAdvance(edit->text()), edit->width() - 4) << "the start is out of sight";
    EXPECT_LT(metrics.height(), fullHeight);
    EXPECT_GE(metrics.height(), FontRef::get(9, FontBold).height()) << "never smaller than 9 points";
    EXPECT_TRUE(edit->font().bold());
    EXPECT_FALSE(testsupport::saveScreenshot(view.get(), QStringLiteral("dialpad_long_number")).isNull());

    // A short number is back in the full size.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClicks(edit, QStringLiteral("+4420"));
    EXPECT_EQ(QFontMetrics(edit->font()).height(), fullHeight);
}

}  // namespace
}  // namespace quorvalen
