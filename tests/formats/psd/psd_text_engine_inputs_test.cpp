// What a text layer's metadata gives the type-layer writers: the engine
// text, the defaults run, runs split by lines and tiled, right-to-left
// paragraphs, automatic leading, the box, and the tests of imported
// geometry.

#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/text_engine_inputs.h"

#include "core/vector/vector_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmor::psd {
namespace {

// Feeds metadata strings, as a text layer stores them, through the functions that turn them into
// engine text, style and paragraph runs, box size and font names. Each test builds its layer from
// a metadata map and checks the result of text_engine_inputs_for_layer or of one of the smaller
// functions beside it. The layers are independent of each other; the font name resolver, which the
// last test installs and removes, is the one setting that outlives a call.
Layer layer_with(std::map<std::string, std::string> metadata, Rect bounds = {0, 0, 40, 20}) {
    Layer layer(1, "Text", PixelBuffer(bounds.width, bounds.height, PixelFormat::rgba8()));
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

std::string closed_square() {
    VectorPath path;
    PathSubpath subpath;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {25.0, 0.0}, {25.0, 25.0}, {0.0, 25.0}}) {
        // Both handles of each anchor lie on the anchor itself, so the edges are straight. The
        // closed flag, not a repeated first point, joins the last corner to the first.
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    subpath.closed = true;
    path.subpaths.push_back(subpath);
    return serialize_vector_path(path);
}

TEST(PsdTextEngineInputs, EngineText) {
    // A line feed becomes a carriage return one for one, so "\r\n" turns into two and the
    // characters before the end keep their positions. A final carriage return is added just where
    // the converted text lacks one: "ab\n" gets no second one, while empty text becomes "\r".
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\nb", "a\r\rb\r"}, {"ab\n", "ab\r"}, {"", "\r"}, {"x\r", "x\r"}, {"a\nb", "a\rb\r"},
    };
    for (const auto& [text, engine] : cases) {
        EXPECT_EQ(photoshop_engine_text(text), engine) << text;
    }
}

TEST(PsdTextEngineInputs, EmptyTextNeedsAContour) {
    EXPECT_FALSE(text_engine_inputs_for_layer(layer_with({{"velmor.text", ""}}), {0, 0, 40, 20}).has_value());
    EXPECT_FALSE(text_engine_inputs_for_layer(layer_with({}), {0, 0, 40, 20}).has_value());
    // With a contour the empty text still yields inputs: one run of length 1 covers the carriage
    // return, in the default font.
    const std::optional<TextEngineInputs> area =
        text_engine_inputs_for_layer(layer_with({{"velmor.text", ""}, {"velmor.text.area", closed_square()}}),
                                     {0, 0, 40, 20});
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->text, "\r");
    ASSERT_EQ(area->style_runs.size(), 1u);
    EXPECT_EQ(area->style_runs[0].length, 1);
    EXPECT_EQ(area->style_runs[0].font_family, "Arial");
    EXPECT_TRUE(area->area.has_value());
}

TEST(PsdTextEngineInputs, DefaultsRunFromPlainMetadata) {
    struct Case {
        std::map<std::string, std::string> metadata;
        const char* family;
        double size;
        bool bold;
    };
    // The name "PSD tExt" counts as no font and gives Arial. Sizes are held within 1 to 8192, so 0
    // and -5 give 1 and 9000 gives 8192. A leading number is enough ("24pt" is 24), and text
    // without one falls back to 36. Bold needs the exact word "true"; "True" and "1" leave it off.
    const Case cases[] = {
        {{}, "Arial", 36, false},
        {{{"velmor.text.font", "PSD tExt"}}, "Arial", 36, false},
        {{{"velmor.text.font", "Sample Serif"}}, "Sample Serif", 36, false},
        {{{"velmor.text.size", "0"}}, "Arial", 1, false},
        {{{"velmor.text.size", "-5"}}, "Arial", 1, false},
        {{{"velmor.text.size", "9000"}}, "Arial", 8192, false},
        {{{"velmor.text.size", "24pt"}}, "Arial", 24, false},
        {{{"velmor.text.size", "pt"}}, "Arial", 36, false},
        {{{"velmor.text.bold", "True"}}, "Arial", 36, false},
        {{{"velmor.text.bold", "1"}}, "Arial", 36, false},
        {{{"velmor.text.bold", "true"}}, "Arial", 36, true},
    };
    for (const Case& c : cases) {
        const PsdTextStyleRun run = fallback_text_run_from_metadata(layer_with(c.metadata));
        EXPECT_EQ(run.font_family, c.family);
        EXPECT_EQ(run.font_size, c.size);
        EXPECT_EQ(run.bold, c.bold);
    }
    EXPECT_EQ(fallback_text_run_from_metadata(layer_with({{"velmor.text.color", "#FF8000"}})).color,
              (RgbColor{255, 128, 0}));
}

