#pragma once

#include "base/String.h"

#include <set>
#include <string>
#include <vector>

namespace quorvalen {

/// The command-line switches: every argument as given, the program path (argument 0) included. A switch is
/// present when an argument equals it exactly, case included ("/RESTART" is not "/restart").
class Switches {
public:
    explicit Switches(const std::vector<std::string>& arguments);
    bool has(const char* name) const;

private:
    std::set<String> arguments_;
};

}  // namespace quorvalen
