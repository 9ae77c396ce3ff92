// The content interpreter through the page execution entry points, with a
// sink that records what it is told: path building and painting, the saved
// state stack, stroke settings in device units, the clip model, colours,
// inline image data read to its end, and pages of several content streams.

#include "core/color/cmyk_working_space.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

// Keeps a copy of each painted path and notice and counts mask begins and ends, so a test can
// examine a run after it has finished. The vectors hold things in the order they were reported,
// which is why tests can index paths by paint order. Text, images and shadings are dropped, so an
// expectation of one path says nothing about those.
struct RecordingSink final : ContentSink {
    std::vector<PaintedPath> paths;
    std::vector<std::string> notices;
    int mask_begins = 0;
    int mask_ends = 0;

    void on_soft_mask_begin(const SoftMask&) override { ++mask_begins; }
    void on_soft_mask_end() override { ++mask_ends; }
    void on_path(const PaintedPath& path) override { paths.push_back(path); }
    void on_text(const TextRun&) override {}
    void on_image(const PlacedImage&) override {}
    void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override {}
    void on_notice(const std::string& notice) override { notices.push_back(notice); }
};

// A one-object file, for the runs that need a File.
const File& empty_file() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every run. The content strings run against it name no resources, so a catalog
    // without pages is enough.
    static const std::optional<File> file = [] {
        sample::PdfText pdf;
        pdf.add(1, "<< /Type /Catalog >>");
        pdf.table("/Size 2 /Root 1 0 R");
        return File::open(pdf.bytes(), nullptr);
    }();
    return *file;
}

// With the default base transform the numbers written in the content are already device units and
// y is not flipped. Runs through execute_page differ: there the page height and the scale come
// into play.
RecordingSink run_content(const std::string& content, formats::Affine base = {}) {
    RecordingSink sink;
    ContentOptions options;
    options.base_transform = base;
    execute_content(empty_file(), sample::bytes_of(content), Object(), options, sink);
    return sink;
}

// Gives one entry per subpath, so a single comparison checks both how many subpaths there are and
// how many anchors each one has.
std::vector<std::size_t> anchor_counts(const VectorPath& path) {
    std::vector<std::size_t> counts;
    for (const PathSubpath& subpath : path.subpaths) {
        counts.push_back(subpath.anchors.size());
    }
    return counts;
}

TEST(PdfInterpreter, PathsAreBuiltAndPaintedInDeviceSpace) {
    // A lone m leaves nothing to paint, so the sink is not called at all.
    EXPECT_TRUE(run_content("10 10 m S").paths.empty());
    // n ends the path without painting it, even though it has a real segment.
    EXPECT_TRUE(run_content("0 0 m 10 0 l n").paths.empty());

    // The l after h has no m of its own. It must add neither a fourth anchor to the closed
    // triangle nor a second subpath.
    const RecordingSink triangle = run_content("0 0 m 10 0 l 5 8 l h 20 20 l S");
    ASSERT_EQ(triangle.paths.size(), 1u);
    EXPECT_EQ(anchor_counts(triangle.paths[0].path), std::vector<std::size_t>{3});
    EXPECT_TRUE(triangle.paths[0].path.subpaths[0].closed);
    EXPECT_TRUE(triangle.paths[0].stroke);
    EXPECT_FALSE(triangle.paths[0].fill);

    // The first cm maps x to 2x + 5, and y likewise. The second has only five operands, one short
    // of a matrix, and must leave the first in force.
    const RecordingSink curve = run_content("2 0 0 2 5 5 cm 0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 0 0 0 0 0 cm B*");
    ASSERT_EQ(curve.paths.size(), 1u);
    const PaintedPath& painted = curve.paths[0];
    EXPECT_TRUE(painted.fill && painted.stroke && painted.even_odd);
    EXPECT_EQ(painted.path.path_fill_rule, 1);
    const std::vector<PathAnchor>& anchors = painted.path.subpaths[0].anchors;
    ASSERT_EQ(anchors.size(), 3u);
    // An anchor lists its point, then its incoming control, then its outgoing one. Point 0 0
    // becomes 5 5, and the first control of c, 1 2, becomes 7 9. With no incoming curve, that
    // control equals the point.
    EXPECT_EQ(anchors[0], (PathAnchor{5, 5, 5, 5, 7, 9, false}));
    EXPECT_EQ(anchors[1], (PathAnchor{15, 17, 11, 13, 15, 17, false}));  // v's first control is the current point
    // The v operands 7 8 and 9 10 map to 19 21 and 23 25. The last anchor has no outgoing curve,
    // so that control repeats the point.
    EXPECT_EQ(anchors[2], (PathAnchor{23, 25, 19, 21, 23, 25, false}));
    // The default width 1 times the scale 2. A zero matrix taken from the short cm would have
    // given another width.
    EXPECT_DOUBLE_EQ(painted.line_width, 2);

    const RecordingSink rectangles = run_content("0 0 10 10 re 20 0 m 30 0 l 5 5 5 5 re f");
    ASSERT_EQ(rectangles.paths.size(), 1u);
    // Each re makes its own subpath of four anchors, and the open line between the rectangles
    // keeps its two. Neither re joins on to what came before.
    EXPECT_EQ(anchor_counts(rectangles.paths[0].path), (std::vector<std::size_t>{4, 2, 4}));
}

