#pragma once

#include "app/AffiliationListView.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <QWidget>

namespace quorvalen {

class ButtonsPanel;
class Image;
class ScrollView;

/// One JID of an affiliation list with its remove icon at the right end. Pressing the icon and releasing
/// over it again is the remove command (55322); the icon lights up under the pointer and while pressed.
class MucListItem : public DrawableItem {
public:
    static constexpr int kCommandRemove = 55322;
    static constexpr int kHeight = 20;

    explicit MucListItem(const String& jid);
    String jid() const { return jid_; }
    Rect iconRect() const { return iconRect_; }
    int hoverState() const { return hoverState_; }

    void draw(Canvas& canvas, bool selected) override;
    void layout(int width) override;
    int height() const override { return kHeight; }
    bool isKind(int kind) const override { return kind == KindRoomListItem; }
    bool onMouseMove(int x, int y, int downX, int downY) override;
    int hitTest(int x, int y, int downX, int downY) override;

private:
    String jid_;
    FontRef font_;
    /// 0 normal, 1 pointer over the icon, 2 pointer over the icon pressed there.
    int hoverState_ = 0;
    int width_ = 0;
    Rect textRect_;
    Rect iconRect_;
    const Image* icon_;
    const Image* iconHover_;
    const Image* iconPressed_;
};

/// The tool window of one affiliation list of a room (owners, admins, members or banned JIDs): the JIDs,
/// newest additions on top, each with its remove icon, and "Add" at the bottom, which asks for a JID
/// ("Add jid"). A text that is no valid JID is refused with a message and added nowhere. The window only
/// edits its rows and tells its listener what was added or removed; the list the server answers next
/// replaces the rows (`setJids`). Titled "Owner list - room", "Admin list - ...", "Member list - ..." or
/// "Ban list - ...". Made hidden; closing it hides it; at least 200 x 200.
///
/// Thread: UI thread. Ownership: a top-level window owned by the controller; the listener is borrowed and
/// may be null.
class MucListView : public QWidget,
                    public AffiliationListView,
                    public ScrollViewListener,
                    public ButtonsPanelListener {
public:
    static constexpr int kCommandAdd = 55321;

    MucListView(AffiliationListListener* listener, const String& room, int kind);
    ~MucListView() override;
    MucListView(const MucListView&) = delete;
    MucListView& operator=(const MucListView&) = delete;

    // AffiliationListView
    String roomJid() const override { return room_; }
    int kind() const override { return kind_; }
    bool isShown() const override { return isVisible(); }
    void showCentredOver(const Rect& rect) override;
    void hideWindow() override { hide(); }
    void setJids(const Vector<String>& jids) override;
    void activate() override;

    void onItemCommand(ScrollView* view, int index, int command) override;
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

    /// The JIDs shown, top to bottom.
    Vector<String> jids() const;
    ScrollView* scrollView() const { return scrollView_; }
    ButtonsPanel* buttons() const { return buttons_; }
    /// Adds the JID on top and tells the listener, as "Add" does with the text entered; a text that is no
    /// valid JID is refused with a message box instead. True when it was added.
    bool addJid(const String& jid);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutChildren();

    ScrollView* scrollView_ = nullptr;
    ButtonsPanel* buttons_ = nullptr;
    AffiliationListListener* listener_;
    int kind_;
    String room_;
};

/// The window's title for the list kind: "Owner list - ", "Admin list - ", "Member list - " or "Ban list - "
/// followed by the room; empty for another kind.
String mucListTitle(int kind, const String& room);

}  // namespace quorvalen
