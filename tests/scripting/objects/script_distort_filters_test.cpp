// The distort, pixelate, stylize and render filters as scripts run them:
// pixels pinned on a 10 × 10 gradient, parameter clamps, deep layers and the
// cell layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "core/model/document_compare.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

// The pinned pixels, the positions in the tables and the script that fills deep layers all rely on
// a side of 10, so changing it means working them out again. It also keeps the gradient within a
// byte: the largest value is 20 · 9 = 180.
constexpr int kSide = 10;

// Layer '1' holds (20·x, 20·y, 10·(x + y), 255) at (x, y).
Document gradient_document(BitDepth depth = BitDepth::u8) {
    // The depth goes into both the pixel format and the colour state, so the two agree for the
    // document and its layer.
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(kSide, kSide, format);
    document.color_state().depth = depth;
    Layer layer = test::filled_layer(1, "Pixels", Rect{0, 0, kSide, kSide}, format, 0);
    // Only 8-bit layers get the gradient here, as the loop writes single bytes. At other depths
    // the layer keeps its uniform fill, and the test that uses them writes its pixels through a
    // script.
    if (depth == BitDepth::u8) {
        std::vector<std::uint8_t>& bytes = layer.pixels().mutable_bytes();
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Rows follow one another without padding, four bytes a pixel: (7, 4) starts at
                // byte (4 · 10 + 7) · 4 = 188 and holds 140, 80, 110, 255.
                std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
                p[0] = static_cast<std::uint8_t>(20 * x);
                p[1] = static_cast<std::uint8_t>(20 * y);
                p[2] = static_cast<std::uint8_t>(10 * (x + y));
                p[3] = 255;
            }
        }
    }
    document.add_layer(std::move(layer));
    return document;
}

// Applies the filter to layer '1' and answers the pixels at the listed
// document positions as "r,g,b,a;…", or "same" when every byte is unchanged
// and the layer kept its rectangle (a blur may grow it past its edges).
QString filtered_pixels(const QString& id, const QString& params, const QString& positions) {
    // The positions are a flat list of x, y pairs. Each is shifted by the origin of the rectangle
    // read after the filter, so document coordinates stay right when the layer has grown; the
    // position itself must lie inside that rectangle. An empty list asks only whether anything
    // changed and answers "same" or "changed". Empty parameters leave out the second argument
    // altogether, so the filter runs with its defaults.
    return QStringLiteral(
               "var l = doc.getLayer('1'); var before = new Uint8Array(l.getPixels().data);"
               "l.applyFilter('velmor.filters.%1'%2);"
               "var px = l.getPixels(); var d = new Uint8Array(px.data); var same = d.length === before.length;"
               "for (var i = 0; i < d.length; ++i) if (d[i] !== before[i]) same = false;"
               "var at = [%3]; if (at.length === 0) return same ? 'same' : 'changed';"
               "var out = []; for (var k = 0; k < at.length; k += 2) {"
               "  var o = ((at[k + 1] - px.y) * px.width + at[k] - px.x) * 4;"
               "  out.push([d[o], d[o + 1], d[o + 2], d[o + 3]].join(','));"
               "} return out.join(';');")
        .arg(id, params.isEmpty() ? QString() : QStringLiteral(", ") + params, positions);
}

using ScriptDistortFilters = test::ScriptObjectsTest;

