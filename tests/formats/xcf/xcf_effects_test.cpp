// GIMP 3 layer effects in files crafted byte by byte (GIMP 2.10 cannot write
// them): drop shadows as layer styles, the blur bake beside the gegl program,
// effect masks, the runner hand-off with a test runner, the skipped-effects
// notice and the filter settings forms.

#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_reader.h"
#include "formats/xcf/xcf_test_support.h"
#include "support/stderr_capture.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace velmor::xcf {
namespace {

namespace xb = test::xcf_bytes;
using xb::Bytes;
using xb::Drawable;
using xb::Effect;

// Builds small XCF files in memory, reads them with DocumentIo::read and checks the pixels, layer
// styles and notices that come out. one_layer serialises a layer with its effect records, and
// open_bytes keeps the document together with the notices of the same read. For blurs and point
// operations the reference is the gegl program, fed the same pixels by saved_png and gegl_output;
// other tests call the detail functions directly with hand-made records. An installed effect
// runner stays in place until it is replaced, and several runners here capture locals by
// reference, so those tests must put an empty one back before they end.
const char* const kApplied =
    "GIMP layer effects Velmor can reproduce (Gaussian Blur, color filters such as Levels and Hue-Saturation, and "
    "the GEGL filters Velmor includes, such as Unsharp Mask, Bloom and Noise) were applied to their layers' pixels.";

struct Opened {
    Document document;
    std::vector<std::string> notices;
};

// A version 20 file of one layer carrying the effects (file order).
Bytes one_layer(Drawable layer, const std::vector<Effect>& effects, std::uint32_t width = 8, std::uint32_t height = 8) {
    // The layer is taken by value, so the effects added here do not reach the caller's drawable,
    // and tests can use one drawable for several files.
    xb::File file;
    file.version = 20;
    file.width = width;
    file.height = height;
    for (const Effect& effect : effects) {
        // Records keep the order of the list. The reader applies them from the last to the first,
        // so the first effect of the list works on the result of the ones after it.
        layer.effects.push_back(xb::effect_record(effect));
    }
    file.layers.push_back(std::move(layer));
    return xb::write(file);
}

Opened open_bytes(const Bytes& bytes) {
    Opened opened;
    opened.document = DocumentIo::read(bytes, &opened.notices);
    return opened;
}

// The entire notice has to match, so a change of its wording in the reader fails these tests.
bool has_notice(const Opened& opened, const std::string& text) {
    return std::find(opened.notices.begin(), opened.notices.end(), text) != opened.notices.end();
}

// A layer whose pixels are numbered: a soft pattern with varying alpha.
Drawable pattern_layer(std::uint32_t width, std::uint32_t height) {
    // The solid layer provides a buffer of four bytes a pixel, which the loops then overwrite.
    Drawable d = xb::solid_layer("pattern", width, height, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = d.pixels.data() + (std::size_t{y} * width + x) * 4;
            // The sums wrap at 256, which gives hard jumps as well as ramps: in row 0, column 6
            // has red 222 and column 7 has 259 − 256 = 3.
            p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            p[1] = static_cast<std::uint8_t>((x * 5 + y * 53) % 256);
            // A checkerboard of 4 × 4 squares: columns 0 to 3 of row 0 get 230, columns 4 to 7 get
            // 20.
            p[2] = (x / 4 + y / 4) % 2 == 0 ? 230 : 20;
            // The left half is opaque. On the right alpha depends on the row and stays between 128
            // and 255, for example 128 in row 0 and 128 + 133 % 128 = 133 in row 19. No pixel is
            // fully transparent, so the colour of each one counts.
            p[3] = static_cast<std::uint8_t>(x < width / 2 ? 255 : 128 + (y * 7) % 128);
        }
    }
    return d;
}

// The layer's pixels as a straight-alpha PNG in the folder.
QString saved_png(const QTemporaryDir& folder, const Drawable& layer) {
    const int width = static_cast<int>(layer.width);
    QImage image(width, static_cast<int>(layer.height), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        // Rows are copied one at a time through scanLine, because QImage decides where a row
        // starts.
        std::copy_n(layer.pixels.data() + static_cast<std::size_t>(y) * width * 4, width * 4, image.scanLine(y));
    }
    const QString path = folder.filePath("in.png");
    // An empty path reports a failed save, which the callers check before they start gegl.
    return image.save(path) ? path : QString();
}

// What the gegl program makes of the PNG with the operation and its settings.
QImage gegl_output(const QString& in, const QString& out, const QStringList& operation) {
    QProcess gegl;
    gegl.start("gegl", QStringList{in, "-o", out, "--"} + operation);
    // A program that is missing, runs longer than a minute or exits with an error is recorded as a
    // failure. The null image returned then fails the callers' size check, so they do not read
    // pixels from it.
    if (!gegl.waitForFinished(60000) || gegl.exitCode() != 0) {
        ADD_FAILURE() << gegl.readAllStandardError().toStdString();
        return {};
    }
    // After the conversion the bytes of a pixel lie in the order R, G, B, A, as in the layers they
    // are compared with.
    return QImage(out).convertToFormat(QImage::Format_RGBA8888);
}

TEST(XcfDropShadow, GeometryAndModeFollowTheEffectsSettings) {
    // The first five values go into the file and the others are expected. The angle fits atan2(y,
    // −x): (20, 20) gives 135 degrees at a distance of √800 = 28.284, while a zero offset falls
    // back to 120. The size is three radii plus the growth, held to 250, so radius 2 and growth 2
    // give 8; the spread is the growth's share of it, 2 / 8 = 25 percent. Modes 30 and 47 give a
    // style that is switched off.
    struct Case {
        float x, y, radius, grow;
        std::uint32_t mode;
        float angle, distance, size, spread;
        bool enabled;
        BlendMode blend;
    } cases[] = {
        {20, 20, 10, 0, 28, 135.0f, 28.2842712f, 30, 0, true, BlendMode::normal},
        {0, 0, 100, 0, 28, 120.0f, 0, 250, 0, true, BlendMode::normal},
        {0, 0, 0, 0, 28, 120.0f, 0, 0, 0, true, BlendMode::normal},
        {-10, 0, 2, 2, 1, 0.0f, 10, 8, 25, true, BlendMode::dissolve},
        {3, 4, 1, 0, 30, 126.869896f, 5, 3, 0, false, BlendMode::multiply},
        {0, 5, 1, 0, 47, 90.0f, 5, 3, 0, false, BlendMode::linear_light},
    };
    for (const Case& c : cases) {
        // Colour and opacity are left out of the record, so the black and the 0.5 checked below
        // come from the defaults.
        Effect shadow{"",
                      "gegl:dropshadow",
                      {xb::float_arg("x", c.x), xb::float_arg("y", c.y), xb::float_arg("radius", c.radius),
                       xb::float_arg("grow-radius", c.grow)}};
        shadow.mode = c.mode;
        const Opened opened = open_bytes(one_layer(xb::solid_layer("a", 8, 8, {9, 9, 9, 255}), {shadow}));
        const Layer& layer = opened.document.layers().at(0);
        // This must hold before element 0 is taken by reference on the next line.
        ASSERT_EQ(layer.layer_style().drop_shadows.size(), 1u) << c.mode;
        const LayerDropShadow& s = layer.layer_style().drop_shadows[0];
        EXPECT_NEAR(s.angle_degrees, c.angle, 1e-3) << c.x << ' ' << c.y;
        EXPECT_NEAR(s.distance, c.distance, 1e-3);
        EXPECT_FLOAT_EQ(s.size, c.size);
        EXPECT_FLOAT_EQ(s.spread, c.spread);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.blend_mode, c.blend);
        EXPECT_FALSE(s.layer_conceals);
        EXPECT_FLOAT_EQ(s.opacity, 0.5f);
        EXPECT_EQ(s.color.r, 0);
        // The pixels stay as they were and nothing is named.
        EXPECT_EQ(layer.pixels().pixel(3, 3)[0], 9);
        EXPECT_TRUE(opened.notices.empty());
        // The special contour belongs to the enabled normal shadow. Dissolve is enabled too but
        // keeps the plain one, as do the two disabled modes.
        EXPECT_EQ(s.contour.name, c.enabled && c.blend == BlendMode::normal ? "GIMP linear light" : "Linear");
    }
}

