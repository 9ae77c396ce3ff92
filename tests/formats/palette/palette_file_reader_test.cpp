/*
 * Checks palette reading from bytes, from files and from a document, by building small files in
 * memory and comparing the colours, names, transparent index or error text that come back. The
 * helpers at the top append big- or little-endian fields to a byte vector, and format builders
 * stack them into ASE, ACO, ACT and RIFF files whose stated counts can differ from their contents.
 * Most tests pass the result through read_palette_bytes, which picks the format from the bytes, so
 * a test covers detection and decoding together. The builders share no state, but header, blocks
 * and chunks must be appended in file order.
 */
#include "formats/palette/palette_file_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "formats/palette/palette_file_reader_p.h"
#include "support/scratch_folder.h"

namespace velmor::palette_io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain literal converts to a string_view that stops at its first NUL, so inputs with NUL bytes
// are passed with an explicit length, such as 6 for "ASEF\0\1".
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes a 32-bit value so that callers can pass sizes and halves of longer fields without casts.
// The narrowing keeps the low 16 bits and drops the rest: 0x12345 is written as 23 45.
void put_be16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// High half first, then low half, so 0x00010000 becomes 00 01 00 00.
void put_be32(Bytes& out, std::uint32_t value) {
    put_be16(out, value >> 16);
    put_be16(out, value & 0xFFFF);
}

