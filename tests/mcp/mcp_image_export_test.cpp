// Exporting flat and animated images through velmor-mcp, as an agent does,
// and reading every file back with independent programs: ImageMagick,
// libtiff's tiffinfo, webpinfo, dwebp, djxl, gifsicle, exiftool, vips, unzip,
// rsvg-convert and poppler.

#include "support/qt_print.h"
#include "support/tool_output.h"

#include "core/color/icc_test_profiles.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

// The exit code starts at -1, so a run that was never filled in does not look like success.
struct ProgramRun {
    int exit_code = -1;
    QString out;
};

// For programs whose output is read as text: both channels are merged, so error messages land in
// `out` and can be printed on failure, and white space at the ends is cut off. Binary output needs
// program_bytes instead, since decoding and trimming would change it.
ProgramRun run_program(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // EXPECT and not ASSERT, because ASSERT can only leave functions that return void. A program
    // that cannot be started or runs longer than 60 seconds is reported here, and the caller goes
    // on with whatever was read.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

// ImageMagick applies the format once to each image in the file and joins the texts, so "%w,"
// gives "16,32," for an icon of two sizes. Callers that want one image add an index such as [0] to
// the path.
QString identify(const QString& file, const QString& format) {
    const ProgramRun run = run_program("/usr/bin/identify", {"-format", format, file});
    EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
    return run.out;
}

QJsonObject exiftool_json(const QString& file) {
    // exiftool answers with an array holding one object for each file, hence at(0). -G1 puts the
    // group before each key, as in IFD0:Artist, so the same tag in EXIF, XMP and IPTC stays apart;
    // -n gives plain numbers in place of worded values, which the numeric comparisons rely on.
    const ProgramRun run = run_program("exiftool", {"-j", "-G1", "-a", "-n", file});
    return QJsonDocument::fromJson(run.out.toUtf8()).array().at(0).toObject();
}

// What a program writes to its standard output, byte for byte.
QByteArray program_bytes(const QString& program, const QStringList& arguments) {
    // The channels stay separate here, so a warning on standard error cannot slip in among the
    // bytes; it is read only to explain a failed exit code.
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The 8-bit RGB of one pixel as ImageMagick reads the image.
std::array<int, 3> pixel(const QString& image, int x = 10, int y = 10) {
    const QString crop = QStringLiteral("1x1+%1+%2").arg(x).arg(y);
    // The crop leaves one pixel, +repage drops the offset the crop would keep, and rgb:- writes
    // bare samples with no header, so one 8-bit pixel is exactly three bytes. A file with several
    // images gives three bytes for each, of which the first three are used.
    const QByteArray rgb =
        program_bytes("/usr/bin/convert", {image, "-crop", crop, "+repage", "-depth", "8", "rgb:-"});
    if (rgb.size() < 3) {
        ADD_FAILURE() << image.toStdString() << " gave " << rgb.size() << " bytes";
        // A value no pixel can have lets the caller go on after the reported failure; its green of
        // -1 also fails expect_srgb_green.
        return {-1, -1, -1};
    }
    // char may be signed, so without the cast to quint8 a full channel would come out as -1 and
    // not 255.
    return {static_cast<quint8>(rgb[0]), static_cast<quint8>(rgb[1]), static_cast<quint8>(rgb[2])};
}

// sRGB green; in the wide profile of the tests it is stored as about 144, 255, 60.
void expect_srgb_green(const std::array<int, 3>& rgb, const char* what) {
    // The green channel is 255 in both encodings, so red and blue are what tell them apart:
    // unconverted numbers would give about 144 and 60, far above the 3 allowed for rounding and
    // palettes.
    EXPECT_LE(rgb[0], 3) << what;
    EXPECT_GE(rgb[1], 252) << what;
    EXPECT_LE(rgb[2], 3) << what;
}

// Each test has a connector process and a work folder of its own. Scripts write files into the
// folder, and the helpers above read them back with other programs, so a check does not depend on
// the program's own readers unless a test reopens a file on purpose.
class McpImageExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Runs the script after making `d`: 64 × 48, a blue ink rectangle on the
    // white background, 300 dots per inch unknown to the file until saved.
    QJsonObject script(const QString& body) {
        // Each call makes a new document, so a second script() in a test starts from the plain
        // picture again, while files from the first remain. The body is added after arg() has run,
        // so percent signs in it stay as they are. The ink covers x 8 to 47 and y 6 to 35: (10,
        // 10) and (20, 20) lie in it, (2, 2) and (60, 44) on the background.
        const QString code = QStringLiteral(
                                 "var d = app.newDocument(64, 48); d.addLayer('Ink').fillRect(8, 6, 40, 30, "
                                 "'#336699'); var w = '%1/';")
                                 .arg(home_.work()) +
                             body;
        return structured(connector_.tool(id_++, "execute_script", {{"code", code}}));
    }

    QString path(const QString& name) const { return home_.work() + "/" + name; }

    // The tests' wide RGB profile (Adobe RGB's primaries, gamma 2.2) in the work folder.
    QString wide_profile() const {
        // Scripts load the profile by name as w + 'wide.icc', so this has to run before them. The
        // QFile closes when the function returns, which puts the bytes on disk before the program
        // reads them.
        const std::vector<std::uint8_t> profile = velmor::test::make_test_wide_rgb_profile();
        QFile file(path("wide.icc"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(profile.data()), static_cast<qint64>(profile.size()));
        return file.fileName();
    }

    // Declared before connector_, which is built from it: members are constructed in the order of
    // declaration and destroyed in reverse, so the folder's object outlives the process that uses
    // it.
    ConnectorHome home_;
    Connector connector_{home_};
    int id_ = 1;
};

// A JPEG 2000 quality alone asks for lossy coding; with lossless: true, or
// with neither, the file is lossless. OpenJPEG, through ImageMagick, decodes them.
TEST_F(McpImageExport, AJpeg2000QualityAloneCodesLossily) {
    // The noise matters: flat areas code to very little either way, while noise is costly to keep
    // exactly, so lossy and lossless files differ clearly in size. noise.png holds the same pixels
    // without loss and serves as the reference.
    const QJsonObject result = script(
        "d.layers[0].applyFilter('velmor.filters.add_noise', {amount: 40});"
        "velmor.setResult([d.exportAs(w + 'default.jp2'), d.exportAs(w + 'q20.jp2', {quality: 20}),"
        "  d.exportAs(w + 'q20-lossless.jp2', {quality: 20, lossless: true}), d.exportAs(w + 'noise.png')].join(','));");
    ASSERT_EQ(result.value("result").toString(), "true,true,true,true") << show(result);
    const auto size = [&](const char* name) { return QFileInfo(path(name)).size(); };
    // The lossy file must be less than a third of the default one. Equal sizes on the next line
    // show that `lossless: true` overrides the quality given beside it.
    EXPECT_LT(size("q20.jp2") * 3, size("default.jp2"));
    EXPECT_EQ(size("q20-lossless.jp2"), size("default.jp2"));
    // Lossless files decode to the exported pixels, the lossy one does not:
    // ImageMagick's signature of the decoded pixels, alpha left out.
    const auto pixels = [&](const char* name) {
        // Decoding to PNG first, with alpha off, puts all files into the same form, so the
        // signatures differ only if the pixels do. The name keeps the source's suffix, as in
        // default.jp2.rgb.png, so the decoded files do not overwrite one another.
        const QString decoded = path(QStringLiteral("%1.rgb.png").arg(QString::fromUtf8(name)));
        EXPECT_EQ(run_program("/usr/bin/convert", {path(name), "-alpha", "off", decoded}).exit_code, 0) << name;
        return identify(decoded, "%#");
    };
    EXPECT_EQ(pixels("default.jp2"), pixels("noise.png"));
    EXPECT_NE(pixels("q20.jp2"), pixels("noise.png"));
}

// A TIFF with layers is an RGB TIFF of the composite that carries the
// layers in tag 37724: ImageMagick reads the image, tiffinfo the tag, and
// the file reopens with its layers; the flattened TIFF has no such tag.
TEST_F(McpImageExport, ATiffWithLayersReopensWithItsLayers) {
    // The result reads like "true,true:3:3": the two exports, the layers of the reopened file and
    // those of the document. The counts are compared with each other and not with a fixed number,
    // so the test does not depend on how many layers a new document starts with.
    const QJsonObject result = script(
        "d.addLayer('Second');"
        "var saved = [d.exportAs(w + 'layered.tif', {layers: true}), d.exportAs(w + 'flat.tif', {layers: false})];"
        "var o = app.open(w + 'layered.tif'); var n = o.layers.length; o.close();"
        "velmor.setResult(saved.join(',') + ':' + n + ':' + d.layers.length);");
    const QStringList parts = result.value("result").toString().split(':');
    ASSERT_EQ(parts.size(), 3) << show(result);
    EXPECT_EQ(parts[0], "true,true") << show(result);
    EXPECT_EQ(parts[1], parts[2]) << show(result);
    // The index [0] picks the first image, the composite, which plain TIFF readers show; without
    // it the text would repeat for each further image.
    EXPECT_EQ(identify(path("layered.tif") + "[0]", "%m %w %h"), "TIFF 64 48");
    // ImageMagick reads the layers from tag 37724 as further images.
    EXPECT_GE(identify(path("layered.tif"), "%m|").count(QStringLiteral("TIFF")), 2);
    const QString layered = velmor::test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {path("layered.tif")});
    EXPECT_TRUE(layered.contains(QStringLiteral("Adobe Photoshop Document Data Block"))) << layered.toStdString();
    EXPECT_TRUE(layered.contains(QStringLiteral("AdobeDeflate"))) << layered.toStdString();
    const QString flat = velmor::test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {path("flat.tif")});
    EXPECT_FALSE(flat.contains(QStringLiteral("Adobe Photoshop Document Data Block"))) << flat.toStdString();
    EXPECT_EQ(identify(path("flat.tif"), "%m %w %h"), "TIFF 64 48");
}