TEST(XcfDropShadow, ColourAlphaScalesTheOpacityAndTheContourFitsLinearLight) {
    Effect shadow{"", "gegl:dropshadow", {xb::color_arg("color", "R'G'B'A u8", {255, 0, 0, 128})}};
    shadow.opacity = 0.8f;
    const Opened opened = open_bytes(one_layer(xb::solid_layer("a", 8, 8, {9, 9, 9, 255}), {shadow}));
    const LayerDropShadow& s = opened.document.layers().at(0).layer_style().drop_shadows.at(0);
    EXPECT_EQ(s.color.r, 255);
    EXPECT_EQ(s.color.g, 0);
    // Three factors multiply: the effect's opacity 0.8, the colour's alpha 128 / 255 = 0.502 and
    // the default shadow opacity 0.5, together about 0.2008.
    EXPECT_NEAR(s.opacity, 0.8 * (128.0 / 255.0) * 0.5, 1e-6);
    ASSERT_EQ(s.contour.points.size(), 9u);
    EXPECT_FLOAT_EQ(s.contour.points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(s.contour.points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(s.contour.points[8].x, 255.0f);
    // The loop starts at 1 because each point is compared with the one before it. The curve may
    // stay level but must not fall, and it must not pass 255.
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_GE(s.contour.points[i].y, s.contour.points[i - 1].y);
        EXPECT_LE(s.contour.points[i].y, 255.0f);
        // Hundredths of a level.
        EXPECT_FLOAT_EQ(std::round(s.contour.points[i].y * 100.0f) / 100.0f, s.contour.points[i].y);
    }
    // Linear-light mixing of a dark shadow over light backgrounds darkens less at first.
    EXPECT_LT(s.contour.points[4].y, 127.5f);
}

TEST(XcfEffects, SkippedEffectsAreNamedOnceInByteOrderAndHiddenOnesChangeNothing) {
    // Without a runner neither waves nor bloom can be carried out, and this is what brings up the
    // notice. A runner left from elsewhere would turn them into applied effects.
    set_effect_runner({});
    Effect hidden{"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 4)}};
    hidden.visible = false;
    const Drawable layer = pattern_layer(8, 8);
    // The hidden blur must leave the same bytes as a file without effects, and must not be
    // reported as skipped.
    const Opened plain = open_bytes(one_layer(layer, {hidden}));
    EXPECT_TRUE(plain.notices.empty());
    const Opened before = open_bytes(one_layer(layer, {}));
    EXPECT_EQ(plain.document.layers().at(0).pixels().const_bytes(),
              before.document.layers().at(0).pixels().const_bytes());

    // Waves is stored first and bloom twice, yet the notice reads "bloom, waves": names are
    // sorted, repeats are merged and the "gegl:" prefix is dropped. The hidden blur is not listed.
    const Opened skipped = open_bytes(one_layer(
        layer, {Effect{"", "gegl:waves", {}}, Effect{"", "gegl:bloom", {}}, Effect{"", "gegl:bloom", {}}, hidden}));
    ASSERT_EQ(skipped.notices.size(), 1u);
    EXPECT_EQ(skipped.notices[0],
              std::string(skipped_effects_notice_prefix()) + "bloom, waves" + skipped_effects_notice_suffix());
    EXPECT_EQ(skipped.document.layers().at(0).pixels().const_bytes(),
              before.document.layers().at(0).pixels().const_bytes());
    // An effect's own name wins over its operation's.
    const Opened named = open_bytes(one_layer(layer, {Effect{"Glow me", "gegl:bloom", {}}}));
    EXPECT_EQ(named.notices.at(0),
              std::string(skipped_effects_notice_prefix()) + "Glow me" + skipped_effects_notice_suffix());
}

TEST(XcfEffects, EffectsApplyFromTheLastRecordToTheFirst) {
    // Blur then invert differs from invert then blur only through alpha; the
    // runner invert here records what it received.
    std::vector<std::uint8_t> received;
    // The runner keeps a copy of the pixels it is given and changes nothing. Returning true makes
    // the effect count as applied, which the notice below relies on.
    set_effect_runner([&](const EffectRun&, PixelBuffer& pixels) {
        received.assign(pixels.const_bytes().begin(), pixels.const_bytes().end());
        return true;
    });
    const Drawable layer = pattern_layer(8, 8);
    const Effect blur{"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 2), xb::float_arg("std-dev-y", 2)}};
    const Opened blurred = open_bytes(one_layer(layer, {blur}));
    // Emptied so that the comparison below can succeed only with bytes from the second read.
    received.clear();
    // The bloom is stored first, so it sees the blurred pixels.
    const Opened both = open_bytes(one_layer(layer, {Effect{"", "gegl:bloom", {}}, blur}));
    // Equality of all bytes shows that the blur was already finished in the layer's own format
    // when the runner was called.
    EXPECT_EQ(received, blurred.document.layers().at(0).pixels().const_bytes());
    EXPECT_TRUE(has_notice(both, kApplied));
    set_effect_runner({});
}

// Our bake against gegl's gaussian-blur (its FIR filter) on the same
// straight-alpha PNG.
TEST(XcfBlur, MatchesTheGeglProgramOnTheSamePixels) {
    constexpr int kWidth = 96;
    constexpr int kHeight = 80;
    const Drawable layer = pattern_layer(kWidth, kHeight);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = saved_png(folder, layer);
    ASSERT_FALSE(in.isEmpty());
    // Up to a deviation of 3 the exact kernel is gegl's; above it three box
    // passes stand in for the Gaussian, which differ most near the edges,
    // where each pass repeats the edge pixels anew.
    struct Case {
        // For the two box-blurred cases the border left out is three deviations wide: 18 pixels
        // for 6 and 30 for 10. The exact kernel is compared up to the border.
        float deviation;
        int edge;  // pixels left out of the comparison along each side
        int tolerance;
    } cases[] = {{1.0f, 0, 1}, {2.0f, 0, 1}, {3.0f, 0, 1}, {6.0f, 18, 3}, {10.0f, 30, 3}};
    for (const Case& c : cases) {
        // The clamp policy repeats the edge pixels beyond the picture. Both axes get the same
        // deviation, as in the effect built below.
        const QImage theirs =
            gegl_output(in, folder.filePath(QString("out-%1.png").arg(c.deviation)),
                        {"gegl:gaussian-blur", QString("std-dev-x=%1").arg(c.deviation),
                         QString("std-dev-y=%1").arg(c.deviation), "abyss-policy=clamp", "filter=fir"});
        ASSERT_EQ(theirs.size(), QSize(kWidth, kHeight));

        // A mode other than Normal at full opacity: the result is the blur
        // itself (Normal composites it over the unblurred layer).
        Effect blur{"",
                    "gegl:gaussian-blur",
                    {xb::float_arg("std-dev-x", c.deviation), xb::float_arg("std-dev-y", c.deviation)}};
        blur.mode = 62;
        const Opened opened = open_bytes(one_layer(layer, {blur}, kWidth, kHeight));
        const Layer& ours = opened.document.layers().at(0);
        // Without a clip-extent setting the layer keeps its size, so one x and y address the same
        // pixel in both pictures.
        ASSERT_EQ(ours.pixels().width(), kWidth);
        // One maximum over the pixels and channels gives a single figure for each deviation
        // instead of a failure for each differing sample.
        int worst = 0;
        for (int y = c.edge; y < kHeight - c.edge; ++y) {
            for (int x = c.edge; x < kWidth - c.edge; ++x) {
                const std::uint8_t* a = ours.pixels().pixel(x, y);
                const uchar* b = theirs.constScanLine(y) + x * 4;
                worst = std::max(worst, std::abs(a[3] - b[3]));
                for (int k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::abs(a[k] - b[k]));
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.deviation;
    }
}

TEST(XcfBlur, BoxPassesAndTheExactKernelFollowTheDeviation) {
    // A single lit pixel in a line of 101: the passes keep its weight.
    const auto impulse = [] {
        // A plane holds four floats a pixel, so index 50 × 4 is the first channel of the middle
        // pixel.
        std::vector<float> plane(101 * 4, 0.0f);
        for (int c = 0; c < 4; ++c) {
            plane[50 * 4 + c] = 1.0f;
        }
        return plane;
    };
    std::vector<float> ten = impulse();
    // The two numbers after the plane are its width and height, and the first flag selects a pass
    // along the rows; the column case further down swaps all three.
    detail::gaussian_pass(ten, 101, 1, 10.0, true, false);
    std::vector<float> boxes = impulse();
    // A deviation of 10 becomes boxes 19, 19 and 21 pixels wide. The variance of a box is (width²
    // − 1) / 12, so these add up to 30 + 30 + 36.67 = 96.67, close to 10² = 100.
    for (const int radius : {9, 9, 10}) {
        detail::box_pass(boxes, 101, 1, radius, true, false);
    }
    // Floats are compared without tolerance, which works because both planes go through the same
    // passes in the same order.
    EXPECT_EQ(ten, boxes);
    std::vector<float> three_and_half = impulse();
    detail::gaussian_pass(three_and_half, 101, 1, 3.5, true, false);
    std::vector<float> sevens = impulse();
    // Three boxes of width 7 have a variance of 4 each, together 12, against 3.5² = 12.25.
    for (int k = 0; k < 3; ++k) {
        detail::box_pass(sevens, 101, 1, 3, true, false);
    }
    EXPECT_EQ(three_and_half, sevens);

    std::vector<float> exact = impulse();
    detail::gaussian_pass(exact, 101, 1, 2.0, true, false);
    double sum = 0.0;
    int taps = 0;
    for (int p = 0; p < 101; ++p) {
        sum += exact[static_cast<std::size_t>(p) * 4];
        taps += exact[static_cast<std::size_t>(p) * 4] > 0.0f ? 1 : 0;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // 13 taps are the centre and 6 pixels on either side, three deviations of 2. The line of 101
    // is long enough that no weight reaches its ends.
    EXPECT_EQ(taps, 13);
    // For a Gaussian of deviation 2 the ratio of the centre to its neighbour is exp(1 / (2 × 2²))
    // = exp(1/8), about 1.133. Scaling the weights to a sum of 1 does not change it.
    EXPECT_NEAR(exact[50 * 4] / exact[51 * 4], std::exp(1.0 / 8.0), 1e-4);
    // Below 0.05 the plane is left alone; columns run like rows.
    std::vector<float> still = impulse();
    detail::gaussian_pass(still, 101, 1, 0.04, true, false);
    EXPECT_EQ(still, impulse());
    std::vector<float> column = impulse();
    // A plane one pixel wide and 101 high stores its samples in the same order as the row did, so
    // the two results can be compared directly.
    detail::gaussian_pass(column, 1, 101, 2.0, false, false);
    EXPECT_EQ(column, exact);
}

TEST(XcfBlur, UnclippedBlursGrowTheLayerAndMasksKeepTheUnblurredPixels) {
    Drawable layer = pattern_layer(100, 50);
    // Property 15 holds the layer's offset as two 32-bit integers, x before y.
    layer.props.push_back(xb::Prop{15, {}});
    xb::put_i32(layer.props.back().payload, 10);
    xb::put_i32(layer.props.back().payload, 20);
    Effect grow{"",
                "gegl:gaussian-blur",
                {xb::float_arg("std-dev-x", 2), xb::float_arg("std-dev-y", 2.5f), xb::int_arg("clip-extent", 0, 2)}};
    const Opened grown = open_bytes(one_layer(layer, {grow}, 200, 100));
    const Layer& g = grown.document.layers().at(0);
    // Both axes gain 8 pixels on each side although their deviations differ: the corner moves from
    // (10, 20) to (2, 12), and 100 × 50 becomes 116 × 66.
    EXPECT_EQ(g.bounds().x, 2);
    EXPECT_EQ(g.bounds().y, 12);
    EXPECT_EQ(g.bounds().width, 116);
    EXPECT_EQ(g.bounds().height, 66);
    EXPECT_EQ(g.pixels().width(), 116);
    // The corner of the margin lies beyond the reach of the blur and stays clear. Pixel (8, 8) is
    // the old top-left corner of the layer.
    EXPECT_EQ(g.pixels().pixel(0, 0)[3], 0);
    EXPECT_GT(g.pixels().pixel(8, 8)[3], 0);

    // A mask that lets the blur through on the left half only.
    const Drawable plain = pattern_layer(16, 16);
    Effect masked{"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 3), xb::float_arg("std-dev-y", 3)}};
    // Region 0 ties the effect to the mask that is added to the layer below.
    masked.region = 0;
    Drawable with_mask = plain;
    with_mask.effects.push_back(xb::effect_record(masked));
    Drawable mask;
    mask.width = 16;
    mask.height = 16;
    mask.bpp = 1;
    mask.type = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            mask.pixels.push_back(x < 8 ? 255 : 0);
        }
    }
    with_mask.effect_masks.push_back(mask);
    xb::File file;
    file.version = 20;
    file.width = 16;
    file.height = 16;
    file.layers.push_back(with_mask);
    // Three reads are set against each other: the masked blur, the same blur without a mask, and
    // the layer without effects. The columns of the first must come from one of the other two.
    const Opened through = open_bytes(xb::write(file));
    const Opened unmasked = open_bytes(one_layer(
        plain, {Effect{"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 3), xb::float_arg("std-dev-y", 3)}}}, 16,
        16));
    const Opened untouched = open_bytes(one_layer(plain, {}, 16, 16));
    const PixelBuffer& m = through.document.layers().at(0).pixels();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The mask is on for columns 0 to 7, so those are expected to equal the blurred layer
            // and the others the untouched one.
            const PixelBuffer& expected = (x < 8 ? unmasked : untouched).document.layers().at(0).pixels();
            for (int c = 0; c < 4; ++c) {
                // The right half only goes through the transfer tables.
                EXPECT_NEAR(m.pixel(x, y)[c], expected.pixel(x, y)[c], x < 8 ? 0 : 1) << x << ' ' << y;
            }
        }
    }
    // A mask of zeros lets the effect apply everywhere.
    for (std::uint8_t& v : with_mask.effect_masks[0]->pixels) {
        v = 0;
    }
    // The file holds its own copy of the layer, so the changed mask reaches it only by assigning
    // the layer again.
    file.layers[0] = with_mask;
    EXPECT_EQ(open_bytes(xb::write(file)).document.layers().at(0).pixels().const_bytes(),
              unmasked.document.layers().at(0).pixels().const_bytes());
}

TEST(XcfBlur, DeviationsDefaultAndAreLimited) {
    detail::EffectRecord record;
    // The record refers to the bytes of these arguments instead of copying them, so they are named
    // locals that live as long as the record.
    const xb::EffectArg wide = xb::float_arg("std-dev-x", 5000);
    const xb::EffectArg negative = xb::int_arg("std-dev-y", -3);
    record.arguments = {{wide.name, wide.type, wide.value}, {negative.name, negative.type, negative.value}};
    // 5000 is held to 1500, a negative value becomes 0, and an argument that is absent gives 1.5.
    // An integer argument is read like a float one.
    EXPECT_DOUBLE_EQ(detail::blur_deviation(record, "std-dev-x"), 1500.0);
    EXPECT_DOUBLE_EQ(detail::blur_deviation(record, "std-dev-y"), 0.0);
    EXPECT_DOUBLE_EQ(detail::blur_deviation(record, "missing"), 1.5);
}

TEST(XcfBlur, WorkingPlanesArePricedBeforeTheyAreMade) {
    // The byte limit is set out of reach, so the refusal has to come from the last argument: 2^36
    // is about 68.7 billion, and 300000 × 300000 pixels alone are 90 billion. With four floats
    // each, the plane would take 1.44 TB.
    const std::uint64_t kNoByteLimit = std::numeric_limits<std::int64_t>::max();
    try {
        (void)detail::checked_float_plane(300000, 300000, 4, kNoByteLimit, std::uint64_t{1} << 36);
        FAIL();
    } catch (const detail::SizeLimitError& error) {
        EXPECT_STREQ(error.what(), "a 300000 x 300000 working plane");
    }
    // Input outside 0 to 1 is held to the ends of the range: 1.5 gives 1 and −1 gives 0.
    EXPECT_EQ(detail::decode_fast(1.5f), 1.0f);
    EXPECT_EQ(detail::decode_fast(-1.0f), 0.0f);
    EXPECT_NEAR(detail::encode_fast(0.5f), static_cast<float>(srgb_encode(0.5)), 1e-6);
}

// Holds a copy of the run and the buffer's size, because both are examined after the read has
// ended.
struct RecordedRun {
    EffectRun run;
    int width = 0;
    int height = 0;
};

TEST(XcfEffectRunner, HandsOffListedOperationsWithTheirSettings) {
    RecordedRun seen;
    set_effect_runner([&](const EffectRun& run, PixelBuffer& pixels) {
        seen = {run, pixels.width(), pixels.height()};
        return true;
    });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list mixes settings that can be passed on with ones that cannot. The NaN, the argument
    // without a name, the Lab colour in bytes and the configuration text are missing from the
    // expected lines; the others keep their file order.
    Effect waves{"",
                 "gegl:waves",
                 {xb::float_arg("amplitude", -30.2f), xb::float_arg("period", 0.25f), xb::float_arg("phi", nan),
                  xb::int_arg("", 3), xb::int_arg("clamp", 7, 7), xb::int_arg("seed", -4), xb::int_arg("mode", 2, 5),
                  xb::int_arg("wrap", 7, 2), xb::color_arg("tint", "R'G'B'A u8", {255, 0, 0, 128}),
                  xb::color_arg("lab", "CIE Lab u8", {1, 2, 3}), xb::config_arg("(a 1)")}};
    // An unclipped effect may draw outside the layer, so the runner gets a buffer 64 pixels wider
    // and higher than the layer's 10 × 6.
    waves.unclipped = true;
    Drawable layer = xb::solid_layer("w", 10, 6, {40, 80, 120, 255});
    const Opened opened = open_bytes(one_layer(layer, {waves}, 16, 16));
    EXPECT_EQ(seen.run.operation, "gegl:waves");
    EXPECT_EQ(seen.width, 10 + 64);
    EXPECT_EQ(seen.height, 6 + 64);
    std::vector<std::string> lines;
    for (const EffectSetting& s : seen.run.settings) {
        // Name, kind letter and value are joined into one line. −30.2 comes back as −30.2000008
        // because it is stored as a 32-bit float and written with nine digits, the boolean 7
        // becomes 1, and the colour's alpha is 128 / 255.
        lines.push_back(s.name + ' ' + s.kind + ' ' + s.value);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"amplitude d -30.2000008", "period d 0.25", "clamp u 7", "seed i -4",
                                               "mode e 2", "wrap b 1", "tint c 1 0 0 0.501960784"}));
    // Nothing spilled: the margins are cropped away again.
    const Layer& out = opened.document.layers().at(0);
    EXPECT_EQ(out.bounds().width, 10);
    EXPECT_EQ(out.bounds().height, 6);
    EXPECT_EQ(out.pixels().pixel(0, 0)[2], 120);
    EXPECT_TRUE(has_notice(opened, kApplied));

    // With clipping the runner gets the layer's own 10 columns.
    waves.unclipped = false;
    (void)open_bytes(one_layer(layer, {waves}, 16, 16));
    EXPECT_EQ(seen.width, 10);
    set_effect_runner({});
}

TEST(XcfEffectRunner, MixesTheAnswerWithOpacityAndModeAndRefusesReshapedBuffers) {
    // The runner answers by operation: one case returns a buffer of another shape, one throws, and
    // the others clear the pixels. The exception must not leave the read, since no case expects
    // one.
    set_effect_runner([](const EffectRun& run, PixelBuffer& pixels) {
        if (run.operation == "gegl:pixelize") {
            // The extra column makes the answer unusable although the runner returns true. The
            // layer must then keep its old pixels.
            pixels = PixelBuffer(pixels.width() + 1, pixels.height(), pixels.format());
            return true;
        }
        if (run.operation == "gegl:wind") {
            throw std::runtime_error("no wind today");
        }
        pixels.clear(0);
        return true;
    });
    const Drawable layer = xb::solid_layer("m", 4, 4, {200, 100, 50, 255});
    struct Case {
        const char* operation;
        std::uint32_t mode;
        int alpha;
        bool applied;
    } cases[] = {
        {"gegl:bloom", 28, 255, true},      // normal: a transparent answer composites to nothing
        {"gegl:bloom", 30, 128, true},      // other modes interpolate
        {"gegl:pixelize", 28, 255, false},  // reshaped: refused
        {"gegl:wind", 28, 255, false},      // threw: refused
    };
    // At opacity 0.5 the cleared answer in normal mode is composited over the layer and leaves
    // alpha at 255. In mode 30 alpha is mixed instead: (255 + 0) / 2 = 127.5, expected as 128 with
    // a tolerance of 1.
    for (const Case& c : cases) {
        Effect effect{"", c.operation, {}};
        effect.opacity = 0.5f;
        effect.mode = c.mode;
        test::StderrCapture capture;
        // A new capture for each case keeps the trace lines of the earlier ones out. It must stand
        // before the read, which writes them.
        detail::set_trace_override(1);
        const Opened opened = open_bytes(one_layer(layer, {effect}, 4, 4));
        // −1 takes the override back at once, so tracing does not stay on for later reads.
        detail::set_trace_override(-1);
        const QString trace = capture.text();
        const PixelBuffer& pixels = opened.document.layers().at(0).pixels();
        EXPECT_NEAR(pixels.pixel(1, 1)[3], c.alpha, 1) << c.operation << ' ' << c.mode;
        EXPECT_EQ(has_notice(opened, kApplied), c.applied) << c.operation;
        EXPECT_EQ(trace.contains(QString("the effect runner did not run ") + c.operation), !c.applied)
            << trace.toStdString();
        // Red stays at 200 even where alpha is halved: the clear answer brings no colour of its
        // own. Mixing the stored values without regard to alpha would pull red down to about 100.
        EXPECT_NEAR(pixels.pixel(1, 1)[0], 200, 1);
    }
    set_effect_runner({});
}

TEST(XcfEffectRunner, TheSlotIsTakenOncePerReadAndReadLimitsCanForbidIt) {
    set_effect_runner({});
    EXPECT_FALSE(has_effect_runner());
    int calls = 0;
    // The comparison holds from the first call on, so the runner reports success while it counts.
    set_effect_runner([&](const EffectRun&, PixelBuffer&) { return ++calls > 0; });
    EXPECT_TRUE(has_effect_runner());
    const std::vector<std::string> operations = effect_runner_operations();
    ASSERT_EQ(operations.size(), 40u);
    EXPECT_EQ(operations.front(), "gegl:antialias");
    EXPECT_EQ(operations.back(), "gegl:wind");
    const Drawable layer = xb::solid_layer("m", 4, 4, {200, 100, 50, 255});
    {
        // The last field forbids the runner. The limits apply while this object lives, so the
        // braces restore the runner for the reads that follow, and inside them has_effect_runner
        // already answers false.
        ScopedReadLimits limits(ReadLimits{0, 0, false});
        EXPECT_FALSE(has_effect_runner());
        const Opened opened = open_bytes(one_layer(layer, {Effect{"", "gegl:bloom", {}}}, 4, 4));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(opened.notices.at(0),
                  std::string(skipped_effects_notice_prefix()) + "bloom" + skipped_effects_notice_suffix());
    }
    // Operations outside the table never reach the runner; empty layers need no run.
    (void)open_bytes(one_layer(layer, {Effect{"", "gegl:png-save", {}}}, 4, 4));
    // The count is still 0 although a runner is installed and allowed: png-save is not among its
    // listed operations.
    EXPECT_EQ(calls, 0);
    // A layer of 0 × 0 has no pixels to hand over. Its effect still counts as applied, so the user
    // is not told that something was skipped.
    Drawable empty = xb::solid_layer("e", 0, 0, {0, 0, 0, 0});
    const Opened none = open_bytes(one_layer(empty, {Effect{"", "gegl:bloom", {}}}, 4, 4));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(has_notice(none, kApplied));
    set_effect_runner({});
}

TEST(XcfFilterSettings, FormsNumbersAndNesting) {
    const auto forms =
        detail::parse_config_forms("(radius 3.5) (mode linear) (flag) ((nested) x) ; note\n(s \"\\101\\x\")");
    // Four forms are left of five: the one whose head is itself a list is dropped, and the text
    // after the semicolon is a comment up to the line end.
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0], (std::pair<std::string, std::string>{"radius", "3.5"}));
    EXPECT_EQ(forms[1].second, "linear");
    EXPECT_EQ(forms[2], (std::pair<std::string, std::string>{"flag", ""}));
    // Inside a string \101 is an octal escape for A, and a backslash before another letter gives
    // that letter.
    EXPECT_EQ(forms[3].second, "Ax");
    // The arguments are the form to start at, the name and the fallback. The word "linear" is not
    // a number, so asking for mode gives the fallback, just as a missing name does.
    EXPECT_DOUBLE_EQ(detail::config_number(forms, 0, "radius", 7), 3.5);
    EXPECT_DOUBLE_EQ(detail::config_number(forms, 0, "mode", 7), 7);
    EXPECT_DOUBLE_EQ(detail::config_number(forms, 0, "missing", 7), 7);
    // A section ends at the next "channel" or "range" form.
    const auto sections = detail::parse_config_forms("(channel red) (gamma 2) (channel green) (gamma 3)");
    // The search includes the form it starts at, and a "channel" form in that place does not end
    // it. From form 2 it finds gamma 3; from form 1 it finds gamma 2 at once.
    EXPECT_DOUBLE_EQ(detail::config_number(sections, 2, "gamma", 0), 3);
    EXPECT_DOUBLE_EQ(detail::config_number(sections, 1, "gamma", 0), 2);

    // Gives depth opening brackets, one word and as many closing ones. 32 levels are accepted, and
    // 33 are the first case in the table below.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "a" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    const std::string deep_text = nested(32);
    detail::sexpr::Parser deep{deep_text, 0};
    EXPECT_EQ(deep.parse_all().size(), 1u);
    struct Broken {
        std::string text;
        const char* message;
    } broken[] = {
        {nested(33), "the text parasite nests too deeply"},   {"(a (b)", "the text parasite ends inside a list"},
        {"\"open", "the text parasite ends inside a string"}, {"\"a\\", "the text parasite ends inside an escape"},
        {")", "the text parasite has a stray character"},
    };
    for (const Broken& b : broken) {
        detail::sexpr::Parser parser{b.text, 0};
        try {
            (void)parser.parse_all();
            ADD_FAILURE() << b.text;
        } catch (const detail::ImportError& error) {
            EXPECT_STREQ(error.what(), b.message);
        }
        // The parser itself throws, while parse_config_forms turns the same damage into an empty
        // list and does not keep the forms before the break.
        EXPECT_TRUE(detail::parse_config_forms(b.text).empty());
    }

    // A number missing from the arguments is looked up in the settings text.
    detail::EffectRecord record;
    const xb::EffectArg config = xb::config_arg("(amount 0.75) (radius 2,5)");
    record.arguments.push_back({config.name, config.type, config.value});
    const xb::EffectArg typed = xb::int_arg("size", 9);
    record.arguments.push_back({typed.name, typed.type, typed.value});
    // A typed argument is read directly. Without one the number comes from the settings text,
    // where "2,5" is read up to the comma and gives 2.
    EXPECT_DOUBLE_EQ(detail::effect_number(record, "size", 0), 9);
    EXPECT_DOUBLE_EQ(detail::effect_number(record, "amount", 0), 0.75);
    EXPECT_DOUBLE_EQ(detail::effect_number(record, "radius", 0), 2);
    EXPECT_EQ(detail::config_text(record), "(amount 0.75) (radius 2,5)");
}

}  // namespace
}  // namespace velmor::xcf