void put_le16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first here, the reverse of put_be32. RIFF sizes use this order, so a size of 8
// is written as 08 00 00 00.
void put_le32(Bytes& out, std::uint32_t value) {
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Returns the message, or "no error" on success, so a table of cases can compare plain strings. An
// exception of another type is not caught here and fails the test that called it.
std::string error_of(const Bytes& bytes) {
    try {
        (void)read_palette_bytes(bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// One ASE colour entry block: a one-letter name, the model and its values.
void put_ase_color(Bytes& out, std::string_view model, std::vector<float> values) {
    Bytes body;
    // Names are counted in 16-bit code units including the closing zero, so the one letter and its
    // terminator make 2.
    put_be16(body, 2);
    put_be16(body, 'a');
    put_be16(body, 0);
    put_text(body, model);
    for (const float value : values) {
        put_be32(body, std::bit_cast<std::uint32_t>(value));
    }
    // The colour type closes the body after the values. A block with n values therefore has a body
    // of 12 + 4n bytes: 24 for RGB and 16 for Gray.
    put_be16(body, 2);
    put_be16(out, 1);
    // The length covers the body alone, not the 6 bytes of type and length before it, which is why
    // the body is built in its own vector first.
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// The block count is whatever the caller states, and nothing ties it to the blocks appended later.
// Tests use that to claim more or fewer blocks than follow. The header is 12 bytes, so the first
// block starts at offset 12.
Bytes ase_header(std::uint32_t blocks) {
    Bytes out;
    put_text(out, "ASEF");
    put_be32(out, 0x00010000);
    put_be32(out, blocks);
    return out;
}

// One swatch as stored: a colour space number and four 16-bit values whose meaning depends on the
// space. Unused values are still written, so an entry takes 10 bytes in both versions.
struct AcoEntry {
    std::uint16_t space;
    std::uint16_t w, x, y, z;
};

Bytes aco_file(std::uint16_t version, const std::vector<AcoEntry>& entries) {
    Bytes out;
    put_be16(out, version);
    put_be16(out, static_cast<std::uint32_t>(entries.size()));
    for (const AcoEntry& e : entries) {
        for (const std::uint16_t v : {e.space, e.w, e.x, e.y, e.z}) {
            put_be16(out, v);
        }
        // Version 2 adds a 32-bit name length and the name to each entry. With one letter and a
        // terminator that is 8 more bytes, so an entry takes 18 bytes instead of 10.
        if (version == 2) {
            put_be32(out, 2);
            put_be16(out, 'n');
            put_be16(out, 0);
        }
    }
    return out;
}

// Entry i is (i, 255 - i, 7), so a colour read from the wrong position shows up. The size must be
// at least 768, because the loop writes up to offset 767 without checking. The count and
// transparent index are stored only when the size is 772; at other sizes they are ignored.
Bytes act_file(std::size_t size, std::uint16_t count, std::uint16_t transparent) {
    Bytes out(size, 0);
    for (std::size_t i = 0; i < 256; ++i) {
        out[3 * i] = static_cast<std::uint8_t>(i);
        out[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        out[3 * i + 2] = 7;
    }
    if (size == 772) {
        out[768] = static_cast<std::uint8_t>(count >> 8);
        out[769] = static_cast<std::uint8_t>(count);
        out[770] = static_cast<std::uint8_t>(transparent >> 8);
        out[771] = static_cast<std::uint8_t>(transparent);
    }
    return out;
}

// RIFF PAL holding the chunks in order, each padded to an even size.
Bytes riff_file(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes out;
    put_text(out, "RIFF");
    // The overall RIFF size stays 0. Files built this way are still expected to read, so the tests
    // also show that the reader does not depend on this field.
    put_le32(out, 0);
    put_text(out, "PAL ");
    for (const auto& [id, payload] : chunks) {
        put_text(out, id);
        put_le32(out, static_cast<std::uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        // The pad byte is not part of the stated chunk size. A reader that steps by the size alone
        // would land one byte early after an odd chunk.
        if (payload.size() % 2 == 1) {
            out.push_back(0);
        }
    }
    return out;
}

// The stated count and the number of entries really written are separate, so a test can claim 3
// colours and supply 2. Entry i is (10 + i, 20 + i, 30 + i) plus a fourth byte of 0, which the
// expected colours leave out.
Bytes riff_data(std::uint16_t count, std::size_t entries) {
    Bytes payload;
    put_le16(payload, 0x0300);
    put_le16(payload, count);
    for (std::size_t i = 0; i < entries; ++i) {
        payload.insert(payload.end(), {static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(20 + i),
                                       static_cast<std::uint8_t>(30 + i), 0});
    }
    return payload;
}

std::string repeated_lines(std::string_view line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

// Pins the exact message for each refused input, so a change in the order of the checks shows up
// even when the file is still refused. The broken binary files are built first, because each needs
// bytes changed after a valid file has been made.
TEST(PaletteFileReader, RefusesWhatNoReaderTakes) {
    Bytes ase_lab = ase_header(1);
    put_ase_color(ase_lab, "LAB ", {50.0f, 0.0f, 0.0f});
    Bytes ase_short_value = ase_header(1);
    put_ase_color(ase_short_value, "RGB ", {1.0f, 1.0f, 1.0f});
    // The file has 12 header bytes, 6 block header bytes and a 24-byte body, 42 in all. Dropping 6
    // removes the colour type and the third float, so two of the three RGB values remain.
    ase_short_value.resize(ase_short_value.size() - 6);  // the block length still claims the values
    ase_short_value[15] = 0;                              // so shrink the stated length to what is left
    ase_short_value[16] = 0;
    ase_short_value[17] = 0;
    Bytes ase_long_block = ase_header(1);
    put_be16(ase_long_block, 1);
    // The block claims 100 bytes but 2 follow, so it is the block length itself that runs past the
    // end of the file.
    put_be32(ase_long_block, 100);
    put_be16(ase_long_block, 0);
    Bytes ase_name_past_end = ase_header(1);
    put_be16(ase_name_past_end, 1);
    // Here the block length of 4 is true, and the fault lies inside: the name claims 50 code
    // units, or 100 bytes, where 2 remain.
    put_be32(ase_name_past_end, 4);
    put_be16(ase_name_past_end, 50);
    put_be16(ase_name_past_end, 0);
    // All 257 blocks are present and well formed, so the limit of 256 colours is the one thing
    // that can refuse this file.
    Bytes ase_too_many = ase_header(257);
    for (int i = 0; i < 257; ++i) {
        put_ase_color(ase_too_many, "Gray", {0.5f});
    }
    Bytes aco_v2_name = aco_file(2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    // Offset 4 skips the version and count, 10 the colour, and 3 reaches the low byte of the
    // big-endian name length. Forty units need 80 bytes, twice the size of the whole 40-byte file.
    aco_v2_name[4 + 10 + 3] = 40;  // the first name claims 40 code units
    Bytes aco_v2_short = aco_file(2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    // Keeps the header, the whole first entry and 7 of the 10 colour bytes of the second, so the
    // cut falls inside a fixed-size field and not inside a name.
    aco_v2_short.resize(4 + 18 + 7);

    // The wording separates two kinds of damage: a fixed field cut short gives the general
    // truncation message, while a stated length that runs past the end gives one naming the
    // format. An overlong hex list differs from the other formats too: 300 lines are not
    // recognized as a palette at all, where 257 GIMP colours get the message about the limit.
    const struct {
        const char* label;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "Palette file is empty"},
        {"one byte", text_bytes("x"), "Unrecognized palette file format"},
        {"blank lines", text_bytes("\n  \n\t\n\n"), "Unrecognized palette file format"},
        {"300 hex lines", text_bytes(repeated_lines("#a0b0c0\n", 300)), "Unrecognized palette file format"},
        {"two number signs", text_bytes("##ff8800\n"), "Unrecognized palette file format"},
        {"hex of 7 digits", text_bytes("ff88001\n"), "Unrecognized palette file format"},
        {"short ASEF", text_bytes(std::string_view("ASEF\0\1", 6)), "Palette file is truncated"},
        {"ASEF header cut", text_bytes(std::string_view("ASEF\0\1\0\0\0\0", 10)), "Palette file is truncated"},
        {"JASC space after signature", text_bytes("JASC-PAL \r\n0100\r\n1\r\n0 0 0\r\n"), "JASC PAL header is invalid"},
        {"JASC count 0", text_bytes("JASC-PAL\r\n0100\r\n0\r\n"), "JASC PAL header is invalid"},
        {"JASC count 257", text_bytes("JASC-PAL\r\n0100\r\n257\r\n0 0 0\r\n"), "JASC PAL header is invalid"},
        {"JASC carriage returns only", text_bytes("JASC-PAL\r0100\r1\r0 0 0\r"), "Not a JASC PAL file"},
        {"JASC without count", text_bytes("JASC-PAL\n0100\n"), "Not a JASC PAL file"},
        {"JASC value 256", text_bytes("JASC-PAL\n0100\n1\n0 256 0\n"), "JASC PAL color entry is invalid"},
        {"JASC value -1", text_bytes("JASC-PAL\n0100\n1\n0 -1 0\n"), "JASC PAL color entry is invalid"},
        {"JASC missing value", text_bytes("JASC-PAL\n0100\n2\n0 0 0\n1 2\n"), "JASC PAL color entry is invalid"},
        {"GIMP without colours", text_bytes("GIMP Palette\nName: x\n# note\n"),
         "Palette file does not contain any colors"},
        {"GIMP carriage returns only", text_bytes("GIMP Palette\rName: x\r1 2 3\r"),
         "Palette file does not contain any colors"},
        {"GIMP 256", text_bytes("GIMP Palette\n256 0 0\n"), "GIMP palette color entry is invalid"},
        {"GIMP -1", text_bytes("GIMP Palette\n-1 0 0\n"), "GIMP palette color entry is invalid"},
        {"GIMP two values", text_bytes("GIMP Palette\n1 2\n"), "GIMP palette color entry is invalid"},
        {"GIMP long name", text_bytes("GIMP Palette\n1 2 3 " + std::string(4097, 'n') + "\n"),
         "Palette color name is invalid"},
        {"GIMP NUL in name", text_bytes(std::string_view("GIMP Palette\n1 2 3 a\0b\n", 23)),
         "Palette color name is invalid"},
        {"GIMP long palette name", text_bytes("GIMP Palette\nName: " + std::string(4097, 'n') + "\n1 2 3\n"),
         "Palette name is invalid"},
        {"GIMP NUL in palette name", text_bytes(std::string_view("GIMP Palette\nName: a\0b\n1 2 3\n", 29)),
         "Palette name is invalid"},
        {"GIMP 257 colours", text_bytes("GIMP Palette\n" + repeated_lines("1 2 3\n", 257)),
         "Palette file has more than 256 colors"},
        {"RIFF under 24 bytes", text_bytes(std::string_view("RIFF\0\0\0\0PAL data", 16)), "Not a RIFF PAL file"},
        {"RIFF without PAL", text_bytes(std::string_view("RIFF\0\0\0\0WAVEdata\4\0\0\0\0\0\0\0", 24)),
         "Not a RIFF PAL file"},
        {"RIFF only LIST", riff_file({{"LIST", Bytes(9, 1)}}), "PAL file does not contain a data chunk"},
        {"RIFF chunk too large", [] {
             Bytes b = riff_file({{"data", riff_data(1, 1)}});
             // Offset 16 is the low byte of the data chunk's size, after 12 bytes of RIFF header
             // and the 4-byte id. It changes the stated size from 8 to 200.
             b[16] = 200;
             return b;
         }(),
         "PAL data chunk is truncated"},
        {"RIFF data under 4", riff_file({{"data", Bytes(2, 0)}, {"LIST", Bytes(6, 0)}}), "PAL data chunk is too short"},
        {"RIFF count 0", riff_file({{"data", riff_data(0, 1)}}), "PAL color count is invalid"},
        {"RIFF entries past chunk", riff_file({{"data", riff_data(3, 2)}}), "PAL color count is invalid"},
        {"RIFF 257 colours", riff_file({{"data", riff_data(257, 257)}}), "Palette file has more than 256 colors"},
        {"ASE Lab only", ase_lab, "Palette file does not contain any colors"},
        {"ASE no blocks", ase_header(0), "Palette file does not contain any colors"},
        {"ASE block past end", ase_long_block, "Adobe swatch exchange file is truncated"},
        {"ASE name past end", ase_name_past_end, "Adobe swatch exchange file is truncated"},
        {"ASE value past end", ase_short_value, "Palette file is truncated"},
        {"ASE 257 colours", ase_too_many, "Palette file has more than 256 colors"},
        {"ACO only unsupported spaces", aco_file(1, {{7, 1, 2, 3, 0}, {1, 1, 2, 3, 0}}),
         "Palette file does not contain any colors"},
        {"ACO version 2 name past end", aco_v2_name, "Adobe color swatch file is truncated"},
        {"ACO version 2 entry cut", aco_v2_short, "Palette file is truncated"},
    };
    for (const auto& c : cases) {
        // The label is printed on a mismatch, since the loop gives every failure the same source
        // line.
        EXPECT_EQ(error_of(c.bytes), c.message) << c.label;
    }
}

// Calls the two readers directly, so their own checks are reached without going through format
// detection.
TEST(PaletteFileReader, AcoAndActReadersCheckTheirOwnFraming) {
    const auto aco_error = [](const Bytes& bytes) {
        try {
            (void)read_aco(bytes);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(aco_error(Bytes{0}), "Palette file is truncated");
    // Version 3 is refused before the count matters; the next case has a valid version but half a
    // count.
    EXPECT_EQ(aco_error(Bytes{0, 3, 0, 1}), "Not an Adobe color swatch file");
    EXPECT_EQ(aco_error(Bytes{0, 1, 0}), "Palette file is truncated");
    EXPECT_EQ(aco_error(Bytes{0, 1, 0, 0}), "Adobe color swatch count is invalid");
    // The bytes 1, 1 are a count of 257, one above the limit. The case before it covers the lower
    // end, 0.
    EXPECT_EQ(aco_error(Bytes{0, 1, 1, 1}), "Adobe color swatch count is invalid");
    // One entry is promised, but 2 of its 10 bytes are there.
    EXPECT_EQ(aco_error(Bytes{0, 1, 0, 1, 0, 0}), "Palette file is truncated");
    // 770 lies between the two table sizes, 768 and 772, and must not be read as a table with half
    // a trailer.
    EXPECT_THROW((void)read_act(Bytes(770, 0)), std::runtime_error);
}

TEST(PaletteFileReader, HexListsTakeSixOrEightDigits) {
    const PaletteFileData data = read_palette_bytes(text_bytes("  #FF8800 \r\n\nff8800cc\n\t#123456"));
    // The second colour comes from eight digits, ff8800cc, whose last two are dropped. Blank
    // lines, surrounding spaces and tabs, the optional number sign and a missing final newline
    // make no difference.
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{255, 136, 0}, {255, 136, 0}, {0x12, 0x34, 0x56}}));
    EXPECT_FALSE(data.transparent_index);
    EXPECT_TRUE(data.name.empty());
    EXPECT_TRUE(data.names.empty());
    // The longest list allowed; the 300-line list among the refused inputs lies beyond it.
    EXPECT_EQ(read_palette_bytes(text_bytes(repeated_lines("0a0b0c\n", 256))).colors.size(), 256U);
}

TEST(PaletteFileReader, JascReadsNumbersAcrossLines) {
    const PaletteFileData data =
        read_palette_bytes(text_bytes("JASC-PAL\r\n0100\r\n3\r\n255 0 0 255\r\n0 255\n0 1 2\r\n trailing words"));
    // Numbers are taken three at a time whatever the line breaks: 255 0 0, then 255 from the same
    // line with 0 255 from the next, then 0 1 2. Reading stops at the stated 3 colours, so the
    // trailing words are not parsed.
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{255, 0, 0}, {255, 0, 255}, {0, 1, 2}}));
    EXPECT_TRUE(data.names.empty());
    // The version line is not examined.
    EXPECT_EQ(read_palette_bytes(text_bytes("JASC-PAL\n\n1\n+7 8 9")).colors, (std::vector<RgbColor>{{7, 8, 9}}));
}

TEST(PaletteFileReader, GimpReadsNamesAndThePaletteName) {
    const PaletteFileData data = read_palette_bytes(
        text_bytes("GIMP Palette\r\nName:   Sunset  \r\nColumns: 4\n# a comment\n\n"
                   "255 128 0\tDeep orange \n  0 0 0\n12 34 56   Ink blue\nName: Dusk\n"));
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{255, 128, 0}, {0, 0, 0}, {12, 34, 56}}));
    // The list stays parallel to the colours: an entry without a name gives an empty string rather
    // than being left out.
    EXPECT_EQ(data.names, (std::vector<std::string>{"Deep orange", "", "Ink blue"}));
    EXPECT_EQ(data.name, "Dusk");  // a later name line replaces an earlier one
    EXPECT_EQ(read_palette_bytes(text_bytes("GIMP Palette\nName:   Sunset \t\n1 2 3\n")).name, "Sunset");
    // 4096 bytes is the longest name accepted; the refused inputs include one of 4097.
    const std::string longest(4096, 'n');
    EXPECT_EQ(read_palette_bytes(text_bytes("GIMP Palette\n1 2 3 " + longest)).names.front(), longest);
}

TEST(PaletteFileReader, RiffSkipsOtherChunks) {
    // The LIST payload has 5 bytes and so is padded to 6, which means the data chunk is found only
    // if the pad byte is skipped. The data chunk holds 3 entries but states 2, and the count
    // decides.
    const PaletteFileData data = read_palette_bytes(riff_file({{"LIST", Bytes(5, 9)}, {"data", riff_data(2, 3)}}));
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{10, 20, 30}, {11, 21, 31}}));
}

