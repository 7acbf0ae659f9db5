/*
 * Turns a server's XML into an ordered list of fields and the fields back into a reply. The
 * constructor chooses one of two readers, and legacy_ keeps that choice so that submitXml answers
 * in the same shape. While reading, roomForField is asked before a field is built and makeField
 * charges the field to counters shared by the whole form, so earlier elements use up the limits
 * first. Pictures are matched once the fields stand, and the note on what was left out comes last,
 * when the counters are final.
 */
#include "app/DataForm.h"

#include "base/JidText.h"
#include "base/XmlDocument.h"
#include "base/XmlEscape.h"
#include "platform/Image.h"

#include <QUrl>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace quorvalen {

namespace {

const char* const kDataForms = "jabber:x:data";
const char* const kMediaElement = "urn:xmpp:media-element";
const char* const kBitsOfBinary = "urn:xmpp:bob";

// The element name "x" alone does not identify a form, as other XMPP extensions use it too, so the
// namespace decides. The null test lets callers pass the result of a child lookup that found
// nothing.
bool isDataForm(const XmlElement& element) {
    return !element.isNull() && element.attribute("xmlns") == String(kDataForms);
}

// The result is parsed again as XML, so a "<" or "&" in the text must be escaped to stay text.
String fixedFieldXml(const String& text) {
    return "<field type='fixed'><value>" + xmlEscape(text) + "</value></field>";
}

/// The own service's domain itself or a host under it; a user's address is not a service.
bool isOwnServiceHost(const String& jid, const ServiceEndpoints& endpoints) {
    const String host = stripResource(jid).toLowerCase();
    const String domain = endpoints.serviceDomain.toLowerCase();
    if (host.isEmpty() || domain.isEmpty() || host.indexOf(u"@") >= 0) {
        return false;
    }
    // The dot belongs to the suffix: for the domain "example.org", "chat.example.org" matches and
    // "myexample.org" does not.
    return host == domain || host.endsWith(u"." + domain);
}

bool isHttpsPage(const String& text) {
    const QUrl url(QString::fromStdU16String(text.units()), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

/// The CAPTCHA reference of a field: the "cid:" uri of its media element when that names a PNG or JPEG
/// picture; empty otherwise.
String pictureReference(XmlElement field) {
    XmlElement media = field.child("media");
    if (media.isNull() || media.attribute("xmlns") != String(kMediaElement)) {
        return String();
    }
    XmlElement uri = media.child("uri");
    const String type = uri.attribute("type");
    const String text = uri.text();
    if ((type != String("image/png") && type != String("image/jpeg")) || !text.startsWith(u"cid:")) {
        return String();
    }
    return text;
}

}  // namespace

DataForm::DataForm(const String& title, const String& jid, XmlElement element,
                   const ServiceEndpoints& endpoints)
    : caption_(title), jid_(jid), endpoints_(endpoints) {
    XmlElement chosen = element.child("captcha").child("x");
    if (!isDataForm(chosen)) {
        chosen = element.child("x");
    }
    if (isDataForm(chosen)) {
        readDataForm(chosen, element);
    } else {
        legacy_ = true;
        readLegacyForm(element);
    }
}

DataForm::~DataForm() = default;

DataFormField* DataForm::append(const String& fieldXml) {
    const XmlDocument document(fieldXml);
    return appendField(document);
}

// Hands the field what is left of the option limit: when earlier fields kept 990 options, this one
// is given 10. Both readers must build the server's fields here, or their options and texts would
// go uncounted.
std::unique_ptr<DataFormField> DataForm::makeField(XmlElement element) {
    auto field = std::make_unique<DataFormField>(element, kMaxOptions - optionsKept_);
    optionsKept_ += field->options.count();
    optionsLeftOut_ += field->optionsLeftOut;
    textsCut_ += field->cutShownTexts(kMaxTextLength, textBudget_);
    return field;
}

DataFormField* DataForm::appendField(XmlElement element) {
    fields_.push_back(makeField(element));
    return fields_.back().get();
}

// A refusal also counts one left-out field, so ask once for each field to be added. `waiting`
// stands for fields built but not yet in fields_: with 150 in the list and 50 waiting, 200 is not
// below the limit and the answer is false.
bool DataForm::roomForField(int waiting) {
    if (fieldCount() + waiting < kMaxFields) {
        return true;
    }
    ++fieldsLeftOut_;
    return false;
}

// Works outside roomForField and makeField: a field put in this way is not charged to the form's
// limits, and its texts are not cut here.
DataFormField* DataForm::insertField(int index, const String& fieldXml) {
    const XmlDocument document(fieldXml);
    index = std::clamp(index, 0, fieldCount());
    return fields_.insert(fields_.begin() + index, std::make_unique<DataFormField>(document))->get();
}

// An index out of range is ignored. Removal destroys the field, so pointers from findField or
// insertField to it become invalid, and later fields move down by one.
void DataForm::removeField(int index) {
    if (index >= 0 && index < fieldCount()) {
        fields_.erase(fields_.begin() + index);
    }
}

void DataForm::noteWhatWasLeftOut() {
    // Joins the number with the matching wording: 1 gives "1 field is", 3 gives "3 fields are".
    const auto some = [](int n, const char16_t* one, const char16_t* many) {
        return String::number(n) + u" " + (n == 1 ? one : many);
    };
    String note;
    const auto add = [&note](const String& sentence) {
        note += (note.isEmpty() ? String() : String(u" ")) + sentence;
    };
    if (fieldsLeftOut_ > 0) {
        add(u"This form is too long to show whole: after its first " + String::number(kMaxFields) +
            u" fields, " + some(fieldsLeftOut_, u"field is", u"fields are") +
            u" left out and will not be sent.");
    }
    if (optionsLeftOut_ > 0) {
        add(u"This form's lists are too long to show whole: after the first " + String::number(kMaxOptions) +
            u" choices, " + some(optionsLeftOut_, u"choice is", u"choices are") +
            u" left out and cannot be chosen.");
    }
    if (textsCut_ > 0) {
        add(some(textsCut_, u"text is", u"texts are") +
            u" too long to show whole and cut short; a value is sent as it is shown.");
    }
    if (!note.isEmpty()) {
        const XmlDocument document(fixedFieldXml(note));
        // The note is made without makeField, so it can still be shown when the text budget is
        // used up, and it may stand as one field beyond kMaxFields. Being put in front, it shifts
        // the index of each field read before.
        fields_.insert(fields_.begin(), std::make_unique<DataFormField>(document));
    }
}

void DataForm::readDataForm(XmlElement x, XmlElement element) {
    const String title = x.child("title").text();
    if (!title.isEmpty()) {
        caption_ = title;
    }
    // The raw pointers stay valid while fields_ grows, because the vector moves only the owning
    // pointers and not the fields themselves.
    std::vector<std::pair<String, DataFormField*>> references;
    XmlElement child;
    while (x.nextChild(child)) {
        const String name = child.name();
        const bool makesField =
            name == String("instructions") || name == String("item") || name == String("field");
        // The name is tested first, so children that make no field, such as "title", are not
        // counted as left out.
        if (!makesField || !roomForField()) {
            continue;
        }
        if (name == String("instructions")) {
            append(fixedFieldXml(child.text()));
        } else if (name == String("item")) {
            appendField(child.child("field"));
        } else {
            const String reference = pictureReference(child);
            if (!reference.isEmpty()) {
                references.emplace_back(reference, append(u"<field type='fixed'/>"));
                // The room found above went to the placeholder, so the answer needs a check of its
                // own. With 199 fields kept, the placeholder becomes the 200th and the answer is
                // counted as left out.
                if (!roomForField()) {
                    continue;  // the answer would not fit: its placeholder stands alone
                }
            }
            appendField(child);
            if (endsWithPersonalPage(child)) {
                // Pictures and the note serve only the dialog, which a form ending here does not
                // get, so both are skipped.
                return;
            }
        }
    }
    // The picture data are children of `element`, outside the form itself, so they are looked up
    // only after the form's references have been gathered.
    readPictures(element, references);
    noteWhatWasLeftOut();
}

bool DataForm::endsWithPersonalPage(XmlElement element) {
    if (element.attribute("auto") != String("yes")) {
        return false;
    }
    const String page = element.child("value").text();
    if (page.isEmpty() || !isOwnServiceHost(jid_, endpoints_) || !isHttpsPage(page)) {
        return false;
    }
    personalPage_ = page;
    return true;
}

void DataForm::readPictures(XmlElement element,
                            const std::vector<std::pair<String, DataFormField*>>& references) {
    if (references.empty()) {
        return;
    }
    // The last field that refers to a picture shows it.
    std::unordered_map<String, DataFormField*> placeholders;
    for (const auto& [reference, field] : references) {
        placeholders[reference] = field;
    }
    // One allowance for the whole form, passed to each picture's reading in turn.
    int pixelsLeft = CaptchaPicture::kMaxPixels;
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.name() != String("data") || child.attribute("xmlns") != String(kBitsOfBinary)) {
            continue;
        }
        // The data element carries the bare id while the field's uri has the scheme in front:
        // cid='a1' answers to "cid:a1".
        const auto found = placeholders.find("cid:" + child.attribute("cid"));
        if (found == placeholders.end() || found->second == nullptr) {
            continue;
        }
        DataFormField* placeholder = found->second;
        // Each placeholder takes the first data of its reference.
        found->second = nullptr;
        CaptchaPicture picture = CaptchaPicture::read(child.text(), pixelsLeft);
        if (picture.image != nullptr) {
            placeholder->setImage(std::move(picture.image));
        } else {
            placeholder->text = picture.refusal;
        }
    }
    // A picture the form refers to and does not carry leaves the user as lost as a refused one.
    for (const auto& [reference, placeholder] : placeholders) {
        // An entry still set here met no data at all. A refused picture had its entry cleared
        // above, so its own reason is not overwritten.
        if (placeholder != nullptr) {
            placeholder->text = CaptchaPicture::missingReason();
        }
    }
}