TEST(PsdTextEngineInputs, RunsSplitByLinesAndTiled) {
    const Layer layer = layer_with({{"velmor.text", "ab\ncd\ne"},
                                    {"velmor.text.paragraph_runs", "v6\n0\t7\tcenter\t5\t6\t7\t0\t0\t1.2\tauto\t0\t"
                                                                   "hyphenate"}});
    const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(layer, layer.bounds());
    ASSERT_TRUE(inputs.has_value());
    // The text has 7 characters and no stored style runs, so the default run is split after each
    // line feed: 0 to 3, 3 to 6, and 6 to 8 with the carriage return. The single paragraph record
    // is split the same way.
    ASSERT_EQ(inputs->style_runs.size(), 3u);
    EXPECT_EQ(inputs->style_runs[2].start, 6);
    EXPECT_EQ(inputs->style_runs[2].length, 2);  // the final carriage return joins the last line
    ASSERT_EQ(inputs->paragraph_runs.size(), 3u);
    for (const PsdTextParagraphRun& paragraph : inputs->paragraph_runs) {
        EXPECT_EQ(paragraph.justification, 2);
        EXPECT_TRUE(paragraph.auto_hyphenate);
        EXPECT_EQ(paragraph.layout_option, 0);
        // The record has 5 right after "center", yet no first-line indent is expected in the
        // centred paragraphs.
        EXPECT_EQ(paragraph.first_line_indent, 0.0);
    }
    EXPECT_EQ(inputs->font_names, (std::vector<std::string>{"Arial", "Arial", "Arial"}));

    // Overlapping stored runs are cut so that their lengths add up to the text.
    const Layer overlapping = layer_with({{"velmor.text", "abcdefghij"},
                                          {"velmor.text.runs",
                                           "v1\n0\t5\t12\t0\t0\t#000000\tA\n2\t2\t14\t0\t0\t#000000\tB"}});
    const std::optional<TextEngineInputs> tiled = text_engine_inputs_for_layer(overlapping, overlapping.bounds());
    // Each run must start where the previous one ended, and the lengths must add up to 11, ten
    // letters plus the carriage return. Together these rule out both gaps and overlaps.
    std::int32_t sum = 0;
    std::int32_t end = 0;
    for (const PsdTextStyleRun& run : tiled->style_runs) {
        EXPECT_EQ(run.start, end);
        sum += run.length;
        end = run.start + run.length;
    }
    EXPECT_EQ(sum, 11);
}

TEST(PsdTextEngineInputs, RightToLeftAndLeading) {
    // Hebrew alef, bet: a paragraph without a stored direction becomes "rtl"
    // with its indents swapped.
    const Layer hebrew = layer_with(
        {{"velmor.text", "\xD7\x90\xD7\x91"}, {"velmor.text.paragraph_runs", "v2\n0\t2\tright\t0\t3\t9\t0\t0"}});
    // The stored length 2 counts characters, not the 4 UTF-8 bytes. The start indent 3 and end
    // indent 9 change places.
    const TextEngineInputs rtl = *text_engine_inputs_for_layer(hebrew, hebrew.bounds());
    EXPECT_EQ(rtl.paragraph_runs[0].direction, "rtl");
    EXPECT_EQ(rtl.paragraph_runs[0].start_indent, 9.0);
    EXPECT_EQ(rtl.paragraph_runs[0].end_indent, 3.0);

    const auto leading = [](const char* value, const char* layout) {
        std::map<std::string, std::string> metadata{{"velmor.text", "ab"}, {"velmor.text.auto_leading", value}};
        if (layout != nullptr) {
            metadata["velmor.text.layout"] = layout;
        }
        const Layer layer = layer_with(metadata);
        return text_engine_inputs_for_layer(layer, layer.bounds())->paragraph_runs[0].auto_leading_fraction;
    };
    // Fractions out of range, 10 as well as 0.01, are replaced by the default 1.2 rather than
    // clamped to the nearest limit. A usable value is rounded, so 1.5000004 compares equal to 1.5.
    // The "photoshop" layout ignores the stored value.
    EXPECT_EQ(leading("10", nullptr), 1.2);
    EXPECT_EQ(leading("0.01", nullptr), 1.2);
    EXPECT_EQ(leading("1.5000004", nullptr), 1.5);
    EXPECT_EQ(leading("1.5", "photoshop"), 1.2);
}

