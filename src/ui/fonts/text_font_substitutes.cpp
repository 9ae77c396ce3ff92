/*
 * Finds the font families of a text layer that this computer lacks or cannot draw, and chooses
 * what to draw instead. The check splits a layer's stored text into runs, looks each family up
 * among the installed ones and probes real faces with the characters that use it. A substitute
 * comes from the built-in table or a default of the same class, then from the family Qt itself
 * resolves to, then from the default text family. Render fonts are built from a family list that
 * ends with such a substitute. Two process-wide caches, each behind its own mutex, are shared by
 * these steps, and neither mutex is held while the font database is queried.
 */
#include "ui/fonts/text_font_substitutes.h"

#include <QFontInfo>
#include <QHash>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <optional>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "formats/psd/photoshop_font_names.h"
#include "ui/fonts/font_database_watch.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_family_match.h"

namespace velmor::ui {

namespace {

constexpr int kProbePixelSize = 32;
constexpr int kFacePointSize = 12;

bool is_placeholder_family(const QString& family) {
    return family.compare(QStringLiteral("PSD Text"), Qt::CaseInsensitive) == 0;
}

// simplified() also collapses inner runs of spaces, so a name stored with doubled or outer blanks
// still matches.
bool is_naskh_arabic(const QString& family) {
    return family.simplified().compare(QStringLiteral("Noto Naskh Arabic"), Qt::CaseInsensitive) == 0;
}

// A name that carries its style counts too: where "Arial Bold" is no family of its own, the second
// lookup can still split it into a family and a face.
bool is_installed(const QString& family) {
    return available_text_family_match(family).has_value() ||
           available_text_family_style_match(family, true).has_value();
}

// Whether one font, resolved to `family`, draws a checkable character of the sample.
bool probe_draws(const QFont& font, const QString& family, const QString& sample) {
    // One raw font per writing system, because the face Qt loads depends on the system and loading
    // it for each character would be wasteful.
    QHash<int, QRawFont> raw_fonts;
    bool checkable = false;
    // The loop sees UTF-16 units, so half of a surrogate pair cannot be looked up and is skipped.
    // A sample made only of such pairs, spaces or control characters leaves nothing to check and
    // counts as drawn.
    for (const QChar unit : sample) {
        if (unit.isSpace() || unit.isSurrogate() || unit.category() == QChar::Other_Control) {
            continue;
        }
        const QFontDatabase::WritingSystem system = writing_system_for_character(unit.unicode());
        auto raw = raw_fonts.find(system);
        if (raw == raw_fonts.end()) {
            raw = raw_fonts.insert(system, QRawFont::fromFont(font, system));
        }
        // A face that cannot be loaded for inspection gets the benefit of the doubt, so it is not
        // reported as unable to draw.
        if (!raw->isValid()) {
            return true;
        }
        checkable = true;
        // Qt may hand back another family that covers the writing system, so the name is compared
        // before the glyph counts. One hit is enough: a Latin-only family passes for a sample of
        // "a" followed by Arabic letters.
        if (writing_system_has_any_family(system) && raw->familyName().compare(family, Qt::CaseInsensitive) == 0 &&
            raw->supportsCharacter(unit)) {
            return true;
        }
    }
    return !checkable;
}

// Collecting the family as missing for the sample would add nothing.
bool adds_nothing(const QString& family, const QString& sample) {
    // With no list for unsupported families, an installed family that cannot draw the sample lands
    // in this list too, so an empty result means usable. Blank and placeholder names also leave it
    // empty.
    QStringList missing;
    append_missing_text_family(missing, family, sample, nullptr);
    return missing.isEmpty();
}

// Matches by case folding or by compact key. The key is ignored when empty, or else unrelated
// names that reduce to nothing would count as duplicates.
bool listed_already(const QStringList& list, const QString& family) {
    const QString key = compact_text_family_key(family);
    for (const QString& entry : list) {
        if (entry.compare(family, Qt::CaseInsensitive) == 0 || (!key.isEmpty() && compact_text_family_key(entry) == key)) {
            return true;
        }
    }
    return false;
}

// The whole text must be one number in range: "12" parses, while "12a", " 12", "+12", an empty
// field and an overflowing value all give nullopt.
std::optional<std::int32_t> parse_int32(const QString& text) {
    const std::string bytes = text.toStdString();
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc() || end != bytes.data() + bytes.size() || bytes.empty()) {
        return std::nullopt;
    }
    return value;
}

QString metadata_text(const Layer& layer, const char* key) {
    const auto& metadata = layer.metadata();
    const auto found = metadata.find(key);
    return found == metadata.end() ? QString() : QString::fromStdString(found->second);
}

// Drops a final "PSMT", or else "MT", from a style carried over from a stored name.
QString without_mt_suffix(QString style) {
    style = style.trimmed();
    // The longer suffix is tested first, because cutting only "MT" from "PSMT" would leave "PS" as
    // a bogus style. "BoldMT" becomes "Bold".
    if (style.endsWith(QLatin1String("PSMT"), Qt::CaseInsensitive)) {
        style.chop(4);
    } else if (style.endsWith(QLatin1String("MT"), Qt::CaseInsensitive)) {
        style.chop(2);
    }
    return style.trimmed();
}

QList<TextFontSubstitute> table_text_font_substitutes(const QString& family, const QString& sample) {
    const QByteArray name = family.trimmed().toUtf8();
    const std::optional<FontSubstituteMatch> match =
        find_font_substitutes(std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                              builtin_font_substitutes());
    if (!match) {
        return {};
    }
    QString style = without_mt_suffix(QString::fromStdString(match->style));
    // "BoldItalic" of a PostScript name is as expressible as "Bold Italic".
    const QString spaced = QString::fromStdString(psd::humanized_postscript_font_name(style.toStdString()));
    // A style is carried to the substitute only when bold and italic flags cannot express it.
    // "Light" is carried, while "BoldItalic" is not, since its spaced form is expressible; the
    // short forms "It" and "BoldIt" are excluded by name.
    const bool carry = !style.isEmpty() && !text_style_is_flag_expressible(style) &&
                       !text_style_is_flag_expressible(spaced) &&
                       style.compare(QLatin1String("It"), Qt::CaseInsensitive) != 0 &&
                       style.compare(QLatin1String("BoldIt"), Qt::CaseInsensitive) != 0;
    const auto installed = [](std::string_view candidate) {
        return available_text_family_match(
                   QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size())))
            .has_value();
    };
    QList<TextFontSubstitute> substitutes;
    for (const FontSubstituteSuggestion& suggestion : rank_font_substitutes(*match->entry, installed)) {
        // The match is taken again here to get the family as the font database spells it, not as
        // the table does.
        const std::optional<QString> installed_family =
            available_text_family_match(QString::fromStdString(suggestion.family));
        if (!installed_family) {
            continue;
        }
        TextFontSubstitute substitute{*installed_family, *installed_family, suggestion.kind, FontClass::Unknown};
        if (carry) {
            const QString styled = *installed_family + u' ' + style;
            // If the styled name exists, say "Arial Light", it becomes the display family while
            // `family` stays "Arial". Otherwise the plain family is offered, and its kind is
            // lowered because the style is lost.
            if (available_text_family_match(styled) || available_text_family_style_match(styled, false)) {
                substitute.display_family = styled;
            } else {
                substitute.kind = FontSubstituteKind::SimilarDesign;
            }
        }
        // The display family is probed rather than the plain one, so a carried style has to be
        // usable as well.
        if (adds_nothing(substitute.display_family, sample)) {
            substitutes.append(substitute);
        }
    }
    // Kinds may have been lowered after the ranking, so the list is sorted again; the stable sort
    // keeps the ranked order within one kind.
    std::stable_sort(substitutes.begin(), substitutes.end(),
                     [](const TextFontSubstitute& a, const TextFontSubstitute& b) { return a.kind < b.kind; });
    return substitutes;
}

