// Registering an account and recovering a password through the controller: the login panel's links, the
// server prompt, the server's forms in scripted dialogs, the two connections of each flow as a recording
// connector sees them, and the server's answers arriving through the connection's slots.
#include "ConnectionFakes.h"
#include "OwnStatusFixture.h"

#include "app/AccountDialogs.h"
#include "app/DataForm.h"
#include "app/FormDialogs.h"
#include "app/RegisterDataForm.h"
#include "app/WebPageView.h"
#include "data/ServerAddressList.h"
#include "data/TempConfigFolder.h"

#include <functional>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

using Lines = std::vector<std::string>;

/// Answers the server prompt as scripted: OK stores the name as the dialog does.
class ScriptedAccountDialogs : public AccountDialogs {
public:
    explicit ScriptedAccountDialogs(Settings& settings) : settings_(settings) {}
    int askServerName(const String& prompt, const String& title) override {
        shown.push_back(title.toUtf8() + ": " + prompt.toUtf8());
        // Any answer but 1 leaves the stored domain alone, so a cancelled prompt can be told from
        // an accepted one by the settings too.
        if (answer == 1) {
            settings_.registrationDomain = server;
        }
        return answer;
    }
    int editConnectionSettings() override { return 0; }

    Lines shown;
    int answer = 1;
    String server = u"example.net";

private:
    Settings& settings_;
};

/// Fills each form as scripted and records the forms and boxes shown.
class ScriptedForms : public FormDialogs {
public:
    int runForm(DataForm& form) override {
        // The cast gives null for a form that is not a `RegisterDataForm`; such a form is recorded
        // without the recovery mark.
        auto* rules = dynamic_cast<RegisterDataForm*>(&form);
        shown.push_back(form.caption().toUtf8() + " -> " + form.targetJid().toUtf8() +
                        (rules != nullptr && rules->recoveryMode ? " (recovery)" : ""));
        form.attachAllControls();
        // Values go in through the controls, as typed text would. A name the form has no field for
        // is skipped, so the default pair also works with a form that asks for less.
        for (const auto& [var, value] : values) {
            if (DataFormField* field = form.findField(String::fromUtf8(var))) {
                field->control.text = String::fromUtf8(value);
            }
        }
        return answer;
    }
    void errorBox(const String& text, const String& title) override {
        shown.push_back("error " + title.toUtf8() + ": " + text.toUtf8());
    }
    void infoBox(const String& text, const String& title) override {
        shown.push_back("info " + title.toUtf8() + ": " + text.toUtf8());
    }

    std::vector<std::pair<std::string, std::string>> values{{"username", "newbie"}, {"password", "n3w-pass"}};
    int answer = 1;
    Lines shown;
};

/// Records the pages opened in the web-page window.
class RecordingWebPage : public WebPageView {
public:
    bool show(const String& url, const String& title, const Rect&) override {
        shown.push_back(url.toUtf8() + " '" + title.toUtf8() + "'");
        return true;
    }
    HtmlResult navigate(const String&, bool) override { return HtmlResult::Ok; }
    void stop() override {}
    bool isComplete() const override { return true; }
    void raise() override {}
    void back() override {}
    void refresh() override {}
    // Derived from the record, so a test that clears `shown` between rounds also makes the window
    // count as closed.
    bool isShown() const override { return !shown.empty(); }

    Lines shown;
};

// Starts with a marker in both fields, so a test can tell a field the controller never set from
// one it set to an empty text.
class NamedLoginPanel : public FakeLoginPanel {
public:
    void setUserName(const String& text) override { userName = text; }
    void setPassword(const String& text) override { password = text; }
    String userName = u"(untouched)";
    String password = u"(untouched)";
};

// The panel is mutable because `loginPanel` is const yet has to hand out a view that can be
// written to.
class PanelWindow : public StatusWindow {
public:
    LoginPanelView* loginPanel() const override { return &panel; }
    mutable NamedLoginPanel panel;
};

