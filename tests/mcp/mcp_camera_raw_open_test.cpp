// An agent opens camera raw photos through velmor-mcp: the develop settings
// beside the photo are honoured, an unusable sidecar gives the defaults with
// a notice, and opening never changes the sidecar.

#include "support/qt_print.h"

#include "formats/raw/dng_fixture.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;

// The tests look for this exact text in importNotes, so a change to the message must be made here
// as well.
const QString kUnreadable = QStringLiteral("Saved RAW settings could not be read. Velmor defaults are being used.");

// A failure comes back as text starting with "failed: " plus the program's error output. The
// callers' content checks then fail and can print the reason.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A timeout, a crash and a non-zero exit code all count as failure; the wait is capped at 60
    // seconds.
    const bool ok =
        process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ok ? process.readAllStandardOutput() : QByteArray("failed: ") + process.readAllStandardError();
}

// An ASSERT here ends only this helper, and the calling test goes on. The file is closed on
// return, so other programs can read the complete bytes afterwards.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing file and an empty one both give empty bytes, so a caller that must tell them apart
// also checks that the file exists.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the settings document stored beside a photo. The tests vary only the processing version
// and the exposure.
QJsonObject sidecar(int processing_version, double exposure) {
    QJsonObject parameters{
        {"whiteBalance", "asShot"},
        {"highlightRecovery", "clip"},
        {"demosaic", "ahd"},
        {"noiseReduction", "auto"},
        {"fbdd", "off"},
        {"temperature", 5500},
        {"tint", 0},
        {"exposure", exposure},
        {"brightness", 1},
        {"contrast", 0},
        {"highlights", 0},
        {"shadows", 0},
        {"saturation", 0},
        {"vibrance", 0},
        {"waveletDenoise", 0},
        {"autoBrighten", false},
        {"halfSize", false},
    };
    // Version 1 settings are written without these two keys, which is how the legacy case differs
    // in shape from the others.
    if (processing_version >= 2) {
        parameters.insert("profile", "natural");
        parameters.insert("colorDenoisePasses", 0);
    }
    return {{"format", "velmor.rawprefs"},
            {"version", 1},
            {"processingVersion", processing_version},
            {"parameters", parameters}};
}

// The same photo bytes are opened under four names, each with its own sidecar or none. Any
// difference in mean brightness therefore comes from the settings, and the means are compared once
// all four have been opened.
TEST(McpCameraRawOpen, TheSidecarBesideAPhotoDevelopsItAndIsLeftAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    velmor::raw::test::DngFixture fixture;
    fixture.width = 48;
    fixture.height = 32;
    const std::vector<std::uint8_t> dng = velmor::raw::test::build_dng(fixture);
    const QByteArray dng_bytes(reinterpret_cast<const char*>(dng.data()), static_cast<qsizetype>(dng.size()));

    struct Case {
        const char* name;
        QByteArray sidecar;  // empty: none
        bool notice;
    };
    // The unusable and valid sidecars have the same shape and version, and differ only in
    // exposure: 9.0 must be refused with the notice, while 1.5 must be applied.
    const Case cases[] = {
        {"none", {}, false},
        {"unusable", QJsonDocument(sidecar(3, 9.0)).toJson(), true},
        {"legacy", QJsonDocument(sidecar(1, 0.0)).toJson(), false},
        {"valid", QJsonDocument(sidecar(3, 1.5)).toJson(), false},
    };
    // Independent readers take the photo for what it is.
    const QString probe = dir.filePath("probe.dng");
    // The probe copy has a name of its own and no sidecar, so the checks by outside programs stay
    // apart from the cases.
    write_file(probe, dng_bytes);
    const QByteArray identified = run("/usr/bin/raw-identify", {probe});
    EXPECT_TRUE(identified.contains("Velmor Test Camera")) << identified.toStdString();
    EXPECT_TRUE(run("/usr/bin/exiftool", {"-s3", "-ImageWidth", probe}).startsWith("48")) << "exiftool";

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    std::map<std::string, double> means;
    for (const Case& c : cases) {
        // The sidecar name adds to the full photo name, as in valid.dng.rawprefs, so each case
        // finds only its own settings.
        const QString photo = dir.filePath(QString::fromLatin1(c.name) + ".dng");
        write_file(photo, dng_bytes);
        if (!c.sidecar.isEmpty()) {
            // The sidecar must be on disk before app.open runs, as the photo is developed during
            // that call.
            write_file(photo + ".rawprefs", c.sidecar);
        }
        // The mean covers red, green and blue and leaves out alpha. A 48 × 32 photo has 1536
        // pixels, so the sum is divided by 6144 / 4 * 3 = 4608 samples.
        const QJsonObject opened =
            script_result(connector, id++,
                          QStringLiteral("var d = app.open('%1'); var p = d.layers[0].getPixels();"
                                         "var a = new Uint8Array(p.data), s = 0;"
                                         "for (var i = 0; i < a.length; i += 4) s += a[i] + a[i + 1] + a[i + 2];"
                                         "velmor.setResult({width: d.width, height: d.height, layers: d.layers.length,"
                                         "  notes: d.importNotes, mean: s / (a.length / 4 * 3)});")
                              .arg(photo))
                .toObject();
        EXPECT_EQ(opened.value("width").toInt(), 48) << c.name;
        EXPECT_EQ(opened.value("height").toInt(), 32) << c.name;
        EXPECT_EQ(opened.value("layers").toInt(), 1) << c.name;
        // Comparing with the flag also fails a case that shows the notice when it should not.
        EXPECT_EQ(opened.value("notes").toArray().contains(kUnreadable), c.notice) << c.name;
        means[c.name] = opened.value("mean").toDouble();
        EXPECT_EQ(read_file(photo + ".rawprefs"), c.sidecar) << c.name;
        // Without a sidecar the byte comparison above is empty against empty, so this check is
        // what shows that opening did not create one.
        EXPECT_EQ(QFile::exists(photo + ".rawprefs"), !c.sidecar.isEmpty()) << c.name;
    }
    // The unusable sidecar developed as the defaults, the valid one brighter,
    // the legacy one through the neutral profile.
    EXPECT_DOUBLE_EQ(means["unusable"], means["none"]);
    // A margin of 10 levels out of 255 keeps a tiny rounding difference from passing as the
    // brighter exposure.
    EXPECT_GT(means["valid"], means["none"] + 10);
    EXPECT_NE(means["legacy"], means["none"]);
}

