// The affiliation-list window on a private X server: its title by kind, "Add" through the input box (the JID
// on top as entered, an invalid one refused with a message), removal by the row's icon (press and release on
// it; a press there released elsewhere removes nothing), and its picture.
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "ui/toolkit/DialogTestSupport.h"

#include "platform/QtText.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/MucListView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace quorvalen {
namespace {

using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

class ChangeLog : public AffiliationListListener {
public:
    void onJidAdded(AffiliationListView* view, const String& jid) override {
        changes.push_back("added " + jid.toUtf8() + " to " + std::to_string(view->kind()));
    }
    void onJidRemoved(AffiliationListView* view, const String& jid) override {
        changes.push_back("removed " + jid.toUtf8() + " from " + std::to_string(view->kind()));
    }
    std::vector<std::string> changes;
};

std::vector<std::string> rows(const MucListView& view) {
    std::vector<std::string> out;
    for (const String& jid : view.jids()) {
        out.push_back(jid.toUtf8());
    }
    return out;
}

class MucListViewTest : public dialogtest::DialogTest {
protected:
    MucListView& open(int kind) {
        view = std::make_unique<MucListView>(&log, String(u"lounge@conference.example.org"), kind);
        view->setJids(Vector<String>{String(u"bob@example.org"), String(u"carol@example.org")});
        view->showCentredOver(Rect{100, 100, 500, 400});
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    /// "Add", then the input box gets the text and OK; a message box that follows is closed and noted.
    void add(const char* text) {
        whenRunning([this, text] {
            QWidget* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->findChild<QLineEdit*>(QStringLiteral("1042"), Qt::FindDirectChildrenOnly) != nullptr) {
                    box = w;
                }
            }
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Add jid"));
            QTest::keyClicks(control<QLineEdit>(box, 1042), QString::fromUtf8(text));
            whenRunning([this] {
                // A refusal shows a message box over the list: it is closed at once.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() && w->findChild<QWidget*>(QStringLiteral("1007"), Qt::FindDirectChildrenOnly) != nullptr) {
                        ++messages;
                        w->close();
                    }
                }
            });
            QTest::mouseClick(control<QPushButton>(box, 1), Qt::LeftButton);
        });
        Button* addButton = view->buttons()->getButtons().front();
        ASSERT_EQ(addButton->commandId, MucListView::kCommandAdd);
        view->onButtonClicked(view->buttons(), addButton);
    }
    /// The centre of row i's remove icon, in the viewport.
    QPoint icon(int row) const {
        auto* item = dynamic_cast<MucListItem*>(view->scrollView()->itemAt(row));
        const Rect r = item->iconRect();
        return {r.left + r.width() / 2, row * MucListItem::kHeight + r.top + r.height() / 2};
    }

    ChangeLog log;
    int messages = 0;
    std::unique_ptr<MucListView> view;
};

TEST_F(MucListViewTest, TitleNamesTheListAndTheRoom) {
    const std::vector<std::pair<int, const char*>> cases = {
        {4, "Owner list - lounge@conference.example.org"},
        {3, "Admin list - lounge@conference.example.org"},
        {2, "Member list - lounge@conference.example.org"},
        {1, "Ban list - lounge@conference.example.org"},
        {7, ""},
    };
    for (const auto& [kind, title] : cases) {
        EXPECT_EQ(fromQString(MucListView(&log, String(u"lounge@conference.example.org"), kind).windowTitle())
                      .toUtf8(),
                  title);
    }
    MucListView& list = open(1);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Ban list - lounge@conference.example.org"));
    EXPECT_EQ(list.size(), QSize(360, 260));
    EXPECT_EQ(list.minimumSize(), QSize(200, 200));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
    testsupport::saveScreenshot(&list, QStringLiteral("muc_list_view_ban_list"));
}

TEST_F(MucListViewTest, AddedJidGoesOnTopAndAnInvalidOneIsRefused) {
    MucListView& list = open(2);
    add("dave@example.org");
    ASSERT_TRUE(testsupport::waitFor([&] { return list.jids().size() == 3; }));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"dave@example.org", "bob@example.org", "carol@example.org"}));
    EXPECT_EQ(log.changes, (std::vector<std::string>{"added dave@example.org to 2"}));
    testsupport::saveScreenshot(&list, QStringLiteral("muc_list_view_member_added"));

    for (const char* bad : {"not a jid", "room@host/resource", "@example.org"}) {
        SCOPED_TRACE(bad);
        const int before = messages;
        add(bad);
        ASSERT_TRUE(testsupport::waitFor([&] { return messages == before + 1; }));
        EXPECT_EQ(list.jids().size(), 3u);
    }
    EXPECT_EQ(log.changes.size(), 1u) << "nobody is told of a refused text";
}

