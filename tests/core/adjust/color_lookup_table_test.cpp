/*
 * Tests the reading of .cube and .3dl colour lookup tables, their effect on colours, and the
 * registry that finds a table by its name. Table texts are built from a transfer function by
 * cube_text and three_dl_text, then go through parsed, which expects an empty error and hands the
 * table to the test. Texts that must be refused go straight to the parser, so that the error
 * message itself can be compared. The last test follows the whole path from table text to adjusted
 * colours and measures the result against an external tool.
 */
#include "core/adjust/color_lookup_table.h"

#include "core/adjust/adjustment_application.h"
#include "core/adjust/color_lookup_registry.h"
#include "formats/psd/psd_external_tools.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace velmor {
namespace {

using Rgb = std::array<double, 3>;
using Transfer = std::function<Rgb(double, double, double)>;  // 0..1 in and out

// The span points into the string and owns nothing, so the string must stay alive and unchanged
// while the span is in use.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string number(double v) {
    char buffer[32];
    // Six decimals keep the rounding error within 0.0000005, far below a 16-bit step of about
    // 0.000015. The decimal mark written here follows LC_NUMERIC, so a text built under a comma
    // locale would contain commas.
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// The .cube layout: a size line, then one "R G B" line per grid point with red varying fastest.
std::string cube_text(int n, const Transfer& f) {
    std::string text = "# written by the test\nTITLE \"test\"\nLUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                // Dividing by n - 1 puts the first grid point at exactly 0 and the last at exactly
                // 1. It also means n must be at least 2.
                const Rgb o = f(r / double(n - 1), g / double(n - 1), b / double(n - 1));
                text += number(o[0]) + " " + number(o[1]) + " " + number(o[2]) + "\n";
            }
        }
    }
    return text;
}

// The .3dl layout: a shaper line of n input levels, then entries with blue
// varying fastest, here at 12 bits.
std::string three_dl_text(int n, const Transfer& f, double full) {
    std::string text = "Mesh 4 12\n";
    for (int i = 0; i < n; ++i) {
        // The levels use integer division: 17 points give 0, 63, 127 and so on up to 1023. The
        // parser takes the grid size from how many levels stand on this line, so their number must
        // be n.
        text += std::to_string(i * 1023 / (n - 1)) + (i + 1 < n ? " " : "\n");
    }
    for (int r = 0; r < n; ++r) {
        for (int g = 0; g < n; ++g) {
            for (int b = 0; b < n; ++b) {
                const Rgb o = f(r / double(n - 1), g / double(n - 1), b / double(n - 1));
                // The value 1.0 is written as full. With 4095 the table's largest entry marks it
                // as 12-bit, with 1023 as 10-bit, whatever the Mesh line says.
                text += std::to_string(std::lround(o[0] * full)) + " " + std::to_string(std::lround(o[1] * full)) +
                        " " + std::to_string(std::lround(o[2] * full)) + "\n";
            }
        }
    }
    return text;
}

Rgb identity(double r, double g, double b) { return {r, g, b}; }

// A smooth table that moves every colour.
Rgb shifted(double r, double g, double b) {
    // Each result stays within 0..1, so clamping does not hide an error: green ends at 0.1 + 0.8 =
    // 0.9 and blue at 0.7 + 0.3 = 1. Green and blue also depend on other channels, which makes
    // swapped axes visible.
    return {std::pow(r, 0.8), 0.1 + 0.8 * g * (0.75 + 0.25 * b), 0.7 * b + 0.3 * r * g};
}

std::shared_ptr<const ColorLookupTable> parsed(const std::string& text, std::string_view extension) {
    const ColorLookupFileResult result = parse_color_lookup_file(bytes_of(text), extension);
    // A fatal assertion needs a function returning void, so this one is non-fatal and a failed
    // parse still returns its table pointer. Callers that read through the pointer first should
    // check it for null.
    EXPECT_EQ(result.error, "");
    return result.table;
}

