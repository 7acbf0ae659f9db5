#pragma once

#include "ui/views/PreTranslationTargets.h"

#include "app/MainWindowGeometry.h"
#include "app/MainWindowView.h"
#include "ui/toolkit/Rect.h"

#include <QRect>
#include <QWidget>

#include <memory>

namespace quorvalen {

class ButtonsPanel;
class MainButtonRows;
class Caption;
class MainViewFactory;
class PreTranslationFilter;

/// The main window: a frameless top-level window ("QuorvalenMainWindow", title "Quorvalen", at least
/// 230 x 420) with the custom title bar, the logo strip, the status panel, the search box, the two button
/// rows, the contact list and the login panel, placed by `computeMainLayout` and cut to the caption's
/// rounded top corners. It paints its frame, background and size grip, resizes from its left, right and
/// bottom edges and the grip, carries the tray icon, and routes keys typed anywhere in it to the contact
/// list or the search box.
///
/// Thread: UI thread. Ownership: the controller owns the window (through `MainWindowView`); the window owns
/// its child views; the listener and the factory are borrowed and outlive it. Errors: missing pictures
/// leave their rows at their margins' height and no grip.
class MainWindow : public QWidget, public MainWindowView, private PreTranslationTargets {
public:
    MainWindow(MainWindowListener& listener, MainViewFactory& factory);
    ~MainWindow() override;

    // MainWindowView
    Rect windowRect() const override;
    void setWindowRect(const Rect& rect) override;
    Rect workAreaAt(int x, int y) const override;
    Rect primaryWorkArea() const override;
    void showWindow() override;
    void hideWindow() override;
    void minimizeWindow() override;
    bool isWindowShown() const override;
    void setFace(Face face) override;
    LoginPanelView* loginPanel() const override;
    ButtonRowsView* buttonRows() const override;
    StatusPanelView* statusPanel() const override;
    void setTopPanelListener(TopPanelListener* listener) override;
    ContactListView* contactListView() const override;
    SearchPanelView* searchPanelView() const override;
    bool setTrayIcon(int iconId, const String& tooltip) override;
    void removeTrayIcon() override;
    bool isTrayIconShown() const override;
    int showTrayMenu(const Vector<TrayMenuItem>& items) override;
    void showWindowStacks() override;
    void destroyWindow() override;

    /// Places every child from the client size and reshapes the window.
    void layout();

    Caption* caption() const { return caption_; }
    ButtonsPanel* upperButtons() const { return upperButtons_; }
    ButtonsPanel* lowerButtons() const { return lowerButtons_; }
    const Rect& gripRect() const { return gripRect_; }
    /// What a press at the client point would resize, as the window's hit-test tells it.
    MainWindowHit hitTest(int x, int y) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // PreTranslationTargets
    QWidget* mainWindow() const override;
    QWidget* contactList() const override;
    bool contactListHasSelection() const override;
    QWidget* searchEdit() const override;
    bool searchBoxShown() const override;
    QWidget* renameEdit() const override;
    QWidget* statusEdit() const override;
    QWidget* hoverCard() const override;
    QWidget* chatInputFor(QWidget* widget) const override;

    MainWindowListener& listener_;
    Caption* caption_ = nullptr;
    QWidget* loginPanel_ = nullptr;
    QWidget* topPanel_ = nullptr;
    ButtonsPanel* upperButtons_ = nullptr;
    ButtonsPanel* lowerButtons_ = nullptr;
    QWidget* statusPanel_ = nullptr;
    QWidget* searchPanel_ = nullptr;
    QWidget* contactList_ = nullptr;
    Face face_ = Face::LoggedOff;
    Rect gripRect_;
    std::unique_ptr<PreTranslationFilter> keyRouting_;
    std::unique_ptr<MainButtonRows> buttonRows_;
    /// The edges being resized by hand, the pointer's screen position at the press and the geometry then.
    Qt::Edges resizing_;
    QPoint resizePress_;
    QRect resizeStart_;
};

}  // namespace quorvalen
