#pragma once

#include "app/RosterElement.h"
#include "base/String.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/FormattedText.h"
#include "ui/toolkit/Rect.h"

#include <cstdint>

namespace quorvalen {

class Image;

/// One row of the contact list: a contact's presence icon, name, status line, avatar, call button and room
/// role, or, while a subscription request of the contact waits, the question with "yes" and "no".
///
/// A normal row is 43 pixels high with the name and status lines centred as a block; an invitation row is as
/// high as its question and buttons. Commands: 55002 the call button (contacts that take a voice call), 55008
/// "yes", 55009 "no"; the list turns a click elsewhere into its own command.
///
/// Thread: UI thread. Ownership: holds a counted reference to its contact; pictures are borrowed from the
/// image table and the avatar store. Errors: a missing picture is left out of the layout and the drawing.
class ContactItem : public DrawableItem {
public:
    static constexpr int kCommandCall = 55002;
    static constexpr int kCommandAccept = 55008;
    static constexpr int kCommandRefuse = 55009;
    static constexpr int kRowHeight = 43;
    static constexpr int kInvitationHeight = 60;

    ContactItem(RosterElement* contact, bool showPictures, bool googleWording = false);
    ~ContactItem() override = default;
    ContactItem(const ContactItem&) = delete;
    ContactItem& operator=(const ContactItem&) = delete;

    /// Takes the texts and pictures from the contact again and lays the row out for its last width.
    void setTexts();

    void draw(Canvas& canvas, bool selected) override;
    void layout(int width) override;
    int height() const override { return rowHeight_; }
    bool isKind(int kind) const override { return kind == KindContact; }
    bool onMouseMove(int x, int y, int downX, int downY) override;
    int hitTest(int x, int y, int downX, int downY) override;

    RosterElement* contact() const { return contact_.get(); }
    const String& name() const { return name_; }
    /// The name in lower case, as the list orders rows.
    const String& sortName() const { return sortName_; }
    const String& statusText() const { return statusText_; }
    const Image* statusIcon() const { return statusIcon_; }
    const Image* avatar() const { return avatar_; }
    const Image* roleIcon() const { return roleIcon_; }
    int callCommand() const { return callCommand_; }
    int callState() const { return callState_; }
    /// Width left to the name (the rename edit takes it too).
    int nameSpace() const { return nameSpace_; }
    const Rect& statusIconRect() const { return statusIconRect_; }
    const Rect& avatarRect() const { return avatarRect_; }
    const Rect& callRect() const { return callRect_; }
    const Rect& nameRect() const { return nameRect_; }
    const Rect& statusRect() const { return statusRect_; }
    const Rect& roleRect() const { return roleRect_; }
    const Button& acceptButton() const { return acceptButton_; }
    const Button& refuseButton() const { return refuseButton_; }
    const FormattedText& inviteText() const { return inviteText_; }

    /// The row's key in the list's order of activity (written by the list).
    std::uint64_t sortKey = 0;

private:
    void layoutInvitation(int width, int tm);
    void layoutNormal(int width, int tm);

    int nameSpace_ = 0;
    Button acceptButton_;
    Button refuseButton_;
    FormattedText inviteText_;
    int callCommand_ = 0;
    int callState_ = 0;
    bool showPictures_;
    bool googleWording_;
    RosterElementContainer contact_;
    const Image* statusIcon_ = nullptr;
    const Image* avatar_ = nullptr;
    const Image* roleIcon_ = nullptr;
    const Image* callImage_ = nullptr;
    const Image* callImageHover_ = nullptr;
    const Image* callImagePressed_ = nullptr;
    String name_;
    String sortName_;
    String statusText_;
    FontRef font_;
    int rowHeight_ = 0;
    int rowWidth_ = 0;
    /// The width the rectangles were last computed for; -1 after the texts changed. A list lays every row
    /// out again on each refill, mostly for the same width.
    int laidOutWidth_ = -1;
    Rect statusIconRect_;
    Rect avatarRect_;
    Rect callRect_;
    Rect nameRect_;
    Rect statusRect_;
    Rect separatorRect_;
    Rect roleRect_;
};

}  // namespace quorvalen