TEST_F(ScriptDistortFilters, FiltersGiveTheirPinnedPixels) {
    struct Case {
        const char* id;
        const char* params;
        const char* positions;
        const char* expected;
    };
    // Most pinned values can be traced to the gradient. The default twirl gives (7, 4) the value
    // 120, 40, 80, which is source pixel (6, 2). Pinch_bloat samples between pixels: at (7, 5) it
    // gives 137, 99, the gradient at (6.85, 4.95), nearer the centre, and with amount -60 it gives
    // 145, 101, the gradient at (7.25, 5.05), farther out. Pixelate averages columns 0 to 3 to 20
    // · 1.5 = 30, columns 4 to 7 to 110 and the narrow last cell, columns 8 and 9, to 170.
    const Case cases[] = {
        {"twirl", "{angle: 0}", "", "same"},
        // Centre (4.5, 4.5), R = 5: the corners lie outside and keep their value.
        {"twirl", "", "0,0, 9,9, 9,0", "0,0,0,255;180,180,180,255;180,0,90,255"},
        {"twirl", "", "7,4, 6,3, 4,7", "120,40,80,255;80,40,60,255;120,140,130,255"},
        // The radius shrinks the circle: (7, 4) lies outside R = 2.5.
        {"twirl", "{radius: 50}", "7,4", "140,80,110,255"},
        {"wave", "{amplitude: 0}", "", "same"},
        {"pinch_bloat", "{amount: 0}", "", "same"},
        {"pinch_bloat", "", "7,5, 3,2, 0,0", "137,99,118,255;61,42,52,255;0,0,0,255"},
        {"pinch_bloat", "{amount: -60}", "7,5, 3,2", "145,101,123,255;58,36,47,255"},
        // Cells of 4, 4 and 2 pixels: alpha-weighted means of each cell.
        {"pixelate", "", "0,0, 3,3, 4,0, 8,8, 9,9, 9,0", "30,30,30,255;30,30,30,255;110,30,70,255;"
                                                          "170,170,170,255;170,170,170,255;170,30,100,255"},
        {"color_halftone", "{intensity: 0}", "", "same"},
        // (5, 5) lies within every screen's dot; (0, 0), a black pixel, lies
        // farther than 5.8 pixels from the blue and nearer screens' centres.
        {"color_halftone", "{intensity: 100}", "5,5, 0,0", "0,0,0,255;255,255,255,255"},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps one filter's result from becoming the next one's
        // input.
        const std::int64_t id = add_document(gradient_document());
        EXPECT_EQ(text(id, filtered_pixels(QString::fromUtf8(c.id), QString::fromUtf8(c.params),
                                           QString::fromUtf8(c.positions))),
                  QString::fromUtf8(c.expected))
            << c.id << " " << c.params;
    }
}

