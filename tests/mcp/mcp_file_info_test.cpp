// An agent sets a document's File Info and saves it as PSD, JPEG, PNG and
// TIFF; exiftool reads the fields back from the files. An agent lists the
// metadata entries of a file tagged by exiftool.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

// Checks document metadata in both directions between velmor-mcp and other programs. Where Velmor
// writes, a script sets fields or saves, and exiftool_json() reads the tags back from the files on
// disk. Where Velmor reads, outside programs prepare a tagged file first, then a script opens it
// and returns rows of metadataEntries(), which are mostly compared with what exiftool says. Test,
// scripts and outside programs meet in the work folder of ConnectorHome, and each outside program
// is waited for before the next step uses its file.
QJsonObject exiftool_json(const QString& file) {
    QProcess exiftool;
    // -G1 puts the group before each tag name, giving keys such as XMP-dc:Title that keep tags of
    // the same name apart. -a keeps duplicates, -n gives raw values instead of readable text, and
    // -struct keeps nested fields as objects, which the contact and history checks rely on.
    exiftool.start("exiftool", {"-j", "-G1", "-a", "-n", "-struct", file});
    EXPECT_TRUE(exiftool.waitForFinished(30000));
    EXPECT_EQ(exiftool.exitCode(), 0) << "exiftool failed (is libimage-exiftool-perl installed?)";
    // The JSON output is an array with one object per file. Output that does not parse ends as an
    // empty object, so the tag comparisons fail instead of crashing.
    return QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
}

// exiftool gives a one-item list as the item itself.
QJsonArray listed(const QJsonValue& value) { return value.isArray() ? value.toArray() : QJsonArray{value}; }

TEST(McpFileInfo, FieldsSetByAnAgentReachTheSavedFiles) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The refused rating of 7 comes between the valid fields and the saves, so the rating of 4
    // that exiftool finds in the files also shows that a failed call leaves the earlier value
    // alone.
    const QString code =
        QStringLiteral(
            "var d = app.newDocument(64, 48);"
            "d.setFileInfo({title: 'Harbor at Dawn', authors: ['Ada Lovelace', 'Grace Hopper'],"
            "  keywords: ['harbor', 'boats'], description: 'Boats at the quay', rating: 4,"
            "  copyrightNotice: '(c) 2026 Ada', copyrightStatus: 'copyrighted', headline: 'Morning',"
            "  city: 'Leeds', contact: {email: 'ada@example.org'}});"
            "var refused = '';"
            "try { d.setFileInfo({rating: 7}); } catch (e) { refused = e.message; }"
            "var saved = [d.saveAs('%1/info.psd'), d.exportAs('%1/info.jpg'), d.exportAs('%1/info.png'),"
            "  d.exportAs('%1/info.tif')];"
            "velmor.setResult({saved: saved, refused: refused, title: d.fileInfo.title});")
            .arg(home.work());
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // The first entry comes from saveAs and the other three from exportAs, so both ways of writing
    // have to carry the fields.
    EXPECT_EQ(result.value("saved").toArray(), (QJsonArray{true, true, true, true})) << show(result);
    EXPECT_EQ(result.value("refused").toString(), "setFileInfo: rating must be a whole number from -1 to 5.");
    EXPECT_EQ(result.value("title").toString(), "Harbor at Dawn");

    // The fields are looked up under their XMP names in all four formats, so one set of
    // expectations serves every file.
    for (const char* name : {"info.psd", "info.jpg", "info.png", "info.tif"}) {
        const QJsonObject tags = exiftool_json(home.work() + "/" + name);
        EXPECT_EQ(tags.value("XMP-dc:Title").toString(), "Harbor at Dawn") << name << show(tags);
        // Array comparison respects order, so authors and keywords must come back in the order the
        // script gave them.
        EXPECT_EQ(listed(tags.value("XMP-dc:Creator")), (QJsonArray{"Ada Lovelace", "Grace Hopper"})) << name;
        EXPECT_EQ(listed(tags.value("XMP-dc:Subject")), (QJsonArray{"harbor", "boats"})) << name;
        EXPECT_EQ(tags.value("XMP-dc:Description").toString(), "Boats at the quay") << name;
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 4) << name;
        EXPECT_EQ(tags.value("XMP-dc:Rights").toString(), "(c) 2026 Ada") << name;
        // Going through text in lower case accepts the flag both as a JSON boolean and as a word
        // such as True.
        EXPECT_EQ(tags.value("XMP-xmpRights:Marked").toVariant().toString().toLower(), "true") << name;
        EXPECT_EQ(tags.value("XMP-photoshop:Headline").toString(), "Morning") << name;
        EXPECT_EQ(tags.value("XMP-photoshop:City").toString(), "Leeds") << name;
        // The address sits inside a structure; without -struct exiftool would flatten it into a
        // separate tag and toObject() would be empty.
        EXPECT_EQ(tags.value("XMP-iptcCore:CreatorContactInfo").toObject().value("CiEmailWork").toString(),
                  "ada@example.org")
            << name;
    }
}

