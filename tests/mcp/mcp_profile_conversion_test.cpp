// An agent opens a large PNG that carries a wide-gamut profile (the open
// converts it to sRGB) and converts it to that profile again through
// velmor-mcp. With fifteen worker threads every pixel must come out exactly
// as one thread converts it, run after run.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QByteArray>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;

constexpr int kSide = 4096;

QByteArray wide_profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Wide Test RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsMLUfree(text);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// Every row and column differs, so a row left unconverted or converted twice shows.
QImage pattern() {
    QImage image(kSide, kSide, QImage::Format_RGBA8888);
    for (int y = 0; y < kSide; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x, row += 4) {
            row[0] = static_cast<uchar>(x * 5 + y * 3);
            row[1] = static_cast<uchar>(x ^ y);
            row[2] = static_cast<uchar>((x * y) >> 4);
            row[3] = 255;
        }
    }
    return image;
}

// The written files are large; keep only their digest and remove them at once,
// so a parallel test run does not fill the temporary folder.
QByteArray take_digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    file.close();
    file.remove();
    return hash.result();
}

struct Round {
    QString profiles;      // the profile names after opening and after converting
    QByteArray opened;     // digest of the document as opened (converted to sRGB), written as BMP
    QByteArray converted;  // digest after convertToProfile to the wide profile
};

// `rounds` runs of open, write, convert, write in one connector with that many worker threads.
std::vector<Round> convert(const QTemporaryDir& dir, const QString& input, const QString& profile,
                           const char* threads, int rounds) {
    Connector connector({}, {{"VELMOR_RENDER_THREADS", threads}});
    EXPECT_TRUE(connector.started());
    connector.initialize();
    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        const QString opened = dir.filePath(QStringLiteral("opened-%1-%2.bmp").arg(threads).arg(round));
        const QString converted = dir.filePath(QStringLiteral("converted-%1-%2.bmp").arg(threads).arg(round));
        const QString code = QStringLiteral(
                                 "var d = app.open('%1'); var names = [d.colorProfile];"
                                 "if (!d.exportAs('%2')) { throw new Error('not written'); }"
                                 "d.convertToProfile('%3'); names.push(d.colorProfile);"
                                 "if (!d.exportAs('%4')) { throw new Error('not written'); }"
                                 "d.close(); velmor.setResult(names.join('|'));")
                                 .arg(input, opened, profile, converted);
        const QString names = script_result(connector, round + 1, code).toString();
        results.push_back({names, take_digest(opened), take_digest(converted)});
    }
    return results;
}

TEST(McpProfileConversion, FifteenThreadsConvertEveryPixelAsOneThreadDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray profile = wide_profile();
    const QString profile_path = dir.filePath(QStringLiteral("wide.icc"));
    {
        QFile file(profile_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(profile);
    }
    QImage image = pattern();
    image.setColorSpace(QColorSpace::fromIccProfile(profile));
    ASSERT_TRUE(image.colorSpace().isValid());
    const QString input = dir.filePath(QStringLiteral("tagged.png"));
    ASSERT_TRUE(image.save(input, "PNG"));

    const std::vector<Round> reference = convert(dir, input, profile_path, "1", 1);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(reference[0].profiles, QStringLiteral("sRGB IEC61966-2.1|Wide Test RGB"));
    ASSERT_FALSE(reference[0].opened.isEmpty());
    EXPECT_NE(reference[0].opened, reference[0].converted);
    const std::vector<Round> banded = convert(dir, input, profile_path, "15", 3);
    for (std::size_t round = 0; round < banded.size(); ++round) {
        EXPECT_EQ(banded[round].profiles, reference[0].profiles);
        // Byte for byte, by digest.
        EXPECT_TRUE(banded[round].opened == reference[0].opened) << "opened, round " << round;
        EXPECT_TRUE(banded[round].converted == reference[0].converted) << "converted, round " << round;
    }
}

}  // namespace
