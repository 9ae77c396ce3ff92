/*
 * Checks the stored and derived data behind a font picker: filter tokens, recent and favourite
 * families, the style cache, remembered replacements for missing fonts, and English display names.
 * Tests that touch storage share a fixture which points settings and application data at temporary
 * folders, so each starts empty. They write through the functions under test and then read the raw
 * value or file, or plant a raw value and check what is read from it. The display name tests go
 * from single name tables to a list built with given callbacks, and end with the process-wide list
 * and its change signal.
 */
#include "ui/fonts/font_family_filters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/sfnt_fixture.h"
#include "ui/fonts/named_font_fixture.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::NameRecordFixture;

// A scratch preferences file and application data folder for each test.
class FontFamilyStores : public ::testing::Test {
protected:
    // The data path has to be valid when the environment variable is set, which holds because
    // data_ is declared before data_env_ and members are built in that order. Reordering the
    // members would break this.
    FontFamilyStores() : data_env_("XDG_DATA_HOME", data_.path().toUtf8().constData()) {
        set_app_settings_root(settings_.path());
    }
    // The destructor body runs before the members are destroyed, so the settings root is reset
    // while the temporary folder still exists.
    ~FontFamilyStores() override { set_app_settings_root(QString()); }

    // These three helpers go straight to the settings, past the functions under test. Tests can
    // thus see whether a write took place and can plant values that those functions would not
    // produce.
    static QVariant stored(const char* key) { return app_settings().value(QLatin1String(key)); }
    static void store(const char* key, const QVariant& value) { app_settings().setValue(QLatin1String(key), value); }
    static bool has(const char* key) { return app_settings().contains(QLatin1String(key)); }

    QTemporaryDir settings_;
    QTemporaryDir data_;
    test::ScopedEnv data_env_;
};

TEST(FontStyleFilters, TokensAreExactAndCaseSensitive) {
    const std::vector<std::pair<FontStyleFilter, const char*>> tokens = {
        {FontStyleFilter::All, "all"},
        {FontStyleFilter::Serif, "serif"},
        {FontStyleFilter::SansSerif, "sans-serif"},
        {FontStyleFilter::SlabSerif, "slab-serif"},
        {FontStyleFilter::Script, "script"},
        {FontStyleFilter::Decorative, "decorative"},
        {FontStyleFilter::Symbol, "symbol"},
        {FontStyleFilter::Monospace, "monospace"},
        {FontStyleFilter::Variable, "variable"},
        {FontStyleFilter::Other, "other"},
    };
    // The table above also fixes the order of the filters, as the loop compares them position by
    // position. Adding a filter means adding its row at the same place.
    ASSERT_EQ(font_style_filters().size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(font_style_filters()[i], tokens[i].first);
        EXPECT_EQ(font_style_filter_token(tokens[i].first), tokens[i].second);
        EXPECT_EQ(font_style_filter_from_token(tokens[i].second), tokens[i].first);
        // The "all" and "monospace" filters can be answered without opening a font's tables; the
        // other eight need them.
        EXPECT_EQ(font_style_filter_reads_tables(tokens[i].first),
                  tokens[i].first != FontStyleFilter::All && tokens[i].first != FontStyleFilter::Monospace);
    }
    // Tokens are neither trimmed nor case-folded. Unknown text falls back to the filter that hides
    // nothing.
    for (const char* token : {"Serif", "", " serif", "SANS-SERIF", "mono"}) {
        EXPECT_EQ(font_style_filter_from_token(token), FontStyleFilter::All) << token;
    }
    EXPECT_EQ(font_style_filter_token(static_cast<FontStyleFilter>(10)), "all");
}

TEST(FontStyleFilters, WritingSystemTokensAreTheEnumeratorNames) {
    EXPECT_EQ(writing_system_token(QFontDatabase::Any), "all");
    EXPECT_EQ(writing_system_token(QFontDatabase::Greek), "Greek");
    EXPECT_EQ(writing_system_token(QFontDatabase::SimplifiedChinese), "SimplifiedChinese");
    EXPECT_EQ(writing_system_token(static_cast<QFontDatabase::WritingSystem>(999)), "all");
    EXPECT_EQ(writing_system_from_token("Cyrillic"), QFontDatabase::Cyrillic);
    // "all" and "Any" both come back as a false value, the same as an unknown name, so a caller
    // cannot tell "no restriction" from a damaged token. Matching is case-sensitive: "cyrillic"
    // fails where "Cyrillic" succeeds.
    for (const char* token : {"", "all", "Any", "cyrillic", "Klingon"}) {
        EXPECT_FALSE(writing_system_from_token(token)) << token;
    }
}

