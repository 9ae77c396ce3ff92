// Lab and duotone PSD files written byte by byte here, opened through
// velmor-mcp: the preview is made from their own samples (an invert layer
// acts on L, a and b; duotone densities blend before they are coloured),
// which the test computes itself and converts with transicc.

#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_layer_file_builder.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>

#include <algorithm>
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
using tools::Bytes;

// The temporary stream is closed at the end of the statement, so the file is complete when the
// caller goes on to open it.
void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// sRGB of 8-bit Lab samples (L 0..255 over 0..100, a and b 128 neutral) by transicc.
std::vector<std::array<double, 3>> srgb_of_lab(const fs::path& work, const std::vector<std::array<int, 3>>& lab) {
    std::ostringstream lines;
    for (const auto& s : lab) {
        // Scales the stored bytes to the units transicc reads: the sample {40, 150, 90} becomes L
        // 15.69, a 22, b -38.
        lines << s[0] * 100.0 / 255.0 << ' ' << s[1] - 128 << ' ' << s[2] - 128 << '\n';
    }
    const fs::path input = work / "lab.txt";
    std::ofstream(input) << lines.str();
    // transicc takes one colour per line from its input, and -n keeps the output terse enough to
    // parse. Error output is dropped so that it cannot mix with the numbers.
    const tools::ToolOutput output =
        tools::run_tool("/usr/bin/transicc -i'*Lab' -o'*sRGB' -t1 -b -n < " + tools::shell_quoted(input) + " 2>/dev/null");
    EXPECT_EQ(output.status, 0) << output.text;
    std::istringstream in(output.text);
    std::vector<std::array<double, 3>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream numbers(line);
        std::array<double, 3> rgb{};
        // Lines that do not begin with three numbers are passed over. If a colour were lost this
        // way the result would be too short, and the size check in expect_near would stop the
        // comparison.
        if (numbers >> rgb[0] >> rgb[1] >> rgb[2]) {
            // transicc leaves colours outside sRGB unclipped.
            for (double& c : rgb) {
                // The preview holds 8-bit channels, so expected values are limited to the same
                // range before they are compared.
                c = std::clamp(c, 0.0, 255.0);
            }
            out.push_back(rgb);
        }
    }
    return out;
}

// The preview is requested by the id that open returned, so it shows this file whichever document
// is active. Pixels are returned row by row, the order in which the tests list their samples.
std::vector<QRgb> preview_of(Connector& connector, const fs::path& file) {
    const QJsonObject opened = structured(connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("var d = app.open('%1'); velmor.setResult(d.id);").arg(QString::fromStdString(file.string()))}}));
    const QString id = opened.value("result").toString();
    EXPECT_FALSE(id.isEmpty()) << show(opened);
    const QImage image = preview_image(connector.tool(2, "get_preview", {{"documentId", id}}));
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(image.pixel(x, y));
        }
    }
    return pixels;
}

// The size check comes first because the loop indexes both lists by the length of the first.
void expect_near(const std::vector<QRgb>& shown, const std::vector<std::array<double, 3>>& expected, int tolerance) {
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(qRed(shown[i]), expected[i][0], tolerance) << "pixel " << i;
        EXPECT_NEAR(qGreen(shown[i]), expected[i][1], tolerance) << "pixel " << i;
        EXPECT_NEAR(qBlue(shown[i]), expected[i][2], tolerance) << "pixel " << i;
    }
}

