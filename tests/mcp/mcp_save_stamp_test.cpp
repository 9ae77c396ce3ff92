// Saving a new document as PSD through velmor-mcp, as an agent does, stamps
// its file information; exiftool reads the stamp from the saved files. The
// EXIF colour space says sRGB unless the document carries another profile.
// An export stamps only the file it writes.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdlib>

#include <lcms2.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

// Runs exiftool and returns its report on one file. -G1 puts the group in front of each key, as in
// "IFD0:Software", -n keeps values as numbers, and -struct keeps the XMP history as an array of
// objects. -j prints an array with one object per file, hence at(0). If the run fails, the test is
// marked failed and the lookups that follow find empty values.
QJsonObject exiftool_json(const QString& file) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-j", "-G1", "-a", "-n", "-struct", file});
    EXPECT_TRUE(exiftool.waitForFinished(30000));
    EXPECT_EQ(exiftool.exitCode(), 0) << "exiftool failed (is libimage-exiftool-perl installed?)";
    const QJsonDocument document = QJsonDocument::fromJson(exiftool.readAllStandardOutput());
    return document.array().at(0).toObject();
}

// The XMP date as stored, from the packet exiftool extracts; exiftool's own
// report rewrites dates in its format.
QString stored_date(const QString& file, const QString& name) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-b", "-XMP", file});
    EXPECT_TRUE(exiftool.waitForFinished(30000));
    const QString packet = QString::fromUtf8(exiftool.readAllStandardOutput());
    // XMP may hold a simple property as an attribute or as an element. The pattern accepts
    // xmp:CreateDate="2024..." as well as <xmp:CreateDate>2024..., and the capture ends at the
    // closing quote or the next tag. Without a match the result is an empty string.
    const QRegularExpression property("xmp:" + name + "(?:=\"|>)([^\"<]*)");
    return property.match(packet).captured(1);
}

// Saves one new 800 x 600 document under two names in a single script, so the second save starts
// from the state the first one left. Returns both results joined, "true,true" when both succeed.
// The request id is fixed at 1, so a caller that sends more requests on this connector has to pick
// other ids.
QString save_twice(Connector& connector, const QString& first, const QString& second) {
    const QString code = QStringLiteral("var d = app.newDocument(800, 600);"
                                        "var a = d.saveAs('%1'); var b = d.saveAs('%2'); d.close();"
                                        "velmor.setResult(a + ',' + b);")
                             .arg(first, second);
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    return result.value("result").toString();
}

TEST(McpSaveStamp, NewDocumentSavedTwiceAsPsd) {
    // Set before the connector is built, so that a process started from here inherits it. The date
    // pattern below accepts no offset other than +00:00.
    setenv("TZ", "UTC", 1);
    // Declared before the connector, so it is destroyed after it, and the saved files are still
    // there when exiftool reads them.
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString first = home.work() + "/first.psd";
    const QString second = home.work() + "/second.psd";
    ASSERT_EQ(save_twice(connector, first, second), "true,true");

    const QJsonObject one = exiftool_json(first);
    const QRegularExpression date("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+00:00$");
    EXPECT_EQ(one.value("XMP-xmp:CreatorTool").toString(), "Velmor 1.55") << show(one);
    const QString created = stored_date(first, "CreateDate");
    EXPECT_TRUE(date.match(created).hasMatch()) << created.toStdString();
    // The first save uses one moment for all three dates, so they are compared as whole strings
    // and not merely by pattern.
    EXPECT_EQ(stored_date(first, "ModifyDate"), created);
    EXPECT_EQ(stored_date(first, "MetadataDate"), created);
    const QString document_id = one.value("XMP-xmpMM:DocumentID").toString();
    EXPECT_TRUE(document_id.startsWith("xmp.did:")) << document_id.toStdString();
    EXPECT_EQ(one.value("XMP-xmpMM:OriginalDocumentID").toString(), document_id);
    // mid(8) drops the eight characters of "xmp.did:". On the first save the instance shares the
    // rest of the document's id: xmp.did:abc goes with xmp.iid:abc.
    EXPECT_EQ(one.value("XMP-xmpMM:InstanceID").toString(), "xmp.iid:" + document_id.mid(8));
    const QJsonArray history = one.value("XMP-xmpMM:History").toArray();
    ASSERT_EQ(history.size(), 1) << show(one);
    EXPECT_EQ(history.at(0).toObject().value("Action").toString(), "created");
    EXPECT_EQ(one.value("IFD0:Software").toString(), "Velmor 1.55");
    EXPECT_EQ(one.value("IFD0:Orientation").toInt(), 1);
    EXPECT_EQ(one.value("IFD0:ResolutionUnit").toInt(), 2);
    EXPECT_EQ(one.value("ExifIFD:ExifVersion").toString(), "0231");
    EXPECT_EQ(one.value("ExifIFD:ColorSpace").toInt(), 1);  // no profile: sRGB
    EXPECT_EQ(one.value("ExifIFD:ExifImageWidth").toInt(), 800);
    EXPECT_EQ(one.value("ExifIFD:ExifImageHeight").toInt(), 600);

    const QJsonObject two = exiftool_json(second);
    // The second save keeps the creation date and the document id but takes a new instance id. Its
    // history grows from one event to two, and the added "saved" event has to name the same
    // instance as the packet around it.
    EXPECT_EQ(stored_date(second, "CreateDate"), created);
    EXPECT_EQ(two.value("XMP-xmpMM:DocumentID").toString(), document_id);
    const QString instance = two.value("XMP-xmpMM:InstanceID").toString();
    EXPECT_TRUE(instance.startsWith("xmp.iid:"));
    EXPECT_NE(instance, one.value("XMP-xmpMM:InstanceID").toString());
    const QJsonArray events = two.value("XMP-xmpMM:History").toArray();
    ASSERT_EQ(events.size(), 2) << show(two);
    EXPECT_EQ(events.at(1).toObject().value("Action").toString(), "saved");
    EXPECT_EQ(events.at(1).toObject().value("Changed").toString(), "/");
    EXPECT_EQ(events.at(1).toObject().value("InstanceID").toString(), instance);
}