TEST_F(FontFamilyStores, RecentFamiliesKeepTheNewestEightOnce) {
    for (int i = 1; i <= 9; ++i) {
        record_recent_font_family(QStringLiteral("Family %1").arg(i));
    }
    // Nine families were recorded for eight places, so "Family 1" has fallen out and the list runs
    // from 9 down to 2.
    QStringList expected;
    for (int i = 9; i >= 2; --i) {
        expected.append(QStringLiteral("Family %1").arg(i));
    }
    EXPECT_EQ(stored_recent_font_families(), expected);

    // The foundry suffix is cut before the list is searched. The entry therefore moves to the
    // front, giving 5, 9, 8, 7, 6, 4, 3, 2, and does not appear a second time.
    record_recent_font_family("Family 5 [Foundry]");
    expected.move(expected.indexOf("Family 5"), 0);
    EXPECT_EQ(stored_recent_font_families(), expected);

    // Blank and null names must leave the stored value as it is, and not push out an older entry.
    const QVariant before = stored(kFontPickerRecentFamiliesKey);
    record_recent_font_family("   ");
    record_recent_font_family(QString());
    EXPECT_EQ(stored(kFontPickerRecentFamiliesKey), before);

    remove_recent_font_family("Family 9");
    expected.removeAll("Family 9");
    EXPECT_EQ(stored_recent_font_families(), expected);

    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.append(QStringLiteral("Long %1").arg(i));
    }
    // The limit applies to reading too: a longer list written by other means shows just its first
    // eight entries.
    store(kFontPickerRecentFamiliesKey, twelve);
    EXPECT_EQ(stored_recent_font_families(), twelve.mid(0, 8));
}

TEST_F(FontFamilyStores, FavouritesKeepTheirOrderAndWriteOnlyOnAChange) {
    EXPECT_TRUE(stored_favorite_font_families().isEmpty());
    // The return value tells whether the family is a favourite after the call, not whether
    // something changed. New favourites go to the end of the list, unlike recent families, which
    // go to the front.
    EXPECT_TRUE(set_favorite_font_family("Beta", true));
    EXPECT_TRUE(set_favorite_font_family("Alpha [Foundry]", true));
    EXPECT_EQ(stored_favorite_font_families(), (QStringList{"Beta", "Alpha"}));

    // This stands for a change made outside these functions between two calls.
    store(kFontPickerFavoriteFamiliesKey, QStringList{"Beta", "Alpha", "Written Elsewhere"});
    // Already starred: nothing is written, so the list keeps what is stored.
    EXPECT_TRUE(set_favorite_font_family("Beta", true));
    EXPECT_EQ(stored(kFontPickerFavoriteFamiliesKey).toStringList(),
              (QStringList{"Beta", "Alpha", "Written Elsewhere"}));
    // Removal starts from the list as stored now, so the entry written from outside survives.
    EXPECT_FALSE(set_favorite_font_family("Alpha", false));
    EXPECT_EQ(stored_favorite_font_families(), (QStringList{"Beta", "Written Elsewhere"}));
    // A blank name cannot become a favourite, which is why asking to add it still returns false.
    EXPECT_FALSE(set_favorite_font_family("  ", true));
    EXPECT_FALSE(set_favorite_font_family("Not Starred", false));
    EXPECT_EQ(stored_favorite_font_families(), (QStringList{"Beta", "Written Elsewhere"}));
}

