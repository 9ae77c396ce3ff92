// What Qt's PDF engine writes and the passes over it: the shape the passes
// rely on (one classic subsection from 0, a flat Kids array, one resource
// object per page, Flate content with an indirect length, marker fills as
// "/CSp cs r g b scn", one "x y Td <gggg> Tj" line per glyph, uncompressed
// ToUnicode maps) is pinned here, so that a Qt upgrade shows as a failing
// test; poppler draws a group in its blend mode.

#include "formats/pdf/pdf_transparency_groups.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "formats/own_codec_test_support.h"
#include "formats/pdf/pdf_file.h"

namespace velmor::pdf {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

// A 100 x 50 point page: red on the left half and the marker of group 1; the
// group page fills the whole page blue.
std::vector<std::uint8_t> painted_file(std::uint32_t group) {
    // Builds the two-page file the tests start from: page 0 carries the red half and the marker,
    // page 1 the art of the group. The buffer is declared outside the inner scope because the
    // writer keeps a pointer to it and must be gone before the bytes are read.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The scope destroys the painter first and the writer second. The end of the file, with
        // its cross-reference table, is written when painting ends, so reading the buffer inside
        // the scope would give a truncated PDF.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so with the margins at zero the
        // rectangle 0,0,50,50 covers exactly the left half of the 100 x 50 page.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 50, 50), QColor(255, 0, 0));
        // The group number travels through Qt as a fill colour. The channels are 16 bits wide and
        // are passed with fromRgba64, because rounding them to 8 bits would lose part of the
        // number that rewrite_markers reads back.
        const MarkerColor marker = transparency_marker_color(group);
        painter.save();
        // Without a pen the rectangle is a plain fill; an outline would add a stroke beside the
        // marker.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba64(marker.red, marker.green, marker.blue, 65535));
        painter.drawRect(QRectF(0, 0, 1, 1));
        painter.restore();
        writer.newPage();
        painter.fillRect(QRectF(0, 0, 100, 50), QColor(0, 0, 255));
    }
    const QByteArray bytes = buffer.data();
    return {bytes.begin(), bytes.end()};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(QtPdfFiles, TheEngineWritesTheShapeThePassReads) {
    const std::vector<std::uint8_t> bytes = painted_file(0x00010002);
    const std::string text = text_of(bytes);
    // Searches from the end for a table whose subsection starts at object 0. The next check then
    // finds any table after it, whatever number that one starts with.
    const std::size_t xref = text.rfind("\nxref\n0 ");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_EQ(text.find("\nxref\n", xref + 1), std::string::npos);
    std::vector<std::string> warnings;
    const std::optional<File> file = File::open(bytes, &warnings);
    ASSERT_TRUE(file);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(file->pages.size(), 2u);
    for (const Page& page : file->pages) {
        // A raw dictionary value is examined here, which must be an indirect reference. file->get,
        // used below, follows the reference and would hide a resource dictionary written inline.
        EXPECT_TRUE(page.dictionary.get("Resources").reference());
        EXPECT_TRUE(page.dictionary.get("Contents").reference());
        const Object& contents = file->get(page.dictionary, "Contents");
        EXPECT_TRUE(contents.get("Length").reference());
        EXPECT_EQ(file->get(contents, "Filter").name(), "FlateDecode");
    }
    EXPECT_TRUE(file->get(file->catalog(), "Pages").get("Kids").array() != nullptr);
    const auto decoded = file->stream_data(file->get(file->pages[0].dictionary, "Contents")).data;
    const std::string content(decoded.begin(), decoded.end());
    EXPECT_NE(content.find("/CSp cs"), std::string::npos) << content;
    const RewrittenContent rewritten = rewrite_markers(decoded);
    ASSERT_TRUE(rewritten.ok);
    // Both 16-bit halves of 0x00010002 are non-zero and different, so losing the upper half
    // (giving 2) or swapping the two (giving 0x00020001) would fail here.
    EXPECT_EQ(rewritten.group_numbers, (std::vector<std::uint32_t>{0x00010002})) << content;
}

TEST(QtPdfFiles, TheEngineShowsOneGlyphPerLineWithPlainToUnicodeMaps) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The page margins stay at their default, since this test looks at the form of the text
        // operators and not at where the glyphs land.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(200, 50), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(QPointF(10, 30), QStringLiteral("Hello"));
    }
    const QByteArray data = buffer.data();
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const std::optional<File> file = File::open(bytes, nullptr);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->pages.size(), 1u);
    const auto decoded = file->stream_data(file->get(file->pages[0].dictionary, "Contents")).data;
    const std::string content(decoded.begin(), decoded.end());
    int shows = 0;
    for (std::size_t at = content.find(" Tj\n"); at != std::string::npos; at = content.find(" Tj\n", at + 1)) {
        // Takes the line that ends in the match. When no newline comes before it, rfind gives npos
        // and adding 1 wraps to 0, the start of the content. The length at + 3 - start keeps " Tj"
        // and leaves out the newline.
        const std::size_t start = content.rfind('\n', at) + 1;
        const std::string line = content.substr(start, at + 3 - start);
        EXPECT_NE(line.find(" Td <"), std::string::npos) << line;
        ++shows;
    }
    // "Hello" has five letters and each must be shown on its own, so a run of glyphs in one Tj
    // would give a smaller count.
    EXPECT_EQ(shows, 5) << content;
    const Dictionary* fonts = file->get(file->pages[0].resources, "Font").dictionary();
    ASSERT_TRUE(fonts != nullptr && !fonts->empty());
    // The font entry may be a reference, so it is resolved before its ToUnicode is looked up. An
    // empty filter chain below means the map can be read as plain text.
    const Object& to_unicode = file->get(file->resolve(fonts->begin()->second), "ToUnicode");
    ASSERT_NE(to_unicode.stream(), nullptr);
    EXPECT_TRUE(file->filter_chain(to_unicode).empty());
}

