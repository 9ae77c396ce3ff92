// An agent trims documents with doc.trim through velmor-mcp: 16- and 32-bit
// documents keep the bounds of their 8-bit conversion, a gray PNG without
// alpha written by ImageMagick trims by its gray values, and every box is the
// one ImageMagick's -fuzz -trim finds in the same picture.

#include "support/qt_print.h"

#include "mcp/script_agent.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>

namespace {

using Agent = velmor::test::ScriptAgent;

QString path_text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// ImageMagick's trim box of a file as "WxH+X+Y".
QString magick_trim_box(const QString& path, int tolerance) {
    return velmor::test::tool_output(
        QStringLiteral("/usr/bin/convert"),
        {path, QStringLiteral("-fuzz"), QString::number(tolerance * 100.0 / 255.0, 'f', 4) + QLatin1Char('%'),
         QStringLiteral("-format"), QStringLiteral("%@"), QStringLiteral("info:")});
}

// A 23 × 17 document `d` of gray 200 with four pixels that differ from it in
// one channel, by 40 or by 5; box(r) writes a kept rectangle as "WxH+X+Y".
const char* const kBordered =
    "var d = app.newDocument(23, 17); var l = d.addLayer('L'); var b = new Uint8Array(23 * 17 * 4);"
    "for (var i = 0; i < b.length; ++i) b[i] = i % 4 === 3 ? 255 : 200;"
    "function put(x, y, c, v) { b[(y * 23 + x) * 4 + c] = v; }"
    "put(4, 3, 0, 240); put(15, 11, 2, 160); put(19, 14, 0, 205); put(1, 15, 1, 195);"
    "l.setPixels({x: 0, y: 0, width: 23, height: 17, data: b.buffer});"
    "function box(r) { return r ? r.width + 'x' + r.height + '+' + r.x + '+' + r.y : 'none'; }";

TEST(McpDocumentTrim, DeepDocumentsTrimAsTheirEightBitPictureAndAsImageMagick) {
    const velmor::test::ScratchFolder folder("velmor-mcp-trim");
    const QString flat = path_text(folder / "bordered.png");
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    ASSERT_EQ(agent.script(QString::fromLatin1(kBordered) +
                           QStringLiteral("velmor.setResult(String(d.saveAs('%1')));").arg(flat)),
              QStringLiteral("true"));
    for (const int bits : {8, 16, 32}) {
        for (const int tolerance : {0, 20}) {
            SCOPED_TRACE(QStringLiteral("%1-bit, tolerance %2").arg(bits).arg(tolerance).toStdString());
            const QString kept = agent.script(
                QString::fromLatin1(kBordered) +
                QStringLiteral("d.convertBitDepth(%1); var r = d.trim({basedOn: 'topLeft', tolerance: %2});"
                               "velmor.setResult(box(r) + ' ' + d.width + 'x' + d.height + ' ' + d.bitDepth);")
                    .arg(bits)
                    .arg(tolerance));
            const QString expected = magick_trim_box(flat, tolerance);
            EXPECT_EQ(expected, tolerance == 0 ? QStringLiteral("19x13+1+3") : QStringLiteral("12x9+4+3"));
            EXPECT_EQ(kept, QStringLiteral("%1 %2 %3").arg(expected, expected.section(QLatin1Char('+'), 0, 0))
                                .arg(bits));
        }
    }
}

// Dark colours lie a few display steps apart but less than one step apart in
// linear light: a 32-bit document must see the steps its 8-bit picture shows.
TEST(McpDocumentTrim, DeepDocumentsCompareDarkColoursAsDisplayed) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const char* const dark =
        "var d = app.newDocument(9, 7); var l = d.addLayer('L'); var b = new Uint8Array(9 * 7 * 4);"
        "for (var i = 3; i < b.length; i += 4) b[i] = 255;"
        "b[(2 * 9 + 3) * 4] = 8; b[(5 * 9 + 6) * 4] = 2;"
        "l.setPixels({x: 0, y: 0, width: 9, height: 7, data: b.buffer});";
    for (const int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(agent.script(QString::fromLatin1(dark) +
                               QStringLiteral("d.convertBitDepth(%1); var r = d.trim({basedOn: 'topLeft', "
                                              "tolerance: 3}); velmor.setResult([r.x, r.y, r.width, r.height].join());")
                                   .arg(bits)),
                  QStringLiteral("3,2,1,1"));
        EXPECT_EQ(agent.script(QString::fromLatin1(dark) +
                               QStringLiteral("d.convertBitDepth(%1); var r = d.trim({basedOn: 'topLeft', "
                                              "tolerance: 1}); velmor.setResult([r.x, r.y, r.width, r.height].join());")
                                   .arg(bits)),
                  QStringLiteral("3,2,4,4"));
    }
}

// A gray picture has no alpha: it is opaque, so the transparent basis keeps
// it whole, and a colour basis cuts by its gray values.
TEST(McpDocumentTrim, AGrayPngWithoutAlphaTrimsByItsGrayValues) {
    const velmor::test::ScratchFolder folder("velmor-mcp-trim-gray");
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    for (const int depth : {8, 16}) {
        const QString gray = path_text(folder / ("gray" + std::to_string(depth) + ".png"));
        velmor::test::tool_output(
            QStringLiteral("/usr/bin/convert"),
            {QStringLiteral("-size"), QStringLiteral("23x17"), QStringLiteral("xc:gray(200)"), QStringLiteral("-fill"),
             QStringLiteral("gray(240)"), QStringLiteral("-draw"), QStringLiteral("point 4,3"), QStringLiteral("-fill"),
             QStringLiteral("gray(160)"), QStringLiteral("-draw"), QStringLiteral("point 15,11"),
             QStringLiteral("-fill"), QStringLiteral("gray(205)"), QStringLiteral("-draw"),
             QStringLiteral("point 19,14"), QStringLiteral("-colorspace"), QStringLiteral("Gray"),
             QStringLiteral("-depth"), QString::number(depth), QStringLiteral("-define"),
             QStringLiteral("png:color-type=0"), QStringLiteral("-define"),
             QStringLiteral("png:bit-depth=%1").arg(depth), gray});
        ASSERT_EQ(velmor::test::tool_output(QStringLiteral("/usr/bin/identify"),
                                            {QStringLiteral("-format"), QStringLiteral("%[channels] %z"), gray}),
                  QStringLiteral("gray %1").arg(depth));
        for (const int tolerance : {0, 20}) {
            SCOPED_TRACE(QStringLiteral("%1-bit gray, tolerance %2").arg(depth).arg(tolerance).toStdString());
            const QString expected = magick_trim_box(gray, tolerance);
            EXPECT_EQ(expected, tolerance == 0 ? QStringLiteral("16x12+4+3") : QStringLiteral("12x9+4+3"));
            EXPECT_EQ(agent.script(QStringLiteral("var d = app.open('%1'); var r = d.trim({basedOn: 'topLeft', "
                                                  "tolerance: %2}); velmor.setResult(r.width + 'x' + r.height + '+' "
                                                  "+ r.x + '+' + r.y);")
                                       .arg(gray)
                                       .arg(tolerance)),
                      expected);
        }
        EXPECT_EQ(agent.script(QStringLiteral("var d = app.open('%1'); var r = d.trim({basedOn: 'transparent'});"
                                              "velmor.setResult(String(r) + ' ' + d.width + 'x' + d.height);")
                                   .arg(gray)),
                  QStringLiteral("null 23x17"));
    }
}

}  // namespace
