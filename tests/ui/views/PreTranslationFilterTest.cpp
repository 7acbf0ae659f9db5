/*
 * Sends hand-made key and mouse events to plain widgets and checks which widget an
 * application-wide filter lets them reach, where the focus ends up and whether the hover card
 * stays. The windows object hands its widgets to the filter through the targets interface and puts
 * a logging event filter on each of them. Qt runs filters on the application before those on the
 * receiver, so the log sees what is left after the routing. A table drives the test: each row sets
 * up selection, visibility and focus in the same two windows, sends one event and compares the
 * results.
 */
#include "ui/views/PreTranslationFilter.h"

#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "ui/views/PreTranslationTargets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

using namespace quorvalen;

namespace {

/// Notes the first stand-in widget that an input event reaches, by object name (not the parents Qt passes an
/// ignored event on to).
class DeliveryLog : public QObject {
public:
    // Holds one entry at most, because the filter stops recording once it is filled; the test
    // empties it before sending the event of each row.
    std::vector<std::string> entries;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt offers an ignored key press to the parent next, and the parents carry this filter
        // too, so without this check one key could leave several entries.
        if (!entries.empty()) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            entries.push_back("key@" + watched->objectName().toStdString());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The focus is noted at the moment of delivery, before the widget handles the release,
            // so a row can tell "delivered, then refocused" from "refocused, then delivered".
            entries.push_back("release@" + watched->objectName().toStdString() + " focus@" +
                              (QApplication::focusWidget() != nullptr
                                   ? QApplication::focusWidget()->objectName().toStdString()
                                   : std::string("none")));
        }
        // Returning false lets the widget handle the event as usual, which is how typed letters
        // really end up in the search box.
        return false;
    }
};

/// A main window built from plain widgets, with the parts the rules look at, and a chat view beside it.
class StandInWindows : public PreTranslationTargets {
public:
    StandInWindows() {
        main.setObjectName(QStringLiteral("mainWindow"));
        main.setWindowTitle(QStringLiteral("Main window stand-in"));
        main.setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(&main);
        // The element type is spelled out because the pointers have different widget types, from
        // which a braced list deduces no common one. Adding them to the layout makes them children
        // of the window, which then deletes them.
        for (QWidget* w : std::initializer_list<QWidget*>{search, list, rename, status, hover}) {
            layout->addWidget(w);
        }
        search->setObjectName(QStringLiteral("searchEdit"));
        list->setObjectName(QStringLiteral("contactList"));
        list->addItems({QStringLiteral("alice@example.org"), QStringLiteral("bob@example.org")});
        rename->setObjectName(QStringLiteral("renameEdit"));
        status->setObjectName(QStringLiteral("statusEdit"));
        hover->setObjectName(QStringLiteral("hoverCard"));
        hover->setText(QStringLiteral("hover card"));
        main.setGeometry(120, 80, 260, 300);

        chat.setObjectName(QStringLiteral("chatView"));
        chat.setWindowTitle(QStringLiteral("Chat stand-in"));
        auto* chatLayout = new QVBoxLayout(&chat);
        chatLayout->addWidget(page);
        chatLayout->addWidget(input);
        page->setObjectName(QStringLiteral("chatPage"));
        input->setObjectName(QStringLiteral("inputEdit"));
        chat.setGeometry(420, 80, 260, 200);

        // The windows themselves are watched as well, so an event that stays on the main window is
        // logged under its name.
        for (QWidget* w : all()) {
            w->installEventFilter(&log);
        }
    }

    std::vector<QWidget*> all() { return {&main, search, list, rename, status, hover, &chat, page, input}; }
    // Looks a widget up by the object name set in the constructor, or returns null when no name
    // matches; the names in the table must therefore match those strings exactly.
    QWidget* named(const char* name) {
        for (QWidget* w : all()) {
            if (w->objectName() == QLatin1String(name)) {
                return w;
            }
        }
        return nullptr;
    }

    // The window is a value member and so const in here, while the interface hands out a mutable
    // pointer; the other widgets are held by pointer and need no cast.
    QWidget* mainWindow() const override { return const_cast<QWidget*>(&main); }
    QWidget* contactList() const override { return list; }
    // An empty choice is row -1, so both bounds are checked: with the two rows here, 0 and 1 count
    // as a selection.
    bool contactListHasSelection() const override { return list->currentRow() >= 0 && list->currentRow() < list->count(); }
    QWidget* searchEdit() const override { return search; }
    QWidget* renameEdit() const override { return rename; }
    QWidget* statusEdit() const override { return status; }
    QWidget* hoverCard() const override { return hover; }
    // isAncestorOf is false for the widget itself, so the chat window is compared separately. Null
    // and widgets of the main window give null, meaning that no chat input belongs to them.
    QWidget* chatInputFor(QWidget* widget) const override {
        return widget != nullptr && (widget == &chat || chat.isAncestorOf(widget)) ? input : nullptr;
    }