void DataForm::readLegacyForm(XmlElement query) {
    // Of several instructions, the last one ends up first: they are gathered and put before the rest.
    std::vector<std::unique_ptr<DataFormField>> instructions;
    XmlElement child;
    while (query.nextChild(child)) {
        const String name = child.name();
        // Gathered instructions are not in fields_ yet, so their number is passed along; without
        // it the form could outgrow its limit when they are put in.
        if (name.isEmpty() || !roomForField(static_cast<int>(instructions.size()))) {
            continue;
        }
        if (name == String("instructions")) {
            const XmlDocument document(fixedFieldXml(child.text()));
            instructions.push_back(makeField(document));
            continue;
        }
        // A password is typed into a masked edit, never shown in clear.
        const String type = name == String("password") ? u"text-private" : u"text-single";
        const String escaped = xmlEscape(name);
        // A child <nick>Al</nick> becomes a text-single field with var and label "nick" and the
        // value "Al", and so passes through makeField like a data form's field. submitXml later
        // turns the var back into an element name.
        append("<field type='" + type + "' var='" + escaped + "' label='" + escaped + "'><value>" +
               xmlEscape(child.text()) + "</value></field>");
    }
    // Reverse iterators put the last instruction first: instructions A and B with fields x and y
    // end as B, A, x, y. The move iterators are needed because a unique_ptr cannot be copied.
    fields_.insert(fields_.begin(), std::make_move_iterator(instructions.rbegin()),
                   std::make_move_iterator(instructions.rend()));
    noteWhatWasLeftOut();
}