TEST_F(MucListViewTest, RemovingTakesAPressAndReleaseOnTheIcon) {
    MucListView& list = open(2);
    auto* bob = dynamic_cast<MucListItem*>(list.scrollView()->itemAt(0));
    ASSERT_NE(bob, nullptr);
    const Rect icon = bob->iconRect();
    ASSERT_FALSE(icon.isEmpty());
    const int ix = icon.left + icon.width() / 2;
    const int iy = icon.top + icon.height() / 2;
    // Pressed on the icon and released on the text: no command, and the icon shows hover, then pressed.
    EXPECT_EQ(bob->hitTest(20, iy, ix, iy), 0);
    EXPECT_EQ(bob->hitTest(ix, iy, 20, iy), 0);
    EXPECT_TRUE(bob->onMouseMove(ix, iy, -1, -1));
    EXPECT_EQ(bob->hoverState(), 1);
    EXPECT_TRUE(bob->onMouseMove(ix, iy, ix, iy));
    EXPECT_EQ(bob->hoverState(), 2);
    EXPECT_FALSE(bob->onMouseMove(ix, iy, ix, iy));
    EXPECT_EQ(bob->hitTest(ix, iy, ix, iy), MucListItem::kCommandRemove);

    // A command other than the icon's removes nothing; the icon's removes the row and tells the listener.
    list.onItemCommand(list.scrollView(), 1, 0);
    EXPECT_EQ(list.jids().size(), 2u);
    EXPECT_TRUE(log.changes.empty());
    list.onItemCommand(list.scrollView(), 1, MucListItem::kCommandRemove);
    EXPECT_EQ(rows(list), (std::vector<std::string>{"bob@example.org"}));
    EXPECT_EQ(log.changes, (std::vector<std::string>{"removed carol@example.org from 2"}));

    // Closing only hides the window; the server's next list replaces the rows.
    list.close();
    EXPECT_FALSE(list.isShown());
    list.setJids(Vector<String>{String(u"x@example.org"), String(u"y@example.org"), String(u"z@example.org")});
    EXPECT_EQ(list.jids().size(), 3u);
}

// The same with real input on the X server (xdotool, openbox activating the windows): the pointer and keys
// reach the window as a user's do.
TEST_F(MucListViewTest, RealInputAddsByTypingAndRemovesOnlyByPressAndReleaseOnTheIcon) {
    MucListView& list = open(2);
    QWidget* rowsArea = list.scrollView()->viewport();

    // "Add", the JID typed into the input box and Enter, from inside the box's own loop.
    const QPoint addAt =
        list.buttons()->mapToGlobal(list.buttons()->getButtons().front()->rect.toQRect().center());
    bool typed = false;
    QTimer typist;
    // Keys go to the active window: the box must have been activated before they are typed.
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeWindow();
        if (box == nullptr || box == &list || box->findChild<QLineEdit*>(QStringLiteral("1042")) == nullptr ||
            !box->windowHandle()->isExposed()) {
            return;
        }
        typist.stop();
        typed = testsupport::xdotool({"type", "--delay", "10", "Dave@example.org"}) &&
                testsupport::xdotool({"key", "Return"});
    });
    typist.start(20);
    // A box that never became active is closed after a while, so the test ends with its failure.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->findChild<QLineEdit*>(QStringLiteral("1042")) != nullptr) {
                window->close();
            }
        }
    });
    safety.start(15000);
    ASSERT_TRUE(testsupport::clickAt(addAt));
    ASSERT_TRUE(testsupport::waitFor([&] { return list.jids().size() == 3; }))
        << "typed into the input box: " << typed << ", rows " << ::testing::PrintToString(rows(list));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Dave@example.org", "bob@example.org", "carol@example.org"}));
    EXPECT_EQ(log.changes, (std::vector<std::string>{"added Dave@example.org to 2"}));

    // Pressed on carol's icon and released on her text, or the other way round: nothing goes.
    const QPoint carolIcon = rowsArea->mapToGlobal(icon(2));
    const QPoint carolText = rowsArea->mapToGlobal(QPoint(30, icon(2).y()));
    const auto drag = [](QPoint from, QPoint to) {
        return testsupport::movePointer(from) && testsupport::pressButton() &&
               testsupport::waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }) &&
               testsupport::movePointer(to) && testsupport::releaseButton() &&
               testsupport::waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
    };
    ASSERT_TRUE(drag(carolIcon, carolText));
    ASSERT_TRUE(drag(carolText, carolIcon));
    EXPECT_EQ(list.jids().size(), 3u);
    EXPECT_EQ(log.changes.size(), 1u);

    // Pressed and released on the icon: carol's row goes and the listener hears of it.
    ASSERT_TRUE(testsupport::clickAt(carolIcon));
    ASSERT_TRUE(testsupport::waitFor([&] { return list.jids().size() == 2; }));
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Dave@example.org", "bob@example.org"}));
    EXPECT_EQ(log.changes.back(), "removed carol@example.org from 2");
    testsupport::saveScreenshot(&list, QStringLiteral("muc_list_view_removed_by_click"));
}

}  // namespace
}  // namespace quorvalen
