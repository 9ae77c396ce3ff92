/*
 * Checks how font names are translated between PSD files and the installed fonts, in both
 * directions. The fixture connects the font database to the PSD code for the length of a test.
 * PostScript names are resolved to a family, style and bold and italic flags, and text runs are
 * turned back into the PostScript name of the face that draws them. Fonts with known names,
 * including variable ones, are put together in memory and registered first, so the expected
 * results don't depend on which such fonts are installed.
 */
#include "ui/fonts/psd_font_resolver.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include <map>

#include "support/qt_print.h"
#include "support/sfnt_fixture.h"
#include "ui/fonts/registered_font_fixture.h"
#include "ui/fonts/text_language_font_p.h"

namespace velmor::ui {
namespace {

using psd::ResolvedPhotoshopFont;

class PsdFontResolver : public testing::Test {
protected:
    void SetUp() override { install_font_database_psd_font_resolver(); }
    // The resolvers are set through free functions in the PSD code and would outlive the fixture,
    // so both are cleared after each test.
    void TearDown() override {
        psd::set_photoshop_font_resolver(nullptr);
        psd::set_font_face_name_resolver(nullptr);
    }
};

TEST_F(PsdFontResolver, PostScriptNamesReadAsInstalledFamiliesAndFlags) {
    // With an empty PostScript name the fixture builds one from family and style without spaces,
    // here "FuturaFixture-Medium". The cases below look the faces up by these names.
    ASSERT_FALSE(test::register_fixture_face({"Futura Fixture", "Medium", "", 500}).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Futura Fixture", "Book", "", 400}).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Futura Fixture", "Black", "", 900}).isEmpty());
    struct Case {
        std::string name;
        ResolvedPhotoshopFont expected;
    };
    // The expected values are family, style, bold and italic. Book, at weight 400, stays under the
    // plain family, while Medium and Black are reported as families of their own. Black is also
    // bold, since the fixture sets the bold bits from weight 700 up.
    const std::vector<Case> cases = {
        {"LiberationSans-Bold", {"Liberation Sans", "", true, false}},
        {"LiberationSans", {"Liberation Sans", "", false, false}},
        {"LiberationSerif-BoldItalic", {"Liberation Serif", "", true, true}},
        {"LiberationMono-Italic", {"Liberation Mono", "", false, true}},
        {"FuturaFixture-Medium", {"Futura Fixture Medium", "Medium", false, false}},
        {"FuturaFixture-Book", {"Futura Fixture", "Book", false, false}},
        {"FuturaFixture-Black", {"Futura Fixture Black", "Black", true, false}},
        // Not installed: the PSD code's own guess.
        {"ZzqNothing-BoldItalic", {"Zzq Nothing", "", true, true}},
        {"ArialMT", {"Arial", "", false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psd::resolve_photoshop_font_name(c.name), c.expected) << c.name;
    }
    // Asked directly, the database gives no answer for a name it lacks. This shows that the last
    // two results above came from the PSD code's fallback.
    EXPECT_FALSE(font_database_resolved_photoshop_font("ZzqNothing-BoldItalic").has_value());
    EXPECT_FALSE(font_database_resolved_photoshop_font("").has_value());
    EXPECT_FALSE(font_database_resolved_photoshop_font("---").has_value());
}

TEST_F(PsdFontResolver, RunsWriteThePostScriptNameOfTheFaceThatDrawsThem) {
    struct Case {
        std::string family;
        std::string style;
        bool bold;
        bool italic;
        std::string expected;
    };
    // The foundry in brackets and the letter case don't affect the match. Style words count even
    // when both flags are false, and a family that is already a PostScript name comes back
    // unchanged. Arial isn't installed and keeps its name, which is also the result for a blank
    // family.
    const std::vector<Case> cases = {
        {"DejaVu Sans", "", true, false, "DejaVuSans-Bold"},
        {"DejaVu Sans", "", false, false, "DejaVuSans"},
        {"dejavu sans [Foundry]", "", true, false, "DejaVuSans-Bold"},
        {"Liberation Sans", "bold italic", false, false, "LiberationSans-BoldItalic"},
        {"Liberation Serif", "", false, true, "LiberationSerif-Italic"},
        {"LiberationMono-Bold", "", false, false, "LiberationMono-Bold"},
        // The platform would draw another family: the family name without foundry.
        {"No Such Family [Foundry]", "", true, false, "No Such Family"},
        {"Arial", "", true, false, "Arial"},
        {"   ", "", false, false, "Arial"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psd::photoshop_font_name_for_run(c.family, c.style, c.bold, c.italic), c.expected)
            << c.family << " / " << c.style;
    }
}

// DejaVu Sans's glyphs with a weight axis and the given named instances
// (subfamily name ID, PostScript name ID).
QStringList register_variable_fixture(const QString& family, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& instances) {
    // Borrows real glyph tables so that the font database accepts the font. Only the axis table
    // and the names are made here.
    const QRawFont dejavu = QRawFont::fromFont(QFont("DejaVu Sans"));
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post", "OS/2"}) {
        tables[tag] = dejavu.fontTable(tag);
    }
    // The sizes written here must match the data that follows. The header is eight 16-bit values,
    // so the axis starts at byte 16. An axis record takes 4 + 3 * 4 + 2 + 2 = 20 bytes, and an
    // instance 2 + 2 + 4 + 2 = 10.
    test::Bytes fvar;
    test::put_u16(fvar, 1);
    test::put_u16(fvar, 0);
    test::put_u16(fvar, 16);
    test::put_u16(fvar, 2);
    test::put_u16(fvar, 1);
    test::put_u16(fvar, 20);
    test::put_u16(fvar, static_cast<std::uint16_t>(instances.size()));
    test::put_u16(fvar, 10);
    fvar.insert(fvar.end(), {'w', 'g', 'h', 't'});
    // Lowest, default and highest weight as 16.16 fixed-point numbers: 400 is stored as 400 << 16,
    // or 0x01900000.
    for (std::uint32_t fixed : {100u << 16, 400u << 16, 900u << 16}) {
        test::put_u32(fvar, fixed);
    }
    test::put_u16(fvar, 0);
    test::put_u16(fvar, 258);
    // Name ID 257 is "Bold" in the name table below and gets weight 700; other instances get 400.
    // A PostScript name ID of 0xFFFF means that the instance has no such name of its own.
    for (const auto& [subfamily, postscript] : instances) {
        test::put_u16(fvar, subfamily);
        test::put_u16(fvar, 0);
        test::put_u32(fvar, (subfamily == 257 ? 700u : 400u) << 16);
        test::put_u16(fvar, postscript);
    }
    tables["fvar"] = QByteArray(reinterpret_cast<const char*>(fvar.data()), static_cast<qsizetype>(fvar.size()));
    const std::u16string name = family.toStdU16String();
    // IDs 256 to 259 are the names that the axis and the instances refer to. ID 25 is the prefix
    // for instances without a PostScript name of their own.
    const test::Bytes names = test::name_table({{3, 1, 0x0409, 1, name},
                                                {3, 1, 0x0409, 2, u"Regular"},
                                                {3, 1, 0x0409, 4, name + u" Regular"},
                                                {3, 1, 0x0409, 6, QString(family).remove(u' ').toStdU16String() + u"-Regular"},
                                                {3, 1, 0x0409, 25, u"VarfixVar"},
                                                {3, 1, 0x0409, 256, u"Regular"},
                                                {3, 1, 0x0409, 257, u"Bold"},
                                                {3, 1, 0x0409, 258, u"Weight"},
                                                {3, 1, 0x0409, 259, u"VarfixSans-BoldOwn"}});
    tables["name"] = QByteArray(reinterpret_cast<const char*>(names.data()), static_cast<qsizetype>(names.size()));
    const int id = QFontDatabase::addApplicationFontFromData(assemble_sfnt_font(tables));
    return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
}

