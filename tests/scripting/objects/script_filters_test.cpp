// Filters as scripts run them: layer.applyFilter with setPixels before and
// getPixels after, refusals, the selection and the undo step.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/model/document_compare.h"
#include "filters/builtin/builtin_filter_catalog.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

// An 8-bit RGBA layer of this size has 64 pixels in 256 bytes, the count that the loops and script
// literals below rely on.
constexpr int kSide = 8;

// One 8 × 8 RGBA layer '1' of the given format, a gray layer '2' and a group '3'.
Document filter_document(BitDepth depth = BitDepth::u8) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(kSide, kSide, format);
    document.color_state().depth = depth;
    Layer layer = test::filled_layer(1, "Pixels", Rect{0, 0, kSide, kSide}, format, 0);
    std::vector<std::uint8_t>& bytes = layer.pixels().mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // At 8 bits the 256 bytes take each value from 0 to 255 once, starting 11, 48, 85, 122.
        // The alpha bytes fall on 2, 6 and so on up to 254, so no pixel is fully transparent or
        // fully opaque. At greater depths the same raw bytes are read as wider samples.
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    document.add_layer(std::move(layer));
    document.add_layer(test::filled_layer(2, "Gray", Rect{0, 0, kSide, kSide}, PixelFormat{ColorMode::gray, depth, 1}, 9));
    document.add_layer(test::group_layer(3, "Group", {}));
    return document;
}

// Sets layer '1' to one row of the given RGBA bytes, applies the filter and
// answers the bytes read back, comma-separated.
QString filtered_row(const QString& pixels, const QString& id, const QString& params) {
    // The three-argument arg() replaces all placeholders in one pass, so the inserted text is not
    // searched for further ones. Empty params drop the comma as well, which leaves applyFilter
    // with the id alone and tests the defaults. The row's width comes from the length of the
    // array, so pixels must hold whole groups of four bytes.
    return QStringLiteral(
               "var l = doc.getLayer('1'); var px = [%1];"
               "l.setPixels({x: 0, y: 0, width: px.length / 4, height: 1, data: new Uint8Array(px).buffer});"
               "l.applyFilter('%2'%3);"
               "return Array.from(new Uint8Array(l.getPixels().data)).join(',');")
        .arg(pixels, id, params.isEmpty() ? QString() : QStringLiteral(", ") + params);
}

using ScriptFilters = test::ScriptObjectsTest;

TEST_F(ScriptFilters, FiltersGiveTheirPinnedPixels) {
    struct Case {
        const char* pixels;
        const char* id;
        const char* params;
        // The whole layer as read back, so growth shows as extra pixels. In the box blur a corner
        // pixel's box holds one opaque pixel, 255 / 9 giving alpha 28, and a middle one holds two,
        // 510 / 9 giving 57. The colour stays 90 because transparent neighbours add no colour.
        const char* expected;
    };
    // The values sit on the edges of the rules. Posterize by default has four bands of 64 that map
    // to 0, 85, 170 and 255, so 63 gives 0 and 64 gives 85; with two levels the edge lies between
    // 127 and 128. Contrast -100 flattens everything to 128 and brightness 10 is added afterwards,
    // giving 138. The string '7.9' is accepted and adds 7, turning 10 into 17. Grayscale weighs
    // 200, 100 and 50 as 59.8 + 58.7 + 5.7, which rounds to 124.
    const Case cases[] = {
        {"10,200,77,90, 255,0,128,255", "invert", "{amount: 50}", "127,127,127,90,127,127,127,255"},
        {"10,200,77,90", "invert", "", "245,55,178,90"},
        {"255,255,255,255, 0,0,0,255", "sepia", "", "255,255,238,255,0,0,0,255"},
        {"63,64,192,255, 127,128,191,7", "posterize", "", "0,85,255,255,85,170,170,7"},
        {"0,127,128,255", "posterize", "{levels: 2}", "0,0,255,255"},
        // The default threshold is 128 on the rounded luminance.
        {"127,127,127,255, 127,128,128,255", "threshold", "", "0,0,0,255,255,255,255,255"},
        {"1,2,3,4", "threshold", "{threshold: 0}", "255,255,255,4"},
        {"10,20,30,255", "brightness_contrast", "", "10,20,30,255"},
        {"10,20,30,255", "brightness_contrast", "{contrast: -100, brightness: 10}", "138,138,138,255"},
        // Numbers clamp: brightness 1000 acts as 100.
        {"10,20,30,255", "brightness_contrast", "{brightness: 1000}", "110,120,130,255"},
        {"10,20,30,255", "brightness_contrast", "{brightness: '7.9'}", "17,27,37,255"},
        {"200,100,50,255", "grayscale", "", "124,124,124,255"},
        {"200,100,50,255", "desaturate", "", "124,124,124,255"},
        // A single pixel has itself for every neighbour.
        {"200,100,50,255", "sharpen", "{amount: 300}", "200,100,50,255"},
        // A blur spreads the row into the transparency around it: radius 0
        // acts as 1, each pixel of the grown 4 × 3 layer the mean of its 3 × 3 box.
        {"90,90,90,255, 90,90,90,255", "box_blur", "{radius: 0}",
         "90,90,90,28,90,90,90,57,90,90,90,57,90,90,90,28,90,90,90,28,90,90,90,57,90,90,90,57,90,90,90,28,"
         "90,90,90,28,90,90,90,57,90,90,90,57,90,90,90,28"},
        // Film grain of amount 1 adds no grain.
        {"90,91,92,255", "film_grain", "{amount: 1}", "90,91,92,255"},
    };
    // One document serves all the cases, since each script first sets the layer's pixels anew and
    // so does not see what the previous filter left.
    const std::int64_t id = add_document(filter_document());
    for (const Case& c : cases) {
        const QString filter = QStringLiteral("velmor.filters.") + QString::fromUtf8(c.id);
        EXPECT_EQ(text(id, filtered_row(QString::fromUtf8(c.pixels), filter, QString::fromUtf8(c.params))),
                  QString::fromUtf8(c.expected))
            << c.id << " " << c.params;
    }
}