// A 16-bit CFA DNG written by tifffile, which LibRaw's raw-identify and
// exiftool take for what it is, opens with its sidecar.
TEST(McpCameraRawOpen, ADngWrittenByTifffileOpensWithItsSidecar) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath("tifffile.dng");
    // The samples form a repeating ramp from 400 up to at most 3399, which stays below the 4095
    // written in tag 50717.
    const QString script = QStringLiteral(
        "import sys, numpy as np, tifffile\n"
        "y, x = np.mgrid[0:32, 0:48]\n"
        "data = (400 + (x * 50 + y * 30) % 3000).astype('<u2')\n"
        "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Tifffile Camera', True),\n"
        "        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),\n"
        "        (50717, 'I', 1, 4095, True),\n"
        "        (50721, '2i', 9, (7000, 10000, -1500, 10000, -500, 10000, -4000, 10000, 12000, 10000,\n"
        "                          2000, 10000, -800, 10000, 1800, 10000, 6000, 10000), True),\n"
        "        (50778, 'H', 1, 21, True), (50728, '2I', 3, (1, 2, 1, 1, 5, 8), True),\n"
        "        (271, 's', 0, 'Tifffile', True), (272, 's', 0, 'Camera', True)]\n"
        "tifffile.imwrite(sys.argv[1], data, photometric=32803, subfiletype=0, extratags=tags)\n");
    // The photo path is passed as an argument and read from sys.argv[1], so it needs no quoting
    // inside the script.
    const QByteArray written = run("/usr/bin/python3", {"-c", script, photo});
    // Everything after this needs the file, so a failed script ends the test here and shows
    // Python's error output.
    ASSERT_FALSE(written.startsWith("failed")) << written.toStdString();
    EXPECT_TRUE(run("/usr/bin/raw-identify", {photo}).contains("Tifffile Camera"));
    // The value printed matches the four bytes 1, 4, 0, 0 written in tag 50706; trimming removes
    // the line end.
    EXPECT_EQ(run("/usr/bin/exiftool", {"-s3", "-DNGVersion", photo}).trimmed(), QByteArray("1.4.0.0"));
    // The bytes are kept so that the sidecar can be compared with them after the photo has been
    // opened.
    const QByteArray kept = QJsonDocument(sidecar(3, 0.5)).toJson();
    write_file(photo + ".rawprefs", kept);

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject opened =
        script_result(connector, 1,
                      QStringLiteral("var d = app.open('%1');"
                                     "velmor.setResult({width: d.width, height: d.height, layers: d.layers.length,"
                                     "  notes: d.importNotes});")
                          .arg(photo))
            .toObject();
    EXPECT_EQ(opened.value("width").toInt(), 48);
    EXPECT_EQ(opened.value("height").toInt(), 32);
    EXPECT_EQ(opened.value("layers").toInt(), 1);
    // Without this check, a sidecar that was rejected and replaced by defaults would go unnoticed,
    // since size and layer count would be the same.
    EXPECT_FALSE(opened.value("notes").toArray().contains(kUnreadable));
    EXPECT_EQ(read_file(photo + ".rawprefs"), kept);
}

}  // namespace
