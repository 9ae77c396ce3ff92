/*
 * Checks how a stored or typed font name is resolved to a family in the Qt font database, how a
 * combined name splits into family and style, and how styles are sorted, read as bold and italic
 * flags, and listed. Expected values come from fonts that must be installed, such as DejaVu Sans
 * and Liberation Sans, or from faces a test registers under a name of its own. Several tests look
 * a name up before and after registering a face, so the order of those calls is part of what they
 * check. The last test runs style lookups on a second thread while the main thread registers
 * fonts, with a watchdog to end a hang.
 */
#include "ui/fonts/text_family_match.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/qt_print.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/registered_font_fixture.h"
#include "ui/fonts/text_language_font.h"

namespace velmor::ui {
namespace {

TEST(TextFamilyMatch, StoredFamilyNamesFindTheInstalledFamily) {
    // The spellings differ in case, in a hyphen inside a word, in outer spaces and in a bracketed
    // foundry. None of these may decide a match, and the answer is the database's own spelling,
    // not the caller's.
    for (const char* name : {"DejaVu Sans [Foundry]", "dejavu sans", "De-javu Sans", "  DEJAVU SANS  ",
                                "DejaVu Sans   [Other Foundry]  "}) {
        EXPECT_EQ(available_text_family_match(name), "DejaVu Sans") << name;
    }
    EXPECT_EQ(available_text_family_match("Liberation-Sans"), "Liberation Sans");
    // "DejaVu Sans Fancy" starts with an installed family's name and must still fail, since a
    // match needs the whole name. "[Foundry]" has nothing left once the bracketed part is dropped,
    // so it counts as blank.
    for (const char* name : {"", "    ", "[Foundry]", "No Such Family Here", "DejaVu Sans Fancy"}) {
        EXPECT_FALSE(available_text_family_match(name).has_value()) << name;
    }
    EXPECT_EQ(canonical_text_display_family(" liberation serif "), "Liberation Serif");
    // Unlike the match function, which answers with no value, the canonical form keeps an unknown
    // name and just trims it, so the name of a missing font can still be displayed.
    EXPECT_EQ(canonical_text_display_family(" No Such Family Here "), "No Such Family Here");
    const QString fallback = default_text_family();
    ASSERT_FALSE(fallback.isEmpty());
    // The default family must be a name the lookup accepts and returns unchanged; otherwise the
    // blank-name answer below would not name an installed family.
    EXPECT_EQ(available_text_family_match(fallback), fallback);
    EXPECT_EQ(canonical_text_display_family("   "), fallback);
    // Blank names are treated differently here: canonical_text_display_family turns them into the
    // default family, while installed_text_family hands back the same three spaces.
    EXPECT_EQ(installed_text_family("   "), "   ");
    EXPECT_EQ(installed_text_family("liberation mono"), "Liberation Mono");
}

// The families are indexed once; a face registered or removed after a
// lookup is found, or no longer found, at the next.
TEST(TextFamilyMatch, FacesAddedOrRemovedAfterALookupAreSeenAtTheNext) {
    const QString family = QStringLiteral("Late Index Fixture");
    // This miss has to come before the registration. Without it the index could be built for the
    // first time with the face already present, and the test would pass even if the index were not
    // refreshed.
    EXPECT_FALSE(available_text_family_match(family).has_value());
    {
        // The block bounds the life of the face: leaving it is the removal that the lookup behind
        // the block relies on.
        const test::ScopedFixtureFace face(test::FixtureFace{family});
        EXPECT_EQ(available_text_family_match(QStringLiteral("late index fixture")), family);
        EXPECT_EQ(canonical_text_display_family(QStringLiteral("Late-Index Fixture")), family);
    }
    EXPECT_FALSE(available_text_family_match(family).has_value());
    // Families that were there throughout must still be found after the index has followed both
    // changes.
    EXPECT_EQ(available_text_family_match("dejavu sans"), "DejaVu Sans");
}

TEST(TextFamilyMatch, EqualCompactKeysFindTheFamilyTheDatabaseListsFirst) {
    // Both names reduce to the compact key "twinkeyfixture", so a lookup by key alone has two
    // candidates.
    ASSERT_FALSE(test::register_fixture_face({"Twin-Key Fixture"}).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Twin Key Fixture"}).isEmpty());
    QString first;
    // The expected winner is read from the database's order instead of being fixed here, because
    // that order decides between equal keys and does not depend on which face was registered first
    // by this test.
    for (const QString& family : font_families_without_foundries(QFontDatabase::families())) {
        if (compact_text_family_key(family) == "twinkeyfixture") {
            first = family;
            break;
        }
    }
    ASSERT_FALSE(first.isEmpty());
    // With an underscore the name equals neither family even when case is ignored, so the compact
    // key has to find it and the family listed first wins.
    EXPECT_EQ(available_text_family_match("TwinKey_Fixture"), first);
    // A name that equals one of the twins apart from case goes to that twin, whichever is listed
    // first. The closer comparison must therefore come before the compact key.
    EXPECT_EQ(available_text_family_match("twin-key fixture"), "Twin-Key Fixture");
    EXPECT_EQ(available_text_family_match("twin key fixture"), "Twin Key Fixture");
}

TEST(TextFamilyMatch, FamilyAndStyleNamesSplitAtTheLongestInstalledFamily) {
    // The fixture's values are family, style, PostScript name, weight and italic. The two faces
    // make "Split Fixture Medium Italic" ambiguous: it could be "Split Fixture" with "Medium
    // Italic" or "Split Fixture Medium" with "Italic", and the longer family must win.
    ASSERT_FALSE(test::register_fixture_face({"Split Fixture", "Medium", "", 500}).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Split Fixture Medium", "Italic", "", 400, true}).isEmpty());
    struct Case {
        QString name;
        std::optional<AvailableTextFamilyStyle> expected;
    };
    // A split needs a separator and a style the family has. "split fixture-medium" could also be
    // read as the whole family "Split Fixture Medium", but that leaves no style, so the shorter
    // family with "Medium" is the answer. "Heavy" is no style of Liberation Sans, a trailing space
    // leaves the style empty, and "SansBold" has no separator.
    const std::vector<Case> cases = {
        {"Split Fixture Medium Italic", AvailableTextFamilyStyle{"Split Fixture Medium", "Italic"}},
        {"split fixture-medium", AvailableTextFamilyStyle{"Split Fixture", "Medium"}},
        {"Liberation Sans Bold Italic", AvailableTextFamilyStyle{"Liberation Sans", "Bold Italic"}},
        {"Liberation Sans-bold", AvailableTextFamilyStyle{"Liberation Sans", "Bold"}},
        {"Liberation Sans Heavy", std::nullopt},
        {"Liberation Sans ", std::nullopt},
        {"Liberation SansBold", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font_database_family_style_split(c.name), c.expected) << c.name.toStdString();
    }
    // With name tables the face-name index answers PostScript names.
    EXPECT_EQ(available_text_family_style_match("LiberationSerif-BoldItalic", true),
              (AvailableTextFamilyStyle{"Liberation Serif", "Bold Italic"}));
    // With the flag off the name tables are not consulted, and the same PostScript name stays
    // unresolved.
    EXPECT_EQ(available_text_family_style_match("LiberationSerif-BoldItalic", false), std::nullopt);
    EXPECT_EQ(available_text_family_style_match("   ", true), std::nullopt);
    // The family part of a resolvable face name is returned; a plain family and an unknown name
    // come back as they are, so a caller always has a name to query with.
    EXPECT_EQ(text_style_query_family("LiberationSerif-BoldItalic"), "Liberation Serif");
    EXPECT_EQ(text_style_query_family("Liberation Serif"), "Liberation Serif");
    EXPECT_EQ(text_style_query_family("No Such Family Here"), "No Such Family Here");
}

TEST(TextFamilyMatch, StylesSortInTypeToolOrder) {
    const std::vector<TextStyleSortFacts> facts = {{"Light", 300, false},       {"Regular", 400, false},
                                                   {"Italic", 400, true},       {"Bold", 700, false},
                                                   {"Bold Italic", 700, true},  {"Light Italic", 300, true},
                                                   {"Condensed Bold", 700, false}};
    // Upright styles come before italic ones, and within each group normal width comes first and
    // weight rises: "Condensed Bold" follows "Bold" at the same weight of 700, and "Light Italic"
    // at 300 follows every upright style.
    EXPECT_EQ(text_styles_in_photoshop_order(facts),
              (QStringList{"Light", "Regular", "Bold", "Condensed Bold", "Light Italic", "Italic", "Bold Italic"}));
    // Without database facts the words decide, and ties fall back on the names.
    const std::vector<TextStyleSortFacts> words = {{"Wide"},        {"SemiCondensed"}, {"Ultra Expanded"},
                                                   {"Condensed"},   {"Black"},         {"Oblique"},
                                                   {"regular"},     {"Regular"},       {"ExtraCondensed Thin"}};
    // Width outranks weight: "SemiCondensed" follows "Black" although it is lighter.
    // "ExtraCondensed Thin" follows "Condensed" although it is lighter too, so narrower widths
    // need higher ranks instead of sharing one.
    EXPECT_EQ(text_styles_in_photoshop_order(words),
              (QStringList{"Regular", "regular", "Black", "SemiCondensed", "Condensed", "ExtraCondensed Thin", "Wide",
                           "Ultra Expanded", "Oblique"}));

    // Each row gives the facts, then the expected italic flag, width rank and weight. A weight
    // from the database beats the word, so "Light" with 350 stays 350 and does not become 300,
    // while a weight of 0 counts as unknown and "Regular" gives 400. Normal width ranks 0,
    // "Narrow" ranks 25 like "Condensed", and "Semi Expanded" ranks 112, behind them.
    const std::vector<std::tuple<TextStyleSortFacts, int, int, int>> keys = {
        {{"UltraLight Condensed"}, 0, 25, 200},
        {{"Semi-Bold_Italic"}, 1, 0, 600},
        {{"Demi"}, 0, 0, 600},
        {{"Light", 350, false}, 0, 0, 350},
        {{"Regular", 0, true}, 1, 0, 400},
        {{"Semi Expanded Medium"}, 0, 112, 500},
        {{"Extra Black Narrow"}, 0, 25, 950},
    };
    for (const auto& [facts, italic, rank, weight] : keys) {
        const TextStyleOrderKey key = text_style_order_key(facts);
        EXPECT_EQ(key.italic, italic) << facts.style.toStdString();
        EXPECT_EQ(key.width_rank, rank) << facts.style.toStdString();
        EXPECT_EQ(key.weight, weight) << facts.style.toStdString();
    }
}

TEST(TextFamilyMatch, StyleWordsAndFacesGiveBoldAndItalicFlags) {
    // "Demi" sets no bold flag here although the sort key above gives it weight 600, so the two
    // readings of style words must not be merged without care.
    const std::vector<std::tuple<QString, bool, bool>> names = {
        {"SemiBold", true, false}, {"Demi", false, false},         {"Black Oblique", true, true},
        {" HEAVY ", true, false},  {"Italic", false, true},         {"", false, false},
    };
    for (const auto& [style, bold, italic] : names) {
        EXPECT_EQ(text_style_flags_for_name(style), (TextStyleFlags{bold, italic})) << style.toStdString();
    }
    // Case and outer spaces are ignored, but inner spacing counts: "Bold Italic" passes and the
    // same words with two spaces between them do not.
    for (const char* style : {"Regular", " normal ", "Plain", "Roman", "Bold", "Italic", "Oblique", "Bold Italic",
                                 "italic bold", "BOLD OBLIQUE"}) {
        EXPECT_TRUE(text_style_is_flag_expressible(style)) << style;
    }
    // "Oblique Bold" fails although "italic bold" passes, and "Book" fails although it sets
    // neither flag: having readable flags is not the same as being expressible by them.
    for (const char* style : {"Book", "Medium", "Oblique Bold", "Bold  Italic", ""}) {
        EXPECT_FALSE(text_style_is_flag_expressible(style)) << style;
    }
    EXPECT_EQ(text_style_name_for_flags(true, true), "Bold Italic");
    // Neither flag gives an empty name, not "Regular".
    EXPECT_EQ(text_style_name_for_flags(false, false), "");

    // A style whose words say nothing takes the flags of the database's face.
    ASSERT_FALSE(test::register_fixture_face({"Strong Fixture", "Strong", "", 700}).isEmpty());
    // The word "strong" carries no flag, so the bold comes from the registered face's weight of
    // 700, found although the case differs. In an unknown family the same word has no face to ask
    // and gives neither flag.
    EXPECT_EQ(text_style_flags_for_style("Strong Fixture", "strong"), (TextStyleFlags{true, false}));
    EXPECT_EQ(text_style_flags_for_style("No Such Family Here", "Strong"), (TextStyleFlags{false, false}));
    EXPECT_EQ(text_style_flags_for_style("DejaVu Sans", "Book"), (TextStyleFlags{false, false}));
}

TEST(TextFamilyMatch, FamiliesListTheirStylesAndRealFaces) {
    EXPECT_EQ(available_text_family_styles("liberation sans"), (QStringList{"Regular", "Bold", "Italic", "Bold Italic"}));
    // An unknown family gets a fixed list with Italic before Bold. Liberation Sans above has Bold
    // before Italic, so the order shows which of the two sources answered.
    EXPECT_EQ(available_text_family_styles("No Such Family Here"),
              (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));
    // Sorting returns just the styles passed in: Bold is not added although the family has it.
    EXPECT_EQ(order_text_family_styles("Liberation Sans", {"Bold Italic", "Italic", "Regular"}),
              (QStringList{"Regular", "Italic", "Bold Italic"}));

    ASSERT_FALSE(test::register_fixture_face({"Pair Fixture", "Regular"}).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Pair Fixture", "Italic", "", 400, true}).isEmpty());
    EXPECT_EQ(available_text_family_styles("Pair Fixture"), (QStringList{"Regular", "Italic"}));
    // The flag chooses the axis: false asks for a slanted face, which this pair has, and true asks
    // for a bold one, which it lacks.
    EXPECT_TRUE(family_offers_face_axis("Pair Fixture", false));
    EXPECT_FALSE(family_offers_face_axis("Pair Fixture", true));
    // The flags are bold, then italic. Asking for both in a family without bold falls back to the
    // real italic, while bold alone has no real face and gives an empty name, as does asking for
    // neither.
    EXPECT_EQ(real_face_style_name("Pair Fixture", true, true), "Italic");
    EXPECT_EQ(real_face_style_name("Pair Fixture", true, false), "");
    EXPECT_EQ(real_face_style_name("Pair Fixture", false, true), "Italic");
    EXPECT_EQ(real_face_style_name("Pair Fixture", false, false), "");
    EXPECT_EQ(real_face_style_name("Liberation Sans", true, true), "Bold Italic");
    EXPECT_EQ(real_face_style_name("DejaVu Sans Mono", true, false), "Bold");
}

TEST(TextFamilyMatch, FontsAddedLaterAreFoundAfterTheChange) {
    // The three questions are asked before the face exists so that any remembered "not found" or
    // fallback list has to be dropped when the font is registered.
    EXPECT_FALSE(available_text_family_match("Late Fixture").has_value());
    EXPECT_FALSE(available_text_family_style_match("LateFixturePS-Black", true).has_value());
    EXPECT_EQ(available_text_family_styles("Late Fixture"), (QStringList{"Regular", "Italic", "Bold", "Bold Italic"}));
    ASSERT_FALSE(test::register_fixture_face({"Late Fixture", "Black", "LateFixturePS-Black", 900}).isEmpty());
    EXPECT_EQ(available_text_family_match("late fixture"), "Late Fixture");
    EXPECT_EQ(available_text_family_style_match("LateFixturePS-Black", true),
              (AvailableTextFamilyStyle{"Late Fixture", "Black"}));
    // The real list replaces the four fallback styles completely; it is not merged with them.
    EXPECT_EQ(available_text_family_styles("Late Fixture"), QStringList{"Black"});
}

TEST(TextFamilyMatch, TheArabicFallbackPairingAndThePreferredLatinFamily) {
    EXPECT_TRUE(text_family_uses_photoshop_latin_fallback("  noto  naskh arabic "));
    // Case and extra spaces are forgiven, but a further word makes it another family without the
    // pairing.
    EXPECT_FALSE(text_family_uses_photoshop_latin_fallback("Noto Naskh Arabic UI"));
    QString expected;
    const QStringList installed = font_families_without_foundries(QFontDatabase::families());
    // This order must agree with the preference order of the function under test. The first
    // installed family wins, so the expected answer varies with the machine's fonts.
    for (const char* family : {"Adobe Arabic", "Adobe Clean Serif", "Minion Pro", "Times New Roman", "Georgia",
                                  "Noto Serif", "Arial"}) {
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) {
            expected = QString::fromLatin1(family);
            break;
        }
    }
    ASSERT_FALSE(expected.isEmpty()) << "fonts-noto-core gives Noto Serif";
    EXPECT_EQ(preferred_latin_text_fallback_family(), expected);
}

// A worker asks for styles while this thread registers language copies,
// whose registration signals a database change under the framework's lock.
TEST(TextFamilyMatch, AskingForStylesWhileCopiesAreRegisteredDoesNotDeadlock) {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    // If the two threads deadlock, neither join below returns, so a third thread has to end the
    // run after 60 seconds.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done_signal.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "styles and language copies deadlocked\n");
            // Leaving without destructors or exit handlers matters here, because those could wait
            // for the very locks that are stuck.
            std::_Exit(1);
        }
    });
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread worker([&] {
        while (!stop.load()) {
            for (const QString& family : families) {
                (void)available_text_family_styles(family);
                asked.fetch_add(1);
                // Checking after each family lets the worker end after one more lookup at most,
                // not after a full round of the families.
                if (stop.load()) {
                    break;
                }
            }
        }
    });
    // Eight families, two weights, two slants and four languages make 128 requests. A face without
    // the language's system gives no copy, so more than 20 successes are asked for, not all 128.
    int copies = 0;
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Noto Sans", "Noto Serif",
                               "Liberation Sans", "Liberation Serif", "Liberation Mono"}) {
        for (const int weight : {400, 700}) {
            for (const bool italic : {false, true}) {
                QFont font(family);
                font.setWeight(static_cast<QFont::Weight>(weight));
                font.setItalic(italic);
                for (const int language : {17, 21, 24, 26}) {
                    copies += text_language_font_families(font, language).isEmpty() ? 0 : 1;
                }
            }
        }
    }
    // The worker is joined while the watchdog is still armed. Setting done first would leave a
    // stuck worker hanging the join with nothing to end it.
    stop.store(true);
    worker.join();
    {
        // Setting done under the mutex keeps the watchdog from missing the signal between testing
        // its predicate and starting to wait.
        const std::lock_guard lock(mutex);
        done = true;
    }
    done_signal.notify_all();
    watchdog.join();
    EXPECT_GT(copies, 20);
    // Without at least one finished lookup the two sides would not have met, and passing would
    // prove nothing.
    EXPECT_GT(asked.load(), 0);
}

}  // namespace
}  // namespace velmor::ui