TEST_F(ScriptFilters, RefusalsRaiseTheirMessageAndLeaveNoUndoStep) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Ids and choice values match exactly: a trailing space, a missing prefix or a capital letter
    // is enough for a refusal. One unknown parameter refuses the call even beside a known one, and
    // the message lists what the filter does take. NaN is refused rather than clamped, unlike the
    // brightness of 1000 in the test above.
    const Case cases[] = {
        {"doc.getLayer('1').applyFilter('velmor.filters.blur ');", "Unknown filter id: velmor.filters.blur "},
        {"doc.getLayer('1').applyFilter('blur');", "Unknown filter id: blur"},
        {"doc.getLayer('1').applyFilter('gegl.nothing');", "Unknown filter id: gegl.nothing"},
        {"doc.getLayer('1').applyFilter('velmor.filters.median', {radius: 2, size: 3});",
         "Filter velmor.filters.median has no parameter named size; it takes \"radius\"."},
        {"doc.getLayer('1').applyFilter('velmor.filters.add_noise', {distribution: 'Gaussian'});",
         "Filter velmor.filters.add_noise rejected those parameters: distribution cannot be \"Gaussian\"; it takes "
         "\"uniform\" or \"gaussian\"."},
        {"doc.getLayer('1').applyFilter('velmor.filters.gaussian_blur', {radius: NaN});",
         "Filter velmor.filters.gaussian_blur rejected those parameters: radius cannot be NaN; it takes a number from "
         "0.1 to 1000."},
        {"doc.getLayer('1').applyFilter('velmor.filters.noir', {amount: 50, grain: 1});",
         "Filter velmor.filters.noir has no parameter named grain; it takes \"amount\"."},
        {"doc.getLayer('2').applyFilter('velmor.filters.invert');", "applyFilter needs an RGB pixel layer."},
        {"doc.getLayer('3').applyFilter('velmor.filters.invert');", "applyFilter needs a pixel layer."},
        {"goneLayer.applyFilter('velmor.filters.invert');", "The document is no longer open."},
        {"var l = doc.getLayer('1'); l.remove(); l.applyFilter('velmor.filters.invert');",
         "The layer no longer exists."},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document, so a step or a changed pixel can only come from its own
        // script.
        const std::int64_t id = add_document(filter_document());
        const Document before = velmor::test::deep_copy(document(id));
        EXPECT_EQ(text(id, QString::fromUtf8(c.body)), QStringLiteral("error: ") + QString::fromUtf8(c.message))
            << c.body;
        // The script that removes the layer changes the document before the refusal, so it is left
        // out of these two checks. The choice rests on the word "remove" in the body: a new case
        // that contains it is compared by message alone.
        if (std::string(c.body).find("remove") == std::string::npos) {
            EXPECT_EQ(undo_steps(id), 0U) << c.body;
            EXPECT_EQ(velmor::test::document_difference(before, document(id)), "") << c.body;
        }
    }
}

