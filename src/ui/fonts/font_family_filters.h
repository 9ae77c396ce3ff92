#pragma once

// What the font picker filters and orders families by: the style filters and
// their tokens, the writing-system tokens, the recent and favourite families
// kept in the preferences, the process-wide style index with its cache file,
// the replacements remembered for missing families, and the display names
// under which families show when English names are asked for. GUI thread
// only, unless a function says otherwise.

#include <QByteArray>
#include <QFontDatabase>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/fonts/font_substitutes.h"

namespace velmor::ui {

// ---- Style filters and writing systems ----

enum class FontStyleFilter : std::uint8_t {
    All = 0,
    Serif = 1,
    SansSerif = 2,
    SlabSerif = 3,
    Script = 4,
    Decorative = 5,
    Symbol = 6,
    Monospace = 7,
    Variable = 8,
    Other = 9,
};

inline constexpr std::array<FontStyleFilter, 10> kStyleFilters = {
    FontStyleFilter::All,      FontStyleFilter::Serif,      FontStyleFilter::SansSerif, FontStyleFilter::SlabSerif,
    FontStyleFilter::Script,   FontStyleFilter::Decorative, FontStyleFilter::Symbol,    FontStyleFilter::Monospace,
    FontStyleFilter::Variable, FontStyleFilter::Other,
};

[[nodiscard]] std::span<const FontStyleFilter> font_style_filters();
// Values outside 1 to 9 give "all".
[[nodiscard]] QString font_style_filter_token(FontStyleFilter filter);
// Exact and case-sensitive; anything else gives `All`.
[[nodiscard]] FontStyleFilter font_style_filter_from_token(const QString& token);
// Every filter but `All` and `Monospace` needs the style index.
[[nodiscard]] bool font_style_filter_reads_tables(FontStyleFilter filter);

// "all" for Any, else the enumerator's name ("Latin", "Cyrillic", ...).
[[nodiscard]] QString writing_system_token(QFontDatabase::WritingSystem system);
// None for "", "all", "Any" and unknown names.
[[nodiscard]] std::optional<QFontDatabase::WritingSystem> writing_system_from_token(const QString& token);

// ---- Recent and favourite families ----

inline constexpr auto kFontPickerRecentFamiliesKey = "ui/textFontPickerRecentFamilies";
inline constexpr auto kFontPickerFavoriteFamiliesKey = "ui/textFontPickerFavoriteFamilies";
inline constexpr int kMaxRecentFontFamilies = 8;

// Most recent first, at most 8.
[[nodiscard]] QStringList stored_recent_font_families();
// Moves the family (without foundry) to the front; blank names do nothing.
void record_recent_font_family(const QString& name);
void remove_recent_font_family(const QString& name);
// In the order they were starred.
[[nodiscard]] QStringList stored_favorite_font_families();
// Answers the flag, or false for a blank name; writes only on a change.
bool set_favorite_font_family(const QString& name, bool favorite);

// ---- Style index ----

struct FontFamilyTraits {
    FontStyleCategory category = FontStyleCategory::None;
    bool variable = false;  // the default face has a non-empty "fvar" table

    friend bool operator==(FontFamilyTraits, FontFamilyTraits) = default;
};

// Classifies each installed family once from its "OS/2" and "fvar" tables and
// remembers the answers between runs in "font-style-cache.txt" of the
// application-local data folder. An answer read from the file is trusted
// once the family's style names are the same as when it was classified.
class FontStyleIndex {
public:
    struct Entry {
        FontFamilyTraits traits;
        QString signature;      // the family's style names joined by "|"
        bool verified = false;  // signature compared in this run
    };

    // The program uses the one instance; tests make their own.
    FontStyleIndex() = default;

    static FontStyleIndex& instance();
    [[nodiscard]] static QString cache_path();