TEST(PdfInterpreter, StrokeSettingsScaleToDeviceUnits) {
    // The width is set before cm, yet it is scaled by the matrix in force when the path is
    // stroked: 10 times 2 is 20.
    const RecordingSink wide = run_content("10 w 2 0 0 2 0 0 cm 0 0 m 5 0 l S");
    ASSERT_EQ(wide.paths.size(), 1u);
    EXPECT_DOUBLE_EQ(wide.paths[0].line_width, 20);

    Page page;
    page.media_box = page.crop_box = {0, 0, 100, 100};
    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
    const std::string content = "[3 2] 1 d 2 J 1 j 4 M 0 0 m 10 0 l S";
    pdf.add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.table("/Size 5 /Root 1 0 R");
    const std::optional<File> file = File::open(pdf.bytes(), nullptr);
    RecordingSink sink;
    // Scale 2 doubles the lengths: dash 3 2 becomes 6 4 and phase 1 becomes 2. Cap, join and miter
    // limit are not lengths and pass through unchanged.
    execute_page(*file, file->pages.front(), 2, sink, {});
    ASSERT_EQ(sink.paths.size(), 1u);
    EXPECT_EQ(sink.paths[0].dash, (std::vector<double>{6, 4}));
    EXPECT_DOUBLE_EQ(sink.paths[0].dash_phase, 2);
    EXPECT_EQ(sink.paths[0].line_cap, 2);
    EXPECT_EQ(sink.paths[0].line_join, 1);
    EXPECT_DOUBLE_EQ(sink.paths[0].miter_limit, 4);
    EXPECT_DOUBLE_EQ(sink.paths[0].path.subpaths[0].anchors[1].x, 20);
    // Page y runs upwards and device y downwards, so y 0 on a page 100 high lands at 100 times 2.
    EXPECT_DOUBLE_EQ(sink.paths[0].path.subpaths[0].anchors[1].y, 200);

    // d needs an array and a phase. With the phase missing the operator has no effect and the line
    // stays solid.
    EXPECT_TRUE(run_content("[1 2] d 0 0 m 1 0 l S").paths[0].dash.empty());
    // Operands of the wrong type or range must not upset the stroke. Width, cap and miter limit
    // end at their defaults, 2.9 is cut to join 2, and the name inside the dash array counts as 0.
    const RecordingSink defaults = run_content("/x w 7 J 2.9 j /y M [1 /z] 0 d 0 0 m 1 0 l S");
    ASSERT_EQ(defaults.paths.size(), 1u);
    EXPECT_DOUBLE_EQ(defaults.paths[0].line_width, 1);
    EXPECT_EQ(defaults.paths[0].line_cap, 0);
    EXPECT_EQ(defaults.paths[0].line_join, 2);
    EXPECT_DOUBLE_EQ(defaults.paths[0].miter_limit, 10);
    EXPECT_EQ(defaults.paths[0].dash, (std::vector<double>{1, 0}));
}