// The filters run one after another on the same layer, each on the result of the one before,
// without a reset. The answer 'ok' shows only that no exception was raised; the pixels are not
// looked at.
TEST_F(ScriptFilters, EveryRegisteredIdRunsWithoutParameters) {
    const std::int64_t id = add_document(filter_document());
    for (const std::string_view filter : builtin_filter_ids()) {
        // A string_view need not end in a null character, so the length is passed along with the
        // pointer.
        const QString name = QString::fromLatin1(filter.data(), static_cast<qsizetype>(filter.size()));
        EXPECT_TRUE(builtin_filter_available(filter)) << filter;
        EXPECT_EQ(text(id, QStringLiteral("doc.getLayer('1').applyFilter('%1'); return 'ok';").arg(name)),
                  QStringLiteral("ok"))
            << filter;
    }
    // Pins the size of the catalogue: registering or dropping a filter means changing this number
    // too.
    EXPECT_EQ(builtin_filter_ids().size(), 57U);
}

TEST_F(ScriptFilters, FilmGrainRepeatsByteForByte) {
    const std::int64_t id = add_document(filter_document());
    // The saved pixels are put back between the two runs, as the second would otherwise add its
    // grain on top of the first. The script returns at the first byte that differs between the
    // runs, at an alpha byte that moved, or at a colour byte more than 30 from its start. Of the
    // 192 colour bytes more than 100 must have moved, so a filter that does nothing fails as well.
    const QString body = QStringLiteral(
        "var l = doc.getLayer('1'); var start = l.getPixels();"
        "l.applyFilter('velmor.filters.film_grain', {amount: 100}); var a = new Uint8Array(l.getPixels().data);"
        "l.setPixels(start); l.applyFilter('velmor.filters.film_grain', {amount: 100});"
        "var b = new Uint8Array(l.getPixels().data); var s = new Uint8Array(start.data); var moved = 0;"
        "for (var i = 0; i < a.length; ++i) { if (a[i] !== b[i]) return 'differs at ' + i;"
        "  var d = a[i] - s[i]; if (i % 4 === 3 ? d !== 0 : Math.abs(d) > 30) return 'grain out of range at ' + i;"
        "  if (d !== 0) ++moved; }"
        "return moved > 100 ? 'same' : 'too little grain';");
    EXPECT_EQ(text(id, body), QStringLiteral("same"));
}