namespace velmor::xcf {
namespace {

// A point function changes the four floats in place. Passing and returning the pixel by value lets
// a test give a literal and compare the result.
std::array<float, 4> applied(const detail::PointFunction& function, std::array<float, 4> pixel) {
    function(pixel.data());
    return pixel;
}

// An empty result means that the operation, or one of its settings, has no point function. The
// tests must check or know this before they dereference it.
std::optional<detail::PointFunction> operation(const std::string& name, const std::vector<xb::EffectArg>& args) {
    detail::EffectRecord record;
    record.operation = name;
    for (const xb::EffectArg& arg : args) {
        record.arguments.push_back({arg.name, arg.type, arg.value});
    }
    return detail::point_operation(record);
}

// The EffectArgument spans point into these; they live for the whole run.
const std::vector<xb::EffectArg>& kept(std::vector<xb::EffectArg> args) {
    static std::vector<std::vector<xb::EffectArg>> store;
    // When the store grows, the inner vectors move but their elements stay where they are, so
    // spans into them remain valid. The returned reference is to an inner vector and lasts only
    // until the next call, so use it within the same expression.
    store.push_back(std::move(args));
    return store.back();
}

xb::EffectArg string_arg(const std::string& name, const std::string& text, bool trailing_byte = false) {
    xb::EffectArg a{name, 4, {}};
    xb::put_string(a.value, text);
    // The extra zero lies after the encoded string and makes the value longer than the string it
    // holds. The graph test uses it to show that leftover bytes are refused.
    if (trailing_byte) {
        a.value.push_back(0);
    }
    return a;
}

TEST(XcfPointOperations, ColourFiltersFollowTheirSettings) {
    const auto near = [](const std::array<float, 4>& got, const std::array<float, 4>& want, float tolerance) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], tolerance) << c;
        }
    };
    near(applied(*operation("gimp:invert", {}), {0.2f, 0.4f, 0.6f, 0.5f}), {0.8f, 0.6f, 0.4f, 0.5f}, 1e-6f);
    // The inversion does not clamp: 1 − (−0.5) = 1.5 and 1 − 1.5 = −0.5.
    near(applied(*operation("gegl:invert-gamma", {}), {-0.5f, 1.5f, 0, 1}), {1.5f, -0.5f, 1, 1}, 1e-6f);
    // This is the encoded form of linear 0.5, which inverts to itself in linear light. Inverting
    // the encoded value would give another number.
    const float half_linear = static_cast<float>(srgb_encode(0.5));
    near(applied(*operation("gegl:invert-linear", {}), {half_linear, 0, 1, 1}), {half_linear, 1, 0, 1}, 1e-5f);

    EXPECT_FALSE(operation("gimp:desaturate", kept({xb::int_arg("mode", 5, 5)})));
    // The default mode is a luminance taken in linear light: red is decoded, weighted with
    // 0.2225045 and encoded again. Green and blue are 0 and add nothing.
    const float y = static_cast<float>(srgb_encode(0.2225045 * srgb_decode(0.8)));
    near(applied(*operation("gimp:desaturate", {}), {0.8f, 0, 0, 1}), {y, y, y, 1}, 1e-5f);
    // Mode 4 takes the largest of the three channels, here 0.7.
    near(applied(*operation("gimp:desaturate", kept({xb::int_arg("mode", 4, 5)})), {0.1f, 0.7f, 0.3f, 1}),
         {0.7f, 0.7f, 0.7f, 1}, 1e-6f);

    // The largest channel decides and the border counts as lit: 0.5 gives white and 0.49 gives
    // black, though the mean of the first pixel is far below 0.5.
    near(applied(*operation("gimp:threshold", {}), {0.5f, 0.2f, 0.1f, 1}), {1, 1, 1, 1}, 0);
    near(applied(*operation("gimp:threshold", {}), {0.49f, 0.2f, 0.1f, 1}), {0, 0, 0, 1}, 0);
    EXPECT_FALSE(operation("gimp:threshold", kept({xb::int_arg("channel", 1, 5)})));

    // One level is raised to two, so values round to 0 or 1 and 0.5 goes up.
    near(applied(*operation("gimp:posterize", kept({xb::float_arg("levels", 1)})), {0.4f, 0.6f, 0.5f, 1}), {0, 1, 1, 1},
         0);
    // 1000 levels are held to 256: 0.5 × 255 = 127.5 rounds to 128.
    near(applied(*operation("gimp:posterize", kept({xb::float_arg("levels", 1000)})), {0.5f, 0, 1, 1}),
         {128.0f / 255.0f, 0, 1, 1}, 1e-6f);

    // Contrast -1: every pixel is mid-grey in linear light.
    const float grey = static_cast<float>(srgb_encode(0.5));
    near(applied(*operation("gimp:brightness-contrast", kept({xb::float_arg("contrast", -1)})), {0.1f, 0.9f, 0.5f, 1}),
         {grey, grey, grey, 1}, 1e-5f);
    near(applied(*operation("gimp:brightness-contrast", {}), {0.1f, 0.9f, 0.5f, 1}), {0.1f, 0.9f, 0.5f, 1}, 1e-5f);

    // A quarter turn of hue: red becomes chartreuse-green's neighbour, (0.5, 1, 0).
    const auto rotate = operation("gimp:hue-saturation", kept({xb::config_arg("(range all) (hue 0.5)")}));
    ASSERT_TRUE(rotate);
    near(applied(*rotate, {1, 0, 0, 1}), {0.5f, 1, 0, 1}, 1e-5f);
    // A change to a single colour range is not baked. The next line shows that naming the range is
    // accepted as long as its values are 0.
    EXPECT_FALSE(operation("gimp:hue-saturation", kept({xb::config_arg("(range red) (hue 0.1)")})));
    EXPECT_TRUE(operation("gimp:hue-saturation", kept({xb::config_arg("(range red) (hue 0) (range all) (hue 0)")})));

    // Without saturation only the luminance is left. For pure green that is its weight 0.7168786
    // times the decoded value, encoded again.
    const float luminance = static_cast<float>(srgb_encode(0.7168786 * srgb_decode(0.6)));
    near(applied(*operation("gimp:colorize", kept({xb::float_arg("saturation", 0)})), {0, 0.6f, 0, 1}),
         {luminance, luminance, luminance, 1}, 1e-5f);

    // Equal input limits leave a range of zero width, which acts as a step without a division by
    // zero: 0.5 and above give the high output 0.75, and 0.49 gives the low output 0.25.
    const auto step = operation("gimp:levels", kept({xb::config_arg("(channel value) (low-input 0.5) (high-input 0.5) "
                                                                    "(low-output 0.25) (high-output 0.75)")}));
    ASSERT_TRUE(step);
    near(applied(*step, {0.5f, 0.49f, 0.9f, 1}), {0.75f, 0.25f, 0.75f, 1}, 1e-6f);
    EXPECT_FALSE(operation("gimp:levels", kept({xb::config_arg("")})));

    // Red lies exactly at the black level and the other two below it. The negative differences end
    // at 0.
    near(applied(*operation("gegl:exposure", kept({xb::float_arg("black-level", 1), xb::float_arg("exposure", 2)})),
                 {1, 0.5f, 0.2f, 1}),
         {0, 0, 0, 1}, 1e-6f);

    // Curves: the identity table keeps values; one-sample tables are refused by the reader.
    const auto identity =
        operation("gimp:curves", kept({xb::config_arg("(channel value) (curve (curve-type smooth) (samples 2 0 1))")}));
    ASSERT_TRUE(identity);
    near(applied(*identity, {0.3f, 0.6f, 0.9f, 0.4f}), {0.3f, 0.6f, 0.9f, 0.4f}, 1e-6f);
    const auto alpha_curve =
        operation("gimp:curves", kept({xb::config_arg("(channel alpha) (curve (samples 3 0 0.5 1))")}));
    ASSERT_TRUE(alpha_curve);
    near(applied(*alpha_curve, {0.3f, 0.6f, 0.9f, 0.25f}), {0.3f, 0.6f, 0.9f, 0.25f}, 1e-6f);

    // Point graphs: the string must use all its bytes.
    EXPECT_TRUE(operation("gegl:gegl", kept({string_arg("string", "gegl:invert-gamma")})));
    EXPECT_FALSE(operation("gegl:gegl", kept({string_arg("string", "invert-gamma", true)})));
    EXPECT_FALSE(operation("gegl:gegl", kept({string_arg("string", "gegl:bloom")})));
}

