/*
 * Turns a dialled number into a destination name in two steps: the longest stored prefix of the
 * number is found first, then the name stored for that prefix. Look-ups reach the map through
 * table(), which runs the load beforehand, so callers need no set-up call. Nothing writes the map
 * after that single load, which is why it is read without a lock.
 */
#include "DestinationTable.h"

#include "data/ConfigFile.h"

#include <mutex>

namespace quorvalen {

namespace {

struct Destinations {
    std::once_flag loaded;
    std::map<String, String> table;
};

Destinations& destinations() {
    static Destinations state;
    return state;
}

const std::map<String, String>& table() {
    loadDestinations();
    return destinations().table;
}

}  // namespace

void loadDestinations() {
    Destinations& state = destinations();
    std::call_once(state.loaded, [&state] {
        for (const String& line : readConfigLines("dest.txt")) {
            const int tab = line.indexOf(String(u"\t"));
            if (tab < 0) {
                continue;
            }
            const String prefix = line.substring(0, tab).trim();
            const String name = line.substring(tab + 1).trim();
            if (!prefix.isEmpty() && !name.isEmpty()) {
                state.table.insert_or_assign(prefix, name);
            }
        }
    });
}

String findDestinationPrefix(const String& number) {
    const std::map<String, String>& known = table();
    const String digits = number.startsWith(String("+")) ? number.substring(1) : number;
    // Starts with all digits and drops one from the end each time: with 44 and 4420 stored,
    // "+442079" tries 442079, 44207 and then returns 4420.
    for (int length = digits.length(); length > 0; --length) {
        String prefix = digits.substring(0, length);
        if (known.contains(prefix)) {
            return prefix;
        }
    }
    return String();
}

String getDestinationName(const String& prefix) {
    const std::map<String, String>& known = table();
    const auto found = known.find(prefix);
    return found == known.end() ? String() : found->second;
}

std::map<String, String> getDestinations() {
    return table();
}

}  // namespace quorvalen
