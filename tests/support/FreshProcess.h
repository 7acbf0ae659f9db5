#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

/// Runs the body in a freshly started copy of the test program, for what the product does once per process
/// (a table read by the first look-up, a program-wide table loaded once): a program run whole or repeated
/// would otherwise find it done already by an earlier test. The copy runs only the calling test, up to this
/// call, then the body; it prints its failures and exits with 1 after any, which fails the calling test.
template <typename Body>
void inFreshProcess(Body body) {
    // A forked child would inherit what earlier tests loaded: the copy must start from nothing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace testsupport
