#pragma once

// What the rich-text formats of a text document have no slot for lives in
// user properties of those formats; this fixes their ids, the character
// settings kept on a character format with their text form, and the
// paragraph alignment names that layer metadata, scripts and the Paragraph
// controls use. Nothing here throws: out-of-range values fold to neutral
// ones and unknown names leave a paragraph as it is.

#include <QColor>
#include <QString>
#include <QTextFormat>
#include <Qt>

#include <optional>

class QTextBlockFormat;
class QTextCharFormat;

namespace velmor::ui {

inline constexpr int kTextDisplayFamilyProperty = QTextFormat::UserProperty + 31;
inline constexpr int kTextLeadingProperty = QTextFormat::UserProperty + 32;
inline constexpr int kTextAutoLeadingProperty = QTextFormat::UserProperty + 33;
inline constexpr int kTextTrackingProperty = QTextFormat::UserProperty + 34;
inline constexpr int kTextExactSizeProperty = QTextFormat::UserProperty + 35;
inline constexpr int kParagraphAutoLeadingProperty = QTextFormat::UserProperty + 36;
inline constexpr int kTextHorizontalScaleProperty = QTextFormat::UserProperty + 37;
inline constexpr int kTextVerticalScaleProperty = QTextFormat::UserProperty + 38;
inline constexpr int kTextFauxBoldProperty = QTextFormat::UserProperty + 39;
inline constexpr int kTextStyleNameProperty = QTextFormat::UserProperty + 40;
inline constexpr int kTextFauxItalicProperty = QTextFormat::UserProperty + 41;
inline constexpr int kTextRotateRomanProperty = QTextFormat::UserProperty + 42;
inline constexpr int kTextBaselineShiftProperty = QTextFormat::UserProperty + 43;
inline constexpr int kTextCapsProperty = QTextFormat::UserProperty + 44;
inline constexpr int kTextPositionProperty = QTextFormat::UserProperty + 45;
inline constexpr int kTextUnderlineProperty = QTextFormat::UserProperty + 46;
inline constexpr int kTextStrikethroughProperty = QTextFormat::UserProperty + 47;
inline constexpr int kTextOrdinalsProperty = QTextFormat::UserProperty + 48;
inline constexpr int kTextFractionsProperty = QTextFormat::UserProperty + 49;
inline constexpr int kTextRenderFeaturesProperty = QTextFormat::UserProperty + 50;
inline constexpr int kTextRenderLetterSpacingProperty = QTextFormat::UserProperty + 51;
inline constexpr int kParagraphLastLineProperty = QTextFormat::UserProperty + 52;
inline constexpr int kTextNoLigaturesProperty = QTextFormat::UserProperty + 53;
inline constexpr int kTextContextualAlternatesProperty = QTextFormat::UserProperty + 54;
inline constexpr int kTextDiscretionaryLigaturesProperty = QTextFormat::UserProperty + 55;
inline constexpr int kTextSwashProperty = QTextFormat::UserProperty + 56;
inline constexpr int kTextStylisticAlternatesProperty = QTextFormat::UserProperty + 57;
inline constexpr int kTextTitlingAlternatesProperty = QTextFormat::UserProperty + 58;
inline constexpr int kParagraphJustifyLastLineProperty = QTextFormat::UserProperty + 59;
inline constexpr int kTextLanguageProperty = QTextFormat::UserProperty + 60;
inline constexpr int kTextExtraCharacterStylesProperty = QTextFormat::UserProperty + 61;
inline constexpr int kParagraphRunSettingsProperty = QTextFormat::UserProperty + 62;
inline constexpr int kTextRenderFamiliesProperty = QTextFormat::UserProperty + 63;
inline constexpr int kTextFormatZoomProperty = QTextFormat::UserProperty + 64;
inline constexpr int kProgrammaticEditSerialProperty = QTextFormat::UserProperty + 65;

struct TextCharacterStyles {
    int caps = 0;      // 1 small caps, 2 all caps, anything else normal
    int position = 0;  // 1 superscript, 2 subscript, anything else normal
    bool underline = false;
    bool strikethrough = false;
    bool ordinals = false;
    bool fractions = false;
    bool ligatures = true;
    bool contextual_alternates = false;
    bool discretionary_ligatures = false;
    bool swash = false;
    bool stylistic_alternates = false;
    bool titling_alternates = false;
    int language = -1;  // PSD language code 0..255, -1 none
    // The extra styles: they travel together in one property.
    int digit_set = 0;
    double diacritic_x_offset = 0.0;
    double diacritic_y_offset = 0.0;
    double mark_y_distance = 100.0;
    bool justification_alternates = false;
    int kerning_mode = 1;  // 0 manual, 1 default, 2 optical
    double kerning = 0.0;  // used in the manual mode

