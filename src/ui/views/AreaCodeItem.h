#pragma once

#include "base/String.h"
#include "ui/toolkit/DrawableItem.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

/// One row of the dial pad's country list: the country's name at the left (cut with "..." when it does not
/// fit) and its dialling prefix with "+" in grey at the right. Rows have no buttons: a click anywhere on one
/// chooses it.
///
/// Thread: UI thread. Ownership: the list that holds it.
class AreaCodeItem : public DrawableItem {
public:
    static constexpr int kHeight = 20;

    /// `code` is the prefix without "+" (empty for "<None>").
    AreaCodeItem(const String& code, const String& name);

    String code() const { return code_; }
    const String& label() const { return label_; }
    const String& name() const { return name_; }
    const Rect& codeRect() const { return codeRect_; }
    const Rect& nameRect() const { return nameRect_; }

    void draw(Canvas& canvas, bool selected) override;
    void layout(int width) override;
    int height() const override { return kHeight; }
    bool isKind(int kind) const override { return kind == KindAreaCode; }
    bool onMouseMove(int, int, int, int) override { return false; }
    int hitTest(int, int, int, int) override { return 0; }

private:
    String code_;
    String label_;
    String name_;
    FontRef font_;
    int width_ = 0;
    Rect codeRect_;
    Rect nameRect_;
};

}  // namespace quorvalen
