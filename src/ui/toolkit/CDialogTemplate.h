#pragma once

#include "base/String.h"

#include <cstdint>
#include <vector>

class QDialog;
class QWidget;

namespace quorvalen {

/// The description of a dialog whose controls are only known at run time (data forms): a caption and one
/// item per control, each with a window class name, a title (its text), style bits and an id. `createDialog`
/// makes the dialog from it: the caption as its title, the controls in a vertically scrolling content area,
/// one per item in item order (which is also the tab order), each named by its id in decimal, all at
/// position and size 0 for the owner to lay out.
///
/// Classes and styles understood (class names in any case; other bits are ignored):
/// - "Static": an etched horizontal line for `kEtchedHorizontal`, else a plain-text label (word-wrapped);
/// - "Button": a check box for `kCheckBox` and `kAutoCheckBox`, else a push button, the default one for
///   `kDefaultPushButton`;
/// - "Edit": a multi-line edit for `kMultiLine`, else a one-line edit, masked for `kPassword`;
/// - "ComboBox": a drop-down list for `kDropDownList`, else an editable combo box;
/// - "SysListView32": a one-column list whose rows the owner fills (with check boxes where it wants them).
/// A control without `kVisible` starts hidden. An item of any other class gives no control and a log line.
///
/// Thread rules: the description is a value (any thread); `createDialog` UI thread only. No errors.
class CDialogTemplate {
public:
    /// The window style bit of a control that starts shown.
    static constexpr uint32_t kVisible = 0x10000000;
    /// Static: the kind in the low five bits.
    static constexpr uint32_t kStaticKindMask = 0x1F;
    static constexpr uint32_t kEtchedHorizontal = 0x10;
    /// Button: the kind in the low four bits.
    static constexpr uint32_t kButtonKindMask = 0x0F;
    static constexpr uint32_t kDefaultPushButton = 0x1;
    static constexpr uint32_t kCheckBox = 0x2;
    static constexpr uint32_t kAutoCheckBox = 0x3;
    /// Edit.
    static constexpr uint32_t kMultiLine = 0x4;
    static constexpr uint32_t kPassword = 0x20;
    /// ComboBox: the kind in the low two bits.
    static constexpr uint32_t kComboKindMask = 0x3;
    static constexpr uint32_t kDropDownList = 0x3;

    struct Item {
        String className;
        String title;
        uint32_t style = 0;
        uint32_t extendedStyle = 0;
        int id = 0;
    };

    /// Starts a new description with the caption and no items; true.
    bool create(const String& caption);
    /// Appends an item.
    void addItem(const String& className, const String& title, uint32_t style, uint32_t extendedStyle,
                 int id);

    const String& caption() const { return caption_; }
    int itemCount() const { return static_cast<int>(items_.size()); }
    const std::vector<Item>& items() const { return items_; }

    /// A new dialog as described, a Qt child of the parent (null: none); the caller owns it. It is not shown.
    QDialog* createDialog(QWidget* parent) const;
    /// The widget that holds the controls of a dialog made by `createDialog` (inside its scroll area); null
    /// for any other dialog.
    static QWidget* contentOf(QDialog* dialog);

private:
    String caption_;
    std::vector<Item> items_;
};

}  // namespace quorvalen