TEST(ColorLookupTable, IdentityTablesKeepColours) {
    for (int n : {2, 17}) {
        // The extension is matched without regard to case, and a leading dot is allowed.
        for (std::string_view extension : {"cube", ".CUBE", "3dl"}) {
            const std::string text = extension == "3dl" ? three_dl_text(n, identity, 4095) : cube_text(n, identity);
            const auto table = parsed(text, extension);
            ASSERT_NE(table, nullptr) << n << " " << extension;
            EXPECT_EQ(table->size, n);
            EXPECT_EQ(table->format, extension == "3dl" ? "3dl" : "cube");
            // A freshly parsed table keeps the bytes of its file in source; the registered copy,
            // tested further down, does not.
            EXPECT_EQ(table->source.size(), text.size());
            const auto out = table->apply(64, 128, 192);
            EXPECT_NEAR(out[0], 64, 0.6) << n << " " << extension;
            EXPECT_NEAR(out[1], 128, 0.6);
            EXPECT_NEAR(out[2], 192, 0.6);
            // Clamped inputs, NaN as 0.
            const auto clamped = table->apply(-20, 300, std::numeric_limits<double>::quiet_NaN());
            EXPECT_NEAR(clamped[0], 0, 0.6);
            EXPECT_NEAR(clamped[1], 255, 0.6);
            EXPECT_NEAR(clamped[2], 0, 0.6);
        }
    }
}

TEST(ColorLookupTable, NamesHashTheSamples) {
    const auto a = parsed(cube_text(2, identity), "cube");
    // Written at 10 bits, 1023 becomes the sample 65535 just as 1.0 does in the .cube text, so
    // both formats end up with the same samples and therefore the same name.
    const auto b = parsed(three_dl_text(2, identity, 1023), "3dl");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // FNV-1a over the size and the identity's 24 samples, low byte first.
    EXPECT_EQ(a->name, "lut5b5800791de4f28d");
    EXPECT_EQ(b->name, a->name);
    EXPECT_NE(parsed(cube_text(2, shifted), "cube")->name, a->name);
    EXPECT_EQ(make_color_lookup_table(2, a->samples)->name, a->name);
    EXPECT_EQ(make_color_lookup_table(1, {0, 0, 0}), nullptr);
    // Size 2 needs 2 * 2 * 2 * 3 = 24 samples, so 23 must give null.
    EXPECT_EQ(make_color_lookup_table(2, std::vector<std::uint16_t>(23, 0)), nullptr);
}

TEST(ColorLookupTable, Refusals) {
    const std::string header = "LUT_3D_SIZE 2\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    struct Case {
        const char* text;
        std::string_view extension;
        std::string error;
    };
    const std::vector<std::pair<std::string, Case>> cases = {
        {cube_text(2, identity), {nullptr, "lut", "unsupported LUT format"}},
        {"LUT_3D_SIZE 1\n", {nullptr, "cube", "unsupported LUT_3D_SIZE"}},
        {"LUT_3D_SIZE 257\n", {nullptr, "cube", "unsupported LUT_3D_SIZE"}},
        {"LUT_3D_SIZE 33 33\n", {nullptr, "cube", "unsupported LUT_3D_SIZE"}},
        {"LUT_1D_SIZE 16\n", {nullptr, "cube", "1D LUTs are not supported"}},
        {"0 0 0\n" + header, {nullptr, "cube", "unexpected line in the LUT"}},
        {header + "0 0\n", {nullptr, "cube", "unexpected line in the LUT"}},
        {header + "0 x 0\n", {nullptr, "cube", "unexpected number in the LUT"}},
        {header + "0 1e 0\n", {nullptr, "cube", "unexpected number in the LUT"}},
        {header + "DOMAIN_MAX 1 1 2\n" + body, {nullptr, "cube", "only the 0..1 domain is supported"}},
        {header + "LUT_3D_INPUT_RANGE 0.1 1\n" + body, {nullptr, "cube", "only the 0..1 input range is supported"}},
        {header + body + "0 0 0\n", {nullptr, "cube", "the LUT has the wrong number of entries"}},
        {header, {nullptr, "cube", "the LUT has the wrong number of entries"}},
        // A large size with no data behind it reserves nothing and fails cleanly.
        {"LUT_3D_SIZE 256\n0 0 0\n", {nullptr, "cube", "the LUT has the wrong number of entries"}},
        {"lattice data\n0 512 1023\n", {nullptr, "3dl", "unexpected number in the LUT"}},
        {"0 512 1023\n0 0\n", {nullptr, "3dl", "unexpected line in the LUT"}},
        {"0 512 1023\n0 0 0\n", {nullptr, "3dl", "the LUT has the wrong number of entries"}},
        {"0\n0 0 0\n", {nullptr, "3dl", "the LUT has the wrong number of entries"}},
    };
    for (const auto& [text, c] : cases) {
        // The text to parse is the first half of each pair; the Case beside it supplies the
        // extension and the expected message.
        const ColorLookupFileResult result = parse_color_lookup_file(bytes_of(text), c.extension);
        EXPECT_EQ(result.error, c.error) << text;
        EXPECT_EQ(result.table, nullptr) << text;
    }
    // Files past 64 MiB are refused before they are read.
    const std::vector<std::uint8_t> huge(kMaxColorLookupFileBytes + 1, ' ');
    EXPECT_EQ(parse_color_lookup_file(huge, "cube").error, "unsupported LUT format");
}

