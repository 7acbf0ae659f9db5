#pragma once

#include "app/DataForm.h"

namespace quorvalen {

/// The form of registering an account, recovering a password or changing it. A form from the own service
/// (its JID ends with the service's domain or the maker's, a plain suffix test) checks the user name, the
/// password and its repetition, the e-mail address, the mobile number, the CAPTCHA answer and, in recovery,
/// the name or address given, each with its fixed message, before the required-field check; a form from
/// any other server gets only the required-field check.
///
/// A rule looks at a field only when it exists, is required and is not hidden (recovery also takes optional
/// fields). Values are trimmed of spaces, except the passwords.
///
/// Thread: as `DataForm`.
class RegisterDataForm : public DataForm {
public:
    RegisterDataForm(const String& title, const String& jid, XmlElement element,
                     const ServiceEndpoints& endpoints);

    /// The first rule the current values break, with its message; else the required-field check.
    String validationError() const override;

    /// A password-recovery form; set by the caller before the dialog runs.
    bool recoveryMode = false;

private:
    bool fromOwnService() const;
    /// The field when it exists, is required and is not hidden; else null.
    const DataFormField* counting(const String& var) const;
    String userNameError() const;
    String passwordError() const;
    String emailError() const;
    String recoveryError() const;
};

/// The e-mail rules' message for an address already trimmed, starting at the "@" rule; "" when it passes.
String emailAddressError(const String& address);

}  // namespace quorvalen