/// A legacy registration form as a server sends it to a client that has not signed in.
const XmlDocument kLegacyForm(String(u"<query xmlns='jabber:iq:register'><instructions>Pick a name</instructions>"
                                     u"<username/><password/></query>"));
const XmlDocument kRecoveryForm(String(u"<query xmlns='jabber:iq:passwordrecovery'><username/></query>"));
// The refusal for a name already taken. `SetUp` supplies a text for this case, while other errors
// are shown by code and condition.
const XmlDocument kConflict(
    String(u"<error code='409' type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"));

/// The controller with a recording connector, a login panel that shows what it is given, and scripted
/// dialogs; a Jabber account for alice, signed in.
class AccountRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.account = u"Jabber";
        settings.username = u"alice@example.test";
        settings.password = u"alice-secret";
        // A leftover from some earlier flow: it differs from every server the tests ask for, so a
        // check of the domain shows whether the flow wrote it.
        settings.registrationDomain = u"old.example";
        saveIpList({{u"192.0.2.7", u"5223"}}, 1, true);  // where own-service accounts connect
        MainFormServices s;
        s.queue = &queue;
        s.timers = &registry;
        s.settings = &settings;
        // Text 211 is the one that exists here. Other numbers give an empty string, so the
        // remaining wording the tests expect cannot come from this function.
        s.langString = [](int n) { return n == 211 ? String(u"Username already exists!") : String(); };
        s.makeMainWindow = [this](MainWindowListener&, LoginPanelListener&) {
            auto w = std::make_unique<PanelWindow>();
            // The window's ownership passes to the caller on the next line; this plain pointer is
            // kept for looking at the panel and is valid as long as the form keeps the window.
            window = w.get();
            return std::unique_ptr<MainWindowView>(std::move(w));
        };
        s.connector = &connector;
        // Counts the call and then returns 0 through the comma operator, so the tests can check
        // when settings are stored.
        s.saveSettings = [this] { return ++saves, 0; };
        s.accountDialogs = &prompt;
        s.formDialogs = &forms;
        s.endpoints.serviceDomain = u"quorvalen.test";
        s.endpoints.siteBase = u"https://www.quorvalen.test/";
        s.webPage = &page;
        form = std::make_unique<MainForm>(s);
        signIn();
    }

    // The connector just records attempts, so the connect and ready events of a working session
    // are raised by hand. The counter is cleared last, which keeps saves made while signing in out
    // of the tests' figures.
    void signIn() {
        form->connectionControl().startConnection();
        form->connectionControl().rpcOnXmppConnect();
        form->connectionControl().rpcOnXmppReady();
        saves = 0;
    }
    const XmppConnectionSettings& lastAttempt() const { return connector.attempts.back().settings; }
    std::size_t attempts() const { return connector.attempts.size(); }
    // Asks for both the controller's state and the visible login panel, since a flow that ends has
    // to bring the user back to a place to sign in from.
    bool loggedOff() const { return form->loggedOff() && window->panel.visible; }
    /// The registration's first connection reported the server's form.
    void formArrives(const String& from, const XmlDocument& query = kLegacyForm) {
        // The slot puts its work on the queue; the dialog and the second connection come about
        // when the queue runs, so checks have to follow `runPending`.
        form->onXmppInbandRegistrationQuery(from, query);
        queue.runPending();
    }

    TempConfigFolder folder;
    CallQueue queue;
    // Owned by `registry`, whose initializer below takes this pointer; it therefore has to be
    // declared first and must not be deleted here.
    ManualTimerSource* source = new ManualTimerSource;
    CommonTimerRegistry registry{std::unique_ptr<TimerSource>(source)};
    Settings settings;
    FakeConnector connector;
    ScriptedAccountDialogs prompt{settings};
    ScriptedForms forms;
    RecordingWebPage page;
    int saves = 0;
    PanelWindow* window = nullptr;
    // Declared last so that it is destroyed first: the form holds pointers to the queue, registry,
    // settings, connector and dialogs above.
    std::unique_ptr<MainForm> form;
};