TEST(PaletteFileReader, AseConvertsEachModel) {
    // The count of 6 covers the group start and the unsupported LAB block as well as the four
    // colours that are read. The seventh block must therefore stay unread.
    Bytes bytes = ase_header(6);
    put_be16(bytes, 0xC001);  // group start, skipped whole
    put_be32(bytes, 4);
    put_be32(bytes, 0xFFFFFFFF);
    put_ase_color(bytes, "RGB ", {1.0f, 0.998f, -0.5f});
    put_ase_color(bytes, "Gray", {0.5f});
    put_ase_color(bytes, "LAB ", {50.0f, 0.0f, 0.0f});
    put_ase_color(bytes, "CMYK", {0.0f, 1.0f, 1.0f, 0.0f});
    // The bit pattern is a NaN, which must come out as 0. The 2.0 after it is held to 1.0 and
    // gives 255.
    put_ase_color(bytes, "RGB ", {std::bit_cast<float>(0x7FC00000U), 2.0f, 0.0f});
    put_ase_color(bytes, "RGB ", {0.1f, 0.2f, 0.3f});  // beyond the block count
    // The expected colour comes from the working space itself, so the test does not fix the
    // numbers of the conversion. It does fix the scaling: file values from 0 to 1 become
    // percentages from 0 to 100.
    const RgbColor red_ink = working_cmyk_space()->rgb_from_cmyk(CmykPercent{0.0, 100.0, 100.0, 0.0});
    // Values are limited to the range 0 to 1 and rounded: 0.998 * 255 is 254.49 and gives 254,
    // -0.5 gives 0, and 0.5 * 255 is 127.5 and gives 128. LAB adds no colour, which leaves four.
    EXPECT_EQ(read_palette_bytes(bytes).colors,
              (std::vector<RgbColor>{{255, 254, 0}, {128, 128, 128}, red_ink, {0, 255, 0}}));
    // A block header that does not fit ends reading quietly.
    Bytes cut = ase_header(3);
    put_ase_color(cut, "Gray", {1.0f});
    // Three bytes are too few for the 6-byte block header, although the count promises two more
    // blocks. The colour already read is kept.
    put_text(cut, "abc");
    EXPECT_EQ(read_palette_bytes(cut).colors, (std::vector<RgbColor>{{255, 255, 255}}));
}

