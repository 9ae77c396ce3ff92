// CMYK documents through velmor-mcp as an agent drives them: a layered CMYK
// PSD written by ImageMagick with a test profile previews and exports the
// inks composited here and converted by tificc through the same profile; a
// save keeps CMYK and the composited inks for psd-tools and ImageMagick; the working space finds an installed
// "USWebCoatedSWOP.icc"; and a wide-gamut RGB document exports as CMYK TIFF
// separated from its own profile.

#include "support/qt_print.h"

#include "core/color/icc_test_profiles.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_test_cmyk_profile.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::preview_image;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

using Inks = std::array<int, 4>;  // ImageMagick's: 0 no ink, 255 full ink

// Paths are pasted into shell command lines, so each goes through here to remain one argument even
// if it contains spaces.
std::string q(const fs::path& path) { return tools::shell_quoted(path); }

// Error output is merged into the captured text so that a failure shows the tool's own message.
// The ASSERT returns from this helper only; the calling test carries on after a failed command.
void run(const std::string& command) {
    const tools::ToolOutput output = tools::run_tool(command + " 2>&1");
    ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
}

// Gives ImageMagick's colour syntax, for example cmyka(20,150,200,10,1.000000) for the bottom ink
// at alpha 1. The parentheses mean something to the shell, so callers put the text inside single
// quotes.
std::string ink_text(const Inks& inks, double alpha) {
    return "cmyka(" + std::to_string(inks[0]) + "," + std::to_string(inks[1]) + "," + std::to_string(inks[2]) + "," +
           std::to_string(inks[3]) + "," + std::to_string(alpha) + ")";
}

// Pixels of an 8-bit RGB(A) file as ImageMagick reads them, row-major RGB.
std::vector<int> rgb_pixels(const fs::path& file, int w, int h) {
    // The raw copy is placed next to its source with a suffix added, so flat.png gives
    // flat.png.rgb and files with different names do not overwrite each other.
    const fs::path raw = file.string() + ".rgb";
    tools::run_tool("/usr/bin/convert " + q(file) + " -alpha off -depth 8 rgb:" + q(raw) + " 2>&1");
    std::ifstream in(raw, std::ios::binary);
    std::vector<int> out;
    // The vector always gets w * h * 3 entries, 144 for an 8 by 6 image. Past the end of a short
    // or absent file get() yields EOF, which is stored as a negative number, so callers can index
    // without checking the size.
    for (int i = 0; i < w * h * 3; ++i) {
        const int c = in.get();
        out.push_back(c);
    }
    return out;
}

// The expected preview: the three layers composited on their inks here,
// then converted by tificc through the profile.
std::vector<int> expected_rgb(const fs::path& work, const fs::path& profile, int w, int h,
                              const std::vector<Inks>& inks) {
    const fs::path raw = work / "expected.cmyk";
    {
        // The inner block closes the stream, which writes out its buffer, before ImageMagick opens
        // the file. The bytes are four inks per pixel, row by row, the layout that the cmyk:
        // reader takes.
        std::ofstream out(raw, std::ios::binary);
        for (const Inks& pixel : inks) {
            for (int c : pixel) {
                out.put(static_cast<char>(c));
            }
        }
    }
    const fs::path tif = work / "expected-cmyk.tif";
    const fs::path converted = work / "expected-rgb.tif";
    // tificc reads a TIFF without a profile by its chromaticity tags; with
    // the profile embedded it takes the one given.
    run("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 cmyk:" + q(raw) +
        " -profile " + q(profile) + " " + q(tif));
    // The options choose relative colorimetric intent with black point compensation. The expected
    // colours depend on both, so the program's own conversion has to agree with them to stay
    // within the tolerance.
    run("/usr/bin/tificc -t1 -b -i" + q(profile) + " -o'*sRGB' " + q(tif) + " " + q(converted));
    return rgb_pixels(converted, w, h);
}

// Ordinary alpha blending applied to one ink and rounded to the nearest level: 90 over 30 at alpha
// 0.6 is 54 + 12 = 66.
int ink_over(int top, int bottom, double alpha) {
    return static_cast<int>(std::lround(top * alpha + bottom * (1.0 - alpha)));
}

