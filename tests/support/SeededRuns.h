#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

/// The seeds a seeded sequence of random user steps runs with, each a reproducible run of its own:
/// - QUORVALEN_SEED=n runs that seed alone (the one a failure names, to reproduce it);
/// - QUORVALEN_LONG_RUN=n runs seeds 1 to n (scripts/flake-hunt's long phase);
/// - otherwise seeds 1 to shortRun, the suite's short run.
/// Tests that use it have "Seeded" in their names, which is how the long phase finds them.
inline std::vector<unsigned> seedsToRun(unsigned shortRun) {
    const auto number = [](const char* name) -> unsigned {
        const char* value = std::getenv(name);
        return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 0U;
    };
    if (const unsigned one = number("QUORVALEN_SEED"); one != 0) {
        return {one};
    }
    const unsigned longRun = number("QUORVALEN_LONG_RUN");
    const unsigned count = longRun != 0 ? longRun : shortRun;
    std::vector<unsigned> seeds;
    for (unsigned seed = 1; seed <= count; ++seed) {
        seeds.push_back(seed);
    }
    return seeds;
}

}  // namespace testsupport