TEST_F(AccountRegistrationTest, ANewAccountOnAJabberServerIsRegisteredAndSignedInto) {
    // Counts alice's session, so index `before - 1` is that session and the attempt made by the
    // request is number `before + 1`.
    const std::size_t before = attempts();
    form->onRegistrationRequested();
    EXPECT_TRUE(connector.connections[before - 1]->stopped) << "the session was logged off first";
    EXPECT_EQ(prompt.shown,
              Lines{"Register new account: Please enter the name of the server you wish to register with:"});
    ASSERT_EQ(attempts(), before + 1);
    EXPECT_TRUE(lastAttempt().registrationRequested);
    EXPECT_FALSE(lastAttempt().recoveryRequested);
    EXPECT_EQ(lastAttempt().registrationFormPayload, String());
    EXPECT_EQ(lastAttempt().registrationDomain, String(u"example.net"));

    // The form comes without a sender, as servers answer a client that has not signed in.
    forms.values = {{"username", "newbie@elsewhere.example"}, {"password", "n3w-pass"}};
    // With an empty sender the form's target falls back to the server that was asked, which is why
    // example.net appears in the caption and as the target below.
    formArrives(String());
    EXPECT_EQ(forms.shown, Lines{"Register a new account (example.net) -> example.net"});
    EXPECT_EQ(settings.username, String(u"newbie@example.net")) << "the name before the \"@\", at the server";
    EXPECT_EQ(settings.password, String(u"n3w-pass"));
    EXPECT_EQ(window->panel.userName, String(u"newbie@example.net"));
    EXPECT_EQ(window->panel.password, String(u"n3w-pass"));
    EXPECT_EQ(saves, 0) << "nothing is stored before the server accepted the account";
    // The flow takes two connections: the first fetched the form with an empty payload, this one
    // carries the filled form.
    ASSERT_EQ(attempts(), before + 2);
    EXPECT_TRUE(lastAttempt().registrationRequested);
    // The payload keeps the name as it was typed, foreign domain included. Just the account name
    // in the settings is cut at the "@" and joined to example.net.
    EXPECT_EQ(lastAttempt().registrationFormPayload,
              String(u"<username>newbie@elsewhere.example</username><password>n3w-pass</password>"));
    EXPECT_EQ(lastAttempt().username, String(u"newbie@example.net"));
    EXPECT_EQ(lastAttempt().password, String(u"n3w-pass"));

    // Acceptance is the point where the new account is stored: the save count goes from 0 to 1
    // here.
    form->onXmppInbandRegistrationSuccess(u"example.net");
    queue.runPending();
    EXPECT_EQ(forms.shown.back(), "info Welcome!: Account has been registered");
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(form->loggedOff()) << "the connection goes on to sign in";

    // Once the account exists, a lost connection signs in to it rather than registering it again.
    form->connectionControl().rpcOnXmppConnect();
    form->connectionControl().rpcOnXmppReady();
    // An error on a ready session leads to another attempt. The checks below prove that too,
    // because the attempt before it had the registration mode and a payload.
    form->connectionControl().rpcOnXmppError(-1);
    EXPECT_FALSE(lastAttempt().registrationRequested);
    EXPECT_EQ(lastAttempt().registrationFormPayload, String());
    EXPECT_EQ(lastAttempt().username, String(u"newbie@example.net"));
}

