// Forms, graphics-state dictionaries and soft masks through the content
// interpreter: ExtGState entries, transparency groups and their events,
// soft masks registered once and opened and closed in balanced pairs,
// form resources and bounding boxes, nesting limits and the saved states
// a form leaves behind.

#include "pdf_recording_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::run_with_resources;
using sample::stream_object;

// /M1 and /M1b hold the same mask in differently written dictionaries, /M1c has another backdrop
// and no /S, and /Bad has a number in place of the group. The soft-mask rows below depend on these
// differences.
const std::string kResources =
    "<< /ExtGState << "
    "/Alpha << /CA 1.5 /ca 0.25 /BM [/Unknown /Multiply] /LW 3 /LC 2 /LJ 7 /ML 2 >> "
    "/M1 << /SMask << /S /Luminosity /G 2 0 R /BC [0.5] >> >> "
    "/M1b << /Type /ExtGState /SMask << /S /Luminosity /G 2 0 R /BC [0.5] >> >> "
    "/M1c << /SMask << /G 2 0 R /BC [1] >> >> "
    "/M2 << /SMask << /S /Alpha /G 12 0 R /TR /Identity >> >> "
    "/None << /SMask /None >> /Bad << /SMask << /G 3 >> >> "
    "/Half << /ca 0.5 >> /Mul << /BM /Multiply >> /Font << /Font [13 0 R 12] >> >> "
    "/XObject << /Fm 3 0 R /Self 4 0 R /PS 5 0 R /Three 6 0 R /Boxed 7 0 R /Text 8 0 R "
    "/Outer 9 0 R /Inner 10 0 R /Unbalanced 11 0 R /Iso 14 0 R >> "
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// The first entry is object 2, because kResources points at these by number. Add a new object at
// the end, or those references shift to the wrong forms.
const std::vector<std::string> kObjects = {
    // 2: a mask group in gray, 3: a transparency group, 4: a form that draws itself.
    stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0] "
                  "/Group << /S /Transparency /CS /DeviceGray >>",
                  "0 g 0 0 10 10 re f"),
    stream_object("/Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>", "0 0 m 1 0 l 1 1 l f"),
    stream_object("/Subtype /Form", "0 0 m 1 1 l S /Self Do"),
    // 5: a PostScript form, 6: a box of three numbers, 7: a box, 8: text with the caller's font.
    stream_object("/Subtype /PS", "0 0 m 1 1 l S"),
    stream_object("/Subtype /Form /BBox [0 0 50]", "0 0 m 5 5 l S"),
    stream_object("/Subtype /Form /BBox [50 40 0 0] /Matrix [1 0 0 1 10 0]", "0 0 m 5 5 l S"),
    stream_object("/Subtype /Form", "BT /F1 10 Tf (Hi) Tj ET"),
    // 9: a group that sets another mask and draws a group; 10: that group.
    stream_object("/Subtype /Form /Group << /S /Transparency >>", "/M2 gs /Inner Do 0 0 m 1 1 l S"),
    stream_object("/Subtype /Form /Group << /S /Transparency >>", "0 0 m 1 1 l S"),
    // 11: restores more states than it saved; 12: an alpha mask group; 13: a font; 14: an isolated group.
    stream_object("/Subtype /Form", "Q Q"),
    stream_object("/Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    stream_object("/Subtype /Form /Group << /S /Transparency /I true >>", "0 0 m 1 1 l S"),
};

sample::ContentRun run(const std::string& content) { return run_with_resources(kResources, content, kObjects); }

constexpr const char* kStroke = " 0 0 m 1 1 l S";

TEST(PdfForms, ExtGStateEntriesApply) {
    // /CA 1.5 is cut to 1 and the unknown join 7 leaves the default 0. The font entry is applied
    // twice to show that its notice is reported once.
    const sample::ContentRun result = run(std::string("/Alpha gs") + kStroke + " /Font gs /Font gs");
    ASSERT_EQ(result.sink.paths.size(), 1u);
    const PaintedPath& path = result.sink.paths[0];
    EXPECT_DOUBLE_EQ(path.stroke_paint.alpha, 1);
    EXPECT_DOUBLE_EQ(path.fill_paint.alpha, 0.25);
    EXPECT_EQ(path.blend_mode, BlendMode::normal);  // only the array's first name counts
    EXPECT_DOUBLE_EQ(path.line_width, 3);
    EXPECT_EQ(path.line_cap, 2);
    EXPECT_EQ(path.line_join, 0);
    EXPECT_DOUBLE_EQ(path.miter_limit, 2);
    EXPECT_EQ(result.sink.notices,
              std::vector<std::string>{
                  "A PDF graphics state set a font directly; that text may be positioned differently."});
    // A name absent from the resources is ignored, so the Multiply set just before stays in force.
    EXPECT_EQ(run(std::string("/Mul gs /Missing gs") + kStroke).sink.paths[0].blend_mode, BlendMode::multiply);
}