TEST(McpFileInfo, MetadataEntriesOfAFileTaggedByExiftool) {
    ConnectorHome home;
    const QString file = home.work() + "/tagged.jpg";
    QProcess convert;
    // The generated picture has no profile of its own; this option attaches the one that the ICC
    // profile row is read from.
    convert.start("/usr/bin/convert", {"-size", "32x24", "xc:teal", "-profile",
                                       "/usr/share/color/icc/ghostscript/srgb.icc", file});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0);
    QProcess exiftool;
    // One file gets EXIF, GPS, XMP and IPTC tags, so a single script can look at a row of each
    // kind. The tag exiftool calls SerialNumber is BodySerialNumber in the EXIF standard, which is
    // the name the script looks up.
    exiftool.start("exiftool", {"-q", "-q", "-overwrite_original", "-Make=Velmorcam", "-SerialNumber=SN42",
                                "-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-XMP-dc:Title=Harbor",
                                "-IPTC:Keywords=beach", file});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0);

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // rows is taken before removeLocation() and the GPS rows are counted from a second call, so
    // one result holds both the latitude and the proof that it is gone afterwards.
    const QString code = QStringLiteral(
                             "var d = app.open('%1');"
                             "var rows = d.metadataEntries();"
                             "function find(g, n) { return rows.filter(function (r) { return r.group === g && r.name === n; })[0]; }"
                             "var keys = Object.keys(rows[0]).join(',');"
                             "d.removeLocation();"
                             "var after = d.metadataEntries().filter(function (r) { return r.group === 'EXIF GPS'; }).length;"
                             "velmor.setResult({keys: keys, make: find('EXIF IFD0', 'Make'),"
                             "  serial: find('EXIF Exif', 'BodySerialNumber'), latitude: find('EXIF GPS', 'GPSLatitude'),"
                             "  title: find('XMP dc', 'dc:title'), keywords: find('IPTC-IIM', 'Keywords'),"
                             "  profile: find('ICC profile', 'Description'), gpsAfter: after});")
                             .arg(file);
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("keys").toString(), "group,name,value,source,privacy");
    // The script does not save, so exiftool reads the file as it was tagged above and serves as
    // the reference for the opened values.
    const QJsonObject tags = exiftool_json(file);
    const auto row = [&](const char* key) { return result.value(QLatin1String(key)).toObject(); };
    EXPECT_EQ(row("make").value("value").toString(), tags.value("IFD0:Make").toString()) << show(result);
    EXPECT_EQ(row("make").value("source").toString(), "EXIF");
    EXPECT_EQ(row("make").value("privacy").toString(), "none");
    EXPECT_EQ(row("serial").value("privacy").toString(), "deviceIdentity");
    EXPECT_EQ(row("latitude").value("privacy").toString(), "location");
    // 48.5 degrees is 48 degrees and 0.5 × 60 = 30 minutes. The text is written out because
    // exiftool_json() asks for raw numbers and would give a decimal. The N is absent, as EXIF
    // keeps the hemisphere in a tag of its own.
    EXPECT_EQ(row("latitude").value("value").toString(), "48 deg 30' 0\"");
    EXPECT_EQ(row("title").value("value").toString(), tags.value("XMP-dc:Title").toString());
    // Only one keyword was written, so exiftool gives a plain string and listed() is not needed.
    EXPECT_EQ(row("keywords").value("value").toString(), tags.value("IPTC:Keywords").toString());
    EXPECT_EQ(row("keywords").value("source").toString(), "IPTC");
    EXPECT_EQ(row("profile").value("value").toString(), tags.value("ICC_Profile:ProfileDescription").toString());
    EXPECT_EQ(row("profile").value("source").toString(), "embedded");
    EXPECT_EQ(result.value("gpsAfter").toInt(), 0);
}

