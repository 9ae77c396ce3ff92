// A document in a wide-gamut RGB profile exported through velmor-mcp, as an
// agent does, to the formats that cannot name a profile: every peer reads
// those files as sRGB, so they must hold sRGB numbers, and the export log
// says they were converted. ImageMagick, vips, unzip, rsvg-convert and
// poppler read the files back.

#include "support/qt_print.h"

#include "core/color/icc_test_profiles.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

struct ProgramRun {
    int exit_code = -1;
    QByteArray out;
    QString errors;
};

ProgramRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return ProgramRun{process.exitCode(), process.readAllStandardOutput(),
                      QString::fromUtf8(process.readAllStandardError())};
}

// The 8-bit RGB of one pixel as ImageMagick reads the image.
std::array<int, 3> pixel(const QString& image, int x = 10, int y = 10) {
    const ProgramRun read = run("/usr/bin/convert", {image, "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y),
                                                     "+repage", "-depth", "8", "rgb:-"});
    EXPECT_EQ(read.exit_code, 0) << image.toStdString() << ": " << read.errors.toStdString();
    if (read.out.size() < 3) {
        ADD_FAILURE() << image.toStdString() << " gave " << read.out.size() << " bytes";
        return {-1, -1, -1};
    }
    return {static_cast<quint8>(read.out[0]), static_cast<quint8>(read.out[1]), static_cast<quint8>(read.out[2])};
}

void expect_srgb_green(const std::array<int, 3>& rgb, const char* what) {
    // In the wide profile the same green is stored as about 144, 255, 60.
    EXPECT_LE(rgb[0], 3) << what;
    EXPECT_GE(rgb[1], 252) << what;
    EXPECT_LE(rgb[2], 3) << what;
}

class McpUntaggedProfileExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
        const std::vector<std::uint8_t> profile = velmor::test::make_test_wide_rgb_profile();
        QFile file(path("wide.icc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(profile.data()), static_cast<qint64>(profile.size()));
    }

    // A 64 × 48 document of sRGB green over white, converted to the wide
    // profile, then the body.
    QJsonObject script(const QString& body) {
        const QString code = QStringLiteral("var w = '%1/'; var d = app.newDocument(64, 48);"
                                            "d.addLayer('Green').fillRect(0, 0, 64, 48, '#00ff00');"
                                            "d.convertToProfile(w + 'wide.icc');")
                                 .arg(home_.work()) +
                             body;
        return structured(connector_.tool(id_++, "execute_script", {{"code", code}}));
    }

    QString path(const QString& name) const { return home_.work() + "/" + name; }

    ConnectorHome home_;
    Connector connector_{home_};
    int id_ = 1;
};

