/*
 * Checks the path from a font name to an installed face from the bottom up: text keys, name
 * records, instance names of variable fonts, table location inside a file, and last the search
 * over installed fonts. The middle tests build small binary tables, change single fields by byte
 * offset and expect an empty result when a size or offset does not fit. Those offsets are counted
 * from the start of the table or file, so a change of layout in a builder must be followed in the
 * edits. The last two tests work against the font database of the running machine.
 */
#include "ui/fonts/font_face_name_index.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/qt_print.h"
#include "support/sfnt_fixture.h"
#include "ui/fonts/registered_font_fixture.h"

namespace velmor::ui {
namespace {

using test::Bytes;
using test::NameRecordFixture;

// The length is passed along, so zero bytes inside a table do not end the array early. The
// constructor copies the bytes, and the result does not depend on the lifetime of its source.
QByteArray qbytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST(FontFaceNameIndex, CompactKeysAndFoundrySuffixes) {
    // Letters and digits stay and are lower-cased; spaces, hyphens and signs such as № and © go.
    // "STRAẞE №1 ©" therefore gives "straße1", with the capital ẞ folded to ß and not to ss. The
    // bold 𝐒 takes two UTF-16 units and has no lower case, so it must pass unchanged as one
    // letter.
    const std::vector<std::pair<QString, QString>> keys = {
        {"Helvetica Neue-Bold Condensed", "helveticaneueboldcondensed"},
        {"   ", ""},
        {"De-javu  Sans", "dejavusans"},
        {QString::fromUtf8("STRAẞE №1 ©"), QString::fromUtf8("straße1")},
        {QString::fromUtf8("源ノ角ゴシック"), QString::fromUtf8("源ノ角ゴシック")},
        {QString::fromUtf8("Noto 𝐒ans"), QString::fromUtf8("noto𝐒ans")},
    };
    for (const auto& [name, key] : keys) {
        EXPECT_EQ(compact_text_family_key(name), key) << name.toStdString();
    }
    // A suffix is cut when a bracket group ends the text, a space stands before it and more than
    // blanks would be left. "Sample [A] [B]" loses just its last group, while "   [Monotype]"
    // comes back with its leading blanks because cutting would leave no name.
    const std::vector<std::pair<QString, QString>> foundries = {
        {"Arial [Monotype]", "Arial"},
        {"Arial [Monotype]   ", "Arial"},
        {"Arial   [Monotype]", "Arial"},
        {"Sample [A] [B]", "Sample [A]"},
        {"[Monotype]", "[Monotype]"},
        {"   [Monotype]", "   [Monotype]"},
        {"Arial[Monotype]", "Arial[Monotype]"},
        {"Arial", "Arial"},
        {"Arial [Monotype", "Arial [Monotype"},
        {"", ""},
    };
    for (const auto& [family, expected] : foundries) {
        EXPECT_EQ(font_family_without_foundry(family), expected) << family.toStdString();
    }
    // Suffixes are cut before duplicates are sought: "Arial [Monotype]" becomes "Arial", and
    // "arial" is then dropped because case is ignored and the first spelling stays. The empty
    // entry and "VelmorLang SRB 3" are left out as well.
    EXPECT_EQ(font_families_without_foundries(
                  {"Arial [Monotype]", "arial", "", "VelmorLang SRB 3", "DejaVu Sans [Foundry]", "DejaVu Sans"}),
              (QStringList{"Arial", "DejaVu Sans"}));
}

TEST(FontFaceNameIndex, NameRecordsInsideTheTableAreDecodedPerPlatform) {
    Bytes table = test::name_table({{3, 1, 0x0409, 1, u"  Windows Family "},
                                    {1, 0, 0, 1, u"Mac\u00e9"},
                                    {0, 3, 0, 4, u"Unicode Full"},
                                    {3, 1, 0x0409, 6, u"LastOne"}});
    // An odd trailing byte of a UTF-16 string is ignored.
    test::set_u16(table, 6 + 12 * 2 + 8, static_cast<std::uint16_t>(test::get_u16(table, 6 + 12 * 2 + 8) + 1));
    // A name table has a 6-byte header and 12-byte records with the string length at byte 8 of a
    // record. The edit above thus hits byte 6 + 24 + 8 = 38, the length of the third record.
    const QList<OpenTypeNameRecord> records = opentype_name_records(qbytes(table));
    ASSERT_EQ(records.size(), 4);
    // Decoding trims the blanks around a value, and the results keep the order of the records in
    // the table.
    EXPECT_EQ(records[0].value, "Windows Family");
    EXPECT_EQ(records[0].language_id, 0x0409);
    EXPECT_EQ(records[1].value, QString::fromUtf8("Mac\u00e9"));
    EXPECT_EQ(records[1].platform_id, 1);
    EXPECT_EQ(records[2].value, "Unicode Full");
    EXPECT_EQ(records[2].name_id, 4);

    // The last string one byte past the end is skipped; the others remain.
    Bytes cut = table;
    cut.pop_back();
    EXPECT_EQ(opentype_name_records(qbytes(cut)).size(), 3);
    Bytes zero_length = table;
    // Byte 6 + 8 = 14 starts the length of the first record. A record without text is left out, so
    // three of the four remain.
    test::set_u16(zero_length, 6 + 8, 0);
    EXPECT_EQ(opentype_name_records(qbytes(zero_length)).size(), 3);
    Bytes no_records = table;
    test::set_u16(no_records, 2, 0);
    EXPECT_TRUE(opentype_name_records(qbytes(no_records)).isEmpty());
    Bytes too_many = table;
    // The records alone would need 6 + 65535 * 12 = 786426 bytes. A count that does not fit
    // rejects the whole table, whereas a single string out of range costs just its own record.
    test::set_u16(too_many, 2, 0xFFFF);
    EXPECT_TRUE(opentype_name_records(qbytes(too_many)).isEmpty());
    Bytes storage_far = table;
    // Bytes 4 and 5 hold the start of the string storage, to which the string offsets of the
    // records are relative.
    test::set_u16(storage_far, 4, 0xFFFF);
    EXPECT_TRUE(opentype_name_records(qbytes(storage_far)).isEmpty());
    // Five bytes are one short of the header, so none of its fields can be relied on.
    EXPECT_TRUE(opentype_name_records(QByteArray(5, '\0')).isEmpty());
}

TEST(FontFaceNameIndex, FaceNamesPreferWindowsEnglishThenOtherPlatforms) {
    // The Windows US record wins although the Macintosh one comes first in the table: platform and
    // language decide, not the order of the records.
    const auto us = parse_opentype_face_names(qbytes(test::name_table(
        {{1, 0, 0, 1, u"Mac Family"}, {3, 1, 0x0409, 1, u"Win Family"}, {3, 1, 0x0409, 2, u"Bold"}})));
    ASSERT_TRUE(us.has_value());
    EXPECT_EQ(us->family, "Win Family");
    EXPECT_EQ(us->subfamily, "Bold");

    // A Windows name in another language still ranks above a Unicode platform name. The full name
    // stays empty without failing the parse, because a family was found.
    const auto german = parse_opentype_face_names(qbytes(test::name_table(
        {{0, 3, 0, 1, u"Unicode Family"}, {3, 1, 0x0407, 1, u"Deutsche Familie"}, {2, 0, 0, 4, u"ISO Full"}})));
    ASSERT_TRUE(german.has_value());
    EXPECT_EQ(german->family, "Deutsche Familie");
    EXPECT_EQ(german->full_name, "");  // platform 2 is not used

    // Language 0 is English on the Macintosh platform, so the record with language 5 loses in
    // spite of coming first. Between two records of equal rank the earlier one is kept, hence
    // "English Mac" and not "Second English Mac".
    const auto all = parse_opentype_face_names(qbytes(test::name_table({{1, 0, 5, 1, u"Other Mac"},
                                                                        {1, 0, 0, 1, u"English Mac"},
                                                                        {1, 0, 0, 1, u"Second English Mac"},
                                                                        {1, 0, 0, 4, u"Full"},
                                                                        {1, 0, 0, 6, u"PS-Name"},
                                                                        {1, 0, 0, 16, u"Typo"},
                                                                        {1, 0, 0, 17, u"Typo Sub"},
                                                                        {3, 1, 0x0409, 6, u"  "}})));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->family, "English Mac");
    EXPECT_EQ(all->full_name, "Full");
    EXPECT_EQ(all->postscript_name, "PS-Name");  // an empty value does not count
    EXPECT_EQ(all->typographic_family, "Typo");
    EXPECT_EQ(all->typographic_subfamily, "Typo Sub");