TEST(McpSaveStamp, TheExifColourSpaceSaysSrgbUnlessTheDocumentCarriesAnotherProfile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath("wide.icc");
    {
        const cmsCIExyY white{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        // One curve serves all three channels, so it is freed once, after the profile that was
        // built from it is closed.
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, wide.toLocal8Bit().constData()));
        cmsCloseProfile(profile);
        cmsFreeToneCurve(gamma);
    }
    // The profile text "wide" stands for the ICC file written above and is replaced by its path in
    // the loop. Other text goes to convertToProfile unchanged, and an empty one leaves the
    // conversion out of the script.
    struct Case {
        const char* profile;  // what convertToProfile is given, or nothing
        const char* file;
        int color_space;
    };
    const Case cases[] = {
        {"", "plain.jpg", 1},
        {"", "plain.psd", 1},
        {"sRGB", "converted-srgb.jpg", 1},
        {"wide", "wide.jpg", 65535},
        {"wide", "wide.psd", 65535},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString profile = QString::fromUtf8(c.profile) == "wide" ? wide : QString::fromUtf8(c.profile);
        const QString file = dir.filePath(QString::fromUtf8(c.file));
        // The three parts go in with one arg call, so a percent sign inside a path is not taken
        // for a placeholder. For wide.jpg the script converts to the wide.icc path and exports
        // with {metadata: 'basic'}; for plain.psd it has neither the conversion nor the options.
        const QString code = QStringLiteral("var d = app.newDocument(40, 30); %1 var saved = d.exportAs('%2'%3);"
                                            "d.close();"
                                            "velmor.setResult(saved);")
                                 .arg(profile.isEmpty() ? QString() : QStringLiteral("d.convertToProfile('%1');").arg(profile),
                                      file,
                                      file.endsWith(".jpg") ? QStringLiteral(", {metadata: 'basic'}") : QString());
        ASSERT_TRUE(velmor::test::script_result(connector, id++, code).toBool());
        // A missing tag reads as 0, which matches none of the expected values, so an export
        // without the tag fails here too.
        EXPECT_EQ(exiftool_json(file).value("ExifIFD:ColorSpace").toInt(), c.color_space);
    }
}

// Exporting a PSD writes a stamped copy: the document's own XMP stays as it
// was, and a later PNG export does not call itself a Photoshop file or carry
// the PSD export's history.
TEST(McpSaveStamp, APsdExportStampsTheCopyAndLeavesTheDocumentAlone) {
    ConnectorHome home;
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString psd = home.work() + "/a.psd";
    const QString png = home.work() + "/b.png";
    // x is read after setFileInfo and before the exports, so the final comparison covers what the
    // exports do and not the title change. The PSD is exported first: a stamp that leaked into the
    // document would then turn up in the PNG.
    const QString code = QStringLiteral("var d = app.newDocument(64, 64); d.setFileInfo({title: 't'}); var x = d.xmp;"
                                        "var saved = [d.exportAs('%1', {}), d.exportAs('%2', {})];"
                                        "velmor.setResult(saved.join(',') + ':' + (x === d.xmp));")
                             .arg(psd, png);
    EXPECT_EQ(velmor::test::script_result(connector, 1, code).toString(), "true,true:true");

    const QJsonObject exported = exiftool_json(psd);
    EXPECT_EQ(exported.value("XMP-dc:Format").toString(), "application/vnd.adobe.photoshop") << show(exported);
    EXPECT_EQ(exported.value("XMP-xmp:CreatorTool").toString(), "Velmor 1.55") << show(exported);
    EXPECT_EQ(exported.value("XMP-dc:Title").toString(), "t") << show(exported);

    const QJsonObject later = exiftool_json(png);
    EXPECT_EQ(later.value("XMP-dc:Title").toString(), "t") << show(later);
    EXPECT_FALSE(later.contains("XMP-dc:Format")) << show(later);
    EXPECT_FALSE(later.contains("XMP-xmpMM:History")) << show(later);
    // The raw packet is searched as well, because the Photoshop type could sit in a property other
    // than the two looked up above.
    QProcess packet;
    packet.start("exiftool", {"-b", "-XMP", png});
    ASSERT_TRUE(packet.waitForFinished(30000));
    EXPECT_FALSE(packet.readAllStandardOutput().contains("application/vnd.adobe.photoshop"));
}

}  // namespace