TEST(XcfPointOperations, ConfigurationTextsAndGraphsParseAsGimpWritesThem) {
    const auto curves = [](const std::string& text) { return detail::parse_curves_config(text).has_value(); };
    EXPECT_TRUE(curves("(channel red) (curve (samples 3 0 0.5 1))"));
    // The refusals that follow are, in order: a count that differs from the number of samples, a
    // sample above 1, a number with a letter behind it, a curve before any channel, a count with a
    // leading zero, and an unknown trc word.
    EXPECT_FALSE(curves("(channel red) (curve (samples 4 0 0.5 1))"));
    EXPECT_FALSE(curves("(channel red) (curve (samples 3 0 1.5 1))"));
    EXPECT_FALSE(curves("(channel red) (curve (samples 3 0 0.5x 1))"));
    EXPECT_FALSE(curves("(curve (samples 3 0 0.5 1)) (channel red)"));
    EXPECT_FALSE(curves("(channel red) (curve (samples 03 0 0.5 1))"));
    EXPECT_FALSE(curves("(trc sideways) (channel red) (curve (samples 2 0 1))"));
    const std::optional<detail::CurvesConfig> linear =
        detail::parse_curves_config("(trc linear) (channel blue) (curve (samples 2 1 0))");
    ASSERT_TRUE(linear);
    EXPECT_TRUE(linear->linear);
    // The blue curve is stored at index 3, and a falling table is allowed. Channels that the text
    // does not mention stay empty.
    EXPECT_EQ(linear->curves[3], (std::vector<float>{1, 0}));
    EXPECT_TRUE(linear->curves[0].empty());

    const auto graph = [](const std::string& text) { return detail::parse_point_graph(text).has_value(); };
    EXPECT_TRUE(graph("invert-gamma"));
    // "id = a" names the result at that point, and "ref = a" in the brackets starts the second
    // input from it. A closing bracket that nothing opened, an unknown name and an empty text are
    // refused.
    EXPECT_TRUE(graph("id = a invert-linear svg:src-over aux = [ ref = a invert-gamma ]"));
    EXPECT_FALSE(graph("over aux = [ invert-linear ]"));
    EXPECT_FALSE(graph("invert-gamma ]"));
    EXPECT_FALSE(graph("gegl:over aux = [ ref = missing"));
    EXPECT_FALSE(graph(""));
    // Inverting twice gives the pixel back; over an opaque aux gives the aux.
    std::array<float, 4> pixel{0.2f, 0.5f, 0.8f, 0.6f};
    (*detail::parse_point_graph("invert-linear invert-linear"))(pixel.data());
    EXPECT_NEAR(pixel[0], 0.2f, 1e-5f);
    EXPECT_NEAR(pixel[3], 0.6f, 1e-6f);
    pixel = {0.2f, 0.5f, 0.8f, 1.0f};
    (*detail::parse_point_graph("id = a svg:src-over aux = [ ref = a invert-gamma ]"))(pixel.data());
    // The aux is the inverted input and opaque, so it covers the base: 1 − 0.2 = 0.8, and 1 − 0.8
    // = 0.2 for blue.
    EXPECT_NEAR(pixel[0], 0.8f, 1e-5f);
    EXPECT_NEAR(pixel[2], 0.2f, 1e-5f);
}