// A save (not an export) to JPEG carries the save stamp, and says so when the
// stamp leaves the camera's maker note out.
TEST(McpFileInfo, AJpegSaveCarriesTheStampAndSaysWhenTheMakerNoteGoes) {
    ConnectorHome home;
    const QString source = home.work() + "/camera.jpg";
    QProcess convert;
    convert.start("/usr/bin/convert", {"-size", "32x24", "xc:teal", source});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitCode(), 0);
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-q", "-overwrite_original", "-Make=Velmorcam",
                                "-MakerNoteUnknownText=private", source});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0);
    // Confirms the starting point: without a maker note in the source, its absence from the saved
    // file would prove nothing.
    ASSERT_TRUE(exiftool_json(source).contains("ExifIFD:MakerNoteUnknownText"));

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString saved = home.work() + "/saved.jpg";
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", QStringLiteral("var d = app.open('%1'); velmor.setResult(d.saveAs('%2'));").arg(source, saved)}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply);
    EXPECT_TRUE(result.value("result").toBool()) << show(result);
    // The note names the full path of the saved file, so the expected text is built from the same
    // string the script received.
    const QString note =
        QStringLiteral("saveAs wrote %1: The camera maker note was left out: it cannot be moved within the EXIF data.")
            .arg(saved);
    const QJsonArray logs = result.value("logs").toArray();
    // One info entry with exactly this text is enough; other log entries may stand before or after
    // it.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const QJsonValue& log) {
        return log.toObject().value("level") == "info" && log.toObject().value("text").toString() == note;
    })) << show(result);

    const QJsonObject tags = exiftool_json(saved);
    // Only the start is fixed, so a new version number does not break the test. The EXIF Software
    // tag must then repeat the same text, which keeps the two places from disagreeing.
    EXPECT_TRUE(tags.value("XMP-xmp:CreatorTool").toString().startsWith("Velmor ")) << show(tags);
    EXPECT_EQ(tags.value("IFD0:Software").toString(), tags.value("XMP-xmp:CreatorTool").toString());
    EXPECT_FALSE(tags.value("XMP-xmp:MetadataDate").toString().isEmpty());
    EXPECT_TRUE(tags.value("XMP-xmpMM:DocumentID").toString().startsWith("xmp.did:")) << show(tags);
    const QJsonArray history = listed(tags.value("XMP-xmpMM:History"));
    // The source was given no history, so this save starts one. listed() would also wrap a missing
    // history into a single empty item, so it is the Action below that proves a real entry.
    ASSERT_EQ(history.size(), 1) << show(tags);
    EXPECT_EQ(history.at(0).toObject().value("Action").toString(), "created");
    EXPECT_EQ(history.at(0).toObject().value("SoftwareAgent").toString(), tags.value("XMP-xmp:CreatorTool").toString());
    // The camera make must survive while the maker note goes, which shows that the rest of the
    // EXIF data was not dropped with it.
    EXPECT_EQ(tags.value("IFD0:Make").toString(), "Velmorcam");
    EXPECT_FALSE(tags.contains("ExifIFD:MakerNoteUnknownText"));
}