TEST(PaletteFileReader, AseFileWrittenByOtherSoftware) {
    std::ifstream in(VELMOR_TEST_DATA_DIR "/palette/ase-utils-test.ase", std::ios::binary);
    ASSERT_TRUE(in.is_open());
    // The extra parentheses around the first argument matter: without them the line would declare
    // a function instead of a vector.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const PaletteFileData data = read_palette_bytes(bytes);
    // A fatal check, because the lines below index up to element 31.
    ASSERT_EQ(data.colors.size(), 122U);
    EXPECT_EQ(std::vector<RgbColor>(data.colors.begin(), data.colors.begin() + 7),
              (std::vector<RgbColor>{{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255},
                                     {255, 0, 255}, {255, 255, 255}}));
    EXPECT_EQ(data.colors[10], (RgbColor{191, 191, 191}));
    EXPECT_EQ(data.colors[15], (RgbColor{128, 128, 128}));
    EXPECT_EQ(data.colors[31], (RgbColor{0, 0, 0}));
    EXPECT_EQ(data.colors[16], working_cmyk_space()->rgb_from_cmyk(CmykPercent{0.0, 100.0, 100.0, 0.0}));
    EXPECT_TRUE(data.names.empty());
    EXPECT_TRUE(data.name.empty());
}

TEST(PaletteFileReader, AcoConvertsEachSpace) {
    const PaletteFileData data = read_palette_bytes(aco_file(1, {{0, 65535, 32768, 0, 0},
                                                                 {8, 5000, 0, 0, 0},
                                                                 {8, 20000, 0, 0, 0},
                                                                 {7, 1, 2, 3, 0},
                                                                 {2, 65535, 65535, 65535, 65535}}));
    // 32768 / 257 is about 127.5 and is cut down to 127, while the gray scale runs to 10000 and
    // rounds, so 5000 gives 128. Gray 20000 is held to white, and space 7 is skipped. In space 2 a
    // stored 65535 means no ink, so the last entry is white.
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{255, 127, 0}, {128, 128, 128}, {255, 255, 255}, {255, 255, 255}}));
    // Fixes the assumption behind the last colour above: no ink in the working space is pure
    // white.
    EXPECT_EQ(working_cmyk_space()->rgb_from_cmyk(CmykPercent{}), (RgbColor{255, 255, 255}));

    // Version 2 names are skipped; a version 1 section followed by a version 2
    // one is read through the first.
    EXPECT_EQ(read_palette_bytes(aco_file(2, {{0, 257, 514, 771, 0}, {0, 0, 0, 0, 0}})).colors,
              (std::vector<RgbColor>{{1, 2, 3}, {0, 0, 0}}));
    Bytes both = aco_file(1, {{0, 257, 514, 771, 0}});
    const Bytes second = aco_file(2, {{0, 65535, 65535, 65535, 0}});
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(read_palette_bytes(both).colors, (std::vector<RgbColor>{{1, 2, 3}}));
}

