/*
 * Tests filling a masked hole in an RGBA image with patches copied from the rest of it, and the
 * steps around that: evening out the fill's tone, finding one shift that repeats the hole's
 * surroundings, and the patch search. The tests build synthetic images whose right answer is
 * known, run one call and compare pixels or shifts. Masks are row-major over their own rectangle,
 * not over the image, and a non-zero byte marks a hole or an excluded pixel. The search tests fill
 * a fixture with a hole map and a target patch before `find` builds its tables.
 */
#include "core/retouch/exemplar_inpaint.h"
#include "core/retouch/exemplar_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// Rows are packed without gaps, four bytes to a pixel, so (x, y) starts at (y × width + x) × 4.
// `at` does no range check.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] const std::uint8_t* at(int x, int y) const { return rgba.data() + (y * width + x) * 4; }
};

// Vertical stripes two pixels wide, black and white, alpha 200.
Image stripes(int width, int height) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Columns 0 and 1 are black, 2 and 3 white, and so on: a patch moved sideways by a
            // multiple of 4, or vertically by any amount, matches exactly.
            const std::uint8_t v = x % 4 < 2 ? 0 : 255;
            std::uint8_t* p = image.rgba.data() + (y * width + x) * 4;
            p[0] = p[1] = p[2] = v;
            // Differs from the 255 that `scribble` writes, so alpha alone tells a filled pixel
            // from one left unfilled.
            p[3] = 200;
        }
    }
    return image;
}

// The same seed yields the same image on each run; the unsigned arithmetic wraps on overflow by
// definition. The top byte of the state is used because the low bits of such a generator repeat
// after short periods. Alpha is noise too.
Image noise(int width, int height, std::uint32_t seed) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::uint8_t& byte : image.rgba) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return image;
}

// Holds a byte for each pixel of the rectangle, also where it sticks out of the image, so mask row
// r starts at r × `rect.width`.
std::vector<std::uint8_t> box_mask(Rect rect) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(rect.width) * rect.height, 1);
}

// Paints the hole a colour no source holds, so a pixel left unfilled shows.
void scribble(Image& image, Rect rect) {
    // Clipped to the image because test rectangles may reach past its edge. No mask is consulted,
    // so known pixels inside the rectangle are painted as well.
    for (int y = std::max(0, rect.y); y < std::min(image.height, rect.y + rect.height); ++y) {
        for (int x = std::max(0, rect.x); x < std::min(image.width, rect.x + rect.width); ++x) {
            std::uint8_t* p = image.rgba.data() + (y * image.width + x) * 4;
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        }
    }
}

ExemplarInpaintResult run(Image& image, Rect rect, const std::vector<std::uint8_t>& mask,
                          const ExemplarInpaintOptions& options = {}) {
    return exemplar_inpaint(image.rgba.data(), image.width, image.height, mask.data(), rect, options, {});
}

TEST(ExemplarInpaint, CarriesStripesIntoTheHoleForEveryPatchSide) {
    // A negative and an even side stand among the odd ones; each has to restore the stripes
    // exactly.
    for (const int patch : {-5, 3, 4, 5, 9}) {
        SCOPED_TRACE(patch);
        const Image expected = stripes(48, 40);
        Image image = expected;
        const Rect rect{18, 15, 7, 6};
        // Without this the hole would still hold the right stripes, and a fill that wrote nothing
        // would pass.
        scribble(image, rect);
        ExemplarInpaintOptions options;
        options.patch_size = patch;
        options.search_radius = 0;  // acts as half the patch + 1
        const ExemplarInpaintResult result = run(image, rect, box_mask(rect), options);
        EXPECT_TRUE(result.filled);
        EXPECT_FALSE(result.cancelled);
        EXPECT_GT(result.patches, 0);
        EXPECT_EQ(image.rgba, expected.rgba);
    }
}