TEST(QtPdfFiles, AMultiplyGroupIsDrawnInItsBlendMode) {
    std::vector<std::uint8_t> bytes = painted_file(1);
    TransparencyPlan plan;
    // One entry per page: page 0 is an ordinary page without a group, page 1 holds the art of
    // group 1, the number painted_file put into the marker.
    plan.pages = {std::nullopt, 1};
    TransparencyGroup group;
    group.id = 1;
    group.blend_mode = "Multiply";
    group.isolated = true;
    plan.groups = {group};
    // Rewrites the bytes in place, so each check from here on reads the changed file. The count of
    // 1 shows that the group page is no longer listed as a page of its own.
    ASSERT_TRUE(apply_transparency_groups(bytes, plan));
    const std::string text = text_of(bytes);
    EXPECT_NE(text.find("/Count 1"), std::string::npos);
    // These objects are searched for in the raw bytes, which works only while the pass writes them
    // uncompressed. The page content is compressed and has to be decoded first, as done further
    // down.
    EXPECT_NE(text.find("<< /Type /ExtGState /BM /Multiply /ca 1 /AIS false >>"), std::string::npos);
    EXPECT_NE(text.find("/PGS1"), std::string::npos);
    EXPECT_NE(text.find("/PFm1"), std::string::npos);
    EXPECT_NE(text.find("/Group << /S /Transparency /CS /DeviceRGB /I true >>"), std::string::npos);
    const std::optional<File> file = File::open(bytes, nullptr);
    ASSERT_TRUE(file);
    const auto decoded = file->stream_data(file->get(file->pages.at(0).dictionary, "Contents")).data;
    // The order matters: gs has to set the blend mode before Do paints the form, and Q then
    // restores the earlier state so that later content is not multiplied too.
    EXPECT_NE(std::string(decoded.begin(), decoded.end()).find("/PGS1 gs /PFm1 Do Q"), std::string::npos);

    QTemporaryDir folder;
    const std::filesystem::path path = folder.filePath("multiply.pdf").toStdString();
    velmor::test::write_bytes(path, bytes);
    const auto check = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    // Blue multiplied over red is black; over white it stays blue.
    const std::filesystem::path prefix = folder.filePath("page").toStdString();
    // 72 dots per inch makes one pixel per point, so page coordinates serve as pixel coordinates
    // below. With -singlefile the output is the prefix plus ".png", without a page number.
    run_command("pdftocairo -png -r 72 -singlefile " + shell_quoted(path) + " " + shell_quoted(prefix));
    const velmor::test::Rgba page = velmor::test::magick_rgba(prefix.string() + ".png");
    ASSERT_EQ(page.width, 100);
    const auto at = [&](int x, int y, int channel) { return int(page.pixels[(y * page.width + x) * 4 + channel]); };
    // Red (255,0,0) times blue (0,0,255) is 0 in each channel. The sum over the three may reach 6
    // to leave room for rounding in the renderer.
    EXPECT_LE(at(25, 25, 0) + at(25, 25, 1) + at(25, 25, 2), 6);
    // At x = 75 the backdrop is white, which multiplying leaves out of the result: blue stays 255
    // and red and green stay near 0. A group drawn in normal mode would pass here but fail at x =
    // 25.
    EXPECT_EQ(at(75, 25, 2), 255);
    EXPECT_LE(at(75, 25, 0) + at(75, 25, 1), 4);
}

}  // namespace
}  // namespace velmor::pdf