TEST_F(PsdFontResolver, VariableFontsWriteTheirNamedInstances) {
    // Regular has no PostScript name of its own, so its name is put together from the prefix and
    // the subfamily: "VarfixVar-Regular". Bold uses name 259 as it stands.
    ASSERT_EQ(register_variable_fixture("Varfix Sans", {{256, 0xFFFF}, {257, 259}}), QStringList{"Varfix Sans"});
    EXPECT_EQ(psd::photoshop_font_name_for_run("Varfix Sans", "Bold", true, false), "VarfixSans-BoldOwn");
    // No instance is called Heavy or Semibold, so the bold flag decides: set, it leads to the Bold
    // instance, and unset, to Regular.
    EXPECT_EQ(psd::photoshop_font_name_for_run("Varfix Sans", "Heavy", true, false), "VarfixSans-BoldOwn");
    EXPECT_EQ(psd::photoshop_font_name_for_run("Varfix Sans", "Semibold", false, false), "VarfixVar-Regular");
    // Without named instances the font's own PostScript name is written, even for a bold run and
    // although the prefix is in the name table here too.
    ASSERT_EQ(register_variable_fixture("Novar Sans", {}), QStringList{"Novar Sans"});
    EXPECT_EQ(psd::photoshop_font_name_for_run("Novar Sans", "Bold", true, false), "NovarSans-Regular");
}

}  // namespace
}  // namespace velmor::ui