TEST(ExemplarInpaint, FillsOnlyTheMaskedPixelsInsideTheImage) {
    const Image expected = stripes(40, 32);
    Image image = expected;
    const Rect rect{-4, 10, 12, 8};  // reaches past the left edge
    std::vector<std::uint8_t> mask = box_mask(rect);
    // Mask column 6 is image column -4 + 6 = 2, since the mask counts from the rectangle's own
    // left edge.
    mask[0 * rect.width + 6] = 0;  // a known pixel inside the rectangle: (2, 10)
    scribble(image, rect);
    // `scribble` has just painted this pixel too. The + 1 selects its green byte, and 77 occurs
    // neither in the stripes nor in the scribble.
    image.rgba[(10 * 40 + 2) * 4 + 1] = 77;  // that pixel keeps its own value
    const ExemplarInpaintResult result = run(image, rect, mask);
    ASSERT_TRUE(result.filled);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool hole = rect.contains(x, y) && !(x == 2 && y == 10);
            if (hole || (x == 2 && y == 10)) {
                continue;
            }
            ASSERT_EQ(0, std::memcmp(image.at(x, y), expected.at(x, y), 4)) << x << "," << y;
        }
    }
    EXPECT_EQ(image.at(2, 10)[1], 77);
    for (int y = 10; y < 18; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Filled from the stripes: grey levels at alpha 200, never the scribbled red.
            if (x != 2 || y != 10) {
                EXPECT_EQ(image.at(x, y)[3], 200) << x << "," << y;
            }
        }
    }
}

TEST(ExemplarInpaint, FillsInAWorkingWindowWiderThanSixteenBitColumns) {
    const Image expected = stripes(65600, 9);
    Image image = expected;
    // The last column is 10 + 65581 - 1 = 65590, above the 16-bit maximum of 65535; cut to 16 bits
    // it would turn into column 54.
    const Rect rect{10, 4, 65581, 1};  // holes at its two ends only: columns 10 and 65590
    std::vector<std::uint8_t> mask(65581, 0);
    mask.front() = 1;
    mask.back() = 1;
    scribble(image, {10, 4, 1, 1});
    scribble(image, {65590, 4, 1, 1});
    ExemplarInpaintOptions options;
    options.patch_size = 3;
    options.search_radius = 0;
    const ExemplarInpaintResult result = run(image, rect, mask, options);
    EXPECT_TRUE(result.filled);
    EXPECT_EQ(result.patches, 2);
    EXPECT_EQ(image.rgba, expected.rgba);
}

