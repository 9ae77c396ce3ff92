// New documents: the size templates, their search and size texts, the stored
// recent settings and user presets, and the cleaning of a new document's name.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidgetItem>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

#include "ui/dialogs/document_size_presets.h"
#include "ui/dialogs/new_document_settings.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Points the preference store at a fresh folder for the scope.
class ScopedSettingsRoot {
public:
    // Members are built before the constructor body runs, so the temporary folder already exists
    // when its path is handed over.
    ScopedSettingsRoot() { set_app_settings_root(folder_.path()); }
    // The body runs before folder_ is destroyed, so the store is pointed elsewhere while the
    // folder still exists.
    ~ScopedSettingsRoot() { set_app_settings_root(QString()); }
    // A copy would reset the root when it died, while the first scope was still in use.
    ScopedSettingsRoot(const ScopedSettingsRoot&) = delete;
    ScopedSettingsRoot& operator=(const ScopedSettingsRoot&) = delete;

private:
    QTemporaryDir folder_;
};

// Text that is not a JSON object gives an empty object and no error, so a typo in a test's text
// shows up as missing fields.
[[nodiscard]] QJsonObject json_object(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(DocumentSizePresets, CategoriesAndTheirFirstRows) {
    const QList<NewDocumentPreset> screen = presets_for_category(PresetCategory::Screen);
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_EQ(screen.front().id, QStringLiteral("screen-1024x768"));
    EXPECT_EQ(screen.front().name, QStringLiteral("Default"));
    EXPECT_EQ(screen.front().size, QSize(1024, 768));
    // Values outside the enum, above and below, must give an empty list and an empty name instead
    // of indexing past a table.
    EXPECT_TRUE(presets_for_category(static_cast<PresetCategory>(8)).isEmpty());
    EXPECT_TRUE(preset_category_name(static_cast<PresetCategory>(-1)).isEmpty());
    EXPECT_EQ(preset_category_name(PresetCategory::IconsAndGames), QStringLiteral("Icons & Games"));
    const QList<NewDocumentPreset> social = presets_for_category(PresetCategory::Social);
    // The size is asserted, not just expected, because at(2) on a shorter list would stop the
    // whole test program.
    ASSERT_EQ(social.size(), 11);
    EXPECT_EQ(social.at(2).id, QStringLiteral("phone-story-1080x1920"));
    const QList<NewDocumentPreset> print = presets_for_category(PresetCategory::Print);
    ASSERT_EQ(print.size(), 12);
    EXPECT_EQ(print.at(2).name, QStringLiteral("A4"));
    // The unit is for display: A4 is shown in millimetres at 300 ppi, while the size of a template
    // is held in pixels.
    EXPECT_EQ(print.at(2).unit, MeasurementUnit::Millimeters);
    EXPECT_EQ(print.at(2).ppi, 300.0);
    const QList<NewDocumentPreset> photo = presets_for_category(PresetCategory::Photo);
    ASSERT_EQ(photo.size(), 8);
    EXPECT_EQ(photo.back().ppi, 72.0);
    EXPECT_EQ(photo.back().unit, MeasurementUnit::Pixels);
    // The Saved category reads the preference store, so it needs a fresh root to be empty whatever
    // the user has stored. The built-in categories above are read without one.
    ScopedSettingsRoot root;
    EXPECT_TRUE(presets_for_category(PresetCategory::Saved).isEmpty());
}

TEST(DocumentSizePresets, TheFlatListHoldsSeventyFourDistinctTemplates) {
    const QList<ArtboardSizePreset> entries = artboard_size_presets();
    ASSERT_EQ(entries.size(), 74);
    // A set drops duplicates, so 74 ids in it from 74 entries means that no two templates share an
    // id.
    QSet<QString> ids;
    for (const ArtboardSizePreset& entry : entries) {
        ids.insert(entry.id);
        // Saved presets use ids that begin with "user-", so a built-in template with such an id
        // could be mistaken for one of them.
        EXPECT_FALSE(entry.id.startsWith(QLatin1String("user-"))) << entry.id.toStdString();
        EXPECT_TRUE(entry.size.isValid()) << entry.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 74);
    // Gives the group of the first entry with that name. An unknown name gives an empty string, so
    // a renamed template fails the comparison below instead of being skipped.
    const auto group_of = [&entries](const QString& name) {
        for (const ArtboardSizePreset& entry : entries) {
            if (entry.name == name) {
                return entry.group;
            }
        }
        return QString();
    };
    EXPECT_EQ(group_of(QStringLiteral("iPad 11-inch")), QStringLiteral("Tablet"));
    EXPECT_EQ(group_of(QStringLiteral("iPhone SE")), QStringLiteral("Phone"));
    EXPECT_EQ(group_of(QStringLiteral("A4")), QStringLiteral("Print"));
    EXPECT_EQ(group_of(QStringLiteral("Favicon")), QStringLiteral("Icons & Games"));
    EXPECT_EQ(entries.front().id, QStringLiteral("screen-1024x768"));
    EXPECT_EQ(entries.back().id, QStringLiteral("game-store-header"));
}

TEST(DocumentSizePresets, SizeTexts) {
    struct Case {
        QSize size;
        double ppi;
        MeasurementUnit unit;
        const char* text;
    };
    // Lengths are pixels / ppi, times 25.4 for mm or 2.54 for cm. 2480 px at 300 ppi is 209.97 mm
    // and reads 210; 1772 px is 15.003 cm and reads 15. Inches keep three decimals: 1024 / 72
    // gives 14.222. Percent has nothing to relate to and falls back to pixels. One side at or
    // below zero is enough for "No image".
    const Case cases[] = {
        {{2480, 3508}, 300, MeasurementUnit::Millimeters, "210 x 297 mm"},
        {{2550, 3300}, 300, MeasurementUnit::Inches, "8.5 x 11 in"},
        {{1181, 1772}, 300, MeasurementUnit::Centimeters, "10 x 15 cm"},
        {{1920, 1080}, 72, MeasurementUnit::Pixels, "1920 x 1080 px"},
        {{1920, 1080}, 72, MeasurementUnit::Percent, "1920 x 1080 px"},
        {{600, 300}, 0, MeasurementUnit::Inches, "2 x 1 in"},  // no resolution: 300 ppi
        {{0, 0}, 72, MeasurementUnit::Pixels, "No image"},
        {{0, 50}, 72, MeasurementUnit::Millimeters, "No image"},
        {{50, -1}, 72, MeasurementUnit::Pixels, "No image"},
        {{1024, 768}, 72, MeasurementUnit::Inches, "14.222 x 10.667 in"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preset_size_text(c.size, c.ppi, c.unit), QString::fromUtf8(c.text)) << c.text;
    }
    QListWidgetItem item;
    // The card carries the raw size, ppi and unit as well as the finished text. The unit is read
    // back as an int, so the enum's numbers are part of what the item holds.
    set_card_size_data(item, QSize(2480, 3508), 300.0, MeasurementUnit::Millimeters);
    EXPECT_EQ(item.data(PresetSizeRole).toSize(), QSize(2480, 3508));
    EXPECT_EQ(item.data(PresetPpiRole).toDouble(), 300.0);
    EXPECT_EQ(item.data(PresetUnitRole).toInt(), static_cast<int>(MeasurementUnit::Millimeters));
    EXPECT_EQ(item.data(SizeTextRole).toString(), QStringLiteral("210 x 297 mm"));
}

// The names of the templates of the dialog (size text passed) or of the
// artboard picker (no size text) that the search finds.
[[nodiscard]] QStringList found(const QString& search, bool with_size_text) {
    QStringList names;
    // The names come out in category order and then template order, so the exact lists in the
    // search test also check that order.
    for (const PresetCategory category : kPresetCategories) {
        const QString group = preset_category_name(category);
        for (const NewDocumentPreset& preset : presets_for_category(category)) {
            const QString size_text = with_size_text ? preset_size_text(preset.size, preset.ppi, preset.unit) : QString();
            if (size_preset_matches_search(preset.name, group, preset.size, search, size_text)) {
                names.append(preset.name);
            }
        }
    }
    return names;
}

TEST(DocumentSizePresets, SearchByNameGroupAndSize) {
    // Presets saved by the user could otherwise turn up in the exact result lists below.
    ScopedSettingsRoot root;
    const QStringList by_1080 = found(QStringLiteral("1080"), true);
    // 1080p matches by its name; the other two have no 1080 in theirs and are found by their size.
    for (const char* name : {"1080p", "Social Post", "Android FHD"}) {
        EXPECT_TRUE(by_1080.contains(QString::fromUtf8(name))) << name;
    }
    // Width and height are matched in the order given, so the upright phone story, 1080x1920, must
    // not appear.
    EXPECT_EQ(found(QStringLiteral("1920x1080"), true), QStringList({QStringLiteral("1080p")}));
    EXPECT_TRUE(found(QStringLiteral("A4"), true).contains(QStringLiteral("A4")));
    // The search may leave out the spaces of "210 x 297 mm". The match has to come from the size
    // text, because the template's own size is in pixels.
    EXPECT_EQ(found(QStringLiteral("210x297mm"), true), QStringList({QStringLiteral("A4")}));
    EXPECT_TRUE(found(QStringLiteral("297"), true).contains(QStringLiteral("A4")));
    // A unit alone finds nothing; otherwise it would list the templates measured in millimetres.
    EXPECT_TRUE(found(QStringLiteral("mm"), true).isEmpty());
    // The words may match in different places: "print" is the group and "a4" the name. Both have
    // to match, or the rest of the Print group would be listed too.
    EXPECT_EQ(found(QStringLiteral("print a4"), true), QStringList({QStringLiteral("A4")}));
    EXPECT_EQ(found(QStringLiteral("IPAD"), true),
              QStringList({QStringLiteral("iPad 11-inch"), QStringLiteral("iPad Pro 13-inch")}));
    // A blank search finds nothing, not everything, and white space alone counts as blank.
    EXPECT_TRUE(found(QString(), true).isEmpty());
    EXPECT_TRUE(found(QStringLiteral(" \t "), true).isEmpty());
    // The picker's phones 1080 px wide, by group "Phone" and size.
    QStringList phones;
    for (const ArtboardSizePreset& entry : artboard_size_presets()) {
        // "Android FHD" has no "phone" in its name, so that word must match through the group and
        // 1080 through the pixel size. The empty size text is how the picker searches.
        if (size_preset_matches_search(entry.name, entry.group, entry.size, QStringLiteral("phone 1080"), QString())) {
            phones.append(entry.name);
        }
    }
    EXPECT_EQ(phones, QStringList({QStringLiteral("Android FHD"), QStringLiteral("Android Phone")}));
}

TEST(NewDocumentSettings, ReadingStoredSettings) {
    struct Case {
        const char* json;
        bool read;
        QSize size;
        double ppi;
    };
    // Width and height must be whole positive numbers: zero, negative, text, missing or fractional
    // values reject the whole entry. A side that is too large is cut to 30000 instead. The
    // resolution never rejects: it is held between 0.01 and 9999, and a value of the wrong type
    // becomes 72.
    const Case cases[] = {
        {R"({"w":0,"h":10})", false, {}, 0},
        {R"({"w":10,"h":-3})", false, {}, 0},
        {R"({"w":"10","h":10})", false, {}, 0},
        {R"({"w":10})", false, {}, 0},
        {R"({"w":10.5,"h":10})", false, {}, 0},
        {R"({"w":50000,"h":10})", true, {30000, 10}, 72},
        {R"({"w":10,"h":10,"ppi":0})", true, {10, 10}, 0.01},
        {R"({"w":10,"h":10,"ppi":12000})", true, {10, 10}, 9999},
        {R"({"w":10,"h":10,"ppi":"300"})", true, {10, 10}, 72},
        {R"({"w":10,"h":10,"ppi":150.5})", true, {10, 10}, 150.5},
    };
    for (const Case& c : cases) {
        const std::optional<RecentDocumentSettings> settings = document_settings_from_json(json_object(c.json));
        ASSERT_EQ(settings.has_value(), c.read) << c.json;
        // Rejected rows have no settings to compare, so their size and ppi columns are not looked
        // at.
        if (settings) {
            EXPECT_EQ(settings->size, c.size) << c.json;
            EXPECT_DOUBLE_EQ(settings->ppi, c.ppi) << c.json;
        }
    }
}

TEST(NewDocumentSettings, ReadingUnitsColoursAndModes) {
    // Adds fields to an object whose size is valid, so value() has something to return. The extra
    // text must bring its own leading comma: ,"bits":16 gives {"w":10,"h":10,"bits":16}.
    const auto read = [](const char* extra) {
        const QByteArray text = QByteArray(R"({"w":10,"h":10)") + extra + "}";
        return document_settings_from_json(QJsonDocument::fromJson(text).object()).value();
    };
    // Units are read without regard to case or outer spaces. Unknown ones, and known ones such as
    // percent that make no sense for a new document, become pixels.
    EXPECT_EQ(read(R"(,"unit":"MM")").unit, MeasurementUnit::Millimeters);
    EXPECT_EQ(read(R"(,"unit":" mm ")").unit, MeasurementUnit::Millimeters);
    EXPECT_EQ(read(R"(,"unit":"pt")").unit, MeasurementUnit::Pixels);
    EXPECT_EQ(read(R"(,"unit":"percent")").unit, MeasurementUnit::Pixels);
    EXPECT_EQ(read(R"(,"unit":"furlong")").unit, MeasurementUnit::Pixels);
    // The number is held between 0 and 1, so 7 becomes 1 and -1 becomes 0.
    EXPECT_EQ(read(R"(,"resolutionUnit":7)").resolution_unit, 1);
    EXPECT_EQ(read(R"(,"resolutionUnit":-1)").resolution_unit, 0);
    // Eight digits are alpha first, then red, green and blue; six digits mean opaque. An
    // unreadable or missing colour gives opaque white.
    EXPECT_EQ(read(R"(,"background":"#00000000")").background.rgba(), 0x00000000u);
    EXPECT_EQ(read(R"(,"background":"#ffffff")").background.rgba(), 0xffffffffu);
    EXPECT_EQ(read(R"(,"background":"no colour")").background.rgba(), 0xffffffffu);
    EXPECT_EQ(read("").background.rgba(), 0xffffffffu);
    EXPECT_TRUE(read(R"(,"colorMode":"cmykProof")").cmyk_proof);
    // Unlike the unit, the colour mode is matched with its exact case.
    EXPECT_FALSE(read(R"(,"colorMode":"CMYKPROOF")").cmyk_proof);
    EXPECT_EQ(read(R"(,"bits":16)").bits, 16);
    // Types are not converted: the text "16" leaves the default of 8 bits, and the number 1 does
    // not count as true for artboards.
    EXPECT_EQ(read(R"(,"bits":"16")").bits, 8);
    EXPECT_TRUE(read(R"(,"artboards":true)").artboards);
    EXPECT_FALSE(read(R"(,"artboards":1)").artboards);
}

TEST(NewDocumentSettings, WritingGivesTheStoredForm) {
    RecentDocumentSettings settings;
    settings.size = QSize(1024, 768);
    // The whole text can be compared because QJsonObject keeps its keys sorted. It also fixes the
    // defaults: opaque white, 8 bits, RGB, 72 ppi and pixels.
    EXPECT_EQ(QJsonDocument(document_settings_to_json(settings)).toJson(QJsonDocument::Compact),
              QByteArray(R"({"artboards":false,"background":"#ffffffff","bits":8,"colorMode":"rgb","h":768,)"
                         R"("ppi":72,"resolutionUnit":0,"unit":"px","w":1024})"));
    // Leaves the defaults, so that a field lost on the way would show in the round trip.
    // Transparent black needs its alpha written out, or it would come back as opaque black.
    settings.background = QColor(0, 0, 0, 0);
    settings.cmyk_proof = true;
    settings.unit = MeasurementUnit::Centimeters;
    const QJsonObject object = document_settings_to_json(settings);
    EXPECT_EQ(object.value(QStringLiteral("background")).toString(), QStringLiteral("#00000000"));
    EXPECT_EQ(object.value(QStringLiteral("colorMode")).toString(), QStringLiteral("cmykProof"));
    const std::optional<RecentDocumentSettings> back = document_settings_from_json(object);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(same_document_settings(*back, settings));
}

TEST(NewDocumentSettings, UserPresetsKeepTheirOrderAndDropUnusableOnes) {
    ScopedSettingsRoot root;
    EXPECT_TRUE(load_user_presets().isEmpty());
    // Stored text that cannot be parsed reads as an empty list and not as a failure.
    app_settings().setValue(QLatin1String(kNewDocumentUserPresetsKey), QStringLiteral("not json"));
    EXPECT_TRUE(load_user_presets().isEmpty());
    // Two of the six elements are usable. The others fall out for a capital in the id prefix, a
    // name of spaces, a width of 0 and for being a bare number. user-2 stays ahead of user-1,
    // because the stored order counts and not the id.
    app_settings().setValue(QLatin1String(kNewDocumentUserPresetsKey),
                            QStringLiteral(R"([{"id":"user-2","name":" B ","w":20,"h":30},)"
                                           R"({"id":"User-3","name":"C","w":20,"h":30},)"
                                           R"({"id":"user-4","name":"   ","w":20,"h":30},)"
                                           R"({"id":"user-5","name":"D","w":0,"h":30},7,)"
                                           R"({"id":"user-1","name":"A","w":5,"h":6,"unit":"cm"}])"));
    QList<UserPreset> presets = load_user_presets();
    ASSERT_EQ(presets.size(), 2);
    // The stored name is " B "; the outer spaces are gone after reading.
    EXPECT_EQ(presets.at(0).name, QStringLiteral("B"));
    EXPECT_EQ(presets.at(1).id, QStringLiteral("user-1"));
    EXPECT_EQ(presets.at(1).settings.unit, MeasurementUnit::Centimeters);
    // The Saved category shows the same two presets in the same order, with the sizes from the
    // store.
    const QList<NewDocumentPreset> saved = presets_for_category(PresetCategory::Saved);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(1).size, QSize(5, 6));

    // The name is wrapped in invisible characters that control text direction. They must be gone
    // after storing and loading, leaving the plain word.
    presets[0].name = QStringLiteral("\u2067Right\u2069");
    store_user_presets(presets);
    presets = load_user_presets();
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets.at(0).name, QStringLiteral("Right"));
    store_user_presets({});
    // An empty list is written as an empty array; the key is not removed.
    EXPECT_EQ(app_settings().value(QLatin1String(kNewDocumentUserPresetsKey)).toString(), QStringLiteral("[]"));
}

TEST(NewDocumentSettings, TheRecentListIsDistinctNewestFirstAndAtMostEight) {
    ScopedSettingsRoot root;
    // The settings differ in width alone, so the width tells which entry is which in the checks
    // below.
    const auto settings_of_width = [](int width) {
        RecentDocumentSettings settings;
        settings.size = QSize(width, 100);
        return settings;
    };
    for (int width = 1; width <= 10; ++width) {
        remember_recent_document_settings(settings_of_width(width));
    }
    QList<RecentDocumentSettings> recent = load_recent_document_settings();
    ASSERT_EQ(recent.size(), 8);
    // Ten widths were remembered and eight are kept, newest first: 10 down to 3. Widths 1 and 2
    // have dropped off the end.
    EXPECT_EQ(recent.front().size.width(), 10);
    EXPECT_EQ(recent.back().size.width(), 3);
    remember_recent_document_settings(settings_of_width(6));  // the fifth entry
    recent = load_recent_document_settings();
    // The list is now 6, 10, 9, 8, 7, 5, 4, 3. The repeated entry moved to the front instead of
    // being added, so 3 was not pushed out and 5 keeps index 5.
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent.at(0).size.width(), 6);
    EXPECT_EQ(recent.at(1).size.width(), 10);
    EXPECT_EQ(recent.at(5).size.width(), 5);
    // Stored duplicates and unreadable entries are skipped on reading.
    app_settings().setValue(QLatin1String(kNewDocumentRecentKey),
                            QStringLiteral(R"([{"w":1,"h":1},{"w":1,"h":1,"ppi":72.0000001},{"w":0,"h":1},)"
                                           R"({"w":1,"h":1,"bits":16}])"));
    recent = load_recent_document_settings();
    // The second entry counts as a duplicate, since 72.0000001 is close enough to the default of
    // 72, and the third has no width. The last differs from the first only in its bits, which is
    // enough to keep it.
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(1).bits, 16);
}

TEST(NewDocumentSettings, NameCleaning) {
    struct Case {
        const char* given;
        const char* cleaned;
    };
    // Forbidden characters go first, then spaces and dots at the ends: "  My: file?..  " becomes "
    // My file..  " and then "My file". Dots inside a name stay, as in report.final. A tab is
    // removed, but the delete character 0x7f is kept.
    const Case cases[] = {
        {"  My: file?..  ", "My file"}, {"...", ""},          {"     ", ""},
        {"\\/", ""},                    {"report.final", "report.final"}, {"a\tb", "ab"},
        {"a<b>c|d\"e*f", "abcdef"},     {"caf\xc3\xa9 \x7f", "caf\xc3\xa9 \x7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitized_new_document_name(QString::fromUtf8(c.given)), QString::fromUtf8(c.cleaned)) << c.given;
    }
    // This function removes the forbidden characters alone. The outer spaces stay, so trimming is
    // a separate step of sanitized_new_document_name.
    EXPECT_EQ(without_illegal_file_name_characters(QStringLiteral(" a: ")), QStringLiteral(" a "));
}

TEST(NewDocumentSettings, TheClipboardProbeFollowsTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Puts the clipboard into a known state first, since it is shared and may already hold an
    // image.
    clipboard->setText(QStringLiteral("text"));
    EXPECT_FALSE(clipboard_offers_image());
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    EXPECT_TRUE(clipboard_offers_image());
    // The answer must turn back to false, so a result remembered from the image would fail here.
    // It also leaves no image behind for later tests.
    clipboard->clear();
    EXPECT_FALSE(clipboard_offers_image());
}

}  // namespace
}  // namespace velmor::ui
