// What opening a text layer reads from it (minimums, PSD frames, display
// scale, line start) and what rewriting an edited layer keeps (the name it
// followed, the file anchor and box a PSD file gave it), on layers built
// with the metadata the editor and the PSD reader write.

#include <gtest/gtest.h>

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/text/edited_text_layer_update.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_layer_editor_opening.h"
#include "ui/text/text_layer_render.h"

namespace velmor::ui {
namespace {

// A layer of w x h pixels at (x, y) whose ink covers `ink` (layer-local).
[[nodiscard]] Layer text_layer(int x, int y, int w, int h, QRect ink = QRect()) {
    // Four bytes per pixel. The ink must lie within w x h, as the loop below writes without
    // checking bounds.
    PixelBuffer pixels(w, h, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    // QRect's bottom() and right() are inclusive, hence <=. QRect(3, 4, 20, 10) fills columns 3 to
    // 22 and rows 4 to 13. The default QRect is invalid and paints nothing.
    for (int row = ink.top(); ink.isValid() && row <= ink.bottom(); ++row) {
        for (int col = ink.left(); col <= ink.right(); ++col) {
            // The row is widened before it is multiplied, so the product is worked out in
            // std::size_t. In a 60-pixel-wide layer, row 4 and column 3 give (240 + 3) * 4 = 972.
            const std::size_t at = (static_cast<std::size_t>(row) * w + col) * 4;
            bytes[at] = 0;
            bytes[at + 1] = 0;
            bytes[at + 2] = 0;
            // Opaque alpha is what sets the ink apart. Its colour is black.
            bytes[at + 3] = 255;
        }
    }
    Layer layer(7, "Text", std::move(pixels));
    // The bounds place the layer in the document, while the ink above is counted from the layer's
    // own corner. Tests add the two: ink at (3, 4) in a layer at (5, 20) is at (8, 24).
    layer.set_bounds(Rect{x, y, w, h});
    layer.metadata()["velmor.text"] = "Hello";
    return layer;
}

// The defaults differ from what the layers store, so a 48 or "Options Family" in a result shows
// that the value came from the tool options and not from the layer.
[[nodiscard]] TextLayerEditorOpening open(const Layer& layer) {
    TextToolSettings defaults;
    defaults.family = QStringLiteral("Options Family");
    defaults.size = 48;
    return read_text_layer_for_editing(layer, defaults, QPointF(0, 0));
}

TEST(TextLayerOpening, NumbersReadWithTheirMinimumsAndClamps) {
    struct Case {
        const char* key;
        const char* value;
        int size;
        int anti_alias;
    };
    // A size that is zero, negative or not a number becomes the minimum 1 and does not go back to
    // the 48 of the options. Anti-aliasing is held to 0 to 16 and is 3 when the key is absent.
    // Each row sets one key, so the other column shows the fallback.
    const Case cases[] = {
        {"velmor.text.size", "0", 1, 3},        {"velmor.text.size", "-5", 1, 3},
        {"velmor.text.size", "abc", 1, 3},      {"velmor.text.anti_alias", "20", 48, 16},
        {"velmor.text.anti_alias", "-3", 48, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Layer layer = text_layer(0, 0, 40, 20);
        layer.metadata()[c.key] = c.value;
        const TextLayerEditorOpening opening = open(layer);
        EXPECT_EQ(opening.settings.size, c.size);
        EXPECT_EQ(opening.settings.anti_alias, c.anti_alias);
    }
}

// "PSD Text" is matched without regard to case and is not taken as a font name. The family of the
// options stays, and keeps_family tells the caller so.
TEST(TextLayerOpening, PsdTextInAnyCaseKeepsTheOptionsFamily) {
    for (const char* name : {"PSD Text", "psd text", "Psd TEXT"}) {
        Layer layer = text_layer(0, 0, 40, 20);
        layer.metadata()["velmor.text.font"] = name;
        const TextLayerEditorOpening opening = open(layer);
        EXPECT_TRUE(opening.keeps_family) << name;
        EXPECT_EQ(opening.settings.family, QStringLiteral("Options Family")) << name;
    }
}

TEST(TextLayerOpening, PointTextWithoutAStoredBoxGetsThePointFrame) {
    // The layer has no flow and no box keys, so the frame comes from its 40 x 25 bounds and the
    // text size. The width rises to 160.
    Layer layer = text_layer(30, 40, 40, 25);
    layer.metadata()["velmor.text.size"] = "20";
    const TextLayerEditorOpening opening = open(layer);
    EXPECT_EQ(opening.settings.box_width, 160);
    EXPECT_EQ(opening.settings.box_height, 64);  // max(64, 25 + 20)
    EXPECT_EQ(opening.anchor, QPoint(30, 40));   // no transform: the layer's corner
    layer.metadata()["velmor.text.size"] = "50";
    // 25 + 50 = 75 is above the minimum of 64, so here the sum itself is used.
    EXPECT_EQ(open(layer).settings.box_height, 75);
}

TEST(TextLayerOpening, PsdBoxBoundsRoundUpPastTheTolerance) {
    struct Case {
        const char* right;
        int width;
    };
    // A box side is rounded up, but an excess as small as 0.0000004 is ignored, so noise in the
    // file's numbers does not add a pixel. 100.2 becomes 101, and 10 is raised to the minimum of
    // 16.
    const Case cases[] = {{"100.0000004", 100}, {"100.2", 101}, {"10", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        Layer layer = text_layer(0, 0, 120, 60);
        layer.metadata()["velmor.text.flow"] = "box";
        // The box starts at (0, 0), so the translation alone places the anchor. It is rounded to
        // the nearest pixel, unlike the box size: 20.4 gives 20 and 30.6 gives 31.
        layer.metadata()["velmor.psd.text.transform"] = "1 0 0 1 20.4 30.6";
        layer.metadata()["velmor.psd.text.box_bounds"] = std::string("0 0 ") + c.right + " 50";
        const TextLayerEditorOpening opening = open(layer);
        EXPECT_TRUE(opening.uses_psd_box_bounds);
        EXPECT_TRUE(opening.uses_psd_text_frame);
        EXPECT_EQ(opening.settings.box_width, c.width);
        EXPECT_EQ(opening.settings.box_height, 50);
        EXPECT_EQ(opening.anchor, QPoint(20, 31));
        EXPECT_TRUE(opening.line_aware_box_preview);
    }
}

TEST(TextLayerOpening, DisplayScaleIsTheTransformsVerticalScale) {
    struct Case {
        const char* transform;
        double scale;
    };
    // The scale is the length of the third and fourth numbers. For 0.6 and 0.8 it is sqrt(0.36 +
    // 0.64) = 1, so a slant alone does not change it. The tiny 0.005 is not used as a scale, and 1
    // takes its place.
    const Case cases[] = {{"1 0 0 2 0 0", 2.0}, {"1 0 0 0.005 0 0", 1.0}, {"1 0 0.6 0.8 0 0", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        Layer layer = text_layer(0, 0, 40, 20);
        layer.metadata()["velmor.text.transform"] = c.transform;
        EXPECT_DOUBLE_EQ(open(layer).display_scale, c.scale);
    }
}

TEST(TextLayerOpening, PointTextAnchorsOnItsInkAndKeepsTheLineStartFraction) {
    struct Case {
        const char* bounds_left;
        double fraction;
    };
    // The fraction says how far the line start lies before a whole pixel: 0.75 - 1 = -0.25 and 0.5
    // - 1 = -0.5. A start on a whole pixel gives 0. The translation is whole and adds no fraction.
    const Case cases[] = {{"0.75", -0.25}, {"0.5", -0.5}, {"0", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds_left);
        // The layer corner (5, 20) plus the ink offset (3, 4) gives the expected anchor (8, 24).
        // The translation (10, 40) of the file does not decide it.
        Layer layer = text_layer(5, 20, 60, 30, QRect(3, 4, 20, 10));
        layer.metadata()["velmor.psd.text.transform"] = "1 0 0 1 10 40";
        layer.metadata()["velmor.psd.text.bounds"] = std::string(c.bounds_left) + " -20 50 5";
        const TextLayerEditorOpening opening = open(layer);
        // Dereferencing an empty optional is undefined, so the test has to stop here if there is
        // no anchor.
        ASSERT_TRUE(opening.source_visible_anchor.has_value());
        EXPECT_EQ(*opening.source_visible_anchor, QPointF(8, 24));
        EXPECT_EQ(opening.source_visible_size, QSizeF(20, 10));
        EXPECT_EQ(opening.anchor, QPoint(8, 24));
        ASSERT_TRUE(opening.source_line_start_fraction.has_value());
        EXPECT_DOUBLE_EQ(*opening.source_line_start_fraction, c.fraction);
    }
}

TEST(TextLayerFrames, PsdRectanglesAndOverhangs) {
    Layer layer = text_layer(0, 0, 10, 10);
    layer.metadata()["velmor.psd.text.box_bounds"] = "0 0 100 50";
    layer.metadata()["velmor.psd.text.transform"] = "1 0 0 1 20 30";
    EXPECT_EQ(transformed_psd_text_metadata_rect(layer, "velmor.psd.text.box_bounds"), QRectF(20, 30, 100, 50));
    // A quarter turn sends (x, y) to (-y, x). The corner (100, 50) lands on (-50, 100), so width
    // and height change places and the result is the upright rectangle around the turned box.
    layer.metadata()["velmor.psd.text.transform"] = "0 1 -1 0 0 0";
    EXPECT_EQ(transformed_psd_text_metadata_rect(layer, "velmor.psd.text.box_bounds"), QRectF(-50, 0, 50, 100));
    EXPECT_FALSE(rect_extends_beyond(QRectF(0, 0, 100.4, 40), QRectF(0, 0, 100, 40)));
    EXPECT_TRUE(rect_extends_beyond(QRectF(0, 0, 100.6, 40), QRectF(0, 0, 100, 40)));
}

TEST(TextLayerFrames, ThePsdBoxFrameIsUsedOnlyWhileItsTransformHolds) {
    struct Case {
        const char* name;
        const char* psd;
        const char* own;  // null: absent
        bool uses;
    };
    // The layer's own transform must match the file's to about 1e-6. A difference of 5e-7 passes
    // and one of 1e-5 does not. Shear in the file's transform rules the frame out by itself, while
    // an unreadable transform does not.
    const Case cases[] = {
        {"same within 1e-6", "1 0 0 1 20 30", "1 0 0 1 20.0000005 30", true},
        {"own differs by 1e-5", "1 0 0 1 20 30", "1 0 0 1 20.00001 30", false},
        {"sheared", "1 0.2 0 1 20 30", nullptr, false},
        {"unparsable", "one two", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = text_layer(0, 0, 10, 10);
        layer.metadata()["velmor.psd.text.box_bounds"] = "0 0 100 50";
        layer.metadata()["velmor.psd.text.transform"] = c.psd;
        // A std::string must not be assigned from a null pointer, so a null row leaves the key
        // absent.
        if (c.own != nullptr) {
            layer.metadata()["velmor.text.transform"] = c.own;
        }
        EXPECT_EQ(layer_should_edit_with_psd_text_frame(layer, true), c.uses);
        // With false as the second argument the answer is no for each of these rows, whatever the
        // transforms say.
        EXPECT_FALSE(layer_should_edit_with_psd_text_frame(layer, false));
    }
}

TEST(TextLayerFrames, OwnBoxInkBelowTheBoxExtendsTheRenderRectangle) {
    struct Case {
        const char* name;
        const char* status;
        QRect ink;
        std::optional<QRectF> expected;
    };
    // The box is 100 x 40. Ink of 43 rows reaches 3 below it and the rectangle grows to 43, while
    // ink of exactly 40 rows needs no rectangle of its own. The status is compared exactly, so a
    // trailing space is enough to refuse.
    const Case cases[] = {
        {"ink 3 below", "velmor_raster", QRect(0, 0, 100, 43), QRectF(0, 0, 100, 43)},
        {"ink inside", "velmor_raster", QRect(0, 0, 100, 40), std::nullopt},
        {"status with a space", "velmor_raster ", QRect(0, 0, 100, 43), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = text_layer(10, 20, 100, 43, c.ink);
        layer.metadata()["velmor.text.raster_status"] = c.status;
        // The translation equals the layer's corner, so box and pixels share one origin and the
        // result starts at (0, 0).
        layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 20";
        EXPECT_EQ(velmor_box_text_editor_render_local_rect(layer, 100, 40), c.expected);
    }
}

// The update a commit of an unchanged colour-only or moved edit gives.
[[nodiscard]] EditedTextLayerUpdate update_for(const Layer& layer, QPoint point, bool box, int width, int height) {
    // The affine and the paragraph runs stay at their defaults here. A test that needs them sets
    // them before it applies the update.
    EditedTextLayerUpdate update;
    update.pixels = layer.pixels();
    update.auto_name = QStringLiteral("Hello");
    update.origin = layer.bounds();
    update.settings.text = QStringLiteral("Hello");
    update.settings.family = QStringLiteral("Liberation Sans");
    update.settings.box = box;
    // The size goes into both the settings and the update itself. The two must agree, as they
    // describe the same committed frame.
    update.settings.box_width = width;
    update.settings.box_height = height;
    update.settings.photoshop_layout = true;
    update.color = QColor(Qt::red);
    update.width = width;
    update.height = height;
    update.point = point;
    return update;
}

TEST(EditedTextLayerUpdate, TheFileAnchorIsCopiedWhileTheTransformStaysAndRecomputedWhenItMoves) {
    Layer layer = text_layer(0, 0, 60, 30, QRect(0, 0, 10, 10));
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 40";
    // The anchor is stored relative to the transform's translation: (10, 40) + (0.25, -0.125) is
    // the document point (10.25, 39.875).
    layer.metadata()["velmor.text.file_anchor"] = "0.25 -0.125";
    layer.metadata()["velmor.text.layout"] = "photoshop";

    // Each commit starts from its own copy, because applying an update rewrites the metadata.
    Layer same = layer;
    EditedTextLayerUpdate update = update_for(layer, {10, 40}, false, 60, 30);
    update.affine = LayerAffineTransform{1, 0, 0, 1, 10, 40};
    apply_edited_text_layer_update(same, update);
    EXPECT_EQ(same.metadata().at("velmor.text.file_anchor"), "0.25 -0.125");

    Layer moved = layer;
    // Only the affine changes; the point stays at (10, 40). The stored transform becomes 20 40, so
    // an affine that is given wins over the point. The anchor is then 10.25 - 20 = -9.75.
    update.affine = LayerAffineTransform{1, 0, 0, 1, 20, 40};
    apply_edited_text_layer_update(moved, update);
    EXPECT_EQ(moved.metadata().at("velmor.text.transform"), "1 0 0 1 20 40");
    // The old document anchor (10.25, 39.875) in the new placement.
    EXPECT_EQ(moved.metadata().at("velmor.text.file_anchor"), "-9.75 -0.125");
}

TEST(EditedTextLayerUpdate, AnAlignmentChangeDropsTheFileAnchor) {
    struct Case {
        const char* alignment;
        bool kept;
    };
    // The anchor was taken for left-aligned text. With another alignment the line hangs from a
    // different place, so the old offset no longer fits and is removed.
    const Case cases[] = {{"left", true}, {"center", false}, {"right", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        Layer layer = text_layer(0, 0, 60, 30, QRect(0, 0, 10, 10));
        layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 40";
        layer.metadata()["velmor.text.file_anchor"] = "0 0";
        layer.metadata()["velmor.text.paragraph_runs"] = "0\t5\tleft";
        EditedTextLayerUpdate update = update_for(layer, {10, 40}, false, 60, 30);
        // The affine equals the stored transform, so a lost anchor can be due only to the
        // alignment.
        update.affine = LayerAffineTransform{1, 0, 0, 1, 10, 40};
        update.paragraph_runs = QStringLiteral("0\t5\t") + QString::fromLatin1(c.alignment);
        apply_edited_text_layer_update(layer, update);
        EXPECT_EQ(layer.metadata().contains("velmor.text.file_anchor"), c.kept);
    }
}

TEST(EditedTextLayerUpdate, APsdBoxResizedByOnePixelKeepsItsFileBox) {
    struct Case {
        int width;
        int height;
        bool kept;
    };
    // Each side may differ from the file's 100 x 50 by one pixel, as opening a box rounds its
    // size. Two pixels on either side count as a real resize.
    const Case cases[] = {{100, 50, true}, {101, 49, true}, {102, 50, false}, {100, 52, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Layer layer = text_layer(0, 0, 120, 60);
        layer.metadata()["velmor.text.flow"] = "box";
        layer.metadata()["velmor.text.layout"] = "photoshop";
        layer.metadata()["velmor.psd.text.box_bounds"] = "0 0 100 50";
        EditedTextLayerUpdate update = update_for(layer, {0, 0}, true, c.width, c.height);
        apply_edited_text_layer_update(layer, update);
        EXPECT_EQ(layer.metadata().contains("velmor.text.file_box"), c.kept);
        if (c.kept) {
            // The file's own size is kept and not the edited one, so a commit at 101 x 49 still
            // stores 100 50.
            EXPECT_EQ(layer.metadata().at("velmor.text.file_box"), "100 50");
        }
        // The PSD box goes on both branches, which leaves file_box as the one record of the file's
        // size.
        EXPECT_FALSE(layer.metadata().contains("velmor.psd.text.box_bounds"));
    }
}

TEST(EditedTextLayerUpdate, VerticalPointTextWithoutAnAffineKeepsItsTransform) {
    Layer layer = text_layer(0, 0, 30, 90);
    layer.metadata()["velmor.text.orientation"] = "vertical";
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 3 4";
    // The point (50, 60) differs from the stored translation (3, 4), so a transform rebuilt from
    // the point would show up in the check.
    EditedTextLayerUpdate update = update_for(layer, {50, 60}, false, 30, 90);
    update.settings.vertical = true;
    apply_edited_text_layer_update(layer, update);
    EXPECT_EQ(layer.metadata().at("velmor.text.transform"), "1 0 0 1 3 4");
}

TEST(EditedTextLayerUpdate, TheNameFollowsTheTextUnlessTheUserChoseIt) {
    struct Case {
        QString name;
        bool follows;
    };
    // Runs of spaces count as one, so "Hello there" matches the text with two. After the prefix
    // "Text:" case is ignored, but without the prefix it counts, which is why "hello there" is
    // taken as chosen by the user. A blank name follows the text.
    const Case cases[] = {
        {QStringLiteral("Hello there"), true},      {QStringLiteral("TEXT: hello there"), true},
        {QStringLiteral("Text: Hello there"), true}, {QStringLiteral("   "), true},
        {QStringLiteral("Title"), false},           {QStringLiteral("hello there"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_layer_name_follows_text(c.name, QStringLiteral("Hello  there")), c.follows)
            << c.name.toStdString();
    }
}

TEST(TextLayerFrames, ScaledPsdPointTextIsPlacedOnTheInkItsPixelsShow) {
    Layer layer = text_layer(0, 0, 40, 30, QRect(5, 5, 20, 10));
    layer.metadata()["velmor.psd.text.transform"] = "2 0 0 2 10 20";
    RenderedTextPixels rendered;
    rendered.pixels = text_layer(0, 0, 16, 12, QRect(1, 2, 10, 5)).pixels();
    // The rendered pixels start at local (0, -4) and their ink at pixel (1, 2), so the ink's
    // corner is at local (1, -2). Scaled by 2 it must land on the source ink at (5, 5): 5 - 2 * 1
    // = 3 and 5 - 2 * -2 = 9.
    rendered.local_rect = QRectF(0, -4, 16, 12);
    const std::optional<LayerAffineTransform> m =
        psd_point_text_document_bounds_transform_for_pixels(layer, rendered, false, 0.0);
    ASSERT_TRUE(m.has_value());
    // The scale comes from the file's transform, but its translation of 10 20 is replaced by the
    // one that fits the ink.
    EXPECT_EQ(*m, (LayerAffineTransform{2, 0, 0, 2, 3, 9}));
    // The ink's top-left lands on the source ink's top-left.
    EXPECT_DOUBLE_EQ((*m)[0] * 1 + (*m)[4], 5.0);
    EXPECT_DOUBLE_EQ((*m)[3] * -2 + (*m)[5], 5.0);
    EXPECT_FALSE(psd_point_text_document_bounds_transform_for_pixels(layer, rendered, true, 0.0).has_value());
    // Without scaling there is no transform to give, although the ink is the same.
    layer.metadata()["velmor.psd.text.transform"] = "1 0 0 1 10 20";
    EXPECT_FALSE(psd_point_text_document_bounds_transform_for_pixels(layer, rendered, false, 0.0).has_value());
}

}  // namespace
}  // namespace velmor::ui