TEST(ColorLookupTable, AcceptedForms) {
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n2 1 -1 # clamped\n";
    // Domain and range lines are accepted when they state 0..1, even ahead of the size line. The
    // size 2.9 is cut to 2, and the carriage return at the line's end is ignored.
    const auto table = parsed("TITLE \"x\" # note\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_INPUT_RANGE 0 1\n"
                              "LUT_3D_SIZE 2.9\r\n" + body,
                              "cube");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 2);
    // The last of the 8 entries starts at sample 7 * 3 = 21. Its red of 2 is held to 1, giving
    // 65535, and its blue of -1 is held to 0.
    EXPECT_EQ(table->samples[21], 65535);
    EXPECT_EQ(table->samples[23], 0);

    // 3dl: values up to 1023 are 10-bit; a single 1024 makes the table 12-bit.
    std::string ten = "0 1023\n";
    for (int k = 0; k < 8; ++k) {
        ten += k == 7 ? "1023 1023 1023\n" : "0 0 0\n";
    }
    std::string twelve = ten;
    // Searching from the end finds the last entry, and the replacement has the same 14 characters.
    // Only that entry's red changes, which is enough to alter the scale of the whole table.
    twelve.replace(twelve.rfind("1023 1023 1023"), 14, "1024 1023 1023");
    EXPECT_EQ(parsed(ten, "3dl")->samples[21], 65535);
    // Green is still 1023, but it is now read against 4095: 1023 / 4095 * 65535 is about 16371.7,
    // which rounds to 16372 instead of 65535.
    EXPECT_EQ(parsed(twelve, "3dl")->samples[22], std::lround(1023.0 / 4095.0 * 65535.0));
    // A 17-point shaper asks for 4913 entries.
    EXPECT_EQ(parsed(three_dl_text(17, shifted, 1023), "3dl")->samples.size(), 4913u * 3);
}