    // Style names alone (name IDs 2 and 17) do not identify a face, so the parse gives no result
    // at all instead of a half-filled one.
    EXPECT_FALSE(parse_opentype_face_names(qbytes(test::name_table({{3, 1, 0x0409, 2, u"Bold"},
                                                                    {3, 1, 0x0409, 17, u"Bold"}}))));
    EXPECT_FALSE(parse_opentype_face_names(QByteArray()));
}

// Both fields are name IDs that point into the name table. A PostScript ID of 0xFFFF says that the
// instance has no such name.
struct InstanceFixture {
    std::uint16_t subfamily_id;
    std::uint16_t postscript_id;
};

// An "fvar" with two axes and the instances; `with_postscript` adds the
// PostScript name field to every instance record.
Bytes fvar_table(const std::vector<InstanceFixture>& instances, bool with_postscript) {
    const std::uint16_t axes = 2;
    // An instance record holds two 16-bit fields, one 4-byte coordinate for each axis and the
    // optional name ID: 4 + 8 + 2 = 14 bytes with it, 12 without. A reader can tell from this size
    // whether the last field is there.
    const std::uint16_t size = static_cast<std::uint16_t>(4 + 4 * axes + (with_postscript ? 2 : 0));
    Bytes table;
    // The eight 16-bit header fields take 16 bytes, which is why the axis offset written third is
    // 16. The edits in the test below address these fields by position: axis offset at 4, axis
    // count at 8, axis size at 10, instance count at 12, instance size at 14.
    test::put_u16(table, 1);
    test::put_u16(table, 0);
    test::put_u16(table, 16);
    test::put_u16(table, 2);
    test::put_u16(table, axes);
    test::put_u16(table, 20);
    test::put_u16(table, static_cast<std::uint16_t>(instances.size()));
    test::put_u16(table, size);
    // The axis records are mere room of 2 * 20 = 40 bytes, so the instances start at byte 56.
    table.resize(table.size() + 20 * axes);
    for (const InstanceFixture& instance : instances) {
        test::put_u16(table, instance.subfamily_id);
        test::put_u16(table, 0);
        table.resize(table.size() + 4 * axes);
        if (with_postscript) {
            test::put_u16(table, instance.postscript_id);
        }
    }
    return table;
}

TEST(FontFaceNameIndex, VariableInstancesNameTheirPostScriptFaces) {
    const QByteArray names = qbytes(test::name_table({{3, 1, 0x0409, 1, u"Example Sans"},
                                                      {3, 1, 0x0409, 16, u"Example Sans VF"},
                                                      {3, 1, 0x0409, 256, u"Light"},
                                                      {3, 1, 0x0409, 257, u"Semibold Italic"},
                                                      {3, 1, 0x0409, 258, u"ExampleSans-LightOwn"}}));
    // The first instance brings its own PostScript name through ID 258; the second has none and
    // makes the lookup build one.
    const QByteArray both = qbytes(fvar_table({{256, 258}, {257, 0xFFFF}}, true));
    EXPECT_EQ(variable_instance_postscript_name(both, names, "light"), "ExampleSans-LightOwn");
    // The style is compared by its compact key, so the hyphen and the case do not matter. The
    // built name joins the family prefix and the stored style name without their spaces. Name ID
    // 16 supplies the prefix here and goes before ID 1, which would have given "ExampleSans".
    EXPECT_EQ(variable_instance_postscript_name(both, names, "Semi-bold italic"), "ExampleSansVF-SemiboldItalic");
    EXPECT_EQ(variable_instance_postscript_name(both, names, "Bold"), std::nullopt);
    // Nothing is left of this style once blanks and hyphens are removed, and an empty key must not
    // match an instance.
    EXPECT_EQ(variable_instance_postscript_name(both, names, " - "), std::nullopt);

    // Without the PostScript field the prefix is built; name ID 25 wins over 16.
    const QByteArray short_records = qbytes(fvar_table({{256, 0}}, false));
    EXPECT_EQ(variable_instance_postscript_name(short_records, names, "Light"), "ExampleSansVF-Light");
    const QByteArray with_prefix = qbytes(test::name_table({{3, 1, 0x0409, 25, u"Ex.Prefix"},
                                                            {3, 1, 0x0409, 16, u"Example Sans VF"},
                                                            {3, 1, 0x0409, 256, u"Light"}}));
    // The dot is dropped from the prefix, just as spaces are.
    EXPECT_EQ(variable_instance_postscript_name(short_records, with_prefix, "Light"), "ExPrefix-Light");
    const QByteArray no_prefix = qbytes(test::name_table({{3, 1, 0x0409, 256, u"Light"}}));
    // The instance is found, but without a family or prefix record there is nothing to put before
    // the hyphen.
    EXPECT_EQ(variable_instance_postscript_name(short_records, no_prefix, "Light"), std::nullopt);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    };
    // Most edits miss a limit by one: 15 bytes for a 16-byte header, 19 for a 20-byte axis record,
    // 11 for a 12-byte instance. In the last case 65535 axes need instance records of 4 + 4 *
    // 65535 = 262144 bytes; that sum is 0 in 16 bits, so it has to be computed in a wider type.
    const std::vector<Case> hostile = {
        {"short table", [](Bytes& b) { b.resize(15); }},
        {"axes inside the header", [](Bytes& b) { test::set_u16(b, 4, 15); }},
        {"small axis records", [](Bytes& b) { test::set_u16(b, 10, 19); }},
        {"small instance records", [](Bytes& b) { test::set_u16(b, 14, 11); }},
        {"no instances", [](Bytes& b) { test::set_u16(b, 12, 0); }},
        {"instances past the end", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"axes far away", [](Bytes& b) { test::set_u16(b, 4, 0xFFFF); }},
        {"huge axis count", [](Bytes& b) {
             test::set_u16(b, 8, 0xFFFF);
             test::set_u16(b, 14, 0xFFFF);
         }},
    };
    for (const Case& c : hostile) {
        // Every case starts from a fresh table and asks for the last instance, the one that loses
        // its final byte when the table is shortened.
        Bytes fvar = fvar_table({{256, 258}, {257, 0xFFFF}}, true);
        c.edit(fvar);
        EXPECT_EQ(variable_instance_postscript_name(qbytes(fvar), names, "Semibold Italic"), std::nullopt) << c.what;
    }
}