TEST_F(McpUntaggedProfileExport, FilesWithoutAProfileHoldSrgbNumbers) {
    const QStringList files = {"green.hdr", "green.gif",  "frames.gif", "green.tga", "green.pcx",  "green.dds",
                               "green.ico", "green.ora",  "green.svg",  "green.pdf", "green.j2k"};
    const QJsonObject result = script(
        "var stored = new Uint8Array(d.layers[1].getPixels(10, 10, 1, 1).data);"
        "var saved = [d.exportAs(w + 'green.hdr'), d.exportAs(w + 'green.gif'),"
        "  d.exportAs(w + 'frames.gif', {animate: true}), d.exportAs(w + 'green.tga'),"
        "  d.exportAs(w + 'green.pcx'), d.exportAs(w + 'green.dds'), d.exportAs(w + 'green.ico'),"
        "  d.exportAs(w + 'green.ora'), d.exportAs(w + 'green.svg'),"
        "  d.exportAs(w + 'green.pdf', {editableLayers: true}), d.exportAs(w + 'green.j2k')];"
        "velmor.setResult(d.colorProfile + '|' + [stored[0], stored[1], stored[2]].join(',') + '|' +"
        "  saved.join(','));");
    const QStringList parts = result.value("result").toString().split('|');
    ASSERT_EQ(parts.size(), 3) << show(result);
    EXPECT_EQ(parts[0], "Wide test RGB") << "the document keeps its profile";
    const QStringList stored = parts[1].split(',');
    ASSERT_EQ(stored.size(), 3);
    EXPECT_GT(stored[0].toInt(), 100) << "the fixture is not in the wide profile";
    EXPECT_EQ(parts[2], QStringList(files.size(), "true").join(',')) << show(result);

    for (const char* name : {"green.gif", "green.tga", "green.pcx", "green.dds", "green.j2k"}) {
        expect_srgb_green(pixel(path(name)), name);
    }
    // The animation's first frame is the top layer; each icon size is the picture.
    expect_srgb_green(pixel(path("frames.gif") + "[0]"), "frames.gif");
    const ProgramRun icons = run("/usr/bin/identify", {"-format", "%w ", path("green.ico")});
    ASSERT_EQ(icons.exit_code, 0) << icons.errors.toStdString();
    const QStringList sizes = QString::fromUtf8(icons.out).split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(sizes.isEmpty());
    for (int i = 0; i < sizes.size(); ++i) {
        const int middle = sizes[i].toInt() / 2;
        expect_srgb_green(pixel(path("green.ico") + QStringLiteral("[%1]").arg(i), middle, middle), "green.ico");
    }

    // A bare codestream, with no JP2 boxes around it: the SOC and SIZ markers.
    QFile codestream(path("green.j2k"));
    ASSERT_TRUE(codestream.open(QIODevice::ReadOnly));
    EXPECT_EQ(codestream.read(4).toHex(), "ff4fff51");

    // Radiance samples are linear light.
    const ProgramRun point = run("vips", {"getpoint", path("green.hdr"), "10", "10"});
    ASSERT_EQ(point.exit_code, 0) << point.errors.toStdString();
    const QStringList samples = QString::fromUtf8(point.out).simplified().split(' ');
    ASSERT_GE(samples.size(), 3) << point.out.toStdString();
    EXPECT_NEAR(samples[0].toDouble(), 0.0, 0.01) << point.out.toStdString();
    EXPECT_NEAR(samples[1].toDouble(), 1.0, 0.02) << point.out.toStdString();
    EXPECT_NEAR(samples[2].toDouble(), 0.0, 0.01) << point.out.toStdString();

    // OpenRaster: the merged picture and every layer picture, as unzip hands them out.
    const ProgramRun listing = run("unzip", {"-Z1", path("green.ora")});
    ASSERT_EQ(listing.exit_code, 0) << listing.errors.toStdString();
    int layer_pictures = 0;
    for (const QString& member : QString::fromUtf8(listing.out).split('\n', Qt::SkipEmptyParts)) {
        if (!member.endsWith(".png") || member.startsWith("Thumbnails/")) {
            continue;
        }
        const ProgramRun extracted = run("unzip", {"-p", path("green.ora"), member});
        const QString picture = path("ora-" + QString(member).replace('/', '-'));
        QFile out(picture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(extracted.out);
        out.close();
        const std::array<int, 3> rgb = pixel(picture);
        if (member == "mergedimage.png" || rgb != std::array<int, 3>{255, 255, 255}) {
            expect_srgb_green(rgb, member.toUtf8().constData());
            layer_pictures += member != "mergedimage.png" ? 1 : 0;
        }
    }
    EXPECT_EQ(layer_pictures, 1) << listing.out.toStdString();

    // SVG drawn by librsvg, the editable PDF by poppler.
    const ProgramRun svg = run("rsvg-convert", {path("green.svg"), "-o", path("svg.png")});
    ASSERT_EQ(svg.exit_code, 0) << svg.errors.toStdString();
    expect_srgb_green(pixel(path("svg.png")), "green.svg");
    const ProgramRun pdf = run("pdftoppm", {"-r", "72", "-png", "-singlefile", path("green.pdf"), path("pdf")});
    ASSERT_EQ(pdf.exit_code, 0) << pdf.errors.toStdString();
    expect_srgb_green(pixel(path("pdf.png")), "green.pdf");

    // Each export says what it did with the colours.
    const QJsonArray logs = result.value("logs").toArray();
    for (const QString& name : files) {
        const QString written = QStringLiteral("exportAs wrote %1: ").arg(path(name));
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const QJsonValue& log) {
            const QString text = log.toObject().value("text").toString();
            return text.startsWith(written) &&
                   text.contains("hold sRGB colors: converted from the color profile Wide test RGB.");
        })) << name.toStdString() << ": " << show(result);
    }
}

// An icon built from layers of its sizes keeps them, each converted: the
// 16-pixel entry is the green layer, not the shrunken picture, which is red
// but for its corner.
TEST_F(McpUntaggedProfileExport, AnIconOfSizeLayersKeepsThemInSrgb) {
    const QJsonObject result = script(
        "var i = app.newDocument(32, 32); i.layers[0].name = '32x32';"
        "i.layers[0].fillRect(0, 0, 32, 32, '#ff0000'); i.addLayer('16x16').fillRect(0, 0, 16, 16, '#00ff00');"
        "i.convertToProfile(w + 'wide.icc');"
        "velmor.setResult(i.exportAs(w + 'sizes.ico', {sizes: [16, 32]}) + '');");
    ASSERT_EQ(result.value("result").toString(), "true") << show(result);
    const ProgramRun icons = run("/usr/bin/identify", {"-format", "%w ", path("sizes.ico")});
    ASSERT_EQ(icons.exit_code, 0) << icons.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(icons.out).trimmed(), "16 32");
    expect_srgb_green(pixel(path("sizes.ico") + "[0]", 12, 12), "16");
    const std::array<int, 3> red = pixel(path("sizes.ico") + "[1]", 20, 20);
    EXPECT_GE(red[0], 252) << "32";
    EXPECT_LE(red[1], 3) << "32";
    EXPECT_LE(red[2], 3) << "32";
}

}  // namespace
