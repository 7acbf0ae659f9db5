/*
 * Turns one form field element into the description of a control, and turns the state of that
 * control back into the values to submit. The constructor reads the element and ends with
 * `describeControl`, which picks window class, styles and initial text by type. `attachControl`
 * later copies the text and the initial choices into `control`, and `currentValues` reads only
 * from there, except for hidden fields. `cutShownTexts` changes the description, not `control`, so
 * it has an effect on the control state only when it runs before `attachControl`.
 */
#include "app/DataFormField.h"

#include "base/TextUtils.h"
#include "platform/Image.h"

#include <algorithm>
#include <unordered_set>

namespace quorvalen {

namespace {

struct TypeName {
    const char* name;
    int type;
};

constexpr TypeName kTypeNames[] = {
    {"boolean", DataFormField::kBoolean},
    {"fixed", DataFormField::kFixed},
    {"hidden", DataFormField::kHidden},
    {"jid-multi", DataFormField::kJidMulti},
    {"jid-single", DataFormField::kJidSingle},
    {"list-multi", DataFormField::kListMulti},
    {"list-single", DataFormField::kListSingle},
    {"text-multi", DataFormField::kTextMulti},
    {"text-private", DataFormField::kTextPrivate},
    {"line", DataFormField::kLine},
};

// The separator goes only between pieces: "a" and "b" with ", " give "a, b", one piece comes back
// unchanged, and no pieces give an empty string.
String joined(const Vector<String>& pieces, const String& separator) {
    String out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

/// The addresses of a JID list: a user may separate them by commas or put one on each line, so both
/// separate, and the spaces around each and the empty pieces between them are not addresses.
Vector<String> jidListPieces(const String& text) {
    Vector<String> out;
    // Carriage returns go first, so a "\r\n" line end leaves no stray character on an address. For
    // example "a@x, b@y\r\n,c@z" gives "a@x", "b@y" and "c@z".
    for (const String& line : splitString(replaceAll(text, u"\r", u""), u"\n")) {
        for (const String& piece : splitString(line, u",")) {
            String address = replaceAll(piece, u"\t", u" ").trim();
            if (!address.isEmpty()) {
                out.push_back(address);
            }
        }
    }
    return out;
}

/// The first length units of text, one fewer where the cut would split a surrogate pair.
String cutText(const String& text, int length) {
    if (text.length() <= length) {
        return text;
    }
    // A high surrogate as the last kept unit means its partner lies beyond the cut. With a length
    // of 256 and 0xD83D at index 255, 255 units are kept.
    if (length > 0 && text.charAt(length - 1) >= 0xD800 && text.charAt(length - 1) <= 0xDBFF) {
        --length;
    }
    return text.substring(0, std::max(length, 0));
}

}  // namespace

// Inside the initialisers both names mean the parameters, so the fallback tests the label as it
// was passed in. Only the label is cut: the value is what gets submitted and compared, so it stays
// whole.
DataFormOption::DataFormOption(const String& value, const String& label)
    : label(cutText(label.isEmpty() ? value : label, kMaxLabelLength)), value(value) {}

// The comparison is exact, so "Boolean" does not match "boolean" and ends up as plain text like
// any name not in the table.
int DataFormField::fieldType(const String& type) {
    for (const TypeName& known : kTypeNames) {
        if (type == String(known.name)) {
            return known.type;
        }
    }
    return kText;
}

DataFormField::DataFormField(XmlElement element, int maxOptions) {
    type = fieldType(element.attribute("type"));
    var = element.attribute("var");
    // The mere presence of the child counts; its content is not looked at.
    required = !element.child("required").isNull();
    label = element.attribute("label");
    XmlElement child;
    while (element.nextChild(child)) {
        const String name = child.name();
        if (name == String("option")) {
            // With maxOptions 2 and five options, the first two are kept and `optionsLeftOut` ends
            // at 3. Values have no such limit.
            if (options.count() < maxOptions) {
                options.emplace_back(child.child("value").text(), child.attribute("label"));
            } else {
                ++optionsLeftOut;
            }
        } else if (name == String("value")) {
            values.push_back(child.text());
        }
    }
    // Must come last, since it works from the type, label and values read above.
    describeControl();
}

// Defined here, where Image is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete the picture.
DataFormField::~DataFormField() = default;

// Types that leave `className` empty, hidden and line, get no control. A field with several values
// shows just the first, except for the multi-line and list types.
void DataFormField::describeControl() {
    const String first = values.empty() ? String() : values.front();
    // Every edit has a sunken client edge.
    const auto edit = [this](uint32_t editStyle, const String& initial) {
        className = u"EDIT";
        style = editStyle;
        exStyle = kClientEdge;
        text = initial;
    };
    switch (type) {
        case kBoolean:
            // The check box carries the label.
            className = u"BUTTON";
            style = kStyleCheckBox;
            text = label;
            // Cleared only after the text has taken it over, or the check box would lose its
            // caption.
            label = String();
            break;
        case kFixed:
            className = u"STATIC";
            style = kStyleStatic;
            text = first;
            break;
        case kHidden:
            hiddenValue = first;
            label = String();
            break;
        case kJidMulti:
            // The comma is one of the separators `jidListPieces` splits at, so an untouched
            // control gives the addresses back.
            edit(kStyleMultiLineEdit, joined(values, u", "));
            break;
        case kTextMulti:
            edit(kStyleMultiLineEdit, joined(values, u"\n"));
            break;
        case kTextPrivate:
            edit(kStylePasswordEdit, first);
            break;
        // The initial values are not part of the description of a list; `attachControl` turns them
        // into ticks or a selected row.
        case kListMulti:
            className = u"SysListView32";
            style = kStyleCheckList;
            break;
        case kListSingle:
            className = u"COMBOBOX";
            style = kStyleDropDownList;
            break;
        case kLine:
            label = String();
            break;
        default:
            edit(kStyleEdit, first);
            break;  // kJidSingle, kText
    }
}

void DataFormField::attachControl() {
    const String first = values.empty() ? String() : values.front();
    // Starting from a fresh state means a second call drops whatever the user had entered.
    control = DataFormControlState();
    control.attached = true;
    control.text = text;
    control.checked = type == kBoolean && (first == String("true") || first == String("1"));
    if (type == kListMulti) {
        // A server may send thousands of values: each option looks its value up once.
        const std::unordered_set<String> initial(values.begin(), values.end());
        // One entry is pushed for each option, ticked or not, because `currentValues` pairs the
        // two lists by index.
        for (const DataFormOption& option : options) {
            control.ticked.push_back(initial.count(option.value) != 0);
        }
    }
    if (type == kListSingle) {
        for (int i = 0; i < options.count(); ++i) {
            if (options[static_cast<std::size_t>(i)].value == first) {
                control.selected = i;  // the last match wins
            }
        }
    }
}

Vector<String> DataFormField::currentValues() const {
    if (var.isEmpty()) {
        return {};
    }
    // Has to come before the `attached` test: a hidden field has no control but is still
    // submitted.
    if (type == kHidden) {
        return {hiddenValue};
    }
    if (!control.attached) {
        return {};
    }
    switch (type) {
        case kBoolean:
            return {String(control.checked ? "1" : "0")};
        case kJidMulti:
            return jidListPieces(control.text);
        case kListMulti: {
            Vector<String> out;
            // The dialog writes `ticked`, so its length is checked as well as that of the options.
            // Ticks 1, 0, 1 over options a, b, c give a and c.
            for (int i = 0; i < options.count() && i < control.ticked.count(); ++i) {
                if (control.ticked[static_cast<std::size_t>(i)]) {
                    out.push_back(options[static_cast<std::size_t>(i)].value);
                }
            }
            return out;
        }
        case kListSingle:
            if (control.selected >= 0 && control.selected < options.count()) {
                return {options[static_cast<std::size_t>(control.selected)].value};
            }
            return {};
        case kTextMulti:
            return splitString(control.text, u"\n");
        default:
            return {control.text};
    }
}

String DataFormField::firstValue() const {
    const Vector<String> all = currentValues();
    return all.empty() ? String() : all.front();
}

int DataFormField::controlHeight() const {
    // A picture of height 0 counts as none here, and the type decides the height.
    if (imageHeight > 0) {
        return imageHeight;
    }
    switch (type) {
        case kHidden:
            return 0;
        case kJidMulti:
        case kTextMulti:
            return 48;
        case kListMulti:
            return 60;
        case kLine:
            return 20;
        default:
            return 24;
    }
}

// The label is served first. With maxLength 10, budget 12, a label of 8 and a text of 9, the label
// stays whole, the text is cut to the 4 that remain, budget ends at 0 and the result is 1.
int DataFormField::cutShownTexts(int maxLength, int& budget) {
    int cut = 0;
    for (String* shown : {&label, &text}) {
        const int kept = std::min({shown->length(), maxLength, budget});
        if (kept < shown->length()) {
            *shown = cutText(*shown, kept);
            ++cut;
        }
        // Subtracts the length after the cut, which may be one less than `kept` when a surrogate
        // pair was spared.
        budget -= shown->length();
    }
    return cut;
}

void DataFormField::setImage(std::unique_ptr<Image> image) {
    image_ = std::move(image);
    // Reads the member, because the parameter is null after the move. Setting null brings back -1
    // and with it the height by type.
    imageHeight = image_ != nullptr ? image_->height() : -1;
}

}  // namespace quorvalen
