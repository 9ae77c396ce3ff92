/*
 * Answers a font picker's questions about installed families: which style and writing-system
 * filters they pass, which were used lately or marked as favourites, what replaced a missing
 * family before, and which English name to show. The style index reads font tables once per family
 * and keeps the result in a text cache, trusting a stored entry only while the family's style list
 * is the same. Recent, favourite and replacement lists live in the application settings and are
 * cleaned each time they are read, so writers load, change and store the whole list. Display names
 * are built on demand into one shared state, which a setting change, a font database change or a
 * scoped override marks stale.
 */
#include "ui/fonts/font_family_filters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/preferences.h"
#include "ui/shell/text_file_save.h"

namespace velmor::ui {

namespace {

// Indexed by the numeric value of FontStyleFilter, so the order here must follow the enum. The
// strings are also what font_style_filter_from_token reads back, so changing one makes a token
// stored earlier fall back to "all".
constexpr std::array<const char*, 10> kStyleFilterTokens = {
    "all", "serif", "sans-serif", "slab-serif", "script", "decorative", "symbol", "monospace", "variable", "other",
};

// The first line of the cache file must equal this text exactly, or load() ignores the whole file.
// Changing it therefore discards every older cache, which is needed when the line layout or the
// meaning of the categories changes.
constexpr auto kCacheHeader = "velmor-font-style-cache 1";
constexpr auto kCacheFileName = "font-style-cache.txt";
constexpr int kMaxRememberedFonts = 100;
constexpr int kMaxRememberedPicks = 6;
constexpr int kMaxPickCount = std::numeric_limits<int>::max();

QMetaEnum writing_system_enum() { return QMetaEnum::fromType<QFontDatabase::WritingSystem>(); }

QString category_token(FontStyleCategory category) {
    switch (category) {
        case FontStyleCategory::Serif: return QStringLiteral("serif");
        case FontStyleCategory::SansSerif: return QStringLiteral("sans-serif");
        case FontStyleCategory::SlabSerif: return QStringLiteral("slab-serif");
        case FontStyleCategory::Script: return QStringLiteral("script");
        case FontStyleCategory::Decorative: return QStringLiteral("decorative");
        case FontStyleCategory::Symbol: return QStringLiteral("symbol");
        default: return QStringLiteral("unknown");
    }
}

// Tries the category values 1 to 6 against category_token, so both directions share one table.
// "unknown" and unfamiliar tokens give None; a new category needs this range widened as well as a
// case in category_token.
FontStyleCategory category_from_token(const QString& token) {
    for (int value = 1; value <= 6; ++value) {
        const auto category = static_cast<FontStyleCategory>(value);
        if (token == category_token(category)) {
            return category;
        }
    }
    return FontStyleCategory::None;
}

QString style_signature(const QString& family) { return QFontDatabase::styles(family).join(u'|'); }

bool same_text_ignoring_case(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// ---- Style filters and writing systems ----

std::span<const FontStyleFilter> font_style_filters() { return kStyleFilters; }

// A value outside the token table gives "all", so a cast from a bad number can't index past the
// array.
QString font_style_filter_token(FontStyleFilter filter) {
    const auto value = static_cast<std::size_t>(filter);
    return QString::fromLatin1(value < kStyleFilterTokens.size() ? kStyleFilterTokens[value] : kStyleFilterTokens[0]);
}

FontStyleFilter font_style_filter_from_token(const QString& token) {
    for (std::size_t value = 0; value < kStyleFilterTokens.size(); ++value) {
        if (token == QLatin1String(kStyleFilterTokens[value])) {
            return static_cast<FontStyleFilter>(value);
        }
    }
    return FontStyleFilter::All;
}

// True for the filters that need FontFamilyTraits. All accepts any family and Monospace asks the
// font database, so neither needs a family to be classified first.
bool font_style_filter_reads_tables(FontStyleFilter filter) {
    return filter != FontStyleFilter::All && filter != FontStyleFilter::Monospace;
}

// Uses Qt's own enum key, such as "Latin", as the token. Any is tested first because its key would
// be "Any" while the token for no restriction is "all"; a value without a key also becomes "all".
QString writing_system_token(QFontDatabase::WritingSystem system) {
    if (system == QFontDatabase::Any) {
        return QStringLiteral("all");
    }
    const char* key = writing_system_enum().valueToKey(system);
    return key ? QString::fromLatin1(key) : QStringLiteral("all");
}

std::optional<QFontDatabase::WritingSystem> writing_system_from_token(const QString& token) {
    if (token.isEmpty() || token == QStringLiteral("all")) {
        return std::nullopt;
    }
    bool found = false;
    const int value = writing_system_enum().keyToValue(token.toLatin1().constData(), &found);
    // The key "Any" is valid for the enum but means no restriction, so it gives the same empty
    // answer as "all" and unknown tokens.
    if (!found || value == QFontDatabase::Any) {
        return std::nullopt;
    }
    return static_cast<QFontDatabase::WritingSystem>(value);
}

// ---- Recent and favourite families ----

QStringList stored_recent_font_families() {
    // Cleaning comes before cutting, so foundry variants and case duplicates don't use up places
    // in the limited list.
    const QStringList stored = app_settings().value(QLatin1String(kFontPickerRecentFamiliesKey)).toStringList();
    return font_families_without_foundries(stored).mid(0, kMaxRecentFontFamilies);
}

// Moves the family to the front: with A, B, C stored, recording B gives B, A, C. The name loses
// its foundry first, because the stored list is compared in that form; a blank name changes
// nothing.
void record_recent_font_family(const QString& name) {
    const QString family = font_family_without_foundry(name);
    if (family.trimmed().isEmpty()) {
        return;
    }
    QStringList recent = stored_recent_font_families();
    recent.removeAll(family);
    recent.prepend(family);
    app_settings().setValue(QLatin1String(kFontPickerRecentFamiliesKey), recent.mid(0, kMaxRecentFontFamilies));
}

void remove_recent_font_family(const QString& name) {
    const QString family = font_family_without_foundry(name);
    QStringList recent = stored_recent_font_families();
    // Settings are written only when something was removed.
    if (recent.removeAll(family) > 0) {
        app_settings().setValue(QLatin1String(kFontPickerRecentFamiliesKey), recent);
    }
}

QStringList stored_favorite_font_families() {
    return font_families_without_foundries(
        app_settings().value(QLatin1String(kFontPickerFavoriteFamiliesKey)).toStringList());
}

// Returns whether the family is a favourite after the call. A blank name is never stored and gives
// false; a family already in the wanted state causes no write. New favourites go to the end, so
// the list keeps the order in which they were added.
bool set_favorite_font_family(const QString& name, bool favorite) {
    const QString family = font_family_without_foundry(name);
    if (family.trimmed().isEmpty()) {
        return false;
    }
    QStringList favorites = stored_favorite_font_families();
    if (favorites.contains(family) == favorite) {
        return favorite;
    }
    if (favorite) {
        favorites.append(family);
    } else {
        favorites.removeAll(family);
    }
    app_settings().setValue(QLatin1String(kFontPickerFavoriteFamiliesKey), favorites);
    return favorite;
}

// ---- Style index ----

FontStyleIndex& FontStyleIndex::instance() {
    static FontStyleIndex index;
    return index;
}

QString FontStyleIndex::cache_path() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QLatin1String(kCacheFileName));
}

void FontStyleIndex::load() {
    if (loaded_) {
        return;
    }
    // Set before the file is opened, so a missing or unreadable cache is tried once and not again
    // for every family. Loading must also come before the first insert, since a later load would
    // overwrite fresh entries with stored ones.
    loaded_ = true;
    QFile file(cache_path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.isEmpty() || lines.front() != QLatin1String(kCacheHeader)) {
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        // A line holds category, variable flag, style signature and family, separated by tabs, as
        // save() writes them. Lines with another field count, including the empty one after the
        // last line break, are skipped without losing the rest.
        if (fields.size() != 4 || fields[3].isEmpty()) {
            continue;
        }
        Entry entry;
        entry.traits.category = category_from_token(fields[0]);
        entry.traits.variable = fields[1] == QStringLiteral("1");
        entry.signature = fields[2];
        // Stored traits may describe fonts that have since changed, so cached() must compare the
        // signature before it hands them out.
        entry.verified = false;
        entries_.insert(fields[3], std::move(entry));
    }
}

// Gives the traits without reading font tables, or nothing when the caller has to run classify().
// An entry's signature is compared once; after that it counts as verified and is returned
// directly, even if the family's styles change later.
std::optional<FontFamilyTraits> FontStyleIndex::cached(const QString& family) {
    load();
    const auto found = entries_.find(family);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    if (found->verified) {
        return found->traits;
    }
    if (found->signature == style_signature(family)) {
        found->verified = true;
        return found->traits;
    }
    // The family's styles changed since it was classified.
    entries_.erase(found);
    return std::nullopt;
}

// Reads the family's font tables and stores the result, replacing any earlier entry. The category
// is resolved from three sources: the OS/2 table, whether the family supports Symbol but not
// Latin, and the family name. If no raw font can be had, the table source stays None and the other
// two still count.
FontFamilyTraits FontStyleIndex::classify(const QString& family) {
    load();
    QFont font(family, -1, -1, false);
    // Keeps Qt from bringing in other families for missing characters, whose tables would say
    // nothing about this one.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    FontStyleCategory from_os2 = FontStyleCategory::None;
    FontFamilyTraits traits;
    if (raw.isValid()) {
        const QByteArray os2 = raw.fontTable("OS/2");
        // The span points into os2, which must stay alive and unchanged during the call. A font
        // without the table gives an empty span.
        from_os2 = font_style_category_from_os2(
            {reinterpret_cast<const std::uint8_t*>(os2.constData()), static_cast<std::size_t>(os2.size())});
        // The "fvar" table describes variation axes, so its presence marks a variable font.
        traits.variable = !raw.fontTable("fvar").isEmpty();
    }
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    const bool symbol_only = systems.contains(QFontDatabase::Symbol) && !systems.contains(QFontDatabase::Latin);
    const QByteArray utf8 = family.toUtf8();
    const FontClass name_class =
        font_class_for_name(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    traits.category = resolve_font_style_category(from_os2, symbol_only, name_class);
    // Marked verified at once because the signature is taken now, from the same installed styles.
    entries_.insert(family, Entry{traits, style_signature(family), true});
    dirty_ = true;
    return traits;
}

// Remembered in memory only; save() doesn't write it, so each session asks the font database
// again.
bool FontStyleIndex::fixed_pitch(const QString& family) {
    if (const auto found = fixed_pitch_cache_.constFind(family); found != fixed_pitch_cache_.constEnd()) {
        return *found;
    }
    const bool fixed = QFontDatabase::isFixedPitch(family, QString());
    fixed_pitch_cache_.insert(family, fixed);
    return fixed;
}

bool FontStyleIndex::matches(FontStyleFilter filter, const QString& family, FontFamilyTraits traits) {
    switch (filter) {
        case FontStyleFilter::Serif:
        case FontStyleFilter::SansSerif:
        case FontStyleFilter::SlabSerif:
        case FontStyleFilter::Script:
        case FontStyleFilter::Decorative:
        // Compares raw enum numbers, so the six style values must be the same in FontStyleFilter
        // and FontStyleCategory. Renumbering either enum alone would make filters show the wrong
        // families.
        case FontStyleFilter::Symbol: return static_cast<int>(traits.category) == static_cast<int>(filter);
        case FontStyleFilter::Monospace: return fixed_pitch(family);
        case FontStyleFilter::Variable: return traits.variable;
        case FontStyleFilter::Other: return traits.category == FontStyleCategory::None;
        default: return true;
    }
}

void FontStyleIndex::save() {
    if (!dirty_) {
        return;
    }
    const QString path = cache_path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return;
    }
    QByteArray text = QByteArray(kCacheHeader) + '\n';
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        // A tab or line break in the name would break the line layout, so such a family is left
        // out and has to be classified again next session.
        if (it.key().contains(u'\t') || it.key().contains(u'\n')) {
            continue;
        }
        text += category_token(it->traits.category).toUtf8() + '\t' + (it->traits.variable ? "1" : "0") + '\t' +
                it->signature.toUtf8() + '\t' + it.key().toUtf8() + '\n';
    }
    // The dirty flag survives a failed write, so the next save() tries again.
    if (save_text_file_atomically(path, text)) {
        dirty_ = false;
    }
}

