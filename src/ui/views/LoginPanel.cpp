/*
 * Builds the sign-in form from dialog-unit coordinates, keeps it in step with the account settings
 * and passes the user's requests to a listener. The constructor fills the controls before it
 * connects their signals, so the initial fill sets off no handler. The account type in the
 * settings drives the texts, the links, the menu's check mark and the completion of the user name,
 * so whatever changes it must refresh these afterwards, as chooseAccount does. One rule,
 * canSignIn, decides both whether the button is enabled and whether signIn goes ahead. The
 * settings are stored before the listener is called.
 */
#include "ui/views/LoginPanel.h"

#include "app/LoginRules.h"
#include "base/ProgramInfo.h"
#include "data/Settings.h"
#include "platform/Autostart.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/PopupMenu.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <algorithm>

namespace quorvalen {

namespace {

// The name of the autostart entry. Querying, setting and removing must all use the same one, or
// the box would show the state of another entry.
constexpr char16_t kAutostartName[] = u"quorvalen";
/// The template's width, and the room kept after a box text that needs more (dialog units).
constexpr int kPanelWidth = 106;
constexpr int kTextMargin = 2;
// The values stored in the settings, by menu index. The order must match the labels in
// accountMenuItems, which differ in wording: index 1 is shown as "Gmail" but stored as "Google
// Talk".
const char16_t* const kAccountByMenuIndex[] = {u"Jabber", u"Google Talk", u"Quorvalen"};

// The "#" target is never opened; it just makes the label emit linkActivated. Escaping keeps an
// ampersand or angle bracket in the text from being read as markup.
QString linkHtml(const String& text) {
    return QStringLiteral("<a href=\"#\">") + toQString(text).toHtmlEscaped() + QStringLiteral("</a>");
}

}  // namespace

// The endpoints are copied, so later changes to the caller's object are not seen here, while the
// settings are held by reference and written in place.
LoginPanel::LoginPanel(QWidget* parent, Settings& settings, const ServiceEndpoints& endpoints,
                       std::function<String(int n)> langString, LoginPanelListener& listener,
                       std::function<int()> saveSettings)
    : QWidget(parent),
      settings_(settings),
      endpoints_(endpoints),
      langString_(std::move(langString)),
      listener_(listener),
      saveSettings_(std::move(saveSettings)) {
    setObjectName(QStringLiteral("loginPanel"));
    // The font comes before the DialogUnits below, because they turn the template's units into
    // pixels by this font.
    setFont(DialogUnits::dialogFont(9));
    // The panel and its statics sit on the main window in the window's own colours; the style's dialog grey
    // would show as a box of its own. Disabled statics keep the style's grey.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(QRgb(sysColorRgb(SystemColor::Window))));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::WindowText, QColor(QRgb(sysColorRgb(SystemColor::WindowText))));
    }
    setPalette(colours);
    // Without this a child widget leaves its background to its parent, and the Window colour set
    // above would not show.
    setAutoFillBackground(true);
    const DialogUnits units(font());
    resize(units.toPixels(kPanelWidth, 157));

