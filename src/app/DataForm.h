#pragma once

#include "app/CaptchaPicture.h"
#include "app/DataFormField.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/XmlElement.h"

#include <memory>
#include <vector>

namespace quorvalen {

/// A form a server sent, read into fields, and the XML that submits it. It reads a `jabber:x:data` form
/// (also one inside a "captcha" element, which is preferred), or else a legacy `jabber:iq:register` or
/// `jabber:iq:search` query whose plain children become text fields (a "password" child a masked one);
/// CAPTCHA pictures come from `urn:xmpp:bob` data that a field's `urn:xmpp:media-element` refers to, and are
/// shown in an empty fixed field placed before the answer field.
///
/// A field marked auto='yes' with a value ends the form: that value is the service's personal page, which
/// the caller opens instead of showing a dialog. Only a form from the own service's domain (or a host under
/// it) with an https address may do that; elsewhere such a field is an ordinary one, since a page opened
/// from any server's form would let any server open pages on the user's desktop.
///
/// The dialog (a `DataFormDialog` of the dialogs library) shows the fields, puts the user's entries into
/// each field's control state, and asks `validationError` before it closes with OK; the caller then reads
/// `submitXml`.
///
/// Any server the user browses may send a form, so what a form costs is bounded: it keeps at most
/// `kMaxFields` fields and `kMaxOptions` list options, decodes pictures of `CaptchaPicture::kMaxPixels`
/// together, and shows texts up to `kMaxTextLength` and `kMaxShownText` characters. What is past those limits
/// is left out (not shown, not checked, not sent) or cut short (an edit's value is sent as it is shown), and
/// a fixed text at the top of the form tells the user how much.
///
/// Thread: any, one at a time (in the program, the UI thread). Ownership: owns its fields and pictures.
/// Errors: absent parts read as empty; a CAPTCHA picture that is missing or refused leaves its placeholder
/// saying why, in words for the user.
class DataForm {
public:
    /// The most fields a form keeps, its instructions, CAPTCHA placeholders and hidden fields counted. The
    /// dialog names field i's control 100 + i and its label 700 + i, below the separator's 944.
    static constexpr int kMaxFields = 200;
    /// The most list options a form keeps, over all its lists.
    static constexpr int kMaxOptions = 1000;
    /// The most characters of one text the dialog shows (a label, a fixed text, an edit's initial value),
    /// and of all of them together: Qt lays a text out whole, and a long word costs more than its length.
    static constexpr int kMaxTextLength = 4000;
    static constexpr int kMaxShownText = 8000;

    /// Reads the form that `element` (the query, command or stanza element) carries; `title` is the caption
    /// unless the form has a title of its own; `jid` is where it came from and where it goes back.
    DataForm(const String& title, const String& jid, XmlElement element, const ServiceEndpoints& endpoints);
    virtual ~DataForm();
    DataForm(const DataForm&) = delete;
    DataForm& operator=(const DataForm&) = delete;

    /// The message that keeps the form from being submitted with its current values, or "" when it may go:
    /// "Please enter values for all required fields." when a required field's first value is empty or only
    /// spaces.
    virtual String validationError() const;

    /// The payload to submit: for a legacy form one element per named field holding its first value, else a
    /// `jabber:x:data` submit form with every value of every named field. Everything is escaped.
    String submitXml() const;

    /// Marks every field's control as made, with its initial state (what a dialog does when it opens; also
    /// lets a form be submitted unchanged without one).
    void attachAllControls();

    const String& caption() const { return caption_; }
    const String& targetJid() const { return jid_; }
    bool legacy() const { return legacy_; }
    /// The personal page an auto='yes' field named; when not empty the form ended there and has no dialog.
    const String& personalPage() const { return personalPage_; }

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    DataFormField& field(int index) const { return *fields_[static_cast<std::size_t>(index)]; }
    /// The first field whose var is exactly `var`; null for none.
    DataFormField* findField(const String& var) const;
    /// The first current value of that field; "" when there is none.
    String fieldValue(const String& var) const;

protected:
    const ServiceEndpoints& endpoints() const { return endpoints_; }
    /// Puts a field made from the XML of a `field` element at index (clamped to the ends); returns it.
    DataFormField* insertField(int index, const String& fieldXml);
    void removeField(int index);

private:
    void readDataForm(XmlElement x, XmlElement element);
    void readLegacyForm(XmlElement query);
    /// True when the field ended the form with a personal page.
    bool endsWithPersonalPage(XmlElement element);
    void readPictures(XmlElement element, const std::vector<std::pair<String, DataFormField*>>& references);
    /// False, counting the element as left out, when the form holds as many fields as it may, with the
    /// fields still waiting to be put in.
    bool roomForField(int waiting = 0);
    DataFormField* append(const String& fieldXml);
    DataFormField* appendField(XmlElement element);
    /// The field of the element, its shown texts cut to what the form may still show.
    std::unique_ptr<DataFormField> makeField(XmlElement element);
    /// Puts the text that says what was left out at the top of the form.
    void noteWhatWasLeftOut();

    String caption_;
    String jid_;
    ServiceEndpoints endpoints_;
    bool legacy_ = false;
    String personalPage_;
    std::vector<std::unique_ptr<DataFormField>> fields_;
    int fieldsLeftOut_ = 0;
    int optionsKept_ = 0;
    int optionsLeftOut_ = 0;
    int textBudget_ = kMaxShownText;
    int textsCut_ = 0;
};

}  // namespace quorvalen