// The render substitute per display family; an empty value: none exists.
std::mutex render_substitute_mutex;
std::atomic<bool> render_substitute_connected{false};

// Callers must hold render_substitute_mutex for as long as they use the returned reference.
QHash<QString, QString>& render_substitute_cache() {
    static QHash<QString, QString> cache;
    return cache;
}

// The cache is used only when database changes are being followed. Without that, nothing would
// clear old entries, so the answer is worked out on each call.
QString render_substitute_for_missing_family(const QString& display_family) {
    const bool cached = connect_to_font_database_changes(render_substitute_connected, [] {
        const std::lock_guard lock(render_substitute_mutex);
        render_substitute_cache().clear();
    });
    const QString key = display_family.trimmed().toCaseFolded();
    if (cached) {
        const std::lock_guard lock(render_substitute_mutex);
        if (const auto found = render_substitute_cache().constFind(key); found != render_substitute_cache().constEnd()) {
            return *found;
        }
    }
    // The lock is released during the search, which queries the font database. Two threads may
    // therefore work out the same family at once, and the later insert simply replaces the
    // earlier.
    QString substitute;
    if (!key.isEmpty() && !is_installed(display_family)) {
        // An empty sample makes any installed candidate count as drawing, so the result depends on
        // the family alone and can be cached under its name.
        const QList<TextFontSubstitute> candidates = installed_text_font_substitutes(display_family, QString());
        if (!candidates.isEmpty()) {
            // The plain family is taken, not the display family, because the result goes into a
            // QFont family list, where a name with a style appended need not resolve.
            substitute = candidates.front().family;
        }
    }
    if (cached) {
        const std::lock_guard lock(render_substitute_mutex);
        // An empty answer is stored as well, which spares installed families and those without a
        // substitute a new search.
        render_substitute_cache().insert(key, substitute);
    }
    return substitute;
}

