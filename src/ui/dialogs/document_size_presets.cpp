/*
 * Turns constant tables of sizes into translated preset lists, matches presets against a typed
 * search and writes the size text of a card. The tables hold plain C strings and pixel counts;
 * built_in_rows() picks one, presets_for_category() translates and copies its rows, and
 * artboard_size_presets() flattens those lists into one. User presets take the same shape but come
 * from load_user_presets() on each call, so nothing is cached here. Sizes stay in pixels
 * throughout, and a physical unit enters only when the text for a card is formatted.
 */
#include "ui/dialogs/document_size_presets.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <span>

#include "ui/dialogs/new_document_settings.h"

namespace velmor::ui {

namespace {

// The context is part of each translation lookup. If it no longer matches the catalogue, Qt falls
// back to the English source text.
constexpr const char* kContext = "NewDocumentDialog";

// One built-in template. Width and height are pixels even when the unit is physical; ppi and unit
// then serve to convert them back for display.
struct PresetRow {
    // Converted with fromLatin1(), so it has to stay within Latin-1.
    const char* id;
    // English source text, translated by preset_name() each time a list is built.
    const char* name;
    int width;
    int height;
    double ppi;
    MeasurementUnit unit;
    // Splits the Mobile rows into two groups in artboard_size_presets(); the other tables leave it
    // false.
    bool tablet;
};

constexpr MeasurementUnit kPx = MeasurementUnit::Pixels;
constexpr MeasurementUnit kIn = MeasurementUnit::Inches;
constexpr MeasurementUnit kCm = MeasurementUnit::Centimeters;
constexpr MeasurementUnit kMm = MeasurementUnit::Millimeters;

// Rows are returned in the order written here, in this table and the ones below. For pixel rows
// the size text ignores the ppi.
constexpr PresetRow kScreen[] = {
    {"screen-1024x768", "Default", 1024, 768, 72, kPx, false},
    {"screen-720p", "720p", 1280, 720, 72, kPx, false},
    {"screen-1080p", "1080p", 1920, 1080, 72, kPx, false},
    {"screen-1440p", "1440p", 2560, 1440, 72, kPx, false},
    {"screen-4k", "4K", 3840, 2160, 72, kPx, false},
    {"screen-8k", "8K", 7680, 4320, 72, kPx, false},
    {"screen-ultrawide-3440", "Ultrawide", 3440, 1440, 72, kPx, false},
    {"screen-dci-4k", "Cinema 4K", 4096, 2160, 72, kPx, false},
    {"screen-laptop-1366", "Laptop", 1366, 768, 72, kPx, false},
    {"screen-square-2048", "Square", 2048, 2048, 72, kPx, false},
};

// The tablet rows stand together at the end, which keeps the "Phone" and "Tablet" entries
// contiguous in the artboard list. A phone added after them would split its group.
constexpr PresetRow kMobile[] = {
    {"mobile-iphone-16", "iPhone 16", 1179, 2556, 72, kPx, false},
    {"mobile-iphone-16-pro", "iPhone 16 Pro", 1206, 2622, 72, kPx, false},
    {"mobile-iphone-16-pro-max", "iPhone 16 Pro Max", 1320, 2868, 72, kPx, false},
    {"mobile-iphone-se", "iPhone SE", 750, 1334, 72, kPx, false},
    {"mobile-android-hd-720x1280", "Android HD", 720, 1280, 72, kPx, false},
    {"mobile-android-fhd-1080x1920", "Android FHD", 1080, 1920, 72, kPx, false},
    {"mobile-android-1080x2400", "Android Phone", 1080, 2400, 72, kPx, false},
    {"mobile-android-wqhd-1440x2560", "Android WQHD", 1440, 2560, 72, kPx, false},
    {"mobile-android-1440x3120", "Android Phone QHD+", 1440, 3120, 72, kPx, false},
    {"mobile-ipad-11", "iPad 11-inch", 1640, 2360, 72, kPx, true},
    {"mobile-ipad-pro-13", "iPad Pro 13-inch", 2064, 2752, 72, kPx, true},
    {"mobile-android-tablet-1600x2560", "Android Tablet", 1600, 2560, 72, kPx, true},
};

// An id's prefix carries no meaning in this code: "phone-story-1080x1920" is a Social row because
// it stands in this table.
constexpr PresetRow kSocial[] = {
    {"social-square-1080", "Social Post", 1080, 1080, 72, kPx, false},
    {"social-portrait-1080x1350", "Portrait Post", 1080, 1350, 72, kPx, false},
    {"phone-story-1080x1920", "Social Story", 1080, 1920, 72, kPx, false},
    {"social-youtube-thumbnail", "YouTube Thumbnail", 1280, 720, 72, kPx, false},
    {"social-youtube-banner", "YouTube Banner", 2560, 1440, 72, kPx, false},
    {"social-facebook-cover", "Facebook Cover", 851, 315, 72, kPx, false},
    {"social-x-header", "X Header", 1500, 500, 72, kPx, false},
    {"social-x-post", "X Post", 1600, 900, 72, kPx, false},
    {"social-linkedin-banner", "LinkedIn Banner", 1584, 396, 72, kPx, false},
    {"social-pinterest-pin", "Pinterest Pin", 1000, 1500, 72, kPx, false},
    {"social-profile-picture", "Profile Picture", 400, 400, 72, kPx, false},
};

constexpr PresetRow kWeb[] = {
    {"web-page-1440x900", "Web Page", 1440, 900, 72, kPx, false},
    {"web-link-preview", "Link Preview", 1200, 630, 72, kPx, false},
    {"web-email-header", "Email Header", 600, 200, 72, kPx, false},
    {"web-ad-medium-rectangle", "Medium Rectangle Ad", 300, 250, 72, kPx, false},
    {"web-ad-large-rectangle", "Large Rectangle Ad", 336, 280, 72, kPx, false},
    {"web-ad-leaderboard", "Leaderboard Ad", 728, 90, 72, kPx, false},
    {"web-ad-billboard", "Billboard Ad", 970, 250, 72, kPx, false},
    {"web-ad-half-page", "Half Page Ad", 300, 600, 72, kPx, false},
    {"web-ad-wide-skyscraper", "Skyscraper Ad", 160, 600, 72, kPx, false},
    {"web-ad-mobile-banner", "Mobile Banner Ad", 320, 50, 72, kPx, false},
};

// Pixels are the paper size times 300 ppi, rounded: the 210 mm side of A4 is 210 / 25.4 * 300 =
// 2480.3, stored as 2480. Converting back gives 209.97 mm, so the displayed size depends on
// rounding to the unit's decimals.
constexpr PresetRow kPrint[] = {
    {"print-a6", "A6", 1240, 1748, 300, kMm, false},
    {"print-a5", "A5", 1748, 2480, 300, kMm, false},
    {"print-a4", "A4", 2480, 3508, 300, kMm, false},
    {"print-a3", "A3", 3508, 4961, 300, kMm, false},
    {"print-a3-plus", "A3+", 3886, 5705, 300, kMm, false},
    {"print-a2", "A2", 4961, 7016, 300, kMm, false},
    {"print-us-letter", "US Letter", 2550, 3300, 300, kIn, false},
    {"print-us-legal", "US Legal", 2550, 4200, 300, kIn, false},
    {"print-tabloid", "Tabloid", 3300, 5100, 300, kIn, false},
    {"print-business-card-us", "Business Card (US)", 1050, 600, 300, kIn, false},
    {"print-business-card-eu", "Business Card (EU)", 1004, 650, 300, kMm, false},
    {"print-poster-18x24", "Poster 18 x 24 in", 5400, 7200, 300, kIn, false},
};

// The same rule in inches and centimetres: 4 in is 4 * 300 = 1200, and 15 cm is 15 / 2.54 * 300 =
// 1771.7, stored as 1772. The last row is a plain pixel size at 72 ppi.
constexpr PresetRow kPhoto[] = {
    {"photo-print-4x6", "4 x 6 in", 1200, 1800, 300, kIn, false},
    {"print-5x7", "5 x 7 in", 1500, 2100, 300, kIn, false},
    {"print-8x10", "8 x 10 in", 2400, 3000, 300, kIn, false},
    {"photo-print-11x14", "11 x 14 in", 3300, 4200, 300, kIn, false},
    {"photo-print-8x8", "8 x 8 in", 2400, 2400, 300, kIn, false},
    {"photo-print-10x15cm", "10 x 15 cm", 1181, 1772, 300, kCm, false},
    {"photo-print-13x18cm", "13 x 18 cm", 1535, 2126, 300, kCm, false},
    {"photo-3x2-3000", "Photo 3:2", 3000, 2000, 72, kPx, false},
};

constexpr PresetRow kIconsAndGames[] = {
    {"icon-app-1024", "App Icon", 1024, 1024, 72, kPx, false},
    {"icon-store-512", "Store Icon", 512, 512, 72, kPx, false},
    {"icon-desktop-256", "Desktop Icon", 256, 256, 72, kPx, false},
    {"icon-favicon-32", "Favicon", 32, 32, 72, kPx, false},
    {"art-pixel-16", "Pixel Art 16", 16, 16, 72, kPx, false},
    {"art-pixel-32", "Pixel Art 32", 32, 32, 72, kPx, false},
    {"art-pixel-64", "Pixel Art 64", 64, 64, 72, kPx, false},
    {"art-texture-1024", "Texture 1K", 1024, 1024, 72, kPx, false},
    {"art-texture-2048", "Texture 2K", 2048, 2048, 72, kPx, false},
    {"art-texture-4096", "Texture 4K", 4096, 4096, 72, kPx, false},
    {"game-store-header", "Game Store Header", 920, 430, 72, kPx, false},
};

// The span views a constant table with static storage, so it stays valid after the return. Saved
// has no table and gives an empty span, as does a value outside the enumeration. Without a default
// case, a compiler that warns about unhandled enumerators can point out a new category.
[[nodiscard]] std::span<const PresetRow> built_in_rows(PresetCategory category) {
    switch (category) {
    case PresetCategory::Screen:
        return kScreen;
    case PresetCategory::Mobile:
        return kMobile;
    case PresetCategory::Social:
        return kSocial;
    case PresetCategory::Web:
        return kWeb;
    case PresetCategory::Print:
        return kPrint;
    case PresetCategory::Photo:
        return kPhoto;
    case PresetCategory::IconsAndGames:
        return kIconsAndGames;
    case PresetCategory::Saved:
        break;
    }
    return {};
}

// The string_view makes this a comparison of characters; comparing the two pointers would depend
// on how literals are stored. The disambiguation text is part of the lookup key, so changing it
// loses the existing translation.
[[nodiscard]] QString preset_name(const char* name) {
    // "Square" alone has a disambiguation of its own.
    return std::string_view(name) == "Square"
               ? QCoreApplication::translate(kContext, name, "new document preset")
               : QCoreApplication::translate(kContext, name);
}

// Tells a token such as "1080p" or "a4" from a pure word, which decides whether the search may
// look at the size.
[[nodiscard]] bool has_decimal_digit(const QString& token) {
    return std::any_of(token.cbegin(), token.cend(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QString preset_category_name(PresetCategory category) {
    // Sent as the disambiguation, so a common word such as "Screen" or "Print" can be translated
    // differently here than elsewhere in the same context.
    constexpr const char* kGroup = "new document template group";
    switch (category) {
    case PresetCategory::Screen:
        return QCoreApplication::translate(kContext, "Screen", kGroup);
    case PresetCategory::Mobile:
        return QCoreApplication::translate(kContext, "Mobile", kGroup);
    case PresetCategory::Social:
        return QCoreApplication::translate(kContext, "Social", kGroup);
    case PresetCategory::Web:
        return QCoreApplication::translate(kContext, "Web", kGroup);
    case PresetCategory::Print:
        return QCoreApplication::translate(kContext, "Print", kGroup);
    case PresetCategory::Photo:
        return QCoreApplication::translate(kContext, "Photo", kGroup);
    case PresetCategory::IconsAndGames:
        return QCoreApplication::translate(kContext, "Icons & Games", kGroup);
    case PresetCategory::Saved:
        return QCoreApplication::translate(kContext, "Saved", "new document template group of the user's own presets");
    }
    return {};
}

QList<NewDocumentPreset> presets_for_category(PresetCategory category) {
    QList<NewDocumentPreset> presets;
    // Saved presets keep the name the user gave, without a translation lookup, and are never
    // marked as tablets.
    if (category == PresetCategory::Saved) {
        for (const UserPreset& user : load_user_presets()) {
            presets.append({user.id, user.name, user.settings.size, user.settings.ppi, user.settings.unit, false});
        }
        return presets;
    }
    for (const PresetRow& row : built_in_rows(category)) {
        presets.append({QString::fromLatin1(row.id), preset_name(row.name), QSize(row.width, row.height), row.ppi,
                        row.unit, row.tablet});
    }
    return presets;
}

// Follows the order of kPresetCategories and, within a category, the order of its table. Skipping
// Saved also means that this call does not read the user presets.
QList<ArtboardSizePreset> artboard_size_presets() {
    QList<ArtboardSizePreset> entries;
    for (const PresetCategory category : kPresetCategories) {
        if (category == PresetCategory::Saved) {
            continue;
        }
        const QString group = preset_category_name(category);
        for (const NewDocumentPreset& preset : presets_for_category(category)) {
            // Works on a copy, because the group can differ from row to row within Mobile. The
            // name "Mobile" itself therefore never appears as a group in the result.
            QString entry_group = group;
            if (category == PresetCategory::Mobile) {
                entry_group = preset.tablet ? QCoreApplication::translate(kContext, "Tablet", "artboard size group")
                                            : QCoreApplication::translate(kContext, "Phone", "artboard size group");
            }
            entries.append({preset.id, preset.name, preset.size, entry_group});
        }
    }
    return entries;
}

// Tokens are combined with AND and may match in different places: "screen 1080" finds the 1080p
// template through its group and its name.
bool size_preset_matches_search(const QString& name, const QString& group, QSize size, const QString& search,
                                const QString& size_text) {
    const QString text_haystack = name + QLatin1Char(' ') + group;
    // The first arg() fills both %1 markers and the second both %2 markers, so 1920 and 1080 give
    // "1920 x 1080 1920x1080". A token contains no spaces, so the compact half is what "1920x1080"
    // matches.
    QString size_haystack = QStringLiteral("%1 x %2 %1x%2").arg(size.width()).arg(size.height());
    // Lets the displayed unit be searched too: "210 x 297 mm" is added along with "210x297mm".
    if (!size_text.isEmpty()) {
        QString compact = size_text;
        compact.remove(QLatin1Char(' '));
        size_haystack += QLatin1Char(' ') + size_text + QLatin1Char(' ') + compact;
    }
    // Static, so the pattern is compiled once and not on each call.
    static const QRegularExpression kWhiteSpace(QStringLiteral("\\s+"));
    const QStringList tokens = search.split(kWhiteSpace, Qt::SkipEmptyParts);
    // A blank search matches nothing, so a caller that wants the whole list for an empty field has
    // to handle that before calling.
    if (tokens.isEmpty()) {
        return false;
    }
    for (const QString& token : tokens) {
        // Without the digit test, a token such as "x" would match every template, since the size
        // haystack always contains that letter.
        const bool matches = text_haystack.contains(token, Qt::CaseInsensitive) ||
                             (has_decimal_digit(token) && size_haystack.contains(token, Qt::CaseInsensitive));
        if (!matches) {
            return false;
        }
    }
    return true;
}

QString trimmed_unit_number(double pixels, MeasurementUnit unit, double ppi) {
    const double value = pixels_to_measurement_unit(pixels, unit, ppi, 0.0);
    QString text = format_readout_number(value, measurement_unit_decimals(unit), false);
    // Trimming relies on format_readout_number() writing the default locale's decimal point; with
    // another separator the text is returned unchanged.
    const QString point = QLocale().decimalPoint();
    // Zeros are removed only behind a decimal point. Otherwise a whole number such as "210" would
    // shrink to "21".
    if (!point.isEmpty() && text.contains(point)) {
        // "8.50" becomes "8.5", while "210.0" becomes "210." and then loses the point below.
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

QString preset_size_text(QSize size, double ppi, MeasurementUnit unit) {
    if (size.width() <= 0 || size.height() < 0) {
        return QCoreApplication::translate(kContext, "No image");
    }
    // The three-argument arg() replaces all markers in one pass, so text already inserted is not
    // scanned for markers again. An A4 sheet of 2480 x 3508 pixels at 300 ppi reads "210 x 297
    // mm".
    if (measurement_unit_is_physical(unit)) {
        return QCoreApplication::translate(kContext, "%1 x %2 %3", "new document card size: width, height, unit suffix")
            .arg(trimmed_unit_number(size.width(), unit, ppi), trimmed_unit_number(size.height(), unit, ppi),
                 measurement_unit_suffix(unit));
    }
    return QCoreApplication::translate(kContext, "%1 x %2 px").arg(size.width()).arg(size.height());
}

// Writes the four roles together because the text is derived from the other three; setting one of
// them alone would leave the card showing an outdated size. CardThumbnailRole is not touched.
void set_card_size_data(QListWidgetItem& item, QSize size, double ppi, MeasurementUnit unit) {
    item.setData(PresetSizeRole, size);
    item.setData(PresetPpiRole, ppi);
    // Stored as an int, so a reader has to cast it back to MeasurementUnit.
    item.setData(PresetUnitRole, static_cast<int>(unit));
    item.setData(SizeTextRole, preset_size_text(size, ppi, unit));
}

}  // namespace velmor::ui