TEST(XcfPointOperations, GeglColoursOfEveryModel) {
    const auto colour = [](const std::string& format, const Bytes& bytes) {
        return detail::gegl_color_to_srgb(format, bytes);
    };
    const auto floats = [](std::initializer_list<float> values) {
        Bytes out;
        for (const float v : values) {
            const auto bits = std::bit_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i) {
                // The bytes go out lowest first, so the float formats are read as little-endian.
                out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            }
        }
        return out;
    };
    const std::optional<detail::SrgbColor> half = colour("R'G'B'A u8", {255, 0, 0, 128});
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->red, 1.0);
    EXPECT_NEAR(half->alpha, 0.50196, 1e-5);
    // "RGBA" without the primes is linear light, so 0.5 is encoded to 0.73536. In the primed
    // format above, the bytes count as encoded already.
    EXPECT_NEAR(colour("RGBA float", floats({0.5f, 0, 0, 1}))->red, 0.73536, 1e-5);
    const std::optional<detail::SrgbColor> clear = colour("RaGaBaA float", floats({0.5f, 0.5f, 0.5f, 0}));
    ASSERT_TRUE(clear);
    // The colour is premultiplied and alpha is 0, so dividing by alpha is impossible; the result
    // is clear black.
    EXPECT_EQ(clear->red, 0.0);
    EXPECT_EQ(clear->alpha, 0.0);
    EXPECT_FALSE(colour("CIE Lab u8", {1, 2, 3}));
    EXPECT_FALSE(colour("R'G'B'A u32", {1, 2, 3, 4}));
    const std::optional<detail::SrgbColor> white = colour("Y u16", {255, 255});
    ASSERT_TRUE(white);
    EXPECT_DOUBLE_EQ(white->green, 1.0);
    EXPECT_DOUBLE_EQ(white->alpha, 1.0);
    // A missing alpha byte is read as 0 and does not make the colour invalid.
    EXPECT_EQ(colour("R'G'B'A u8", {255, 0, 0})->alpha, 0.0);
    const std::optional<detail::SrgbColor> cyan = colour("HSV float", floats({0.5f, 1, 1}));
    ASSERT_TRUE(cyan);
    EXPECT_NEAR(cyan->red, 0.0, 1e-9);
    EXPECT_NEAR(cyan->green, 1.0, 1e-9);
    EXPECT_NEAR(cyan->blue, 1.0, 1e-9);
    // Hue is counted in turns and wraps, so 1.25 is the same colour as 0.25.
    const std::optional<detail::SrgbColor> wrapped = colour("HSL float", floats({1.25f, 1, 0.5f}));
    const std::optional<detail::SrgbColor> quarter = colour("HSL float", floats({0.25f, 1, 0.5f}));
    EXPECT_NEAR(wrapped->red, quarter->red, 1e-9);
    const std::optional<detail::SrgbColor> lab_white = colour("CIE Lab float", floats({100, 0, 0}));
    ASSERT_TRUE(lab_white);
    EXPECT_NEAR(lab_white->red, 1.0, 1e-3);
    EXPECT_NEAR(lab_white->blue, 1.0, 1e-3);
}

