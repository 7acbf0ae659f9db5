/*
 * Exercises the checks a registration form makes on its entries, and the box text made from a
 * server's error element. `formWith` writes a list of entries into a data form, so a form case
 * needs only a server JID, the entries and the one message expected from `validationError`. The
 * same helper switches recovery mode on, where different rules apply to the name and the address.
 * The error test needs no form: it parses each element and compares the complete text.
 */
#include "support/StringPrinter.h"

#include "app/RegisterDataForm.h"
#include "app/StanzaErrorText.h"
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quorvalen;

namespace {

const ServiceEndpoints kEndpoints;  // quorvalen.example, maker halvermoss.example
const String kOwn = u"quorvalen.example";
const String kRequiredFields = u"Please enter values for all required fields.";
const String kUserNameCharacters =
    u"Sorry, only letters (a-z), numbers (0-9), and periods (.) are allowed in username";

// Cases fill this by position, so the order of the members matters. `required` is more than
// decoration: outside recovery mode the own service's rules pass over optional fields, and several
// cases depend on that.
struct Entry {
    const char16_t* var;
    const char16_t* value;
    bool required = true;
    const char16_t* type = u"text-single";
};

/// A form with these fields, their controls holding the values.
std::unique_ptr<RegisterDataForm> formWith(const String& jid, const std::vector<Entry>& entries,
                                           bool recovery = false) {
    String xml = u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data'>";
    // Names and values go into the XML unescaped, so a case must not contain markup characters
    // such as & or <. Spaces around a value have to survive the parsing, or the password case with
    // " secret" would no longer be a mismatch.
    for (const Entry& entry : entries) {
        xml += "<field type='" + String(entry.type) + "' var='" + String(entry.var) + "'>";
        xml += entry.required ? "<required/>" : "";
        xml += "<value>" + String(entry.value) + "</value></field>";
    }
    xml += "</x></query>";
    const XmlDocument element(xml);
    auto form = std::make_unique<RegisterDataForm>(String(u"Register"), jid, element, kEndpoints);
    form->attachAllControls();
    // The mode is set after the form was built, so it has to take effect when the form is
    // validated, not when the fields are read.
    form->recoveryMode = recovery;
    return form;
}

// The defaults are valid, so a case that changes one argument can fail only for that reason. The
// later e-mail cases pass "s" for both passwords, which also shows that no minimum password length
// is checked here.
std::vector<Entry> signUp(const char16_t* username, const char16_t* password = u"secret",
                          const char16_t* verify = u"secret", const char16_t* email = u"bob@example.test") {
    return {{u"username", username},
            {u"password", password, true, u"text-private"},
            {u"verify", verify, true, u"text-private"},
            {u"email", email}};
}

TEST(RegisterDataFormTest, TheOwnServiceChecksEachEntryWithItsMessage) {
    struct Case {
        const char16_t* name;
        String jid;
        std::vector<Entry> entries;
        String message;
    };
    // These lie on both sides of the upper limit: 50 characters pass and 51 do not. The entries
    // keep bare pointers into the two strings, so both must outlive `cases`.
    const String fifty(std::u16string(50, u'a'));
    const String fiftyOne(std::u16string(51, u'a'));
    // The names that test one character rule have seven characters, so the length rule cannot
    // answer first: "bob by1" reaches the character check, "1bobbyx" the first-letter check and
    // "bobbyx." the last-character check. Names are trimmed before they are judged: three spaces
    // count as empty, and " Bobby.1 " passes although it begins with a space.
    const Case cases[] = {
        {u"another server: only the required fields", u"jabber.example.test", signUp(u""), kRequiredFields},
        {u"another server: no user-name rules", u"jabber.example.test", signUp(u"1"), u""},
        {u"empty name", kOwn, signUp(u"   "), u"Please enter username"},
        {u"five characters", kOwn, signUp(u"bobby"),
         u"Sorry, your username must be between 6 and 50 characters long"},
        {u"51 characters", kOwn, signUp(fiftyOne.units().c_str()),
         u"Sorry, your username must be between 6 and 50 characters long"},
        {u"50 characters", kOwn, signUp(fifty.units().c_str()), u""},
        {u"a space inside", kOwn, signUp(u"bob by1"), kUserNameCharacters},
        {u"a digit first", kOwn, signUp(u"1bobbyx"),
         u"Sorry, the first character of your username must be an ascii letter (a-z)"},
        {u"a period last", kOwn, signUp(u"bobbyx."),
         u"Sorry, the last character of your username must be an ascii letter (a-z) or number (0-9)"},
        {u"capital, period, final digit, spaces around", kOwn, signUp(u" Bobby.1 "), u""},
        {u"a JID merely ending in the domain", u"evilquorvalen.example", signUp(u"bobby"),
         u"Sorry, your username must be between 6 and 50 characters long"},
        {u"the maker's domain", u"reg.halvermoss.example", signUp(u"bobby"),
         u"Sorry, your username must be between 6 and 50 characters long"},
        {u"a hidden name is not checked", kOwn, {{u"username", u"x", true, u"hidden"}}, u""},
        {u"an optional name is not checked", kOwn, {{u"username", u"x", false}}, u""},
        {u"no password", kOwn, signUp(u"bobby12", u"", u""), u"Please enter password"},
        {u"passwords are not trimmed", kOwn, signUp(u"bobby12", u"secret", u" secret"),
         u"Passwords do not match"},
        {u"an optional verify skips the password rule",
         kOwn,
         {{u"password", u"a"}, {u"verify", u"b", false}},
         u""},
        {u"no e-mail", kOwn, signUp(u"bobby12", u"s", u"s", u" "), u"Please enter email"},
        {u"no @", kOwn, signUp(u"bobby12", u"s", u"s", u"bob.example.test"),
         u"Don't forget to include the '@' in email"},
        {u"two @", kOwn, signUp(u"bobby12", u"s", u"s", u"bob@x@example.test"),
         u"Enter an email address with only one '@'"},
        {u"ends with @", kOwn, signUp(u"bobby12", u"s", u"s", u"bob@"),
         u"Enter a domain name after the '@' in email"},
        {u"a space in the user part", kOwn, signUp(u"bobby12", u"s", u"s", u"bo b@example.test"),
         u"Only letters, numbers, and some special characters are allowed in email"},
        {u"a leading space is trimmed", kOwn, signUp(u"bobby12", u"s", u"s", u" bob+x@example.test"), u""},
        {u"no mobile number", kOwn, {{u"phone", u" "}}, u"Please enter your mobile number"},
        {u"telephone when there is no phone",
         kOwn,
         {{u"telephone", u""}},
         u"Please enter your mobile number"},
        {u"an optional phone hides telephone",
         kOwn,
         {{u"phone", u"", false}, {u"telephone", u""}},
         kRequiredFields},
        {u"no CAPTCHA answer", kOwn, {{u"ocr", u" "}}, u"Please enter CAPTCHA"},
        {u"then the required fields", kOwn, {{u"username", u"bobby12"}, {u"nick", u""}}, kRequiredFields},
    };
    // A specific message comes before the general one, so an empty required name asks for a user
    // name. `telephone` is looked at only when the form has no `phone`; even an optional `phone`
    // suppresses that check, and the empty required `telephone` is then caught by the general
    // rule.
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        EXPECT_EQ(formWith(c.jid, c.entries)->validationError(), c.message);
    }
}