std::mutex covered_mutex;

// Holds only writing systems found to have a family, and is read and written under covered_mutex.
// Negative answers are not kept, so a font installed later is noticed.
QSet<int>& covered_writing_systems() {
    static QSet<int> covered;
    return covered;
}

}  // namespace

QFontDatabase::WritingSystem writing_system_for_character(char32_t character) {
    switch (QChar::script(character)) {
        case QChar::Script_Latin:
            return QFontDatabase::Latin;
        case QChar::Script_Greek:
            return QFontDatabase::Greek;
        case QChar::Script_Cyrillic:
            return QFontDatabase::Cyrillic;
        case QChar::Script_Hebrew:
            return QFontDatabase::Hebrew;
        case QChar::Script_Arabic:
            return QFontDatabase::Arabic;
        case QChar::Script_Devanagari:
            return QFontDatabase::Devanagari;
        case QChar::Script_Thai:
            return QFontDatabase::Thai;
        case QChar::Script_Hangul:
            return QFontDatabase::Korean;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
            return QFontDatabase::Japanese;
        // Han ends up here because Chinese and Japanese share the script, so a character alone
        // does not tell the system. Digits and punctuation, whose script is common, do too.
        default:
            return QFontDatabase::Any;
    }
}

QFontDatabase::WritingSystem fallback_writing_system_for_character(char32_t character) {
    if (QChar::script(character) != QChar::Script_Han || !font_database_ready()) {
        return writing_system_for_character(character);
    }
    // The first system with an installed family wins: with only Traditional Chinese fonts present,
    // a Han character gives TraditionalChinese, and with none of the three it gives Any.
    for (const QFontDatabase::WritingSystem system :
         {QFontDatabase::Japanese, QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese}) {
        if (!QFontDatabase::families(system).isEmpty()) {
            return system;
        }
    }
    return QFontDatabase::Any;
}