TEST(PaletteFileReader, ActCountAndTransparentIndex) {
    const PaletteFileData table = read_palette_bytes(act_file(772, 16, 3));
    ASSERT_EQ(table.colors.size(), 16U);
    EXPECT_EQ(table.colors[0], (RgbColor{0, 255, 7}));
    EXPECT_EQ(table.colors[15], (RgbColor{15, 240, 7}));
    EXPECT_EQ(table.transparent_index, std::optional<std::uint16_t>(3));
    // An index must be below the count to be kept: 3 of 16 is, 16 of 16 is not. 0xFFFF also means
    // that there is none.
    EXPECT_FALSE(read_palette_bytes(act_file(772, 16, 16)).transparent_index);
    EXPECT_FALSE(read_palette_bytes(act_file(772, 16, 0xFFFF)).transparent_index);
    // A count of 0 or above 256 falls back to the full table instead of being refused.
    EXPECT_EQ(read_palette_bytes(act_file(772, 0, 0xFFFF)).colors.size(), 256U);
    EXPECT_EQ(read_palette_bytes(act_file(772, 300, 0xFFFF)).colors.size(), 256U);
    const PaletteFileData plain = read_palette_bytes(act_file(768, 0, 0));
    EXPECT_EQ(plain.colors.size(), 256U);
    EXPECT_FALSE(plain.transparent_index);

}

