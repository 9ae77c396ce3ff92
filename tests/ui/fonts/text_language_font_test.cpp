/*
 * Checks how a language number becomes a registered font copy that uses that language's glyph
 * rules by default. The number gives OpenType tags, the first tag found in a layout table becomes
 * the scripts' default LangSys, and the changed tables are packed with a new name table into an
 * sfnt file and registered under a VelmorLang family. Each stage is first tested on bytes built
 * here, then the whole path on installed faces. Answers are remembered for a face until the
 * process ends, so the variable-font and budget tests register faces under family names of their
 * own.
 */
#include "ui/fonts/text_language_font.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/qt_print.h"
#include "support/sfnt_fixture.h"
#include "ui/fonts/text_language_font_p.h"

namespace velmor::ui {
namespace {

using test::Bytes;

// The QByteArray copies the bytes, so the result may outlive the argument.
QByteArray qbytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

Bytes bytes(const QByteArray& data) { return Bytes(data.begin(), data.end()); }

// One Script of a layout table: its default LangSys (0 for none) and its
// LangSys records; a record with `null` set has offset 0.
struct LangSysFixture {
    std::string tag;
    bool null = false;
};
struct ScriptFixture {
    std::string tag;
    bool has_default = true;
    std::vector<LangSysFixture> systems;
    int shares = -1;  // the index of an earlier script whose table this record reuses
};

// A layout table header, a ScriptList at 10, then each Script with its
// LangSys tables (six bytes each) right behind it.
Bytes layout_table(const std::vector<ScriptFixture>& scripts) {
    Bytes table;
    test::put_u32(table, 0x00010000);
    test::put_u16(table, 10);  // ScriptList
    // The feature and lookup list offsets stay 0: the code under test works on the script list,
    // and these tables need nothing more.
    test::put_u16(table, 0);
    test::put_u16(table, 0);
    test::put_u16(table, static_cast<std::uint16_t>(scripts.size()));
    const std::size_t records = table.size();
    // Room for every record (a four-byte tag and a two-byte offset) is set aside first, because
    // the Script tables follow the last record and their offsets are not known yet.
    table.resize(table.size() + 6 * scripts.size());
    std::vector<std::uint16_t> offsets;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const ScriptFixture& script = scripts[i];
        // A tag must have exactly four characters; a longer one would run into the offset field
        // behind it.
        std::copy(script.tag.begin(), script.tag.end(), table.begin() + static_cast<std::ptrdiff_t>(records + 6 * i));
        // A sharing record takes the offset stored for the earlier script and writes no table, so
        // the index must be lower than its own. Its default flag and systems are ignored.
        if (script.shares >= 0) {
            offsets.push_back(offsets[static_cast<std::size_t>(script.shares)]);
            test::set_u16(table, records + 6 * i + 4, offsets.back());
            continue;
        }
        const std::size_t start = table.size();
        // Script offsets count from the ScriptList at byte 10, not from the start of the table.
        // With two scripts the records end at 10 + 2 + 12 = 24, so the first Script has offset 14.
        offsets.push_back(static_cast<std::uint16_t>(start - 10));
        test::set_u16(table, records + 6 * i + 4, offsets.back());
        // The Script's own header takes four bytes and each record six, and the LangSys tables
        // start behind them. With three systems that is 4 + 18 = 22, counted from the Script; the
        // expected values in the tests are built from this sum.
        const std::size_t lang_sys_tables = 4 + 6 * script.systems.size();
        test::put_u16(table, script.has_default ? static_cast<std::uint16_t>(lang_sys_tables) : 0);
        test::put_u16(table, static_cast<std::uint16_t>(script.systems.size()));
        for (std::size_t k = 0; k < script.systems.size(); ++k) {
            table.insert(table.end(), script.systems[k].tag.begin(), script.systems[k].tag.end());
            // The first LangSys slot belongs to the default, so record k points to slot k + 1. Of
            // three systems the last one sits at 22 + 18 = 40.
            test::put_u16(table, script.systems[k].null ? 0 : static_cast<std::uint16_t>(lang_sys_tables + 6 * (k + 1)));
        }
        // The default's slot is reserved even when has_default is false, which keeps the offsets
        // of the other systems the same in both cases.
        table.resize(table.size() + 6 * (script.systems.size() + 1));  // the default, then one per record
    }
    return table;
}

// The default LangSys offset and LangSys count of script record `i`.
std::pair<std::uint16_t, std::uint16_t> script_head(const QByteArray& table, std::size_t i) {
    const Bytes b = bytes(table);
    // The count takes two bytes and each record starts with its tag, so the offset of record i is
    // at 10 + 2 + 6 * i + 4. It is relative to the ScriptList, hence the 10 in front.
    const std::size_t script = 10 + test::get_u16(b, 10 + 2 + 6 * i + 4);
    return {test::get_u16(b, script), test::get_u16(b, script + 2)};
}

QList<QByteArray> tags(std::initializer_list<const char*> list) {
    QList<QByteArray> out;
    for (const char* tag : list) {
        out.append(QByteArray(tag));
    }
    return out;
}

TEST(TextLanguageFont, PhotoshopLanguageNumbersHaveTheirTags) {
    // The order of the tags is part of the answer: an earlier tag is preferred, and a later one is
    // a fallback for fonts that lack it.
    EXPECT_EQ(opentype_language_tags_for_photoshop_language(9), tags({"NYN ", "NOR "}));
    EXPECT_EQ(opentype_language_tags_for_photoshop_language(24), tags({"ROM ", "MOL "}));
    EXPECT_EQ(opentype_language_tags_for_photoshop_language(39), tags({"ARA "}));
    EXPECT_EQ(opentype_language_tags_for_photoshop_language(63), tags({"KOR "}));
    EXPECT_EQ(opentype_language_tags_for_photoshop_language(44), tags({"DEU "}));
    int with_tags = 0;
    // The range runs past both ends of the numbering, so numbers outside it must give an empty
    // list. The total of 42 catches an entry gained or lost that no single check names.
    for (int language = -2; language <= 70; ++language) {
        const QList<QByteArray> list = opentype_language_tags_for_photoshop_language(language);
        with_tags += list.isEmpty() ? 0 : 1;
        for (const QByteArray& tag : list) {
            EXPECT_EQ(tag.size(), 4) << language;
        }
    }
    EXPECT_EQ(with_tags, 42);
    for (int language : {0, 4, 6, 14, 15, 19, 29, 34, 35, 45, 48, 50, 52, 61, 64, -1}) {
        EXPECT_TRUE(opentype_language_tags_for_photoshop_language(language).isEmpty()) << language;
    }
    for (int language = -1; language <= 64; ++language) {
        EXPECT_EQ(text_language_keeps_contextual_alternates(language), language == 39 || language == 41);
    }
    // The prefix is compared with its case, and the prefix alone is not enough.
    EXPECT_TRUE(is_text_language_font_family("VelmorLang ARA 1"));
    EXPECT_FALSE(is_text_language_font_family("velmorlang ARA 1"));
    EXPECT_FALSE(is_text_language_font_family("VelmorLang"));
}

TEST(TextLanguageFont, TheFirstTagWithALanguageSystemBecomesEveryScriptsDefault) {
    // Nynorsk falls back on Norwegian; the first tag wins over a later one
    // whatever the record order; a Script without a match still loses its records.
    const Bytes table = layout_table({{"latn", true, {{"MOL "}, {"NOR "}, {"ROM "}}},
                                      {"cyrl", true, {{"SRB "}}},
                                      {"grek", false, {{"NYN "}}}});
    const auto nynorsk = layout_table_for_language(qbytes(table), tags({"NYN ", "NOR "}));
    ASSERT_TRUE(nynorsk.has_value());
    // The header takes 4 bytes and the three records 18, the default sits at 22, "MOL " at 28 and
    // "NOR " at 34. "NYN " is absent from this script, so its second choice is used. The count of
    // 0 hides the named systems.
    EXPECT_EQ(script_head(*nynorsk, 0), std::make_pair(std::uint16_t(4 + 18 + 12), std::uint16_t(0)));
    // No tag matches here, so the default stays at 4 + 6 = 10 while the record is still dropped.
    EXPECT_EQ(script_head(*nynorsk, 1), std::make_pair(std::uint16_t(10), std::uint16_t(0)));
    // This Script had no default at all; its only record, at 10 + 6 = 16, becomes one.
    EXPECT_EQ(script_head(*nynorsk, 2), std::make_pair(std::uint16_t(10 + 6), std::uint16_t(0)));
    // The size is unchanged because only offsets and counts are overwritten. The LangSys tables
    // stay where they are, so no other offset needs mending.
    EXPECT_EQ(nynorsk->size(), static_cast<qsizetype>(table.size()));

    const auto romanian = layout_table_for_language(qbytes(table), tags({"ROM ", "MOL "}));
    ASSERT_TRUE(romanian.has_value());
    // "ROM " is at 22 + 18 = 40 and wins over "MOL ", whose record comes first in the table: the
    // order of the tags decides, not that of the records.
    EXPECT_EQ(script_head(*romanian, 0).first, 4 + 18 + 18);

    // Tags of another length are skipped; no match anywhere changes nothing.
    EXPECT_FALSE(layout_table_for_language(qbytes(table), tags({"SRB", "DEU "})).has_value());
    EXPECT_TRUE(layout_table_for_language(qbytes(table), tags({"SRB", "SRB "})).has_value());
    EXPECT_FALSE(layout_table_for_language(qbytes(table), {}).has_value());
}

TEST(TextLanguageFont, SharedScriptsAndNullLanguageSystemsAreHandledOnce) {
    const Bytes table = layout_table({{"latn", true, {{"SRB ", true}}},
                                      {"cyrl", true, {{"SRB "}}},
                                      {"DFLT", true, {}, 1}});
    const auto rewritten = layout_table_for_language(qbytes(table), tags({"SRB "}));
    ASSERT_TRUE(rewritten.has_value());
    // The null record keeps the default but the Script keeps no records.
    EXPECT_EQ(script_head(*rewritten, 0), std::make_pair(std::uint16_t(10), std::uint16_t(0)));
    EXPECT_EQ(script_head(*rewritten, 1), std::make_pair(std::uint16_t(10 + 6), std::uint16_t(0)));
    // Both records lead to the same Script table. Meeting it a second time, when its count is
    // already 0, must not undo the default set the first time.
    EXPECT_EQ(script_head(*rewritten, 2), script_head(*rewritten, 1));
    // Only a null record matches: nothing changes.
    const Bytes only_null = layout_table({{"latn", true, {{"SRB ", true}}}});
    EXPECT_FALSE(layout_table_for_language(qbytes(only_null), tags({"SRB "})).has_value());
}

TEST(TextLanguageFont, MalformedLayoutTablesAreLeftAlone) {
    const Bytes good = layout_table({{"latn", true, {{"SRB "}}}, {"cyrl", true, {{"SRB "}}}});
    // The unedited table must be rewritten, or the cases below could all pass for a reason
    // unrelated to their edits.
    ASSERT_TRUE(layout_table_for_language(qbytes(good), tags({"SRB "})).has_value());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    };
    // Byte 4 holds the ScriptList offset, byte 10 the script count and byte 22 (10 + 2 + 6 + 4)
    // the offset of the second script. In the second-script cases the first script is sound, yet
    // the whole table is refused, so a half-changed table is not returned.
    const std::vector<Case> cases = {
        {"shorter than a header", [](Bytes& b) { b.resize(9); }},
        {"no script list", [](Bytes& b) { test::set_u16(b, 4, 0); }},
        {"script list past the end", [](Bytes& b) { test::set_u16(b, 4, static_cast<std::uint16_t>(b.size() - 1)); }},
        {"script records past the end", [](Bytes& b) { test::set_u16(b, 10, 0xFFFF); }},
        {"no scripts", [](Bytes& b) { test::set_u16(b, 10, 0); }},
        {"second script past the end", [](Bytes& b) { test::set_u16(b, 10 + 2 + 6 + 4, 0xFFF0); }},
        {"language records past the end", [](Bytes& b) {
             const std::size_t script = 10 + test::get_u16(b, 10 + 2 + 6 + 4);
             // 0x4000 records of six bytes would need 98304 bytes, far beyond this small table.
             test::set_u16(b, script + 2, 0x4000);
         }},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so one edit cannot hide the effect of the next.
        Bytes table = good;
        c.edit(table);
        EXPECT_FALSE(layout_table_for_language(qbytes(table), tags({"SRB "})).has_value()) << c.what;
    }
}