// A TIFF with layers carries the File Info as the flat one does, in its
// XMP, IPTC and EXIF tags, and follows the metadata choice; the layers stay.
// The source is a JPEG that ImageMagick wrote and exiftool described.
TEST_F(McpImageExport, ATiffWithLayersCarriesTheFileInfo) {
    const ProgramRun made = run_program("/usr/bin/convert", {"-size", "64x48", "xc:#336699", path("source.jpg")});
    ASSERT_EQ(made.exit_code, 0) << made.out.toStdString();
    // -overwrite_original edits the JPEG in place and leaves no backup copy in the work folder.
    // Title, object name and description go to XMP, IPTC and EXIF in turn, so the loss of any one
    // block shows up in its own tag.
    const ProgramRun described = run_program(
        "exiftool", {"-overwrite_original", "-XMP-dc:Title=Harbour", "-IPTC:ObjectName=Harbour", "-IPTC:Keywords=boat",
                     "-EXIF:ImageDescription=Boats at dawn", "-EXIF:Artist=Ada", "-EXIF:Copyright=(c) Ada",
                     path("source.jpg")});
    ASSERT_EQ(described.exit_code, 0) << described.out.toStdString();
    // `d` is pointed at the opened JPEG, so the document script() made takes no part. With
    // 'Second' added to the picture's own layer it has two layers, and both reopened files must
    // have two as well.
    const QJsonObject result = script(
        "d = app.open(w + 'source.jpg'); d.addLayer('Second').fillRect(0, 0, 8, 8, '#ff0000');"
        "var saved = [d.exportAs(w + 'all.tif', {layers: true, metadata: 'all'}),"
        "  d.exportAs(w + 'copyright.tif', {layers: true, metadata: 'copyright'}),"
        "  d.exportAs(w + 'none.tif', {layers: true, metadata: 'none'}),"
        "  d.exportAs(w + 'flat.tif', {layers: false, metadata: 'all'})];"
        "var counts = ['all.tif', 'none.tif'].map(function (f) {"
        "  var o = app.open(w + f); var n = o.layers.length; o.close(); return n; });"
        "velmor.setResult(saved.join(',') + ':' + counts.join(',') + ':' + d.layers.length);");
    const QStringList parts = result.value("result").toString().split(':');
    ASSERT_EQ(parts.size(), 3) << show(result);
    EXPECT_EQ(parts[0], "true,true,true,true") << show(result);
    EXPECT_EQ(parts[2], "2") << show(result);
    EXPECT_EQ(parts[1], "2,2") << show(result);

    // The layered and the flat file must pass the same checks, so layers make no difference to the
    // metadata.
    for (const char* file : {"all.tif", "flat.tif"}) {
        SCOPED_TRACE(file);
        const QJsonObject tags = exiftool_json(path(file));
        EXPECT_EQ(tags.value("XMP-dc:Title").toString(), "Harbour") << show(tags);
        EXPECT_EQ(tags.value("IPTC:ObjectName").toString(), "Harbour") << show(tags);
        EXPECT_EQ(tags.value("IPTC:Keywords").toString(), "boat") << show(tags);
        EXPECT_EQ(tags.value("IFD0:ImageDescription").toString(), "Boats at dawn") << show(tags);
        EXPECT_EQ(tags.value("IFD0:Artist").toString(), "Ada") << show(tags);
        EXPECT_EQ(tags.value("IFD0:Copyright").toString(), "(c) Ada") << show(tags);
    }
    const QJsonObject copyright = exiftool_json(path("copyright.tif"));
    EXPECT_EQ(copyright.value("IFD0:Copyright").toString(), "(c) Ada") << show(copyright);
    EXPECT_FALSE(copyright.contains("IFD0:ImageDescription")) << show(copyright);
    EXPECT_FALSE(copyright.contains("IPTC:Keywords")) << show(copyright);
    const QJsonObject none = exiftool_json(path("none.tif"));
    for (const char* tag : {"XMP-dc:Title", "IPTC:ObjectName", "IFD0:ImageDescription", "IFD0:Copyright"}) {
        EXPECT_FALSE(none.contains(tag)) << tag << ": " << show(none);
    }

    // libtiff finds the metadata tags beside the layer data.
    const QString layered = velmor::test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {path("all.tif")});
    EXPECT_TRUE(layered.contains(QStringLiteral("Adobe Photoshop Document Data Block"))) << layered.toStdString();
    EXPECT_TRUE(layered.contains(QStringLiteral("XMLPacket"))) << layered.toStdString();
    EXPECT_TRUE(layered.contains(QStringLiteral("RichTIFFIPTC"))) << layered.toStdString();
    EXPECT_TRUE(layered.contains(QStringLiteral("Boats at dawn"))) << layered.toStdString();
    // Without metadata the layer block must still be there: the choice governs the File Info and
    // not the layers.
    const QString bare = velmor::test::tool_output(QStringLiteral("/usr/bin/tiffinfo"), {path("none.tif")});
    EXPECT_TRUE(bare.contains(QStringLiteral("Adobe Photoshop Document Data Block"))) << bare.toStdString();
    EXPECT_FALSE(bare.contains(QStringLiteral("XMLPacket"))) << bare.toStdString();
}