void FontStyleIndex::clear() {
    entries_.clear();
    fixed_pitch_cache_.clear();
    // Counts as loaded, so the index starts empty and doesn't read the old file back even if it
    // could not be removed.
    loaded_ = true;
    dirty_ = false;
    QFile::remove(cache_path());
}

// ---- Remembered replacements of missing families ----

namespace {

struct RememberedFont {
    QString font;  // the missing family's replacement key
    QList<RememberedFontReplacement> picks;
};

// Turns a JSON number into a pick count, with 0 for anything unusable: 2.5, -1 and text all give
// 0. Numbers from kMaxPickCount up, such as 3000000000, become kMaxPickCount, because casting them
// to int would be undefined.
int whole_count(const QJsonValue& value) {
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number <= 0) {
        return 0;
    }
    return number >= static_cast<double>(kMaxPickCount) ? kMaxPickCount : static_cast<int>(number);
}

// Settings text may be damaged or edited, so every limit and rule is applied again here: at most
// 100 fonts with 6 picks each, no empty names, positive counts, and the first of any duplicates.
// Order is kept, as it means most recent first.
QList<RememberedFont> load_remembered_fonts() {
    const QString stored = app_settings().value(QLatin1String(kMissingFontReplacementsKey)).toString();
    if (stored.isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isArray()) {
        return {};
    }
    QList<RememberedFont> fonts;
    QSet<QString> taken;
    for (const QJsonValue element : document.array()) {
        if (fonts.size() >= kMaxRememberedFonts) {
            break;
        }
        const QJsonObject object = element.toObject();
        RememberedFont record;
        record.font = object.value(QStringLiteral("font")).toString();
        if (record.font.isEmpty() || taken.contains(record.font)) {
            continue;
        }
        for (const QJsonValue pick_value : object.value(QStringLiteral("picks")).toArray()) {
            if (record.picks.size() >= kMaxRememberedPicks) {
                break;
            }
            const QJsonObject pick = pick_value.toObject();
            const QString family = pick.value(QStringLiteral("family")).toString().trimmed();
            const int count = whole_count(pick.value(QStringLiteral("count")));
            if (family.isEmpty() || count <= 0 ||
                std::any_of(record.picks.cbegin(), record.picks.cend(), [&](const RememberedFontReplacement& p) {
                    return same_text_ignoring_case(p.family, family);
                })) {
                continue;
            }
            record.picks.append({family, count});
        }
        // A font is marked as taken only once it has a usable pick, so a later record of the same
        // font can still replace an empty one.
        if (!record.picks.isEmpty()) {
            taken.insert(record.font);
            fonts.append(std::move(record));
        }
    }
    return fonts;
}