    friend bool operator==(const TextCharacterStyles&, const TextCharacterStyles&) = default;
};

// A glyph scale property (horizontal or vertical) when finite and strictly
// between 0.01 and 100, else 1.
[[nodiscard]] double character_format_scale_property(const QTextFormat& format, int property);
// The format's solid text colour made opaque; none without a brush or with an invalid colour.
[[nodiscard]] std::optional<QColor> text_color_from_format(const QTextCharFormat& format);

[[nodiscard]] TextCharacterStyles text_character_styles_from_format(const QTextCharFormat& format);
void set_text_character_styles_on_format(QTextCharFormat& format, const TextCharacterStyles& styles);
// The run text's character-style tokens joined by commas, "-" for none.
[[nodiscard]] QString serialize_text_character_styles(const TextCharacterStyles& styles);
[[nodiscard]] TextCharacterStyles parse_text_character_styles(const QString& text);

// Stores the canonical display family of `family`.
void set_text_display_family(QTextCharFormat& format, const QString& family);
// The stored display family, else the family behind a Latin fallback, the
// font's family, the fallback and last the default family.
[[nodiscard]] QString text_display_family_from_format(const QTextCharFormat& format, const QString& fallback);

// How justification shows: box, area and vertical text show the stored
// name, point text no justification, path text only its centre and right.
enum class TextAlignmentFlow { box = 0, point = 1, path = 2 };

struct ParagraphAlignmentName {
    const char* name;
    Qt::Alignment alignment;
    int justify_last_line;
};

[[nodiscard]] QString paragraph_alignment_name(const QTextBlockFormat& format);
// The table's spelling of a name compared trimmed and ignoring case; a null
// string for an unknown name.
[[nodiscard]] QString canonical_paragraph_alignment_name(const QString& name);
[[nodiscard]] Qt::Alignment paragraph_alignment_from_name(const QString& name);
void set_paragraph_alignment(QTextBlockFormat& format, const QString& name);
// Right-to-left swaps left with right and justify with justifyRight.
[[nodiscard]] QString paragraph_alignment_name_for_direction(const QString& name, Qt::LayoutDirection direction);
[[nodiscard]] QString plain_paragraph_alignment_name(const QString& name, TextAlignmentFlow flow);
[[nodiscard]] QString shown_paragraph_alignment_name(const QString& stored, Qt::LayoutDirection direction,
                                                     TextAlignmentFlow flow);
[[nodiscard]] QString stored_paragraph_alignment_name(const QString& chosen, Qt::LayoutDirection direction,
                                                      TextAlignmentFlow flow);
// 1, 2 or 3 for a justified paragraph that stores one of them, else 0.
[[nodiscard]] int text_justify_last_line(const QTextBlockFormat& format);
// "v" followed by one or more ASCII digits.
[[nodiscard]] bool is_text_runs_version_line(const QString& line);
[[nodiscard]] std::optional<ParagraphAlignmentName> find_paragraph_alignment_name(const QString& name);

}  // namespace velmor::ui
