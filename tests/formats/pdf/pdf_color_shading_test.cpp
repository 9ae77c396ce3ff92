// Colour spaces and shadings as page content selects them: the families of
// colour space and their conversion, shading patterns and sh fills with
// their stops, geometry and extension; and the fills of a Ghostscript page
// in separation and indexed spaces compared with poppler's rendering.

#include "core/color/cmyk_working_space.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_shading.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

// Records the paths, shadings and notices that executing page content reports, so tests can
// compare resolved colours and geometry without rendering. run() builds a small file around a
// resource dictionary, executes a content string against it and returns the filled sink; the last
// test feeds a real page to the same sink. Entries stay in painting order, and shadings and
// shading_clips grow together, so equal indices belong to the same sh operator. Null shadings are
// stored as well. Text and images are ignored.
struct RecordingSink final : ContentSink {
    std::vector<PaintedPath> paths;
    std::vector<std::shared_ptr<const ResolvedShading>> shadings;
    std::vector<VectorPath> shading_clips;
    std::vector<std::string> notices;

    void on_path(const PaintedPath& path) override { paths.push_back(path); }
    void on_text(const TextRun&) override {}
    void on_image(const PlacedImage&) override {}
    void on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) override {
        shadings.push_back(std::move(shading));
        shading_clips.push_back(clip);
    }
    void on_notice(const std::string& notice) override { notices.push_back(notice); }
};

// Runs the content against object 1 of a file as resources; objects from 2 as given.
RecordingSink run(const std::string& resources, const std::string& content, std::vector<std::string> others = {},
                  formats::Affine base = {}) {
    // The resources go in front to become object 1, so others[0] is object 2, the number that
    // references such as "2 0 R" in the resources must use.
    others.insert(others.begin(), resources);
    const std::optional<File> file = sample::file_of_objects(others);
    RecordingSink sink;
    ContentOptions options;
    options.base_transform = base;
    // The file is local to this function, so tests can look only at what the sink has kept.
    execute_content(*file, sample::bytes_of(content), file->object({1, 0}), options, sink);
    return sink;
}

// Paints a minimal path so that the current fill colour reaches the sink. The leading space
// separates it from the operator before it.
constexpr const char* kFill = " 0 0 m 1 0 l f";