void save_remembered_fonts(const QList<RememberedFont>& fonts) {
    QJsonArray array;
    for (const RememberedFont& record : fonts) {
        QJsonArray picks;
        for (const RememberedFontReplacement& pick : record.picks) {
            picks.append(QJsonObject{{QStringLiteral("family"), pick.family}, {QStringLiteral("count"), pick.count}});
        }
        array.append(QJsonObject{{QStringLiteral("font"), record.font}, {QStringLiteral("picks"), picks}});
    }
    QSettings settings = app_settings();
    // An empty list removes the setting, so nothing is left behind after the last replacement is
    // forgotten.
    if (array.isEmpty()) {
        settings.remove(QLatin1String(kMissingFontReplacementsKey));
    } else {
        settings.setValue(QLatin1String(kMissingFontReplacementsKey),
                          QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
}

}  // namespace

QList<RememberedFontReplacement> remembered_font_replacements(const QString& missing_family) {
    const QString key = text_font_replacement_key(missing_family);
    if (key.isEmpty()) {
        return {};
    }
    for (const RememberedFont& record : load_remembered_fonts()) {
        if (record.font == key) {
            return record.picks;
        }
    }
    return {};
}

// Orders by count, highest first. The stable sort keeps equal counts in their stored order, so the
// more recent pick comes first among them.
QList<RememberedFontReplacement> remembered_font_replacements_by_count(const QString& missing_family) {
    QList<RememberedFontReplacement> picks = remembered_font_replacements(missing_family);
    std::stable_sort(
        picks.begin(), picks.end(),
        [](const RememberedFontReplacement& a, const RememberedFontReplacement& b) { return a.count > b.count; });
    return picks;
}

// Moves both the missing font and the pick to the front and adds one to the pick's count. With
// picks A 3 and B 1, choosing B stores B 2, A 3, while remembered_font_replacements_by_count still
// offers A first. The new spelling of a pick replaces the old one.
void record_font_replacement(const QString& missing_family, const QString& replacement) {
    const QString key = text_font_replacement_key(missing_family);
    const QString pick = replacement.trimmed();
    if (key.isEmpty() || pick.isEmpty()) {
        return;
    }
    QList<RememberedFont> fonts = load_remembered_fonts();
    RememberedFont record{key, {}};
    if (const auto found =
            std::find_if(fonts.begin(), fonts.end(), [&](const RememberedFont& f) { return f.font == key; });
        found != fonts.end()) {
        record = std::move(*found);
        fonts.erase(found);
    }
    int count = 0;
    if (const auto found =
            std::find_if(record.picks.begin(), record.picks.end(),
                         [&](const RememberedFontReplacement& p) { return same_text_ignoring_case(p.family, pick); });
        found != record.picks.end()) {
        count = found->count;
        record.picks.erase(found);
    }
    // The count stops at the maximum, as adding one would overflow. The cut that follows drops the
    // least recently used pick together with its count, so it starts from 1 if chosen again.
    record.picks.prepend({pick, count == kMaxPickCount ? kMaxPickCount : count + 1});
    record.picks = record.picks.mid(0, kMaxRememberedPicks);
    fonts.prepend(std::move(record));
    save_remembered_fonts(fonts.mid(0, kMaxRememberedFonts));
}

void forget_font_replacement(const QString& missing_family, const QString& replacement) {
    const QString key = text_font_replacement_key(missing_family);
    const QString pick = replacement.trimmed();
    if (key.isEmpty() || pick.isEmpty()) {
        return;
    }
    QList<RememberedFont> fonts = load_remembered_fonts();
    const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const RememberedFont& f) { return f.font == key; });
    if (found == fonts.end()) {
        return;
    }
    const qsizetype removed = found->picks.removeIf(
        [&](const RememberedFontReplacement& p) { return same_text_ignoring_case(p.family, pick); });
    if (removed == 0) {
        return;
    }
    // A font without picks is dropped whole; load_remembered_fonts would skip such a record
    // anyway.
    if (found->picks.isEmpty()) {
        fonts.erase(found);
    }
    save_remembered_fonts(fonts);
}

