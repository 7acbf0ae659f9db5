#pragma once

#include "app/RegisterDataForm.h"

namespace quorvalen {

/// The form in which the user changes the account's password, as the account's server sends it: a
/// `jabber:iq:register` query with the user name and an empty password (Prosody's answer to a signed-in
/// user), or a `jabber:x:data` form. A mistyped new password would lock the user out, so the new password
/// is entered twice: a masked repeat field, never sent, follows the password field, and OK is refused while
/// the password is empty or the two differ. The fields the protocol names get labels in words, and the
/// "registered" flag of a legacy answer, which marks the account as registered and is no field, is neither
/// shown nor sent.
///
/// Thread: as `DataForm`.
class PasswordChangeForm : public RegisterDataForm {
public:
    PasswordChangeForm(const String& title, const String& jid, XmlElement element,
                       const ServiceEndpoints& endpoints);

    /// "Please enter password" for an empty new password, "Passwords do not match" when the repeat
    /// differs (neither is trimmed); else the registration rules.
    String validationError() const override;

    /// The field where the new password is entered again; null when the form asks for no password.
    DataFormField* repeatField() const { return repeat_; }

private:
    DataFormField* repeat_ = nullptr;
};

}  // namespace quorvalen