bool writing_system_has_any_family(QFontDatabase::WritingSystem writing_system) {
    if (!font_database_ready()) {
        return false;
    }
    {
        // This scope ends the lock before the database is asked; a second lock below records a
        // positive answer.
        const std::lock_guard lock(covered_mutex);
        if (covered_writing_systems().contains(writing_system)) {
            return true;
        }
    }
    if (QFontDatabase::families(writing_system).isEmpty()) {
        return false;
    }
    const std::lock_guard lock(covered_mutex);
    covered_writing_systems().insert(writing_system);
    return true;
}

// Resolves the name to an installed family, probes its default face, and goes through its styles
// one by one only if that fails.
bool text_family_draws_any_of(const QString& family, const QString& sample) {
    const QString trimmed = family.trimmed();
    if (trimmed.isEmpty() || sample.isEmpty() || !font_database_ready()) {
        return true;  // a font that cannot be inspected counts as drawing
    }
    QString resolved = trimmed;
    if (std::optional<QString> match = available_text_family_match(trimmed)) {
        resolved = *match;
    } else if (std::optional<AvailableTextFamilyStyle> face = available_text_family_style_match(trimmed, true)) {
        resolved = face->family;
    }
    // probe_draws compares the loaded face's family with this name, so it has to be the family the
    // platform really draws, not an alias of it.
    if (available_text_family_match(resolved)) {
        resolved = installed_text_family(resolved);
    }
    QFont font;
    font.setFamilies({resolved});
    font.setPixelSize(kProbePixelSize);
    if (probe_draws(font, resolved, sample)) {
        return true;
    }
    // The plain request reaches a single face, and another style of the family may cover
    // characters that face lacks. One style that draws is enough.
    for (const QString& style : QFontDatabase::styles(resolved)) {
        QFont face = QFontDatabase::font(resolved, style, kFacePointSize);
        // QFontDatabase::font takes a point size; setting the pixel size replaces it, so each face
        // is probed at the same size as the default one.
        face.setPixelSize(kProbePixelSize);
        if (probe_draws(face, resolved, sample)) {
            return true;
        }
    }
    return false;
}

// Sorts a family into one of three outcomes: usable and not listed, not installed and added to
// `missing`, or installed but unable to draw the sample. The last goes to `unsupported` when the
// caller passes that list, else to `missing` as well.
void append_missing_text_family(QStringList& missing, const QString& family, const QString& sample,
                                QStringList* unsupported) {
    const QString trimmed = family.trimmed();
    if (trimmed.isEmpty() || is_placeholder_family(trimmed)) {
        return;
    }
    const bool installed = is_installed(trimmed);
    if (installed && text_family_draws_any_of(trimmed, sample)) {
        return;
    }
    QStringList& target = installed && unsupported != nullptr ? *unsupported : missing;
    if (!listed_already(target, trimmed)) {
        target.append(trimmed);
    }
}

// Checks the layer-wide family against the whole text, then each run's family against its own
// part. A run is a tab-separated line with start, length and, as the seventh field, a
// percent-encoded family; lines that are blank, begin with "v" or have fewer fields are skipped.
QStringList missing_text_families_for_psd_raster_preview(const QString& font_family, const QString& runs,
                                                         const QString& text, QStringList* unsupported) {
    QStringList missing;
    append_missing_text_family(missing, font_family, text, unsupported);
    for (const QString& line : runs.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'v')) {
            continue;
        }
        // The untrimmed line is split, because trimming would remove outer tabs and so shift or
        // drop empty fields.
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 7) {
            continue;
        }
        const QString family = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[6].toLatin1()));
        const std::optional<std::int32_t> start = parse_int32(fields[0]);
        const std::optional<std::int32_t> length = parse_int32(fields[1]);
        // If either number fails to parse, the run is checked against the whole text.
        QString part = text;
        if (start && length) {
            // For a text of 10 units, start 8 and length 5 give the last two units, and start 12
            // is clamped to 10 and gives an empty part. A length of zero or less is caught
            // separately, since mid() would take a negative one as "to the end". With an empty
            // part, only a family that is not installed is reported.
            const qsizetype from = std::clamp<qsizetype>(*start, 0, text.size());
            part = *length <= 0 ? QString() : text.mid(from, *length);
        }
        append_missing_text_family(missing, family, part, unsupported);
    }
    return missing;
}