// Each suffix gets the bytes of the format it names, as ImageMagick and the
// file's first bytes tell: JPEG 2000 files for .jp2, .jpx and .jpf, bare
// codestreams for .j2k, .j2c and .jpc, and the three binary Portable Anymap
// forms; .aseprite gets a one-frame sprite. Suffixes without a writer answer
// false and write nothing.
TEST_F(McpImageExport, EachSuffixGetsTheFormatItNames) {
    struct Case {
        const char* file;
        const char* format;  // ImageMagick's name
        // Kept as hexadecimal text because QByteArray::toHex gives lower-case digits, which are
        // compared directly; 5036, for example, is "P6".
        QByteArray magic;    // the first bytes, in hexadecimal
    };
    const Case cases[] = {
        {"a.jp2", "JP2", "0000000c6a5020200d0a870a"}, {"a.jpx", "JP2", "0000000c6a5020200d0a870a"},
        {"a.jpf", "JP2", "0000000c6a5020200d0a870a"}, {"a.j2k", "J2K", "ff4fff51"},
        {"a.j2c", "J2K", "ff4fff51"},                 {"a.jpc", "J2K", "ff4fff51"},
        {"a.ppm", "PPM", "5036"},                     {"a.pgm", "PGM", "5035"},
        {"a.pbm", "PBM", "5034"},                     {"a.xpm", "XPM", "2f2a2058504d"},
        {"a.xbm", "XBM", "23646566696e65"},
    };
    QStringList calls;
    for (const Case& c : cases) {
        calls << QStringLiteral("d.exportAs(w + '%1')").arg(QString::fromUtf8(c.file));
    }
    // The text reads "true,...,true:false,true": the table's exports before the colon, and after
    // it .avifs, which has no writer, and .aseprite, which is checked by its header instead of the
    // table.
    const QJsonObject result =
        script("velmor.setResult([" + calls.join(',') + "].join(',') + ':' + [d.exportAs(w + 'a.avifs'),"
               "d.exportAs(w + 'a.aseprite')].join(','));");
    QFile sprite(path("a.aseprite"));
    ASSERT_TRUE(sprite.open(QIODevice::ReadOnly)) << show(result);
    // An Aseprite header starts with four bytes of file size, which mid(4) skips. The numbers
    // after it are little-endian, so 64 is written 4000, 48 is 3000 and 32 is 2000.
    const QByteArray sprite_header = sprite.read(14);
    EXPECT_EQ(sprite_header.mid(4).toHex(), "e0a50100400030002000");  // magic, 1 frame, 64 × 48, 32 bits
    const QStringList parts = result.value("result").toString().split(':');
    ASSERT_EQ(parts.size(), 2) << show(result);
    EXPECT_EQ(parts[0], QStringList(static_cast<qsizetype>(std::size(cases)), "true").join(',')) << show(result);
    EXPECT_EQ(parts[1], "false,true") << show(result);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(path(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Two hexadecimal digits stand for one byte, so half the text's length is read: "ff4fff51"
        // asks for 4 bytes.
        EXPECT_EQ(file.read(c.magic.size() / 2).toHex(), c.magic);
        const QString described = identify(path(c.file), "%m %w %h");
        // ImageMagick may report a bare codestream as JPC and a .jpx or .jpf file as JPX, so these
        // names are accepted too. The bytes checked above already fix the format itself.
        EXPECT_TRUE(described == QStringLiteral("%1 64 48").arg(c.format) ||
                    (QString::fromUtf8(c.format) == "J2K" && described == "JPC 64 48") ||
                    (QString::fromUtf8(c.format) == "JP2" && described == "JPX 64 48"))
            << described.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("a.avifs")));
    const QJsonArray logs = result.value("logs").toArray();
    // A false result alone would not tell the user why; the log has to name the reason and the
    // suffix to use instead.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QJsonValue& log) {
        return log.toObject().value("text").toString().contains(
            "An .avifs file holds an image sequence, which Velmor does not write; save the image as .avif.");
    })) << show(result);
}