TEST(PaletteFileReader, ColourTablesThatLookLikeSwatchHeadersReadAsTables) {
    // First colour (0, 1 or 2, 0) and a second red of 1 to 76 spell a swatch
    // header; at the table's sizes a swatch file's sections must fill it.
    struct Case {
        std::size_t size;
        std::uint8_t green;
        std::uint8_t second_red;
    };
    // Bytes 0, green, 0, red read as a version of 1 or 2 and a count. A count of 76 is the largest
    // whose version 1 entries still fit, 4 + 76 * 10 = 764 bytes, so checking that the entries fit
    // would not tell a table from a swatch file.
    for (const Case c : {Case{768, 1, 5}, Case{768, 2, 76}, Case{772, 1, 76}, Case{772, 2, 1}}) {
        Bytes table = act_file(c.size, 256, 0xFFFF);
        table[0] = 0;
        table[1] = c.green;
        table[2] = 0;
        table[3] = c.second_red;
        const PaletteFileData data = read_palette_bytes(table);
        ASSERT_EQ(data.colors.size(), 256U) << c.size << " " << int{c.green};
        EXPECT_EQ(data.colors[0], (RgbColor{0, c.green, 0}));
        EXPECT_EQ(data.colors[1], (RgbColor{c.second_red, 254, 7}));
    }

    // A swatch file of the same size whose two sections fill it stays one:
    // 20 colours, then the same 20 with names of 7 code units.
    std::vector<AcoEntry> entries;
    for (std::uint16_t i = 0; i < 20; ++i) {
        // Multiplying by 257 repeats the byte in both halves, so dividing by 257 gives back
        // exactly i.
        entries.push_back({0, static_cast<std::uint16_t>(257 * i), 0, 0, 0});
    }
    Bytes swatches = aco_file(1, entries);
    // Written by hand because aco_file gives names of 2 units. With 7 units an entry takes 10 + 4
    // + 14 = 28 bytes, so the sections are 4 + 200 and 4 + 560 bytes, together 768.
    put_be16(swatches, 2);
    put_be16(swatches, 20);
    for (const AcoEntry& e : entries) {
        for (const std::uint16_t v : {e.space, e.w, e.x, e.y, e.z}) {
            put_be16(swatches, v);
        }
        put_be32(swatches, 7);
        for (const char unit : std::string_view("Swatch\0", 7)) {
            put_be16(swatches, static_cast<std::uint8_t>(unit));
        }
    }
    // If the sizes drifted, the file would no longer match a table's size and the test would pass
    // without testing the choice.
    ASSERT_EQ(swatches.size(), 768U);
    const PaletteFileData read = read_palette_bytes(swatches);
    ASSERT_EQ(read.colors.size(), 20U);
    EXPECT_EQ(read.colors[19], (RgbColor{19, 0, 0}));
}