    // Gives a new control its parent (and so its owner), its object name and its pixel rectangle,
    // and returns it with its own type so that it can go straight into its member.
    const auto place = [this, &units](auto* control, const char* name, int x, int y, int w, int h) {
        control->setParent(this);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(units.toPixels(x, y, w, h));
        return control;
    };
    accountLink_ = place(makeLink(), "accountLink", 0, 4, 80, 9);
    usernameLabel_ = place(new QLabel, "usernameLabel", 0, 15, 106, 8);
    usernameEdit_ = place(new QLineEdit, "usernameEdit", 0, 24, 106, 12);
    passwordLabel_ = place(new QLabel, "passwordLabel", 0, 38, 106, 8);
    passwordEdit_ = place(new QLineEdit, "passwordEdit", 0, 48, 106, 12);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    rememberPassword_ = place(new QCheckBox, "rememberPassword", 0, 61, 106, 10);
    message_ = place(new QLabel, "loginMessage", 0, 72, 106, 18);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setWordWrap(true);
    // Messages are shown literally, so angle brackets in one are not taken for markup.
    message_->setTextFormat(Qt::PlainText);
    QPalette red = message_->palette();
    // Set without a colour group, the red holds for the disabled state too, so a message stays red
    // while setControlsEnabled(false) is in force.
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    message_->setPalette(red);
    signIn_ = place(new QPushButton, "signInButton", 9, 90, 82, 15);
    signIn_->setDefault(true);
    registerLink_ = place(makeLink(), "registerLink", 0, 108, 80, 9);
    forgotLink_ = place(makeLink(), "forgotPasswordLink", 0, 122, 80, 9);
    autostart_ = place(new QCheckBox, "autostartBox", 0, 134, 106, 9);
    debug_ = place(new QCheckBox, "debugBox", 0, 145, 106, 9);

    EditKeyFilter::install(usernameEdit_);
    EditKeyFilter::install(passwordEdit_);
    // QLineEdit has no plain signal for losing the focus with unacceptable text, so eventFilter
    // watches for the event itself.
    usernameEdit_->installEventFilter(this);

    // The initial state, from the settings.
    usernameEdit_->setText(toQString(settings_.username));
    // A stored password is put back only when the user asked for that; otherwise the edit starts
    // empty.
    if (settings_.rememberPassword) {
        rememberPassword_->setChecked(true);
        passwordEdit_->setText(toQString(settings_.password));
    }
    // updateLoginTexts below still gives the label a text, but leaves it hidden.
    message_->hide();
    // The box is offered at the start just when the setting is already on; otherwise it stays
    // hidden until setDebugBoxShown(true).
    debug_->setVisible(settings_.syslogDebugX);
    debug_->setChecked(settings_.syslogDebugX);
    // Taken from the system's autostart entry, not from the settings, so a change made outside the
    // program shows here.
    autostart_->setChecked(isAutostartEnabled(kAutostartName));
    updateSignInButton();
    updateLoginTexts();

    // textChanged also fires for setText, so names and passwords set through setUserName and
    // setPassword refresh the button as typing does.
    QObject::connect(usernameEdit_, &QLineEdit::textChanged, this, [this] { updateSignInButton(); });
    QObject::connect(passwordEdit_, &QLineEdit::textChanged, this, [this] { updateSignInButton(); });
    // Return reaches signIn even while the button is disabled, which is why signIn checks the
    // input again.
    QObject::connect(usernameEdit_, &QLineEdit::returnPressed, this, [this] { signIn(); });
    QObject::connect(passwordEdit_, &QLineEdit::returnPressed, this, [this] { signIn(); });
    QObject::connect(signIn_, &QPushButton::clicked, this, [this] { signIn(); });
    QObject::connect(accountLink_, &QLabel::linkActivated, this, [this] { openAccountMenu(); });
    QObject::connect(registerLink_, &QLabel::linkActivated, this,
                     [this] { listener_.onRegistrationRequested(); });
    QObject::connect(forgotLink_, &QLabel::linkActivated, this,
                     [this] { listener_.onPasswordRecoveryRequested(); });
    // clicked, unlike toggled, is not emitted by setChecked, so setting a box from code saves
    // nothing.
    QObject::connect(rememberPassword_, &QCheckBox::clicked, this, [this](bool checked) {
        settings_.rememberPassword = checked;
        saveSettings_();
    });
    QObject::connect(debug_, &QCheckBox::clicked, this, [this](bool checked) {
        settings_.syslogDebugX = checked;
        saveSettings_();
    });
    QObject::connect(autostart_, &QCheckBox::clicked, this, [this](bool checked) { setAutostart(checked); });
}

