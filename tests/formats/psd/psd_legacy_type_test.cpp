// The legacy type tool block ("tySh"): faces, styles, lines and colour read
// from payloads built by the block's layout, joined into text with style and
// paragraph runs; and a PSD layer carrying one opens as a text layer.

#include "formats/psd/document_reader.h"
#include "formats/psd/text_engine_data.h"
#include "psd_layer_file_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using namespace testing;

// One entry of the face table. `mark` is the number by which a style refers to it, not its
// position in the table.
struct Face {
    std::int16_t mark = 1;
    std::string font = "";
    std::string family = "Helvetica";
    std::string style = "Bold Oblique";
};

// `mark` is what the characters of a line refer to, and `face` must match the mark of a Face.
// Size, tracking and leading are stored as 16.16 fixed point; a tracking of 0.05 is in units of
// the type size.
struct Style {
    std::int16_t mark = 7;
    std::int16_t face = 1;
    double size = 12.0;
    double tracking = 0.05;
    double leading = 0.0;
};

// The member order matters, since the tests fill lines by position: {u"x", 0, 7, 1} is alignment
// 0, style 7 and orientation 1.
struct Line {
    std::u16string text;
    std::int16_t alignment = 0;
    std::uint16_t style = 7;
    std::int16_t orientation = 0;
};

// The defaults give one face and one style that refer to each other and to a default Line, so a
// test needs to add only lines to get a readable block.
struct Block {
    std::vector<Face> faces{Face{}};
    std::vector<Style> styles{Style{}};
    std::vector<Line> lines;
    std::size_t style_offset = 0;  // bytes between the faces and the styles
    bool colour = true;
};

// Returns the stream so that calls can be nested. The inner call runs first, so fixed(fixed(out,
// a), b) writes a and then b.
Out& fixed(Out& out, double v) { return out.i32(static_cast<std::int32_t>(std::lround(v * 65536.0))); }

// One length byte, then the characters without padding. The length is cast to a byte, so `text`
// must stay within 255 bytes.
Out& pascal(Out& out, const std::string& text) { return out.u8(static_cast<std::uint8_t>(text.size())).key(text); }

// Writes the parts in the order the reader meets them: transform, faces, styles, text header,
// lines, colour. Nothing stores an offset to a later part, so a wrong size in one part shifts all
// that follow.
Bytes tysh(const Block& block) {
    Out out;
    out.u16(1).f64(1).f64(0).f64(0).f64(1).f64(5).f64(6);
    out.u16(6).u16(static_cast<std::uint16_t>(block.faces.size()));
    for (const Face& face : block.faces) {
        out.u16(static_cast<std::uint16_t>(face.mark)).u32(0);
        pascal(pascal(pascal(out, face.font), face.family), face.style);
        out.u16(0).u32(0);
    }
    out.bytes(Bytes(block.style_offset, 0));
    out.u16(static_cast<std::uint16_t>(block.styles.size()));
    for (const Style& style : block.styles) {
        out.u16(static_cast<std::uint16_t>(style.mark)).u16(static_cast<std::uint16_t>(style.face));
        fixed(fixed(out, style.size), style.tracking).u32(0);
        fixed(out, style.leading).u32(0).u8(0).u8(0);
    }
    // Counts UTF-16 units of the lines alone, without the breaks that joining adds: "ab" and "c"
    // give 3, although the joined text has 4.
    std::uint32_t characters = 0;
    for (const Line& line : block.lines) {
        characters += static_cast<std::uint32_t>(line.text.size());
    }
    out.u16(0).u32(0).u32(characters).u32(0).u32(0).u32(0).u32(0);
    out.u16(static_cast<std::uint16_t>(block.lines.size()));
    for (const Line& line : block.lines) {
        out.u32(static_cast<std::uint32_t>(line.text.size()));
        out.u16(static_cast<std::uint16_t>(line.orientation)).u16(static_cast<std::uint16_t>(line.alignment));
        // Each unit carries its own style mark. Here a whole line shares one.
        for (const char16_t unit : line.text) {
            out.u16(unit).u16(line.style);
        }
    }
    // Leaving this out ends the payload right after the last line. The final byte is the
    // anti-alias value, read back as 1.
    if (block.colour) {
        out.u16(0).u16(65535).u16(0).u16(0).u16(0).u8(1);
    }
    return out.b;
}

std::optional<LegacyTypeToolInfo> read(const Block& block) {
    return extract_legacy_type_tool(tysh(block), CmykColorConverter{});
}