TEST(ColorLookupTable, Numbers) {
    struct Case {
        const char* token;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0", 0.0},        {"+1.5", 1.5},    {"-0.25", -0.25}, {"1e3", 1000.0}, {"2.5E-2", 0.025}, {".5", 0.5},
        {"5.", 5.0},       {"000123", 123.0}, {"1234567890123456789012", 1.234567890123456789e21},
        {"1e999", std::nullopt}, {"1e-999", 0.0}, {"+", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
        {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt}, {"nan", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = lut_number(c.token);
        // Both sides must agree on whether there is a number before either is dereferenced below.
        // An exponent too large gives no value, while one too small gives 0.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.token;
        if (v) {
            // The tolerance is relative, so an expected 0 has to be met exactly.
            EXPECT_NEAR(*v, *c.value, std::abs(*c.value) * 1e-15) << c.token;
        }
    }
    EXPECT_EQ(lut_tokens("  1\t2 3 # 4 5"), (std::vector<std::string_view>{"1", "2", "3"}));
}

TEST(ColorLookupTable, NumbersIgnoreTheLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    EXPECT_EQ(lut_number("0.5"), 0.5);
    EXPECT_EQ(lut_number("0,5"), std::nullopt);
    // The table is spelled out because cube_text formats through snprintf, which would write
    // decimal commas under this locale.
    const auto table = parsed("LUT_3D_SIZE 2\n0 0 0\n0.5 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n", "cube");
    ASSERT_NE(table, nullptr);
    // Sample 3 is the red of the second entry: 0.5 * 65535 = 32767.5, rounded up to 32768.
    EXPECT_EQ(table->samples[3], 32768);
}

TEST(ColorLookupRegistry, OneEntryPerTableWithoutTheFile) {
    const auto first = parsed(cube_text(3, shifted), "cube");
    // Parsing the same text twice gives two separate objects with one name, which is what the
    // duplicate check below needs.
    const auto second = parsed(cube_text(3, shifted), "cube");
    ASSERT_NE(first, nullptr);
    register_color_lookup_table(first);
    const auto kept = find_color_lookup_table(first->name);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->source.empty());
    EXPECT_EQ(kept->samples, first->samples);
    register_color_lookup_table(second);
    // The pointers are compared, not the contents: registering a second table of the same name
    // must leave the first entry in place.
    EXPECT_EQ(find_color_lookup_table(first->name), kept);
    register_color_lookup_table(nullptr);
    auto invalid = std::make_shared<ColorLookupTable>(*first);
    invalid->name = "lut00000000000000cc";
    // Size 3 needs 27 * 3 = 81 samples and 80 remain. The new name ensures that the lookup cannot
    // find the valid table registered above.
    invalid->samples.pop_back();
    register_color_lookup_table(invalid);
    EXPECT_EQ(find_color_lookup_table(invalid->name), nullptr);
    EXPECT_EQ(find_color_lookup_table(""), nullptr);
}

// The shifting table against ImageMagick's -hald-clut with the same table as
// a level-4 Hald image (16 points per axis, red fastest: the cube's order).
TEST(ColorLookupTable, AgreesWithImageMagickHaldClut) {
    namespace tools = velmor::psd::testing;
    const tools::ScratchFolder folder;
    const int n = 16;
    const auto table = parsed(cube_text(n, shifted), "cube");
    ASSERT_NE(table, nullptr);
    auto ppm = [](int w, int h, const std::vector<std::uint8_t>& rgb) {
        std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        out.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
        return out;
    };
    std::vector<std::uint8_t> hald;
    for (std::size_t i = 0; i < table->samples.size(); ++i) {
        // Since 65535 = 255 * 257, dividing by 257 takes 16-bit samples to bytes with both ends
        // exact.
        hald.push_back(static_cast<std::uint8_t>(std::lround(table->samples[i] / 257.0)));
    }
    const int side = 64;
    std::vector<std::uint8_t> image;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Grid points lie 255 / 15 = 17 apart, so the image contains many colours between them
            // and tests the interpolation, not just the stored samples.
            image.push_back(static_cast<std::uint8_t>(x * 4 + 1));
            image.push_back(static_cast<std::uint8_t>(y * 4 + 2));
            image.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
        }
    }
    const auto write = [&](const char* name, const std::string& bytes) {
        const std::filesystem::path path = folder.path / name;
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the tool is started.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // A level-4 Hald image is 4 * 4 * 4 = 64 pixels on a side, and 64 * 64 = 4096 = 16 * 16 * 16
    // grid points. The input image has the same side by choice, not by need.
    const auto hald_path = write("hald.ppm", ppm(64, 64, hald));
    const auto input_path = write("input.ppm", ppm(side, side, image));
    const std::filesystem::path output_path = folder.path / "output.ppm";
    const tools::ToolOutput run = tools::run_tool("/usr/bin/convert " + tools::shell_quoted(input_path) + " " +
                                                  tools::shell_quoted(hald_path) + " -hald-clut -depth 8 " +
                                                  tools::shell_quoted(output_path) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.text;
    std::ifstream in(output_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This counts bytes, three to a pixel: 64 * 64 * 3 = 12288.
    const std::size_t pixels = static_cast<std::size_t>(side) * side * 3;
    ASSERT_GE(bytes.size(), pixels);
    // Taking the pixel data from the end avoids parsing the header, whose length is up to the
    // tool.
    const std::string_view theirs(bytes.data() + bytes.size() - pixels, pixels);

    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::color_lookup;
    settings.color_lookup.table = table;
    int worst = 0;
    for (std::size_t i = 0; i < pixels; i += 3) {
        const RgbColor ours = apply_adjustment_to_color({image[i], image[i + 1], image[i + 2]}, settings);
        // The casts matter where char is signed: a byte of 200 would otherwise read as -56.
        worst = std::max({worst, std::abs(ours.r - static_cast<std::uint8_t>(theirs[i])),
                          std::abs(ours.g - static_cast<std::uint8_t>(theirs[i + 1])),
                          std::abs(ours.b - static_cast<std::uint8_t>(theirs[i + 2]))});
    }
    // Tetrahedral against trilinear interpolation, and the Hald's 8-bit samples.
    EXPECT_LE(worst, 3);
}

}  // namespace
}  // namespace velmor
