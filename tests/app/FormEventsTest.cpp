/*
 * Drives a password change through FormEvents with fakes for the connection, the dialogs, the
 * login panel and the host window. A change starts with a request for the registration form; the
 * server's form is filled by a scripted dialog and submitted, and the new password is held until
 * the server confirms it. The tests follow that path to its end and also break it off at each
 * stage: refusal, cancel, new session, lost connection, or an answer from the wrong address. The
 * fakes share the fixture's state, so a script can change the host while the form is open.
 */
#include "ConnectionFakes.h"
#include "support/StringPrinter.h"

#include "app/DataForm.h"
#include "app/FormDialogs.h"
#include "app/FormEvents.h"
#include "data/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quorvalen;

namespace {

/// Records the registration requests besides the other calls.
class RegisterConnection : public FakeConnection {
public:
    // Returning true reports the request as sent, so the change goes on to wait for an answer.
    bool requestRegisterForm(const String& jid) override {
        requested.push_back(jid);
        return true;
    }
    bool submitRegisterForm(const String& jid, const String& payload) override {
        submitted.push_back({jid, payload});
        return true;
    }
    struct Submit {
        String jid;
        String payload;
    };
    std::vector<String> requested;
    std::vector<Submit> submitted;
};

/// Fills the form as scripted and records the boxes.
class ScriptedFormDialogs : public FormDialogs {
public:
    // Returns what the dialog would: 1 submits, 2 cancels, -1 means no dialog could be shown.
    // Without a script it cancels.
    int runForm(DataForm& form) override {
        ++forms;
        caption = form.caption();
        repeatAsked = false;
        // The server's form has a single password field, so finding this label shows that a second
        // entry was added on the client's side. The flag is reset on each run and does not carry
        // over from an earlier form.
        for (int i = 0; i < form.fieldCount(); ++i) {
            repeatAsked = repeatAsked || (form.field(i).type == DataFormField::kTextPrivate &&
                                          form.field(i).label == String(u"Repeat new password"));
        }
        // Done before the script runs, because the script types into the fields' controls.
        form.attachAllControls();
        return fill ? fill(form) : 2;
    }
    void errorBox(const String& text, const String& title) override { errors.push_back(title + ": " + text); }
    void infoBox(const String& text, const String& title) override { infos.push_back(title + ": " + text); }

    std::function<int(DataForm&)> fill;
    int forms = 0;
    String caption;
    bool repeatAsked = false;
    std::vector<String> errors;
    std::vector<String> infos;
};

class PasswordPanel : public FakeLoginPanel {
public:
    void setPassword(const String& text) override { password = text; }
    // A marker no test sets as a password, so a panel that was left alone can be told from one
    // that was given a text.
    String password = u"(untouched)";
};

class RecordingFormHost : public FormHost {
public:
    // Reads the member on each call, so a test that clears it while the form is open is seen by
    // the next caller.
    XmppConnectionPort* formConnection() const override { return connection; }
    LoginPanelView* formLoginPanel() const override { return panel; }
    void raiseMainWindow() override { ++raised; }
    void openPersonalPage(const String& url) override { pages.push_back(url); }

    XmppConnectionPort* connection = nullptr;
    LoginPanelView* panel = nullptr;
    int raised = 0;
    std::vector<String> pages;
};

/// What Prosody sends a signed-in user who asks for the registration form.
const XmlDocument kProsodyForm(
    String(u"<query xmlns='jabber:iq:register'><registered/><username>alice</username>"
           u"<password/><instructions>Choose a password</instructions></query>"));

class FormEventsTest : public ::testing::Test {
protected:
    FormEventsTest() {
        settings.password = u"old";
        settings.rememberPassword = true;
        host.connection = &connection;
        host.panel = &panel;
        FormServices services;
        services.settings = &settings;
        // The comma expression counts the save and then returns 0.
        services.saveSettings = [this] { return ++saves, 0; };
        // Text 211 is the message expected for a conflict. Other ids give an empty string, so the
        // remaining expected texts are the ones that appear without a language file.
        services.langString = [](int n) { return n == 211 ? String(u"Username already exists!") : String(); };
        services.dialogs = &dialogs;
        // FormEvents works on the fixture's members through pointers and the host reference. It is
        // declared last among them and so destroyed first.
        events = std::make_unique<FormEvents>(services, host);
        // The default script enters the new password and submits; a test that needs another
        // outcome replaces it.
        dialogs.fill = [](DataForm& form) {
            form.findField(u"password")->control.text = u"n3w pass";
            return 1;
        };
    }