TEST_F(McpImageExport, EveryFormatOfTheDispatchWithItsOptions) {
    struct Case {
        const char* file;
        // Spliced into the script as source, so "undefined" calls exportAs as if no options were
        // given.
        const char* options;
        const char* identify_format;
        const char* expected;
    };
    // `identify_format` asks for what the row's options should change: %Q reads back the JPEG
    // quality, %[type] shows the palette of the indexed BMP, and "%w," lists the widths of the
    // icon's pictures.
    const Case cases[] = {
        {"plain.png", "undefined", "%m %w %h %z", "PNG 64 48 8"},
        {"q80.jpg", "{quality: 80}", "%m %w %h %Q", "JPEG 64 48 80"},
        {"prog.jpeg", "{quality: 60, progressive: true}", "%m %[jpeg:sampling-factor] %Q %[interlace]",
         "JPEG 2x2,1x1,1x1 60 JPEG"},
        {"lossy.webp", "{quality: 80}", "%m %w %h", "WEBP 64 48"},
        {"flat.tif", "undefined", "%m %w %h %z", "TIFF 64 48 8"},
        {"rgb24.bmp", "{encoding: 'rgb24'}", "%m %w %h %z %[channels]", "BMP3 64 48 8 srgb"},
        {"indexed.bmp", "{encoding: 'indexed8'}", "%m %w %h %[type]", "BMP3 64 48 Palette"},
        {"icon.ico", "{sizes: [16, 32]}", "%w,", "16,32,"},
        {"cursor.cur", "{sizes: [32], hotspot: {x: 3, y: 4}}", "%w %h", "32 32"},
        {"bc1.dds", "{compression: 'bc1', mipmaps: 'on'}", "%m %w %h %[dds:compression]", "DDS 64 48 DXT1"},
        {"still.gif", "undefined", "%m %w %h", "GIF 64 48"},
        {"image.tga", "undefined", "%m %w %h", "TGA 64 48"},
        {"image.pcx", "undefined", "%m %w %h", "PCX 64 48"},
        {"lossless.jp2", "{lossless: true}", "%m %w %h", "JP2 64 48"},
        {"image.hdr", "undefined", "%m %w %h", "HDR 64 48"},
        {"image.avif", "{quality: 70, speed: 8}", "%w %h", "64 48"},
    };
    QString body;
    for (const Case& c : cases) {
        body += QStringLiteral("r.push(d.exportAs(w + '%1', %2));").arg(c.file, c.options);
    }
    const QJsonObject result = script("var r = [];" + body + "velmor.setResult(r.join(','));");
    QStringList all_true;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        all_true << "true";
    }
    // ASSERT, since the checks below read files that exist only if their export succeeded. A
    // "false" in the joined text shows by its place which row failed.
    ASSERT_EQ(result.value("result").toString(), all_true.join(',')) << show(result);
    for (const Case& c : cases) {
        if (QString(c.identify_format).contains("dds:compression")) {
            // ImageMagick names the compression only in its verbose report.
            QFile file(path(c.file));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The DDS header puts the four-character code at byte 84: 4 bytes of file magic, then
            // 80 bytes into the header.
            EXPECT_EQ(bytes.mid(84, 4), QByteArray("DXT1"));
            // Reads the low two bytes of the little-endian mipmap count at byte 28; the shift
            // binds tighter than the |. Halving 64 gives 64, 32, 16, 8, 4, 2 and 1, which is 7
            // levels.
            const quint32 mips = static_cast<quint8>(bytes[28]) | static_cast<quint8>(bytes[29]) << 8;
            EXPECT_EQ(mips, 7u);  // 64 × 48 down to 1 × 1
            EXPECT_EQ(identify(path(c.file) + "[0]", "%m %w %h"), "DDS 64 48");
            continue;
        }
        EXPECT_EQ(identify(path(c.file), c.identify_format), QString(c.expected)) << c.file;
    }
    // The cursor's directory entry holds the hotspot where an icon keeps planes and depth.
    QFile cursor(path("cursor.cur"));
    ASSERT_TRUE(cursor.open(QIODevice::ReadOnly));
    // Skips the 6-byte file header and takes the first 16-byte directory entry, the only one, as
    // one size was asked for. Bytes 4 and 5 hold x and bytes 6 and 7 hold y, low byte first, so
    // {x: 3, y: 4} reads back as 3 and 4.
    const QByteArray entry = cursor.readAll().mid(6, 16);
    EXPECT_EQ(static_cast<int>(entry[4]) | static_cast<int>(entry[5]) << 8, 3);
    EXPECT_EQ(static_cast<int>(entry[6]) | static_cast<int>(entry[7]) << 8, 4);

    const ProgramRun tiff = run_program("tiffinfo", {path("flat.tif")});
    EXPECT_TRUE(tiff.out.contains("Bits/Sample: 8")) << tiff.out.toStdString();
    const ProgramRun webp = run_program("webpinfo", {path("lossy.webp")});
    EXPECT_EQ(webp.exit_code, 0) << webp.out.toStdString();
    // The space after VP8 is part of the chunk's name and marks lossy coding; lossless WebP uses
    // "VP8L", which this text does not match.
    EXPECT_TRUE(webp.out.contains("Chunk VP8 ")) << webp.out.toStdString();
    // dwebp's pixels: the white background and the ink, within the loss of quality 80.
    const QByteArray ppm = program_bytes("/usr/bin/dwebp", {"-quiet", path("lossy.webp"), "-ppm", "-o", "-"});
    const QByteArray header = "P6\n64 48\n255\n";
    ASSERT_TRUE(ppm.startsWith(header)) << ppm.left(20).toStdString();
    // The header is 13 bytes and the pixels 64 * 48 * 3 = 9216, so 9229 in all. The exact size is
    // asserted because `near` indexes into the data without a check of its own.
    ASSERT_EQ(ppm.size(), header.size() + 64 * 48 * 3);
    // Rows follow one another with three bytes to a pixel, so (28, 20) starts (20 * 64 + 28) * 3 =
    // 3924 bytes after the header. The points lie well away from the ink's edges, where lossy
    // coding blurs most.
    const auto near = [&](int x, int y, std::array<int, 3> expected) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(static_cast<quint8>(ppm[header.size() + (y * 64 + x) * 3 + c]), expected[c], 6)
                << x << "," << y << " channel " << c;
        }
    };
    near(2, 2, {255, 255, 255});
    near(28, 20, {0x33, 0x66, 0x99});
    near(60, 44, {255, 255, 255});
}