TEST_F(ScriptDistortFilters, StylizeAndRenderFiltersGiveTheirPinnedPixels) {
    struct Case {
        const char* id;
        const char* params;
        const char* positions;
        const char* expected;
    };
    // The edge_detect values are gradient lengths rounded to the nearest integer: at (0, 9) √(28²
    // + 52²) = 59.06 gives 59, and at (5, 5) gx = 59 and gy = 101 give 116.97, so 117. Solarize
    // inverts the bright value 180 to 255 − 180 = 75 and leaves 60 and 0 as they are. Cases that
    // expect "changed" show only that the filter altered the layer; their pixels are not pinned.
    const Case cases[] = {
        {"edge_detect", "{strength: 0}", "3,3, 9,9", "0,0,0,255;0,0,0,255"},
        // Luma ⌊(710·x + 1290·y) / 100⌋; at the corner (0, 9), clamped, gx = 28 and gy = 52.
        {"edge_detect", "", "0,9, 5,5", "59,59,59,255;117,117,117,255"},
        {"emboss", "{amount: 0}", "4,4, 0,0", "128,128,128,255;128,128,128,255"},
        {"solarize", "", "9,9, 0,0, 3,3", "75,75,75,255;0,0,0,255;60,60,60,255"},
        {"trace_contour", "{level: 255}", "", "changed"},
        {"difference_clouds", "", "", "changed"},
        {"clouds", "", "", "changed"},
        {"glowing_edges", "{brightness: 0}", "5,5", "0,0,0,255"},
        {"lens_blur", "{radius: 0}", "", "same"},
        {"lens_blur", "{blades: 3, rotation: 500}", "", "changed"},
        {"iris_blur", "{blur: 0}", "", "same"},
        // Focus 100 keeps the ellipse's inside sharp: the centre keeps its value.
        {"iris_blur", "{focus: 100}", "5,5", "100,100,100,255"},
        {"tilt_shift_blur", "{blur: 0}", "", "same"},
        // The band of focus keeps its middle sharp while the blur spreads the layer's edges outward.
        {"tilt_shift_blur", "{focus_half_width: 100}", "5,5", "100,100,100,255"},
        {"tilt_shift_blur", "", "", "changed"},
        {"wind", "{length: 1}", "", "same"},
        {"wind", "{direction: 'from_right', angle: 0}", "", "changed"},
        // One-pixel tiles cannot move.
        {"tiles", "{count: 99, fill: 'transparent'}", "", "same"},
        {"tiles", "{count: 2, max_offset: 99, fill: 'transparent'}", "", "changed"},
        {"extrude", "{type: 'pyramids'}", "", "changed"},
        {"lens_flare", "{lens: 'star', brightness: 5}", "", "changed"},
    };
    for (const Case& c : cases) {
        const std::int64_t id = add_document(gradient_document());
        EXPECT_EQ(text(id, filtered_pixels(QString::fromUtf8(c.id), QString::fromUtf8(c.params),
                                           QString::fromUtf8(c.positions))),
                  QString::fromUtf8(c.expected))
            << c.id << " " << c.params;
    }
    // Numbers clamp: a strength of 1000 is 300, a seed of 0 is 1.
    const struct {
        // The wind pair differs from the others, since no number is out of range: a named
        // direction wins over the angle given with it, so 'from_left' with angle 90 must equal
        // direction 'angle' at 0. The pairs with a seed also need the same seed to give the same
        // pixels in two separate documents.
        const char* id;
        const char* beyond;
        const char* limit;
    } clamps[] = {{"edge_detect", "{strength: 1000}", "{strength: 300}"},
                  {"clouds", "{seed: 0, scale: 1}", "{seed: 1, scale: 12}"},
                  {"glowing_edges", "{edge_width: 40, smoothness: -3}", "{edge_width: 12, smoothness: 0}"},
                  {"lens_flare", "{brightness: 5, center_x: -20}", "{brightness: 10, center_x: 0}"},
                  {"wind", "{direction: 'from_left', angle: 90}", "{direction: 'angle', angle: 0}"},
                  {"tiles", "{count: 0, seed: 0}", "{count: 1, seed: 1}"}};
    for (const auto& c : clamps) {
        const std::int64_t a = add_document(gradient_document());
        const std::int64_t b = add_document(gradient_document());
        // Thirteen sample points: the whole diagonal, the two corners it misses and (3, 7) away
        // from both. Together they touch each row and column.
        const QString all = QStringLiteral("0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,9,0,0,9,3,7");
        EXPECT_EQ(text(a, filtered_pixels(QString::fromUtf8(c.id), QString::fromUtf8(c.beyond), all)),
                  text(b, filtered_pixels(QString::fromUtf8(c.id), QString::fromUtf8(c.limit), all)))
            << c.id;
    }
}

TEST_F(ScriptDistortFilters, ParametersClampToTheirRanges) {
    struct Case {
        const char* id;
        const char* beyond;
        const char* limit;
    };
    // Each pair runs a filter with values past a limit and again with the limit itself, and the
    // sampled pixels must agree. The pairs cover both ends, such as an angle of 1000 against 720
    // and -5000 against -720, and some push two parameters out at once, so each has to be clamped
    // separately. No pixel values are pinned here, so a change to a filter's output leaves these
    // cases valid as long as its ranges stay.
    const Case cases[] = {
        {"twirl", "{angle: 1000}", "{angle: 720}"},
        {"twirl", "{angle: -5000, radius: 0}", "{angle: -720, radius: 1}"},
        {"wave", "{amplitude: 5000, wavelength: 1}", "{amplitude: 999, wavelength: 4}"},
        {"pinch_bloat", "{amount: 300, center_x: 250}", "{amount: 100, center_x: 100}"},
        {"pixelate", "{block_size: 1}", "{block_size: 2}"},
        {"color_halftone", "{cell_size: 1000, contrast: -9}", "{cell_size: 127, contrast: 0}"},
    };
    for (const Case& c : cases) {
        // Both runs need an untouched gradient, hence two documents rather than one filtered
        // twice.
        const std::int64_t a = add_document(gradient_document());
        const std::int64_t b = add_document(gradient_document());
        const QString id = QString::fromUtf8(c.id);
        const QString all = QStringLiteral("0,0,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,9,0,0,9,3,7");
        EXPECT_EQ(text(a, filtered_pixels(id, QString::fromUtf8(c.beyond), all)),
                  text(b, filtered_pixels(id, QString::fromUtf8(c.limit), all)))
            << c.id << " " << c.beyond;
    }
}

