#pragma once

#include <limits>
#include <type_traits>

/// Adds a non-negative amount to a counter and stops at the type's maximum instead of overflowing: for
/// counters whose growth someone else decides (a peer's sequence numbers, a long call). A negative amount
/// adds nothing.
template <typename Counter>
void AddSaturating(Counter& counter, Counter amount) {
    static_assert(std::is_integral_v<Counter>);
    if (amount <= 0) {
        return;
    }
    counter = counter > std::numeric_limits<Counter>::max() - amount ? std::numeric_limits<Counter>::max()
                                                                       : counter + amount;
}