TEST(PdfInterpreter, SixtyFourSavedStatesAtMost) {
    std::string content;
    // The first 64 rounds save widths 1 to 64, and the q of round 65 is ignored. The 64 Qs then
    // unwind down to the width saved first, which is 1.
    for (int i = 1; i <= 65; ++i) {
        content += std::to_string(i) + " w q ";
    }
    content += "99 w ";
    for (int i = 1; i <= 64; ++i) {
        content += "Q ";
    }
    // Without the limit the 65th q would have saved width 65 and this
    // stroke would see 2.
    content += "0 0 m 1 0 l S Q 0 0 m 1 0 l S";
    const RecordingSink sink = run_content(content);
    ASSERT_EQ(sink.paths.size(), 2u);
    EXPECT_DOUBLE_EQ(sink.paths[0].line_width, 1);
    // The extra Q before this stroke finds an empty stack and changes nothing.
    EXPECT_DOUBLE_EQ(sink.paths[1].line_width, 1);

    const RecordingSink restored = run_content("q 0 0 1 rg 3 w Q 0 0 m 1 0 l B");
    ASSERT_EQ(restored.paths.size(), 1u);
    // Q brings back the fill colour along with the width, here the black that a run starts with.
    EXPECT_EQ(restored.paths[0].fill_paint.color, (RgbColor{0, 0, 0}));
    EXPECT_DOUBLE_EQ(restored.paths[0].line_width, 1);
}

TEST(PdfInterpreter, ClipsIntersectTheirShapeGroups) {
    const RecordingSink two = run_content("0 0 50 50 re W n 25 25 50 50 re W n 0 0 100 100 re f");
    ASSERT_EQ(two.paths.size(), 1u);
    const VectorPath& clip = two.paths[0].clip;
    ASSERT_EQ(clip.subpaths.size(), 2u);
    EXPECT_EQ(clip.subpaths[0].shape_group, 0);
    // The first clip has nothing to intersect with, so it is united into an empty path. The second
    // has its own group and intersects, leaving the square from 25 to 50 that both cover.
    EXPECT_EQ(clip.subpaths[0].operation, PathCombineOp::unite);
    EXPECT_EQ(clip.subpaths[1].shape_group, 1);
    EXPECT_EQ(clip.subpaths[1].operation, PathCombineOp::intersect);
    EXPECT_EQ(clip.path_fill_rule, 0);

    // W* only marks the path: the clip takes effect after the painting operator that ends it. The
    // f is therefore unclipped and still fills by the nonzero rule, and only the later stroke sees
    // the even-odd clip.
    const RecordingSink even_odd = run_content("0 0 10 10 re W* f 0 0 m 5 5 l S");
    ASSERT_EQ(even_odd.paths.size(), 2u);
    EXPECT_FALSE(even_odd.paths[0].even_odd);
    EXPECT_TRUE(even_odd.paths[0].clip.subpaths.empty());
    EXPECT_EQ(even_odd.paths[1].clip.path_fill_rule, 1);
    EXPECT_EQ(even_odd.paths[1].clip.subpaths.size(), 1u);

    // W without a path must not install an empty clip area that would hide everything. An empty
    // subpath list means unclipped.
    const RecordingSink nothing = run_content("W n 0 0 m 5 5 l S");
    ASSERT_EQ(nothing.paths.size(), 1u);
    EXPECT_TRUE(nothing.paths[0].clip.subpaths.empty());

    // The clip is part of the saved state, so Q removes it.
    const RecordingSink restored = run_content("q 0 0 5 5 re W n Q 0 0 m 5 5 l S");
    ASSERT_EQ(restored.paths.size(), 1u);
    EXPECT_TRUE(restored.paths[0].clip.subpaths.empty());
}

TEST(PdfInterpreter, DeviceColours) {
    const RecordingSink sink = run_content("1 0.5 0 rg 0.25 G 0 0 m 1 0 l B 0 0 0 1 k 2 g 0 0 m 1 0 l f");
    ASSERT_EQ(sink.paths.size(), 2u);
    // Components are scaled to 255 and rounded: 0.5 gives 127.5 and so 128, and 0.25 gives 63.75
    // and so 64.
    EXPECT_EQ(sink.paths[0].fill_paint.color, (RgbColor{255, 128, 0}));
    EXPECT_EQ(sink.paths[0].stroke_paint.color, (RgbColor{64, 64, 64}));
    EXPECT_EQ(sink.paths[0].fill_paint.kind, PaintKind::solid);
    // The value 2 is clamped to 1, and g replaces the CMYK colour set just before it.
    EXPECT_EQ(sink.paths[1].fill_paint.color, (RgbColor{255, 255, 255}));
    const RecordingSink black = run_content("0.1 0.2 0.3 0.4 k 0 0 m 1 0 l f");
    ASSERT_EQ(black.paths.size(), 1u);
    // The expected value comes from the working space itself, so the test holds whichever profile
    // is in use. The space takes percentages, so 0.1 is passed as 10.
    EXPECT_EQ(black.paths[0].fill_paint.color, working_cmyk_space()->rgb_from_cmyk({10, 20, 30, 40}));
}