TEST(RegisterDataFormTest, RecoveryTakesANameOrAnAddress) {
    struct Case {
        const char16_t* name;
        std::vector<Entry> entries;
        String message;
    };
    // All fields here are optional, since in recovery either entry will do. The name may be in
    // `username` or `xxx_username`. A full address is accepted as a name, but the part before its
    // '@' must still use permitted characters. The six-character minimum does not apply: "bob"
    // passes as a name, and that case fails only on its unfinished address.
    const Case cases[] = {
        {u"only a valid address",
         {{u"xxx_username", u"", false}, {u"email", u"bob@example.test", false}},
         u""},
        {u"neither",
         {{u"xxx_username", u" ", false}, {u"email", u"", false}},
         u"Please enter username or recovery email"},
        {u"a full address as the name",
         {{u"username", u"bob@quorvalen.example", false}, {u"email", u"", false}},
         u""},
        {u"a bad name before the @",
         {{u"username", u"bo b@quorvalen.example", false}, {u"email", u"", false}},
         kUserNameCharacters},
        {u"an address without a domain",
         {{u"xxx_username", u"bob", false}, {u"email", u"bob@", false}},
         u"Enter a domain name after the '@' in email"},
        {u"without the address field the rule is skipped", {{u"xxx_username", u"", false}}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        EXPECT_EQ(formWith(kOwn, c.entries, true)->validationError(), c.message);
        // The same entries must give no message with the mode off. This shows that the error came
        // from the recovery rules and not from the ordinary checks, which skip optional fields.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(formWith(kOwn, c.entries, false)->validationError(), String()) << "recovery mode only";
        }
    }
}