// The test builds the PSD with ImageMagick and works out the composite on its own, then checks
// preview, export and saved file against that one composite. The program's output is never used as
// its own reference.
TEST(McpNativeCmyk, LayeredCmykPsdPreviewsExportsAndSavesFromItsInks) {
    ConnectorHome home;
    const fs::path work = home.work().toStdString();
    const fs::path profile = work / "test-cmyk.icc";
    {
        // The profile has to be on disk before the commands below name it. The temporary stream
        // closes at the end of the statement, so the file is complete by then.
        const std::vector<std::uint8_t> bytes = tools::test_cmyk_profile();
        std::ofstream(profile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    // These repeat the 8x6 written out in the convert command; change both together.
    constexpr int w = 8;
    constexpr int h = 6;
    const Inks bottom{20, 150, 200, 10};
    const Inks middle{180, 30, 0, 60};   // opaque, x 0..3, y 0..5
    const Inks top{0, 90, 220, 120};     // alpha 0.6, x 2..6, y 1..4
    const double alpha = 153.0 / 255.0;  // the byte ImageMagick stores for 0.6
    const fs::path psd = work / "layers.psd";
    // The first image is the file's flat composite; the layers follow.
    run("/usr/bin/convert -size 8x6 xc:'" + ink_text(bottom, 1) + "' \\( -size 8x6 xc:'" + ink_text(bottom, 1) +
        "' \\) \\( -size 4x6 xc:'" + ink_text(middle, 1) + "' \\) \\( -size 5x4 xc:'" + ink_text(top, 0.6) +
        "' -repage +2+1 \\) -depth 8 -profile " + q(profile) + " " + q(psd));

    // At (2,1) the top layer lies over the middle one: {0,90,220,120} over {180,30,0,60} gives
    // {72,66,132,96}. At (4,1) it lies over the bottom one and gives {8,114,212,76}.
    std::vector<Inks> composite;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Inks p = x < 4 ? middle : bottom;
            // The bounds follow from the 5x4 layer placed at +2+1, so x runs from 2 to 6 and y
            // from 1 to 4.
            if (x >= 2 && x < 7 && y >= 1 && y < 5) {
                for (int c = 0; c < 4; ++c) {
                    p[c] = ink_over(top[c], p[c], alpha);
                }
            }
            composite.push_back(p);
        }
    }
    const std::vector<int> expected = expected_rgb(work, profile, w, h, composite);

    // The connector is given the same home whose work folder already holds the PSD and the
    // profile.
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const fs::path flat = work / "flat.png";
    const fs::path saved = work / "saved.psd";
    const QString code = QStringLiteral("var d = app.open('%1');"
                                        "var e = d.exportAs('%2');"
                                        "velmor.setResult(d.layers.length + ':' + e);")
                             .arg(QString::fromStdString(psd.string()), QString::fromStdString(flat.string()));
    const QJsonObject opened = structured(connector.tool(1, "execute_script", {{"code", code}}));
    // Three layers are expected although the file was built from four images: the first one became
    // the flat composite and is not a layer.
    ASSERT_EQ(opened.value("result").toString(), "3:true") << show(opened);
    const QImage preview = preview_image(connector.tool(2, "get_preview"));
    // The loops below address pixels by the expected size, so a preview of another size must end
    // the test here.
    ASSERT_EQ(preview.size(), QSize(w, h));
    const std::vector<int> exported = rgb_pixels(flat, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb shown = preview.pixel(x, y);
            // Three values per pixel in row order: pixel (3,2) starts at (2 * 8 + 3) * 3 = 57.
            const std::size_t i = static_cast<std::size_t>((y * w + x) * 3);
            const int channels[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            for (int c = 0; c < 3; ++c) {
                // The inks round by a level at most before the conversion.
                EXPECT_NEAR(channels[c], expected[i + static_cast<std::size_t>(c)], 2)
                    << "preview at " << x << "," << y << " channel " << c;
                EXPECT_NEAR(exported[i + static_cast<std::size_t>(c)], expected[i + static_cast<std::size_t>(c)], 2)
                    << "export at " << x << "," << y << " channel " << c;
            }
        }
    }

    // This call relies on the document opened by the first call still being the active one, so
    // closing it in between would break the save.
    const QJsonObject save = structured(connector.tool(
        3, "execute_script",
        {{"code", QStringLiteral("velmor.setResult(app.activeDocument.saveAs('%1'));")
                      .arg(QString::fromStdString(saved.string()))}}));
    ASSERT_TRUE(save.value("result").toBool()) << show(save);
    const tools::ToolOutput read_back = tools::run_python(
        "psd_tools_cmyk_mode.py",
        "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\n"
        "print(int(p.color_mode), p.channels, len(list(p)), p.depth)\n",
        q(saved));
    ASSERT_EQ(read_back.status, 0) << read_back.text;
    // Colour mode 4 is CMYK in the PSD format; the rest reads as four channels, three layers and 8
    // bits. A save that flattened the layers or switched to RGB would change this line.
    EXPECT_EQ(read_back.text, "4 4 3 8\n");

    // The saved merged image holds the inks composited, not a separation of
    // their RGB conversion: psd-tools and ImageMagick read it back.
    const tools::ToolOutput merged = tools::run_python(
        "psd_tools_cmyk_merged.py",
        "import sys\nfrom psd_tools import PSDImage\nimage = PSDImage.open(sys.argv[1]).topil()\n"
        "print(image.mode)\nprint(' '.join(str(v) for pixel in image.getdata() for v in pixel))\n",
        q(saved));
    ASSERT_EQ(merged.status, 0) << merged.text;
    // The script prints the image mode on the first line and every ink value after it, so the text
    // is split at the first line break.
    const std::size_t line_end = merged.text.find('\n');
    ASSERT_EQ(merged.text.substr(0, line_end), "CMYK") << merged.text;
    std::vector<int> read_by_psd_tools;
    {
        std::istringstream values(merged.text.substr(line_end + 1));
        for (int v = 0; values >> v;) {
            read_by_psd_tools.push_back(v);
        }
    }
    const fs::path raw = work / "saved-merged.cmyk";
    // The [0] picks the merged image; without it ImageMagick would also write out the layers that
    // follow.
    run("/usr/bin/convert " + q(saved.string() + "[0]") + " -depth 8 cmyk:" + q(raw));
    std::ifstream in(raw, std::ios::binary);
    std::vector<int> read_by_imagemagick;
    // The value is kept as an int, because in a char the ink byte 255 could be mistaken for EOF
    // and end the loop early.
    for (int c = in.get(); c != EOF; c = in.get()) {
        read_by_imagemagick.push_back(c);
    }
    // Both lists must hold 8 * 6 * 4 = 192 values before the loop indexes them.
    ASSERT_EQ(read_by_psd_tools.size(), static_cast<std::size_t>(w * h * 4));
    ASSERT_EQ(read_by_imagemagick.size(), static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < composite.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            // One level of difference leaves room for rounding in the blend. Neither reader's
            // values are inverted here, so both must report 0 as no ink, as the composite does.
            EXPECT_NEAR(read_by_psd_tools[i * 4 + c], composite[i][c], 1) << "psd-tools, pixel " << i << " ink " << c;
            EXPECT_NEAR(read_by_imagemagick[i * 4 + c], composite[i][c], 1) << "ImageMagick, pixel " << i << " ink " << c;
        }
    }
}

