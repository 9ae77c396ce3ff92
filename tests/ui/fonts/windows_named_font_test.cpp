/*
 * Checks that a font whose Windows and Macintosh family names differ gets a copy with only the
 * Windows names, so that Qt registers it under the Windows family. Fonts are assembled from name
 * records, passed through windows_named_font_data and parsed again to inspect the name table and
 * checksums. An empty result means that no rewrite is needed or possible. The last test takes the
 * same route through files and Qt's font database.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/named_font_fixture.h"
#include "ui/fonts/sfnt_bytes_p.h"

namespace velmor::ui {
namespace {

using test::font_with_names;
using test::macintosh_names;
using test::NameRecordFixture;
using test::windows_names;

// The first list is taken by value, so the caller's records stay as they are. The order of the
// arguments is the order of the records in the font.
std::vector<NameRecordFixture> joined(std::vector<NameRecordFixture> a, const std::vector<NameRecordFixture>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QString write_font(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(WindowsNamedFont, ChecksumsSumBigEndianWordsWithTheLastOnePadded) {
    // The nine bytes form the words 00010002 and 00000003 and a lone ff, padded to ff000000. Eight
    // bytes sum to 00010005, all nine to ff010005.
    const QByteArray bytes = QByteArray::fromHex("0001000200000003ff");
    EXPECT_EQ(sfnt_checksum(bytes, 0, 8), 0x00010005u);
    EXPECT_EQ(sfnt_checksum(bytes, 0, 9), 0xff010005u);
    EXPECT_EQ(sfnt_checksum(bytes, 4, 0), 0u);
    EXPECT_EQ(sfnt_checksum(bytes, 0, -3), 0u);
    // The sum wraps at 32 bits: ffffffff twice gives 1fffffffe, of which fffffffe remains.
    EXPECT_EQ(sfnt_checksum(QByteArray::fromHex("ffffffffffffffff"), 0, 8), 0xfffffffeu);
}

TEST(WindowsNamedFont, ACopyWithDifferingMacintoshNamesLosesThemWithTheChecksumsKept) {
    const QByteArray font =
        font_with_names(joined(windows_names("Velmor Windows Face"), macintosh_names("Velmor Mac Face")));
    const std::optional<QByteArray> rewritten = windows_named_font_data(font);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->size(), font.size());
    const std::optional<LocatedFontTable> name = locate_table(*rewritten, "name", 0);
    ASSERT_TRUE(name);
    const QByteArray table = rewritten->mid(name->offset, name->length);
    EXPECT_EQ(sfnt::read_u16(table, 2), 4);  // seven records less the three Macintosh ones
    // The strings start right after the six-byte header and four records of twelve bytes each, at
    // offset 54.
    EXPECT_EQ(sfnt::read_u16(table, 4), 6 + 12 * 4);
    // In the table directory the checksum follows the four-byte tag, hence the record offset plus
    // 4.
    EXPECT_EQ(sfnt::read_u32(*rewritten, name->record + 4), sfnt_checksum(table, 0, table.size()));
    // A font file with a correct head adjustment sums to this constant. It comes out only if the
    // adjustment is computed after the name table and its directory entry have changed.
    EXPECT_EQ(sfnt_checksum(*rewritten, 0, rewritten->size()), 0xB1B0AFBAu);
    for (const OpenTypeNameRecord& record : opentype_name_records(table)) {
        // Platform 3 is Windows in the OpenType name table.
        EXPECT_EQ(record.platform_id, 3);
    }
    EXPECT_EQ(parse_opentype_face_names(table)->family, QStringLiteral("Velmor Windows Face"));
}

TEST(WindowsNamedFont, FontsThatNeedNoRewriteAreLeftAlone) {
    // A rewrite needs both kinds of names and a real difference. "Velmor Spaced Face" and
    // "VelmorSpaced face" are equal once spaces and case are ignored.
    const std::vector<std::pair<const char*, std::vector<NameRecordFixture>>> cases = {
        {"names that differ in spaces and case only",
         joined(windows_names("Velmor Spaced Face"), macintosh_names("VelmorSpaced face"))},
        {"Windows names only", windows_names("Velmor Windows Only")},
        {"Macintosh names only", macintosh_names("Velmor Mac Only")},
    };
    for (const auto& [label, records] : cases) {
        EXPECT_FALSE(windows_named_font_data(font_with_names(records))) << label;
    }
    EXPECT_FALSE(windows_named_font_data(QByteArray("not a font at all")));
    EXPECT_FALSE(windows_named_font_data(QByteArray()));
}

TEST(WindowsNamedFont, AFontWithoutAHeadTableIsRewrittenWithoutTheAdjustment) {
    // The false argument leaves out the head table, so there is no adjustment field to update, and
    // the rewrite must still succeed. The Macintosh records come first here, so the result cannot
    // depend on Windows names leading.
    const QByteArray font =
        font_with_names(joined(macintosh_names("Velmor Headless Mac"), windows_names("Velmor Headless Win")), false);
    const std::optional<QByteArray> rewritten = windows_named_font_data(font);
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(locate_table(*rewritten, "head", 0));
    EXPECT_EQ(parse_opentype_face_names(opentype_table(*rewritten, "name"))->family,
              QStringLiteral("Velmor Headless Win"));
}

TEST(WindowsNamedFont, RegistrationUsesTheWindowsFamily) {
    QTemporaryDir folder;
    const QString rewritten = write_font(
        folder, "differing.ttf",
        font_with_names(joined(windows_names("Velmor Registered Win"), macintosh_names("Velmor Registered Mac"))));
    const int id = add_application_font_by_windows_names(rewritten);
    ASSERT_GE(id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"Velmor Registered Win"});
    EXPECT_FALSE(QFontDatabase::families().contains("Velmor Registered Mac"));

    // This font needs no rewrite and must still be registered, under its own family.
    const QString plain = write_font(folder, "plain.ttf", font_with_names(windows_names("Velmor Plain Win")));
    const int plain_id = add_application_font_by_windows_names(plain);
    ASSERT_GE(plain_id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(plain_id), QStringList{"Velmor Plain Win"});

    // A missing file and one that is no font both give a negative id, as Qt's own registration
    // does.
    EXPECT_LT(add_application_font_by_windows_names(folder.filePath("missing.ttf")), 0);
    EXPECT_LT(add_application_font_by_windows_names(write_font(folder, "junk.ttf", "junk")), 0);
}

}  // namespace
}  // namespace velmor::ui