// The sfnt checksum: big-endian 32-bit words added with wraparound, the last word filled up with
// zero bytes. The cast to unsigned char matters, because a negative char would spread its sign
// over the higher bytes of the word.
std::uint32_t file_sum(const QByteArray& file, qsizetype offset, qsizetype length) {
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < length ? static_cast<unsigned char>(file[offset + i + k]) : 0u);
        }
        sum += word;
    }
    return sum;
}

TEST(TextLanguageFont, CopiesAreWholeSfntFilesThatPassTheChecksumTest) {
    std::map<QByteArray, QByteArray> tables;
    // Filling with a non-zero byte makes the checksum adjustment at bytes 8 to 11 start out wrong,
    // so the assembler has to clear it before summing and cannot rely on it being zero.
    QByteArray head(54, '\x11');
    tables["head"] = head;
    for (const char* tag : {"cmap", "maxp", "glyf", "loca", "hhea", "hmtx", "post", "OS/2", "GSUB"}) {
        // Each of these tables is 4 * 3 + 1 = 13 bytes long and needs three bytes of padding,
        // while the directory must still record 13.
        tables[tag] = QByteArray(tag).repeated(3) + "x";  // odd lengths to pad
    }
    ASSERT_EQ(tables.size(), 10u);
    const QByteArray file = assemble_sfnt_font(tables);
    const Bytes b = bytes(file);
    EXPECT_EQ(test::get_u32(b, 0), 0x00010000u);
    EXPECT_EQ(test::get_u16(b, 4), 10);
    // The three search fields follow from the table count: the largest power of two up to 10 is 8,
    // giving 8 * 16 = 128, its exponent 3, and the rest 160 - 128 = 32.
    EXPECT_EQ(test::get_u16(b, 6), 128);
    EXPECT_EQ(test::get_u16(b, 8), 3);
    EXPECT_EQ(test::get_u16(b, 10), 32);
    EXPECT_EQ(file.size() % 4, 0);
    // The adjustment in "head" is chosen so that the sum over the finished file is this constant,
    // so it has to be computed last, once every other byte is in place.
    EXPECT_EQ(file_sum(file, 0, file.size()), 0xB1B0AFBAu);
    QByteArray previous_tag;
    for (std::size_t i = 0; i < 10; ++i) {
        const std::size_t record = 12 + 16 * i;
        const QByteArray tag = file.mid(static_cast<qsizetype>(record), 4);
        // Readers search the directory by tag, so the records must be in ascending byte order. The
        // empty first value sorts before any tag.
        EXPECT_LT(previous_tag, tag);
        previous_tag = tag;
        const auto offset = static_cast<qsizetype>(test::get_u32(b, record + 8));
        const auto length = static_cast<qsizetype>(test::get_u32(b, record + 12));
        EXPECT_EQ(offset % 4, 0);
        if (tag == "head") {
            // The directory checksum counts the adjustment as zero.
            QByteArray zeroed = file.mid(offset, length);
            zeroed.replace(8, 4, QByteArray(4, '\0'));
            EXPECT_EQ(test::get_u32(b, record + 4), file_sum(zeroed, 0, length));
            // Just the first eight bytes are compared, since the adjustment written by the
            // assembler comes right behind them.
            EXPECT_EQ(file.mid(offset, 8), head.left(8));
        } else {
            EXPECT_EQ(file.mid(offset, length), tables[tag]);
            EXPECT_EQ(test::get_u32(b, record + 4), file_sum(file, offset, length)) << tag.toStdString();
        }
    }

    // A font with CFF outlines gets a different version value. With one table the search range is
    // 16 and the other two fields are 0, and there is no "head" to hold an adjustment.
    const QByteArray one = assemble_sfnt_font({{"CFF ", QByteArray("cff")}});
    const Bytes o = bytes(one);
    EXPECT_EQ(test::get_u32(o, 0), 0x4F54544Fu);
    EXPECT_EQ(test::get_u16(o, 6), 16);
    EXPECT_EQ(test::get_u16(o, 8), 0);
    EXPECT_EQ(test::get_u16(o, 10), 0);
}