TEST_F(ScriptFilters, DeepLayersRunNativelyOrAreRefusedAtThirtyTwoBits) {
    const std::int64_t deep16 = add_document(filter_document(BitDepth::u16), QStringLiteral("16"));
    const Document before16 = velmor::test::deep_copy(document(deep16));
    EXPECT_EQ(text(deep16, "doc.getLayer('1').applyFilter('velmor.filters.threshold'); return 'ok';"),
              QStringLiteral("ok"));
    // The answer 'ok' would also come from a filter that did nothing, so the pixels are compared
    // too.
    EXPECT_NE(velmor::test::document_difference(before16, document(deep16)), "");
    // These two run on the result of the threshold above, and only the absence of an error is
    // checked.
    for (const char* through_eight_bits : {"auto_tone", "noir"}) {
        EXPECT_EQ(text(deep16, QStringLiteral("doc.getLayer('1').applyFilter('velmor.filters.%1'); return 'ok';")
                                   .arg(QString::fromUtf8(through_eight_bits))),
                  QStringLiteral("ok"));
    }

    const std::int64_t deep32 = add_document(filter_document(BitDepth::f32), QStringLiteral("32"));
    EXPECT_EQ(text(deep32, "doc.getLayer('1').applyFilter('velmor.filters.invert'); return 'ok';"),
              QStringLiteral("error: This filter is not available in 32-bit documents."));
    // The refusal comes before any step is recorded, so the count is still 0 when the blur below
    // starts from an untouched document.
    EXPECT_EQ(undo_steps(deep32), 0U);
    const Document before32 = velmor::test::deep_copy(document(deep32));
    EXPECT_EQ(text(deep32, "doc.getLayer('1').applyFilter('velmor.filters.gaussian_blur', {radius: 2}); return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_NE(velmor::test::document_difference(before32, document(deep32)), "");
}

// Without a selection the whole layer is filtered with room to spread: a blur
// of a layer with transparency grows it on every side, keeps its colour and
// loses none of its coverage; a selected blur keeps the rectangle.
TEST_F(ScriptFilters, ABlurSpreadsALayerOverTheTransparencyAroundIt) {
    const std::int64_t id = add_document(filter_document());
    // A 4 × 4 gray square at (3, 2), blurred, as "x y right bottom coverage
    // colour-drift", the drift being the farthest any well covered pixel strays from 90.
    const QString body = QStringLiteral(
        "var l = doc.getLayer('1'); var square = new Uint8Array(64);"
        "for (var i = 0; i < 64; i += 4) { square[i] = square[i + 1] = square[i + 2] = 90; square[i + 3] = 255; }"
        "l.setPixels({x: 3, y: 2, width: 4, height: 4, data: square.buffer});"
        "l.applyFilter('velmor.filters.gaussian_blur', {radius: 1}); var p = l.getPixels();"
        "var d = new Uint8Array(p.data); var coverage = 0; var drift = 0;"
        "for (var k = 0; k < d.length; k += 4) { coverage += d[k + 3];"
        "  if (d[k + 3] >= 64) for (var c = 0; c < 3; ++c) drift = Math.max(drift, Math.abs(d[k + c] - 90)); }"
        "return [p.x, p.y, p.x + p.width, p.y + p.height, Math.round(coverage / 255), drift].join(' ');");
    const QStringList parts = text(id, body).split(' ');
    // An error message would split into some other number of words and stop here, before the
    // indexed reads below.
    ASSERT_EQ(parts.size(), 6) << parts.join(' ').toStdString();
    // The square covered x 3 to 7 and y 2 to 6, right and bottom edges excluded, so each side must
    // have moved outward by at least one pixel.
    EXPECT_LT(parts[0].toInt(), 3);
    EXPECT_LT(parts[1].toInt(), 2);
    EXPECT_GT(parts[2].toInt(), 7);
    EXPECT_GT(parts[3].toInt(), 6);
    // The 16 opaque pixels hold 16 × 255 of alpha in all. The blur may spread that sum but not
    // lose it, so dividing by 255 and rounding gives 16 again.
    EXPECT_EQ(parts[4], QStringLiteral("16"));
    EXPECT_LE(parts[5].toInt(), 1);  // premultiplied rounding

    // Works on the layer already grown by the first blur, with a 4 × 4 selection in the corner of
    // its bounds. That is where a blur of radius 3 would spread outward, so unchanged bounds show
    // that the selection holds it back.
    EXPECT_EQ(text(id, "var l = doc.getLayer('1'); var b = l.bounds; doc.selection.selectRect(b.x, b.y, 4, 4);"
                       "l.applyFilter('velmor.filters.gaussian_blur', {radius: 3}); var a = l.bounds;"
                       "return [a.x - b.x, a.y - b.y, a.width - b.width, a.height - b.height].join(',');"),
              QStringLiteral("0,0,0,0"));
}

TEST_F(ScriptFilters, TheSelectionConfinesTheFilterAndOneUndoRestoresTheLayer) {
    const std::int64_t id = add_document(filter_document());
    const Document before = velmor::test::deep_copy(document(id));
    // Taken from the snapshot rather than from the live layer, which the filter is about to
    // change.
    const PixelBuffer start = before.find_layer(1)->pixels();
    ASSERT_EQ(text(id, "doc.selection.selectRect(2, 3, 4, 2); doc.getLayer('1').applyFilter('velmor.filters.invert');"
                       "return 'ok';"),
              QStringLiteral("ok"));
    const PixelBuffer& after = document(id).find_layer(1)->pixels();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The rectangle at (2, 3) of size 4 × 2 takes in columns 2 to 5 and rows 3 and 4; its
            // right and bottom edges, 6 and 5, are already outside.
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            for (int c = 0; c < 4; ++c) {
                // Rows follow each other without padding, four bytes to a pixel. Pixel (2, 3)
                // starts at (3 × 8 + 2) × 4 = 104, where the fixture's red byte is 19, so 236 is
                // expected after the inversion. Alpha keeps its value inside the selection too.
                const std::size_t at = (static_cast<std::size_t>(y) * kSide + x) * 4 + c;
                const int expected = inside && c < 3 ? 255 - start.data()[at] : start.data()[at];
                ASSERT_EQ(after.data()[at], expected) << x << "," << y << " channel " << c;
            }
        }
    }
    // Selecting and filtering happen in the same run and leave one step between them, so the
    // single undo below has to bring back the original pixels.
    EXPECT_EQ(undo_steps(id), 1U);
    ASSERT_EQ(text(id, "return doc.undo();"), QStringLiteral("true"));
    EXPECT_EQ(velmor::test::document_difference(before, document(id)), "");
}