TEST(PdfColorSpaces, FamiliesConvertTheirComponents) {
    // /Short has no lookup table and /Broken an unknown function type, to reach the fallbacks.
    // /Named is an alias of /Two, while /Deep and /Deeper name each other, so resolving names has
    // to stop on a cycle. The octal string in /GrayTable holds the bytes 0, 128 and 255.
    const std::string spaces =
        "<< /ColorSpace << /Two [/Indexed /DeviceRGB 1 <FF000000FF00>] /Short [/Indexed /DeviceRGB 1] "
        "/GrayTable [/I /G 2 (\\000\\200\\377)] "
        "/Spot [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] >>] "
        "/Broken [/Separation /Spot /DeviceRGB << /FunctionType 9 >>] "
        "/Inks [/DeviceN [/A /B] /DeviceGray 3 0 R] "
        "/Lab [/Lab << /WhitePoint [0.95 1 1.09] >>] /Gray [/ICCBased 2 0 R] /Named /Two "
        "/Deep /Deeper /Deeper /Deep >> >>";
    // Object 2: a one-component ICC profile stream; object 3: a calculator adding two inks.
    const std::vector<std::string> others = {
        "<< /N 1 /Length 0 >>\nstream\n\nendstream",
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 13 >>\nstream\n{ add 2 div }\nendstream"};
    // Components run from 0 to 1 and are scaled to 255 and rounded. /Spot at 0.5 is halfway from
    // white to red: 127.5 becomes 128. /Broken has no usable tint function, so 0.25 ink becomes
    // the grey 0.75 × 255 = 191. /Inks averages its two inks: (0.2 + 0.6) / 2 × 255 = 102. /Lab
    // uses the lightness alone, 50 of 100, and ignores 20 and -30. Surplus operands are dropped
    // from the front, too few give black, and an index is truncated and then held within the
    // table.
    const struct {
        std::string label;
        std::string content;
        RgbColor color;
    } cases[] = {
        {"indexed 1 is green", "/Two cs 1 sc", {0, 255, 0}},
        {"indexed 0 is red", "/Two cs 0 sc", {255, 0, 0}},
        {"indexed clamped to hival", "/Two cs 7 sc", {0, 255, 0}},
        {"indexed truncated", "/Two cs 0.9 sc", {255, 0, 0}},
        {"indexed without a table", "/Short cs 1 sc", {0, 0, 0}},
        {"indexed gray table", "/GrayTable cs 1 sc", {128, 128, 128}},
        {"indexed through a named space", "/Named cs 1 scn", {0, 255, 0}},
        {"separation through its tint", "/Spot cs 0.5 scn", {255, 128, 128}},
        {"separation without a tint is gray", "/Broken cs 0.25 scn", {191, 191, 191}},
        {"deviceN through a calculator", "/Inks cs 0.2 0.6 scn", {102, 102, 102}},
        {"lab lightness", "/Lab cs 50 20 -30 sc", {128, 128, 128}},
        {"ICC with one component", "/Gray cs 0.5 sc", {128, 128, 128}},
        {"RGB takes the last three", "/DeviceRGB cs 0.1 1 0 0.5 sc", {255, 0, 128}},
        {"RGB short of components", "/DeviceRGB cs 1 1 sc", {0, 0, 0}},
        {"gray from its last component", "/DeviceGray cs 0.2 1 sc", {255, 255, 255}},
        {"a cycle of names is unsupported", "/Deep cs 1 sc", {0, 0, 0}},
        {"an unknown name is unsupported", "/Nowhere cs 1 sc", {0, 0, 0}},
        {"cs alone sets the initial colour", "1 0 0 rg /DeviceRGB cs", {0, 0, 0}},
        {"cs without an operand does nothing", "1 0 0 rg cs", {255, 0, 0}},
    };
    for (const auto& c : cases) {
        const RecordingSink sink = run(spaces, c.content + kFill, others);
        ASSERT_EQ(sink.paths.size(), 1u) << c.label;
        EXPECT_EQ(sink.paths[0].fill_paint.color, c.color) << c.label;
    }
    // The space is selected twice and used once, yet one notice is expected: a repeated notice is
    // not reported again.
    const RecordingSink notices = run(spaces, "/Broken cs /Broken cs 1 sc" + std::string(kFill), others);
    EXPECT_EQ(notices.notices,
              std::vector<std::string>{"A PDF spot or separation colour was approximated as a shade of grey."});
    // The initial CMYK colour is full black ink. Its RGB value depends on the working space, so
    // the expectation is converted through that space, where ink is in percent, and not written as
    // 0, 0, 0.
    const RecordingSink cmyk = run(spaces, "/DeviceCMYK cs" + std::string(kFill), others);
    EXPECT_EQ(cmyk.paths[0].fill_paint.color, working_cmyk_space()->rgb_from_cmyk({0, 0, 0, 100}));
}

// There is no /N exponent here, and the tests expect a straight ramp, with 0.5 giving the grey
// 128.
const std::string kBlackToWhite = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>";

TEST(PdfShadings, AxialAndRadialShadingsSampleSeventeenStops) {
    // /R gives only one /Extend value, /Mesh is of a type that is not resolved, and /Pat has three
    // coordinates where an axial shading needs four. /Idx feeds the function result to an indexed
    // space, so the ramp's end at 1 selects the green entry.
    const std::string resources =
        "<< /Shading << /A << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " + kBlackToWhite +
        " /Extend [true false] >> "
        "/R << /ShadingType 3 /ColorSpace /DeviceGray /Coords [10 10 5 20 20 50] /Function " + kBlackToWhite +
        " /Extend [true] >> "
        "/D << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Domain [0 2] "
        "/Function << /FunctionType 2 /Domain [0 2] /C0 [0] /C1 [0.5] >> >> "
        "/Mesh << /ShadingType 4 /ColorSpace /DeviceGray >> "
        "/Pat << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] /Function " + kBlackToWhite + " >> "
        "/Idx << /ShadingType 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /Coords [0 0 1 0] "
        "/Function " + kBlackToWhite + " >> >> "
        "/Pattern << /P << /PatternType 2 /Matrix [1 0 0 1 50 0] /Shading << /ShadingType 2 /ColorSpace /DeviceGray "
        "/Coords [0 0 100 0] /Function " + kBlackToWhite + " >> >> /T << /PatternType 1 >> >> "
        "/ColorSpace << /Under [/Pattern /DeviceRGB] >> >>";
    // Eight sh operators run but six are reported: the operand 5 is not a name, and /None is not
    // in the resources. The cm before /R also applies to everything after it, so the order of the
    // operators matters to the numbers below.
    const RecordingSink sink =
        run(resources, "/A sh 2 0 0 8 0 0 cm /R sh 1 0 0 1 0 0 cm /D sh /Mesh sh /Pat sh /Idx sh 5 sh /None sh",
            {}, {1, 0, 0, 1, 0, 0});
    ASSERT_EQ(sink.shadings.size(), 6u);
    const ResolvedShading& axial = *sink.shadings[0];
    ASSERT_EQ(axial.stops.size(), 17u);
    // Seventeen stops divide the ramp into sixteen steps, which puts stop 8 exactly in the middle.
    EXPECT_DOUBLE_EQ(axial.stops[8].first, 0.5);
    EXPECT_EQ(axial.stops[8].second, (RgbColor{128, 128, 128}));
    EXPECT_EQ(axial.stops[0].second, (RgbColor{0, 0, 0}));
    EXPECT_EQ(axial.stops[16].second, (RgbColor{255, 255, 255}));
    EXPECT_DOUBLE_EQ(axial.x1, 100);
    EXPECT_TRUE(axial.extend_start);
    EXPECT_FALSE(axial.extend_end);
    // No clip was set, which is reported as an empty path.
    EXPECT_TRUE(sink.shading_clips[0].subpaths.empty());

    const ResolvedShading& radial = *sink.shadings[1];
    EXPECT_TRUE(radial.radial);
    // Coordinates are stored after the transform. The matrix scales x by 2 and y by 8, but a
    // circle keeps a single radius, so radii grow by the square root of 2 × 8, which is 4: 5
    // becomes 20 and 50 becomes 200. The centre (20, 20) becomes (40, 160).
    EXPECT_DOUBLE_EQ(radial.r0, 20);
    EXPECT_DOUBLE_EQ(radial.r1, 200);
    EXPECT_DOUBLE_EQ(radial.x1, 40);
    EXPECT_DOUBLE_EQ(radial.y1, 160);
    // The single-element /Extend array is not accepted, even though its value is true.
    EXPECT_FALSE(radial.extend_start);

    const ResolvedShading& domain = *sink.shadings[2];
    // Stop positions are fractions of the ramp, not values of /Domain: the last stop is at 1,
    // although the function is evaluated there at 2, giving 2 × 0.5 = white.
    EXPECT_DOUBLE_EQ(domain.stops[16].first, 1);
    EXPECT_EQ(domain.stops[16].second, (RgbColor{255, 255, 255}));
    EXPECT_EQ(domain.stops[8].second, (RgbColor{128, 128, 128}));
    EXPECT_EQ(sink.shadings[3], nullptr);  // a mesh is not resolved, but still reported
    EXPECT_EQ(sink.shadings[4], nullptr);  // too few coordinates
    EXPECT_EQ(sink.shadings[5]->stops[16].second, (RgbColor{0, 255, 0}));

    // Three fills: a pattern space with no pattern chosen yet, the shading pattern /P, and the
    // tiling pattern /T painted over the underlying RGB colour 0 0 1.
    const RecordingSink pattern =
        run(resources, "/Pattern cs" + std::string(kFill) + " /P scn" + kFill + " /Under cs 0 0 1 /T scn" + kFill,
            {}, {2, 0, 0, 2, 0, 0});
    ASSERT_EQ(pattern.paths.size(), 3u);
    EXPECT_EQ(pattern.paths[0].fill_paint.kind, PaintKind::none);
    const Paint& shaded = pattern.paths[1].fill_paint;
    EXPECT_EQ(shaded.kind, PaintKind::shading_pattern);
    ASSERT_NE(shaded.shading, nullptr);
    // The paint carries a plain colour beside the shading, here the grey in the middle of the
    // ramp.
    EXPECT_EQ(shaded.color, (RgbColor{128, 128, 128}));
    // The matrix moves x by 50 and the base then doubles it: 0 gives (0 + 50) × 2 = 100, and 100
    // gives (100 + 50) × 2 = 300.
    EXPECT_DOUBLE_EQ(shaded.shading->x0, 100);  // the pattern matrix under the run's base transform
    EXPECT_DOUBLE_EQ(shaded.shading->x1, 300);
    EXPECT_EQ(pattern.paths[2].fill_paint.kind, PaintKind::tiling_pattern);
    EXPECT_EQ(pattern.paths[2].fill_paint.color, (RgbColor{0, 0, 255}));
}

TEST(PdfColorSpaces, GhostscriptSeparationAndIndexedFillsMatchPoppler) {
    const velmor::test::ScratchFolder folder("velmor-pdf-colors");
    const std::filesystem::path path = folder / "spaces.pdf";
    // The tint procedure turns t into (t, 1 - t, 0.5), so 0.25 paints the left half about (64,
    // 191, 128). Index 2 paints the right half 2040C0, which is (32, 64, 192).
    const std::string program =
        "<< /PageSize [200 100] >> setpagedevice "
        "[/Separation (Spot) /DeviceRGB { dup 1 exch sub 0.5 }] setcolorspace 0.25 setcolor "
        "0 0 100 100 rectfill "
        "[/Indexed /DeviceRGB 2 <FF0000 00FF00 2040C0>] setcolorspace 2 setcolor 100 0 100 100 rectfill showpage";
    const auto gs = velmor::test::run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" +
                                              velmor::test::shell_quoted(path) + " -c '" + program + "' 2>&1");
    ASSERT_EQ(gs.status, 0) << gs.text;
    // At 72 dpi one point is one pixel, so the 200 × 100 page gives an image of the same size.
    // With -singlefile the name gets no page number, hence page.ppm below.
    const auto rendered = velmor::test::run_command("pdftoppm -r 72 -singlefile " + velmor::test::shell_quoted(path) +
                                                    " " + velmor::test::shell_quoted(folder / "page") + " 2>&1");
    ASSERT_EQ(rendered.status, 0) << rendered.text;
    const velmor::test::Rgba image = velmor::test::magick_rgba(folder / "page.ppm");
    // The pixel offsets below assume rows of 200 pixels.
    ASSERT_EQ(image.width, 200);

    const std::optional<File> file = File::open(velmor::test::read_bytes(path), nullptr);
    ASSERT_TRUE(file.has_value());
    RecordingSink sink;
    execute_page(*file, file->pages.front(), 1, sink, {});
    ASSERT_EQ(sink.paths.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Picks the middle of each half, away from the edges: row 50, column 50 or 150, four bytes
        // a pixel.
        const std::size_t at = (50 * 200 + 50 + 100 * i) * 4;
        const RgbColor ours = sink.paths[i].fill_paint.color;
        // One step of difference is allowed because the two sides may round a value such as 0.25 ×
        // 255 = 63.75 differently.
        EXPECT_NEAR(ours.r, image.pixels[at], 1) << i;
        EXPECT_NEAR(ours.g, image.pixels[at + 1], 1) << i;
        EXPECT_NEAR(ours.b, image.pixels[at + 2], 1) << i;
    }
    // The tint function was evaluated, so there is no notice of a grey approximation.
    EXPECT_TRUE(sink.notices.empty());
}

}  // namespace
}  // namespace velmor::pdf
