/*
 * Checks the index helpers of Vector, the functions that copy keys and values out of ordered
 * containers, and that a vector of pointers does not own what they point to.
 */
#include "base/String.h"
#include "base/Vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

using quorvalen::String;
using quorvalen::Vector;

namespace {

TEST(VectorTest, IndexHelpers) {
    Vector<int> v{1, 2, 3};
    // An index equal to count() is allowed and appends. The steps give 1 2 3 4, then 0 1 2 3 4,
    // then 0 1 20 3 4.
    v.insertAt(v.count(), 4);
    v.pushFront(0);
    v.setAt(2, 20);
    EXPECT_EQ(v, (Vector<int>{0, 1, 20, 3, 4}));
    v.removeAt(v.count() - 1);
    v.removeAt(0);
    EXPECT_EQ(v, (Vector<int>{1, 20, 3}));
}

TEST(VectorTest, MapHelpersWalkInKeyOrder) {
    std::map<String, String> m{{String("b"), String("2")}, {String("a"), String("1")}, {String("c"), String("3")}};
    EXPECT_EQ(quorvalen::mapKeys(m), (Vector<String>{String("a"), String("b"), String("c")}));
    EXPECT_EQ(quorvalen::mapValues(m), (Vector<String>{String("1"), String("2"), String("3")}));
    EXPECT_TRUE(quorvalen::mapContains(m, String("b")));
    EXPECT_FALSE(quorvalen::mapContains(m, String("z")));
    EXPECT_EQ(m.size(), 3u);

    std::set<uint64_t> keys{9, 3, 5};
    // mapKeys takes a set as well, whose elements are its keys.
    EXPECT_EQ(quorvalen::mapKeys(keys), (Vector<uint64_t>{3, 5, 9}));

    std::map<String, int> empty;
    EXPECT_TRUE(quorvalen::mapKeys(empty).empty());
    EXPECT_TRUE(quorvalen::mapValues(empty).empty());
}

TEST(VectorTest, PointerVectorLeavesTheObjectsAlive) {
    int a = 1;
    int b = 2;
    {
        auto* rows = new Vector<int*>{&a, &b};
        // Frees the array of pointers only; a and b are locals and must never be deleted.
        delete rows;
    }
    EXPECT_EQ(a + b, 3);
}

}  // namespace