void clear_remembered_font_replacements() { app_settings().remove(QLatin1String(kMissingFontReplacementsKey)); }

// ---- Display names ----

namespace {

// State behind font_display_names(). An unset built flag means names must be built again; the
// overrides take the place of the font lookups while a ScopedFontDisplayNameLookup lives. The
// English name cache outlasts rebuilds, so a rebuild opens only fonts not yet seen with their
// present styles.
struct DisplayNameState {
    FontDisplayNames names;
    bool built = false;
    std::atomic<bool> connected = false;
    FontEnglishNameLookup lookup_override;
    FontSameFaceTest same_face_override;
    QHash<QString, QString> english_name_cache;
};

DisplayNameState& display_name_state() {
    static DisplayNameState state;
    return state;
}

void invalidate_display_names(bool notify) {
    // Marked stale before the signal, so a receiver that asks for the names at once gets new ones.
    display_name_state().built = false;
    if (notify) {
        emit FontDisplayNamesNotifier::instance()->changed();
    }
}

// Common covers digits, spaces and punctuation, and Inherited covers combining marks; without them
// a name like "Foo 2" would not count as Latin.
bool script_is_latin(QChar::Script script) {
    return script == QChar::Script_Latin || script == QChar::Script_Common || script == QChar::Script_Inherited;
}

QString folded(const QString& text) { return text.simplified().toCaseFolded(); }

// Windows records in a legacy encoding may carry bytes in their UTF-16 units.
QString windows_legacy_text(const QString& text, std::uint16_t encoding) {
    // Encodings 0 and 1 and plain ASCII text pass unchanged. Otherwise each unit is split into
    // high and low byte, zero bytes skipped: 0x4172 gives "Ar" and 0x0041 gives "A". One byte
    // outside printable ASCII empties the whole text, and english_name_answer then drops the
    // record.
    if (encoding < 2 || std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; })) {
        return text;
    }
    QString rebuilt;
    for (const QChar unit : text) {
        for (const int byte : {unit.unicode() > 255 ? unit.unicode() >> 8 : 0, unit.unicode() & 0xFF}) {
            if (byte == 0) {
                continue;
            }
            if (byte < 32 || byte > 126) {
                return {};
            }
            rebuilt.append(QChar(byte));
        }
    }
    return rebuilt;
}