TEST(ExemplarInpaint, RefusesOrSkipsWithoutTouchingThePixels) {
    struct Case {
        const char* name;
        Rect rect;
        bool full_mask;
        bool zero_mask;
        ExemplarInpaintResult want;
    };
    // Nothing to fill counts as success with 0 patches, as with the mask of zeros. An empty or
    // far-off rectangle, or a hole that leaves no source pixel, counts as failure. In each case
    // the pixels keep their values and the callback is not called.
    const std::array<Case, 5> cases{{
        {"empty rectangle", {4, 4, 0, 3}, false, false, {false, false, 0}},
        {"rectangle far off the image", {500, 500, 4, 4}, false, false, {false, false, 0}},
        {"mask of zeros", {4, 4, 5, 5}, false, true, {true, false, 0}},
        {"every pixel a hole", {0, 0, 24, 20}, true, false, {false, false, 0}},
        {"hole only outside the image", {-10, -10, 6, 6}, false, false, {true, false, 0}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = noise(24, 20, 7);
        const Image before = image;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(std::max(0, c.rect.width * c.rect.height)),
                                       c.zero_mask ? 0 : 1);
        int calls = 0;
        const ExemplarInpaintResult result =
            exemplar_inpaint(image.rgba.data(), 24, 20, mask.empty() ? nullptr : mask.data(), c.rect, {},
                             [&](std::int64_t, std::int64_t) { ++calls; });
        EXPECT_EQ(result.filled, c.want.filled);
        EXPECT_EQ(result.cancelled, c.want.cancelled);
        EXPECT_EQ(result.patches, c.want.patches);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(image.rgba, before.rgba);
    }
    Image image = noise(8, 8, 1);
    const std::uint8_t one = 1;
    EXPECT_FALSE(exemplar_inpaint(nullptr, 8, 8, &one, {1, 1, 1, 1}, {}, {}).filled);
    EXPECT_FALSE(exemplar_inpaint(image.rgba.data(), 8, 8, nullptr, {1, 1, 1, 1}, {}, {}).filled);
    EXPECT_FALSE(exemplar_inpaint(image.rgba.data(), 0, 8, &one, {1, 1, 1, 1}, {}, {}).filled);
}

TEST(ExemplarInpaint, ReportsProgressAfterEachPatchAndStopsWhenCancelled) {
    const Rect rect{20, 20, 10, 10};
    Image image = noise(60, 60, 3);
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    // The temporary mask lives until this whole statement ends, so its pointer stays valid during
    // the call.
    const ExemplarInpaintResult result =
        exemplar_inpaint(image.rgba.data(), 60, 60, box_mask(rect).data(), rect, {},
                         [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
    ASSERT_TRUE(result.filled);
    // One call per patch. `done` counts filled pixels, not patches, so it ends at 10 × 10 = 100.
    ASSERT_EQ(static_cast<std::int64_t>(calls.size()), result.patches);
    EXPECT_EQ(calls.back(), std::make_pair(std::int64_t{100}, std::int64_t{100}));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GT(calls[i].first, calls[i - 1].first);
    }

    for (const int cancel_after : {0, 1, 3}) {
        SCOPED_TRACE(cancel_after);
        Image fresh = noise(60, 60, 3);
        const Image before = fresh;
        ExemplarInpaintOptions options;
        // For 0 the flag is up before the call, and `++seen` can't equal 0. For 1 and 3 the
        // callback raises it in the middle of the run, and no further patch may follow.
        const auto cancel = std::make_shared<std::atomic<bool>>(cancel_after == 0);
        options.cancel = cancel;
        int seen = 0;
        const ExemplarInpaintResult stopped = exemplar_inpaint(fresh.rgba.data(), 60, 60, box_mask(rect).data(), rect,
                                                               options, [&](std::int64_t, std::int64_t) {
                                                                   if (++seen == cancel_after) {
                                                                       cancel->store(true);
                                                                   }
                                                               });
        EXPECT_FALSE(stopped.filled);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_EQ(stopped.patches, cancel_after);
        // After 1 or 3 patches the caller's buffer still holds its old bytes: a cancelled fill
        // leaves no partial result behind.
        EXPECT_EQ(fresh.rgba, before.rgba);
    }
}

TEST(ExemplarInpaint, NeverTakesASourceFromTheExclusion) {
    // Left half grey, right half blue; the hole sits in the grey half near the blue.
    Image image{40, 30, std::vector<std::uint8_t>(40 * 30 * 4)};
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = image.rgba.data() + (y * 40 + x) * 4;
            const bool blue = x >= 20;
            p[0] = blue ? 0 : 128;
            p[1] = blue ? 0 : 128;
            p[2] = blue ? 255 : 128;
            p[3] = 255;
        }
    }
    const Rect rect{12, 12, 6, 6};
    const Rect grey_side{0, 0, 20, 30};
    // Has one byte per pixel of `exclude_rect`, 20 × 30. The options hold only a pointer to it, so
    // the vector must outlive the call.
    const std::vector<std::uint8_t> exclude(20 * 30, 1);
    ExemplarInpaintOptions options;
    options.exclude_mask = exclude.data();
    options.exclude_rect = grey_side;
    Image excluded = image;
    ASSERT_TRUE(run(excluded, rect, box_mask(rect), options).filled);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            EXPECT_EQ(excluded.at(x, y)[2], 255) << x << "," << y;  // only blue patches were allowed
        }
    }
    Image free = image;
    // The hole was not scribbled over, so a fill from grey patches puts back the very bytes that
    // were there.
    ASSERT_TRUE(run(free, rect, box_mask(rect)).filled);
    EXPECT_EQ(free.rgba, image.rgba);  // grey everywhere around: grey fills it

    // Excluding every pixel leaves no source at all.
    const std::vector<std::uint8_t> everything(40 * 30, 1);
    options.exclude_mask = everything.data();
    options.exclude_rect = {0, 0, 40, 30};
    Image none = image;
    const ExemplarInpaintResult failed = run(none, rect, box_mask(rect), options);
    EXPECT_FALSE(failed.filled);
    EXPECT_EQ(none.rgba, image.rgba);
}