// A feathered selection mixes the filtered pixels in by its coverage, read
// back with getMask: the layer's bytes against the blend worked out here.
TEST_F(ScriptFilters, ASoftSelectionMixesTheFilterByItsCoverage) {
    const std::int64_t id = add_document(filter_document());
    // Pixel 9, at (1, 1), is the only transparent one and carries a colour of its own, to show
    // what mixing does with colour under zero alpha. The selection stops one pixel short of the
    // right and bottom edges, so its feathered border falls inside the layer. Mask and pixels come
    // back in one answer, parted by a bar.
    const QString answer = text(
        id, "var l = doc.getLayer('1'); var px = new Uint8Array(8 * 8 * 4);"
            "for (var i = 0; i < 64; ++i) { px.set(i == 9 ? [10, 20, 30, 0] : [200, 100, 50, 255], i * 4); }"
            "l.setPixels({x: 0, y: 0, width: 8, height: 8, data: px.buffer});"
            "doc.selection.selectRect(0, 0, 7, 7); doc.selection.feather(1);"
            "l.applyFilter('velmor.filters.invert');"
            "var m = new Uint8Array(doc.selection.getMask({x: 0, y: 0, width: 8, height: 8}).data);"
            "return Array.from(m).join(',') + '|' + Array.from(new Uint8Array(l.getPixels().data)).join(',');");
    const QStringList parts = answer.split('|');
    ASSERT_EQ(parts.size(), 2) << answer.toStdString();
    const QStringList mask = parts[0].split(',');
    const QStringList pixels = parts[1].split(',');
    ASSERT_EQ(mask.size(), 64);
    ASSERT_EQ(pixels.size(), 256);
    int partial = 0;
    int full = 0;
    for (int i = 0; i < 64; ++i) {
        const int m = mask[i].toInt();
        partial += m > 0 && m < 255 ? 1 : 0;
        full += m == 255 ? 1 : 0;
        const float t = static_cast<float>(m) / 255.0f;
        // The values from before the filter, rebuilt from the script: they must change together
        // with the px.set call above.
        const int before[4] = {i == 9 ? 10 : 200, i == 9 ? 20 : 100, i == 9 ? 30 : 50, i == 9 ? 0 : 255};
        for (int c = 0; c < 4; ++c) {
            int expected = before[c];
            if (before[3] == 0) {
                // For the transparent pixel, no coverage keeps the bytes 10, 20, 30, 0 and full
                // coverage gives the filter's own result, 245, 235, 225, 0. Anything between gives
                // four zeros, as a mix of two fully transparent pixels has no colour left to
                // carry.
                expected = m == 0 ? before[c] : (m == 255 ? (c < 3 ? 255 - before[c] : 0) : 0);
            } else if (c < 3) {
                // Equal to before × (1 - t) + (255 - before) × t, rounded by adding a half and
                // taking the floor. With coverage 51, t is 0.2 and 100 becomes 100 + 55 × 0.2 =
                // 111. An opaque pixel's alpha matches neither branch and stays 255.
                expected = static_cast<int>(std::floor(before[c] + (255 - 2 * before[c]) * t + 0.5f));
            }
            EXPECT_EQ(pixels[i * 4 + c].toInt(), expected) << "pixel " << i << " channel " << c << " coverage " << m;
        }
    }
    // Both kinds of coverage must occur, otherwise the loop would have tested only the trivial
    // ends of the mixing or never the pure filter result.
    EXPECT_GT(partial, 0);
    EXPECT_GT(full, 0) << parts[0].toStdString();
    // 200 under coverage 128 gives 127, as the mixing rule has it.
    EXPECT_EQ(static_cast<int>(std::floor(200 + (55 - 200) * (128.0f / 255.0f) + 0.5f)), 127);
}