TEST(PdfInterpreter, InlineImageDataIsSteppedOverWhole) {
    const struct {
        std::string label;
        std::string content;
    } cases[] = {
        {"data holding EI without whitespace before it", "BI /W 1 /H 1 /W 9 ID xEIy\nEI 0 0 m 1 1 l S"},
        {"empty data", "BI /W 1 ID EI 0 0 m 1 1 l S"},
        {"binary data with operators inside", "BI /W 2 /H 1 ID \x01 0 0 m 9 9 l S\x02\nEI 0 0 m 1 1 l S"},
    };
    // Every case ends with one stroke to 1 1 after the image. If the data ended too early, its
    // remaining bytes would run as content; if it ended too late, the stroke would be swallowed.
    for (const auto& c : cases) {
        const RecordingSink sink = run_content(c.content);
        ASSERT_EQ(sink.paths.size(), 1u) << c.label;
        // An x of 9 would mean that the line inside the binary data was drawn.
        EXPECT_DOUBLE_EQ(sink.paths[0].path.subpaths[0].anchors[1].x, 1) << c.label;
    }
    // An image that never reaches ID must still let the run end.
    EXPECT_TRUE(run_content("BI /W 1 /H 1").paths.empty());
}

TEST(PdfInterpreter, PageStreamsStaySeparateTokens) {
    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The null and the string object 6 in the array are not streams and add no content.
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R null 5 0 R 6 0 R] >>");
    pdf.add(4, "<< /Length 14 >>\nstream\n0 0 m 10 0 l S\nendstream");
    // This stream stops in the middle of an operand list, so it sets a width and starts a path but
    // paints nothing. Only the stroke of the first stream arrives, still at width 1.
    pdf.add(5, "<< /Length 11 >>\nstream\n5 w 0 0 m 1\nendstream");
    pdf.add(6, "(not a stream)");
    pdf.table("/Size 7 /Root 1 0 R");
    const std::optional<File> file = File::open(pdf.bytes(), nullptr);
    RecordingSink sink;
    probe_page_content(*file, file->pages.front(), 1, sink);
    ASSERT_EQ(sink.paths.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.paths[0].line_width, 1);

    sample::PdfText joined;
    joined.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    joined.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    joined.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>");
    joined.add(4, "<< /Length 14 >>\nstream\n0 0 m 10 0 l S\nendstream");
    // The first stream ends in S and this one starts with 5. Run together without a separator they
    // would read as one word, S5, losing both the first stroke and the width.
    joined.add(5, "<< /Length 17 >>\nstream\n5 w 0 0 m 1 1 l S\nendstream");
    joined.table("/Size 6 /Root 1 0 R");
    const std::optional<File> two = File::open(joined.bytes(), nullptr);
    RecordingSink both;
    execute_page(*two, two->pages.front(), 1, both, {});
    ASSERT_EQ(both.paths.size(), 2u);
    EXPECT_DOUBLE_EQ(both.paths[1].line_width, 5);

    // A default Page has no contents to run, which must be harmless.
    Page blank;
    RecordingSink none;
    execute_page(*two, blank, 1, none, {});
    EXPECT_TRUE(none.paths.empty());
}