TEST(ExemplarInpaint, GivesTheSameFillOnOneThreadAndOnManyAndRepeatsEachVariation) {
    const Rect rect{50, 50, 24, 20};
    const Image source = noise(140, 130, 11);
    const auto fill = [&](int variation, bool single) {
        Image image = source;
        ExemplarInpaintOptions options;
        options.variation = variation;
        options.single_threaded = single;
        EXPECT_TRUE(run(image, rect, box_mask(rect), options).filled);
        return image.rgba;
    };
    for (const int variation : {-3, 0, 5}) {
        SCOPED_TRACE(variation);
        // The chosen sources must not depend on how the search is split or on which thread
        // finishes first.
        EXPECT_EQ(fill(variation, true), fill(variation, false));
    }
    // A negative variation acts as 0, while 5 gives another fill than 0 and 6 do.
    EXPECT_EQ(fill(-3, true), fill(0, true));
    EXPECT_EQ(fill(5, false), fill(5, false));
    EXPECT_NE(fill(5, true), fill(6, true));
    EXPECT_NE(fill(0, true), fill(5, true));
}

Image flat(int width, int height, std::uint8_t value) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, value)};
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        // Set apart from the grey value so that a change to alpha would show.
        image.rgba[i] = 180;
    }
    return image;
}

// A fill of 80 in a grey 100 image with a brighter blotch of 120 at its centre.
Image blotchy_fill(Rect rect) {
    Image image = flat(40, 40, 100);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            // A 7 × 7 square around (20, 20), wherever `rect` lies; the caller's rectangle has to
            // enclose it and leave a border of 80.
            const bool blotch = std::abs(x - 20) <= 3 && std::abs(y - 20) <= 3;
            std::uint8_t* p = image.rgba.data() + (y * 40 + x) * 4;
            p[0] = p[1] = p[2] = blotch ? 120 : 80;
        }
    }
    return image;
}

TEST(ExemplarMatchTone, EvensOutABlotchAndLeavesTheRestAlone) {
    const Rect rect{10, 10, 20, 20};
    const std::vector<std::uint8_t> mask = box_mask(rect);
    const Image before = blotchy_fill(rect);
    // A strength of 0 or less switches the correction off; at the other end, 250 acts like 100.
    for (const int strength : {0, -20}) {
        Image image = before;
        exemplar_match_tone(image.rgba.data(), 40, 40, mask.data(), rect, 2, strength);
        EXPECT_EQ(image.rgba, before.rgba);
    }
    Image full = before;
    exemplar_match_tone(full.rgba.data(), 40, 40, mask.data(), rect, 2, 100);
    Image over = before;
    exemplar_match_tone(over.rgba.data(), 40, 40, mask.data(), rect, 2, 250);
    EXPECT_EQ(over.rgba, full.rgba);
    // The blotch's centre takes the tone of the fill's edge; at half strength it goes half way.
    EXPECT_NEAR(full.at(20, 20)[0], 80, 1);
    EXPECT_EQ(full.at(11, 11)[0], 80);
    Image half = before;
    exemplar_match_tone(half.rgba.data(), 40, 40, mask.data(), rect, 2, 50);
    // The blotch is 120 - 80 = 40 too bright; half strength takes away 20 and leaves 100.
    EXPECT_NEAR(half.at(20, 20)[0], 100, 1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(full.at(x, y)[3], 180);
            if (!rect.contains(x, y)) {
                EXPECT_EQ(0, std::memcmp(full.at(x, y), before.at(x, y), 4)) << x << "," << y;
            }
        }
    }
    // A flat fill has no tone to even out.
    Image even = flat(40, 40, 90);
    const Image even_before = even;
    exemplar_match_tone(even.rgba.data(), 40, 40, mask.data(), rect, 24, 100);
    EXPECT_EQ(even.rgba, even_before.rgba);
}

