#pragma once

// Installed family and style matching: a family, family-and-style, full or
// PostScript name as a text layer, Photoshop document or script stores it
// resolves to a family and face the font database offers; the styles of a
// family are listed and ordered as the Type tool shows them; bold and italic
// faces are known.
//
// Everything comes from the framework's font database. Answers are cached
// process-wide and follow database changes; every function may be called
// from any thread (also before an application object exists, when the
// database answers nothing). No cache lock is held across a database call.
// Nothing reports errors: blank names give the neutral answers.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace velmor::ui {

struct AvailableTextFamilyStyle {
    QString family;
    QString style;  // as the font database spells it; may be empty

    friend bool operator==(const AvailableTextFamilyStyle&, const AvailableTextFamilyStyle&) = default;
};

struct TextStyleSortFacts {
    QString style;
    int weight = -1;  // the database's weight of the face; -1 when unknown
    bool italic = false;
};

// Compared in this order: upright before italic, normal width, then narrower,
// then wider, then lighter before heavier.
struct TextStyleOrderKey {
    int italic = 0;
    int width_rank = 0;
    int weight = 400;

    friend auto operator<=>(const TextStyleOrderKey&, const TextStyleOrderKey&) = default;
};

struct TextStyleFlags {
    bool bold = false;
    bool italic = false;

    friend bool operator==(const TextStyleFlags&, const TextStyleFlags&) = default;
};

// The Latin family drawn in front of Noto Naskh Arabic: the first installed
// of a fixed list, else the application font's family.
[[nodiscard]] QString preferred_latin_text_fallback_family();
[[nodiscard]] bool text_family_uses_photoshop_latin_fallback(const QString& family);

// The installed family a name denotes, by case folding or else by compact
// key, with a foundry suffix removed first.
[[nodiscard]] std::optional<QString> available_text_family_match(const QString& name);
// The family to show and store: the match, the trimmed name, or for a blank
// name the default family.
[[nodiscard]] QString canonical_text_display_family(const QString& name);
[[nodiscard]] QString default_text_family();
// The installed family the platform really draws the name with, else the
// trimmed name.
[[nodiscard]] QString installed_text_family(const QString& name);

// "Family Style" or "Family-Style" where the longest installed family begins
// the name and the rest is one of its styles.
[[nodiscard]] std::optional<AvailableTextFamilyStyle> font_database_family_style_split(const QString& name);
// The platform's lookups, then (with `use_name_tables`) the face-name index.
[[nodiscard]] std::optional<AvailableTextFamilyStyle> platform_installed_family_style_match(const QString& name,
                                                                                            bool use_name_tables);
[[nodiscard]] std::optional<AvailableTextFamilyStyle> available_text_family_style_match(const QString& name,
                                                                                        bool use_name_tables);
[[nodiscard]] QString text_style_query_family(const QString& name);
// A non-blank name that neither an installed family nor a family and style
// of this computer answers.
[[nodiscard]] bool text_family_missing_from_computer(const QString& name);
// The trimmed name as its family words and its style words ("Helvetica Neue
// Bold" gives "Helvetica Neue" and "Bold").
[[nodiscard]] std::pair<QString, QString> missing_text_family_parts(const QString& name);

// The family's styles in Type tool order; "Regular", "Italic", "Bold", "Bold
// Italic" for a family nothing matches.
[[nodiscard]] QStringList available_text_family_styles(const QString& family);
[[nodiscard]] std::vector<TextStyleSortFacts> text_style_sort_facts(const QString& family, const QStringList& styles);
[[nodiscard]] TextStyleOrderKey text_style_order_key(const TextStyleSortFacts& facts);
[[nodiscard]] QStringList text_styles_in_photoshop_order(std::vector<TextStyleSortFacts> facts);
[[nodiscard]] QStringList order_text_family_styles(const QString& family, const QStringList& styles);

// Flags from the words of a style ("SemiBold" is bold, "Demi" is not).
[[nodiscard]] TextStyleFlags text_style_flags_for_name(const QString& style);
// The words' flags, completed from the database's face of that style.
[[nodiscard]] TextStyleFlags text_style_flags_for_style(const QString& family, const QString& style);
// Regular, bold, italic and their pairs: styles that flags alone express.
[[nodiscard]] bool text_style_is_flag_expressible(const QString& style);
// "Bold Italic", "Bold", "Italic" or empty.
[[nodiscard]] QString text_style_name_for_flags(bool bold, bool italic);
[[nodiscard]] bool family_offers_face_axis(const QString& family, bool bold_axis);
// The real face's style for the flags where the family has one, else the
// nearest it has, else empty.
[[nodiscard]] QString real_face_style_name(const QString& family, bool bold, bool italic);

}  // namespace velmor::ui
