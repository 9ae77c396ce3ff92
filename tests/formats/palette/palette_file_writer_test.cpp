/*
 * Checks palette writing in three ways: against exact expected bytes, by reading the output back
 * with the palette reader, and by the messages given for refused input. The cases build colours in
 * memory, pass them through write_palette_bytes, and compare bytes or the returned palette data.
 * Round trips rely on the reader, so a failure there can come from either side, while the
 * exact-byte test fixes the writer alone. File tests work in a scratch folder and also look at
 * what is left behind after a refused write.
 */
#include "formats/palette/palette_file_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/palette/palette_file_reader.h"
#include "support/comma_decimal_locale.h"
#include "support/scratch_folder.h"

namespace velmor::palette_io {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives "no error" when the write succeeds, so accepted input can be checked in the same form as
// refused input. The name and name list default to empty for cases that do not concern them.
std::string write_error(const std::vector<RgbColor>& colors, PaletteFileFormat format, std::string_view name = {},
                        const std::vector<std::string>& names = {}) {
    try {
        (void)write_palette_bytes(colors, format, name, names);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// Deterministic colours that avoid no byte value.
std::vector<RgbColor> sample_colors(std::size_t count) {
    std::vector<RgbColor> colors;
    for (std::size_t i = 0; i < count; ++i) {
        // The casts wrap at 256, and 37 and 101 are odd, so over 256 colours each channel takes
        // every byte value once. Entry 7 is (14, 248, 195), since 270 wraps to 14 and 707 to 195.
        colors.push_back(RgbColor{static_cast<std::uint8_t>(i * 37 + 11), static_cast<std::uint8_t>(255 - i),
                                  static_cast<std::uint8_t>(i * 101)});
    }
    return colors;
}

// The round-trip test covers just the formats listed here, so a new writable format has to be
// added by hand.
constexpr PaletteFileFormat kFormats[] = {PaletteFileFormat::pal, PaletteFileFormat::gpl, PaletteFileFormat::hex,
                                          PaletteFileFormat::act, PaletteFileFormat::aco};

// Fixes layout that a round trip could not see: line endings, the default palette name, the case
// of hex digits and the trailer of a colour table.
TEST(PaletteFileWriter, ExactBytesOfEachFormat) {
    const std::vector<RgbColor> black_white = {{0, 0, 0}, {255, 255, 255}};
    EXPECT_EQ(as_text(write_palette_bytes(black_white, PaletteFileFormat::pal, "ignored", {})),
              "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n255 255 255\r\n");
    const std::vector<std::string> names = {"Ink", ""};
    // An empty palette name is replaced by the default, and an empty colour name leaves out the
    // tab as well.
    EXPECT_EQ(as_text(write_palette_bytes(black_white, PaletteFileFormat::gpl, "", names)),
              "GIMP Palette\nName: Velmor Palette\nColumns: 16\n#\n0 0 0\tInk\n255 255 255\n");
    EXPECT_EQ(as_text(write_palette_bytes(std::vector<RgbColor>{{18, 52, 86}}, PaletteFileFormat::hex, "", {})),
              "123456\n");
    EXPECT_EQ(as_text(write_palette_bytes(std::vector<RgbColor>{{171, 205, 239}, {1, 2, 3}}, PaletteFileFormat::hex,
                                          "", {})),
              "abcdef\n010203\n");

    const Bytes aco = write_palette_bytes(std::vector<RgbColor>{{255, 0, 128}}, PaletteFileFormat::aco, "", {});
    // Version 1, count 1, space 0, then four 16-bit values. Each byte is repeated to fill 16 bits,
    // so 128 becomes 0x8080, and the unused fourth value is 0.
    EXPECT_EQ(aco, (Bytes{0, 1, 0, 1, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00}));

    const Bytes act_one = write_palette_bytes(std::vector<RgbColor>{{9, 8, 7}}, PaletteFileFormat::act, "", {});
    Bytes expected(772, 0);
    expected[0] = 9;
    expected[1] = 8;
    expected[2] = 7;
    // The trailer holds a big-endian count of 1, then 0xFFFF for no transparent colour. The 255
    // unused entries stay black.
    expected[769] = 1;
    expected[770] = 0xFF;
    expected[771] = 0xFF;
    EXPECT_EQ(act_one, expected);
    const Bytes act_full = write_palette_bytes(sample_colors(256), PaletteFileFormat::act, "", {});
    ASSERT_EQ(act_full.size(), 772U);
    // 256 as a big-endian pair is 1, 0.
    EXPECT_EQ(act_full[768], 1);
    EXPECT_EQ(act_full[769], 0);
}

TEST(PaletteFileWriter, GimpNamesBeyondTheColoursAreIgnoredButChecked) {
    const std::vector<RgbColor> colors = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(as_text(write_palette_bytes(colors, PaletteFileFormat::gpl, "Sea", std::vector<std::string>{"a"})),
              "GIMP Palette\nName: Sea\nColumns: 16\n#\n1 2 3\ta\n4 5 6\n");
    EXPECT_EQ(as_text(write_palette_bytes(colors, PaletteFileFormat::gpl, "Sea",
                                          std::vector<std::string>{"a", "b", "c"})),
              "GIMP Palette\nName: Sea\nColumns: 16\n#\n1 2 3\ta\n4 5 6\tb\n");
    // The third name belongs to no colour and would not be written, yet its line feed still
    // refuses the whole palette.
    EXPECT_EQ(write_error(colors, PaletteFileFormat::gpl, "", {"a", "b", "c\nd"}),
              "Palette names must be single lines of at most 4096 UTF-8 bytes");
}

TEST(PaletteFileWriter, RefusesBadInput) {
    const std::string names_message = "Palette names must be single lines of at most 4096 UTF-8 bytes";
    const std::vector<RgbColor> one = {{1, 2, 3}};
    // The name is bad too, so this also fixes the order: an empty palette is reported before names
    // are looked at.
    EXPECT_EQ(write_error({}, PaletteFileFormat::gpl, "x\n"), "Cannot save an empty palette");
    EXPECT_EQ(write_error(sample_colors(257), PaletteFileFormat::hex), "Palette has more than 256 colors");
    EXPECT_EQ(write_error(one, PaletteFileFormat::gpl, {}, {"line\nfeed"}), names_message);
    EXPECT_EQ(write_error(one, PaletteFileFormat::gpl, "cr\r"), names_message);
    EXPECT_EQ(write_error(one, PaletteFileFormat::gpl, std::string_view("n\0l", 3)), names_message);
    EXPECT_EQ(write_error(one, PaletteFileFormat::gpl, std::string(4097, 'x')), names_message);
    // Both the palette name and a colour name may have exactly 4096 bytes.
    EXPECT_EQ(write_error(one, PaletteFileFormat::gpl, std::string(4096, 'x'), {std::string(4096, 'y')}), "no error");
    // Only the GIMP format looks at names.
    EXPECT_EQ(write_error(one, PaletteFileFormat::pal, "x\n", {"line\nfeed"}), "no error");
    // Values on either side of the known formats must be refused, not written as some default
    // format.
    EXPECT_EQ(write_error(one, static_cast<PaletteFileFormat>(5)), "Unsupported palette file format");
    EXPECT_EQ(write_error(one, static_cast<PaletteFileFormat>(-1)), "Unsupported palette file format");
}

TEST(PaletteFileWriter, EveryFormatReadsBack) {
    // The counts include the smallest and largest palettes and the values around 16, the column
    // count written to GIMP files.
    for (const std::size_t count : {1U, 2U, 7U, 16U, 17U, 255U, 256U}) {
        std::vector<RgbColor> colors = sample_colors(count);
        // A first colour spelling "BM" would send an ACT file to the BMP reader.
        colors.front() = RgbColor{1, 2, 3};
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            // Each third name is empty and the others carry spaces and tabs at both ends, which
            // must be gone after the round trip: " \tname 1\t " returns as "name 1".
            names.push_back(i % 3 == 0 ? std::string() : " \tname " + std::to_string(i) + "\t ");
        }
        for (const PaletteFileFormat format : kFormats) {
            // Puts the count and format into each failure message, as the checks below run once
            // for every pair.
            SCOPED_TRACE(testing::Message() << "count " << count << " format " << static_cast<int>(format));
            const PaletteFileData data = read_palette_bytes(write_palette_bytes(colors, format, "", names));
            EXPECT_EQ(data.colors, colors);
            EXPECT_FALSE(data.transparent_index);
            if (format == PaletteFileFormat::gpl) {
                EXPECT_EQ(data.name, "Velmor Palette");
                // Fatal, because the loop after it indexes names up to count.
                ASSERT_EQ(data.names.size(), count);
                for (std::size_t i = 0; i < count; ++i) {
                    EXPECT_EQ(data.names[i], i % 3 == 0 ? std::string() : "name " + std::to_string(i));
                }
            } else {
                EXPECT_TRUE(data.names.empty());
            }
        }
    }
    const PaletteFileData named =
        read_palette_bytes(write_palette_bytes(std::vector<RgbColor>{{1, 1, 1}}, PaletteFileFormat::gpl, "  Dusk ", {}));
    EXPECT_EQ(named.name, "Dusk");
}

TEST(PaletteFileWriter, ActFirstColourCanLookLikeAnotherFormat) {
    // 66 and 77 are the letters B and M. A colour table begins with its first colour, so these
    // bytes read as a BMP signature and the file goes to the BMP reader.
    const std::vector<RgbColor> colors = {{66, 77, 0}, {1, 2, 3}};
    EXPECT_THROW((void)read_palette_bytes(write_palette_bytes(colors, PaletteFileFormat::act, "", {})),
                 std::exception);
}

TEST(PaletteFileWriter, FilesAreReplacedWholeOrLeftAlone) {
    const test::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path();
    const std::filesystem::path file = folder / "colours.gpl";
    const std::vector<RgbColor> colors = {{10, 20, 30}};
    write_palette_file(file, colors, PaletteFileFormat::gpl, "First", {});
    // Writing over an existing file is allowed and replaces it.
    write_palette_file(file, colors, PaletteFileFormat::gpl, "Second", {});
    EXPECT_EQ(read_palette_file(file).name, "Second");

    EXPECT_THROW(write_palette_file(file, colors, PaletteFileFormat::gpl, "bad\nname", {}), std::runtime_error);
    EXPECT_EQ(read_palette_file(file).name, "Second");
    // One entry in the folder means that neither the replacement nor the refused write left a
    // temporary file beside the palette.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    try {
        // The parent folder is missing and is not created for the caller.
        write_palette_file(folder / "no such folder" / "x.pal", colors, PaletteFileFormat::pal, "", {});
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not create palette file");
    }
}

TEST(PaletteFileWriter, NumbersIgnoreTheProcessLocale) {
    // Writing and reading both run under the changed locale, since either could pick up digit
    // grouping or a decimal comma.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    const std::vector<RgbColor> colors = sample_colors(40);
    const Bytes jasc = write_palette_bytes(colors, PaletteFileFormat::pal, "", {});
    const PaletteFileData back = read_palette_bytes(jasc);
    // The locale is put back before the checks, so comparing and reporting run under the usual
    // one.
    comma.restore();
    EXPECT_EQ(back.colors, colors);
    // The first 20 characters are the signature line of 10, the version line of 6 and the count
    // line of 4.
    EXPECT_EQ(as_text(jasc).substr(0, 20), "JASC-PAL\r\n0100\r\n40\r\n");
}

TEST(PaletteFileWriter, FormatForExtension) {
    const struct {
        const char* extension;
        std::optional<PaletteFileFormat> format;
    } cases[] = {
        {"pal", PaletteFileFormat::pal}, {"gpl", PaletteFileFormat::gpl}, {"GPL", PaletteFileFormat::gpl},
        {"Hex", PaletteFileFormat::hex}, {"act", PaletteFileFormat::act}, {"ACO", PaletteFileFormat::aco},
        {".gpl", std::nullopt},          {"ase", std::nullopt},           {"bmp", std::nullopt},
        {"", std::nullopt},              {"pall", std::nullopt},          {"txt", std::nullopt},
    };
    for (const auto& c : cases) {
        // Case is ignored, but the match is otherwise exact: a leading dot or an extra letter
        // gives no format. The extensions ase and bmp can be read but have no writer.
        EXPECT_EQ(palette_format_for_extension(c.extension), c.format) << c.extension;
    }
}

}  // namespace
}  // namespace velmor::palette_io
