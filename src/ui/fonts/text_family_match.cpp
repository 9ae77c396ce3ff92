/*
 * Matches font names from documents and from the user against the installed families and styles,
 * and lists and orders a family's styles. A name is first looked up as a family in a shared index,
 * then split into an installed family and style, then given to the platform's own lookup and,
 * where the caller allows it, to the fonts' name tables. The index, the face matches and the style
 * lists are shared between threads, each behind its own mutex, and are refreshed when the font
 * database reports a change. Style ordering and bold and italic flags combine database facts with
 * words found in the style name.
 */
#include "ui/fonts/text_family_match.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/fonts/font_substitutes.h"
#include "formats/psd/photoshop_font_names.h"
#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/font_face_name_index.h"

namespace velmor::ui {

namespace {

struct WidthWord {
    const char* word;
    int width;
};

// The first word found inside the name wins, so compounds must stand before the plain words they
// contain: with "condensed" first, "semicondensed" would get 75 instead of 87.
constexpr std::array<WidthWord, 24> kTextStyleWidthWords = {{
    {"ultracondensed", 50}, {"ultracompressed", 50}, {"ultranarrow", 50},   {"extracondensed", 62},
    {"extracompressed", 62}, {"extranarrow", 62},    {"semicondensed", 87}, {"semicompressed", 87},
    {"seminarrow", 87},     {"condensed", 75},       {"compressed", 75},    {"narrow", 75},
    {"ultraexpanded", 200}, {"ultraextended", 200},  {"ultrawide", 200},    {"extraexpanded", 150},
    {"extraextended", 150}, {"extrawide", 150},      {"semiexpanded", 112}, {"semiextended", 112},
    {"semiwide", 112},      {"expanded", 125},       {"extended", 125},     {"wide", 125},
}};

struct WeightWord {
    const char* word;
    int weight;
};

// Searched in order like the width words: "semibold" must come before "bold" or it would get 700
// instead of 600, and "demi" comes last so that "demibold" and "demilight" are tried before it.
constexpr std::array<WeightWord, 18> kTextStyleWeightWords = {{
    {"extrablack", 950}, {"ultrablack", 950}, {"extralight", 200}, {"ultralight", 200}, {"extrabold", 800},
    {"ultrabold", 800},  {"semibold", 600},   {"demibold", 600},   {"semilight", 350},  {"demilight", 350},
    {"hairline", 100},   {"thin", 100},       {"light", 300},      {"medium", 500},     {"bold", 700},
    {"black", 900},      {"heavy", 900},      {"demi", 600},
}};

// In order of preference; the first installed one is used.
constexpr std::array<const char*, 7> kPreferredLatinFallbacks = {
    "Adobe Arabic", "Adobe Clean Serif", "Minion Pro", "Times New Roman", "Georgia", "Noto Serif", "Arial"};

QString without_foundry_trimmed(const QString& name) { return font_family_without_foundry(name.trimmed()).trimmed(); }

// --- The index of installed families ---

struct AvailableTextFamilyIndex {
    QStringList families;
    QStringList names;
    // Both maps lead to the installed spelling. If two names fold to the same text the later one
    // stays in this map, while by_compact_key keeps the first name for its key.
    QHash<QString, QString> by_folded_name;
    QHash<QString, QString> by_compact_key;
};

std::mutex index_mutex;
// Counts the font database's changes once they are watched: an index built
// at the current count needs no new list of families.
std::atomic<bool> index_watch_connected{false};
// Atomic because the change handler raises it without taking index_mutex.
std::atomic<unsigned> index_database_changes{0};

AvailableTextFamilyIndex& family_index() {
    static AvailableTextFamilyIndex index;
    return index;
}

// Where the index was built at `changes` while watched, it stays current.
std::optional<unsigned> index_built_at;

std::optional<QString> family_in_index(const AvailableTextFamilyIndex& index, const QString& base);

std::optional<QString> indexed_text_family_match(const QString& base) {
    const bool watched = connect_to_font_database_changes(
        index_watch_connected, [] { index_database_changes.fetch_add(1, std::memory_order_acq_rel); });
    // Read before the families are listed. If the database changes during the listing, say from 4
    // to 5, the index is stamped 4 and the next lookup lists the families again.
    const unsigned changes = index_database_changes.load(std::memory_order_acquire);
    if (watched) {
        const std::lock_guard lock(index_mutex);
        if (index_built_at == changes) {
            return family_in_index(family_index(), base);
        }
    }
    // The database is asked without the lock held.
    const QStringList families = QFontDatabase::families();
    const std::lock_guard lock(index_mutex);
    AvailableTextFamilyIndex& index = family_index();
    if (watched) {
        index_built_at = changes;
    } else {
        // Without a watch nothing would report a change, so the stamp is cleared and the index is
        // checked against a fresh list on each such call.
        index_built_at.reset();
    }
    // An unchanged list keeps the existing maps and only the stamp above moves on. The test for
    // empty names covers the first build.
    if (index.names.isEmpty() || index.families != families) {
        index = AvailableTextFamilyIndex{};
        index.families = families;
        index.names = font_families_without_foundries(families);
        index.by_folded_name.reserve(index.names.size());
        index.by_compact_key.reserve(index.names.size());
        for (const QString& name : std::as_const(index.names)) {
            index.by_folded_name.insert(name.toCaseFolded(), name);
            const QString key = compact_text_family_key(name);
            if (!key.isEmpty() && !index.by_compact_key.contains(key)) {
                index.by_compact_key.insert(key, name);
            }
        }
    }
    return family_in_index(index, base);
}

// The case-folded name is tried before the looser compact key, so a family with the exact spelling
// beats one that merely shares its key. The caller holds index_mutex and passes a base without its
// foundry, as the indexed names have none.
std::optional<QString> family_in_index(const AvailableTextFamilyIndex& index, const QString& base) {
    if (const auto found = index.by_folded_name.constFind(base.toCaseFolded()); found != index.by_folded_name.constEnd()) {
        return *found;
    }
    const QString key = compact_text_family_key(base);
    if (!key.isEmpty()) {
        if (const auto found = index.by_compact_key.constFind(key); found != index.by_compact_key.constEnd()) {
            return *found;
        }
    }
    return std::nullopt;
}

// --- Caches emptied on font database changes ---

using FaceMatchCache = QHash<QString, std::optional<AvailableTextFamilyStyle>>;

// Guards face_match_cache. The change handler takes it too, so it is held only to read, store or
// clear, not during the font lookups.
std::mutex face_match_mutex;
std::atomic<bool> face_match_connected{false};

FaceMatchCache& face_match_cache() {
    static FaceMatchCache cache;
    return cache;
}

std::mutex style_list_mutex;
std::atomic<bool> style_list_connected{false};

QHash<QString, QStringList>& style_list_cache() {
    static QHash<QString, QStringList> cache;
    return cache;
}

// Finds a style regardless of case and returns the database's own spelling, so "bold italic" comes
// back as "Bold Italic" where the family lists it that way.
std::optional<QString> database_style_named(const QString& family, const QString& style) {
    if (!font_database_ready()) {
        return std::nullopt;
    }
    for (const QString& candidate : QFontDatabase::styles(family)) {
        if (candidate.compare(style, Qt::CaseInsensitive) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool list_contains_ci(const QStringList& list, const QString& text) { return list.contains(text, Qt::CaseInsensitive); }

// Puts normal width first, then condensed widths from the nearest to the narrowest, then expanded
// ones: 100 gives 0, 87 gives 13, 50 gives 50, 112 gives 112 and 200 gives 200. With the widths in
// the table, each condensed rank stays below each expanded one.
int width_rank(int width) {
    if (width == 100) {
        return 0;
    }
    return width < 100 ? 100 - width : width;
}

}  // namespace

QString preferred_latin_text_fallback_family() {
    if (!font_database_ready()) {
        return {};
    }
    const QStringList installed = font_families_without_foundries(QFontDatabase::families());
    for (const char* family : kPreferredLatinFallbacks) {
        if (list_contains_ci(installed, QString::fromLatin1(family))) {
            return QString::fromLatin1(family);
        }
    }
    return font_database_ready() ? QGuiApplication::font().family() : QString();
}

// Stray and repeated spaces and letter case are ignored, but the whole name must match.
bool text_family_uses_photoshop_latin_fallback(const QString& family) {
    return family.simplified().compare(QStringLiteral("Noto Naskh Arabic"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> available_text_family_match(const QString& name) {
    const QString base = without_foundry_trimmed(name);
    if (base.isEmpty() || !font_database_ready()) {
        return std::nullopt;
    }
    return indexed_text_family_match(base);
}

// Gives the installed spelling of a family. A family that is not installed keeps its trimmed name,
// so the caller can still show it, and a blank name becomes the default family.
QString canonical_text_display_family(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return default_text_family();
    }
    return available_text_family_match(trimmed).value_or(trimmed);
}

QString default_text_family() {
    return installed_text_family(font_database_ready() ? QGuiApplication::font().family() : QString());
}

QString installed_text_family(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return name;
    }
    if (font_database_ready()) {
        // QFontInfo tells which family Qt really uses for the name, which resolves aliases. For a
        // family that is not installed that is Qt's substitute, so the answer may be another
        // family and cannot serve as a test for a missing one.
        QFont font;
        font.setFamilies({trimmed});
        if (std::optional<QString> real = available_text_family_match(QFontInfo(font).family())) {
            return *real;
        }
    }
    return available_text_family_match(trimmed).value_or(trimmed);
}

// Splits a name such as "Arial-Bold" at a family the database knows, and accepts the split only if
// that family lists the rest as a style. The longest such family wins: "Noto Sans Mono Bold"
// becomes "Noto Sans Mono" and "Bold" even if "Noto Sans" also had a style "Mono Bold".
std::optional<AvailableTextFamilyStyle> font_database_family_style_split(const QString& name) {
    if (!font_database_ready()) {
        return std::nullopt;
    }
    std::optional<AvailableTextFamilyStyle> best;
    qsizetype best_length = -1;
    for (const QString& family : font_families_without_foundries(QFontDatabase::families())) {
        // The family must be strictly shorter than the name: this leaves room for a style and
        // keeps the read of the character after it in range.
        if (family.isEmpty() || family.size() >= name.size() || !name.startsWith(family, Qt::CaseInsensitive)) {
            continue;
        }
        const QChar next = name.at(family.size());
        if (next != u'-' && next != u' ') {
            continue;
        }
        // Tested before the styles are listed, so a family that could not win costs no database
        // query.
        if (best && best_length >= family.size()) {
            continue;
        }
        const QString rest = name.mid(family.size() + 1).trimmed();
        if (rest.isEmpty()) {
            continue;
        }
        if (std::optional<QString> style = database_style_named(family, rest)) {
            best = AvailableTextFamilyStyle{family, *style};
            best_length = family.size();
        }
    }
    return best;
}

std::optional<AvailableTextFamilyStyle> platform_installed_family_style_match(const QString& name,
                                                                              bool use_name_tables) {
    const bool cached = connect_to_font_database_changes(face_match_connected, [] {
        const std::lock_guard lock(face_match_mutex);
        face_match_cache().clear();
    });
    // The two modes get separate entries; otherwise a miss found without the name tables would
    // also be returned to callers that allow them.
    const QString key = name.toCaseFolded() + (use_name_tables ? QStringLiteral("|names") : QString());
    if (cached) {
        const std::lock_guard lock(face_match_mutex);
        if (const auto found = face_match_cache().constFind(key); found != face_match_cache().constEnd()) {
            return *found;
        }
    }
    std::optional<AvailableTextFamilyStyle> result;
    const QByteArray utf8 = name.toUtf8();
    if (std::optional<psd::ResolvedPhotoshopFont> platform = psd::installed_font_for_name(utf8.toStdString())) {
        const QString platform_family = QString::fromStdString(platform->family).trimmed();
        QString style = QString::fromStdString(platform->style).trimmed();
        // The platform's family name may not be one the database lists. It is tried as a family,
        // then as a family joined to a style, and last through the other family names the platform
        // knows for the font.
        std::optional<QString> family = available_text_family_match(platform_family);
        if (!family) {
            if (std::optional<AvailableTextFamilyStyle> split = font_database_family_style_split(platform_family)) {
                family = split->family;
                // A style reported by the platform takes precedence over the one split from the
                // family name.
                if (style.isEmpty()) {
                    style = split->style;
                }
            }
        }
        if (!family) {
            for (const std::string& candidate : psd::installed_font_family_names(utf8.toStdString())) {
                if ((family = available_text_family_match(QString::fromStdString(candidate)))) {
                    break;
                }
            }
        }
        if (family) {
            if (style.isEmpty()) {
                style = text_style_name_for_flags(platform->bold, platform->italic);
            }
            // The family is kept even if the database does not list the style; the style is then
            // empty.
            result = AvailableTextFamilyStyle{*family, database_style_named(*family, style).value_or(QString())};
        }
    }
    // The name tables are the last resort, searched only if the platform's answer led to no
    // installed family.
    if (!result && use_name_tables) {
        if (std::optional<FontFaceNameMatch> face = font_face_for_name_table_name(name)) {
            result = AvailableTextFamilyStyle{face->family, face->style};
        }
    }
    if (cached) {
        const std::lock_guard lock(face_match_mutex);
        // Misses are stored as well, so a name with no match is not searched for again until the
        // database changes.
        face_match_cache().insert(key, result);
    }
    return result;
}

std::optional<AvailableTextFamilyStyle> available_text_family_style_match(const QString& name,
                                                                          bool use_name_tables) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    if (std::optional<AvailableTextFamilyStyle> split = font_database_family_style_split(trimmed)) {
        return split;
    }
    return platform_installed_family_style_match(trimmed, use_name_tables);
}

// A name counts as missing only after the family index, the split, the platform and the name
// tables have all failed. A blank name is not missing.
bool text_family_missing_from_computer(const QString& name) {
    if (name.trimmed().isEmpty()) {
        return false;
    }
    return !available_text_family_match(name) && !available_text_family_style_match(name, true);
}

// Splits by the text alone, without asking the font database, since the family is not expected
// there. The UTF-8 bytes stay in a local because the string_view points into them.
std::pair<QString, QString> missing_text_family_parts(const QString& name) {
    const QByteArray utf8 = name.trimmed().toUtf8();
    const FontFamilyAndStyle split = split_font_family_and_style(std::string_view(utf8.constData(), utf8.size()));
    return {QString::fromStdString(split.family), QString::fromStdString(split.style)};
}

// The database lists styles by family, but a display name may be a family joined to a style. Such
// a name is replaced by the family of the face it matches; a name that matches nothing is returned
// as it is.
QString text_style_query_family(const QString& name) {
    const QString display = canonical_text_display_family(name);
    if (available_text_family_match(display)) {
        return display;
    }
    if (std::optional<AvailableTextFamilyStyle> face = available_text_family_style_match(display, true)) {
        return face->family;
    }
    return display;
}

QStringList available_text_family_styles(const QString& family) {
    const bool cached = connect_to_font_database_changes(style_list_connected, [] {
        const std::lock_guard lock(style_list_mutex);
        style_list_cache().clear();
    });
    const QString display = canonical_text_display_family(family);
    const QString key = display.toCaseFolded();
    if (cached) {
        // Held only to read and to store: the database may emit its change
        // signal, whose handler takes this mutex, while holding its own lock.
        const std::lock_guard lock(style_list_mutex);
        if (const auto found = style_list_cache().constFind(key); found != style_list_cache().constEnd()) {
            return *found;
        }
    }
    QStringList styles;
    if (!available_text_family_match(display) && !available_text_family_style_match(display, true)) {
        // A missing family gets these four styles, so it can still be given bold and italic. The
        // list is cached like a real one and dropped when the database changes.
        styles = {QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                  QStringLiteral("Bold Italic")};
    } else {
        const QString query = text_style_query_family(display);
        styles = QFontDatabase::styles(query);
        constexpr std::array<std::pair<int, bool>, 4> kRequests = {{{400, false}, {700, false}, {400, true}, {700, true}}};
        // Adds styles the platform draws for the four basic requests but the database does not
        // list.
        for (const auto& [weight, italic] : kRequests) {
            QFont font(query);
            font.setWeight(static_cast<QFont::Weight>(weight));
            font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
            const QRawFont raw = QRawFont::fromFont(font);
            // A different family name means the platform substituted another font, whose style
            // must not be listed here.
            if (raw.familyName().compare(query, Qt::CaseInsensitive) != 0) {
                continue;
            }
            const QString style = raw.styleName().trimmed();
            if (!style.isEmpty() && !list_contains_ci(styles, style)) {
                styles.append(style);
            }
        }
        for (const QString& style : QFontDatabase::styles(query)) {
            if (!list_contains_ci(styles, style)) {
                styles.append(style);
            }
        }
        styles = text_styles_in_photoshop_order(text_style_sort_facts(query, styles));
    }
    if (cached) {
        const std::lock_guard lock(style_list_mutex);
        style_list_cache().insert(key, styles);
    }
    return styles;
}

std::vector<TextStyleSortFacts> text_style_sort_facts(const QString& family, const QStringList& styles) {
    std::vector<TextStyleSortFacts> facts;
    facts.reserve(static_cast<std::size_t>(styles.size()));
    for (const QString& style : styles) {
        if (family.isEmpty() || !font_database_ready()) {
            // A weight of -1 means unknown and makes text_style_order_key read the weight from the
            // style name.
            facts.push_back({style, -1, false});
        } else {
            facts.push_back({style, QFontDatabase::weight(family, style), QFontDatabase::italic(family, style)});
        }
    }
    return facts;
}

// Builds the sort key from the style name without spaces, hyphens and underscores, so
// "Semi-Condensed" and "Semi Condensed" give the same key. A weight from the database takes
// precedence over words in the name; with neither, the weight is 400.
TextStyleOrderKey text_style_order_key(const TextStyleSortFacts& facts) {
    QString name = facts.style.toCaseFolded();
    name.remove(u' ');
    name.remove(u'-');
    name.remove(u'_');
    TextStyleOrderKey key;
    key.italic = facts.italic || name.contains(QLatin1String("italic")) || name.contains(QLatin1String("oblique"));
    int width = 100;
    for (const WidthWord& word : kTextStyleWidthWords) {
        const qsizetype at = name.indexOf(QLatin1String(word.word));
        if (at >= 0) {
            width = word.width;
            // Cutting the width word out joins what stood on either side: "Demi Condensed Bold" is
            // left as "demibold" and gets 600, where "demicondensedbold" would match "bold" and
            // get 700.
            name.remove(at, static_cast<qsizetype>(std::strlen(word.word)));
            break;
        }
    }
    key.width_rank = width_rank(width);
    if (facts.weight >= 1) {
        key.weight = facts.weight;
    } else {
        key.weight = 400;
        for (const WeightWord& word : kTextStyleWeightWords) {
            if (name.contains(QLatin1String(word.word))) {
                key.weight = word.weight;
                break;
            }
        }
    }
    return key;
}

QStringList text_styles_in_photoshop_order(std::vector<TextStyleSortFacts> facts) {
    std::vector<std::pair<TextStyleOrderKey, QString>> keyed;
    keyed.reserve(facts.size());
    for (TextStyleSortFacts& fact : facts) {
        // The style can be moved in the same call because std::move is only a cast; the text is
        // taken when the pair is built, after the key has been computed.
        keyed.emplace_back(text_style_order_key(fact), std::move(fact.style));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        // Equal keys are ordered by name without regard to case, then by case, so the result does
        // not depend on the input order of differing names.
        const int folded = a.second.compare(b.second, Qt::CaseInsensitive);
        if (folded != 0) {
            return folded < 0;
        }
        return a.second.compare(b.second, Qt::CaseSensitive) < 0;
    });
    QStringList ordered;
    for (auto& [key, style] : keyed) {
        ordered.append(std::move(style));
    }
    return ordered;
}

QStringList order_text_family_styles(const QString& family, const QStringList& styles) {
    return text_styles_in_photoshop_order(text_style_sort_facts(text_style_query_family(family), styles));
}

TextStyleFlags text_style_flags_for_name(const QString& style) {
    const QString folded = style.trimmed().toCaseFolded();
    TextStyleFlags flags;
    // Words are matched anywhere in the name, so "Semibold" and "Extrabold" also set bold, while
    // "Medium" does not.
    flags.bold = folded.contains(QLatin1String("bold")) || folded.contains(QLatin1String("black")) ||
                 folded.contains(QLatin1String("heavy"));
    flags.italic = folded.contains(QLatin1String("italic")) || folded.contains(QLatin1String("oblique"));
    return flags;
}

// The database can only add a flag the style name does not show, not clear one the name has set.
// It is skipped when the style is blank or both flags are already set.
TextStyleFlags text_style_flags_for_style(const QString& family, const QString& style) {
    TextStyleFlags flags = text_style_flags_for_name(style);
    const QString trimmed = style.trimmed();
    if (trimmed.isEmpty() || (flags.bold && flags.italic)) {
        return flags;
    }
    const QString query = text_style_query_family(family);
    if (std::optional<QString> face = database_style_named(query, trimmed)) {
        flags.bold = flags.bold || QFontDatabase::bold(query, *face);
        flags.italic = flags.italic || QFontDatabase::italic(query, *face);
    }
    return flags;
}

// Compares the whole name, not parts of it: "Bold Oblique" qualifies, but "Semibold" and "Light"
// do not, as flags alone would lose their weight.
bool text_style_is_flag_expressible(const QString& style) {
    static const QStringList expressible = {"regular", "normal",      "plain",       "roman",       "bold",
                                            "italic",  "oblique",     "bold italic", "italic bold", "bold oblique"};
    return expressible.contains(style.trimmed().toCaseFolded());
}

QString text_style_name_for_flags(bool bold, bool italic) {
    if (bold && italic) {
        return QStringLiteral("Bold Italic");
    }
    if (bold) {
        return QStringLiteral("Bold");
    }
    return italic ? QStringLiteral("Italic") : QString();
}

bool family_offers_face_axis(const QString& family, bool bold_axis) {
    for (const QString& style : available_text_family_styles(family)) {
        const TextStyleFlags flags = text_style_flags_for_style(family, style);
        if (bold_axis ? flags.bold : flags.italic) {
            return true;
        }
    }
    return false;
}

// Drops a requested flag the family has no style for: bold italic asked of a family with only
// Regular and Bold gives "Bold". An empty result means the regular face.
QString real_face_style_name(const QString& family, bool bold, bool italic) {
    if (!bold && !italic) {
        return {};
    }
    const bool has_italic = italic && family_offers_face_axis(family, false);
    const bool has_bold = bold && family_offers_face_axis(family, true);
    return text_style_name_for_flags(has_bold, has_italic);
}

}  // namespace velmor::ui
