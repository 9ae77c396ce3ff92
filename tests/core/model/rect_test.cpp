/*
 * Pins down the integer rectangle helpers with tables of cases. Rectangles are half-open, negative
 * sizes are flipped before they are combined, and arithmetic near the int limits has to be done in
 * a wider type and then saturated. The expected values include the position of empty results, so a
 * change there fails even when the area is still zero.
 */
#include "core/model/rect.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace velmor {

// GoogleTest finds this by argument-dependent lookup, so it must sit in the namespace of Rect and
// outside the unnamed one. It makes failures print the four fields.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

TEST(RectTest, EmptyAndContains) {
    EXPECT_TRUE((Rect{0, 0, 0, 5}.empty()));
    EXPECT_TRUE((Rect{0, 0, -3, 5}.empty()));
    EXPECT_TRUE((Rect{0, 0, 5, 0}.empty()));
    EXPECT_FALSE((Rect{-4, -4, 1, 1}.empty()));
    EXPECT_TRUE(Rect{}.empty());

    struct Case {
        Rect r;
        int px, py;
        bool inside;
    };
    // The right and bottom edges are excluded, so x 3 is inside a width of 4 and x 4 is not. A
    // rectangle with negative width contains no point, even one that its flipped form would cover.
    // INT_MIN plus INT_MAX is -1, which makes -2 the last column inside.
    const Case cases[] = {
        {{0, 0, 4, 4}, 4, 0, false},
        {{0, 0, 4, 4}, 3, 3, true},
        {{0, 0, 4, 4}, 0, 0, true},
        {{0, 0, 4, 4}, -1, 0, false},
        {{0, 0, 4, 4}, 0, 4, false},
        {{2, 3, 1, 1}, 2, 3, true},
        {{0, 0, -3, 5}, -1, 1, false},
        // Edges past the int range still compare exactly.
        {{INT_MAX - 1, 0, 10, 1}, INT_MAX, 0, true},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, -2, -2, true},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, -1, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.contains(c.px, c.py), c.inside) << c.px << ", " << c.py;
    }
    EXPECT_EQ(Rect::from_size(7, 9), (Rect{0, 0, 7, 9}));
}

TEST(RectTest, NormalizedRect) {
    struct Case {
        Rect in, out;
    };
    // A negative size moves the origin: x 10 with width -4 becomes x 6 with width 4. Position and
    // size saturate separately, so INT_MAX with width INT_MIN gives x -1 and a width cut from
    // 2147483648 to INT_MAX.
    const Case cases[] = {
        {{10, 10, -4, 6}, {6, 10, 4, 6}},
        {{10, 10, 4, -6}, {10, 4, 4, 6}},
        {{0, 0, -1, -1}, {-1, -1, 1, 1}},
        {{3, 4, 5, 6}, {3, 4, 5, 6}},
        {{3, 4, 0, 0}, {3, 4, 0, 0}},
        // Beyond the int range the result saturates instead of wrapping.
        {{INT_MIN, 0, INT_MIN, 1}, {INT_MIN, 0, INT_MAX, 1}},
        {{0, -5, 1, INT_MIN}, {0, INT_MIN, 1, INT_MAX}},
        {{INT_MAX, 0, INT_MIN, 1}, {-1, 0, INT_MAX, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalized_rect(c.in), c.out);
    }
}

TEST(RectTest, IntersectRect) {
    struct Case {
        Rect a, b, out;
    };
    // The result starts at the larger of the two starts, and a negative extent becomes 0 on its
    // own axis. The disjoint first pair thus keeps x 20 and height 5 with width 0.
    const Case cases[] = {
        {{0, 0, 10, 10}, {20, 5, 5, 5}, {20, 5, 0, 5}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
        {{10, 10, -4, -4}, {0, 0, 8, 8}, {6, 6, 2, 2}},
        {{0, 0, 10, 10}, {-5, 20, 30, 5}, {0, 20, 10, 0}},
        {{INT_MAX - 1, 0, 10, 10}, {0, 0, INT_MAX, 10}, {INT_MAX - 1, 0, 1, 10}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, 0, 0}},
        {{INT_MIN, 0, INT_MAX, 1}, {-100, 0, INT_MAX, 1}, {-100, 0, 99, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intersect_rect(c.a, c.b), c.out);
        EXPECT_EQ(intersect_rect(c.b, c.a), c.out);
    }
    EXPECT_TRUE(intersect_rect({0, 0, 10, 10}, {20, 5, 5, 5}).empty());
}

TEST(RectTest, UniteRect) {
    struct Case {
        Rect a, b, out;
    };
    // Emptiness is judged after flipping, so a size of -4 by -4 still counts as area. When both
    // are empty the second operand is returned, which is why the cases are run in one order only.
    const Case cases[] = {
        {{0, 0, 0, 0}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {{0, 0, 2, 2}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        {{-2, -3, 2, 2}, {1, 1, 1, 1}, {-2, -3, 4, 5}},
        {{10, 10, -4, -4}, {0, 0, 1, 1}, {0, 0, 10, 10}},
        // An empty operand is returned normalized, position included.
        {{0, 0, 2, 2}, {9, 9, -5, 0}, {0, 0, 2, 2}},
        {{9, 9, -5, 0}, {8, 8, 0, 3}, {8, 8, 0, 3}},
        {{INT_MIN, 0, 1, 1}, {INT_MAX - 1, 0, 1, 1}, {INT_MIN, 0, INT_MAX, 1}},
        {{INT_MAX - 5, INT_MAX - 5, 5, 5}, {INT_MAX - 1, INT_MAX - 1, 100, 100},
         {INT_MAX - 5, INT_MAX - 5, 104, 104}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unite_rect(c.a, c.b), c.out);
    }
}

}  // namespace
}  // namespace velmor