TEST_F(McpImageExport, JpegXlReadsBackWithTheReferenceDecoder) {
    const QJsonObject result =
        script("velmor.setResult(d.exportAs(w + 'image.jxl', {quality: 90, effort: 3}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    // djxl chooses the output format by the suffix, so this leaves a PNG that ImageMagick can
    // measure without reading JPEG XL itself.
    const ProgramRun decoded = run_program("djxl", {path("image.jxl"), path("decoded.png")});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.out.toStdString();
    EXPECT_EQ(identify(path("decoded.png"), "%w %h"), "64 48");
}

TEST_F(McpImageExport, DeepDocumentsKeepSixteenBitsOnlyWhereTheFormatCan) {
    // One 16-bit document goes to four formats: PNG and TIFF must keep the depth, BMP must come
    // out with 8 bits, and GIF only has to succeed.
    const QJsonObject result = script(
        "d.convertBitDepth(16); velmor.setResult([d.saveAs(w + 'deep.png'), d.exportAs(w + 'deep.bmp'),"
        "d.exportAs(w + 'deep.tif'), d.exportAs(w + 'deep.gif')].join(','));");
    ASSERT_EQ(result.value("result").toString(), "true,true,true,true") << show(result);
    EXPECT_EQ(identify(path("deep.png"), "%z"), "16");
    EXPECT_EQ(identify(path("deep.bmp"), "%z"), "8");
    const ProgramRun tiff = run_program("tiffinfo", {path("deep.tif")});
    EXPECT_TRUE(tiff.out.contains("Bits/Sample: 16")) << tiff.out.toStdString();
    // script() makes a fresh document, so this converts from the starting depth to 32 bits and not
    // from the 16 above. TIFF can hold the floating-point samples; PNG goes no further than 16
    // bits, so that is what is expected there.
    const QJsonObject floats =
        script("d.convertBitDepth(32); velmor.setResult([d.exportAs(w + 'float.tif'), d.exportAs(w + 'float.png')].join(','));");
    ASSERT_EQ(floats.value("result").toString(), "true,true") << show(floats);
    const ProgramRun float_tiff = run_program("tiffinfo", {path("float.tif")});
    EXPECT_TRUE(float_tiff.out.contains("Bits/Sample: 32")) << float_tiff.out.toStdString();
    EXPECT_TRUE(float_tiff.out.contains("IEEE floating point")) << float_tiff.out.toStdString();
    EXPECT_EQ(identify(path("float.png"), "%z"), "16");
    // The PNG's IHDR says 16 bits.
    QFile png(path("deep.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The bit depth is at byte 24: 8 bytes of signature, 4 of chunk length, 4 of the name IHDR,
    // then width and height with 4 each.
    EXPECT_EQ(static_cast<int>(png.readAll().at(24)), 16);
}

TEST_F(McpImageExport, AnimatedGifFromTheVisibleTopLevelLayers) {
    // With the background hidden two frames remain. 'B 0.5s' carries its own delay in its name,
    // while 'A' has none and takes frameDelayMs, 200 ms.
    const QJsonObject result = script(
        "d.findLayer('Background').visible = false; d.findLayer('Ink').name = 'A';"
        "d.addLayer('B 0.5s').fillRect(0, 0, 20, 20, '#ff0000');"
        "velmor.setResult(d.exportAs(w + 'anim.gif', {animate: true, frameDelayMs: 200}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    const ProgramRun info = run_program("gifsicle", {"--info", path("anim.gif")});
    ASSERT_EQ(info.exit_code, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("2 images")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("loop forever")) << info.out.toStdString();
    // The different delays identify the frames: 0.50s standing before 0.20s in the listing means
    // that the upper layer B comes first.
    const qsizetype first = info.out.indexOf("delay 0.50s");
    const qsizetype second = info.out.indexOf("delay 0.20s");
    EXPECT_GE(first, 0) << info.out.toStdString();
    EXPECT_GT(second, first) << info.out.toStdString();

    // This runs on a new document, so both of its layers have to be hidden again. The message is
    // checked as well as the result, because toBool() is false for a missing value too, and no
    // empty file may be left behind.
    const QJsonObject empty = script(
        "d.findLayer('Background').visible = false; d.findLayer('Ink').visible = false;"
        "velmor.setResult(d.exportAs(w + 'empty.gif', {animate: true}));");
    EXPECT_EQ(empty.value("result").toBool(), false);
    EXPECT_TRUE(QJsonDocument(empty).toJson().contains(
        "The document has no visible top-level layers to export as an animated GIF."))
        << show(empty);
    EXPECT_FALSE(QFile::exists(path("empty.gif")));
}

TEST_F(McpImageExport, AnimatedJpegXl) {
    const QJsonObject result = script(
        "d.findLayer('Background').visible = false; d.addLayer('B 1s').fillRect(0, 0, 20, 20, '#ff0000');"
        "velmor.setResult(d.exportAs(w + 'anim.jxl', {animate: true, loopCount: 3}));");
    EXPECT_EQ(result.value("result").toBool(), true) << show(result);
    // djxl writes the frames into one animated PNG. identify may print a size for more than one
    // image, so only the first five characters, "64 48", are compared.
    const ProgramRun decoded = run_program("djxl", {path("anim.jxl"), path("frames.apng")});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.out.toStdString();
    EXPECT_EQ(identify(path("frames.apng"), "%w %h").left(5), "64 48");
}

TEST_F(McpImageExport, MetadataPolicyAndTheJpegThumbnail) {
    // 'none.jpg' switches the metadata and the thumbnail off separately, as they are two options.
    // 'basic.jpg' does not mention the thumbnail and is expected to hold one, so leaving the
    // option out means a thumbnail is written.
    const QJsonObject result = script(
        "velmor.setResult([d.exportAs(w + 'none.jpg', {metadata: 'none', thumbnail: false}),"
        "d.exportAs(w + 'basic.jpg', {metadata: 'basic'}), d.exportAs(w + 'thumb.jpg', {thumbnail: true}),"
        "d.exportAs(w + 'basic.png', {metadata: 'basic'})].join(','));");
    ASSERT_EQ(result.value("result").toString(), "true,true,true,true") << show(result);
    const QJsonObject none = exiftool_json(path("none.jpg"));
    EXPECT_FALSE(none.contains("XMP-xmp:CreatorTool")) << show(none);
    EXPECT_FALSE(none.contains("IFD0:Software")) << show(none);
    const QJsonObject basic = exiftool_json(path("basic.jpg"));
    // The program's version is part of the compared text, so this line has to change along with
    // it.
    EXPECT_EQ(basic.value("XMP-xmp:CreatorTool").toString(), "Velmor 1.55") << show(basic);
    EXPECT_EQ(basic.value("XMP-dc:Format").toString(), "image/jpeg") << show(basic);
    EXPECT_EQ(basic.value("IFD1:ThumbnailLength").toInt() > 0, true) << show(basic);
    const QJsonObject thumb = exiftool_json(path("thumb.jpg"));
    EXPECT_GT(thumb.value("IFD1:ThumbnailLength").toInt(), 0) << show(thumb);
    // Compression 6 in the thumbnail's directory means JPEG data.
    EXPECT_EQ(thumb.value("IFD1:Compression").toInt(), 6) << show(thumb);
    EXPECT_EQ(thumb.value("IFD0:XResolution").toDouble(), 300.0) << show(thumb);  // the document's
    // exiftool builds the output name from %d, the folder, and %f, the name without its suffix, so
    // thumb.jpg gives thumb_thumb.jpg. The picture is small already, so its thumbnail has the full
    // 64 × 48 pixels.
    const ProgramRun extracted = run_program("exiftool", {"-b", "-ThumbnailImage", "-w", "%d%f_thumb.jpg", path("thumb.jpg")});
    EXPECT_EQ(extracted.exit_code, 0) << extracted.out.toStdString();
    EXPECT_EQ(identify(path("thumb_thumb.jpg"), "%m %w %h"), "JPEG 64 48");
}

TEST_F(McpImageExport, CmykJpegAndTiffCarryTheWorkingSpaceProfile) {
    const QJsonObject result = script(
        "velmor.setResult([d.exportAs(w + 'cmyk.jpg', {colorMode: 'cmyk', metadata: 'none'}),"
        "d.exportAs(w + 'cmyk.tif', {colorMode: 'cmyk', blackInkOnly: true})].join(','));");
    ASSERT_EQ(result.value("result").toString(), "true,true") << show(result);
    // The JPEG was written with metadata 'none' and must still hold the profile: CMYK numbers mean
    // no definite colour without it, so it does not count as metadata here.
    for (const char* file : {"cmyk.jpg", "cmyk.tif"}) {
        EXPECT_EQ(identify(path(file), "%[colorspace] %w %h"), "CMYK 64 48") << file;
        EXPECT_FALSE(identify(path(file), "%[profile:icc]").isEmpty()) << file;
    }
    const ProgramRun tiff = run_program("tiffinfo", {path("cmyk.tif")});
    EXPECT_TRUE(tiff.out.contains("Photometric Interpretation: separated")) << tiff.out.toStdString();
    EXPECT_TRUE(tiff.out.contains("ICC Profile: <present>")) << tiff.out.toStdString();
    // White paper stays free of ink; the blue rectangle is inked.
    EXPECT_EQ(identify(path("cmyk.jpg") + "[1x1+0+0]", "%[fx:round(255*maxima)]"), "0");
}

// A document in a profile other than sRGB says so in every file: JPEG 2000
// and BMP embed the profile, PDF images take an ICC-based colour space, and
// OpenEXR, which holds sRGB primaries as its chromaticities say, gets the
// colours converted back to sRGB with a note in the log.
TEST_F(McpImageExport, FilesOfAWideGamutDocumentNameTheirColours) {
    const QString profile_path = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    QFile profile_file(profile_path);
    ASSERT_TRUE(profile_file.open(QIODevice::ReadOnly));
    const QByteArray profile = profile_file.readAll();
    // srgb.pdf is written before convertToProfile, so it shows the same picture without the wide
    // profile and serves for comparison below. Its result is not in the list; the PDF check reads
    // the file itself.
    const QJsonObject result = script(
        QStringLiteral("d.exportAs(w + 'srgb.pdf'); d.convertToProfile('%1');"
                       "velmor.setResult([d.exportAs(w + 'wide.jp2'), d.exportAs(w + 'wide.bmp'),"
                       "  d.exportAs(w + 'wide24.bmp', {encoding: 'rgb24'}), d.exportAs(w + 'wide.pdf'),"
                       "  d.exportAs(w + 'wide.exr')].join(','));")
            .arg(profile_path));
    ASSERT_EQ(result.value("result").toString(), "true,true,true,true,true") << show(result);

    // ImageMagick hands back the embedded profile byte for byte.
    for (const char* name : {"wide.jp2", "wide.bmp", "wide24.bmp"}) {
        const QString extracted = path(QStringLiteral("%1.icc").arg(QString::fromUtf8(name)));
        const ProgramRun run = run_program("/usr/bin/convert", {path(name), extracted});
        ASSERT_EQ(run.exit_code, 0) << name << ": " << run.out.toStdString();
        QFile file(extracted);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // Compared inside EXPECT_TRUE, so a mismatch does not print the binary profile into the
        // test log.
        EXPECT_TRUE(file.readAll() == profile) << name;
        EXPECT_EQ(identify(path(name), "%w %h"), "64 48") << name;
    }

    // Opened again, the JPEG 2000 file is converted from its profile back to
    // the ink's sRGB colour.
    const QJsonObject reopened = script(
        "var o = app.open(w + 'wide.jp2'); var p = o.layers[0].getPixels(); var b = new Uint8Array(p.data);"
        "var at = (20 * p.width + 20) * 4; velmor.setResult([o.colorProfile, b[at], b[at + 1], b[at + 2]].join(','));");
    // The script reads the pixel at (20, 20), inside the ink. With four bytes to a pixel and a row
    // of 64 it starts at (20 * 64 + 20) * 4 = 5200.
    const QStringList opened = reopened.value("result").toString().split(',');
    ASSERT_EQ(opened.size(), 4) << show(reopened);
    EXPECT_EQ(opened[0], "sRGB IEC61966-2.1");
    const int ink_bytes[] = {0x33, 0x66, 0x99};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(opened[c + 1].toInt(), ink_bytes[c], 2) << c << ": " << show(reopened);
    }

    // poppler names the image's colour space.
    const auto pdf_color = [&](const char* name) {
        const ProgramRun run = run_program("pdfimages", {"-list", path(name)});
        EXPECT_EQ(run.exit_code, 0) << run.out.toStdString();
        const QStringList lines = run.out.split('\n');
        EXPECT_GE(lines.size(), 3) << run.out.toStdString();
        // `pdfimages -list` prints two heading lines, so lines[2] is the first image, and its
        // sixth column, index 5, is the colour space. simplified() reduces the padding between
        // columns to single spaces, without which split would give empty parts.
        return lines.size() < 3 ? QString() : lines[2].simplified().split(' ').value(5);
    };
    EXPECT_EQ(pdf_color("wide.pdf"), "icc");
    EXPECT_EQ(pdf_color("srgb.pdf"), "rgb");
    // and draws the page through the profile: the ink's sRGB colour again.
    const ProgramRun page = run_program("pdftoppm", {"-r", "300", "-png", "-singlefile", path("wide.pdf"), path("page")});
    // The document has 300 pixels per inch, so drawing at 300 gives back one pixel for each of its
    // own and (20, 20) is the same spot. -singlefile keeps the page number out of the name, which
    // makes it page.png.
    ASSERT_EQ(page.exit_code, 0) << page.out.toStdString();
    EXPECT_EQ(identify(path("page.png"), "%w %h"), "64 48");
    const QStringList drawn = identify(path("page.png") + "[1x1+20+20]",
                                       "%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]")
                                  .split(',');
    ASSERT_EQ(drawn.size(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(drawn[c].toInt(), ink_bytes[c], 2) << c << ": " << drawn.join(',').toStdString();
    }

    // The EXR's chromaticities are sRGB's, and its linear samples are the
    // ink's sRGB colour again.
    const QJsonObject exr = exiftool_json(path("wide.exr"));
    // exiftool gives the eight numbers as one text with spaces between them; commas and brackets
    // turn it into a JSON array. The order is x and y of red, green, blue and the white point.
    const QJsonArray chromaticities = QJsonDocument::fromJson(
        "[" + exr.value("OpenEXR:Chromaticities").toString().replace(' ', ',').toUtf8() + "]").array();
    const double srgb[] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    ASSERT_EQ(chromaticities.size(), 8) << show(exr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(chromaticities[i].toDouble(), srgb[i], 1e-4) << i;
    }
    const ProgramRun point = run_program("vips", {"getpoint", path("wide.exr"), "20", "20"});
    ASSERT_EQ(point.exit_code, 0) << point.out.toStdString();
    const QStringList samples = point.out.simplified().split(' ');
    ASSERT_GE(samples.size(), 3) << point.out.toStdString();
    // The sRGB curve from stored value to linear light, as OpenEXR samples are linear. 0x33 is 51,
    // or 0.2 of the full range, and becomes about 0.033; comparing it with 0.2 directly would
    // fail.
    const auto linear = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const int ink[] = {0x33, 0x66, 0x99};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(samples[c].toDouble(), linear(ink[c]), 0.004) << c << ": " << point.out.toStdString();
    }
    const QString note = QStringLiteral("exportAs wrote %1: OpenEXR holds sRGB colors: converted from the color profile ")
                             .arg(path("wide.exr"));
    const QJsonArray logs = result.value("logs").toArray();
    // Only the start of the entry is compared, so the name of the profile that ends it is left
    // open; the level must be "info", as the file was written as asked.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const QJsonValue& log) {
        return log.toObject().value("level") == "info" && log.toObject().value("text").toString().startsWith(note);
    })) << show(result);
}