QLabel* LoginPanel::makeLink() {
    auto* link = new QLabel;
    link->setTextFormat(Qt::RichText);
    // Setting these flags makes QLabel choose a focus policy of its own, so the policy below must
    // come after them: the link is reached by Tab and a click does not take the focus from the
    // edits.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFocusPolicy(Qt::TabFocus);
    return link;
}

String LoginPanel::lang(int n) const {
    // Calling an empty std::function would throw, so a panel made without a text source gets empty
    // texts.
    return langString_ ? langString_(n) : String();
}

void LoginPanel::setControlsEnabled(bool enabled) {
    // Direct children are enough, because a disabled widget disables what it contains.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setEnabled(enabled);
    }
    // The loop has just enabled Sign In along with the rest, so its state is worked out again from
    // the name and password.
    if (enabled) {
        updateSignInButton();
    }
}

void LoginPanel::showMessage(const String& text) {
    message_->setText(toQString(text));
    message_->show();
}

void LoginPanel::showPanel() {
    show();
}
void LoginPanel::hidePanel() {
    hide();
}
// Shown in the window, whether or not the window itself is on screen.
bool LoginPanel::isPanelShown() const { return !isHidden(); }

void LoginPanel::setPassword(const String& text) {
    passwordEdit_->setText(toQString(text));
}

void LoginPanel::setUserName(const String& text) {
    usernameEdit_->setText(toQString(text));
}

// Rewrites every text that depends on the language or the account type. It must run again after
// settings_.account changes; it does not touch the two edits.
void LoginPanel::updateLoginTexts() {
    const int label = usernameLabelTextNumber(settings_.account);
    usernameLabel_->setText(toQString(label == 0 ? String() : lang(label)));
    passwordLabel_->setText(toQString(lang(114)));
    signIn_->setText(QStringLiteral("Sign In"));
    rememberPassword_->setText(QStringLiteral("Remember password"));
    message_->setText(toQString(lang(212)));
    forgotLink_->setText(linkHtml(u"Forgot your password?"));
    registerLink_->setText(linkHtml(u"Register a new account"));
    debug_->setText(QStringLiteral("Send debug to developers"));
    autostart_->setText(QStringLiteral("Start when computer starts"));
    accountLink_->setText(linkHtml(lang(113) + accountLinkSuffix(settings_.account)));
    const bool links = offersAccountLinks(settings_.account);
    forgotLink_->setVisible(links);
    registerLink_->setVisible(links);
    // The order matters: the check boxes may change the panel's width, and the links and the
    // button are centred in that width.
    fitCheckBoxes();
    layoutLoginLinks();
}

void LoginPanel::fitCheckBoxes() {
    const DialogUnits units(font());
    int width = units.toPixelsX(kPanelWidth);
    for (QCheckBox* box : {rememberPassword_, autostart_, debug_}) {
        const int needed = box->sizeHint().width();
        if (needed > box->width()) {
            box->resize(needed, box->height());
            width = std::max(width, box->x() + needed + units.toPixelsX(kTextMargin));
        }
    }
    resize(width, height());
}

void LoginPanel::layoutLoginLinks() {
    for (QLabel* link : {accountLink_, forgotLink_, registerLink_}) {
        // The label holds markup, so the visible text is extracted first; measuring the raw string
        // would count the tag as well.
        const QString visible = QTextDocumentFragment::fromHtml(link->text()).toPlainText();
        const int width = QFontMetrics(link->font()).horizontalAdvance(visible) + 2;
        QRect place = link->geometry();
        place.setWidth(width);
        // In a panel 212 pixels wide, a text of 100 gives a label of 102 and a left edge at (212 -
        // 102) / 2 = 55.
        place.moveLeft((this->width() - width) / 2);
        link->setGeometry(place);
    }
    QRect button = signIn_->geometry();
    button.moveLeft((width() - button.width()) / 2);
    signIn_->setGeometry(button);
}