TEST(McpNativeCmyk, AnInstalledSwopProfileIsTheWorkingSpace) {
    ConnectorHome home;
    const fs::path folder = fs::path(home.work().toStdString()) / "icc";
    fs::create_directories(folder);
    // The name given here is what the script reads back, which shows that the working space came
    // from this file and not from some other CMYK profile.
    const std::vector<std::uint8_t> bytes = velmor::test::make_test_cmyk_profile("Installed SWOP for a test");
    std::ofstream(folder / "USWebCoatedSWOP.icc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The folder is filled before the process starts, so the profile is in place whenever the
    // program looks for it.
    Connector connector({}, {{"VELMOR_ICC_PROFILE_DIRS", QString::fromStdString(folder.string())}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject result = structured(connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("velmor.setResult(app.cmykProfile.name + '|' + app.cmykProfile.hasProfile);")}}));
    EXPECT_EQ(result.value("result").toString(), "Installed SWOP for a test|true") << show(result);
}

TEST(McpNativeCmyk, AWideGamutDocumentSeparatesFromItsOwnProfile) {
    ConnectorHome home;
    const fs::path work = home.work().toStdString();
    const fs::path icc = work / "icc";
    fs::create_directories(icc);
    const fs::path wide = work / "wide.icc";
    // The working space: an installed SWOP file, here a test press profile.
    const fs::path press = icc / "USWebCoatedSWOP.icc";
    // Each file is closed when the statement ends, so both profiles are complete before a tool or
    // the connector reads them.
    const auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(wide, velmor::test::make_test_wide_rgb_profile());
    write(press, velmor::test::make_test_cmyk_profile("Press"));
    const fs::path source = work / "source.png";
    // The gradient runs from top to bottom between two saturated colours, which gives each of the
    // four rows its own colour to compare.
    run("/usr/bin/convert -size 6x4 gradient:'rgb(30,200,40)-rgb(220,40,200)' -depth 8 " + q(source));

    Connector connector({}, {{"VELMOR_ICC_PROFILE_DIRS", QString::fromStdString(icc.string())}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const fs::path in_profile = work / "wide-rgb.tif";
    const fs::path exported = work / "cmyk.tif";
    // One script makes both exports from the same converted document: the RGB file that tificc
    // will separate, and the CMYK file under test. The profile name at the end confirms that the
    // target is the press profile that tificc is given.
    const QString code =
        QStringLiteral("var d = app.open('%1'); d.convertToProfile('%2');"
                       "velmor.setResult(d.exportAs('%3') + '|' + d.exportAs('%4', {colorMode: 'cmyk'}) + '|' +"
                       " app.cmykProfile.name);")
            .arg(QString::fromStdString(source.string()), QString::fromStdString(wide.string()),
                 QString::fromStdString(in_profile.string()), QString::fromStdString(exported.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    ASSERT_EQ(result.value("result").toString(), "true|true|Press") << show(result);

    // tificc separates the document's own pixels from its own profile.
    const fs::path expected = work / "expected.tif";
    run("/usr/bin/tificc -t1 -b -i" + q(wide) + " -o" + q(press) + " " + q(in_profile) + " " + q(expected));
    // Turns a TIFF into its raw ink bytes, four per pixel, so that the program's file and tificc's
    // can be compared without regard to how each is laid out.
    const auto inks = [&](const fs::path& file) {
        const fs::path raw = file.string() + ".cmyk";
        run("/usr/bin/convert " + q(file) + " -depth 8 cmyk:" + q(raw));
        std::ifstream in(raw, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<char> got = inks(exported);
    const std::vector<char> want = inks(expected);
    // A 6 by 4 image with four inks has 96 bytes. Checking the count first also catches a
    // conversion that wrote nothing.
    ASSERT_EQ(got.size(), 6U * 4U * 4U);
    ASSERT_EQ(got.size(), want.size());
    int differing_from_srgb_reading = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Plain char may be signed, in which case ink 128 would read as -128 and seem 256 levels
        // away from it. Going through unsigned char keeps the values in 0..255.
        EXPECT_NEAR(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(want[i]), 1) << i;
    }
    // The same pixels read as sRGB separate differently, so the test tells
    // the two sources apart.
    const fs::path stripped = work / "stripped.tif";
    const fs::path as_srgb = work / "as-srgb.tif";
    // Removes the embedded profile and leaves the pixel values alone. The quotes keep the shell
    // from expanding the asterisk into file names.
    run("/usr/bin/convert " + q(in_profile) + " +profile '*' " + q(stripped));
    run("/usr/bin/tificc -t1 -b -o" + q(press) + " " + q(stripped) + " " + q(as_srgb));
    const std::vector<char> srgb = inks(as_srgb);
    for (std::size_t i = 0; i < srgb.size() && i < want.size(); ++i) {
        // Counts the ink bytes that are more than 3 levels apart, well beyond the tolerance of 1
        // used above.
        differing_from_srgb_reading += std::abs(int(static_cast<unsigned char>(srgb[i])) -
                                                int(static_cast<unsigned char>(want[i]))) > 3;
    }
    // With more than 10 of the 96 bytes clearly different, an export that ignored the document's
    // profile could not pass the comparison above.
    EXPECT_GT(differing_from_srgb_reading, 10);
}

}  // namespace
