// The trace presets: the built-in list, the reader rules of the saved
// presets, their round trip through the preferences and the size rule.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ui/shell/preferences.h"
#include "ui/trace/image_trace_presets.h"

namespace velmor::ui {
namespace {

// The order matters beyond the menu: tests pick presets by index, such as 1 for "Sketched Art".
TEST(ImageTracePresets, BuiltInPresetsInMenuOrder) {
    // Held by reference, not copied, so that the last check can compare addresses: each call must
    // return the same list.
    const auto& presets = image_trace_presets();
    // Stops the test before the indexed reads below if the list has another length.
    ASSERT_EQ(presets.size(), 10U);
    const std::vector<std::string> names{
        "Black and White Logo", "Sketched Art",       "Silhouettes",         "3 Colors",       "6 Colors", "16 Colors",
        "Shades of Gray",       "Low Fidelity Photo", "High Fidelity Photo", "Photo (Maximum)"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].options.max_anchors, 0);
        EXPECT_FALSE(presets[i].options.snap_curves_to_lines);
    }
    EXPECT_EQ(presets[1].options.threshold, 200);
    EXPECT_EQ(presets[1].options.corners, 85);
    EXPECT_EQ(presets[6].options.mode, 1);
    // 256 is also the upper limit the reader sets for colours, so this value passes through a
    // saved preset unchanged.
    EXPECT_EQ(presets[9].options.colors, 256);
    EXPECT_EQ(presets[9].options.smoothing, 2);
    EXPECT_EQ(presets[9].options.method, 1);
    EXPECT_EQ(&image_trace_presets(), &presets);
}

// Either limit is enough alone, and both are inclusive: 1999 layers with 19999 anchors is not
// large, while 2000 layers with no anchors is.
TEST(ImageTracePresets, LargeResultsFromTwoThousandLayersOrTwentyThousandAnchors) {
    EXPECT_FALSE(image_trace_result_is_large(1999, 19999));
    EXPECT_TRUE(image_trace_result_is_large(2000, 0));
    EXPECT_TRUE(image_trace_result_is_large(0, 20000));
}

