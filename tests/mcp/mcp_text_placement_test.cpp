// Where drawn text stands, as an agent places it through velmor-mcp: aligned
// point text on its anchor, and the text of an SVG file, drawn with
// rerenderText, on the file's baseline.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

class McpTextPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // The script's result; `ink(l)` answers the layer's ink (alpha above
    // half) and bounds in document pixels: left, right, top, bottom, then the
    // bounds' left and right.
    QString script(const QString& body) {
        const QString code = QStringLiteral(
                                 "function ink(l) { var p = l.getPixels(), a = new Uint8Array(p.data), x0 = 1e9,"
                                 "  x1 = -1, y0 = 1e9, y1 = -1;"
                                 "  for (var y = 0; y < p.height; ++y) for (var x = 0; x < p.width; ++x)"
                                 "    if (a[(y * p.width + x) * 4 + 3] > 128) {"
                                 "      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y);"
                                 "      y1 = Math.max(y1, y); }"
                                 "  return [p.x + x0, p.x + x1 + 1, p.y + y0, p.y + y1 + 1, l.bounds.x,"
                                 "          l.bounds.x + l.bounds.width]; }") +
                             body;
        const QJsonObject reply = connector_.tool(id_++, "execute_script", {{"code", code}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result").toString();
    }

    Connector connector_;
    int id_ = 1;
};

// "HH" has equal side bearings. A layer of left-aligned text starts at its
// advance, a bearing before its ink; right-aligned text ends at its advance,
// a bearing after its ink, and centred text is as wide on both sides of its
// ink. The anchor lies in the bearing at the aligned side.
TEST_F(McpTextPlacement, AlignedPointTextEndsAtItsAdvance) {
    const QStringList sizes = {"100", "57", "31"};
    for (const QString& size : sizes) {
        SCOPED_TRACE(size.toStdString());
        const QString answer = script(
            QStringLiteral("var d = app.newDocument(900, 400);"
                           "var l = ink(d.addTextLayer('HH', {x: 100, y: 10, size: %1, align: 'left'}));"
                           "var r = ink(d.addTextLayer('HH', {x: 760, y: 130, size: %1, align: 'right'}));"
                           "var c = ink(d.addTextLayer('HH', {x: 450, y: 250, size: %1, align: 'center'}));"
                           "velmor.setResult([l, r, c].map(function (v) { return v.join(' '); }).join(','));")
                .arg(size));
        const QStringList parts = answer.split(',');
        ASSERT_EQ(parts.size(), 3) << answer.toStdString();
        const auto numbers = [&](int i) {
            std::vector<double> values;
            for (const QString& value : parts[i].split(' ')) {
                values.push_back(value.toDouble());
            }
            return values;
        };
        const std::vector<double> left = numbers(0);
        const std::vector<double> right = numbers(1);
        const std::vector<double> centre = numbers(2);
        ASSERT_EQ(left.size(), 6u);
        ASSERT_EQ(right.size(), 6u);
        ASSERT_EQ(centre.size(), 6u);
        const double bearing = left[0] - left[4];
        EXPECT_EQ(left[4], 100.0);
        EXPECT_GT(bearing, 1.0) << answer.toStdString();
        // The right side: the layer ends a bearing after the ink, and the anchor lies between them.
        EXPECT_NEAR(right[5] - right[1], bearing, 1.0) << answer.toStdString();
        EXPECT_LE(right[1], 760.0) << answer.toStdString();
        EXPECT_GE(right[5], 760.0) << answer.toStdString();
        // Centred: as much layer on either side of the ink, the ink centred on the anchor.
        EXPECT_NEAR(centre[0] - centre[4], centre[5] - centre[1], 1.0) << answer.toStdString();
        EXPECT_NEAR((centre[0] + centre[1]) / 2.0, 450.0, 1.0) << answer.toStdString();
    }
}

// Text read from an SVG file opens drawn with the bottom of its capitals on
// the file's y; rerenderText draws it again within a pixel of that line, where
// it stays on the next draw.
TEST_F(McpTextPlacement, SvgTextDrawsOnTheFilesBaseline) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("text.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">
<text x="40" y="80" font-family="DejaVu Sans" font-size="40">HIH</text>
<text x="40" y="160" font-family="DejaVu Sans" font-size="23">HIH</text>
<text x="40" y="250" font-family="DejaVu Sans" font-size="64">HIH</text>
</svg>)");
    file.close();
    const QString answer =
        script(QStringLiteral("var d = app.open('%1'), out = [];"
                              "d.layers.forEach(function (l) { if (!l.isText) return;"
                              "  var opened = ink(l); l.rerenderText(); var first = ink(l); l.rerenderText();"
                              "  out.push([first[3], ink(l)[3], first[0], opened[3]].join(' ')); });"
                              "velmor.setResult(out.join(','));")
                   .arg(path));
    const QStringList lines = answer.split(',');
    ASSERT_EQ(lines.size(), 3) << answer.toStdString();
    const double baselines[] = {80, 160, 250};
    for (int i = 0; i < 3; ++i) {
        const QStringList values = lines[i].split(' ');
        ASSERT_EQ(values.size(), 4) << answer.toStdString();
        EXPECT_EQ(values[3].toDouble(), baselines[i]) << "opened: " << answer.toStdString();
        EXPECT_NEAR(values[0].toDouble(), baselines[i], 1.0) << answer.toStdString();
        EXPECT_EQ(values[1].toDouble(), values[0].toDouble()) << "drawn again: " << answer.toStdString();
        // The line starts at the file's x, a side bearing before the ink.
        EXPECT_GT(values[2].toDouble(), 40.0) << answer.toStdString();
        EXPECT_LT(values[2].toDouble(), 48.0) << answer.toStdString();
    }
}

}  // namespace