TEST_F(AccountRegistrationTest, EachAccountTypeStartsTheFlowsOnItsOwnServerOrOnlyLogsOff) {
    struct Case {
        const char16_t* account;
        bool recovery;
        bool prompted;
        const char16_t* server;  ///< null: no connection is made
    };
    // Three outcomes are covered: a generic account asks for the server, the own service goes
    // straight to its domain, and the other two types make no connection.
    const Case cases[] = {
        {u"Jabber", false, true, u"example.net"},
        {u"Jabber", true, true, u"example.net"},
        // The own service needs no prompt, whatever server was used before.
        {u"Quorvalen", false, false, u"quorvalen.test"},
        {u"Quorvalen", true, false, u"quorvalen.test"},
        {u"Register new Quorvalen account", false, false, u"quorvalen.test"},
        {u"Register new Quorvalen account", true, false, u"quorvalen.test"},
        {u"Google Talk", false, false, nullptr},
        {u"Google Talk", true, false, nullptr},
        {u"Gizmo Project", false, false, nullptr},
        {u"Gizmo Project", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.account).toUtf8() + (c.recovery ? " recovery" : " registration"));
        settings.account = c.account;
        // Put back in each round, since a case that connects replaces it; otherwise the check that
        // a refused type leaves it alone would compare with the last round's server.
        settings.registrationDomain = u"old.example";
        // Leaves the mode of the round before and opens a session to log off from. It runs before
        // the attempts are counted, so its own connection is not taken for one of the flow.
        form->connectionControl().signIn();
        prompt.shown.clear();
        const std::size_t before = attempts();
        if (c.recovery) {
            form->onPasswordRecoveryRequested();
        } else {
            form->onRegistrationRequested();
        }
        EXPECT_EQ(prompt.shown.size(), c.prompted ? 1u : 0u);
        if (c.prompted) {
            EXPECT_EQ(prompt.shown[0], c.recovery ? "Password recovery: Please enter the name of the server where "
                                                    "you are registered:"
                                                  : "Register new account: Please enter the name of the server "
                                                    "you wish to register with:");
        }
        // For these types the request ends the session and nothing more: neither mode is set and
        // the domain of the last flow stays.
        if (c.server == nullptr) {
            EXPECT_TRUE(loggedOff());
            EXPECT_EQ(attempts(), before);
            EXPECT_FALSE(form->connectionControl().registrationRequested);
            EXPECT_FALSE(form->connectionControl().recoveryRequested);
            EXPECT_EQ(settings.registrationDomain, String(u"old.example"));
            continue;
        }
        ASSERT_EQ(attempts(), before + 1);
        EXPECT_EQ(lastAttempt().registrationDomain, String(c.server));
        EXPECT_EQ(lastAttempt().registrationRequested, !c.recovery);
        EXPECT_EQ(lastAttempt().recoveryRequested, c.recovery);
        EXPECT_EQ(lastAttempt().registrationFormPayload, String());
        // The counter is not cleared inside the loop, so this covers the earlier rounds as well as
        // the current one.
        EXPECT_EQ(saves, 0) << "the own domain is not saved by the flow";
    }
    // Sign In leaves both modes.
    form->connectionControl().signIn();
    EXPECT_FALSE(lastAttempt().registrationRequested || lastAttempt().recoveryRequested);
}

TEST_F(AccountRegistrationTest, CancellingThePromptOrTheFormSendsNothing) {
    // Cancel in the prompt stops the flow before its first connection, so not even the form is
    // fetched and the registration mode stays off.
    prompt.answer = 2;
    std::size_t before = attempts();
    form->onRegistrationRequested();
    EXPECT_TRUE(loggedOff());
    EXPECT_EQ(attempts(), before);
    EXPECT_FALSE(form->connectionControl().registrationRequested);

    prompt.answer = 1;
    // Here 2 stands for a form the user cancelled and -1 for one that could not be shown; both
    // have to end the same way.
    for (const int answer : {2, -1}) {
        SCOPED_TRACE(answer);
        forms.answer = answer;
        form->onRegistrationRequested();
        // Taken after the request, whose own connection fetches the form; what is checked is that
        // no second one follows.
        before = attempts();
        formArrives(u"example.net");
        EXPECT_TRUE(loggedOff());
        EXPECT_EQ(attempts(), before) << "a form cancelled or never shown is not sent";
        // The scripted form did contain "newbie", so an unchanged name shows that values of a form
        // not accepted are dropped.
        EXPECT_EQ(settings.username, String(u"alice@example.test"));
        EXPECT_TRUE(form->connectionControl().registrationRequested) << "the mode stays until Sign In";
    }
}