TEST(TextLanguageFont, TheCopyNameTableHoldsMacintoshThenWindowsNames) {
    const QByteArray table = language_copy_name_table("VelmorLang ARA 1", "Bold Italic");
    const Bytes b = bytes(table);
    // Six bytes of header and eight records of twelve make 102, which is also where the strings
    // start. Stopping here keeps the reads below inside the table.
    ASSERT_GE(b.size(), 102u);
    EXPECT_EQ(test::get_u16(b, 0), 0);
    EXPECT_EQ(test::get_u16(b, 2), 8);
    EXPECT_EQ(test::get_u16(b, 4), 102);
    // The full name joins family and style with a space, while the PostScript name, which may not
    // contain spaces, drops them and joins the two with a hyphen.
    const std::vector<std::string> latin = {"VelmorLang ARA 1", "Bold Italic", "VelmorLang ARA 1 Bold Italic",
                                            "VelmorLangARA1-BoldItalic"};
    const std::uint16_t ids[] = {1, 2, 4, 6};
    // The first four records are the Macintosh names and the last four the Windows ones, each
    // group in the order of the ids, so i % 4 picks the name and i >= 4 the platform.
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t record = 6 + 12 * i;
        const bool windows = i >= 4;
        EXPECT_EQ(test::get_u16(b, record), windows ? 3 : 1);
        EXPECT_EQ(test::get_u16(b, record + 2), windows ? 1 : 0);
        EXPECT_EQ(test::get_u16(b, record + 4), windows ? 0x0409 : 0);
        EXPECT_EQ(test::get_u16(b, record + 6), ids[i % 4]);
        const std::size_t length = test::get_u16(b, record + 8);
        const std::size_t offset = 102 + test::get_u16(b, record + 10);
        ASSERT_LE(offset + length, b.size());
        std::string text;
        // Windows strings are UTF-16 in big-endian order, so for these Latin names each character
        // is the second byte of its pair: the walk starts at 1 and steps by 2. The length counts
        // bytes, not characters.
        for (std::size_t k = windows ? 1 : 0; k < length; k += windows ? 2 : 1) {
            text += static_cast<char>(b[offset + k]);
        }
        EXPECT_EQ(text, latin[i % 4]);
    }
}