// HEIF, AVIF, JPEG XL and BMP files that other programs wrote from one
// tagged JPEG bring its camera, title and profile when an agent opens them.
TEST(McpFileInfo, OpenedHeifAvifJxlAndBmpFilesBringWhatExiftoolReads) {
    ConnectorHome home;
    const QString source = home.work() + "/source.jpg";
    // An ASSERT in here would leave only the lambda and not the test, so failures are recorded
    // with the program's name and the steps after it still run.
    const auto program = [](const QString& name, const QStringList& arguments) {
        QProcess process;
        process.start(name, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << name.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << name.toStdString() << process.readAllStandardError().toStdString();
    };
    program("/usr/bin/convert", {"-size", "48x32", "xc:orange", "-profile", "/usr/share/color/icc/ghostscript/a98.icc",
                                 source});
    // The tags have to be in place before the encoders run, because those take the metadata from
    // this file.
    program("exiftool", {"-q", "-q", "-overwrite_original", "-Make=Openedcam", "-XMP-dc:Title=Opened title", source});
    // No format option is given, so the suffix of the output name decides between HEIC and AVIF.
    program("heif-enc", {"-q", "60", source, "-o", home.work() + "/photo.heic"});
    program("heif-enc", {"-q", "60", source, "-o", home.work() + "/photo.avif"});
    program("cjxl", {source, home.work() + "/photo.jxl"});
    program("/usr/bin/convert", {source, home.work() + "/photo.bmp"});

    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // find() answers null for a missing row instead of failing on r.value, so a format without
    // that metadata does not stop the loop. Each document is closed before the next one opens.
    const QString code = QStringLiteral(
                             "var out = {};"
                             "['photo.heic', 'photo.avif', 'photo.jxl', 'photo.bmp'].forEach(function (name) {"
                             "  var d = app.open('%1/' + name);"
                             "  var rows = d.metadataEntries();"
                             "  function find(g, n) { var r = rows.filter(function (r) { return r.group === g && r.name === n; })[0];"
                             "    return r ? r.value : null; }"
                             "  out[name] = {make: find('EXIF IFD0', 'Make'), title: find('XMP dc', 'dc:title'),"
                             "    profile: find('ICC profile', 'Description'), format: d.fileInfo.sourceFormat};"
                             "  d.close();"
                             "});"
                             "velmor.setResult(out);")
                             .arg(home.work());
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    // BMP has no standard place for EXIF or XMP, so for that file only the format and the profile
    // are compared.
    const struct {
        const char* name;
        const char* format;
        bool carries_exif_and_xmp;
    } cases[] = {{"photo.heic", "HEIF", true}, {"photo.avif", "AVIF", true}, {"photo.jxl", "JXL", true},
                 {"photo.bmp", "BMP", false}};
    for (const auto& c : cases) {
        const QJsonObject file = result.value(QLatin1String(c.name)).toObject();
        const QJsonObject tags = exiftool_json(home.work() + "/" + c.name);
        EXPECT_EQ(file.value("format").toString(), c.format) << show(file);
        // exiftool does not read a JPEG XL codestream's profile: the source's serves there.
        const QJsonObject& profile_tags = tags.contains("ICC_Profile:ProfileDescription") ? tags : exiftool_json(source);
        EXPECT_EQ(file.value("profile").toString(), profile_tags.value("ICC_Profile:ProfileDescription").toString())
            << c.name << show(file);
        // Make and title are compared with the source JPEG and not with the converted file, so the
        // opened document has to show what the picture carried at the start.
        if (c.carries_exif_and_xmp) {
            EXPECT_EQ(file.value("make").toString(), exiftool_json(source).value("IFD0:Make").toString())
                << c.name << show(file);
            EXPECT_EQ(file.value("title").toString(), exiftool_json(source).value("XMP-dc:Title").toString())
                << c.name << show(file);
        }
    }
}

// These XCF files come from the test data folder and are not made here, so the expected values are
// written out instead of being asked of exiftool.
TEST(McpFileInfo, GimpFilesBringTheirImageMetadata) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The width is turned from undefined into null because a missing key would read as undefined
    // in Qt, for which isNull() is false.
    const QString code = QStringLiteral(
                             "var out = [];"
                             "['groups.xcf', 'masks.xcf'].forEach(function (name) {"
                             "  var d = app.open('%1/xcf/' + name);"
                             "  var rows = d.metadataEntries();"
                             "  function find(g, n) { return rows.filter(function (r) { return r.group === g && r.name === n; })[0]; }"
                             "  out.push({orientation: find('EXIF IFD0', 'Orientation'), resolution: find('EXIF IFD0', 'XResolution'),"
                             "    space: find('EXIF Exif', 'ColorSpace'), xmp: find('XMP tiff', 'tiff:Orientation'),"
                             "    width: find('EXIF IFD0', 'ImageWidth') || null, format: d.fileInfo.sourceFormat});"
                             "  d.close();"
                             "});"
                             "velmor.setResult(out);")
                             .arg(QStringLiteral(VELMOR_TEST_DATA_DIR));
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonArray files = structured(reply).value("result").toArray();
    ASSERT_EQ(files.size(), 2) << show(reply);
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        // EXIF stores this orientation as the number 1. The EXIF row shows the readable text for
        // it, while the XMP row checked below keeps the plain 1.
        EXPECT_EQ(file.value("orientation").toObject().value("value").toString(), "Horizontal (normal)") << show(file);
        EXPECT_EQ(file.value("resolution").toObject().value("value").toString(), "300");
        EXPECT_EQ(file.value("space").toObject().value("value").toString(), "sRGB");
        EXPECT_EQ(file.value("xmp").toObject().value("value").toString(), "1");
        EXPECT_TRUE(file.value("width").isNull());
        EXPECT_EQ(file.value("format").toString(), "XCF");
    }
}

}  // namespace
