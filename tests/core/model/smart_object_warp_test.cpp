// The text form of a smart object's warp under "velmor.smart_object.warp",
// and the rule that says whether a smart filter stack can be expressed.

#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"

#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace velmor {
namespace {

// Fractional values such as 0.25 and 8.5 make a comma decimal separator visible in the text. The
// last y, 1/3, has no finite decimal form, so an equal warp after the round trip needs enough
// digits written to restore the same double.
SmartObjectWarp custom_warp() {
    SmartObjectWarp warp;
    warp.style = "warpCustom";
    warp.value = 0.25;
    warp.rotate = "Vrtc";
    warp.bottom = 8;
    warp.right = 8.5;
    warp.u_order = 2;
    warp.v_order = 2;
    warp.x = {0, 8.5, 0, 8.5};
    warp.y = {0, 0, 8, 1.0 / 3.0};
    return warp;
}

TEST(SmartObjectWarpText, RoundTripsUnderACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(locale, LC_NUMERIC);
    SmartObjectWarp warp = custom_warp();
    // These 48 characters fix the field order: style, rotate, value, four fields left at zero
    // here, bottom, right, the two orders, then the point count 4. Points follow as x y pairs, so
    // "0 0" is the first point and "8.5" the x of the second. Stopping there keeps the digits of
    // 1/3 out of the comparison.
    EXPECT_EQ(serialize_smart_object_warp(warp).substr(0, 48), "warpCustom Vrtc 0.25 0 0 0 0 8 8.5 2 2 4 0 0 8.5");
    EXPECT_EQ(parse_smart_object_warp(serialize_smart_object_warp(warp)), warp);
    warp.generated = true;
    const std::string text = serialize_smart_object_warp(warp);
    // The flag is a trailing word after the last coordinate. Ten characters take in the space
    // before it, so a word joined to the last number would fail.
    EXPECT_EQ(text.substr(text.size() - 10), " generated");
    EXPECT_EQ(parse_smart_object_warp(text), warp);
}

TEST(SmartObjectWarpText, ParseCases) {
    struct Case {
        const char* text;
        bool parses;
        bool generated;
    };
    // The number after "4 4" is the point count, and two coordinates per point must follow: "1 3"
    // fails, "1 3 4" parses. An unknown last word such as "generatedX" is ignored and leaves the
    // flag false. A count that is missing, negative, nan or huge gives no warp.
    const Case cases[] = {
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 0", true, false},
        {"  warpArc   Hrzn 50 0 0 0 0 100 200 4 4 0", true, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 1 3", false, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 1 3 4", true, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 0 generated", true, true},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 0 generatedX", true, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4", false, false},
        {"warpArc", false, false},
        {"", false, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 -1", false, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 nan", false, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 1e300", false, false},
        {"warpArc Hrzn 50 0 0 0 0 100 200 4 4 4000000000", false, false},
    };
    for (const Case& c : cases) {
        const std::optional<SmartObjectWarp> warp = parse_smart_object_warp(c.text);
        EXPECT_EQ(warp.has_value(), c.parses) << c.text;
        // Rows that must not parse leave the optional empty, so there is no flag to compare.
        if (warp) {
            EXPECT_EQ(warp->generated, c.generated) << c.text;
        }
    }
    const std::optional<SmartObjectWarp> point = parse_smart_object_warp("warpArc Hrzn 50 0 0 0 0 100 200 4 4 1 3 4");
    EXPECT_EQ(point->x, std::vector<double>{3});
    EXPECT_EQ(point->y, std::vector<double>{4});
    EXPECT_EQ(point->right, 200.0);

    Layer layer(1, "so", PixelBuffer(1, 1, PixelFormat::rgba8()));
    // Without the metadata key the layer has no warp. Once the serialized text is stored under
    // that key, the same warp must come back.
    EXPECT_FALSE(smart_object_warp_from_layer(layer));
    layer.metadata()["velmor.smart_object.warp"] = serialize_smart_object_warp(custom_warp());
    EXPECT_EQ(smart_object_warp_from_layer(layer), custom_warp());
}

TEST(SmartFilterStackSupport, FollowsFramingMaskAndPreservedEntries) {
    SmartFilterStack stack;
    // This baseline gives 0, so a row that expects 1 owes it to its own change.
    stack.editable = 1;
    stack.mask.linked = false;
    stack.entries.resize(1);
    stack.entries[0].kind = SmartFilterKind::gaussian_blur;
    EXPECT_EQ(smart_filter_stack_support(stack), 0u);

    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(SmartFilterStack&);
        std::uint32_t support;
    };
    // A preserved entry, one of unknown kind, counts against the stack just while both it and the
    // stack are enabled. The last two rows switch off one of these and get 0 again.
    const Case cases[] = {
        {"framing not read", [](SmartFilterStack& s) { s.editable = 0; }, 1},
        {"no entries", [](SmartFilterStack& s) { s.entries.clear(); }, 1},
        {"mask linked", [](SmartFilterStack& s) { s.mask.linked = true; }, 1},
        {"enabled preserved entry", [](SmartFilterStack& s) { s.entries[0].kind = SmartFilterKind::unknown; }, 1},
        {"disabled preserved entry",
         [](SmartFilterStack& s) {
             s.entries[0].kind = SmartFilterKind::unknown;
             s.entries[0].enabled = false;
         },
         0},
        {"disabled stack",
         [](SmartFilterStack& s) {
             s.entries[0].kind = SmartFilterKind::unknown;
             s.enabled = false;
         },
         0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one change from leaking into the next.
        SmartFilterStack changed = stack;
        c.change(changed);
        EXPECT_EQ(smart_filter_stack_support(changed), c.support) << c.what;
    }
}

}  // namespace
}  // namespace velmor
