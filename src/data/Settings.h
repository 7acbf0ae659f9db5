#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/RoomInfo.h"

#include <map>

namespace quorvalen {

/// A window's placement in screen coordinates; all 0 until the window was first placed.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

/// The domain of the own service, where new accounts are registered and forgotten passwords reset unless
/// the stored `registrationDomain` names another.
inline constexpr char16_t kDefaultRegistrationDomain[] = u"quorvalen.example";

/// The user's settings with their defaults. The process keeps one set (`settings()`), which `loadSettings`
/// fills from "settings.txt" in the config folder at start and `saveSettings` writes back whole after
/// every change. Callers read and assign the members directly.
///
/// Thread: the UI thread only; nothing guards the values. Code on other threads (the XMPP engine) gets
/// copies when it is made.
struct Settings {
    // Stored, written in this order.
    /// "Quorvalen", "Register new Quorvalen account" (until the first sign-in), "Jabber", "Google Talk"
    String account = u"Quorvalen";
    String username;  ///< stored protected
    String password;  ///< stored protected, and only while `rememberPassword` is set
    bool rememberPassword = true;
    /// "tls_if_available", "tls_always", "ssl_always", "no_encryption"
    String encryption = u"tls_if_available";
    bool compression = false;
    String host;  ///< empty: found by DNS SRV or the server list
    String port;  ///< decimal text; empty: found with the host
    String language = u"en";
    bool firstRun = true;
    bool syslogDebugX = false;
    String version;  ///< the program version unless a stored one replaced it; written back unchanged
    LocalTime lastCheckForUpdate = 0;  ///< local time of the last update check
    bool showOffline = true;
    bool sortStatus = true;
    bool showAvatars = true;
    bool showOnePage = false;
    String codec2 = u"PCMX";  ///< "PCMX" or "speex"
    // Stored and read back only.
    int historyMessages = 20;
    int historyWeeks = 4;
    bool historyEnable = true;
    bool autoAwayEnable = true;
    int autoAwayTimeSec = 300;
    String autoAwayMessage;
    String areaCode;  ///< dialling prefix of the country chosen in the dial pad
    String registrationDomain = kDefaultRegistrationDomain;
    /// SHA-256 fingerprint (hex) of the one server certificate the user chose to trust although it did not
    /// verify; empty for none.
    String trustedFingerprint;

    WindowRect mainWindowRect;
    WindowRect chatWindowRect;
    WindowRect chatRoomsWindowRect;
    /// Recently visited rooms keyed by room + "@" + host, in String order. Room passwords are stored
    /// protected.
    std::map<String, RoomInfo> rooms;
    /// Servers on the root page of the service-discovery browser, in insertion order.
    Vector<String> discoServers;

    // Never stored: the server picked for the current connection attempt, used when `host` or `port` is
    // empty; set and cleared by the application.
    String connectHost;
    String connectPort;

    /// The defaults ("version" is the running program's).
    Settings();
    friend bool operator==(const Settings&, const Settings&) = default;
};

/// The process's settings.
Settings& settings();

/// Reads "settings.txt" from the config folder into `settings()`. A missing, empty or unreadable file
/// leaves every value as it was (the defaults at start); in a file, an absent or empty attribute keeps the
/// current value, a missing rectangle element keeps its rectangle, and the rooms and discovery servers are
/// replaced by the file's. Protected values that cannot be read back here (another user, another key,
/// damaged text) stay empty. Unknown attributes and elements are ignored (and gone after the next save).
void loadSettings();

/// Writes all of `settings()` to "settings.tmp" in the config folder (mode 0600), flushes it and renames
/// it over "settings.txt", so a crash leaves either the old file or the new one. 0, or minus the system
/// error when nothing was replaced (the old file then stays); callers may ignore it. Without a config
/// folder nothing is written.
int saveSettings();

/// Stores a copy of the room under the key in `settings().rooms`, replacing an entry with that key.
void putRecentRoom(const String& key, const RoomInfo& room);

/// Copies of the recently visited rooms, in key order.
Vector<RoomInfo> recentRooms();

}  // namespace quorvalen
