#pragma once

#include "EventLineListener.h"

#include "base/String.h"
#include "xmpp/XmppConnectionSettings.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace quorvalen {

/// What the command-line clients share: one line at a time on standard output, the password from a file or
/// the environment, and a listener that prints events and remembers how far the connection got.

/// Writes the line and a line break to standard output; safe from any thread.
void printCliLine(const std::string& line);

/// The first line of the file, or (no file given) the environment variable's value; false when neither.
bool readCliPassword(const std::string& file, const char* environmentName, String& password);

/// The account options both clients take (--jid, --password-file or the environment's password, --ca,
/// --account, --host, --port, --trust) into the settings; false when the JID or the password is missing.
bool readCliAccount(std::map<std::string, std::string>& options, const char* passwordVariable,
                    XmppConnectionSettings& settings);

/// Reads the arguments: each name in `switches` sets its flag, any other "--name value" pair goes into
/// options (a password never: it comes from a file or the environment). False on anything else.
bool parseCliArguments(int argc, char** argv, const std::map<std::string, bool*>& switches,
                       std::map<std::string, std::string>& options);

/// The process exit status for the engine's end code: 2 credentials refused, 3 certificate not trusted,
/// 4 CAPTCHA demanded, 1 any other end.
int cliExitStatus(int code);

/// Prints every event with `printCliLine`; `ready` once signed in, `ended` and `code` at the first error.
class SignInListener : public EventLineListener {
public:
    SignInListener();
    void onXmppReady() override;
    void onXmppError(int code) override;
    void onXmppAuthFailed() override;
    void onXmppCaptchaRequired(const String& token) override;

    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<int> code{0};

private:
    void end(int result);
};

/// Once the listener is signed in, calls onReady, then reads standard input and hands each line to the
/// handler until it sets quit or the input ends (both count as quit) or the connection ends. True on quit.
bool runCliInput(SignInListener& listener, const std::function<void()>& onReady,
                 const std::function<void(const std::string& line, bool& quit)>& handler);

}  // namespace quorvalen