// The baked GEGL point operations beside the gegl program on the same PNG.
TEST(XcfPointOperations, BakesMatchTheGeglProgram) {
    constexpr int kSize = 32;
    Drawable layer = pattern_layer(kSize, kSize);
    // Alpha is every fourth byte from index 3. At full alpha straight and premultiplied colours
    // are equal, so the comparison measures the filters and not the rounding of alpha.
    for (std::size_t i = 3; i < layer.pixels.size(); i += 4) {
        layer.pixels[i] = 255;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = saved_png(folder, layer);
    ASSERT_FALSE(in.isEmpty());
    // The settings are given twice, as typed arguments for our file and as text for the program,
    // and have to be changed together. preserve-luminosity is named only for gegl, so our bake has
    // to treat its absence as false.
    struct Case {
        const char* operation;
        std::vector<xb::EffectArg> args;
        QStringList gegl_args;
    } cases[] = {
        {"gegl:invert-gamma", {}, {}},
        {"gegl:invert-linear", {}, {}},
        {"gegl:exposure",
         {xb::float_arg("exposure", 0.7f), xb::float_arg("black-level", 0.05f)},
         {"exposure=0.7", "black-level=0.05"}},
        {"gegl:mono-mixer",
         {xb::float_arg("red", 0.5f), xb::float_arg("green", 0.3f), xb::float_arg("blue", 0.1f)},
         {"red=0.5", "green=0.3", "blue=0.1", "preserve-luminosity=false"}},
    };
    for (const Case& c : cases) {
        // mid(5) cuts off "gegl:", so that the operation's own name serves as the file name.
        const QImage theirs = gegl_output(in, folder.filePath(QString(c.operation).mid(5) + ".png"),
                                          QStringList{c.operation} + c.gegl_args);
        ASSERT_EQ(theirs.size(), QSize(kSize, kSize));

        Effect effect{"", c.operation, c.args};
        effect.mode = 62;  // not Normal: the result is the filter's own
        const Opened opened = open_bytes(one_layer(layer, {effect}, kSize, kSize));
        const PixelBuffer& ours = opened.document.layers().at(0).pixels();
        int worst = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                for (int k = 0; k < 4; ++k) {
                    worst = std::max(worst, std::abs(ours.pixel(x, y)[k] - theirs.constScanLine(y)[x * 4 + k]));
                }
            }
        }
        EXPECT_LE(worst, 1) << c.operation;
        EXPECT_TRUE(has_notice(opened, kApplied));
    }
}

