#pragma once

#include "app/DiscoBrowserView.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QAction;
class QMenuBar;

namespace quorvalen {

class ButtonsPanel;
class ScrollView;

/// The service-discovery browser's window: a small top-level window (320 x 240 when it first shows, at
/// least 240 x 180) beside the main window, with a menu bar holding "&Add" on the root page or "&Back"
/// below it, a list of `DiscoDrawableItem` rows, and while a request is outstanding the "Requesting data..."
/// notice with a Cancel link over the disabled list. Clicks, the menus, Cancel and closing go to the
/// listener; closing only hides the window. Its dialogs (forms, boxes, "Add server") show over it.
///
/// Object names for tests: the window "discoItemsView", the list "discoRows", the actions "discoAdd" and
/// "discoBack", the panels "discoWaiting" and "discoCancel".
///
/// Thread: UI thread. Ownership: the controller owns it (a top-level window without a parent).
class DiscoItemsView : public QWidget,
                       public DiscoBrowserView,
                       private ScrollViewListener,
                       private ButtonsPanelListener {
public:
    /// The Cancel link's command.
    static constexpr int kCommandCancel = 55128;
    /// The row menu's entry.
    static constexpr int kRemoveEntry = 111;

    /// mainWindowRect gives the main window's frame on the screen (empty when there is none); the window is
    /// placed beside it whenever it shows after being hidden.
    DiscoItemsView(DiscoBrowserListener& listener, std::function<QRect()> mainWindowRect);
    ~DiscoItemsView() override;

    // DiscoBrowserView
    void showPage(const String& title, Menu menu, bool backEnabled, const Vector<DiscoItem>& rows,
                  bool rowsRemovable) override;
    void setWaiting(bool waiting) override;
    void hideWindow() override;
    bool isWindowVisible() const override;
    int runForm(DataForm& form) override;
    void errorBox(const String& text, const String& title) override;
    void infoBox(const String& text, const String& title) override;
    bool askServerName(String& name) override;

    ScrollView* rowList() const { return scrollView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // ScrollViewListener
    void onItemCommand(ScrollView* view, int index, int command) override;
    void onItemRightClick(ScrollView* view, int index) override;
    // ButtonsPanelListener
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

    /// Beside the main window: left of it, else right of it, else at the work area's right edge.
    void placeBesideMainWindow();

    DiscoBrowserListener& listener_;
    std::function<QRect()> mainWindowRect_;
    QMenuBar* menuBar_ = nullptr;
    QAction* addAction_ = nullptr;
    QAction* backAction_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    ButtonsPanel* waitingPanel_ = nullptr;
    ButtonsPanel* cancelPanel_ = nullptr;
    bool rowsRemovable_ = false;
};

}  // namespace quorvalen
