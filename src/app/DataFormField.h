#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "base/XmlElement.h"

#include <climits>
#include <cstdint>
#include <memory>

namespace quorvalen {

class Image;

/// One option of a list field: what the list shows and what is submitted.
struct DataFormOption {
    /// The most characters of an option's label a list shows.
    static constexpr int kMaxLabelLength = 256;

    /// `label` is the label when it is not empty, else the value, cut to `kMaxLabelLength`.
    DataFormOption(const String& value, const String& label);

    String label;
    String value;
};

/// What a field's control holds, as the dialog last read it (or as attaching set it up). The form reads
/// its values from here, so the rules that turn a control into submitted values need no window.
struct DataFormControlState {
    /// The dialog made the field's control; a field without one submits nothing.
    bool attached = false;
    /// The window text of an edit or static control.
    String text;
    /// A check box is ticked.
    bool checked = false;
    /// For a list with check boxes: one entry per option, in option order.
    Vector<bool> ticked;
    /// For a drop-down list: the selected row, -1 for none.
    int selected = -1;
};

/// One field of a data form: what the server sent (type, name, label, values, options) and the description
/// of the control that shows it (window class, style bits and initial text, as the dialog template takes
/// them).
///
/// Thread: any, one at a time. Ownership: the form owns its fields; a field owns its CAPTCHA picture.
class DataFormField {
public:
    /// Field types by their "type" attribute, compared exactly.
    enum Type {
        kBoolean = 1,
        kFixed = 2,
        kHidden = 3,
        kJidMulti = 4,
        kJidSingle = 5,
        kListMulti = 6,
        kListSingle = 7,
        kTextMulti = 8,
        kTextPrivate = 9,
        kText = 10,  ///< "text-single", a missing type and every unknown one
        kLine = 11,
    };

    // Style bits of the control descriptions (the dialog template reads the kinds it knows).
    static constexpr uint32_t kStyleCheckBox = 0x50010003;
    static constexpr uint32_t kStyleStatic = 0x50000000;
    static constexpr uint32_t kStyleMultiLineEdit = 0x50010044;
    static constexpr uint32_t kStyleEdit = 0x50010080;
    static constexpr uint32_t kStyleCheckList = 0x50014001;
    static constexpr uint32_t kStyleDropDownList = 0x50210003;
    static constexpr uint32_t kStylePasswordEdit = 0x500100a0;
    static constexpr uint32_t kStyleEtchedLine = 0x50000010;
    static constexpr uint32_t kClientEdge = 0x200;

    /// The type number of a "type" attribute.
    static int fieldType(const String& type);

    /// Builds the field from a `field` element and sets up its control description. Options past
    /// maxOptions are left out and counted in `optionsLeftOut`.
    explicit DataFormField(XmlElement element, int maxOptions = INT_MAX);
    ~DataFormField();
    DataFormField(const DataFormField&) = delete;
    DataFormField& operator=(const DataFormField&) = delete;

    /// Marks the control as made and puts the initial state into it: the text, a boolean ticked for "true"
    /// or "1", the list rows of the initial values ticked, the last option matching the first value
    /// selected.
    void attachControl();

    /// The field's current values, read from the control state: none for an empty var or a field without
    /// a control; the hidden value; "1" or "0" for a boolean; the ticked options' values in option order;
    /// the selected option's value; the lines of a multi-line text; the addresses of a JID list (split at
    /// commas and line breaks, trimmed, empty pieces dropped); else the text.
    Vector<String> currentValues() const;
    /// The first current value; "" when there is none.
    String firstValue() const;
    /// Height of the control in the layout, before a fixed text is measured: 0 hidden, 48 multi-line, 60
    /// list, 20 line, else 24; a CAPTCHA picture's height instead when the field shows one.
    int controlHeight() const;

    /// Cuts the texts the dialog shows of this field (its label and its control's initial text, which is
    /// what an untouched edit submits) to maxLength characters each, and together to what is left of
    /// budget, which it lowers by what it keeps. Gives how many of them it cut.
    int cutShownTexts(int maxLength, int& budget);

    /// The CAPTCHA picture this placeholder shows; null for none. Setting one sets `imageHeight`.
    const Image* image() const { return image_.get(); }
    void setImage(std::unique_ptr<Image> image);

    // Control description.
    String className;  ///< empty: no control
    String text;       ///< initial window text
    uint32_t style = 0;
    uint32_t exStyle = 0;

    // What the server sent.
    String label;  ///< emptied for boolean, hidden and line fields
    int type = kText;
    bool required = false;
    String var;  ///< the submitted name; a field without one is never submitted
    String hiddenValue;
    Vector<String> values;  ///< initial values in document order
    Vector<DataFormOption> options;
    int optionsLeftOut = 0;  ///< options the element had past the ones kept
    int imageHeight = -1;  ///< height of the CAPTCHA picture shown, -1 for none

    /// Written by the dialog when it reads its controls back.
    DataFormControlState control;

private:
    void describeControl();

    std::unique_ptr<Image> image_;
};

}  // namespace quorvalen