// Opens the first listed style, so that two names of one font are compared by the same face. The
// size of 12 has no effect on the tables read from it.
QRawFont raw_font_for_family(const QString& family) {
    const QStringList styles = QFontDatabase::styles(family);
    const QFont font = QFontDatabase::font(family, styles.isEmpty() ? QString() : styles.front(), 12);
    return QRawFont::fromFont(font, QFontDatabase::Any);
}

// Two families are one face when their "name" and "head" tables agree byte for byte. Missing
// tables don't count as equal, since two fonts lacking them would otherwise pass as twins.
bool same_face_from_fonts(const QString& family, const QString& other) {
    const QRawFont a = raw_font_for_family(family);
    const QRawFont b = raw_font_for_family(other);
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    const QByteArray name = a.fontTable("name");
    const QByteArray head = a.fontTable("head");
    return !name.isEmpty() && !head.isEmpty() && b.fontTable("name") == name && b.fontTable("head") == head;
}

// Latin names are answered without opening a font. Other results are cached, empty ones included,
// under the family and its styles, so a changed style list leads to a new lookup.
QString built_in_english_name(const QString& family) {
    if (font_name_is_latin(family)) {
        return {};
    }
    QHash<QString, QString>& cache = display_name_state().english_name_cache;
    const QString key = family + u'\n' + QFontDatabase::styles(family).join(u'\n');
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QString result;
    const QRawFont raw = raw_font_for_family(family);
    if (raw.isValid()) {
        const EnglishNameAnswer answer = english_name_answer(raw.fontTable("name"), family);
        // A different font handed out for the family has no say in its name.
        if (answer.requested_name_found || same_text_ignoring_case(raw.familyName(), family)) {
            result = answer.english_name;
        }
    }
    cache.insert(key, result);
    return result;
}

}  // namespace

