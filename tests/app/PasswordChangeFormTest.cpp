/*
 * Checks how a password-change form is read from a server's registration answer, and what
 * validation and submission make of the new password and its repeat. Each case goes through
 * `readForm`, which parses the XML, builds the form and attaches its controls. The tests then type
 * into the controls and ask for the error message or the XML to send. A fresh form per case keeps
 * typed text from reaching the next one.
 */
#include "support/StringPrinter.h"

#include "app/PasswordChangeForm.h"
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quorvalen;

namespace {

const ServiceEndpoints kEndpoints;  // the own service is quorvalen.example

/// What Prosody sends a signed-in user who asks for the registration form.
const char16_t* const kProsodyForm =
    u"<query xmlns='jabber:iq:register'><registered/><username>alice</username>"
    u"<password/><instructions>Choose a password</instructions></query>";

std::unique_ptr<PasswordChangeForm> readForm(const String& xml, const String& jid = u"example.test") {
    // The parsed document ends with this function, so the returned form must not depend on it any
    // more.
    const XmlDocument element(xml);
    auto form = std::make_unique<PasswordChangeForm>(String(u"Change password"), jid, element, kEndpoints);
    form->attachAllControls();
    return form;
}

/// "var:type:label" of every field, in order.
std::vector<String> outline(const DataForm& form) {
    std::vector<String> out;
    for (int i = 0; i < form.fieldCount(); ++i) {
        const DataFormField& field = form.field(i);
        // The repeat field has no name of its own, so its line starts with a colon: ":9:Repeat new
        // password".
        out.push_back(field.var + ":" + String::number(field.type) + ":" + field.label);
    }
    return out;
}

TEST(PasswordChangeFormTest, ShowsReadableFieldsAndTheNewPasswordTwiceButNotTheRegisteredFlag) {
    struct Case {
        const char16_t* name;
        String xml;
        std::vector<String> outline;
    };
    // A label from the server wins over the built-in one: "Choose a password" replaces "New
    // password", while the unlabelled `old_password` becomes "Current password". The repeat comes
    // directly after `password`, not at the end of the form, and `old_password` gets none. The
    // empty legacy `registered` element makes no field, but a boolean data-form field of that name
    // is kept.
    const Case cases[] = {
        {u"Prosody's legacy answer",
         kProsodyForm,
         {u":2:", u"username:10:User name", u"password:9:New password", u":9:Repeat new password"}},
        {u"a data form with its own labels",
         u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' type='form'>"
         u"<field type='hidden' var='FORM_TYPE'><value>jabber:iq:register:changepassword</value></field>"
         u"<field type='text-single' var='username' label='Account'/>"
         u"<field type='text-private' var='old_password'/>"
         u"<field type='text-private' var='password' label='Choose a password'/>"
         u"<field type='boolean' var='registered' label='Keep me registered'/></x></query>",
         {u"FORM_TYPE:3:", u"username:10:Account", u"old_password:9:Current password",
          u"password:9:Choose a password", u":9:Repeat new password", u"registered:1:"}},
        {u"no password asked",
         u"<query xmlns='jabber:iq:register'><registered/><email/></query>",
         {u"email:10:E-mail address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        const auto form = readForm(c.xml);
        EXPECT_EQ(outline(*form), c.outline);
    }

    // The repeat and the flag are never sent; the rest goes as the server named it.
    const auto form = readForm(kProsodyForm);
    // This must stop the test on failure, because the pointer is dereferenced below.
    ASSERT_NE(form->repeatField(), nullptr);
    form->findField(u"password")->control.text = u"n3w pass";
    form->repeatField()->control.text = u"n3w pass";
    EXPECT_EQ(form->validationError(), String());
    EXPECT_EQ(form->submitXml(), String(u"<username>alice</username><password>n3w pass</password>"));
    // A form that asks for no password has no repeat field, so callers have to expect null here.
    EXPECT_EQ(readForm(cases[2].xml)->repeatField(), nullptr);
}

TEST(PasswordChangeFormTest, AnEmptyOrMistypedNewPasswordKeepsTheFormOpen) {
    struct Case {
        const char16_t* password;
        const char16_t* repeat;
        const char16_t* message;
    };
    // The new password is tested for being empty before the two are compared, so an empty password
    // with the repeat "n3w" asks for a password and does not report a mismatch. A single space
    // counts as a password.
    const Case cases[] = {
        {u"", u"", u"Please enter password"},
        {u"", u"n3w", u"Please enter password"},
        {u"n3w pass", u"n3w pas", u"Passwords do not match"},
        {u"n3w pass", u"", u"Passwords do not match"},
        {u" n3w pass", u"n3w pass", u"Passwords do not match"},  // passwords are not trimmed
        {u"n3w pass", u"n3w pass", u""},
        {u" ", u" ", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.password).toUtf8() + "|" + String(c.repeat).toUtf8());
        const auto form = readForm(kProsodyForm);
        form->findField(u"password")->control.text = c.password;
        form->repeatField()->control.text = c.repeat;
        EXPECT_EQ(form->validationError(), String(c.message));
    }
    // The form's own required fields still count once the passwords agree.
    const auto required = readForm(
        u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data'><field type='text-private' "
        u"var='old_password'>"
        u"<required/></field><field type='text-private' var='password'><required/></field></x></query>");
    // Both password entries agree, so the remaining message can only come from `old_password`,
    // which is required and left empty.
    required->findField(u"password")->control.text = u"n3w";
    required->repeatField()->control.text = u"n3w";
    EXPECT_EQ(required->validationError(), String(u"Please enter values for all required fields."));
}

}  // namespace