TEST(McpNativeLabDuotone, AnInvertLayerActsOnLabSamples) {
    ConnectorHome home;
    const fs::path work = home.work().toStdString();
    const std::vector<std::array<int, 3>> samples = {{40, 150, 90}, {200, 100, 170}, {128, 128, 128}, {250, 60, 200}};
    constexpr int w = 4;
    Bytes planes[3];
    for (const auto& s : samples) {
        for (int c = 0; c < 3; ++c) {
            // The samples are listed by pixel but the file stores whole channels, so they are
            // regrouped: the first plane becomes 40, 200, 128, 250.
            planes[c].push_back(static_cast<std::uint8_t>(s[static_cast<std::size_t>(c)]));
        }
    }
    tools::RecordDraft background;
    background.bottom = 1;
    background.right = w;
    background.name = "Background";
    for (int c = 0; c < 3; ++c) {
        background.channels.push_back(tools::raw_channel(static_cast<std::int16_t>(c), planes[c]));
    }
    tools::RecordDraft invert;
    invert.name = "Invert";
    // This key marks an invert adjustment layer in a PSD. It has no settings, so its block is
    // empty, and the record gets no pixels of its own.
    invert.blocks.push_back({"nvrt", {}});
    tools::FileDraft file;
    // Mode 9 is Lab in the PSD format.
    file.mode = 9;
    file.width = w;
    file.height = 1;
    // PSD files list layers from the bottom up, so the invert layer comes second in order to act
    // on the background.
    file.section = tools::layer_section(tools::layer_info_body({background, invert}, false), false);
    const fs::path psd = work / "lab.psd";
    write_file(psd, tools::file_bytes(file));

    std::vector<std::array<int, 3>> inverted;
    for (const auto& s : samples) {
        // Each channel is mirrored on its stored byte: {40, 150, 90} becomes {215, 105, 165}.
        // Inverting after a conversion to sRGB would give other colours, which is what the test
        // tells apart.
        inverted.push_back({255 - s[0], 255 - s[1], 255 - s[2]});
    }
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    expect_near(preview_of(connector, psd), srgb_of_lab(work, inverted), 2);
}

TEST(McpNativeLabDuotone, DuotoneDensitiesBlendBeforeTheyAreColoured) {
    ConnectorHome home;
    const fs::path work = home.work().toStdString();
    // The display table: L grows with the square of the density, a and b fixed.
    std::vector<std::array<int, 3>> table;
    Bytes resource = tools::Out{}.u16(1).u16(1).b;
    resource.insert(resource.end(), 10, 0);
    tools::Out ramp;
    ramp.u16(256);
    for (int v = 0; v < 256; ++v) {
        // The curve is deliberately not a straight line: density 130 gives L 66, not 130. With a
        // straight line, blending before or after colouring would come out almost the same.
        const int l = static_cast<int>(std::lround(255.0 * (v / 255.0) * (v / 255.0)));
        table.push_back({l, 150, 100});
        // The file and the expected table receive the same triple, so the lookup below uses
        // exactly what the program reads.
        ramp.u8(static_cast<std::uint8_t>(l)).u8(150).u8(100);
    }
    resource.insert(resource.end(), ramp.b.begin(), ramp.b.end());
    constexpr int w = 3;
    tools::RecordDraft bottom;
    bottom.bottom = 1;
    bottom.right = w;
    bottom.name = "Bottom";
    bottom.channels.push_back(tools::raw_channel(-1, 3, 255));
    bottom.channels.push_back(tools::raw_channel(0, Bytes{40, 90, 200}));
    // The copy keeps the size and the full transparency channel. That channel was added first, so
    // index 1 is the density channel replaced below.
    tools::RecordDraft top = bottom;
    top.name = "Top";
    top.opacity = 128;
    top.channels[1] = tools::raw_channel(0, Bytes{220, 10, 200});
    tools::FileDraft file;
    // Mode 8 is duotone: the file stores a single density channel, and the colour comes from the
    // table in the resource below.
    file.mode = 8;
    file.channels = 1;
    file.width = w;
    file.height = 1;
    file.color_mode_data = Bytes(8, 0);
    file.resources = tools::image_resource(1066, resource);
    file.section = tools::layer_section(tools::layer_info_body({bottom, top}, false), false);
    const fs::path psd = work / "duotone.psd";
    write_file(psd, tools::file_bytes(file));

    // Densities blend at the top layer's opacity (128 / 255), then take their colour.
    const int below[w] = {40, 90, 200};
    const int above[w] = {220, 10, 200};
    std::vector<std::array<int, 3>> expected_lab;
    for (int i = 0; i < w; ++i) {
        const double t = 128.0 / 255.0;
        // The first pixel blends 220 over 40 to density 130, whose L is 66. Colouring first and
        // blending L 190 over 6 would give about 98, far outside the tolerance. The third pixel is
        // 200 in both layers and stays 200.
        const int d = static_cast<int>(std::lround(above[i] * t + below[i] * (1.0 - t)));
        // Both densities lie in 0..255 and the weights add up to 1, so the index stays inside the
        // 256 entries.
        expected_lab.push_back(table[static_cast<std::size_t>(d)]);
    }
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // A level of density moves L by up to two levels at the dense end.
    expect_near(preview_of(connector, psd), srgb_of_lab(work, expected_lab), 3);
}

}  // namespace