void DataForm::attachAllControls() {
    for (const auto& field : fields_) {
        if (!field->className.isEmpty()) {
            field->attachControl();
        }
    }
}

// An empty `var` matches the first field without a name, which may be a fixed text or a
// placeholder.
DataFormField* DataForm::findField(const String& var) const {
    for (const auto& field : fields_) {
        if (field->var == var) {
            return field.get();
        }
    }
    return nullptr;
}

// A missing field and an empty value look the same here; use findField to tell them apart.
String DataForm::fieldValue(const String& var) const {
    const DataFormField* field = findField(var);
    return field != nullptr ? field->firstValue() : String();
}

String DataForm::validationError() const {
    for (const auto& field : fields_) {
        // Spaces are trimmed for this test only; submitXml sends the value untrimmed.
        if (field->required && field->firstValue().trim().isEmpty()) {
            return u"Please enter values for all required fields.";
        }
    }
    return String();
}

String DataForm::submitXml() const {
    String out;
    if (legacy_) {
        for (const auto& field : fields_) {
            // Instructions and the note have no var, so this test keeps them out of the reply.
            if (!field->var.isEmpty()) {
                const String name = xmlEscape(field->var);
                out += "<" + name + ">" + xmlEscape(field->firstValue()) + "</" + name + ">";
            }
        }
        // The result is a run of sibling elements without a root, so the caller has to supply the
        // element around them.
        return out;
    }
    out = "<x xmlns='jabber:x:data' type='submit'>";
    for (const auto& field : fields_) {
        if (field->var.isEmpty()) {
            continue;
        }
        // A field without current values still goes out as an empty "field" element, so the server
        // sees its name with no value.
        out += "<field var='" + xmlEscape(field->var) + "'>";
        for (const String& value : field->currentValues()) {
            out += "<value>" + xmlEscape(value) + "</value>";
        }
        out += "</field>";
    }
    return out + "</x>";
}

}  // namespace quorvalen
