/*
 * Checks a registration or recovery form before it is sent and returns the first problem as text,
 * an empty string meaning no objection. The stricter rules here apply only if the form's JID ends
 * with one of the two configured domains; other forms get just the DataForm check. validationError
 * runs the field checks in a fixed order, adds the recovery check in recovery mode and finishes
 * with the DataForm rules. Most checks skip a field that is absent, optional or hidden.
 */
#include "app/RegisterDataForm.h"

#include "base/JidText.h"

namespace quorvalen {

namespace {

const char16_t* const kUserNameCharacters =
    u"Sorry, only letters (a-z), numbers (0-9), and periods (.) are allowed in username";

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

// The order matters: each test relies on the earlier ones to give the most specific message. "ann"
// lacks the '@', "a@b@c" has two, "ann@" has no domain, and only what passes these reaches
// isValidJid.
String emailAddressError(const String& address) {
    const int at = address.indexOf(u"@");
    if (at < 0) {
        return u"Don't forget to include the '@' in email";
    }
    if (address.indexOf(u"@", at + 1) >= 0) {
        return u"Enter an email address with only one '@'";
    }
    if (address.endsWith(u"@")) {
        return u"Enter a domain name after the '@' in email";
    }
    if (!isValidJid(address)) {
        return u"Only letters, numbers, and some special characters are allowed in email";
    }
    return String();
}

RegisterDataForm::RegisterDataForm(const String& title, const String& jid, XmlElement element,
                                   const ServiceEndpoints& endpoints)
    : DataForm(title, jid, element, endpoints) {}

bool RegisterDataForm::fromOwnService() const {
    const String& jid = targetJid();
    const auto endsWithDomain = [&](const String& domain) {
        // An unset domain must not match, since every string ends with the empty one.
        return !domain.isEmpty() && jid.endsWith(domain);
    };
    return endsWithDomain(endpoints().serviceDomain) || endsWithDomain(endpoints().makerDomain);
}

// Returns the field only if the user can see it and has to fill it in; null tells the caller to
// skip its check.
const DataFormField* RegisterDataForm::counting(const String& var) const {
    const DataFormField* field = findField(var);
    return field != nullptr && field->required && field->type != DataFormField::kHidden ? field : nullptr;
}

String RegisterDataForm::userNameError() const {
    const DataFormField* field = counting(u"username");
    if (field == nullptr) {
        return String();
    }
    const String name = field->firstValue().trim();
    if (name.isEmpty()) {
        return u"Please enter username";
    }
    // Both limits are allowed, so 6 and 50 characters pass. The check also guarantees that the
    // first and last characters read below exist.
    if (name.length() < 6 || name.length() > 50) {
        return u"Sorry, your username must be between 6 and 50 characters long";
    }
    if (!isValidUserName(name)) {
        return kUserNameCharacters;
    }
    if (!isAsciiLetter(name.charAt(0))) {
        return u"Sorry, the first character of your username must be an ascii letter (a-z)";
    }
    const char16_t last = name.charAt(name.length() - 1);
    if (!isAsciiLetter(last) && !isAsciiDigit(last)) {
        return u"Sorry, the last character of your username must be an ascii letter (a-z) or number (0-9)";
    }
    return String();
}

// Applies only when both fields are present and required. Values are compared untrimmed, so a
// trailing space in one of them counts as a difference.
String RegisterDataForm::passwordError() const {
    const DataFormField* password = findField(u"password");
    const DataFormField* verify = findField(u"verify");
    if (password == nullptr || verify == nullptr || !password->required || !verify->required) {
        return String();
    }
    const String p = password->firstValue();
    if (p.isEmpty()) {
        return u"Please enter password";
    }
    if (p != verify->firstValue()) {
        return u"Passwords do not match";
    }
    return String();
}

String RegisterDataForm::emailError() const {
    const DataFormField* field = counting(u"email");
    if (field == nullptr) {
        return String();
    }
    const String address = field->firstValue().trim();
    return address.isEmpty() ? String(u"Please enter email") : emailAddressError(address);
}

// Unlike the other checks, this one ignores the required flag: either a user name or an email is
// enough, but whatever is filled in must be well formed.
String RegisterDataForm::recoveryError() const {
    const DataFormField* name = findField(u"username");
    if (name == nullptr) {
        name = findField(u"xxx_username");
    }
    const DataFormField* address = findField(u"email");
    if (name == nullptr || address == nullptr) {
        return String();
    }
    const String u = name->firstValue().trim();
    const String e = address->firstValue().trim();
    // Only the node part is tested, so a full address may be entered as the user name.
    if (!u.isEmpty() && !isValidUserName(jidNode(u))) {
        return kUserNameCharacters;
    }
    if (u.isEmpty() && e.isEmpty()) {
        return u"Please enter username or recovery email";
    }
    return e.isEmpty() ? String() : emailAddressError(e);
}

String RegisterDataForm::validationError() const {
    if (!fromOwnService()) {
        return DataForm::validationError();
    }
    // All three checks run before the loop starts; the list order decides which message is shown
    // first.
    for (const String& error : {userNameError(), passwordError(), emailError()}) {
        if (!error.isEmpty()) {
            return error;
        }
    }
    // If "phone" exists but is optional or hidden, "telephone" is not consulted.
    const DataFormField* phone = findField(u"phone") != nullptr ? counting(u"phone") : counting(u"telephone");
    if (phone != nullptr && phone->firstValue().trim().isEmpty()) {
        return u"Please enter your mobile number";
    }
    const DataFormField* captcha = counting(u"ocr");
    if (captcha != nullptr && captcha->firstValue().trim().isEmpty()) {
        return u"Please enter CAPTCHA";
    }
    if (recoveryMode) {
        const String error = recoveryError();
        if (!error.isEmpty()) {
            return error;
        }
    }
    return DataForm::validationError();
}

}  // namespace quorvalen