TEST(PsdTextEngineInputs, BoxSizes) {
    struct Case {
        std::map<std::string, std::string> metadata;
        double width;
        double height;
    };
    const std::map<std::string, std::string> box{{"velmor.text", "x"},
                                                 {"velmor.text.flow", "box"},
                                                 {"velmor.text.box_width", "300"},
                                                 {"velmor.text.box_height", "121"},
                                                 {"velmor.text.raster_status", "velmor_raster"},
                                                 {"velmor.text.transform", "1 0 0 1 0 0"}};
    // Copies the base map and then overwrites keys, so each case states just what differs from a
    // 300 by 121 box.
    const auto with = [&box](std::map<std::string, std::string> more) {
        std::map<std::string, std::string> all = box;
        for (auto& [key, value] : more) {
            all[key] = value;
        }
        return all;
    };
    // A stored width of 0 is raised to 1. The fractional file box is taken while it agrees with
    // the integer box: 300.4 by 120.6 is 0.4 off on each side, but 302.5 is 2.5 off and is
    // ignored, as is a box with one number missing. Point text takes the size of the bounds passed
    // in, 40 by 20.
    const Case cases[] = {
        {with({{"velmor.text.box_width", "0"}}), 1, 121},
        {with({}), 300, 121},
        {with({{"velmor.text.file_box", "300.4 120.6"}}), 300.4, 120.6},
        {with({{"velmor.text.file_box", "302.5 121"}}), 300, 121},
        {with({{"velmor.text.file_box", "300.4"}}), 300, 121},
        // Imported geometry that still holds keeps the integer box.
        {with({{"velmor.text.file_box", "300.4 120.6"},
               {"velmor.text.raster_status", "psd_raster_preview"},
               {"velmor.text.source_block", "TySh"},
               {"velmor.psd.text.transform", "1 0 0 1 0 0"}}),
         300, 121},
        {with({{"velmor.text.flow", "point"}}), 40, 20},
    };
    for (const Case& c : cases) {
        const Layer layer = layer_with(c.metadata);
        const TextEngineInputs inputs = *text_engine_inputs_for_layer(layer, {0, 0, 40, 20});
        EXPECT_EQ(inputs.box_width, c.width);
        EXPECT_EQ(inputs.box_height, c.height);
    }
}

TEST(PsdTextEngineInputs, ImportedGeometry) {
    struct Case {
        std::map<std::string, std::string> metadata;
        bool preserve;
        bool overrides;
    };
    // The two answers are not opposites: both can be false. A transform overrides when it can be
    // read and really differs, so a shift of 5 counts, while 0.0000005 and "not numbers" do not.
    // The "velmor_raster" status ends preservation when a source block or a transform key is also
    // present, even an unreadable transform such as "x"; alone it does not.
    const Case cases[] = {
        {{{"velmor.text.source_block", "TySh"}}, true, false},
        {{{"velmor.text.source_block", "TySh"}, {"velmor.text.raster_status", "velmor_raster"}}, false, false},
        {{{"velmor.text.source_block", "tySh"},
          {"velmor.text.transform", "1 0 0 1 5 0"},
          {"velmor.psd.text.transform", "1 0 0 1 0 0"}},
         false,
         true},
        {{{"velmor.text.source_block", "TySh"},
          {"velmor.text.transform", "1 0 0 1 0.0000005 0"},
          {"velmor.psd.text.transform", "1 0 0 1 0 0"}},
         true,
         false},
        {{{"velmor.text.transform", "1 0 0 1 5 0"}}, false, true},
        {{{"velmor.text.transform", "not numbers"}}, true, false},
        {{{"velmor.text.raster_status", "velmor_raster"}}, true, false},
        {{{"velmor.text.raster_status", "velmor_raster"}, {"velmor.text.transform", "x"}}, false, false},
        {{}, true, false},
    };
    for (const Case& c : cases) {
        const Layer layer = layer_with(c.metadata);
        EXPECT_EQ(should_preserve_imported_text_geometry(layer), c.preserve);
        EXPECT_EQ(text_transform_overrides_psd_template(layer), c.overrides);
    }
}

// Stands in for a real font lookup. It knows a single bold face and returns nullopt for the rest,
// which makes the caller fall back to the family name.
std::optional<std::string> face_names(std::string_view family, std::string_view style, bool bold, bool) {
    if (family == "Sample Sans" && (bold || style == "Bold")) {
        return std::string("SampleSans-Bold");
    }
    return std::nullopt;
}

TEST(PsdTextEngineInputs, FontNamesFromTheResolver) {
    const Layer layer = layer_with({{"velmor.text", "ab"},
                                    {"velmor.text.runs",
                                     "v5\n0\t1\t12\t1\t0\t#000000\tSample%20Sans\tauto\t0\t1\t1\t0\t\n"
                                     "1\t1\t12\t0\t0\t#000000\tOther%20%5BFoundry%5D"}});
    // Without a resolver the names are the families, with their percent escapes decoded and the
    // bracketed part dropped: "Other%20%5BFoundry%5D" gives "Other".
    EXPECT_EQ(text_engine_inputs_for_layer(layer, layer.bounds())->font_names,
              (std::vector<std::string>{"Sample Sans", "Other"}));
    set_font_face_name_resolver(face_names);
    EXPECT_EQ(text_engine_inputs_for_layer(layer, layer.bounds())->font_names,
              (std::vector<std::string>{"SampleSans-Bold", "Other"}));
    // The resolver stays installed after the test ends, so it is removed here to keep later tests
    // on family names. The checks above use EXPECT, so a failed one still reaches this line.
    set_font_face_name_resolver(nullptr);
}

}  // namespace
}  // namespace velmor::psd