    void load();
    [[nodiscard]] std::optional<FontFamilyTraits> cached(const QString& family);
    FontFamilyTraits classify(const QString& family);
    [[nodiscard]] bool fixed_pitch(const QString& family);
    [[nodiscard]] bool matches(FontStyleFilter filter, const QString& family, FontFamilyTraits traits);
    void save();
    void clear();

private:
    QHash<QString, Entry> entries_;
    QHash<QString, bool> fixed_pitch_cache_;
    bool loaded_ = false;
    bool dirty_ = false;
};

// ---- Remembered replacements of missing families ----

inline constexpr auto kMissingFontReplacementsKey = "text/missingFontReplacements";

struct RememberedFontReplacement {
    QString family;
    int count = 1;  // stops at 2147483647

    friend bool operator==(const RememberedFontReplacement&, const RememberedFontReplacement&) = default;
};

// Most recently chosen first.
[[nodiscard]] QList<RememberedFontReplacement> remembered_font_replacements(const QString& missing_family);
// Most often chosen first; among equals, most recently chosen first.
[[nodiscard]] QList<RememberedFontReplacement> remembered_font_replacements_by_count(const QString& missing_family);
void record_font_replacement(const QString& missing_family, const QString& replacement);
void forget_font_replacement(const QString& missing_family, const QString& replacement);
void clear_remembered_font_replacements();

// ---- Display names ----

inline constexpr auto kShowFontNamesInEnglishKey = "ui/showFontNamesInEnglish";

[[nodiscard]] bool stored_show_font_names_in_english();
// Invalidates the display names and tells the notifier, on a change only.
void set_stored_show_font_names_in_english(bool value);

struct EnglishNameAnswer {
    bool requested_name_found = false;  // a family record equals the requested name
    QString english_name;
};

// Every code point of Latin, Common or Inherited script (true for "").
[[nodiscard]] bool font_name_is_latin(const QString& name);
[[nodiscard]] EnglishNameAnswer english_name_answer(const QByteArray& name_table, const QString& family);
[[nodiscard]] QString english_family_name_from_name_table(const QByteArray& name_table, const QString& family);

using FontEnglishNameLookup = std::function<QString(const QString& family)>;
using FontSameFaceTest = std::function<bool(const QString& family, const QString& other)>;

// Installed families and the names they show under; an empty instance shows
// every family under its own name.
class FontDisplayNames {
public:
    [[nodiscard]] static FontDisplayNames build(const QStringList& families, const FontEnglishNameLookup& lookup,
                                                const FontSameFaceTest& same_face);

    [[nodiscard]] QString display_name(const QString& family) const;
    // Whitespace and case do not matter; a name that is no display name comes back.
    [[nodiscard]] QString family_for_display_name(const QString& name) const;
    [[nodiscard]] bool matches_search(const QString& family, const QString& text) const;
    [[nodiscard]] QString row_family(const QString& family) const;
    [[nodiscard]] QStringList without_twins(const QStringList& families) const;
    // By display name, case-insensitively first; unchanged when nothing has a display name.
    [[nodiscard]] QStringList sorted(const QStringList& families) const;

private:
    QHash<QString, QString> display_by_family_;
    QHash<QString, QString> family_by_display_key_;
    QHash<QString, QString> twin_of_;
    QHash<QString, QStringList> twins_;
};

// The display names of the installed families, rebuilt on demand after the
// fonts, the preference or a lookup scope changed.
[[nodiscard]] const FontDisplayNames& font_display_names();

// Tells the views that the display names changed (by the preference or a
// lookup scope; a font change only invalidates).
class FontDisplayNamesNotifier : public QObject {
    Q_OBJECT

public:
    static FontDisplayNamesNotifier* instance();

signals:
    void changed();

private:
    explicit FontDisplayNamesNotifier(QObject* parent) : QObject(parent) {}
};

// Replaces the English-name lookup and the same-face test while it lives;
// scopes do not nest: the end of any scope brings back the built-in lookup.
class ScopedFontDisplayNameLookup {
public:
    ScopedFontDisplayNameLookup(FontEnglishNameLookup lookup, FontSameFaceTest same_face);
    ~ScopedFontDisplayNameLookup();
    ScopedFontDisplayNameLookup(const ScopedFontDisplayNameLookup&) = delete;
    ScopedFontDisplayNameLookup& operator=(const ScopedFontDisplayNameLookup&) = delete;
};

}  // namespace velmor::ui