void LoginPanel::updateSignInButton() {
    signIn_->setEnabled(canSignIn(fromQString(usernameEdit_->text()), fromQString(passwordEdit_->text()),
                                  settings_.account, endpoints_));
}

Vector<MenuItem> LoginPanel::accountMenuItems() const {
    Vector<MenuItem> items;
    const char16_t* labels[] = {u"Jabber", u"Gmail", u"Quorvalen"};
    for (int i = 0; i < 3; ++i) {
        MenuItem item(i, nullptr, labels[i]);
        // An account value that is none of the three leaves every entry unchecked.
        item.checked = settings_.account == String(kAccountByMenuIndex[i]);
        items.push_back(item);
    }
    return items;
}

void LoginPanel::openAccountMenu() {
    const QPoint at = accountLink_->mapToGlobal(QPoint(0, accountLink_->height()));
    const Vector<MenuItem> items = accountMenuItems();
    const int chosen = menuRunner_
                           ? menuRunner_(items, at)
                           : showPopupMenu(items, at.x(), at.y(), true, true, MenuAlignLeft | MenuAlignTop);
    // The result may be -1 when nothing was chosen; chooseAccount ignores indexes outside 0 to 2.
    chooseAccount(chosen);
}

void LoginPanel::chooseAccount(int index) {
    if (index < 0 || index > 2) {
        return;
    }
    // Stored first, because the three calls below all read the account type from the settings.
    settings_.account = kAccountByMenuIndex[index];
    updateLoginTexts();
    updateSignInButton();
    completeUsername();
}

void LoginPanel::completeUsername() {
    // The qualified name reaches the free function; unqualified, it would find this method, which
    // takes no arguments.
    const UsernameCompletion done =
        quorvalen::completeUsername(fromQString(usernameEdit_->text()), settings_.account, endpoints_);
    // An unchanged text is not set again, because setText would move the cursor to the end.
    if (toQString(done.text) != usernameEdit_->text()) {
        usernameEdit_->setText(toQString(done.text));
    }
    // A hint is the number of a language text; 0 means there is none, and then an earlier message
    // goes away too.
    if (done.hint != 0) {
        showMessage(lang(done.hint));
    } else {
        message_->hide();
    }
}

// Clears the last message, then stops without a word if the input is not acceptable. Otherwise all
// four values are written and saved before the listener is told, so it finds the new login in the
// settings.
void LoginPanel::signIn() {
    message_->hide();
    const String login = fromQString(usernameEdit_->text());
    const String password = fromQString(passwordEdit_->text());
    if (!canSignIn(login, password, settings_.account, endpoints_)) {
        return;
    }
    settings_.username = login;
    settings_.password = password;
    settings_.rememberPassword = rememberPassword_->isChecked();
    settings_.syslogDebugX = debug_->isChecked();
    saveSettings_();
    listener_.onSignInRequested();
}

void LoginPanel::setDebugBoxShown(bool shown) {
    debug_->setVisible(shown);
}

// Reads the box's own flag; isVisible would be false whenever the panel itself is hidden.
bool LoginPanel::isDebugBoxShown() const { return !debug_->isHidden(); }

void LoginPanel::setAutostart(bool on) {
    // Nothing is written when the entry already is as wanted.
    if (on == isAutostartEnabled(kAutostartName)) {
        return;
    }
    // Failures leave the box as the user set it; the next start shows the truth.
    if (on) {
        // The entry's command is the program's path followed by the /autorun switch. The qualifier
        // is needed because this method has the same name.
        quorvalen::setAutostart(moduleFilePath() + " /autorun", kAutostartName);
    } else {
        removeAutostart(kAutostartName);
    }
}

bool LoginPanel::eventFilter(QObject* watched, QEvent* event) {
    // This also happens when the window loses activation or a popup opens, not just on a move to
    // another control. The event is passed on, since the edit needs it too.
    if (watched == usernameEdit_ && event->type() == QEvent::FocusOut) {
        completeUsername();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvalen
