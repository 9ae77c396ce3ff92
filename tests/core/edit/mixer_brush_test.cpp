/*
 * Checks the colour a mixer brush lays down for each dab, as a function of the wet, load and mix
 * settings and of the colour picked up from the canvas. The state object carries the paint
 * reservoir and the distance travelled from one dab to the next, so results depend on the whole
 * sequence of dabs. Most cases replay a short sequence on a fresh state and compare only the last
 * colour; the final test looks at the state itself.
 */
#include "core/edit/mixer_brush.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmor {
namespace {

constexpr EditColor kRed{255, 0, 0, 255};
constexpr EditColor kBlue{0, 0, 255, 200};
constexpr EditColor kWhite{255, 255, 255, 255};
constexpr EditColor kBlack{0, 0, 0, 255};
constexpr EditColor kClear{0, 0, 0, 0};

struct Dab {
    double x;
    double y;
    EditColor pickup;
};

struct Settings {
    int size;
    int wet;
    int load;
    int mix;
};

// The state is local, so no case inherits paint or travel from another. Earlier dabs matter only
// through what they leave in it.
EditColor last_dab(std::initializer_list<Dab> dabs, Settings s, EditColor brush = kRed) {
    MixerBrushState state;
    EditColor out;
    for (const Dab& d : dabs) {
        out = mixer_brush_dab_color(state, d.x, d.y, s.size, brush, d.pickup, s.wet, s.load, s.mix);
    }
    return out;
}

TEST(MixerBrushTest, DabColoursFollowWetLoadAndMix) {
    struct Case {
        const char* name;
        EditColor got;
        EditColor expected;
    };
    // At load 50 and size 10 a dry brush lasts 18.6·10 = 186 pixels, so at 93 its alpha is 127.5,
    // stored as 128, and at 1000 it is 0 while the colour stays. A transparent pickup lowers only
    // the alpha, 255·0.53 = 135, and doesn't darken the red. In the refill case white falls from
    // 255 to 171, a drop of 84 or about a third.
    const Case cases[] = {
        {"first dab, wet and mix full: the pickup", last_dab({{0, 0, kBlue}}, {10, 100, 100, 100}), kBlue},
        {"transparent pickup, wet and mix 50: alpha × (1 − 0.47)", last_dab({{0, 0, kClear}}, {10, 50, 50, 50}),
         EditColor{255, 0, 0, 135}},
        {"dry brush: the brush colour", last_dab({{0, 0, kBlue}}, {10, 0, 50, 100}), kRed},
        {"dry brush, load 50, half of 18.6 diameters: half the alpha",
         last_dab({{0, 0, kBlue}, {93, 0, kBlue}}, {10, 0, 50, 100}), EditColor{255, 0, 0, 128}},
        {"dry brush at load 100 never runs out", last_dab({{0, 0, kBlue}, {10000, 0, kBlue}}, {10, 0, 100, 100}),
         kRed},
        {"dry brush past its travel: alpha 0 and the brush's colour",
         last_dab({{0, 0, kBlue}, {1000, 0, kBlue}}, {10, 0, 50, 100}), EditColor{255, 0, 0, 0}},
        {"one diameter of travel at wet 100 refills a third",
         last_dab({{0, 0, kWhite}, {10, 0, kBlack}}, {10, 100, 100, 100}), EditColor{171, 171, 171, 255}},
        {"both transparent", last_dab({{0, 0, kClear}}, {10, 100, 100, 100}, EditColor{1, 2, 3, 0}),
         EditColor{1, 2, 3, 0}},
        {"wet above 100 acts as 100", last_dab({{0, 0, kBlue}}, {10, 150, 100, 100}), kBlue},
        {"mix below 0 acts as 0", last_dab({{0, 0, kBlue}}, {10, 100, 100, -5}), kRed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

TEST(MixerBrushTest, SmallSizesAndLoadsAreClamped) {
    // The second dab lies one pixel away, a full diameter at size 1, so a size that wasn't raised
    // to 1 would affect the refill.
    for (const int size : {-3, 0}) {
        EXPECT_EQ(last_dab({{0, 0, kWhite}, {1, 0, kBlack}}, {size, 100, 100, 100}),
                  last_dab({{0, 0, kWhite}, {1, 0, kBlack}}, {1, 100, 100, 100}))
            << size;
    }
    EXPECT_EQ(last_dab({{0, 0, kBlue}, {40, 0, kBlue}}, {10, 0, 0, 100}),
              last_dab({{0, 0, kBlue}, {40, 0, kBlue}}, {10, 0, 1, 100}));
}

TEST(MixerBrushTest, StrokesTrackTravelAndRestart) {
    MixerBrushState state;
    (void)mixer_brush_dab_color(state, 0, 0, 10, kRed, kBlue, 50, 50, 50);
    // The first dab starts the stroke and fills the reservoir by itself, without a begin call.
    EXPECT_TRUE(state.stroke_active);
    EXPECT_TRUE(state.has_reservoir);
    (void)mixer_brush_dab_color(state, 3, 4, 10, kRed, kBlue, 50, 50, 50);
    (void)mixer_brush_dab_color(state, 3, 0, 10, kRed, kBlue, 50, 50, 50);
    // Travel adds up the straight distances between dabs: 5 from (0, 0) to (3, 4), then 4 to (3,
    // 0). It is path length, not the distance of 3 from the start.
    EXPECT_DOUBLE_EQ(state.travelled, 9.0);
    // Beginning a stroke leaves it active but drops the reservoir, the last position and the
    // travel, so a reused state doesn't count the jump from the previous stroke's end.
    begin_mixer_brush_stroke(state);
    EXPECT_TRUE(state.stroke_active);
    EXPECT_FALSE(state.has_reservoir);
    EXPECT_FALSE(state.has_last_position);
    EXPECT_EQ(state.travelled, 0.0);
}

}  // namespace
}  // namespace velmor