TEST(PdfForms, BlendModeNames) {
    // Names are matched by exact case: the lower-case multiply falls back to normal, as Compatible
    // does.
    const struct {
        const char* name;
        BlendMode mode;
    } cases[] = {
        {"Multiply", BlendMode::multiply},     {"Screen", BlendMode::screen},
        {"Overlay", BlendMode::overlay},       {"Darken", BlendMode::darken},
        {"Lighten", BlendMode::lighten},       {"ColorDodge", BlendMode::color_dodge},
        {"ColorBurn", BlendMode::color_burn},  {"HardLight", BlendMode::hard_light},
        {"SoftLight", BlendMode::soft_light},  {"Difference", BlendMode::difference},
        {"Exclusion", BlendMode::exclusion},   {"Hue", BlendMode::hue},
        {"Saturation", BlendMode::saturation}, {"Color", BlendMode::color},
        {"Luminosity", BlendMode::luminosity}, {"Normal", BlendMode::normal},
        {"Compatible", BlendMode::normal},     {"multiply", BlendMode::normal},
    };
    for (const auto& c : cases) {
        const sample::ContentRun result = run_with_resources(
            std::string("<< /ExtGState << /B << /BM /") + c.name + " >> >> >>", std::string("/B gs") + kStroke);
        ASSERT_EQ(result.sink.paths.size(), 1u) << c.name;
        EXPECT_EQ(result.sink.paths[0].blend_mode, c.mode) << c.name;
    }
}

TEST(PdfForms, SoftMasksOpenAndCloseInPairs) {
    // A mask opens just before the first path painted under it, so setting one without painting
    // yields nothing. In the q and Q row, Q drops the mask, and the later /M1 counts as a second
    // entry although its dictionary is the same.
    const struct {
        std::string label;
        std::string content;
        std::vector<std::string> events;
        std::size_t masks;
    } cases[] = {
        {"one mask for two paths", std::string("/M1 gs") + kStroke + kStroke,
         {"mask+", "path", "path", "mask-"}, 1},
        {"the same mask again is one entry", std::string("/M1 gs") + kStroke + " /M1b gs" + kStroke,
         {"mask+", "path", "path", "mask-"}, 1},
        {"another backdrop is another mask", std::string("/M1 gs") + kStroke + " /M1c gs" + kStroke,
         {"mask+", "path", "mask-", "mask+", "path", "mask-"}, 2},
        {"SMask None ends the mask at the next path", std::string("/M1 gs") + kStroke + " /None gs" + kStroke,
         {"mask+", "path", "mask-", "path"}, 1},
        {"a group that is no stream clears the mask", std::string("/M1 gs /Bad gs") + kStroke, {"path"}, 0},
        {"q and Q restore the mask", std::string("q /M1 gs") + kStroke + " Q" + kStroke + " /M1 gs" + kStroke,
         {"mask+", "path", "mask-", "path", "mask+", "path", "mask-"}, 2},
        {"an unused mask is never begun", "/M1 gs", {}, 0},
    };
    // No operator closes a mask still in force at the end of the content, so the last mask- in
    // such rows comes from the interpreter finishing its run.
    for (const auto& c : cases) {
        const sample::ContentRun result = run(c.content);
        EXPECT_EQ(result.sink.events, c.events) << c.label;
        EXPECT_EQ(result.sink.masks.size(), c.masks) << c.label;
    }

    // The current matrix doubles and object 2 doubles again, giving a = 4. Object 12 has no matrix
    // of its own, so the second mask keeps a = 2.
    const sample::ContentRun masked = run(std::string("2 0 0 2 0 0 cm /M1 gs") + kStroke + " /M2 gs" + kStroke);
    ASSERT_EQ(masked.sink.masks.size(), 2u);
    const SoftMask& luminosity = masked.sink.masks[0];
    EXPECT_TRUE(luminosity.luminosity);
    // The backdrop passes through 8-bit colour: 0.5 * 255 = 127.5 rounds to 128, hence 128 / 255
    // instead of 0.5.
    EXPECT_NEAR(luminosity.backdrop, 128.0 / 255, 1e-12);
    EXPECT_FALSE(luminosity.has_transfer);
    EXPECT_DOUBLE_EQ(luminosity.matrix.a, 4);  // the group's matrix under the current one
    // Compares addresses, so the mask has to refer to the stream held by the run's file and not to
    // a copy.
    EXPECT_EQ(luminosity.group.stream(), masked.file->object({2, 0}).stream());
    EXPECT_FALSE(masked.sink.masks[1].luminosity);
    EXPECT_DOUBLE_EQ(masked.sink.masks[1].backdrop, 0);
    EXPECT_DOUBLE_EQ(masked.sink.masks[1].matrix.a, 2);
}

