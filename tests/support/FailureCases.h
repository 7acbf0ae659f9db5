#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

/// A failure forced on purpose and the parts its message must hold.
struct FailureCase {
    const char* name;
    std::function<std::string()> fail;
    std::vector<std::string> said;
};

/// Forces each failure in turn: its message holds every part, and it came within `bound`, so the failure was
/// reported when it happened, not at the end of a generous wait.
inline void expectEachSaysWhy(const std::vector<FailureCase>& cases, std::chrono::seconds bound) {
    for (const FailureCase& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::string said = c.fail();
        for (const std::string& part : c.said) {
            EXPECT_NE(said.find(part), std::string::npos) << c.name << ": no \"" << part << "\" in:\n" << said;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound) << c.name;
    }
}

}  // namespace testsupport