bool stored_show_font_names_in_english() {
    return app_settings().value(QLatin1String(kShowFontNamesInEnglishKey), false).toBool();
}

void set_stored_show_font_names_in_english(bool value) {
    if (value == stored_show_font_names_in_english()) {
        return;
    }
    app_settings().setValue(QLatin1String(kShowFontNamesInEnglishKey), value);
    invalidate_display_names(true);
}

bool font_name_is_latin(const QString& name) {
    for (const char32_t code_point : name.toUcs4()) {
        if (!script_is_latin(QChar::script(code_point))) {
            return false;
        }
    }
    return true;
}

// Picks the best Latin name among the family (1), typographic family (16) and PostScript (6)
// records, one slot for each. Lower ranks win and the first record wins a tie: Windows US English
// 0, other Windows English 1, Macintosh Roman English 2, Unicode 3, the rest 4. It also reports
// whether the table carries the requested name at all.
EnglishNameAnswer english_name_answer(const QByteArray& name_table, const QString& family) {
    struct Slot {
        int rank = 99;
        QString text;
    };
    const QString target = folded(family);
    Slot family_slot;
    Slot typographic_slot;
    Slot postscript_slot;
    bool family_matched = false;
    bool typographic_matched = false;
    for (const OpenTypeNameRecord& record : opentype_name_records(name_table)) {
        if (record.name_id != 1 && record.name_id != 6 && record.name_id != 16) {
            continue;
        }
        // Matching comes before any record is filtered out, because the requested name is often
        // the non-Latin one that is dropped below.
        if (record.name_id == 1 && !family_matched) {
            family_matched = folded(record.value) == target;
        } else if (record.name_id == 16 && !typographic_matched) {
            typographic_matched = folded(record.value) == target;
        }
        int rank = 0;
        QString text = record.value;
        if (record.platform_id == 0) {
            rank = 3;
        } else if (record.platform_id == 1) {
            // Macintosh strings arrive decoded as Latin-1 whatever their encoding, so only ASCII
            // text can be relied on.
            if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 127; })) {
                continue;
            }
            rank = record.encoding_id == 0 && record.language_id == 0 ? 2 : 4;
        } else if (record.platform_id == 3) {
            // The low ten bits hold the primary language, 9 for English: 0x809 & 0x3FF is 9, which
            // gives rank 1.
            rank = record.language_id == 0x409 ? 0 : (record.language_id & 0x3FF) == 9 ? 1 : 4;
            text = windows_legacy_text(text, record.encoding_id);
        } else {
            continue;
        }
        text = text.simplified();
        if (text.isEmpty() || !font_name_is_latin(text)) {
            continue;
        }
        Slot& slot = record.name_id == 1 ? family_slot : record.name_id == 16 ? typographic_slot : postscript_slot;
        if (rank < slot.rank) {
            slot = {rank, text};
        }
    }
    EnglishNameAnswer answer;
    answer.requested_name_found = family_matched || typographic_matched;
    // Stays with the kind of name that was asked for: when only the ID 1 name matched, its English
    // form comes first, otherwise the typographic one does. The PostScript name is the last
    // resort.
    const std::array<const Slot*, 3> order =
        family_matched && !typographic_matched
            ? std::array<const Slot*, 3>{&family_slot, &typographic_slot, &postscript_slot}
            : std::array<const Slot*, 3>{&typographic_slot, &family_slot, &postscript_slot};
    for (const Slot* slot : order) {
        // A name that differs from the requested one only in case is no translation, so the next
        // slot is tried.
        if (slot->rank < 99 && slot->text.toCaseFolded() != target) {
            answer.english_name = slot->text;
            break;
        }
    }
    return answer;
}

