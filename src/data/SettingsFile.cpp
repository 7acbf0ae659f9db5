// Reading and writing "settings.txt": one line of XML, a "settings" start tag with every scalar setting as
// an attribute, then the window rectangles, the recent rooms and the discovery servers as child elements.

#include "base/DecimalText.h"
#include "base/TimeFormat.h"
#include "base/XmlElement.h"
#include "data/ConfigFile.h"
#include "data/Settings.h"
#include "data/StoredXmlText.h"
#include "platform/ProtectedString.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <variant>

namespace quorvalen {

namespace {

// One row ties an attribute name to a member of `Settings`. The pointer type held in the variant
// selects the text form in both `scalarText` and `readScalar`, so a new row is enough to have a
// setting written and read. `isProtected` has an effect on String members only.
struct ScalarSetting {
    const char* key;
    std::variant<String Settings::*, bool Settings::*, int Settings::*, LocalTime Settings::*> member;
    /// Stored sealed with `protectString`.
    bool isProtected = false;
};

// In the order they are written.
const ScalarSetting kScalarSettings[] = {
    {"account", &Settings::account},
    {"username", &Settings::username, true},
    {"password", &Settings::password, true},
    {"rememberPassword", &Settings::rememberPassword},
    {"encryption", &Settings::encryption},
    {"compression", &Settings::compression},
    {"host", &Settings::host},
    {"port", &Settings::port},
    {"language", &Settings::language},
    {"firstRun", &Settings::firstRun},
    {"syslogDebugX", &Settings::syslogDebugX},
    {"version", &Settings::version},
    {"lastCheckForUpdate", &Settings::lastCheckForUpdate},
    {"showOffline", &Settings::showOffline},
    {"sortStatus", &Settings::sortStatus},
    {"showAvatars", &Settings::showAvatars},
    {"showOnePage", &Settings::showOnePage},
    {"codec2", &Settings::codec2},
    {"historyMessages", &Settings::historyMessages},
    {"historyWeeks", &Settings::historyWeeks},
    {"historyEnable", &Settings::historyEnable},
    {"autoAwayEnable", &Settings::autoAwayEnable},
    {"autoAwayTimeSec", &Settings::autoAwayTimeSec},
    {"autoAwayMessage", &Settings::autoAwayMessage},
    {"areaCode", &Settings::areaCode},
    {"registrationDomain", &Settings::registrationDomain},
    {"trustedFingerprint", &Settings::trustedFingerprint},
};

struct RectSetting {
    const char* name;
    WindowRect Settings::*member;
};

const RectSetting kRectSettings[] = {
    {"mainWindowRect", &Settings::mainWindowRect},
    {"chatWindowRect", &Settings::chatWindowRect},
    {"chatRoomsWindowRect", &Settings::chatRoomsWindowRect},
};

// Room passwords written by earlier versions sit in the clear under "password"; they are sealed under this
// attribute instead.
constexpr const char* kProtectedRoomPassword = "protectedPassword";

// A secret as stored: empty stays empty (no key is made for nothing), and a value that cannot be sealed is
// left out rather than written in the clear.
String protectedValue(const String& text) {
    String sealed;
    if (text.isEmpty() || !protectString(text, sealed)) {
        return String();
    }
    return sealed;
}

// A stored secret that does not open gives an empty text. `readScalar` assigns that result, so it
// replaces the value held before.
String unprotectedValue(const String& stored) {
    String text;
    return unprotectString(stored, text) ? text : String();
}

// The lambda is compiled once for each pointer type in the variant, and `if constexpr` drops the
// branches that would not compile for that type. The last branch serves both int and LocalTime.
String scalarText(const Settings& values, const ScalarSetting& setting) {
    return std::visit(
        [&](auto member) -> String {
            const auto& value = values.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, String>) {
                // A sealed value goes between the quotes unchanged, while plain text first passes
                // through `storedAttributeValue`.
                return setting.isProtected ? protectedValue(value) : storedAttributeValue(value);
            } else if constexpr (std::is_same_v<Value, bool>) {
                return String(value ? "1" : "0");
            } else {
                return String::number(value);
            }
        },
        setting.member);
}

// The counterpart of `scalarText`. The caller passes non-empty text only, so no branch has to
// decide what an absent attribute means.
void readScalar(Settings& values, const ScalarSetting& setting, const String& text) {
    std::visit(
        [&](auto member) {
            auto& value = values.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, String>) {
                value = setting.isProtected ? unprotectedValue(text) : text;
            } else if constexpr (std::is_same_v<Value, bool>) {
                // Only the exact text "1" is true; "0", "true" or "01" all read as false.
                value = text == String("1");
            } else if constexpr (std::is_same_v<Value, int>) {
                value = leadingInt(text);
            } else {
                // LocalTime is read with the full 64-bit range, as int limits would be too narrow
                // for it.
                value = leadingInteger(text, INT64_MIN, INT64_MAX);
            }
        },
        setting.member);
}

// Brings a 64-bit sum or difference of two ints back into int range. Edges of -2000000000 and
// 2000000000 lie 4000000000 apart, which becomes 2147483647.
int clampedToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