// Covers a document without an indexed palette, one whose palette is empty, and a filled one. The
// names held in the palette are not passed on.
TEST(PaletteFileReader, BmpPaletteComesFromTheIndexedPalette) {
    Document document;
    EXPECT_THROW((void)palette_from_bmp_document(document), std::runtime_error);
    document.indexed_palette() = DocumentIndexedPalette{};
    try {
        (void)palette_from_bmp_document(document);
        // This ends the test at once; it is reached only when no exception was thrown.
        FAIL() << "an empty palette was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "BMP palette file must be an indexed BMP");
    }
    document.indexed_palette()->colors = {{1, 2, 3}, {4, 5, 6}};
    document.indexed_palette()->names = {"ignored"};
    const PaletteFileData data = palette_from_bmp_document(document);
    EXPECT_EQ(data.colors, (std::vector<RgbColor>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(data.names.empty());
    // A BMP file goes to the BMP reader whatever follows its signature.
    EXPECT_THROW((void)read_palette_bytes(text_bytes("BM")), std::exception);
}

TEST(PaletteFileReader, TextHelpers) {
    // Carriage returns are dropped wherever they stand and do not end a line, so "c\rd" becomes
    // "cd". That is why files with carriage returns alone are refused above as a single line.
    EXPECT_EQ(split_text_lines(text_bytes("a\r\nb\n\nc\rd")), (std::vector<std::string>{"a", "b", "", "cd"}));
    // A newline ends a line rather than starting another, so two newlines after "a" give one empty
    // line, not two.
    EXPECT_EQ(split_text_lines(text_bytes("a\n\n")), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(split_text_lines(text_bytes("\r\r")).empty());
    EXPECT_EQ(trimmed(" \t x y\t "), "x y");
    // Spaces and tabs are the characters removed; newlines stay.
    EXPECT_EQ(trimmed("\nx\n"), "\nx\n");
    EXPECT_EQ(trimmed(" \t "), "");
}

TEST(PaletteFileReader, ReadsFilesByPath) {
    // The inner handler checks the text and throws again, so that the outer macro can check the
    // type. Without the second throw the macro would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                (void)read_palette_file({});
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "A palette file path is required");
                throw;
            }
        },
        std::runtime_error);
    const test::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path();
    try {
        (void)read_palette_file(folder / "missing.gpl");
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open palette file");
    }
    // The extension is not one of the readable ones, so this also shows that the content decides
    // the format.
    const std::filesystem::path file = folder / "crlf.txt";
    {
        // The inner scope closes the stream, so the text is on disk before the file is read.
        // Binary mode keeps the line endings as written on platforms that translate them.
        std::ofstream out(file, std::ios::binary);
        out << "JASC-PAL\r\n0100\r\n1\r\n1 2 3\r\n";
    }
    EXPECT_EQ(read_palette_file(file).colors, (std::vector<RgbColor>{{1, 2, 3}}));
}

TEST(PaletteFileReader, ExtensionTable) {
    const std::span<const std::string_view> extensions = readable_palette_extensions();
    // The comparison is by position, so reordering the table fails here as well as adding to it.
    EXPECT_EQ(std::vector<std::string_view>(extensions.begin(), extensions.end()),
              (std::vector<std::string_view>{"pal", "gpl", "hex", "act", "aco", "ase", "bmp"}));
}

}  // namespace
}  // namespace velmor::palette_io