TEST(XcfPointOperations, OpacityModeAndMaskMixInLinearLight) {
    const Drawable layer = xb::solid_layer("p", 4, 4, {51, 102, 153, 255});
    Effect invert{"", "gimp:invert", {}};
    invert.opacity = 0.5f;
    const Opened half = open_bytes(one_layer(layer, {invert}, 4, 4));
    const std::uint8_t* p = half.document.layers().at(0).pixels().pixel(2, 2);
    // The mean is taken in linear light. For 51 and its inverse 204 it gives about 153, where the
    // mean of the bytes would be about 128, far outside the tolerance of 1.
    const auto halfway = [](int a, int b) {
        return static_cast<int>(
            std::lround(255.0 * srgb_encode((srgb_decode(a / 255.0) + srgb_decode(b / 255.0)) / 2.0)));
    };
    EXPECT_NEAR(p[0], halfway(51, 204), 1);
    EXPECT_NEAR(p[2], halfway(153, 102), 1);
    EXPECT_EQ(p[3], 255);
    // Unknown settings go on to the runner rule and are named.
    set_effect_runner({});
    const Opened refused =
        open_bytes(one_layer(layer, {Effect{"", "gimp:desaturate", {xb::int_arg("mode", 7, 5)}}}, 4, 4));
    EXPECT_EQ(refused.notices.at(0),
              std::string(skipped_effects_notice_prefix()) + "desaturate" + skipped_effects_notice_suffix());
    EXPECT_EQ(refused.document.layers().at(0).pixels().pixel(0, 0)[0], 51);
}

}  // namespace
}  // namespace velmor::xcf