QString english_family_name_from_name_table(const QByteArray& name_table, const QString& family) {
    return english_name_answer(name_table, family).english_name;
}

// Reserves all installed names first, so a translated name can't hide a real family, whatever the
// order of the list. A free name becomes the display name. A name that is already installed makes
// the family a twin of that one if same_face confirms it; otherwise the family keeps its own name.
FontDisplayNames FontDisplayNames::build(const QStringList& families, const FontEnglishNameLookup& lookup,
                                         const FontSameFaceTest& same_face) {
    FontDisplayNames names;
    if (!lookup) {
        return names;
    }
    QSet<QString> taken;
    QHash<QString, QString> by_folded;
    for (const QString& family : families) {
        const QString key = family.toCaseFolded();
        taken.insert(key);
        by_folded.insert(key, family);
    }
    for (const QString& family : families) {
        const QString display = lookup(family).simplified();
        if (display.isEmpty() || display == family) {
            continue;
        }
        const QString key = display.toCaseFolded();
        if (!taken.contains(key)) {
            taken.insert(key);
            names.display_by_family_.insert(family, display);
            names.family_by_display_key_.insert(key, family);
            continue;
        }
        const QString installed = by_folded.value(key);
        // Refusing an installed family that is already a twin keeps two families from becoming
        // twins of each other, which would make without_twins drop both.
        if (!installed.isEmpty() && installed != family && !names.twin_of_.contains(installed) && same_face &&
            same_face(family, installed)) {
            names.display_by_family_.insert(family, installed);
            names.twin_of_.insert(family, installed);
            names.twins_[installed].append(family);
        }
    }
    return names;
}

