#pragma once

#include "app/DialpadWindowView.h"
#include "base/Vector.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/CaptionListener.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <QWidget>

class QLineEdit;

namespace quorvalen {

class ButtonsPanel;
class Caption;
class ScrollView;

/// The dial pad: a small frameless window with the caption "Dial pad" (neither resizable nor minimizable),
/// a row with the country of the number typed and the "Rates" link, the number in a framed edit, the keypad
/// (add as contact, chat, backspace, 1-9, *, 0, #) and the call button below it.
///
/// The keys insert their character over the edit's selection at the caret; backspace removes the one
/// character before the selection's start. The edit takes any text typed, except a second "+" in a number
/// that begins with one (`DialledNumberValidator`); `number` keeps only the digits and a leading "+". Enter
/// in the edit is the call button, Esc empties it. The country button opens the list of countries ("<None>"
/// first, then by name) over the number; choosing another country than the stored one replaces the number by
/// "+" and its code and saves it as the `areaCode` setting, the same one keeps the number. Add, chat, call
/// and "Rates" go to the listener. Dragged by its caption, the window holds at the work area's edges until it
/// is dragged 35 pixels past them, and never goes above the top.
///
/// Thread: UI thread. Ownership: a top-level window (owned by `owner` in Qt's sense when one is given, so it
/// stays above it); the controller deletes it. The listener is borrowed and may be null. Errors: none; a
/// missing picture leaves its key without one.
class DialpadView : public QWidget,
                    public DialpadWindowView,
                    public CaptionListener,
                    public ScrollViewListener,
                    public ButtonsPanelListener {
public:
    // The keys' commands: 55200-55209 the digits 0-9, 55210 "*", 55211 "#", 55215 backspace, 55216 the
    // country button.
    static constexpr int kCommandZero = 55200;
    static constexpr int kCommandStar = 55210;
    static constexpr int kCommandHash = 55211;
    static constexpr int kCommandBackspace = 55215;
    static constexpr int kCommandCountry = 55216;
    /// The country list's height while it is open.
    static constexpr int kCountryListHeight = 242;

    explicit DialpadView(DialpadViewListener* listener, QWidget* owner = nullptr);
    ~DialpadView() override;
    DialpadView(const DialpadView&) = delete;
    DialpadView& operator=(const DialpadView&) = delete;

    // DialpadWindowView
    String number() const override;
    Rect preferredRect() const override;
    bool isShown() const override { return isVisible(); }
    void showAt(const Rect& place) override;
    void hideWindow() override { hide(); }

    /// Snaps the drag to the work area's edges and moves the window itself; always false.
    bool onCaptionDrag(int dx, int dy) override;
    /// A country chosen in the list.
    void onItemCommand(ScrollView* view, int index, int command) override;
    /// The country button opens the list; "Rates" goes to the listener.
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

    QLineEdit* numberEdit() const { return edit_; }
    ScrollView* countryList() const { return countryList_; }
    ButtonsPanel* countryRow() const { return countryRow_; }
    Caption* caption() const { return caption_; }
    /// The 16 pad buttons as placed (window coordinates), in the order of the grid, then the call button.
    const Vector<Button>& padButtons() const { return buttons_; }
    const Rect& numberFrame() const { return numberFrame_; }
    /// The pad button's command as a completed click on it does (keys edit the number, actions go to the
    /// listener).
    void clickPadButton(int command);
    /// Closes the country list without choosing; the number edit shows again.
    void closeCountryList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Places the children for the width; returns the height the window asks for.
    int layoutFor(int width);
    /// The width the window asks for: the first three keys and the margins.
    int preferredWidth() const;
    void rebuildCountryRow();
    void fillCountryList();
    void openCountryList();
    /// Gives each key its state for the pointer at (x, y); repaints on a change.
    void updateHover(int x, int y);
    /// The character at the caret over the selection, or the one before the selection for backspace.
    void typeKey(char16_t key);
    void backspace();
    void tellListener(int command);
    /// Draws the number in the largest size that shows it whole, from the edit's 14 points down to 9.
    void fitNumber();

    DialpadViewListener* listener_;
    Caption* caption_ = nullptr;
    ButtonsPanel* countryRow_ = nullptr;
    ScrollView* countryList_ = nullptr;
    QLineEdit* edit_ = nullptr;
    FontRef editFont_;
    /// The size the number is drawn in now (`editFont_` unless the number is too wide for it).
    FontRef numberFont_;
    Rect numberFrame_;
    Vector<Button> buttons_;
    int pressX_ = -1;
    int pressY_ = -1;
    /// Below the call button, as the last layout found it (the same at any width).
    int preferredHeight_ = 0;
};

}  // namespace quorvalen