TEST(PdfForms, TransparencyGroupsCarryBlendOpacityAndMask) {
    // Opacity and blend mode belong to the group as a whole. Inside it the path starts again from
    // alpha 1 and normal; applying 0.5 to both would leave 0.5 * 0.5 = 0.25.
    const sample::ContentRun half = run("/Half gs /Mul gs /Fm Do");
    EXPECT_EQ(half.sink.events, (std::vector<std::string>{"group+", "path", "group-"}));
    ASSERT_EQ(half.sink.groups.size(), 1u);
    EXPECT_DOUBLE_EQ(half.sink.groups[0].opacity, 0.5);
    EXPECT_EQ(half.sink.groups[0].blend_mode, BlendMode::multiply);
    EXPECT_FALSE(half.sink.groups[0].isolated);
    EXPECT_DOUBLE_EQ(half.sink.paths[0].fill_paint.alpha, 1);
    EXPECT_EQ(half.sink.paths[0].blend_mode, BlendMode::normal);

    // With alpha 1, normal blending and no mask, the group of object 3 needs no events and its
    // path goes straight to the page. An isolated group is still announced in the same state.
    EXPECT_EQ(run("/Fm Do").sink.events, std::vector<std::string>{"path"});
    const sample::ContentRun isolated = run("/Iso Do");
    ASSERT_EQ(isolated.sink.groups.size(), 1u);
    EXPECT_TRUE(isolated.sink.groups[0].isolated);

    // The mask in force is begun before the group and stays open after it.
    const sample::ContentRun nested = run(std::string("/M1 gs /Outer Do") + kStroke);
    // Inside the outer group, /M2 opens for the inner group, stays open for the outer group's own
    // stroke and closes before group-, so the pairs nest. The inner path opens no mask, since the
    // mask acts on the inner group as a whole.
    EXPECT_EQ(nested.sink.events, (std::vector<std::string>{"mask+", "group+", "mask+", "group+", "path", "group-",
                                                             "path", "mask-", "group-", "path", "mask-"}));
    ASSERT_EQ(nested.sink.groups.size(), 2u);
    EXPECT_TRUE(nested.sink.groups[0].soft_masked);
    EXPECT_TRUE(nested.sink.groups[1].soft_masked);
}

TEST(PdfForms, FormsRunWithTheirBoxAndResources) {
    // The box [50 40 0 0] gives its corners in reverse. It is put in order and moved 10 to the
    // right by the form matrix, so the clip runs from (10, 0) to (60, 40).
    const sample::ContentRun boxed = run("/Boxed Do");
    ASSERT_EQ(boxed.sink.paths.size(), 1u);
    const VectorPath& clip = boxed.sink.paths[0].clip;
    ASSERT_EQ(clip.subpaths.size(), 1u);
    EXPECT_DOUBLE_EQ(clip.subpaths[0].anchors[0].x, 10);  // the box's low corner under the form matrix
    EXPECT_DOUBLE_EQ(clip.subpaths[0].anchors[2].x, 60);
    EXPECT_DOUBLE_EQ(clip.subpaths[0].anchors[2].y, 40);
    // The clip ends with the form.
    const sample::ContentRun after = run(std::string("/Boxed Do") + kStroke);
    EXPECT_TRUE(after.sink.paths[1].clip.subpaths.empty());

    // A box of three numbers is dropped, yet the form is still drawn, now without a clip.
    EXPECT_TRUE(run("/Three Do").sink.paths[0].clip.subpaths.empty());
    // None of these names leads to a form that can be drawn: one is a PostScript object, one is
    // absent and one is a font.
    EXPECT_TRUE(run("/PS Do /Missing Do /F1 Do").sink.events.empty());
    // Object 8 has no resources of its own, so /F1 is found in those of its caller.
    EXPECT_EQ(run("/Text Do").sink.text_of_runs(), std::vector<std::string>{"Hi"});
}

TEST(PdfForms, ASelfDrawingFormStopsAtTwelveLevels) {
    // Each level strokes one path before it calls itself, so the path count equals the depth
    // reached: 12 paths, then one notice for the thirteenth call.
    const sample::ContentRun result = run("/Self Do");
    EXPECT_EQ(result.sink.paths.size(), 12u);
    EXPECT_EQ(result.sink.notices, std::vector<std::string>{"A PDF form was nested too deeply and was skipped."});
}

TEST(PdfForms, AFormCannotRestoreItsCallersStates) {
    // q saves red and the page turns green; the form's two Q operators must not take that saved
    // state away. The page's own Q then brings red back.
    const sample::ContentRun result = run("1 0 0 rg q 0 1 0 rg /Unbalanced Do Q 0 0 m 1 0 l 1 1 l f");
    ASSERT_EQ(result.sink.paths.size(), 1u);
    EXPECT_EQ(result.sink.paths[0].fill_paint.color, (RgbColor{255, 0, 0}));
}

}  // namespace
}  // namespace velmor::pdf
