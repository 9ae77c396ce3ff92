/*
 * Checks how text settings pass between a layer's string metadata and typed values, in both
 * directions. Reading turns keys into settings with fallbacks and limits. Storing writes the
 * settings back and removes keys that no longer describe the text. Other tests cover which of two
 * transforms places a text, the geometry and paragraph data that came from a PSD file, and a score
 * for how well two sets of pixel rows match. Several tests compare the whole metadata map, so a
 * key left behind fails them as surely as a wrong value.
 */
#include "ui/text/text_layer_metadata.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "core/vector/text_path.h"
#include "support/qt_print.h"
#include "ui/fonts/text_family_match.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/alpha_row_bands.h"

namespace velmor::ui {
namespace {

// Makes a layer from metadata and bounds alone. The default size of 200 x 50 matters, because the
// reader falls back to it when no box size is stored.
Layer text_layer(std::map<std::string, std::string> metadata, Rect bounds = {10, 20, 200, 50}) {
    Layer layer(1, "text", LayerKind::pixel);
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

LayerTextRenderInputs read(std::map<std::string, std::string> metadata, Rect bounds = {10, 20, 200, 50}) {
    // emplace() leaves an existing key alone, so a test may pass its own text. Without any text
    // the reader would return nothing.
    metadata.emplace("velmor.text", "Hello");
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(text_layer(metadata, bounds));
    EXPECT_TRUE(inputs.has_value());
    // A missing result is reported above, and the default value then lets the test go on without
    // dereferencing an empty optional. ASSERT cannot be used in a function that returns a value.
    return inputs.value_or(LayerTextRenderInputs{});
}

// Places the anchors 10 apart on a straight line. An open path of n anchors has n - 1 segments, so
// three anchors give positions from 0 to 2.
VectorPath open_path(int anchors) {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = false;
    for (int i = 0; i < anchors; ++i) {
        const double x = 10.0 * i;
        subpath.anchors.push_back(PathAnchor{x, 0, x, 0, x, 0, false});
    }
    path.subpaths.push_back(subpath);
    return path;
}

TEST(TextLayerMetadataReading, TextItselfDecidesWhetherThereIsAnything) {
    EXPECT_FALSE(text_render_inputs_from_layer(text_layer({})).has_value());
    EXPECT_FALSE(text_render_inputs_from_layer(text_layer({{"velmor.text", " \t\n "}})).has_value());
    // The presence of the geometry_protected key is enough to stop the reading; its value "false"
    // does not lift it.
    EXPECT_FALSE(text_render_inputs_from_layer(
                     text_layer({{"velmor.text", "Hi"}, {"velmor.text.geometry_protected", "false"}}))
                     .has_value());
    // White space counts only when deciding whether there is any text. Text that is kept keeps its
    // outer spaces.
    const std::optional<LayerTextRenderInputs> kept =
        text_render_inputs_from_layer(text_layer({{"velmor.text", "  Hi  "}}));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->settings.text, QString("  Hi  "));
}

TEST(TextLayerMetadataReading, NumbersFallBackAndSaturate) {
    // An absent key gives 36, but a key without a readable number gives the minimum 1. Reading
    // skips leading spaces and stops at the first character that is not part of a whole number, so
    // "12.7" is 12 and "  48px" is 48. Values too large for an int end at the limits and do not
    // wrap round.
    const struct {
        const char* size;  // nullptr: absent
        int expected;
    } sizes[] = {
        {nullptr, 36}, {"", 1}, {"0", 1}, {"-4", 1}, {"word", 1}, {"12.7", 12}, {"  48px", 48},
        {"99999999999999999999999", kMaximumTextPixelSize}, {"-99999999999999999999999", 1},
    };
    for (const auto& c : sizes) {
        std::map<std::string, std::string> metadata;
        if (c.size != nullptr) {
            metadata["velmor.text.size"] = c.size;
        }
        // Streaming a null char pointer is not allowed, so the absent row is given a name for the
        // message.
        EXPECT_EQ(read(metadata).settings.size, c.expected) << (c.size ? c.size : "absent");
    }
    const struct {
        const char* mode;
        int expected;
    } modes[] = {{nullptr, 3}, {"", 0}, {"40", 16}, {"-1", 0}, {"7", 7}};
    // The mode has its own fallback of 3, used only when the key is absent. A stored number is
    // held to 0 to 16, so 40 gives 16 and -1 gives 0.
    for (const auto& c : modes) {
        std::map<std::string, std::string> metadata;
        if (c.mode != nullptr) {
            metadata["velmor.text.anti_alias"] = c.mode;
        }
        EXPECT_EQ(read(metadata).settings.anti_alias, c.expected) << (c.mode ? c.mode : "absent");
    }
    // A stored width is held between 16 and kMaximumTextBoxSize. Without one, the layer's bounds
    // are used.
    EXPECT_EQ(read({{"velmor.text.box_width", "5"}}).settings.box_width, 16);
    EXPECT_EQ(read({{"velmor.text.box_width", "99999999999"}}).settings.box_width, kMaximumTextBoxSize);
    EXPECT_EQ(read({}).settings.box_width, 200);
    EXPECT_EQ(read({}).settings.box_height, 50);
    // Bounds of zero width give a box of the minimum 16, but a point width of 320. For a layer
    // that has a size, the point width is the layer's own 200.
    const LayerTextRenderInputs empty_layer = read({}, {0, 0, 0, 0});
    EXPECT_EQ(empty_layer.settings.box_width, 16);
    EXPECT_EQ(empty_layer.point_width, 320);
    EXPECT_EQ(read({}).point_width, 200);
}

// The flow word ignores case but not spaces, so "BOX" is a box and "box " is not. Flags and
// orientation must match exactly in lower case: "TRUE" and "1" both read as false.
TEST(TextLayerMetadataReading, WordsAreExact) {
    EXPECT_TRUE(read({{"velmor.text.flow", "BOX"}}).settings.box);
    EXPECT_FALSE(read({{"velmor.text.flow", "box "}}).settings.box);
    EXPECT_FALSE(read({}).settings.box);
    EXPECT_TRUE(read({{"velmor.text.bold", "true"}}).settings.bold);
    EXPECT_FALSE(read({{"velmor.text.bold", "TRUE"}}).settings.bold);
    EXPECT_FALSE(read({{"velmor.text.italic", "1"}}).settings.italic);
    EXPECT_TRUE(read({{"velmor.text.layout", "photoshop"}}).settings.photoshop_layout);
    EXPECT_TRUE(read({{"velmor.text.orientation", "vertical"}}).settings.vertical);
    EXPECT_FALSE(read({{"velmor.text.orientation", "Vertical"}}).settings.vertical);
    EXPECT_TRUE(text_flow_is_box("bOx"));
    EXPECT_FALSE(text_flow_is_box("boxes"));
}

TEST(TextLayerMetadataReading, FamiliesAndColours) {
    EXPECT_EQ(read({}).settings.family, default_text_family());
    // This name stands for a font that is not known, in any case of letters. The reader has no
    // tool options to keep, so it uses the default family.
    EXPECT_EQ(read({{"velmor.text.font", "psd text"}}).settings.family, default_text_family());
    EXPECT_EQ(read({{"velmor.text.font", ""}}).settings.family, QString());
    EXPECT_EQ(read({{"velmor.text.font", "DejaVu Sans"}}).settings.family, QString("DejaVu Sans"));
    EXPECT_EQ(read({}).color, QColor(Qt::black));
    // Hex digits may mix upper and lower case, and named colours are understood too. A word that
    // is neither gives black, the same as an absent key.
    EXPECT_EQ(read({{"velmor.text.color", "#12ab3C"}}).color, QColor(0x12, 0xab, 0x3c));
    EXPECT_EQ(read({{"velmor.text.color", "tomato"}}).color, QColor(255, 99, 71));
    EXPECT_EQ(read({{"velmor.text.color", "notacolour"}}).color, QColor(Qt::black));
}

TEST(TextLayerMetadataReading, AreaAndPathAreReadApart) {
    const std::string path = serialize_vector_path(open_path(3));
    // The path has three anchors, so its range ends at 2 and the stored 9 is cut to that. The
    // start of 0.5 lies inside the path and stays.
    const LayerTextRenderInputs on_path =
        read({{"velmor.text.path", path}, {"velmor.text.path_range", "0.5 9"}});
    ASSERT_TRUE(on_path.settings.path.has_value());
    EXPECT_EQ(on_path.settings.path_range, (TextPathRange{0.5, 2}));
    EXPECT_FALSE(on_path.settings.area.has_value());
    // A path that cannot be read counts as no path, and its range is then 0 to 0.
    const LayerTextRenderInputs broken = read({{"velmor.text.path", "not a path"}});
    EXPECT_FALSE(broken.settings.path.has_value());
    EXPECT_EQ(broken.settings.path_range, (TextPathRange{0, 0}));
}

TEST(TextLayerMetadataStoring, EveryStoreDescribesTheTextOnlyByOurOwnKeys) {
    // The starting layer holds stale values of many kinds. Layout, transform, warp,
    // geometry_protected and line_aware_box_preview survive the store. Area, measured metrics,
    // file anchors and the psd keys do not, since they described the old text.
    Layer layer = text_layer({
        {"velmor.text", "old"},
        {"velmor.text.layout", "photoshop"},
        {"velmor.text.transform", "1 0 0 1 5 5"},
        {"velmor.text.warp", "warpArc Hrzn 50 0 0 0 0 0 0 0"},
        {"velmor.text.geometry_protected", "true"},
        {"velmor.text.line_aware_box_preview", "true"},
        {"velmor.text.orientation", "vertical"},
        {"velmor.text.area", "stale"},
        {"velmor.text.first_baseline", "1"},
        {"velmor.text.box_baseline_inset", "1"},
        {"velmor.text.auto_leading", "1"},
        {"velmor.text.raster_top", "1"},
        {"velmor.text.anchor_x", "1"},
        {"velmor.text.file_anchor", "1 2"},
        {"velmor.text.file_box", "x"},
        {"velmor.text.source_block", "x"},
        {"velmor.psd.text.transform", "1 0 0 1 0 0"},
        {"velmor.psd.text.bounds", "0 0 1 1"},
        {"velmor.psd.text.bounding_box", "0 0 1 1"},
        {"velmor.psd.text.box_bounds", "0 0 1 1"},
        {"velmor.psd.text.tail_bounds", "x"},
        {"velmor.psd.text.index", "0"},
    });
    TextToolSettings settings;
    settings.text = QString::fromUtf8("Grüße\nzwei");
    settings.html = "<p>x</p>";
    settings.family = "DejaVu Sans";
    // The size is written as given, while the anti-alias mode of 40 is cut to 16 when it is
    // stored.
    settings.size = 99999;
    settings.bold = true;
    settings.anti_alias = 40;
    settings.box = true;
    // The colour's alpha of 10 is dropped, as the stored form is #rrggbb. The width 0 is raised to
    // 1 and the height 5 is kept. The reader has a higher minimum of 16, so such a box is wider
    // when it is read back.
    store_velmor_text_metadata(layer, settings, QColor(0xAB, 0xCD, 0xEF, 10), "v1", "v1", 0, 5);
    const std::map<std::string, std::string> expected = {
        {"velmor.text", "Grüße\nzwei"},
        {"velmor.text.html", "<p>x</p>"},
        {"velmor.text.runs", "v1"},
        {"velmor.text.paragraph_runs", "v1"},
        {"velmor.text.flow", "box"},
        {"velmor.text.box_width", "1"},
        {"velmor.text.box_height", "5"},
        {"velmor.text.font", "DejaVu Sans"},
        {"velmor.text.size", "99999"},
        {"velmor.text.color", "#abcdef"},
        {"velmor.text.bold", "true"},
        {"velmor.text.italic", "false"},
        {"velmor.text.anti_alias", "16"},
        {"velmor.text.raster_status", "velmor_raster"},
        {"velmor.text.layout", "photoshop"},
        {"velmor.text.transform", "1 0 0 1 5 5"},
        {"velmor.text.warp", "warpArc Hrzn 50 0 0 0 0 0 0 0"},
        {"velmor.text.geometry_protected", "true"},
        {"velmor.text.line_aware_box_preview", "true"},
    };
    // Orientation is missing from the expected map: horizontal text is stored by removing the key,
    // not by writing another word.
    EXPECT_EQ(layer.metadata(), expected);
}

TEST(TextLayerMetadataStoring, PathIsStoredOnlyForHorizontalTextWithoutArea) {
    TextToolSettings settings;
    settings.text = "t";
    settings.path = open_path(3);
    // The start lies before the path and is raised to 0 when stored, which gives "0 1".
    settings.path_range = {-1, 1};
    Layer layer = text_layer({});
    store_velmor_text_metadata(layer, settings, Qt::black, {}, {}, 10, 10);
    EXPECT_EQ(layer.metadata().at("velmor.text.path_range"), "0 1");
    EXPECT_EQ(parse_vector_path(layer.metadata().at("velmor.text.path")), settings.path);

    // The same layer is stored again, so this also shows that the path keys of the first store are
    // removed and not just left unwritten.
    settings.vertical = true;
    store_velmor_text_metadata(layer, settings, Qt::black, {}, {}, 10, 10);
    EXPECT_EQ(layer.metadata().count("velmor.text.path"), 0u);
    EXPECT_EQ(layer.metadata().count("velmor.text.path_range"), 0u);
    EXPECT_EQ(layer.metadata().at("velmor.text.orientation"), "vertical");

    settings.vertical = false;
    EXPECT_TRUE(text_settings_on_path(settings));
    // An area outranks a path: with both set, the text does not run along the path.
    settings.area = open_path(3);
    EXPECT_FALSE(text_settings_on_path(settings));
    // The area is cleared first, so that the next refusal comes from the path alone. One anchor
    // has no segment for text to follow.
    settings.area.reset();
    settings.path = open_path(1);
    EXPECT_FALSE(text_settings_on_path(settings));
}

// The values lie inside the limits of both directions, so nothing is clamped and each must come
// back unchanged.
TEST(TextLayerMetadataStoring, WrittenSettingsReadBack) {
    TextToolSettings settings;
    settings.text = "Round trip";
    settings.family = "Liberation Sans";
    settings.size = 24;
    settings.italic = true;
    settings.anti_alias = 2;
    Layer layer = text_layer({});
    // The box size is taken from the last two arguments and not from the settings, which leave it
    // unset here.
    store_velmor_text_metadata(layer, settings, QColor("#336699"), "v1", "v1", 300, 120);
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    ASSERT_TRUE(inputs.has_value());
    EXPECT_EQ(inputs->settings.text, settings.text);
    EXPECT_EQ(inputs->settings.family, settings.family);
    EXPECT_EQ(inputs->settings.size, 24);
    EXPECT_TRUE(inputs->settings.italic);
    EXPECT_EQ(inputs->settings.anti_alias, 2);
    EXPECT_EQ(inputs->settings.box_width, 300);
    EXPECT_EQ(inputs->settings.box_height, 120);
    EXPECT_EQ(inputs->color, QColor("#336699"));
    EXPECT_EQ(inputs->runs, QString("v1"));
}

TEST(TextLayerMetadataStoring, MetricsHaveTwelveDigitsAndNonFiniteOnesGo) {
    Layer layer = text_layer({{"velmor.text.first_baseline", "5"}, {"velmor.text.file_anchor", "1 2"}});
    TextLayoutMetrics metrics;
    // A value that is not finite removes its key, so the old first_baseline of 5 does not stay
    // behind as if it still held. The file anchor goes as well, although the metrics have no field
    // for it.
    metrics.first_baseline = std::numeric_limits<double>::quiet_NaN();
    metrics.box_baseline_inset = 12.5;
    // Twelve significant digits give 0.333333333333. Trailing zeros are not written, so 12.5 stays
    // short, and 1e20 is finite and takes the exponent form.
    metrics.auto_leading = 1.0 / 3.0;
    metrics.raster_top = 1e20;
    store_text_layout_metrics(layer, metrics);
    const std::map<std::string, std::string> expected = {
        {"velmor.text.box_baseline_inset", "12.5"},
        {"velmor.text.auto_leading", "0.333333333333"},
        {"velmor.text.raster_top", "1e+20"},
    };
    EXPECT_EQ(layer.metadata(), expected);
}

TEST(TextLayerPlacement, TheOwnTransformWinsEvenWhenUnreadable) {
    // The own transform has five numbers and six are needed. The result is empty even though the
    // PSD transform is readable: the key's presence decides which one is used, and there is no
    // second try.
    EXPECT_FALSE(canonical_text_affine_transform_for_layer(
                     text_layer({{"velmor.text.transform", "1 0 0 1 5"}, {"velmor.psd.text.transform", "1 0 0 1 2 3"}}))
                     .has_value());
    EXPECT_EQ(canonical_text_affine_transform_for_layer(text_layer({{"velmor.psd.text.transform", "1 0 0 1 2 3"}})),
              (LayerAffineTransform{1, 0, 0, 1, 2, 3}));
    EXPECT_FALSE(canonical_text_affine_transform_for_layer(text_layer({})).has_value());
    const std::optional<QTransform> transform =
        velmor_text_transform_for_layer(text_layer({{"velmor.text.transform", "2 0.5 0 3 7 8"}}));
    ASSERT_TRUE(transform.has_value());
    // The numbers are a b c d e f with x' = a x + c y + e and y' = b x + d y + f. For (1, 1) that
    // is 2 + 0 + 7 = 9 and 0.5 + 3 + 8 = 11.5.
    EXPECT_EQ(transform->map(QPointF(1, 1)), QPointF(9, 11.5));
    EXPECT_EQ(transform->m33(), 1.0);
}

TEST(PsdTextSource, ReadersOfTheFileGeometry) {
    Layer layer = text_layer({{"velmor.text", "t"},
                              {"velmor.text.source_block", "x"},
                              {"velmor.psd.text.transform", "1 0 0 1 100 200"},
                              {"velmor.psd.text.bounds", "0 -10 40 2"},
                              {"velmor.psd.text.bounding_box", "1 -9 39 nan"},
                              {"velmor.psd.text.box_bounds", "5 5 5 9"},
                              {"velmor.psd.text.tail_bounds", "x"},
                              {"velmor.psd.text.index", "0"},
                              {"velmor.text.transform", "1 0 0 1 100 200.0000001"}});
    // The stored numbers are left, top, right, bottom, so the height is 2 - (-10) = 12. These are
    // local values; the file's transform is not applied.
    EXPECT_EQ(psd_text_metadata_local_rect(layer, "velmor.psd.text.bounds"), QRectF(0, -10, 40, 12));
    // A rectangle with a nan in it is refused as a whole, and so is the next one, whose left and
    // right are both 5 and leave no width.
    EXPECT_FALSE(psd_text_metadata_local_rect(layer, "velmor.psd.text.bounding_box").has_value());
    EXPECT_FALSE(psd_text_metadata_local_rect(layer, "velmor.psd.text.box_bounds").has_value());
    // The two transforms differ by 0.0000001, which is within the tolerance. A shift of one pixel
    // below is a real change, and the own transform then counts as overriding the file's.
    EXPECT_FALSE(layer_velmor_text_transform_overrides_psd_source(layer));
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 101 200";
    EXPECT_TRUE(layer_velmor_text_transform_overrides_psd_source(layer));
    // A number that is not finite is skipped and reading goes on, but a word ends it. So inf is
    // left out, 3 is still read and the 4 after x is not.
    EXPECT_EQ(parse_space_separated_doubles("1 2.5 inf 3 x 4"), (std::vector<double>{1, 2.5, 3}));
    // Takes away the psd keys and source_block. The text and its own transform stay, so the layer
    // keeps its place.
    clear_layer_psd_text_source(layer);
    const std::map<std::string, std::string> left = {{"velmor.text", "t"},
                                                     {"velmor.text.transform", "1 0 0 1 101 200"}};
    EXPECT_EQ(layer.metadata(), left);
}

TEST(PsdTextSource, FirstParagraphAndOrientation) {
    // A version line alone holds no paragraph, so there is nothing to return.
    EXPECT_FALSE(layer_first_paragraph(text_layer({{"velmor.text.paragraph_runs", "v1"}})).has_value());
    // The alignment is matched in any case and returned in its usual spelling. The last field of
    // this run gives the direction.
    const auto first = layer_first_paragraph(
        text_layer({{"velmor.text.paragraph_runs", "v4\n0\t5\tJUSTIFYALL\t0\t0\t0\t0\t0\t1.2\trtl"}}));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->first, QString("justifyAll"));
    EXPECT_EQ(first->second, Qt::RightToLeft);
    // This run has no direction field, so the direction comes from the letters of the first
    // paragraph. They are Hebrew and give right to left; the Latin second line has no say.
    const auto from_text =
        layer_first_paragraph(text_layer({{"velmor.text", QString::fromUtf8("שלום\nabc").toStdString()},
                                          {"velmor.text.paragraph_runs", "v1\n0\t4\tright"}}));
    ASSERT_TRUE(from_text.has_value());
    EXPECT_EQ(from_text->first, QString("right"));
    EXPECT_EQ(from_text->second, Qt::RightToLeft);
    EXPECT_TRUE(layer_text_is_vertical(text_layer({{"velmor.text.orientation", "vertical"}})));
    EXPECT_FALSE(layer_text_is_vertical(text_layer({{"velmor.text.orientation", "vertical "}})));
}

TEST(AlphaRowBands, ScoreFollowsBandCountSpanAndHeights) {
    // Each band is a top row and the row after its last one, so these two are 10 high each and
    // span 30 rows in all.
    const std::vector<AlphaRowBand> target = {{0, 10}, {20, 30}};
    // With no bands on either side there is nothing to compare. Infinity makes such a candidate
    // lose against one with a finite score.
    EXPECT_TRUE(std::isinf(alpha_row_band_score(target, {}, 1.0)));
    EXPECT_TRUE(std::isinf(alpha_row_band_score({}, target, 1.0)));
    EXPECT_DOUBLE_EQ(alpha_row_band_score(target, target, 1.0), 0.0);
    // Equal bands still cost 10 when the third argument is 0.5, whereas the 2.0 in the last check
    // adds nothing.
    EXPECT_DOUBLE_EQ(alpha_row_band_score(target, target, 0.5), 10.0);
    // One band more: 1000; span 30 -> 45: 0.5 * 180; nothing from the heights.
    EXPECT_DOUBLE_EQ(alpha_row_band_score(target, {{0, 10}, {20, 30}, {40, 45}}, 1.0), 1000.0 + 90.0);
    // One band fewer: 650; span 30 -> 20: 1/3 * 180; heights 10 -> 20: 12.
    EXPECT_DOUBLE_EQ(alpha_row_band_score(target, {{0, 20}}, 2.0), 650.0 + 60.0 + 12.0);
}

}  // namespace
}  // namespace velmor::ui