namespace velmor::xcf {
namespace {

// An 8 × 8 layer at (4, 4) on a 16 × 16 canvas, inverted through a mask of
// the given size whose left half (in its own columns) is on.
PixelBuffer inverted_through_mask(std::uint32_t mask_width, std::uint32_t mask_height) {
    // Red is 200 here, so an inverted pixel shows 255 − 200 = 55 and a plain one 200, which tells
    // them apart clearly.
    xb::Drawable layer = xb::solid_layer("m", 8, 8, {200, 100, 50, 255});
    xb::Prop offsets{15, {}};
    xb::put_i32(offsets.payload, 4);
    xb::put_i32(offsets.payload, 4);
    layer.props.push_back(offsets);
    Effect invert{"", "gimp:invert", {}};
    invert.region = 0;
    layer.effects.push_back(xb::effect_record(invert));
    xb::Drawable mask;
    mask.width = mask_width;
    mask.height = mask_height;
    mask.bpp = 1;
    for (std::uint32_t y = 0; y < mask_height; ++y) {
        for (std::uint32_t x = 0; x < mask_width; ++x) {
            mask.pixels.push_back(x < mask_width / 2 ? 255 : 0);
        }
    }
    layer.effect_masks.push_back(mask);
    xb::File file;
    file.version = 20;
    file.width = 16;
    file.height = 16;
    file.layers.push_back(layer);
    // The pixels are returned by value, because the document they come from is a temporary that
    // ends with this statement.
    return DocumentIo::read(xb::write(file), nullptr).layers().at(0).pixels();
}

TEST(XcfEffectMasks, CanvasLayerAndOtherSizedMasks) {
    // For a canvas-placed mask, the mask column is the layer column plus the offset of 4. A width
    // of 16 is on for columns below 8, so below 4 in the layer; a width of 20 is on below 10, so
    // below 6.
    struct Case {
        std::uint32_t width, height;
        int first_plain_column;  // layer columns from here on are not inverted; 8: all inverted
    } cases[] = {
        {16, 16, 4},  // canvas-sized: its left half covers the layer's first four columns
        {20, 18, 6},  // larger than the canvas: placed like a canvas-sized one
        {8, 8, 4},    // layer-sized: its own left half
        {9, 9, 8},    // neither: the effect applies everywhere
    };
    for (const Case& c : cases) {
        const PixelBuffer pixels = inverted_through_mask(c.width, c.height);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixels.pixel(x, 3)[0], x < c.first_plain_column ? 55 : 200) << c.width << " column " << x;
        }
    }
}

}  // namespace
}  // namespace velmor::xcf

namespace velmor::xcf {
namespace {

// A 32-bit (linear float) layer: the bakers read and write linear light
// without the transfer tables.
TEST(XcfEffects, FloatLayersBakeInLinearLight) {
    // Builds the file by hand because one_layer has no setting for the precision. A pixel takes 16
    // bytes, four floats of 4 bytes each, and the 16 equal pixels fill the 4 × 4 layer.
    const auto open_float = [](const std::vector<Effect>& effects) {
        xb::File file;
        file.version = 20;
        file.precision = 600;
        file.width = 4;
        file.height = 4;
        xb::Drawable layer;
        layer.name = "Float";
        layer.width = 4;
        layer.height = 4;
        layer.type = 1;
        layer.bpp = 16;
        for (int i = 0; i < 16; ++i) {
            for (const float v : {0.5f, 0.25f, 0.0f, 1.0f}) {
                xb::put_f32(layer.pixels, v);
            }
        }
        for (const Effect& effect : effects) {
            layer.effects.push_back(xb::effect_record(effect));
        }
        file.layers.push_back(layer);
        return DocumentIo::read(xb::write(file), nullptr);
    };
    const auto red = [](const Document& document) {
        float v = 0.0f;
        // The pixel pointer addresses bytes, so the float is copied out instead of read through a
        // cast pointer.
        std::memcpy(&v, document.layers().at(0).pixels().pixel(1, 1), 4);
        return v;
    };
    const Document plain = open_float({});
    // The depth must be checked before red is used: in an 8-bit buffer the same four bytes would
    // be a full pixel and not one sample.
    ASSERT_EQ(plain.layers().at(0).pixels().format().depth, BitDepth::f32);
    EXPECT_FLOAT_EQ(red(plain), 0.5f);
    // Invert works on the encoded value; the result is stored linear again.
    EXPECT_NEAR(red(open_float({{"", "gimp:invert", {}}})), srgb_decode(1.0 - srgb_encode(0.5)), 2e-3);
    // A blur of a flat layer keeps it flat.
    EXPECT_NEAR(red(open_float({{"", "gegl:gaussian-blur", {xb::float_arg("std-dev-x", 2)}}})), 0.5f, 1e-5);
}

}  // namespace
}  // namespace velmor::xcf