class FontStyleIndexTest : public FontFamilyStores {
protected:
    void write_cache(const QByteArray& text) {
        const QString path = FontStyleIndex::cache_path();
        // The path is checked before anything is created, so a cache location outside the
        // temporary folder stops this helper before it can overwrite a real cache file.
        ASSERT_TRUE(path.startsWith(data_.path())) << path.toStdString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file that cannot be opened reads as an empty string, so a missing cache and an empty one
    // look alike here.
    static QString read_cache() {
        QFile file(FontStyleIndex::cache_path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The style names joined by "|" form the third field of a cache line. An entry counts as
    // current while this text equals what the font database reports for the family.
    static QByteArray signature(const QString& family) { return QFontDatabase::styles(family).join('|').toUtf8(); }
};

TEST_F(FontStyleIndexTest, InstalledFamiliesAreClassifiedFromTheirTables) {
    FontStyleIndex index;
    EXPECT_EQ(index.classify("DejaVu Sans").category, FontStyleCategory::SansSerif);
    EXPECT_EQ(index.classify("Liberation Serif").category, FontStyleCategory::Serif);
    // Fixed pitch is not a category of its own: this family is classified by its shapes, and the
    // monospace filter is answered separately further down.
    EXPECT_EQ(index.classify("Liberation Mono").category, FontStyleCategory::SansSerif);
    EXPECT_FALSE(index.classify("DejaVu Sans").variable);
    EXPECT_EQ(index.cached("DejaVu Sans"), (FontFamilyTraits{FontStyleCategory::SansSerif, false}));
    // Asking for cached traits does not start a classification; an unknown family stays unknown
    // until classify is called.
    EXPECT_FALSE(index.cached("Velmor Never Classified"));

    EXPECT_TRUE(index.matches(FontStyleFilter::SansSerif, "DejaVu Sans", *index.cached("DejaVu Sans")));
    EXPECT_FALSE(index.matches(FontStyleFilter::Serif, "DejaVu Sans", *index.cached("DejaVu Sans")));
    EXPECT_TRUE(index.matches(FontStyleFilter::All, "DejaVu Sans", {}));
    // The "other" filter accepts families without a category, and "variable" looks at the flag and
    // not at the category. The made-up family "x" shows that neither needs an installed font.
    EXPECT_TRUE(index.matches(FontStyleFilter::Other, "x", {FontStyleCategory::None, false}));
    EXPECT_TRUE(index.matches(FontStyleFilter::Variable, "x", {FontStyleCategory::Serif, true}));
    // Monospace follows the font database whatever the traits say.
    EXPECT_TRUE(index.matches(FontStyleFilter::Monospace, "DejaVu Sans Mono", {FontStyleCategory::Serif, false}));
    EXPECT_FALSE(index.matches(FontStyleFilter::Monospace, "DejaVu Sans", {FontStyleCategory::Serif, true}));
}

TEST_F(FontStyleIndexTest, TheCacheFileIsReadBackAndRewrittenOnlyAfterAClassification) {
    // A line holds category, variable flag, style signature and family, separated by tabs. The
    // first entry deliberately differs from the real traits of DejaVu Sans, so reading it back
    // proves that it came from the file. The others have a field too many, an unknown category, no
    // family name, and a signature that does not match.
    write_cache("velmor-font-style-cache 1\nunknown\t1\t" + signature("DejaVu Sans") + "\tDejaVu Sans\n" +
                "serif\t0\t" + signature("DejaVu Serif") + "\tDejaVu Serif\textra\n" + "bogus\t0\t" +
                signature("Liberation Sans") + "\tLiberation Sans\n" + "serif\t0\t\t\n" +
                "serif\t0\tRegular\tDejaVu Sans Mono\n");
    FontStyleIndex index;
    EXPECT_EQ(index.cached("DejaVu Sans"), (FontFamilyTraits{FontStyleCategory::None, true}));
    EXPECT_FALSE(index.cached("DejaVu Serif"));  // five fields
    // An unknown category word reads as no category, and the rest of the line still counts.
    EXPECT_EQ(index.cached("Liberation Sans"), (FontFamilyTraits{FontStyleCategory::None, false}));
    // Its styles changed since the line was written: classified anew.
    EXPECT_FALSE(index.cached("DejaVu Sans Mono"));
    // Nothing has been classified yet, so saving must leave the file byte for byte as it was,
    // including the lines that could not be used.
    const QString before = read_cache();
    index.save();
    EXPECT_EQ(read_cache(), before);

    index.classify("DejaVu Sans Mono");
    // A tab in a family name would add a field to its line and make it unreadable, so such a
    // family is not written to the file.
    index.classify(QStringLiteral("Velmor\tTabbed"));
    index.save();
    const QStringList lines = read_cache().split('\n');
    EXPECT_EQ(lines.front(), "velmor-font-style-cache 1");
    // Two categories are accepted because the result depends on the tables of the installed font.
    // What matters here is that the line carries the new signature in place of the outdated
    // "Regular".
    EXPECT_TRUE(lines.contains("sans-serif\t0\t" + signature("DejaVu Sans Mono") + "\tDejaVu Sans Mono") ||
                lines.contains("unknown\t0\t" + signature("DejaVu Sans Mono") + "\tDejaVu Sans Mono"))
        << read_cache().toStdString();
    // Entries that were only loaded are written again, so a save does not lose the families that
    // this run did not classify.
    EXPECT_TRUE(lines.contains("unknown\t1\t" + signature("DejaVu Sans") + "\tDejaVu Sans"));
    EXPECT_FALSE(read_cache().contains("Tabbed"));
    // The file ends with a line break, which leaves an empty last part after the split.
    EXPECT_EQ(lines.back(), "");

    FontStyleIndex reread;
    EXPECT_TRUE(reread.cached("DejaVu Sans Mono"));
    // Clearing drops the entries in memory as well as the file; otherwise DejaVu Sans would still
    // be found by the same object.
    reread.clear();
    EXPECT_FALSE(QFile::exists(FontStyleIndex::cache_path()));
    EXPECT_FALSE(reread.cached("DejaVu Sans"));
}

TEST_F(FontStyleIndexTest, ACacheFileOfAnotherVersionIsIgnoredAndOverwritten) {
    // The entry is well formed and its signature is current, so the version in the first line is
    // the sole reason for ignoring it.
    write_cache("velmor-font-style-cache 2\nserif\t1\t" + signature("DejaVu Sans") + "\tDejaVu Sans\n");
    FontStyleIndex index;
    EXPECT_FALSE(index.cached("DejaVu Sans"));
    index.classify("DejaVu Serif");
    index.save();
    EXPECT_TRUE(read_cache().startsWith("velmor-font-style-cache 1\n"));
    // The old entry must not be carried into the new file. The tab and the line break around the
    // name keep longer family names from matching.
    EXPECT_FALSE(read_cache().contains("\tDejaVu Sans\n"));
}

// ---- Remembered replacements ----

using Picks = QList<RememberedFontReplacement>;

TEST_F(FontFamilyStores, RepeatedChoicesCountUpAndTheNewestSpellingWins) {
    for (int i = 0; i < 3; ++i) {
        record_font_replacement("Missing Face", "Liberation Sans");
    }
    EXPECT_EQ(remembered_font_replacements("Missing Face"), (Picks{{"Liberation Sans", 3}}));
    // The missing font is found by its key, which ignores case, spaces and hyphens. The pick is
    // trimmed and compared without case, so the count goes from 3 to 4 and the newest spelling
    // replaces the old one.
    record_font_replacement("missing-face", " liberation SANS ");
    EXPECT_EQ(remembered_font_replacements("MISSING FACE"), (Picks{{"liberation SANS", 4}}));
    // The value is a string of compact JSON and not a nested setting. QJsonObject keeps its keys
    // sorted, so "count" stands before "family" and the text can be compared exactly.
    EXPECT_EQ(stored(kMissingFontReplacementsKey).toString(),
              "[{\"font\":\"" + text_font_replacement_key("Missing Face") +
                  "\",\"picks\":[{\"count\":4,\"family\":\"liberation SANS\"}]}]");
}

TEST_F(FontFamilyStores, PicksRankByRecencyOrByCount) {
    for (const char* pick : {"Alpha", "Beta", "Beta", "Gamma"}) {
        record_font_replacement("Ranked", pick);
    }
    // The first list has the latest choice in front, whatever its count. The second puts the
    // highest count first and settles ties by recency, so Gamma comes before Alpha with one pick
    // each.
    EXPECT_EQ(remembered_font_replacements("Ranked"), (Picks{{"Gamma", 1}, {"Beta", 2}, {"Alpha", 1}}));
    EXPECT_EQ(remembered_font_replacements_by_count("Ranked"), (Picks{{"Beta", 2}, {"Gamma", 1}, {"Alpha", 1}}));
}

TEST_F(FontFamilyStores, TheStoreKeepsSixPicksOfAHundredFamilies) {
    // Seven picks go into six places, and the oldest, "Pick 1", is dropped.
    for (int i = 1; i <= 7; ++i) {
        record_font_replacement("Many Picks", QStringLiteral("Pick %1").arg(i));
    }
    const Picks picks = remembered_font_replacements("Many Picks");
    ASSERT_EQ(picks.size(), 6);
    EXPECT_EQ(picks.front().family, "Pick 7");
    EXPECT_EQ(picks.back().family, "Pick 2");

    // Together with "Many Picks" this makes 101 missing fonts for 100 places. The one used longest
    // ago gives way, and "Missing 1" is still there.
    for (int i = 1; i <= 100; ++i) {
        record_font_replacement(QStringLiteral("Missing %1").arg(i), "Liberation Serif");
    }
    EXPECT_TRUE(remembered_font_replacements("Many Picks").isEmpty());
    EXPECT_EQ(remembered_font_replacements("Missing 1"), (Picks{{"Liberation Serif", 1}}));
    EXPECT_EQ(QJsonDocument::fromJson(stored(kMissingFontReplacementsKey).toString().toUtf8()).array().size(), 100);
}

TEST_F(FontFamilyStores, ForgettingRemovesPicksRecordsAndAtLastTheKey) {
    record_font_replacement("Forgotten", "Alpha");
    record_font_replacement("Forgotten", "Beta");
    record_font_replacement("Other Missing", "Gamma");
    // An unknown pick, an unknown font and an empty font name must all leave the stored text
    // unchanged.
    const QVariant before = stored(kMissingFontReplacementsKey);
    forget_font_replacement("Forgotten", "Not Remembered");
    forget_font_replacement("Never Missing", "Alpha");
    forget_font_replacement("", "Alpha");
    EXPECT_EQ(stored(kMissingFontReplacementsKey), before);

    forget_font_replacement("Forgotten", "ALPHA");
    EXPECT_EQ(remembered_font_replacements("Forgotten"), (Picks{{"Beta", 1}}));
    // Taking away the last pick of a font removes its record, while the record of the other font
    // stays.
    forget_font_replacement("Forgotten", "Beta");
    EXPECT_TRUE(remembered_font_replacements("Forgotten").isEmpty());
    EXPECT_EQ(remembered_font_replacements("Other Missing"), (Picks{{"Gamma", 1}}));
    // With the last record gone the key itself is removed, so the settings do not keep an empty
    // array.
    forget_font_replacement("Other Missing", "Gamma");
    EXPECT_FALSE(has(kMissingFontReplacementsKey));

    record_font_replacement("Cleared", "Alpha");
    clear_remembered_font_replacements();
    EXPECT_FALSE(has(kMissingFontReplacementsKey));
}

TEST_F(FontFamilyStores, DamagedStoredValuesReadAsWhatIsValid) {
    const QString key = text_font_replacement_key("Damaged");
    // Damage costs as little as possible: a bad pick is skipped and its neighbours are kept.
    // Counts of 0, -2, 1.5 and the text "3" are refused, as is a blank family. "kept" repeats
    // "Kept" and is dropped, so the count stays 5 and does not become 9 or 14. 1e12 is limited to
    // the largest 32-bit value, 2147483647. Of eight picks the first six are read, and of two
    // records for one font the first.
    const std::vector<std::pair<QString, Picks>> cases = {
        {"not json", {}},
        {"{\"font\":\"" + key + "\"}", {}},
        {"[{\"font\":\"" + key + "\",\"picks\":[{\"count\":0,\"family\":\"Zero\"},{\"count\":-2,\"family\":\"Neg\"}," +
             "{\"count\":1.5,\"family\":\"Half\"},{\"count\":2,\"family\":\"  "
             "\"},{\"count\":\"3\",\"family\":\"Text\"}," +
             "{\"count\":5,\"family\":\" Kept "
             "\"},{\"count\":9,\"family\":\"kept\"},{\"count\":1e12,\"family\":\"Huge\"}]}]",
         {{"Kept", 5}, {"Huge", 2147483647}}},
        {"[{\"font\":\"" + key + "\",\"picks\":[" +
             QStringList({"{\"count\":1,\"family\":\"P1\"}", "{\"count\":1,\"family\":\"P2\"}",
                          "{\"count\":1,\"family\":\"P3\"}", "{\"count\":1,\"family\":\"P4\"}",
                          "{\"count\":1,\"family\":\"P5\"}", "{\"count\":1,\"family\":\"P6\"}",
                          "{\"count\":1,\"family\":\"P7\"}", "{\"count\":1,\"family\":\"P8\"}"})
                 .join(',') +
             "]}]",
         {{"P1", 1}, {"P2", 1}, {"P3", 1}, {"P4", 1}, {"P5", 1}, {"P6", 1}}},
        {"[{\"font\":\"" + key + "\",\"picks\":[{\"count\":1,\"family\":\"First\"}]},{\"font\":\"" + key +
             "\",\"picks\":[{\"count\":1,\"family\":\"Second\"}]}]",
         {{"First", 1}}},
    };
    for (const auto& [value, expected] : cases) {
        store(kMissingFontReplacementsKey, value);
        EXPECT_EQ(remembered_font_replacements("Damaged"), expected) << value.toStdString();
    }
    // One more choice at the largest 32-bit value must leave the count there; adding 1 would
    // overflow a signed integer.
    store(kMissingFontReplacementsKey,
          QStringLiteral("[{\"font\":\"x\",\"picks\":[{\"count\":2147483647,\"family\":\"Max\"}]}]"));
    record_font_replacement("x", "Max");
    EXPECT_EQ(remembered_font_replacements("x"), (Picks{{"Max", 2147483647}}));
    // Neither a blank missing font nor a blank pick creates a record.
    record_font_replacement("  ", "Alpha");
    record_font_replacement("Blank Pick", "   ");
    EXPECT_TRUE(remembered_font_replacements("Blank Pick").isEmpty());
}

// ---- Display names ----

QByteArray names(const std::vector<NameRecordFixture>& records) { return test::bytes_of(test::name_table(records)); }

// The numbers follow the order of a name record: platform, encoding, language, name ID.
NameRecordFixture record(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language, std::uint16_t id,
                         const QString& text) {
    return {platform, encoding, language, id, text.toStdU16String()};
}

TEST(FontDisplayNameTables, TheEnglishNameComesFromTheBestLatinRecord) {
    const QString localised = QString::fromUtf8("Шрифт Образец");
    // Windows US English ranks first, then other Windows English such as 0x809, then Macintosh
    // English. The name ID that matched the request is tried before others, so "Legacy" wins over
    // "Typographic" although its platform ranks lower. A name equal to the request, apart from
    // case and spacing, is no use as a translation and is passed over. In the legacy encoding
    // 0x4142 and 0x0043 are read as bytes 41 42 00 43 with the zero skipped, giving "ABC"; the
    // byte A0 discards the whole text.
    const std::vector<std::tuple<const char*, std::vector<NameRecordFixture>, QString, bool>> cases = {
        {"Windows US before Macintosh English",
         {record(3, 1, 0x419, 1, localised), record(1, 0, 0, 1, "Mac Name"), record(3, 1, 0x409, 1, "Windows Name")},
         "Windows Name",
         true},
        {"any Windows English ranks next",
         {record(3, 1, 0x419, 1, localised), record(1, 0, 0, 1, "Mac Name"), record(3, 1, 0x809, 1, "British Name")},
         "British Name",
         true},
        {"a record equal to the request falls back to the next slot",
         {record(3, 1, 0x409, 1, "shrift  obrazec"), record(3, 1, 0x409, 16, "Typographic Name")},
         "Typographic Name",
         true},
        {"the family record is preferred when only it matches",
         {record(3, 1, 0x419, 1, localised), record(3, 1, 0x409, 16, "Typographic"), record(1, 0, 0, 1, "Legacy")},
         "Legacy",
         true},
        {"the PostScript name is the last resort",
         {record(3, 1, 0x419, 1, localised), record(3, 1, 0x409, 6, "Shrift-Obrazec")},
         "Shrift-Obrazec",
         true},
        {"non-Latin and high Macintosh texts do not qualify",
         {record(3, 1, 0x419, 1, localised), record(3, 1, 0x409, 16, QString::fromUtf8("Другое")),
          record(1, 0, 0, 1, QString::fromLatin1("Caf\xe9"))},
         "",
         true},
        {"a legacy Windows encoding gives its bytes",
         {record(3, 1, 0x419, 1, localised), record(3, 3, 0x409, 1, QString(QChar(0x4142)) + QChar(0x43))},
         "ABC",
         true},
        {"a legacy Windows byte outside printable ASCII clears the text",
         {record(3, 1, 0x419, 1, localised), record(3, 3, 0x409, 1, QString(QChar(0x41A0)))},
         "",
         true},
    };
    for (const auto& [label, records, english, found] : cases) {
        // The request is picked by the beginning of the label, so rewording that one label also
        // changes what its case tests.
        const QString requested = QString(label).startsWith("a record equal") ? "Shrift Obrazec" : localised;
        // The answer reports separately whether the requested name occurs in the table. It does in
        // every case here, including those that have no English name to offer.
        const EnglishNameAnswer answer = english_name_answer(names(records), requested);
        EXPECT_EQ(answer.english_name, english) << label;
        EXPECT_EQ(answer.requested_name_found, found) << label;
        EXPECT_EQ(english_family_name_from_name_table(names(records), requested), english) << label;
    }
    // Five bytes are too few for a table header, and the result is an empty name.
    EXPECT_EQ(english_name_answer(QByteArray("short"), "Anything").english_name, "");
}

TEST(FontDisplayNameTables, LatinNamesAreThoseOfLatinCommonOrInheritedScript) {
    // Digits, spaces and the hyphen belong to the Common script, and the combining accent U+0301
    // to Inherited, so they do not count against a name. One character of another script is enough
    // to do so, and an empty name passes.
    EXPECT_TRUE(font_name_is_latin(""));
    EXPECT_TRUE(font_name_is_latin("Arial 12 - Bold"));
    EXPECT_TRUE(font_name_is_latin(QString::fromUtf8("Caf\u00e9 e\u0301")));
    EXPECT_FALSE(font_name_is_latin(QString::fromUtf8("Noto Sans 日本")));
}

TEST(FontDisplayNamesBuild, EnglishNamesTwinsSortingAndSearch) {
    // The list covers a localised name whose English form is itself installed, two families that
    // claim the same English name, and names that differ just in case.
    const QStringList families{"ローカル", "Local English", "Другой", "Второй", "Arial", "b", "B", "a"};
    const auto lookup = [](const QString& family) -> QString {
        if (family == "ローカル")
            return " Local   English ";
        if (family == "Другой" || family == "Второй")
            return "Shared English";
        if (family == "Arial")
            return "Ignored";
        return {};
    };
    // The test holds for one order of arguments, the localised family first and the English one
    // second.
    const auto same_face = [](const QString& a, const QString& b) { return a == "ローカル" && b == "Local English"; };
    const FontDisplayNames display = FontDisplayNames::build(families, lookup, same_face);
    // The spaces in the looked-up name are collapsed before it is compared with the installed
    // families. It then equals "Local English", and since the face test confirms the pair, both
    // families share one row.
    EXPECT_EQ(display.display_name("ローカル"), "Local English");
    EXPECT_EQ(display.row_family("ローカル"), "Local English");
    EXPECT_EQ(display.display_name("Другой"), "Shared English");
    // The first family in the list gets the shared English name and the second keeps its own.
    // Otherwise two rows would look the same and a display name could not be led back to one
    // family.
    EXPECT_EQ(display.display_name("Второй"), "Второй");
    EXPECT_EQ(display.display_name("Arial"), "Ignored");  // the lookup decides; the built-in one never names Arial
    EXPECT_EQ(display.without_twins(families),
              (QStringList{"Local English", "Другой", "Второй", "Arial", "b", "B", "a"}));
    // The way back ignores case and extra spaces. A name that is not known comes back as it was
    // given.
    EXPECT_EQ(display.family_for_display_name("  shared   ENGLISH "), "Другой");
    EXPECT_EQ(display.family_for_display_name("No Such Name"), "No Such Name");
    // The row of the English family is also found by part of its twin's name; without that, hiding
    // the twin would make the localised name impossible to search for.
    EXPECT_TRUE(display.matches_search("Local English", "ローカ"));
    EXPECT_TRUE(display.matches_search("Другой", "shared"));
    EXPECT_TRUE(display.matches_search("b", ""));
    EXPECT_FALSE(display.matches_search("b", "shared"));
    // Sorting ignores case at first and then puts "B" before "b", so the result does not depend on
    // the input order, which was the other way round.
    EXPECT_EQ(display.sorted({"b", "B", "a"}), (QStringList{"a", "B", "b"}));

    // Without a face test nothing shows that the two families are the same. The English name
    // already belongs to an installed family, so the localised one keeps its own.
    const FontDisplayNames without_test = FontDisplayNames::build(families, lookup, {});
    EXPECT_EQ(without_test.display_name("ローカル"), "ローカル");
    // With no lookup, as with the default-constructed object below, the list is left in the given
    // order; sorting is part of the display name feature.
    EXPECT_TRUE(FontDisplayNames::build(families, {}, same_face).sorted(families) == families);
    const FontDisplayNames empty;
    EXPECT_EQ(empty.display_name("b"), "b");
    EXPECT_EQ(empty.sorted({"b", "B", "a"}), (QStringList{"b", "B", "a"}));
    EXPECT_EQ(empty.without_twins(families), families);
}

class FontDisplayNamesInstalled : public FontFamilyStores {
protected:
    // Runs once before the first test of the suite. It adds two fonts from memory, one with a
    // Cyrillic and one with a Latin family name, which both tests then use.
    static void SetUpTestSuite() {
        for (const QString& family : {kLocalised, kEnglish}) {
            QFontDatabase::addApplicationFontFromData(test::font_with_names(test::windows_names(family)));
        }
    }
    static inline const QString kLocalised = QString::fromUtf8("Велмор Образец");
    static inline const QString kEnglish = QStringLiteral("Velmor Specimen");
};

TEST_F(FontDisplayNamesInstalled, APreferenceOffShowsEveryFamilyUnderItsOwnName) {
    ASSERT_TRUE(QFontDatabase::families().contains(kLocalised));
    // These callbacks would rename every family and call any two the same, so an unchanged name
    // shows that they have no effect while the preference is off.
    ScopedFontDisplayNameLookup scope([](const QString&) { return QStringLiteral("Everything English"); },
                                      [](const QString&, const QString&) { return true; });
    EXPECT_FALSE(stored_show_font_names_in_english());
    EXPECT_EQ(font_display_names().display_name(kLocalised), kLocalised);
    EXPECT_EQ(font_display_names().sorted({"b", "B", "a"}), (QStringList{"b", "B", "a"}));

    QSignalSpy changed(FontDisplayNamesNotifier::instance(), &FontDisplayNamesNotifier::changed);
    // Off is already the value in force, so setting it again neither sends the signal nor writes
    // the key.
    set_stored_show_font_names_in_english(false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(has(kShowFontNamesInEnglishKey));
    set_stored_show_font_names_in_english(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(stored_show_font_names_in_english());
    // Storing the same value twice must not send a second signal.
    set_stored_show_font_names_in_english(true);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FontDisplayNamesInstalled, ALocalisedTwinOfAnInstalledEnglishFamilyShowsUnderItsName) {
    // The preference is switched on before the spy exists, so its own signal is not part of the
    // counts below.
    set_stored_show_font_names_in_english(true);
    QSignalSpy changed(FontDisplayNamesNotifier::instance(), &FontDisplayNamesNotifier::changed);
    {
        const QString localised = kLocalised;
        const QString english = kEnglish;
        ScopedFontDisplayNameLookup scope(
            [=](const QString& family) { return family == localised ? english : QString(); },
            [=](const QString& a, const QString& b) { return a == localised && b == english; });
        // Installing other callbacks changes the names that are shown and sends one signal. The
        // end of the block removes them and sends the second, so listeners must fetch the names
        // again both times.
        EXPECT_EQ(changed.count(), 1);
        // The reference is used just inside the block, because the names are no longer the same
        // once the callbacks are gone.
        const FontDisplayNames& names = font_display_names();
        EXPECT_EQ(names.display_name(kLocalised), kEnglish);
        EXPECT_EQ(names.row_family(kLocalised), kEnglish);
        EXPECT_FALSE(names.without_twins(QFontDatabase::families()).contains(kLocalised));
        // The search text is a lower-case part of the Cyrillic name, yet it finds the English row
        // that stands for both families.
        EXPECT_TRUE(names.matches_search(kEnglish, QString::fromUtf8("образец")));
        EXPECT_EQ(names.sorted({kLocalised, "Aaa"}), (QStringList{"Aaa", kLocalised}));
    }
    EXPECT_EQ(changed.count(), 2);
    // The built-in lookup: the fixture's name table has no English record for it.
    EXPECT_EQ(font_display_names().display_name(kLocalised), kLocalised);
    EXPECT_EQ(font_display_names().display_name("Arial"), "Arial");
}

}  // namespace
}  // namespace velmor::ui