TEST(FontFaceNameIndex, TablesOfFontsAndCollectionsAreLocatedWithinTheFile) {
    const Bytes name_bytes = test::name_table({{3, 1, 0x0409, 1, u"Face One"}});
    const Bytes font = test::sfnt_font({{"OS/2", Bytes(10, 1)}, {"name", name_bytes}});
    EXPECT_EQ(opentype_table(qbytes(font), "name"), qbytes(name_bytes));
    EXPECT_TRUE(opentype_table(qbytes(font), "head").isEmpty());
    const auto located = locate_table(qbytes(font), "name", 0);
    ASSERT_TRUE(located.has_value());
    // The file header takes 12 bytes and a directory record 16. "name" is the second table, so its
    // record starts at 12 + 16 = 28; the edits below add 8 for the offset field and 12 for the
    // length field.
    EXPECT_EQ(located->record, 28u);
    EXPECT_EQ(located->length, name_bytes.size());

    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        std::int64_t face = 0;
    };
    // A face offset of size - 11 leaves one byte too few for the 12-byte header. 0x1000 tables
    // need 65536 bytes of directory, a product that is 0 in 16 bits. A length of 0xFFFFFFF0 added
    // to a start of 16 or more passes 2^32 and would look small in 32-bit arithmetic.
    const std::vector<Case> cases = {
        {"negative face offset", [](Bytes&) {}, -1},
        {"face past the end", [](Bytes&) {}, static_cast<std::int64_t>(font.size() - 11)},
        {"bad version", [](Bytes& b) { test::set_u32(b, 0, 0x00020000); }},
        {"no tables", [](Bytes& b) { test::set_u16(b, 4, 0); }},
        {"directory past the end", [](Bytes& b) { test::set_u16(b, 4, 0x1000); }},
        {"offset past the end", [](Bytes& b) { test::set_u32(b, 28 + 8, 0xFFFFFFFFu); }},
        {"length wraps past the end", [](Bytes& b) { test::set_u32(b, 28 + 12, 0xFFFFFFF0u); }},
    };
    for (const Case& c : cases) {
        Bytes data = font;
        c.edit(data);
        EXPECT_FALSE(locate_table(qbytes(data), "name", c.face).has_value()) << c.what;
    }
    // A table tag has four characters; a shorter one finds nothing, even as the beginning of a
    // real tag.
    EXPECT_FALSE(locate_table(qbytes(font), "nam", 0).has_value());

    const auto faces = font_file_face_names(qbytes(test::sfnt_collection(
        {{{"name", name_bytes}}, {{"name", test::name_table({{3, 1, 0x0409, 6, u"FaceTwo-Bold"}})}}})));
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(faces[0].family, "Face One");
    EXPECT_EQ(faces[1].postscript_name, "FaceTwo-Bold");
    EXPECT_EQ(font_file_face_names(qbytes(font)).size(), 1);

    // One face without usable names empties the whole list. A shortened list would no longer have
    // its entries at the positions of the faces.
    Bytes second_without_names = test::sfnt_collection({{{"name", name_bytes}}, {{"OS/2", Bytes(4, 0)}}});
    EXPECT_TRUE(font_file_face_names(qbytes(second_without_names)).isEmpty());
    Bytes collection = test::sfnt_collection({{{"name", name_bytes}}});
    // Byte 8 holds the number of faces, and each face needs a 4-byte offset. A count equal to the
    // file size is therefore too large as well, though it looks modest.
    for (std::uint32_t count : {0u, 0xFFFFFFFFu, static_cast<std::uint32_t>(collection.size())}) {
        Bytes edited = collection;
        test::set_u32(edited, 8, count);
        EXPECT_TRUE(font_file_face_names(qbytes(edited)).isEmpty()) << count;
    }
    Bytes far_face = collection;
    test::set_u32(far_face, 12, static_cast<std::uint32_t>(collection.size() + 1));
    EXPECT_TRUE(font_file_face_names(qbytes(far_face)).isEmpty());
    EXPECT_TRUE(font_file_face_names(QByteArray("ttcf")).isEmpty());
}