TEST(ExemplarBlockMatch, FindsTheNearestShiftThatRepeatsTheRing) {
    const Image image = stripes(80, 80);
    const Rect rect{30, 30, 6, 6};
    const std::vector<std::uint8_t> mask = box_mask(rect);
    struct Case {
        const char* name;
        Rect exclude;
        int dx;
        int dy;
    };
    // The ring grown by 4 reaches 10 pixels past the hole's near edge; stripes repeat every 4 columns.
    const std::array<Case, 3> cases{{
        {"first of the equal vertical shifts", {}, 0, -10},
        {"the object covers the shift above", {30, 20, 6, 6}, 0, 10},
        {"the object covers both vertical shifts", {28, 18, 10, 30}, -12, 0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> exclude(
            static_cast<std::size_t>(std::max(0, c.exclude.width * c.exclude.height)), 1);
        // The hole and its ring span 26 to 39 in both directions, and the shifted block must clear
        // the hole at 30 to 35. Moved up by 10 it covers rows 16 to 29, so 10 is the shortest
        // vertical shift. Sideways only multiples of 4 match, and 12 is the first to clear. The
        // third object spans rows 18 to 47, which no vertical shift within 20 avoids.
        const ExemplarBlockMatch match = exemplar_block_match(image.rgba.data(), 80, 80, mask.data(), rect, 4, 20,
                                                              exclude.empty() ? nullptr : exclude.data(), c.exclude);
        ASSERT_TRUE(match.found);
        EXPECT_EQ(match.dx, c.dx);
        EXPECT_EQ(match.dy, c.dy);
        EXPECT_EQ(match.difference, 0);
        EXPECT_GT(match.samples, 0);
        // With a colour difference of 0 the score is the charge for distance alone: 100 samples at
        // distance 10 would give 1000 / 8 = 125.
        EXPECT_EQ(match.score, (match.samples * (std::abs(c.dx) + std::abs(c.dy))) >> 3);
        EXPECT_GT(match.texture, 0);
    }
    const Image grey = flat(80, 80, 100);
    // On flat grey each shift matches perfectly; the texture of 0 sets such a match apart from one
    // on the stripes.
    const ExemplarBlockMatch plain =
        exemplar_block_match(grey.rgba.data(), 80, 80, mask.data(), rect, 4, 20, nullptr, {});
    EXPECT_TRUE(plain.found);
    EXPECT_EQ(plain.texture, 0);

    const std::vector<std::uint8_t> zeros(36, 0);
    // No ring, no radius, no mask or no hole in the mask: each alone gives an empty result,
    // without even a texture.
    for (const auto& [ring, radius, m] : std::array<std::tuple<int, int, const std::uint8_t*>, 4>{
             {{0, 20, mask.data()}, {4, 0, mask.data()}, {4, 20, nullptr}, {4, 20, zeros.data()}}}) {
        const ExemplarBlockMatch none =
            exemplar_block_match(image.rgba.data(), 80, 80, m, rect, ring, radius, nullptr, {});
        EXPECT_FALSE(none.found);
        EXPECT_EQ(none.samples, 0);
        EXPECT_EQ(none.texture, 0);
    }
    // Too small a radius to clear the ring: nothing found, but the ring's texture is measured.
    const ExemplarBlockMatch near =
        exemplar_block_match(image.rgba.data(), 80, 80, mask.data(), rect, 4, 9, nullptr, {});
    EXPECT_FALSE(near.found);
    EXPECT_GT(near.texture, 0);
}

// The search over a 120 × 120 window of noise with 3 × 3 patches, target at (60, 60).
struct SearchFixture {
    Image window = noise(120, 120, 5);
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(120 * 120, 0);
    // The 3 × 3 target patch is stored in rows of 16 bytes, 12 for its pixels and 4 spare. With
    // the masks at zero, no pixel of the target is known.
    std::vector<std::uint8_t> colours = std::vector<std::uint8_t>(16 * 3, 0);
    std::vector<std::uint8_t> masks = std::vector<std::uint8_t>(16 * 3, 0);

    std::optional<std::pair<int, int>> find(int margin, int weight) {
        // Adds 16 bytes behind the last pixel, so a 16-byte read that starts there stays inside
        // the buffer. On a second call the size is already right and nothing changes.
        window.rgba.resize(120 * 120 * 4 + 16, 0);
        const ExemplarSearchTables tables = build_exemplar_search_tables(120, 120, 1, holes, {}, false);
        ExemplarTarget target{60, 60, 59, 59, 61, 61, colours.data(), masks.data(), 16, 0};
        // Looks at one mask byte in four, so a fully known patch counts as 9 pixels, not 36.
        for (std::size_t i = 0; i < masks.size(); ++i) {
            target.known += (i % 4 == 0 && masks[i] != 0) ? 1 : 0;
        }
        const ExemplarSearchSettings settings{margin, weight, 0, false, 120, 0, 0};
        return find_exemplar_source(tables, window.rgba.data(), target, settings);
    }

    // The target's known pixels copy the patch around (x, y).
    void copy_patch(int x, int y) {
        // (x, y) is the centre of the patch and must lie at least one pixel inside the window. The
        // mask gets 0xff in all four bytes of a pixel to mark it as known.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                std::memcpy(colours.data() + r * 16 + c * 4, window.at(x - 1 + c, y - 1 + r), 4);
                std::memset(masks.data() + r * 16 + c * 4, 0xff, 4);
            }
        }
    }
};