TEST(StanzaErrorTextTest, ErrorElementsBecomeTheBoxText) {
    const StanzaErrorTexts texts{u"Username already exists!", u"help@quorvalen.example"};
    // Begins with a space because it is pasted straight after an element name, as in "<conflict" +
    // cond + "/>".
    const String cond = u" xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'";
    struct Case {
        const char16_t* name;
        String error;
        StanzaErrorSource source;
        String text;
    };
    // The source decides only some texts. The same conflict element gives "Username already
    // exists!" for an account request and the general form for another request, whereas
    // wrong-email has its own text even for the latter.
    const auto account = StanzaErrorSource::AccountRequest;
    const auto other = StanzaErrorSource::OtherRequest;
    // The general form is the code and the condition in brackets, then the server's text and the
    // host on lines of their own. Without a text its line stays empty, hence the two line breaks
    // after [conflict]. Recognised conditions replace all of this and leave out the host. The
    // condition not-acceptable shows both results: the CAPTCHA sentence stands alone, while
    // "Password too weak" is put into the general form.
    const Case cases[] = {
        {u"conflict, whatever the code", "<error code='409' type='cancel'><conflict" + cond + "/></error>",
         account, u"Username already exists!"},
        {u"conflict of a search", "<error code='409' type='cancel'><conflict" + cond + "/></error>", other,
         u"[409] [conflict]\n\nhost.example"},
        {u"the service's conditions", "<error code='406'><wrong-email" + cond + "/></error>", other,
         u"Incorrect email address"},
        {u"wrong user name", "<error><wrong-username" + cond + "/></error>", account,
         u"Incorrect symbols in username"},
        {u"mismatch", "<error><password-mismatch" + cond + "/></error>", account, u"Passwords do not match"},
        {u"recovery address unknown", "<error><recovery-email-not-found" + cond + "/></error>", account,
         u"Recovery email not found\n\nAny trouble - please email us to help@quorvalen.example"},
        {u"the CAPTCHA text alone",
         "<error code='406' type='modify'><not-acceptable" + cond + "/><text" + cond +
             ">The CAPTCHA verification has failed</text></error>",
         account, u"The CAPTCHA verification has failed"},
        {u"a code only", u"<error code='500'/>", account, u"[500] \nhost.example"},
        {u"an unlisted condition with a text",
         "<error type='modify'><not-acceptable" + cond + "/><text" + cond +
             ">Password too weak</text></error>",
         account, u"[not-acceptable]\nPassword too weak\nhost.example"},
        {u"a condition of another namespace is skipped",
         "<error code='400'><bad xmlns='urn:example'/><bad-request" + cond + "/></error>", account,
         u"[400] [bad-request]\n\nhost.example"},
        {u"an old error's own text", u"<error code='401'>Not authorized</error>", account,
         u"[401] Not authorized\n\nhost.example"},
        {u"nothing at all", u"", account, u"\nhost.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        // The last case parses an empty string, and the result must still be usable as an error
        // element without code, condition or text.
        const XmlDocument error(c.error);
        EXPECT_EQ(getStanzaErrorText(u"host.example", error, texts, c.source), c.text);
    }
}

}  // namespace