String settingsText(const Settings& values) {
    String text("<settings ");
    for (const ScalarSetting& setting : kScalarSettings) {
        // Without `rememberPassword` the attribute is left out altogether, so the next start finds
        // none and keeps the empty default. The key is wrapped in a string_view because == on two
        // char pointers would compare addresses, not text.
        if (std::string_view(setting.key) == "password" && !values.rememberPassword) {
            continue;
        }
        text += " ";
        text += setting.key;
        text += "='";
        text += scalarText(values, setting);
        text += "'";
    }
    text += " >";
    for (const RectSetting& setting : kRectSettings) {
        // The file holds a size instead of the right and bottom edges: left 100 and right 900 are
        // written as left='100' width='800'. The subtraction is done in 64 bits because an int
        // overflow would be undefined.
        const WindowRect& rect = values.*setting.member;
        text += String("<") + setting.name + " left='" + rect.left + "' top='" + rect.top + "' width='" +
                clampedToInt(int64_t{rect.right} - rect.left) + "' height='" +
                clampedToInt(int64_t{rect.bottom} - rect.top) + "'/>";
    }
    text += "<rooms>";
    // The map key is not written. The reader rebuilds it from room and host, so an entry keeps its
    // key over a restart only if it was stored under room + "@" + host.
    for (const RoomInfo& room : mapValues(values.rooms)) {
        text += String("<item room='") + storedAttributeValue(room.room) + "'  host='" +
                storedAttributeValue(room.host) + "'  nick='" + storedAttributeValue(room.nick) + "'  " +
                kProtectedRoomPassword + "='" + protectedValue(room.password) + "'  timestamp='" +
                formatDelayStamp(room.timestamp) + "' />";
    }
    text += "</rooms><discoServers>";
    for (const String& server : values.discoServers) {
        text += String("<item host='") + storedAttributeValue(server) + "'/>";
    }
    text += "</discoServers></settings>";
    return text;
}

void readSettingsText(Settings& values, const String& text) {
    // The resolved text stays in a local variable because the root element is built on a pointer
    // to its units.
    const String xml = resolveCharacterReferences(text);
    const XmlElement root(xml.units().data(), 0, xml.length());
    for (const ScalarSetting& setting : kScalarSettings) {
        const String value = root.attribute(setting.key);
        // An empty attribute counts as absent. A text setting that was emptied and saved therefore
        // comes back with its default at the next start, as `registrationDomain` does.
        if (!value.isEmpty()) {
            readScalar(values, setting, value);
        }
    }
    for (const RectSetting& setting : kRectSettings) {
        const XmlElement element = root.child(setting.name);
        // Without this check a missing element would overwrite the current rectangle with values
        // read from absent attributes.
        if (element.isNull()) {
            continue;
        }
        const int left = leadingInt(element.attribute("left"));
        const int top = leadingInt(element.attribute("top"));
        // Turns the size back into edges: left 100 and width 800 give right 900. The sum is formed
        // in 64 bits and clamped, so a huge width in an edited file cannot overflow.
        values.*setting.member =
            WindowRect{left, top, clampedToInt(int64_t{left} + leadingInt(element.attribute("width"))),
                       clampedToInt(int64_t{top} + leadingInt(element.attribute("height")))};
    }

    // Rooms held in memory are dropped before the file's are entered, so the two sets never mix.
    values.rooms.clear();
    XmlElement rooms = root.child("rooms");
    for (XmlElement item; rooms.nextChild(item);) {
        RoomInfo room;
        room.room = item.attribute("room");
        room.host = item.attribute("host");
        room.nick = item.attribute("nick");
        const String sealed = item.attribute(kProtectedRoomPassword);
        // The clear "password" is used only when no sealed one is present; a sealed one that does
        // not open gives an empty password, not the clear one. The next save writes the password
        // in sealed form only.
        room.password = sealed.isEmpty() ? item.attribute("password") : unprotectedValue(sealed);
        room.timestamp = parseDelayStamp(item.attribute("timestamp"));
        // When two items name the same room and host, the later one wins.
        values.rooms.insert_or_assign(room.room + "@" + room.host, room);
    }

    values.discoServers.clear();
    XmlElement servers = root.child("discoServers");
    for (XmlElement item; servers.nextChild(item);) {
        const String host = item.attribute("host");
        // Items without a host are skipped; duplicates are kept, in file order.
        if (!host.isEmpty()) {
            values.discoServers.push_back(host);
        }
    }
}

}  // namespace

void loadSettings() {
    // The file is one line; lines are joined as they are in case an editor broke it up.
    String text;
    for (const String& line : readConfigLines("settings.txt")) {
        text += line;
    }
    // An empty text must not reach `readSettingsText`, which would clear the rooms and discovery
    // servers even though there was nothing to read.
    if (!text.isEmpty()) {
        readSettingsText(settings(), text);
    }
}

int saveSettings() {
    return writeConfigFile("settings.txt", settingsText(settings()), "settings.tmp");
}

}  // namespace quorvalen