TEST_F(AccountRegistrationTest, AFormWithoutAUserNameKeepsTheAccountAndNeedsOneToGoOn) {
    prompt.answer = 1;
    struct Case {
        const char* name;
        const char16_t* storedUser;
        const char16_t* storedPassword;
        bool submitted;
    };
    // The second connection needs a name and a password to sign in with afterwards. When the form
    // gives no name, both have to be in the settings already; with either one empty, nothing is
    // sent.
    const Case cases[] = {
        {"an account to sign in with afterwards", u"alice@example.net", u"alice-secret", true},
        {"no stored password", u"alice@example.net", u"", false},
        {"no stored name", u"", u"alice-secret", false},
    };
    // Fills the one field that is not part of an account. The form's password field stays empty,
    // and that must not wipe the stored password.
    forms.values = {{"email", "a@example.org"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.username = c.storedUser;
        settings.password = c.storedPassword;
        form->onRegistrationRequested();
        const std::size_t before = attempts();
        // Unlike `kLegacyForm`, this form has no user name field, so the flow cannot take an
        // account from it.
        formArrives(u"example.net",
                    XmlDocument(String(u"<query xmlns='jabber:iq:register'><email/><password/></query>")));
        EXPECT_EQ(settings.username, String(c.storedUser));
        EXPECT_EQ(settings.password, String(c.storedPassword));
        // For the first case the count rises by one, the connection with the filled form; for the
        // other two it stays as it was after the form was fetched.
        EXPECT_EQ(attempts(), before + (c.submitted ? 1 : 0));
    }
}

TEST_F(AccountRegistrationTest, ARefusedRegistrationShowsTheReasonAndPutsThePreviousAccountBack) {
    form->onRegistrationRequested();
    formArrives(u"example.net");
    // Makes sure the new account really had replaced alice's; without that the checks below would
    // pass even if nothing were put back.
    ASSERT_EQ(settings.username, String(u"newbie@example.net"));
    form->onXmppInbandRegistrationError(u"example.net", kConflict);
    queue.runPending();
    EXPECT_TRUE(loggedOff());
    // This is text 211 from `SetUp`, chosen for the conflict condition in place of the bare code
    // and condition.
    EXPECT_EQ(forms.shown.back(), "error Error: Username already exists!");
    EXPECT_EQ(settings.username, String(u"alice@example.test"));
    EXPECT_EQ(settings.password, String(u"alice-secret"));
    // The panel was changed along with the settings when the form was accepted, so it has to be
    // put back too, or the next sign-in would start from the refused name.
    EXPECT_EQ(window->panel.userName, String(u"alice@example.test"));
    EXPECT_EQ(window->panel.password, String(u"alice-secret"));
    EXPECT_EQ(saves, 0);
}

TEST_F(AccountRegistrationTest, EveryRefusalOfEitherFlowEndsLoggedOffWithTheServersReason) {
    using Slot = void (MainForm::*)(const String&, XmlElement);
    struct Case {
        const char* name;
        Slot slot;
        const char16_t* from;
        const char* box;
    };
    // No text is supplied for this condition, so the box shows the code, the condition and the
    // server: [503], [service-unavailable] and example.net.
    const XmlDocument unavailable(String(
        u"<error code='503' type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
        u"</error>"));
    // One row for each step that a server can refuse: fetching the form and sending it, in both
    // flows. The second row has an empty sender, and its box still names example.net, the server
    // that was asked.
    const Case cases[] = {
        {"registration form", &MainForm::onXmppInbandRegistrationQueryError, u"example.net",
         "error Error: [503] [service-unavailable]\n\nexample.net"},
        {"registration", &MainForm::onXmppInbandRegistrationError, u"",
         "error Error: [503] [service-unavailable]\n\nexample.net"},
        {"recovery form", &MainForm::onXmppInbandPasswordRecoveryQueryError, u"example.net",
         "error Error: [503] [service-unavailable]\n\nexample.net"},
        {"recovery", &MainForm::onXmppInbandPasswordRecoveryError, u"example.net",
         "error Error: [503] [service-unavailable]\n\nexample.net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended logged off, so a new session is needed for the logged-off check
        // to mean something.
        signIn();
        // Registration is started for the recovery rows as well: it sets the server to
        // example.net, and the refusal is reported the same way whichever mode is on.
        form->onRegistrationRequested();
        forms.shown.clear();
        (form.get()->*c.slot)(c.from, unavailable);
        queue.runPending();
        EXPECT_TRUE(loggedOff());
        EXPECT_EQ(forms.shown, Lines{c.box});
    }
}

TEST_F(AccountRegistrationTest, AFormOfTheOwnServiceEndingInItsPersonalPageOpensIt) {
    // The form holds a greeting, a page field marked auto with an address under the site base of
    // `SetUp`, and a user name field. The page wins: although there is a field to fill, no dialog
    // is run.
    const XmlDocument pageForm(String(
        u"<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data'><field "
        u"type='fixed'><value>Welcome</value>"
        u"</field><field var='page' auto='yes'><value>https://www.quorvalen.test/signup?id=7</value></field>"
        u"<field var='username'/></x></query>"));
    using Start = void (MainForm::*)();
    using Arrives = void (MainForm::*)(const String&, XmlElement);
    // Pairs the request that starts a flow with the slot its form arrives through, so both flows
    // go through the same checks.
    struct Case {
        const char* name;
        Start start;
        Arrives arrives;
    };
    const Case cases[] = {
        {"registration", &MainForm::onRegistrationRequested, &MainForm::onXmppInbandRegistrationQuery},
        {"recovery", &MainForm::onPasswordRecoveryRequested, &MainForm::onXmppInbandPasswordRecoveryQuery},
    };
    settings.account = u"Quorvalen";
    // The second round starts from the logged-off state the first one left, so recovery is also
    // tried without an open session.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.shown.clear();
        forms.shown.clear();
        (form.get()->*c.start)();
        // The request has already made its connection to fetch the form; an equal count afterwards
        // means the page took the place of the second one.
        const std::size_t before = attempts();
        // The answer names no sender: the server asked, the own service's domain, is where it came from.
        (form.get()->*c.arrives)(String(), pageForm);
        queue.runPending();
        EXPECT_EQ(page.shown, Lines{"https://www.quorvalen.test/signup?id=7 'HALVERMOSS personal page'"});
        EXPECT_TRUE(forms.shown.empty()) << "the form has no dialog";
        EXPECT_EQ(attempts(), before) << "nothing is sent";
        // The scripted values would have given "newbie", so the old name confirms that no account
        // was taken from the form.
        EXPECT_EQ(settings.username, String(u"alice@example.test"));
        EXPECT_TRUE(loggedOff());
    }
}

TEST_F(AccountRegistrationTest, RecoveryShowsTheRecoveryFormSendsItAndReportsTheMail) {
    form->onPasswordRecoveryRequested();
    forms.values = {{"username", "alice"}};
    // Counted after the connection that fetches the form, so the one expected below is the
    // connection that sends it.
    const std::size_t before = attempts();
    form->onXmppInbandPasswordRecoveryQuery(String(), kRecoveryForm);
    queue.runPending();
    // The "(recovery)" mark comes from the form's own `recoveryMode`, so this checks the kind of
    // form as well as its caption and target.
    EXPECT_EQ(forms.shown, Lines{"Password recovery -> example.net (recovery)"});
    ASSERT_EQ(attempts(), before + 1);
    EXPECT_TRUE(lastAttempt().recoveryRequested);
    EXPECT_FALSE(lastAttempt().registrationRequested);
    EXPECT_EQ(lastAttempt().registrationFormPayload, String(u"<username>alice</username>"));
    EXPECT_EQ(settings.username, String(u"alice@example.test")) << "recovery changes no account";

    // Recovery ends here, unlike a registration: the password is still unknown to the program, so
    // it logs off and the attempt count stays the same instead of going on to sign in.
    form->onXmppInbandPasswordRecoverySuccess(u"example.net");
    queue.runPending();
    EXPECT_TRUE(loggedOff());
    EXPECT_EQ(forms.shown.back(), "info Password recovery: Recovery information has been sent to your email");
    EXPECT_EQ(attempts(), before + 1);
}

}  // namespace