QStringList missing_text_families_for_layer(const Layer& layer) {
    const QString text = metadata_text(layer, "velmor.text");
    // Text of blanks alone has nothing to draw, so its fonts are not reported even when absent.
    if (!layer_is_text(layer) || text.trimmed().isEmpty()) {
        return {};
    }
    // Without a second list, families that are installed but cannot draw their text are returned
    // as missing too.
    return missing_text_families_for_psd_raster_preview(metadata_text(layer, "velmor.text.font"),
                                                        metadata_text(layer, "velmor.text.runs"), text, nullptr);
}

// Same check as missing_text_families_for_layer, but absent families and installed ones that
// cannot draw their text are kept apart.
TextFontProblems text_font_problems_for_layer(const Layer& layer) {
    TextFontProblems problems;
    const QString text = metadata_text(layer, "velmor.text");
    if (!layer_is_text(layer) || text.trimmed().isEmpty()) {
        return problems;
    }
    problems.missing_families =
        missing_text_families_for_psd_raster_preview(metadata_text(layer, "velmor.text.font"),
                                                     metadata_text(layer, "velmor.text.runs"), text,
                                                     &problems.unsupported_families);
    return problems;
}

// Spellings with the same compact key share one replacement key. A name whose compact key is empty
// falls back to its case-folded form, so such names stay distinct.
QString text_font_replacement_key(const QString& family) {
    const QString key = compact_text_family_key(family);
    return key.isEmpty() ? family.trimmed().toCaseFolded() : key;
}

// The table's class takes precedence; the words of the name are judged only when the table has no
// entry.
FontClass text_font_class(const QString& family) {
    const QString trimmed = family.trimmed();
    if (trimmed.isEmpty()) {
        return FontClass::Unknown;
    }
    const std::string name = trimmed.toStdString();
    if (const std::optional<FontSubstituteMatch> match = find_font_substitutes(name, builtin_font_substitutes())) {
        return match->entry->font_class;
    }
    return classify_font_name_words(name);
}

// Puts the table's substitutes first and adds at most one default family of the same class, so a
// family unknown to the table can still get a candidate.
QList<TextFontSubstitute> installed_text_font_substitutes(const QString& family, const QString& sample) {
    QList<TextFontSubstitute> substitutes = table_text_font_substitutes(family, sample);
    const FontClass font_class = text_font_class(family);
    const QString missing_key = text_font_replacement_key(family);
    for (const std::string_view default_family : same_class_default_families(font_class)) {
        const std::optional<QString> installed = available_text_family_match(
            QString::fromUtf8(default_family.data(), static_cast<qsizetype>(default_family.size())));
        // Passes over defaults that are not installed, are the family being replaced, or cannot
        // draw the sample.
        if (!installed || text_font_replacement_key(*installed) == missing_key || !adds_nothing(*installed, sample)) {
            continue;
        }
        const QString key = text_font_replacement_key(*installed);
        // Compares the plain family, so an entry shown as "Arial Light" already covers the default
        // "Arial".
        const bool listed = std::any_of(substitutes.begin(), substitutes.end(), [&](const TextFontSubstitute& s) {
            return text_font_replacement_key(s.family) == key;
        });
        if (!listed) {
            substitutes.append({*installed, *installed, FontSubstituteKind::SimilarDesign, font_class});
        }
        // The first usable default ends the search even if it was already listed; later defaults
        // are not tried in its place.
        break;
    }
    return substitutes;
}