TEST_F(ScriptDistortFilters, DeepLayersRunNativelyAndHalftoneIsRefusedAtThirtyTwoBits) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const std::int64_t id = add_document(gradient_document(depth));
        // The distortions need some variation to act on, because moving or averaging the pixels of
        // a uniform layer gives the same layer back. Index 37 becomes x = 7, y = 3 and the pixel
        // 140, 60, 0, 255; the `| 0` cuts i / w down to the row. The script passes 8-bit values
        // whatever the depth of the layer.
        ASSERT_EQ(text(id, "var l = doc.getLayer('1'); var w = 10, d = [];"
                           "for (var i = 0; i < w * w; ++i) d.push((i % w) * 20, ((i / w) | 0) * 20, 0, 255);"
                           "l.setPixels({x: 0, y: 0, width: w, height: w, data: new Uint8Array(d).buffer});"
                           "return 'ok';"),
                  QStringLiteral("ok"));
        for (const char* filter : {"twirl", "wave", "pinch_bloat", "pixelate"}) {
            // The filters run one after another on the same layer, so each is compared with a copy
            // taken just before it. The copy has to be deep, as the script edits the live
            // document.
            const Document before = velmor::test::deep_copy(document(id));
            EXPECT_EQ(text(id, QStringLiteral("doc.getLayer('1').applyFilter('velmor.filters.%1'); return 'ok';")
                                   .arg(QString::fromUtf8(filter))),
                      QStringLiteral("ok"))
                << filter;
            // document_difference answers an empty string for equal documents, so anything else
            // proves that the filter had an effect at this depth.
            EXPECT_NE(velmor::test::document_difference(before, document(id)), "") << filter;
        }
        EXPECT_EQ(text(id, "doc.getLayer('1').applyFilter('velmor.filters.clouds'); return 'ok';"),
                  QStringLiteral("ok"));
        // Counted only now, so that the steps left by setPixels and the filters above do not enter
        // the comparison below.
        const std::size_t steps = undo_steps(id);
        EXPECT_EQ(text(id, "doc.getLayer('1').applyFilter('velmor.filters.emboss'); return 'ok';"),
                  depth == BitDepth::f32 ? QStringLiteral("error: This filter is not available in 32-bit documents.")
                                         : QStringLiteral("ok"));
        EXPECT_EQ(text(id, "doc.getLayer('1').applyFilter('velmor.filters.lens_blur'); return 'ok';"),
                  depth == BitDepth::f32 ? QStringLiteral("error: This filter is not available in 32-bit documents.")
                                         : QStringLiteral("ok"));
        EXPECT_EQ(text(id, "doc.getLayer('1').applyFilter('velmor.filters.trace_contour'); return 'ok';"),
                  depth == BitDepth::f32 ? QStringLiteral("error: This filter is not available in 32-bit documents.")
                                         : QStringLiteral("ok"));
        // Three accepted filters add three undo steps at 16 bits. At 32 bits the three refusals
        // must add none, so the user never finds an empty step to undo.
        EXPECT_EQ(undo_steps(id), depth == BitDepth::f32 ? steps : steps + 3);
        const QString halftone =
            text(id, "doc.getLayer('1').applyFilter('velmor.filters.color_halftone'); return 'ok';");
        if (depth == BitDepth::f32) {
            EXPECT_EQ(halftone, QStringLiteral("error: This filter is not available in 32-bit documents."));
            // Still the count from before emboss: at 32 bits nothing since then, the halftone
            // included, may have touched the history.
            EXPECT_EQ(undo_steps(id), steps);
        } else {
            EXPECT_EQ(halftone, QStringLiteral("ok"));
        }
    }
}

}  // namespace
}  // namespace velmor::ui