TEST(FontFaceNameIndex, InstalledFacesAreFoundByTheirNameTableNames) {
    struct Case {
        QString name;
        QString family;
        QString style;
    };
    // These cases need the Liberation and DejaVu fonts on the machine. They mix PostScript names,
    // full names and a plain family name; a family name alone leads to its normal style, which is
    // "Regular" in one family and "Book" in the other.
    const std::vector<Case> cases = {
        {"LiberationSans-Bold", "Liberation Sans", "Bold"},
        {"Liberation Sans Bold Italic", "Liberation Sans", "Bold Italic"},
        {"liberation-sans", "Liberation Sans", "Regular"},
        {"DejaVuSans-Bold", "DejaVu Sans", "Bold"},
        {"DejaVu Sans", "DejaVu Sans", "Book"},
        {"LiberationMono-Italic", "Liberation Mono", "Italic"},
    };
    for (const Case& c : cases) {
        const std::optional<FontFaceNameMatch> match = font_face_for_name_table_name(c.name);
        ASSERT_TRUE(match.has_value()) << c.name.toStdString();
        EXPECT_EQ(match->family, c.family) << c.name.toStdString();
        EXPECT_EQ(match->style, c.style) << c.name.toStdString();
    }
    EXPECT_FALSE(font_face_for_name_table_name("   ").has_value());
    EXPECT_FALSE(font_face_for_name_table_name("Nonexistent Fixture Face").has_value());
}

TEST(FontFaceNameIndex, AFontInstalledLaterIsFoundByAPostScriptNameUnlikeItsFamily) {
    const QString postscript = "ZzqPostscriptOnly-Heavy";
    // This first lookup has to come before the font is registered: it gives the index a chance to
    // be filled without the font, so the second lookup shows that an earlier miss does not stick.
    EXPECT_FALSE(font_face_for_name_table_name(postscript).has_value());

    ASSERT_EQ(test::register_fixture_face({"Quux Fixture", "Regular", postscript}), QStringList{"Quux Fixture"});

    const std::optional<FontFaceNameMatch> match = font_face_for_name_table_name(postscript);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->family, "Quux Fixture");
    // The expected style is read from the font database, since that is where the name reported for
    // the new face has to be valid.
    EXPECT_EQ(match->style, QFontDatabase::styles("Quux Fixture").value(0));
}

}  // namespace
}  // namespace velmor::ui