TEST(PdfInterpreter, SoftMaskGroupsRunClippedToTheirBox) {
    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog >>");
    // The box is given with its corners reversed. It has to be sorted to 0 0 10 20 before the mask
    // matrix doubles it to 0 0 20 40.
    pdf.add(2, "<< /Type /XObject /Subtype /Form /BBox [10 20 0 0] /Length 15 >>\nstream\n0 0 m 50 50 l S\nendstream");
    pdf.add(3, "<< /Type /XObject /Subtype /Form /Length 15 >>\nstream\n0 0 m 50 50 l S\nendstream");
    pdf.table("/Size 4 /Root 1 0 R");
    const std::optional<File> file = File::open(pdf.bytes(), nullptr);
    SoftMask boxed;
    boxed.group = file->object({2, 0});
    boxed.matrix = {2, 0, 0, 2, 0, 0};
    RecordingSink sink;
    execute_soft_mask_group(*file, boxed, sink);
    ASSERT_EQ(sink.paths.size(), 1u);
    ASSERT_EQ(sink.paths[0].clip.subpaths.size(), 1u);
    const std::vector<PathAnchor>& corners = sink.paths[0].clip.subpaths[0].anchors;
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_DOUBLE_EQ(corners[0].x, 0);
    EXPECT_DOUBLE_EQ(corners[0].y, 0);
    EXPECT_DOUBLE_EQ(corners[2].x, 20);
    EXPECT_DOUBLE_EQ(corners[2].y, 40);
    // The line keeps its full length, 50 times 2, although it leaves the box: the clip is handed
    // over beside the path and does not cut it.
    EXPECT_DOUBLE_EQ(sink.paths[0].path.subpaths[0].anchors[1].x, 100);

    // A form without a BBox runs unclipped.
    SoftMask open;
    open.group = file->object({3, 0});
    RecordingSink unclipped;
    execute_soft_mask_group(*file, open, unclipped);
    ASSERT_EQ(unclipped.paths.size(), 1u);
    EXPECT_TRUE(unclipped.paths[0].clip.subpaths.empty());

    // The group of a default SoftMask is not a stream, so nothing is run.
    SoftMask not_a_stream;
    RecordingSink nothing;
    execute_soft_mask_group(*file, not_a_stream, nothing);
    EXPECT_TRUE(nothing.paths.empty());
}

// Ghostscript's rewrite of a PostScript page keeps the painted geometry,
// colours and stroke settings.
TEST(PdfInterpreter, GhostscriptPagesPaintWhatTheProgramDrew) {
    const velmor::test::ScratchFolder folder("velmor-pdf-interpreter-gs");
    const std::filesystem::path path = folder / "paths.pdf";
    const std::string program =
        "<< /PageSize [300 400] >> setpagedevice "
        "newpath 20 20 moveto 280 20 lineto 150 200 lineto closepath 0.2 0.4 0.8 setrgbcolor fill "
        "newpath 10 300 moveto 290 300 lineto 4 setlinewidth [6 3] 0 setdash 1 0 0 setrgbcolor stroke showpage";
    // This needs the gs command on the machine. Its error output is merged into the text so that a
    // failed run shows its reason in the assertion.
    const auto gs = velmor::test::run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" +
                                              velmor::test::shell_quoted(path) + " -c '" + program + "' 2>&1");
    ASSERT_EQ(gs.status, 0) << gs.text;
    const std::optional<File> file = File::open(velmor::test::read_bytes(path), nullptr);
    ASSERT_TRUE(file.has_value());
    RecordingSink sink;
    execute_page(*file, file->pages.front(), 2, sink, {});
    ASSERT_EQ(sink.paths.size(), 2u);
    const PaintedPath& triangle = sink.paths[0];
    EXPECT_TRUE(triangle.fill);
    EXPECT_EQ(triangle.fill_paint.color, (RgbColor{51, 102, 204}));
    ASSERT_EQ(triangle.path.subpaths.size(), 1u);
    const std::optional<VectorPathBounds> bounds = triangle.path.bounds();
    ASSERT_TRUE(bounds.has_value());
    // Scale 2 turns x 20 to 280 into 40 to 560. With the flip on a page 400 high, y 200 becomes
    // 400 and y 20 becomes 760. The tolerance allows for coordinates rounded in the rewrite.
    EXPECT_NEAR(bounds->min_x, 40, 0.1);
    EXPECT_NEAR(bounds->max_x, 560, 0.1);
    EXPECT_NEAR(bounds->min_y, 400, 0.1);
    EXPECT_NEAR(bounds->max_y, 760, 0.1);
    const PaintedPath& line = sink.paths[1];
    EXPECT_TRUE(line.stroke);
    EXPECT_EQ(line.stroke_paint.color, (RgbColor{255, 0, 0}));
    // Width 4 and dash 6 3, doubled by the scale.
    EXPECT_NEAR(line.line_width, 8, 1e-6);
    ASSERT_EQ(line.dash.size(), 2u);
    EXPECT_NEAR(line.dash[0], 12, 1e-6);
    EXPECT_NEAR(line.dash[1], 6, 1e-6);
}

}  // namespace
}  // namespace velmor::pdf