// The same mixing on a 16-bit layer, on the 0..255 scale and stored back
// scaled by 257: full coverage is exact, none keeps the bytes.
TEST_F(ScriptFilters, ASoftSelectionMixesSixteenBitPixels) {
    Document deep = filter_document(BitDepth::u16);
    PixelBuffer& pixels = deep.find_layer(1)->pixels();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            auto* p = reinterpret_cast<std::uint16_t*>(pixels.pixel(x, y));
            // 257 is 65535 / 255, so multiplying by it turns an 8-bit value into its exact 16-bit
            // counterpart. The 3 added to the third channel makes it 12853, which no 8-bit value
            // maps to: a detour through 8 bits would lose it and miss the exact checks below.
            p[0] = 200 * 257;
            p[1] = 100 * 257;
            p[2] = 50 * 257 + 3;
            p[3] = 65535;
        }
    }
    const std::int64_t id = add_document(std::move(deep));
    const QString mask = text(id, "doc.selection.selectRect(0, 0, 7, 7); doc.selection.feather(1);"
                                  "doc.getLayer('1').applyFilter('velmor.filters.invert');"
                                  "return Array.from(new Uint8Array("
                                  "doc.selection.getMask({x: 0, y: 0, width: 8, height: 8}).data)).join(',');");
    const QStringList coverage = mask.split(',');
    ASSERT_EQ(coverage.size(), 64) << mask.toStdString();
    const PixelBuffer& after = document(id).find_layer(1)->pixels();
    const int before[3] = {200 * 257, 100 * 257, 50 * 257 + 3};
    int partial = 0;
    for (int i = 0; i < 64; ++i) {
        const int m = coverage[i].toInt();
        partial += m > 0 && m < 255 ? 1 : 0;
        // The mask is listed row by row, so entry i belongs to column i % 8 and row i / 8 of the
        // layer.
        const auto* p = reinterpret_cast<const std::uint16_t*>(after.pixel(i % kSide, i / kSide));
        for (int c = 0; c < 3; ++c) {
            const double t = m / 255.0;
            const double mixed = (before[c] + (65535 - 2 * before[c]) * t);
            // At the two ends the result is exact: without coverage 12853 stays, and under full
            // coverage it becomes 65535 - 12853 = 52682.
            if (m == 0 || m == 255) {
                EXPECT_EQ(p[c], m == 0 ? before[c] : 65535 - before[c]) << "pixel " << i << " channel " << c;
            } else {
                // In between the value may be off by up to one 16-bit step through rounding. With
                // coverage 128, 51400 mixes to about 32694.4, so 32694 and 32695 both pass.
                EXPECT_NEAR(p[c], mixed, 1.0) << "pixel " << i << " channel " << c << " coverage " << m;
            }
        }
        EXPECT_EQ(p[3], 65535);
    }
    EXPECT_GT(partial, 0);
}

