#pragma once

#include "base/String.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/Rect.h"
#include "xmpp/DiscoItem.h"

namespace quorvalen {

/// One row of the discovery browser: the item's display text (its name, else its JID) on a 30-pixel row,
/// cut with "..." when too wide, highlighted when selected, with a light line under it. Rows have no buttons.
///
/// Thread: UI thread. Ownership: the browser's list deletes it.
class DiscoDrawableItem : public DrawableItem {
public:
    static constexpr int kHeight = 30;

    explicit DiscoDrawableItem(const DiscoItem& item);

    void draw(Canvas& canvas, bool selected) override;
    void layout(int width) override;
    int height() const override { return kHeight; }
    bool isKind(int kind) const override { return kind == KindDiscoItem; }
    bool onMouseMove(int, int, int, int) override { return false; }
    int hitTest(int, int, int, int) override { return 0; }

    const DiscoItem& item() const { return item_; }

private:
    DiscoItem item_;
    FontRef font_;
    int width_ = 0;
    Rect textRect_;
    Rect lineRect_;
};

/// The light grey of the browser's lines and panels: 0xF0F0F0 on a white window colour, else the button
/// shadow's.
std::uint32_t discoLineColour();

}  // namespace quorvalen