    /// Starts a change and answers it with Prosody's form.
    void changeTo() {
        // The order matters: a registration form that arrives with no change pending opens no
        // password dialog.
        events->startPasswordChange();
        events->onRegisterForm(u"example.test", kProsodyForm);
    }

    Settings settings;
    int saves = 0;
    RegisterConnection connection;
    PasswordPanel panel;
    ScriptedFormDialogs dialogs;
    RecordingFormHost host;
    std::unique_ptr<FormEvents> events;
};

TEST_F(FormEventsTest, AnAcceptedChangeBecomesThePasswordAndIsRememberedWhenAsked) {
    events->startPasswordChange();
    EXPECT_TRUE(events->changePasswordPending());
    ASSERT_EQ(connection.requested, std::vector<String>{u"example.test"});
    events->onRegisterForm(u"example.test", kProsodyForm);
    EXPECT_EQ(host.raised, 1);
    EXPECT_EQ(dialogs.caption, String(u"Change password"));
    // Asserted because the next lines index the first submission.
    ASSERT_EQ(connection.submitted.size(), 1u);
    EXPECT_EQ(connection.submitted[0].jid, String(u"example.test"));
    // The registered flag is no field: only the user name and the new password go back.
    EXPECT_EQ(connection.submitted[0].payload,
              String(u"<username>alice</username><password>n3w pass</password>"));
    EXPECT_TRUE(dialogs.repeatAsked) << "the new password is entered twice";
    EXPECT_TRUE(events->holdsNewPassword());
    EXPECT_EQ(settings.password, String(u"old"));  // nothing changes before the server agrees

    // The server's consent is the point where the held password moves into the settings, is saved,
    // reaches the login panel and is announced.
    events->onRegisterSubmitOk(u"example.test");
    EXPECT_FALSE(events->changePasswordPending());
    EXPECT_FALSE(events->holdsNewPassword());
    EXPECT_EQ(settings.password, String(u"n3w pass"));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(panel.password, String(u"n3w pass"));
    EXPECT_EQ(dialogs.infos, std::vector<String>{u"Success: Password has been changed"});

    // A later confirmation is the browser's.
    events->onRegisterSubmitOk(u"example.test");
    // The first confirmation ended the change, so the second one neither shows a box nor saves.
    EXPECT_EQ(dialogs.infos.size(), 1u);
    EXPECT_EQ(saves, 1);
}

// With remembering off, the accepted password still replaces the one in memory, but nothing is
// saved and the login panel keeps its text.
TEST_F(FormEventsTest, WithoutRememberThePasswordServesTheSessionOnly) {
    settings.rememberPassword = false;
    changeTo();
    events->onRegisterSubmitOk(u"example.test");
    EXPECT_EQ(settings.password, String(u"n3w pass"));  // a reconnect signs in with it
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(panel.password, String(u"(untouched)"));
    EXPECT_EQ(dialogs.infos.size(), 1u);
}

TEST_F(FormEventsTest, ARefusedChangeShowsTheServersReasonAndKeepsThePassword) {
    struct Case {
        const char16_t* name;
        bool submitted;  ///< refused after the submission, else the form request itself
        const char16_t* error;
        const char16_t* box;
    };
    // The box lists the code if there is one, the condition, the server's text and the address.
    // The 503 case has no text, which leaves an empty line before example.test. A conflict shows
    // the language text instead.
    const Case cases[] = {
        {u"a weak password", true,
         u"<error type='modify'><not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         u"<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Password too weak</text></error>",
         u"Error: [not-acceptable]\nPassword too weak\nexample.test"},
        {u"a conflict", true,
         u"<error code='409'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         u"Error: Username already exists!"},
        {u"no registration here", false,
         u"<error code='503'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         u"Error: [503] [service-unavailable]\n\nexample.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        // The fixture is shared by the cases, so the boxes of the previous one are cleared first.
        dialogs.errors.clear();
        events->startPasswordChange();
        if (c.submitted) {
            events->onRegisterForm(u"example.test", kProsodyForm);
        }
        events->onRegisterError(u"example.test", XmlDocument(String(c.error)));
        EXPECT_EQ(dialogs.errors, std::vector<String>{c.box});
        EXPECT_FALSE(events->changePasswordPending());
        EXPECT_FALSE(events->holdsNewPassword());
        // A confirmation that comes after the refusal must find nothing held, or the rejected
        // password would be taken over.
        events->onRegisterSubmitOk(u"example.test");
        EXPECT_EQ(settings.password, String(u"old"));
        EXPECT_TRUE(dialogs.infos.empty());
    }
}

// Answers from another domain, and from a user at the right domain, are ignored without ending the
// change. The real answer can therefore still arrive afterwards.
TEST_F(FormEventsTest, OnlyTheDomainAskedTakesPartInAChange) {
    events->startPasswordChange();
    events->onRegisterForm(u"evil.example", kProsodyForm);
    events->onRegisterForm(u"mallory@example.test", kProsodyForm);
    events->onRegisterError(u"evil.example", XmlDocument(String(u"<error code='500'/>")));
    events->onRegisterSubmitOk(u"evil.example");
    EXPECT_EQ(dialogs.forms, 0);
    EXPECT_TRUE(connection.submitted.empty());
    EXPECT_TRUE(dialogs.errors.empty() && dialogs.infos.empty());
    EXPECT_TRUE(events->changePasswordPending());

    // The domain is compared without regard to case, so this spelling counts as the one that was
    // asked.
    events->onRegisterForm(u"EXAMPLE.test", kProsodyForm);
    ASSERT_EQ(connection.submitted.size(), 1u);
    // Now a password is waiting for consent, and a confirmation from elsewhere must neither
    // install nor discard it.
    events->onRegisterSubmitOk(u"evil.example");
    EXPECT_EQ(settings.password, String(u"old"));
    EXPECT_TRUE(events->holdsNewPassword());
}

TEST_F(FormEventsTest, CancellingOrANewSessionEndsTheChangeUnsent) {
    struct Case {
        const char16_t* name;
        std::function<int(DataForm&)> fill;
    };
    // The last two scripts return 1 as if the user had submitted. Nothing may be sent all the
    // same, so the session and the connection have to be looked at again after the dialog closes.
    const Case cases[] = {
        {u"cancel", [](DataForm&) { return 2; }},
        {u"no dialog", [](DataForm&) { return -1; }},
        {u"a new sign-in while the form is open",
         [this](DataForm& form) {
             form.findField(u"password")->control.text = u"n3w";
             // Runs while onRegisterForm is still waiting for the dialog, so the change ends
             // underneath its own caller.
             events->resetSession();
             return 1;
         }},
        {u"the connection gone while the form is open",
         [this](DataForm&) {
             host.connection = nullptr;
             return 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.name).toUtf8());
        // The last case clears the connection, so each round sets it anew and does not depend on
        // the order of the table.
        host.connection = &connection;
        dialogs.fill = c.fill;
        changeTo();
        EXPECT_FALSE(events->changePasswordPending());
        EXPECT_FALSE(events->holdsNewPassword());
        EXPECT_TRUE(connection.submitted.empty());
        // A form that comes afterwards is no longer the change's.
        const int shown = dialogs.forms;
        events->onRegisterForm(u"example.test", kProsodyForm);
        EXPECT_EQ(dialogs.forms, shown);
    }
    events->resetSession();
    host.connection = nullptr;
    events->startPasswordChange();  // signed off: nothing to ask
    EXPECT_FALSE(events->changePasswordPending());
}

TEST_F(FormEventsTest, TheOwnServiceMayAnswerWithItsPersonalPage) {
    // The domain asked is the part of this address after the @, which is why the answer below
    // comes from quorvalen.example.
    connection.bareJid = u"alice@quorvalen.example";
    events->startPasswordChange();
    events->onRegisterForm(
        u"quorvalen.example",
        XmlDocument(
            String(u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data'>"
                   u"<field var='page' auto='yes'><value>https://www.quorvalen.example/pw</value></field>"
                   u"</x></query>")));
    // The address in the page field is opened in place of a dialog, and the change ends there
    // because no password is entered here.
    EXPECT_EQ(host.pages, std::vector<String>{u"https://www.quorvalen.example/pw"});
    EXPECT_EQ(dialogs.forms, 0);
    EXPECT_FALSE(events->changePasswordPending());
}

}  // namespace