// Where a feathered selection covers fully, a blur equals the blur of the
// whole layer: the filtered part reaches as far as the blur does.
TEST_F(ScriptFilters, ASoftSelectedBlurEqualsTheWholeBlurWhereFullyCovered) {
    const PixelFormat format{ColorMode::rgb, BitDepth::u8, 4};
    // Called twice to get two separate documents with the same pixels, so that any difference at
    // the end comes from the selection alone.
    const auto patterned = [&] {
        Document document(40, 40, format);
        Layer layer = test::filled_layer(1, "Pixels", Rect{0, 0, 40, 40}, format, 0);
        std::vector<std::uint8_t>& bytes = layer.pixels().mutable_bytes();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Every fourth byte is alpha and stays opaque. The colour bytes vary strongly between
            // neighbours, so a blur that read too few of them near the edge of its area would give
            // visibly other values.
            bytes[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>((i * 2654435761U) >> 24);
        }
        document.add_layer(std::move(layer));
        return document;
    };
    const std::int64_t whole = add_document(patterned(), QStringLiteral("whole"));
    const std::int64_t soft = add_document(patterned(), QStringLiteral("soft"));
    ASSERT_EQ(text(whole, "doc.getLayer('1').applyFilter('velmor.filters.gaussian_blur', {radius: 2}); return 'ok';"),
              QStringLiteral("ok"));
    const QString mask = text(soft, "doc.selection.selectRect(10, 10, 20, 20); doc.selection.feather(2);"
                                    "doc.getLayer('1').applyFilter('velmor.filters.gaussian_blur', {radius: 2});"
                                    "return Array.from(new Uint8Array("
                                    "doc.selection.getMask({x: 0, y: 0, width: 40, height: 40}).data)).join(',');");
    const QStringList coverage = mask.split(',');
    ASSERT_EQ(coverage.size(), 1600) << mask.toStdString();
    const Layer& blurred = *document(whole).find_layer(1);
    const Layer& selected = *document(soft).find_layer(1);
    // The selected blur must keep the layer's bounds; the loop below relies on it when it reads
    // this layer by document coordinates without an offset.
    ASSERT_EQ(selected.bounds(), (Rect{0, 0, 40, 40}));
    int compared = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Feathered pixels are a mix of old and blurred values and cannot equal the whole
            // blur, so only full coverage is compared.
            if (coverage[y * 40 + x].toInt() != 255) {
                continue;
            }
            ++compared;
            // The blur without a selection may have enlarged its layer, so the document position
            // is turned into one relative to that layer's own origin.
            const std::uint8_t* a = blurred.pixels().pixel(x - blurred.bounds().x, y - blurred.bounds().y);
            const std::uint8_t* b = selected.pixels().pixel(x, y);
            ASSERT_TRUE(std::equal(a, a + 4, b)) << x << "," << y;
        }
    }
    // Ensures that the feather left a fully covered core, since with no such pixel the loop would
    // compare nothing.
    EXPECT_GE(compared, 64);
}

// A selection that misses the layer runs without an error and changes nothing.
TEST_F(ScriptFilters, ASelectionOutsideTheLayerChangesNothing) {
    Document document(20, 20, PixelFormat::rgba8());
    document.add_layer(test::filled_layer(1, "Small", Rect{0, 0, 6, 6}, PixelFormat::rgba8(), 90));
    const std::int64_t id = add_document(std::move(document));
    // The local variable document hides the fixture's method of that name, hence this-> here and
    // below.
    const Document before = velmor::test::deep_copy(this->document(id));
    // The layer ends at (6, 6) and the selection starts at (12, 12), so they share no pixel.
    EXPECT_EQ(text(id, "doc.selection.selectRect(12, 12, 5, 5);"
                       "doc.getLayer('1').applyFilter('velmor.filters.invert'); return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(velmor::test::document_difference(before, this->document(id)), "");
}

TEST_F(ScriptFilters, AnInterruptedRunCancelsALongFilterAndKeepsTheLayer) {
    Document big(1200, 1200, PixelFormat::rgba8());
    Layer layer = test::filled_layer(1, "Big", Rect{0, 0, 1200, 1200}, PixelFormat::rgba8(), 0);
    // The layer is filled with varied bytes, so any part of the median result that reached it
    // would show in the comparison at the end.
    std::vector<std::uint8_t>& bytes = layer.pixels().mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 24);
    }
    big.add_layer(std::move(layer));
    const std::int64_t id = add_document(std::move(big));
    const Document before = velmor::test::deep_copy(document(id));
    // The script blocks the test's own thread until it ends, so the interrupt has to come from a
    // second one. The delay gives the filter time to start.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        host->interrupt_from_any_thread();
    });
    QElapsedTimer clock;
    clock.start();
    (void)text(id, "doc.getLayer('1').applyFilter('velmor.filters.median', {radius: 500}); return 'finished';");
    // The join comes first so that the interrupt has been sent before it is cleared. Cleared
    // earlier, a late one would stay set on the host after this point.
    stopper.join();
    host->clear_external_interrupt();
    // The time includes the 200 ms wait, so the filter has under four seconds to notice the
    // interrupt and stop. The script's answer is ignored, since the time and the document decide.
    EXPECT_LT(clock.elapsed(), 4000);
    // Also fails if the filter had finished before the interrupt came, as the layer would then
    // hold the median. A cancelled run must write back neither partial pixels nor a step.
    EXPECT_EQ(velmor::test::document_difference(before, document(id)), "");
    EXPECT_EQ(undo_steps(id), 0U);
}

}  // namespace
}  // namespace velmor::ui