TEST(ImageTracePresets, ReaderRules) {
    // Text that is not JSON, an object instead of an array, an empty array and an array without
    // objects all give an empty list.
    for (const char* bad : {"not json", "{\"name\":\"Logo\"}", "[]", "[1, \"x\", null]"}) {
        EXPECT_TRUE(deserialize_image_trace_user_presets(bad).isEmpty()) << bad;
    }
    // A name is enough for a preset. It is trimmed, and the fields left out keep their default
    // values.
    const QList<ImageTraceUserPreset> defaults = deserialize_image_trace_user_presets(R"([{"name":"  Logo  "}])");
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(defaults[0].name, QStringLiteral("Logo"));
    EXPECT_EQ(defaults[0].options, ImageTraceOptions{});

    // The member pointer lets each row name the field it checks. It fits the int fields only, so
    // the flags are checked separately below.
    struct Case {
        const char* json;
        int ImageTraceOptions::*field;
        int expected;
    };
    // Whole numbers out of range move to the nearest limit: 1000 colours become 256 and 0 become
    // 2. Numbers that are no int, 12.5 and 1e12, end at the lower limit, even the huge one. The
    // string "8" is not converted and gives 16.
    const std::vector<Case> cases{
        {R"("colors":1000)", &ImageTraceOptions::colors, 256},
        {R"("colors":0)", &ImageTraceOptions::colors, 2},
        {R"("colors":12.5)", &ImageTraceOptions::colors, 2},
        {R"("colors":"8")", &ImageTraceOptions::colors, 16},
        {R"("colors":1e12)", &ImageTraceOptions::colors, 2},
        {R"("threshold":0)", &ImageTraceOptions::threshold, 1},
        {R"("noise":0)", &ImageTraceOptions::noise, 1},
        {R"("maxAnchors":50000)", &ImageTraceOptions::max_anchors, 20000},
        {R"("smoothing":-3)", &ImageTraceOptions::smoothing, 0},
        {R"("mergeColors":101)", &ImageTraceOptions::merge_colors, 100},
    };
    for (const Case& c : cases) {
        // Splices the fragment into a whole list, for example [{"name":"P","colors":1000}]. The
        // name is needed because entries without one are dropped.
        const QByteArray json = QByteArray(R"([{"name":"P",)") + c.json + "}]";
        const QList<ImageTraceUserPreset> read = deserialize_image_trace_user_presets(json);
        ASSERT_EQ(read.size(), 1) << c.json;
        EXPECT_EQ(read[0].options.*(c.field), c.expected) << c.json;
    }
    const auto flags = deserialize_image_trace_user_presets(
        R"([{"name":"A","snapCurvesToLines":1,"ignoreWhite":true,"method":7,"mode":9}])");
    ASSERT_EQ(flags.size(), 1);
    // The number 1 does not count as true; a flag needs a JSON boolean. Method 7 and mode 9 are
    // cut to their highest values, 1 and 2.
    EXPECT_FALSE(flags[0].options.snap_curves_to_lines);
    EXPECT_TRUE(flags[0].options.ignore_white);
    EXPECT_EQ(flags[0].options.method, 1);
    EXPECT_EQ(flags[0].options.mode, 2);

    // Two of the seven entries survive, in their order. "LOGO" repeats "Logo" apart from case, and
    // the first one wins with its 3 colours. A name that is missing, empty, blank or not a string
    // drops its entry.
    const auto mixed = deserialize_image_trace_user_presets(
        R"([{"name":"Logo","colors":3},{"name":"LOGO","colors":4},{"colors":5},{"name":""},{"name":"   "},)"
        R"({"name":7},{"name":"Next","colors":6}])");
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0].name, QStringLiteral("Logo"));
    EXPECT_EQ(mixed[0].options.colors, 3);
    EXPECT_EQ(mixed[1].name, QStringLiteral("Next"));
}

TEST(ImageTracePresets, SavedPresetsRoundTripAndAnEmptyListRemovesTheKey) {
    QTemporaryDir folder;
    // Points the preferences at the temporary folder, so the test neither reads nor changes
    // settings kept elsewhere.
    set_app_settings_root(folder.path());
    // The values lie within the reader's limits, some right on them, such as noise 1 and
    // max_anchors 20000. Values outside would come back changed and break the comparison.
    ImageTraceOptions custom;
    custom.mode = 1;
    custom.colors = 7;
    custom.threshold = 3;
    custom.paths = 0;
    custom.corners = 100;
    custom.noise = 1;
    custom.smoothing = 10;
    custom.merge_colors = 55;
    custom.max_anchors = 20000;
    custom.method = 1;
    custom.snap_curves_to_lines = true;
    custom.ignore_white = true;
    const QList<ImageTraceUserPreset> list{{QStringLiteral("Mine"), custom}, {QStringLiteral("Plain"), {}}};
    const QByteArray bytes = serialize_image_trace_user_presets(list);
    // Neither preset name has a space, so one in the bytes could only come from the JSON layout,
    // which must be compact.
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_TRUE(bytes.contains("\"mergeColors\":55"));
    save_image_trace_user_presets(list);
    EXPECT_TRUE(app_settings().contains(QStringLiteral("imageTrace/userPresets")));
    const QList<ImageTraceUserPreset> back = load_image_trace_user_presets();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(back[0].options, custom);
    EXPECT_EQ(back[1].options, ImageTraceOptions{});
    // An empty list removes the key instead of storing an empty array, and a missing key reads as
    // no presets.
    save_image_trace_user_presets({});
    EXPECT_FALSE(app_settings().contains(QStringLiteral("imageTrace/userPresets")));
    EXPECT_TRUE(load_image_trace_user_presets().isEmpty());
    // The root setting outlives this test, so it is changed before the temporary folder is deleted
    // at the end of the scope.
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