QFont dejavu(int weight = QFont::Normal) {
    QFont font("DejaVu Sans");
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

TEST(TextLanguageFont, InstalledFacesGetOneRegisteredCopyPerLanguage) {
    const QStringList serbian = text_language_font_families(dejavu(), 21);
    ASSERT_EQ(serbian.size(), 1);
    EXPECT_TRUE(serbian[0].startsWith("VelmorLang SRB ")) << serbian[0].toStdString();
    EXPECT_TRUE(QFontDatabase::families().contains(serbian[0]));
    // The second request must return the same family, serial included, and not register another
    // copy.
    EXPECT_EQ(text_language_font_families(dejavu(), 21), serbian);

    QFont copy_font(serbian[0]);
    const QRawFont copy = QRawFont::fromFont(copy_font);
    ASSERT_TRUE(copy.isValid());
    // The copy has its own family name but keeps the source's style name, so asking for the family
    // alone must reach the copied face.
    EXPECT_EQ(copy.familyName(), serbian[0]);
    EXPECT_EQ(copy.styleName(), "Book");
    EXPECT_TRUE(copy.supportsCharacter(QChar(0x0431)));  // the Cyrillic glyphs come along
    // The source's Serbian system became the default; the copy keeps no other.
    EXPECT_TRUE(layout_table_for_language(QRawFont::fromFont(dejavu()).fontTable("GSUB"), tags({"SRB "})));
    // The rewriting function serves as a probe: it returns a value only when a script has a
    // matching record, and the copy has had its records dropped.
    EXPECT_FALSE(layout_table_for_language(copy.fontTable("GSUB"), tags({"SRB "})));

    // The bold face is another face: another copy and serial.
    const QStringList bold = text_language_font_families(dejavu(QFont::Bold), 21);
    ASSERT_EQ(bold.size(), 1);
    EXPECT_NE(bold[0], serbian[0]);
    EXPECT_TRUE(bold[0].startsWith("VelmorLang SRB "));
    EXPECT_EQ(QRawFont::fromFont(QFont(bold[0])).styleName(), "Bold");

    // Spanish has a system in "GSUB" only: the copy is still made.
    EXPECT_EQ(text_language_font_families(dejavu(), 12).size(), 1);
    // Nynorsk falls back on nothing in this face, and Japanese has no system.
    EXPECT_TRUE(text_language_font_families(dejavu(), 9).isEmpty());
    EXPECT_TRUE(text_language_font_families(dejavu(), 30).isEmpty());
    // These numbers have no tags, so there is nothing to look for in the face.
    for (int language : {0, 4, 64, -1}) {
        EXPECT_TRUE(text_language_font_families(dejavu(), language).isEmpty()) << language;
    }
}

TEST(TextLanguageFont, FamilyListsKeepTheEntriesWithoutACopy) {
    QFont font;
    // One entry is not installed, one is an ordinary face and one already bears a copy's name. The
    // result keeps length and order and replaces the middle entry alone; a copy is not copied
    // again.
    font.setFamilies({"No Such Family Here", "DejaVu Sans", "VelmorLang SRB 1"});
    const QStringList families = text_language_font_families(font, 21);
    ASSERT_EQ(families.size(), 3);
    EXPECT_EQ(families[0], "No Such Family Here");
    EXPECT_TRUE(families[1].startsWith("VelmorLang SRB "));
    EXPECT_EQ(families[2], "VelmorLang SRB 1");

    QFont only_unknown;
    only_unknown.setFamilies({"No Such Family Here", "VelmorLang SRB 1"});
    // When no entry gets a copy the result is empty, not the list as given, so an empty list tells
    // the caller to keep its own families.
    EXPECT_TRUE(text_language_font_families(only_unknown, 21).isEmpty());
}

// An installed face's own tables registered under a family of its own (with a
// variations table added when asked), so that no other test of the program
// has asked for its language copies.
QString register_face_copy(const QFont& font, const QString& family, bool variable) {
    const QRawFont face = QRawFont::fromFont(font);
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post", "OS/2", "GSUB", "GPOS"}) {
        tables[tag] = face.fontTable(tag);
    }
    if (variable) {
        // The presence of the table is enough to mark the font as variable here; its contents are
        // zeros.
        tables["fvar"] = QByteArray(16, '\0');
    }
    // A new name table is what makes the database list the face under the given family and not
    // under its source's.
    tables["name"] = language_copy_name_table(family, "Regular");
    const int id = QFontDatabase::addApplicationFontFromData(assemble_sfnt_font(tables));
    // A failed registration gives an empty string, which the callers' assertions catch before any
    // copy is requested.
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

TEST(TextLanguageFont, VariableFontsAndCopiesPastTheBudgetGetNone) {
    const QString variable = register_face_copy(dejavu(), "Variable Fixture Sans", true);
    ASSERT_EQ(variable, "Variable Fixture Sans");
    EXPECT_TRUE(text_language_font_families(QFont(variable), 21).isEmpty());

    const QString budgeted = register_face_copy(QFont("DejaVu Sans Mono"), "Budget Fixture Mono", false);
    ASSERT_EQ(budgeted, "Budget Fixture Mono");
    // With a budget of zero no copy fits, whatever the size of the face.
    set_language_copy_byte_budget(0);
    EXPECT_TRUE(text_language_font_families(QFont(budgeted), 24).isEmpty());
    // The budget is raised again before the remaining checks, so the next refusal comes from the
    // remembered answer and later requests are not held to zero.
    set_language_copy_byte_budget(256ull * 1024 * 1024);
    // The answer is remembered for the face until the process ends.
    EXPECT_TRUE(text_language_font_families(QFont(budgeted), 24).isEmpty());
    // Within the budget, the same tables under another family get their copy.
    const QString within = register_face_copy(QFont("DejaVu Sans Mono"), "Within Fixture Mono", false);
    ASSERT_EQ(within, "Within Fixture Mono");
    // This rules out the other explanation for the two refusals: the same tables do have a system
    // for language 24.
    EXPECT_FALSE(text_language_font_families(QFont(within), 24).isEmpty());
}

TEST(TextLanguageFont, TwoThreadsAskingAtOnceGetTheSameFamily) {
    QFont font("DejaVu Serif");
    // The explicit launch policy starts a real thread; a deferred call would run at get() and the
    // two requests would not overlap. Both threads share the font by reference, so it must outlive
    // both results.
    auto first = std::async(std::launch::async, [&] { return text_language_font_families(font, 24); });
    auto second = std::async(std::launch::async, [&] { return text_language_font_families(font, 24); });
    const QStringList a = first.get();
    const QStringList b = second.get();
    ASSERT_EQ(a.size(), 1);
    EXPECT_TRUE(a[0].startsWith("VelmorLang ROM "));
    // Equal names include the serial, so both threads were given one and the same copy.
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace velmor::ui