TEST(PsdLegacyType, LinesJoinIntoTextWithStyleAndParagraphRuns) {
    const std::optional<LegacyTypeToolInfo> info = read({.lines = {{u"ab", -1}, {u"c", 5}}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text, "ab\nc");
    // Both lines use style 7, so their characters merge into one run, which also covers the line
    // break.
    ASSERT_EQ(info->style_runs.size(), 1u);
    EXPECT_EQ(info->style_runs[0].length, 4);
    ASSERT_EQ(info->paragraph_runs.size(), 2u);
    // A paragraph includes the break that ends it: "ab\n" is 0 to 3, and "c" starts at 3 with
    // length 1.
    EXPECT_EQ(std::pair(info->paragraph_runs[0].start, info->paragraph_runs[0].length), std::pair(0, 3));
    EXPECT_EQ(std::pair(info->paragraph_runs[1].start, info->paragraph_runs[1].length), std::pair(3, 1));
    EXPECT_EQ(info->paragraph_runs[0].justification, 1) << "alignment -1 is right";
    EXPECT_EQ(info->paragraph_runs[1].justification, 0) << "alignment 5 is left";
    EXPECT_EQ(info->color, (RgbColor{255, 0, 0}));
    EXPECT_EQ(info->anti_alias, 1);
    EXPECT_EQ(info->transform[4], 5.0);
    const PsdTextStyleRun& run = info->style_runs[0];
    EXPECT_EQ(run.font_family, "Helvetica");
    EXPECT_EQ(run.font_style, "Bold Oblique");
    EXPECT_TRUE(run.bold && run.italic);
    // 0.05 is stored as 3277/65536, slightly more than 0.05, so a plain multiplication by 1000
    // gives about 50.003. The exact 50 holds only if the parser rounds.
    EXPECT_EQ(run.tracking, 50.0);
    EXPECT_TRUE(run.auto_leading) << "a leading of 0";
    EXPECT_EQ(legacy_type_tool_anti_alias(info->anti_alias), 4);

    // A line ending in a return gets no second one; the last return goes.
    const std::optional<LegacyTypeToolInfo> returns = read({.lines = {{u"a\r"}, {u"b\r"}}});
    ASSERT_TRUE(returns);
    // The inner return becomes "\n", the same break that is added between lines without one.
    EXPECT_EQ(returns->text, "a\nb");
    EXPECT_TRUE(read({.lines = {{u"x", 0, 7, 1}}})->vertical);
}

TEST(PsdLegacyType, StylesAreFoundWhereFilesPutThemAndTheirValuesChecked) {
    // With two zero bytes in front, a reader looking straight after the faces finds a style count
    // of 0. It has to try again further on to find the real table.
    EXPECT_TRUE(read({.lines = {{u"x"}}, .style_offset = 2})) << "two bytes further on";
    // A style naming no face is taken only by the last attempt, with the first face.
    const std::optional<LegacyTypeToolInfo> orphan = read(
        {.faces = {{.mark = 3, .family = "Times", .style = "Regular"}}, .styles = {{.face = 9}}, .lines = {{u"x"}}});
    ASSERT_TRUE(orphan);
    // The style asks for face 9 but the only face has mark 3.
    EXPECT_EQ(orphan->style_runs[0].font_family, "Times");
    EXPECT_EQ(orphan->style_runs[0].font_style, "") << "a regular style name stays empty";

    struct Case {
        Style style;
        std::optional<double> size;  // none: refused
    };
    // Sizes above 0 and below 1 are raised to 1, while 0 itself is refused. The upper limit of
    // 8192 is inclusive. One bad size or tracking value refuses the whole block and not just its
    // style.
    for (const Case& c : std::vector<Case>{{{.size = 0.5}, 1.0},
                                           {{.size = 8192.0}, 8192.0},
                                           {{.size = 8192.5}, std::nullopt},
                                           {{.size = 0.0}, std::nullopt},
                                           {{.tracking = 11.0}, std::nullopt},
                                           {{.leading = 14.0}, 12.0}}) {
        const std::optional<LegacyTypeToolInfo> info = read({.styles = {c.style}, .lines = {{u"x"}}});
        ASSERT_EQ(info.has_value(), c.size.has_value()) << c.style.size << " " << c.style.tracking;
        if (info) {
            EXPECT_EQ(info->style_runs[0].font_size, *c.size);
        }
    }
    EXPECT_EQ(read({.styles = {{.leading = 14.0}}, .lines = {{u"x"}}})->style_runs[0].leading, 14.0);
    EXPECT_FALSE(read({.lines = {{u"x"}}, .colour = false})) << "cut inside the colour";
    EXPECT_FALSE(read({.lines = {}})) << "no text";
    // A style is present, but without any face there is nothing to fall back on.
    EXPECT_FALSE(read({.faces = {}, .lines = {{u"x"}}}));
}

TEST(PsdLegacyType, ALayerWithTheLegacyBlockOpensAsText) {
    RecordDraft record;
    record.bottom = 4;
    record.right = 4;
    // Complete channel data for the 4 by 4 layer, 16 samples each with -1 as transparency. The
    // layer could be shown as plain pixels, so the text entry checked below must come from the
    // block.
    record.channels = {raw_channel(-1, 16, 255), raw_channel(0, 16, 0), raw_channel(1, 16, 0), raw_channel(2, 16, 0)};
    record.name = "Old type";
    record.blocks = {{"tySh", tysh({.lines = {{u"Hello"}, {u"again"}}})}};
    FileDraft file;
    file.section = layer_section(layer_info_body({record}, false), false);
    const Document document = DocumentIo::read(file_bytes(file), {});
    const Layer& layer = document.layers().at(0);
    ASSERT_TRUE(layer.metadata().contains("velmor.text")) << "opened as a pixel layer";
    EXPECT_EQ(layer.metadata().at("velmor.text"), "Hello\nagain");
}

}  // namespace
}  // namespace velmor::psd