// The formats that cannot name a profile: every peer reads their files as
// sRGB, so a document in a wide-gamut profile is written with sRGB numbers,
// and the log says the colours were converted. ImageMagick, vips, unzip,
// rsvg-convert and poppler read the files back.
TEST_F(McpImageExport, FilesThatCannotNameAProfileHoldSrgbNumbers) {
    ASSERT_FALSE(wide_profile().isEmpty());
    // Must list the same files as the script exports: its length gives the expected number of
    // "true" and its names drive the search through the log at the end.
    const QStringList files = {"green.hdr", "green.gif",  "frames.gif", "green.tga", "green.pcx",  "green.dds",
                               "green.ico", "green.ora",  "green.svg",  "green.pdf", "green.j2k"};
    const QJsonObject result = script(
        "d = app.newDocument(64, 48); d.addLayer('Green').fillRect(0, 0, 64, 48, '#00ff00');"
        "d.convertToProfile(w + 'wide.icc');"
        "var stored = new Uint8Array(d.layers[1].getPixels(10, 10, 1, 1).data);"
        "var saved = [d.exportAs(w + 'green.hdr'), d.exportAs(w + 'green.gif'),"
        "  d.exportAs(w + 'frames.gif', {animate: true}), d.exportAs(w + 'green.tga'),"
        "  d.exportAs(w + 'green.pcx'), d.exportAs(w + 'green.dds'), d.exportAs(w + 'green.ico'),"
        "  d.exportAs(w + 'green.ora'), d.exportAs(w + 'green.svg'),"
        "  d.exportAs(w + 'green.pdf', {editableLayers: true}), d.exportAs(w + 'green.j2k')];"
        "velmor.setResult(d.colorProfile + '|' + [stored[0], stored[1], stored[2]].join(',') + '|' +"
        "  saved.join(','));");
    // Split at '|' because the second and third parts hold commas themselves.
    const QStringList parts = result.value("result").toString().split('|');
    ASSERT_EQ(parts.size(), 3) << show(result);
    EXPECT_EQ(parts[0], "Wide test RGB") << "the document keeps its profile";
    const QStringList stored = parts[1].split(',');
    ASSERT_EQ(stored.size(), 3);
    // Guards the test's own premise: sRGB green stored in the wide profile has a red of about 144.
    // If the conversion had not taken place, it would be 0 and the files below would pass without
    // proving anything.
    EXPECT_GT(stored[0].toInt(), 100) << "the fixture is not in the wide profile";
    EXPECT_EQ(parts[2], QStringList(files.size(), "true").join(',')) << show(result);

    for (const char* name : {"green.gif", "green.tga", "green.pcx", "green.dds", "green.j2k"}) {
        expect_srgb_green(pixel(path(name)), name);
    }
    // The animation's first frame is the top layer; each icon size is the picture.
    expect_srgb_green(pixel(path("frames.gif") + "[0]"), "frames.gif");
    const QStringList sizes = identify(path("green.ico"), "%w ").split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(sizes.isEmpty());
    for (int i = 0; i < sizes.size(); ++i) {
        // The middle is used because the fixed point (10, 10) of the other files may lie outside a
        // small picture; at 16 pixels it is (8, 8).
        const int middle = sizes[i].toInt() / 2;
        expect_srgb_green(pixel(path("green.ico") + QStringLiteral("[%1]").arg(i), middle, middle), "green.ico");
    }

    // A bare codestream, with no JP2 boxes around it: the SOC and SIZ markers.
    QFile codestream(path("green.j2k"));
    ASSERT_TRUE(codestream.open(QIODevice::ReadOnly));
    EXPECT_EQ(codestream.read(4).toHex(), "ff4fff51");

    // Radiance samples are linear light.
    const ProgramRun point = run_program("vips", {"getpoint", path("green.hdr"), "10", "10"});
    // Full green is 1.0 and the absent channels are 0 in linear light. The margins leave room for
    // rounding in Radiance's shared-exponent pixels.
    ASSERT_EQ(point.exit_code, 0) << point.out.toStdString();
    const QStringList samples = point.out.simplified().split(' ');
    ASSERT_GE(samples.size(), 3) << point.out.toStdString();
    EXPECT_NEAR(samples[0].toDouble(), 0.0, 0.01) << point.out.toStdString();
    EXPECT_NEAR(samples[1].toDouble(), 1.0, 0.02) << point.out.toStdString();
    EXPECT_NEAR(samples[2].toDouble(), 0.0, 0.01) << point.out.toStdString();

    // OpenRaster: the merged picture and every layer picture, as unzip hands them out.
    const ProgramRun listing = run_program("unzip", {"-Z1", path("green.ora")});
    ASSERT_EQ(listing.exit_code, 0) << listing.out.toStdString();
    int layer_pictures = 0;
    for (const QString& member : listing.out.split('\n', Qt::SkipEmptyParts)) {
        // Thumbnails are passed over, as are members that are not PNG pictures.
        if (!member.endsWith(".png") || member.startsWith("Thumbnails/")) {
            continue;
        }
        const QByteArray extracted = program_bytes("unzip", {"-p", path("green.ora"), member});
        // Slashes become dashes, so a member inside a folder of the archive can be written
        // straight into the work folder without making that folder first.
        const QString picture = path("ora-" + QString(member).replace('/', '-'));
        QFile out(picture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(extracted);
        out.close();
        const std::array<int, 3> rgb = pixel(picture);
        // The merged picture is checked whatever its colour. A plain white layer picture is the
        // background and is skipped; any other must be sRGB green.
        if (member == "mergedimage.png" || rgb != std::array<int, 3>{255, 255, 255}) {
            expect_srgb_green(rgb, member.toUtf8().constData());
            layer_pictures += member != "mergedimage.png" ? 1 : 0;
        }
    }
    // Exactly one layer picture is counted, the green layer. Without this the loop would also pass
    // if the layer were missing or came out white.
    EXPECT_EQ(layer_pictures, 1) << listing.out.toStdString();

    // SVG drawn by librsvg, the editable PDF by poppler.
    const ProgramRun svg = run_program("rsvg-convert", {path("green.svg"), "-o", path("svg.png")});
    ASSERT_EQ(svg.exit_code, 0) << svg.out.toStdString();
    expect_srgb_green(pixel(path("svg.png")), "green.svg");
    // At 72 dots per inch the 300-per-inch document shrinks to roughly 64 * 72 / 300 = 15 by 12
    // pixels, so the point (10, 10) that pixel() reads by default still lies inside the page.
    const ProgramRun pdf = run_program("pdftoppm", {"-r", "72", "-png", "-singlefile", path("green.pdf"), path("pdf")});
    ASSERT_EQ(pdf.exit_code, 0) << pdf.out.toStdString();
    expect_srgb_green(pixel(path("pdf.png")), "green.pdf");

    // Each export says what it did with the colours.
    const QJsonArray logs = result.value("logs").toArray();
    // Each file needs an entry of its own that starts with its path and names the profile, so one
    // general note about colours would not be enough.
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
TEST_F(McpImageExport, AnIconOfSizeLayersKeepsThemInSrgb) {
    ASSERT_FALSE(wide_profile().isEmpty());
    // The green layer covers only the top left quarter of the 32 × 32 picture, over red. Layer
    // names that give a size, '32x32' and '16x16', tie the layers to the icon's entries.
    const QJsonObject result = script(
        "var i = app.newDocument(32, 32); i.layers[0].name = '32x32';"
        "i.layers[0].fillRect(0, 0, 32, 32, '#ff0000'); i.addLayer('16x16').fillRect(0, 0, 16, 16, '#00ff00');"
        "i.convertToProfile(w + 'wide.icc');"
        "velmor.setResult(i.exportAs(w + 'sizes.ico', {sizes: [16, 32]}) + '');");
    ASSERT_EQ(result.value("result").toString(), "true") << show(result);
    EXPECT_EQ(identify(path("sizes.ico"), "%w "), "16 32");
    // Shrunk to 16 pixels, the picture would have green only in its first 8 × 8, so (12, 12) would
    // be red. Green there shows that the entry came from the 16x16 layer. Index 0 is the 16-pixel
    // entry, by the order checked just before.
    expect_srgb_green(pixel(path("sizes.ico") + "[0]", 12, 12), "16");
    // In the 32-pixel entry (20, 20) lies outside the green corner, so it must be red, converted
    // to sRGB like the rest.
    const std::array<int, 3> red = pixel(path("sizes.ico") + "[1]", 20, 20);
    EXPECT_GE(red[0], 252) << "32";
    EXPECT_LE(red[1], 3) << "32";
    EXPECT_LE(red[2], 3) << "32";
}

}  // namespace