TEST(ExemplarSearch, MatchesColourInsideAWellFilledLocalWindow) {
    for (const int weight : {0, 2}) {
        SearchFixture fixture;
        // Patches that contain this hole drop out as sources, among them the one at the target's
        // own place.
        fixture.holes[60 * 120 + 60] = 1;
        fixture.copy_patch(80, 75);
        // The copy lies 20 columns and 15 rows away, within the margin of 40, and wins with the
        // distance weight at 0 and at 2.
        EXPECT_EQ(fixture.find(40, weight), std::make_pair(80, 75));
        // 81 × 81 centres near the target are enough: the exact copy at (110, 110) lies outside them.
        fixture.copy_patch(110, 110);
        const auto far = fixture.find(40, weight);
        ASSERT_TRUE(far.has_value());
        EXPECT_LE(std::abs(far->first - 60), 40);
        EXPECT_LE(std::abs(far->second - 60), 40);
    }
}

TEST(ExemplarSearch, FallsBackToEveryFourthCentreOfTheWholeWindow) {
    struct Case {
        int known_from;  // known pixels: [known_from, known_to) in both directions
        int known_to;
        std::optional<std::pair<int, int>> want;
    };
    // A centre is valid only if its whole 3 × 3 patch is known. Pixels 100 to 119 allow centres
    // 101 to 118, and 101 = 1 + 4 × 25 is on the grid; pixels 101 to 104 allow just 102 and 103,
    // between grid points 101 and 105.
    const std::array<Case, 2> cases{{
        {100, 120, std::make_pair(101, 101)},  // the nearest centre of the grid 1, 5, 9, ...
        {101, 105, std::nullopt},              // valid centres 102 and 103 are off that grid
    }};
    for (const Case& c : cases) {
        SearchFixture fixture;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 120; ++x) {
                const bool known = x >= c.known_from && x < c.known_to && y >= c.known_from && y < c.known_to;
                fixture.holes[y * 120 + x] = known ? 0 : 1;
            }
        }
        // A margin of 10 covers 50 to 70, which holds no known pixel, so the local search comes up
        // empty. No target pixel is known either, which leaves distance to decide.
        EXPECT_EQ(fixture.find(10, 2), c.want);
    }
}

TEST(ExemplarSearch, ReachesTowardTheNearestKnownPixelsWhenTheLocalWindowIsEmpty) {
    struct Case {
        const char* name;
        Rect known;
        std::pair<int, int> want;
    };
    // Every other pixel is a hole; the whole-window grid would answer (25, 61), (93, 61) or (61, 25).
    const std::array<Case, 4> cases{{
        {"left", {20, 0, 10, 120}, {28, 60}},
        {"right", {90, 0, 10, 120}, {91, 60}},
        {"up", {0, 20, 120, 10}, {60, 28}},
        {"down", {0, 92, 120, 10}, {60, 93}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture fixture;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 120; ++x) {
                fixture.holes[y * 120 + x] = c.known.contains(x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(fixture.find(10, 2), c.want);
    }
}

}  // namespace
}  // namespace velmor
