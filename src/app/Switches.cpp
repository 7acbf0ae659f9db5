/*
 * Converts the arguments from UTF-8 into a set, so a repeated switch counts once and order is
 * lost.
 */
#include "Switches.h"

namespace quorvalen {

Switches::Switches(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        arguments_.insert(String::fromUtf8(argument));
    }
}

bool Switches::has(const char* name) const {
    return arguments_.count(String(name)) != 0;
}

}  // namespace quorvalen