QString FontDisplayNames::display_name(const QString& family) const { return display_by_family_.value(family, family); }

// Ignores case and extra spaces. A name that is no display name comes back unchanged, so family
// names can be passed in too.
QString FontDisplayNames::family_for_display_name(const QString& name) const {
    return family_by_display_key_.value(folded(name), name);
}

bool FontDisplayNames::matches_search(const QString& family, const QString& text) const {
    if (text.isEmpty() || family.contains(text, Qt::CaseInsensitive)) {
        return true;
    }
    if (const auto display = display_by_family_.constFind(family);
        display != display_by_family_.constEnd() && display->contains(text, Qt::CaseInsensitive)) {
        return true;
    }
    // Twins have no row of their own, so a search for a hidden name has to find the row that
    // stands for it.
    const QStringList twins = twins_.value(family);
    return std::any_of(twins.cbegin(), twins.cend(),
                       [&](const QString& twin) { return twin.contains(text, Qt::CaseInsensitive); });
}

QString FontDisplayNames::row_family(const QString& family) const { return twin_of_.value(family, family); }

QStringList FontDisplayNames::without_twins(const QStringList& families) const {
    if (twin_of_.isEmpty()) {
        return families;
    }
    QStringList kept;
    kept.reserve(families.size());
    for (const QString& family : families) {
        if (!twin_of_.contains(family)) {
            kept.append(family);
        }
    }
    return kept;
}

// Sorts by the name shown, ignoring case, with case deciding between equal names. Without any
// display names the given order is returned as it is.
QStringList FontDisplayNames::sorted(const QStringList& families) const {
    if (display_by_family_.isEmpty()) {
        return families;
    }
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(static_cast<std::size_t>(families.size()));
    for (const QString& family : families) {
        pairs.emplace_back(display_name(family), family);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        const int folded_order = a.first.compare(b.first, Qt::CaseInsensitive);
        return folded_order != 0 ? folded_order < 0 : a.first.compare(b.first, Qt::CaseSensitive) < 0;
    });
    QStringList ordered;
    ordered.reserve(families.size());
    for (auto& pair : pairs) {
        ordered.append(std::move(pair.second));
    }
    return ordered;
}

// The reference points into the shared state, whose content the next rebuild replaces, so callers
// shouldn't hold it across font or setting changes. With the setting off the names are empty and
// each family is shown under its own name.
const FontDisplayNames& font_display_names() {
    DisplayNameState& state = display_name_state();
    // The slot only marks the names stale: the framework may hold its font
    // database lock while it signals.
    connect_to_font_database_changes(state.connected, [] { display_name_state().built = false; });
    if (state.built) {
        return state.names;
    }
    state.built = true;
    state.names = FontDisplayNames();
    if (!stored_show_font_names_in_english() || !font_database_ready()) {
        return state.names;
    }
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    if (state.lookup_override) {
        state.names = FontDisplayNames::build(families, state.lookup_override, state.same_face_override);
    } else {
        state.names = FontDisplayNames::build(families, built_in_english_name, same_face_from_fonts);
    }
    return state.names;
}

FontDisplayNamesNotifier* FontDisplayNamesNotifier::instance() {
    // The notifier is created with the application object; the QPointer turns null when the
    // notifier is destroyed, so a later call makes a new one instead of using a dead pointer.
    static QPointer<FontDisplayNamesNotifier> notifier;
    if (!notifier) {
        notifier = new FontDisplayNamesNotifier(QCoreApplication::instance());
    }
    return notifier;
}

ScopedFontDisplayNameLookup::ScopedFontDisplayNameLookup(FontEnglishNameLookup lookup, FontSameFaceTest same_face) {
    display_name_state().lookup_override = std::move(lookup);
    display_name_state().same_face_override = std::move(same_face);
    invalidate_display_names(true);
}

// Goes back to the built-in lookups, not to an earlier override, so two of these objects must not
// overlap.
ScopedFontDisplayNameLookup::~ScopedFontDisplayNameLookup() {
    display_name_state().lookup_override = {};
    display_name_state().same_face_override = {};
    invalidate_display_names(true);
}

}  // namespace velmor::ui