    QWidget main;
    QLineEdit* search = new QLineEdit;
    QListWidget* list = new QListWidget;
    QLineEdit* rename = new QLineEdit;
    QLineEdit* status = new QLineEdit;
    QLabel* hover = new QLabel;
    QWidget chat;
    QTextBrowser* page = new QTextBrowser;
    QLineEdit* input = new QLineEdit;
    // Declared last and so destroyed first; Qt drops a destroyed filter from the objects it
    // watched, so the widgets can go afterwards.
    DeliveryLog log;
};

// Makes the window active and waits for Qt to agree. A widget gets the keyboard focus only in the
// active window; in another one setFocus is merely remembered, and focusWidget would not return
// it.
bool activate(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return testsupport::processEventsUntil([&] { return QApplication::activeWindow() == &window; });
}

enum class Send { Key, MouseMove, LeftPress, LeftRelease };

// One row of the table: the state before the event, the event itself, and what must hold after it.
// The key and modifiers count for Send::Key alone; mouse rows fill them with 0 and none.
struct RoutingCase {
    const char* what;
    const char* focus;  // null: nothing has the focus
    bool selection;
    bool searchShown;
    bool hoverShown;
    Send send;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Where the event is sent at first, not where it is expected to arrive.
    const char* target;  // null: the focused widget
    // Empty for mouse moves and presses, which the log does not record; those rows are judged by
    // the focus afterwards.
    std::vector<std::string> delivered;
    const char* focusAfter;
    bool hoverShownAfter;
};