// Returns a usable, blank or placeholder name unchanged. Otherwise it tries the listed
// substitutes, then Qt's own choice, then the default family, and gives back the original name
// when none of them can draw the sample.
QString substituted_text_family(const QString& family, const QString& sample) {
    if (adds_nothing(family, sample)) {
        return family;
    }
    const QList<TextFontSubstitute> substitutes = installed_text_font_substitutes(family, sample);
    if (!substitutes.isEmpty()) {
        return substitutes.front().display_family;
    }
    if (!font_database_ready()) {
        return family;
    }
    const QString trimmed = family.trimmed();
    QFont font;
    font.setFamilies(render_text_families_for_display_family(family));
    // QFontInfo reports the family Qt really picks for the list. Getting the requested name back
    // brings nothing new, as that family has already failed the check above.
    const QString resolved = QFontInfo(font).family().trimmed();
    if (!resolved.isEmpty() && resolved.compare(trimmed, Qt::CaseInsensitive) != 0 &&
        text_family_draws_any_of(resolved, sample)) {
        return resolved;
    }
    const QString fallback = default_text_family();
    if (!fallback.isEmpty() && text_family_draws_any_of(fallback, sample)) {
        return fallback;
    }
    return family;
}

QStringList render_text_families_for_display_family(const QString& display_family) {
    const QString display = canonical_text_display_family(display_family);
    QStringList families;
    if (is_naskh_arabic(display)) {
        // Qt tries the families in order, so Latin letters come from the first and Arabic ones
        // from the second. display_text_family_from_font relies on the Arabic family being at
        // index 1.
        families = {preferred_latin_text_fallback_family(), display};
    } else {
        families = {display};
    }
    const QString substitute = render_substitute_for_missing_family(display);
    if (!substitute.isEmpty()) {
        // The substitute goes last, so the requested name keeps its place in the font and the
        // substitute serves only what the families before it do not supply.
        families.append(substitute);
    }
    return families;
}

QFont render_text_font_for_display_family(const QString& family, int pixel_size, bool bold, bool italic,
                                          int smoothing, const QString& style_name) {
    QFont font;
    font.setFamilies(render_text_families_for_display_family(family));
    // QFont rejects pixel sizes of zero or less, so anything below 2 becomes 1.
    font.setPixelSize(pixel_size < 2 ? 1 : pixel_size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    // A name such as "Arial Bold" that is no family itself is split here, and the list built
    // above, with its substitute, gives way to the real family and its style name.
    if (!available_text_family_match(family)) {
        if (std::optional<AvailableTextFamilyStyle> face = available_text_family_style_match(family, true)) {
            font.setFamilies({face->family});
            if (!face->style.isEmpty()) {
                font.setStyleName(face->style);
            }
        }
    }
    // An explicit style is applied last and so replaces one taken from the family name. It is set
    // in the database's spelling, and ignored if the first family does not offer it.
    const QString style = style_name.trimmed();
    if (!style.isEmpty() && font_database_ready()) {
        const QString first = font.families().isEmpty() ? family : font.families().front();
        for (const QString& candidate : QFontDatabase::styles(first)) {
            if (candidate.compare(style, Qt::CaseInsensitive) == 0) {
                font.setStyleName(candidate);
                break;
            }
        }
    }
    configure_text_font_smoothing(font, smoothing);
    return font;
}

// Zero or less draws hard-edged glyphs, with full hinting to fit stems to whole pixels. Any
// positive value gives antialiased glyphs without hinting, which keeps the outlines' own shapes
// and spacing.
void configure_text_font_smoothing(QFont& font, int smoothing) {
    if (smoothing <= 0) {
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferFullHinting);
    } else {
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
}

QString display_text_family_from_font(const QFont& font) {
    const QStringList families = font.families();
    // Undoes the pairing made by render_text_families_for_display_family: for that list,
    // font.family() would name the Latin family instead of the one the user chose.
    if (families.size() >= 2 && is_naskh_arabic(families[1])) {
        return families[1];
    }
    const QString family = font.family().trimmed();
    return family.isEmpty() ? default_text_family() : family;
}

void ensure_headless_system_fonts_loaded() {}

bool try_register_missing_system_font_family(const QString&) { return false; }

}  // namespace velmor::ui