TEST(PreTranslationFilterTest, RoutesInputOfTheMainWindow) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The rows share one pair of windows, and text typed in one row stays for the next. Two rows
    // type into the search box, "a" and then "b", and the check after the loop depends on that
    // order.
    const RoutingCase cases[] = {
        {"Enter with a selected row goes to the list", "searchEdit", true, true, false, Send::Key, Qt::Key_Return,
         none, nullptr, {"key@contactList"}, "contactList", false},
        {"Enter without a selection goes to the search box", "contactList", false, true, false, Send::Key,
         Qt::Key_Enter, none, nullptr, {"key@searchEdit"}, "searchEdit", false},
        {"Enter in the focused list stays there", "contactList", true, true, false, Send::Key, Qt::Key_Return, none,
         nullptr, {"key@contactList"}, "contactList", false},
        {"a moving key goes to the list", "searchEdit", false, true, false, Send::Key, Qt::Key_Down, none, nullptr,
         {"key@contactList"}, "contactList", false},
        {"other keys type into the search box", "contactList", true, true, false, Send::Key, Qt::Key_A, none,
         nullptr, {"key@searchEdit"}, "searchEdit", false},
        {"the main window itself types into the search box", "mainWindow", false, true, false, Send::Key,
         Qt::Key_B, none, nullptr, {"key@searchEdit"}, "searchEdit", false},
        {"a hidden search box takes nothing", "contactList", true, false, false, Send::Key, Qt::Key_A, none,
         nullptr, {"key@contactList"}, "contactList", false},
        {"Alt keys are left alone", "contactList", true, true, false, Send::Key, Qt::Key_A, Qt::AltModifier,
         nullptr, {"key@contactList"}, "contactList", false},
        {"the rename edit keeps its keys", "renameEdit", true, true, false, Send::Key, Qt::Key_Down, none, nullptr,
         {"key@renameEdit"}, "renameEdit", false},
        {"the status edit keeps its keys", "statusEdit", false, true, false, Send::Key, Qt::Key_Return, none,
         nullptr, {"key@statusEdit"}, "statusEdit", false},
        {"Esc hides the hover card", "contactList", true, true, true, Send::Key, Qt::Key_Escape, none, nullptr,
         {"key@contactList"}, "contactList", false},
        {"keys outside the main window are left alone", "inputEdit", true, true, false, Send::Key, Qt::Key_A, none,
         nullptr, {"key@inputEdit"}, "inputEdit", false},
        {"pointing with no focus anywhere focuses the main window", nullptr, false, true, false, Send::MouseMove, 0,
         none, "contactList", {}, "mainWindow", false},
        {"pointing leaves an existing focus alone", "searchEdit", false, true, false, Send::MouseMove, 0, none,
         "contactList", {}, "searchEdit", false},
        {"a click into the main window takes the focus from elsewhere", "searchEdit", false, true, false,
         Send::LeftPress, 0, none, "contactList", {}, "mainWindow", false},
        {"a click on the focused widget keeps it", "searchEdit", false, true, false, Send::LeftPress, 0, none,
         "searchEdit", {}, "searchEdit", false},
        {"a click released in a chat page is delivered, then its input is focused", "chatPage", false, true, false,
         Send::LeftRelease, 0, none, "chatPage", {"release@chatPage focus@chatPage"}, "inputEdit", false},
        {"a click released in the main window is only delivered", "contactList", false, true, false,
         Send::LeftRelease, 0, none, "searchEdit", {"release@searchEdit focus@contactList"}, "contactList", false},
    };

    StandInWindows windows;
    PreTranslationFilter filter(windows);
    // Installed on the application rather than on a widget, so that it sees events for both
    // windows.
    qApp->installEventFilter(&filter);
    windows.main.show();
    windows.chat.show();
    testsupport::saveScreenshot(&windows.main, QStringLiteral("views-pretranslation-main-window"));
    testsupport::saveScreenshot(&windows.chat, QStringLiteral("views-pretranslation-chat-view"));

    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Selection and visibility come before the focus, since hiding a focused widget makes Qt
        // move the focus on. The row that hides the search box follows one that leaves the focus
        // in it.
        windows.list->setCurrentRow(c.selection ? 1 : -1);
        windows.search->setVisible(c.searchShown);
        windows.hover->setVisible(c.hoverShown);
        QWidget* focus = c.focus != nullptr ? windows.named(c.focus) : nullptr;
        // The window that holds the wanted focus is activated, the chat for "inputEdit" and
        // "chatPage"; with no focus wanted, it is the main window.
        QWidget& window = focus != nullptr ? *focus->window() : windows.main;
        ASSERT_TRUE(activate(window));
        if (focus != nullptr) {
            focus->setFocus();
        } else if (QApplication::focusWidget() != nullptr) {
            QApplication::focusWidget()->clearFocus();
        }
        // A row means nothing from the wrong starting focus, so a mismatch ends the test here
        // instead of giving misleading results below.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        windows.log.entries.clear();

        // A row without a focus has to name a target, or there would be no widget to send to.
        QWidget* target = c.target != nullptr ? windows.named(c.target) : focus;
        const QPointF at(5, 5);
        const QPointF global = target->mapToGlobal(at);
        switch (c.send) {
        case Send::Key: {
            // A line edit inserts the text of the event, not its key code, so letters need one:
            // Qt::Key_A is the code of "A" and gives "a". Enter, Down and Esc carry none.
            const QString text = c.key >= Qt::Key_A && c.key <= Qt::Key_Z ? QString(QChar(c.key).toLower()) : QString();
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, text);
            // sendEvent delivers before it returns and takes no ownership, so the event can live
            // on the stack and the log is complete right after.
            QApplication::sendEvent(target, &press);
            break;
        }
        case Send::MouseMove: {
            QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            break;
        }
        case Send::LeftPress:
        case Send::LeftRelease: {
            const QEvent::Type type = c.send == Send::LeftPress ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
            // The button that caused the event is the left one both times, but the set of buttons
            // still held includes it on the press and is empty on the release, as Qt reports real
            // clicks.
            QMouseEvent click(type, at, global, Qt::LeftButton,
                              c.send == Send::LeftPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &click);
            break;
        }
        }
        EXPECT_EQ(windows.log.entries, c.delivered);
        // Read with no event processing in between, so the filter has to have moved the focus by
        // the time sendEvent returns.
        QWidget* focusAfter = QApplication::focusWidget();
        EXPECT_EQ(focusAfter != nullptr ? focusAfter->objectName().toStdString() : "none", c.focusAfter);
        EXPECT_EQ(windows.hover->isVisible(), c.hoverShownAfter);
    }
    EXPECT_EQ(windows.search->text(), QStringLiteral("ab"));  // the typed letters landed in the search box
    // The application object outlives this test, so the filter is taken off before it and the
    // windows it refers to are destroyed.
    qApp->removeEventFilter(&filter);
}

}  // namespace
