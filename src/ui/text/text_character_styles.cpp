/*
 * Translates between text formats, plain structs and the names or tokens kept outside the
 * document. Character styles are read from user properties into TextCharacterStyles and written
 * back; the text form goes through a psd::PsdTextStyleRun, so the token syntax stays in the psd
 * functions. Less common settings share one string property, which exists only while one of them
 * differs from its default. Alignment names are looked up in one table, and a paragraph keeps its
 * Qt alignment and its last-line value as a pair. For the controls, names are also mirrored for
 * right-to-left text and stripped of justification where the text flow has none.
 */
#include "ui/text/text_character_styles.h"

#include "formats/psd/text_run_text.h"
#include "ui/fonts/text_family_match.h"

#include <QBrush>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <array>
#include <cmath>

namespace velmor::ui {

namespace {

// Four names share AlignJustify and differ only in the last-line value, so the Qt alignment alone
// cannot tell them apart. The names are literals, so copies of an entry can keep the pointer.
constexpr std::array<ParagraphAlignmentName, 7> kParagraphAlignmentNames = {{
    {"left", Qt::AlignLeft, 0},
    {"center", Qt::AlignHCenter, 0},
    {"right", Qt::AlignRight, 0},
    {"justify", Qt::AlignJustify, 0},
    {"justifyCenter", Qt::AlignJustify, 1},
    {"justifyRight", Qt::AlignJustify, 2},
    {"justifyAll", Qt::AlignJustify, 3},
}};

[[nodiscard]] int folded_choice(int value) noexcept { return value == 1 || value == 2 ? value : 0; }

[[nodiscard]] psd::PsdTextStyleRun run_from_styles(const TextCharacterStyles& styles) {
    psd::PsdTextStyleRun run;
    run.caps = styles.caps;
    run.font_baseline = styles.position;
    run.underline = styles.underline;
    run.strikethrough = styles.strikethrough;
    run.ordinals = styles.ordinals;
    run.fractions = styles.fractions;
    run.ligatures = styles.ligatures;
    run.contextual_alternates = styles.contextual_alternates;
    run.discretionary_ligatures = styles.discretionary_ligatures;
    run.swash = styles.swash;
    run.stylistic_alternates = styles.stylistic_alternates;
    run.titling_alternates = styles.titling_alternates;
    // The run's language is optional: -1 leaves it unset, while 0 is a real code and is passed on.
    if (styles.language >= 0) {
        run.language = styles.language;
    }
    run.digits = styles.digit_set;
    run.diacritic_x_offset = styles.diacritic_x_offset;
    run.diacritic_y_offset = styles.diacritic_y_offset;
    run.mark_y_distance = styles.mark_y_distance;
    run.justification_alternates = styles.justification_alternates;
    run.kerning_mode = styles.kerning_mode;
    run.kerning = styles.kerning;
    return run;
}

// Copies just the settings that share the extra-styles property. A new one has to be added here,
// in run_from_styles and in has_extra_styles, or it is lost on the way through a format.
void copy_extra_styles(const psd::PsdTextStyleRun& run, TextCharacterStyles& styles) noexcept {
    styles.digit_set = run.digits;
    styles.diacritic_x_offset = run.diacritic_x_offset;
    styles.diacritic_y_offset = run.diacritic_y_offset;
    styles.mark_y_distance = run.mark_y_distance;
    styles.justification_alternates = run.justification_alternates;
    styles.kerning_mode = run.kerning_mode;
    styles.kerning = run.kerning;
}

// Kerning itself is not tested: it counts in manual mode alone, and mode 0 already differs from
// the default 1. A kerning value left over in mode 1 is therefore not stored. The negated
// comparison also counts a NaN distance as different.
[[nodiscard]] bool has_extra_styles(const TextCharacterStyles& styles) noexcept {
    return styles.digit_set != 0 || styles.diacritic_x_offset != 0.0 || styles.diacritic_y_offset != 0.0 ||
           !(styles.mark_y_distance == 100.0) || styles.justification_alternates || styles.kerning_mode != 1;
}

[[nodiscard]] bool begins_justify(const QString& name) { return name.startsWith(QLatin1String("justify")); }

}  // namespace

double character_format_scale_property(const QTextFormat& format, int property) {
    if (!format.hasProperty(property)) {
        return 1.0;
    }
    // A value that does not convert gives 0, which the range check turns into 1.
    const double value = format.property(property).toDouble();
    return std::isfinite(value) && value > 0.01 && value < 100.0 ? value : 1.0;
}

std::optional<QColor> text_color_from_format(const QTextCharFormat& format) {
    const QBrush brush = format.foreground();
    if (brush.style() == Qt::NoBrush || !brush.color().isValid()) {
        return std::nullopt;
    }
    // Built from the three channels alone, so alpha becomes 255: half-transparent red comes back
    // as solid red.
    return QColor(brush.color().red(), brush.color().green(), brush.color().blue());
}

// Missing properties read as 0 or false, which are the struct's defaults, so an untouched format
// gives a default TextCharacterStyles. Ligatures fit this because their absence is what gets
// stored.
TextCharacterStyles text_character_styles_from_format(const QTextCharFormat& format) {
    TextCharacterStyles styles;
    styles.caps = folded_choice(format.intProperty(kTextCapsProperty));
    styles.position = folded_choice(format.intProperty(kTextPositionProperty));
    styles.underline = format.boolProperty(kTextUnderlineProperty);
    styles.strikethrough = format.boolProperty(kTextStrikethroughProperty);
    styles.ordinals = format.boolProperty(kTextOrdinalsProperty);
    styles.fractions = format.boolProperty(kTextFractionsProperty);
    styles.ligatures = !format.boolProperty(kTextNoLigaturesProperty);
    styles.contextual_alternates = format.boolProperty(kTextContextualAlternatesProperty);
    styles.discretionary_ligatures = format.boolProperty(kTextDiscretionaryLigaturesProperty);
    styles.swash = format.boolProperty(kTextSwashProperty);
    styles.stylistic_alternates = format.boolProperty(kTextStylisticAlternatesProperty);
    styles.titling_alternates = format.boolProperty(kTextTitlingAlternatesProperty);
    // A missing property would read as 0, a valid language code, so its presence is tested first.
    // A stored 300 counts as none.
    if (format.hasProperty(kTextLanguageProperty)) {
        const int language = format.intProperty(kTextLanguageProperty);
        styles.language = language >= 0 && language <= 255 ? language : -1;
    }
    if (format.hasProperty(kTextExtraCharacterStylesProperty)) {
        psd::PsdTextStyleRun run;
        psd::parse_text_run_character_styles(format.stringProperty(kTextExtraCharacterStylesProperty).toStdString(),
                                             run);
        // Only the extras are taken over, so a caps or underline token in the string cannot
        // override the properties read above. Without the string the struct keeps its defaults,
        // such as a mark distance of 100.
        copy_extra_styles(run, styles);
    }
    return styles;
}

// Flags are written even when false, so this format also switches them off when it is merged over
// another one.
void set_text_character_styles_on_format(QTextCharFormat& format, const TextCharacterStyles& styles) {
    format.setProperty(kTextCapsProperty, folded_choice(styles.caps));
    format.setProperty(kTextPositionProperty, folded_choice(styles.position));
    format.setProperty(kTextUnderlineProperty, styles.underline);
    format.setProperty(kTextStrikethroughProperty, styles.strikethrough);
    format.setProperty(kTextOrdinalsProperty, styles.ordinals);
    format.setProperty(kTextFractionsProperty, styles.fractions);
    format.setProperty(kTextNoLigaturesProperty, !styles.ligatures);
    format.setProperty(kTextContextualAlternatesProperty, styles.contextual_alternates);
    format.setProperty(kTextDiscretionaryLigaturesProperty, styles.discretionary_ligatures);
    format.setProperty(kTextSwashProperty, styles.swash);
    format.setProperty(kTextStylisticAlternatesProperty, styles.stylistic_alternates);
    format.setProperty(kTextTitlingAlternatesProperty, styles.titling_alternates);
    if (styles.language < 0) {
        format.clearProperty(kTextLanguageProperty);
    } else {
        format.setProperty(kTextLanguageProperty, styles.language);
    }
    if (has_extra_styles(styles)) {
        // Starts from defaults and takes only the extras, so the string does not repeat styles
        // that have their own property: with underline on and digit set 2, just the digit set goes
        // into it.
        TextCharacterStyles extra;
        copy_extra_styles(run_from_styles(styles), extra);
        format.setProperty(kTextExtraCharacterStylesProperty, serialize_text_character_styles(extra));
    } else {
        // Drops a string left from earlier, which would otherwise bring the old extras back on the
        // next read.
        format.clearProperty(kTextExtraCharacterStylesProperty);
    }
}

QString serialize_text_character_styles(const TextCharacterStyles& styles) {
    return QString::fromStdString(psd::serialize_text_run_character_styles(run_from_styles(styles)));
}

// The run starts at its own defaults, so a style the text does not mention comes out as that
// default; a missing language becomes -1.
TextCharacterStyles parse_text_character_styles(const QString& text) {
    psd::PsdTextStyleRun run;
    psd::parse_text_run_character_styles(text.trimmed().toStdString(), run);
    TextCharacterStyles styles;
    styles.caps = run.caps;
    styles.position = run.font_baseline;
    styles.underline = run.underline;
    styles.strikethrough = run.strikethrough;
    styles.ordinals = run.ordinals;
    styles.fractions = run.fractions;
    styles.ligatures = run.ligatures;
    styles.contextual_alternates = run.contextual_alternates;
    styles.discretionary_ligatures = run.discretionary_ligatures;
    styles.swash = run.swash;
    styles.stylistic_alternates = run.stylistic_alternates;
    styles.titling_alternates = run.titling_alternates;
    styles.language = run.language.value_or(-1);
    copy_extra_styles(run, styles);
    return styles;
}

void set_text_display_family(QTextCharFormat& format, const QString& family) {
    format.setProperty(kTextDisplayFamilyProperty, canonical_text_display_family(family));
}

QString text_display_family_from_format(const QTextCharFormat& format, const QString& fallback) {
    const QString stored = format.stringProperty(kTextDisplayFamilyProperty).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    const QStringList families = format.font().families();
    // In such a list the second entry is the family to show; font.family() below would answer the
    // first.
    if (families.size() >= 2 && text_family_uses_photoshop_latin_fallback(families[1])) {
        return families[1];
    }
    const QString font_family = format.font().family().trimmed();
    if (!font_family.isEmpty()) {
        return font_family;
    }
    const QString trimmed_fallback = fallback.trimmed();
    if (!trimmed_fallback.isEmpty()) {
        return trimmed_fallback;
    }
    return default_text_family();
}

std::optional<ParagraphAlignmentName> find_paragraph_alignment_name(const QString& name) {
    const QString trimmed = name.trimmed();
    for (const ParagraphAlignmentName& entry : kParagraphAlignmentNames) {
        if (trimmed.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return std::nullopt;
}

int text_justify_last_line(const QTextBlockFormat& format) {
    // Both conditions matter: the last-line value may still be on a paragraph whose alignment was
    // since changed by other means, and it has no meaning there.
    if (!(format.alignment() & Qt::AlignJustify) || !format.hasProperty(kParagraphJustifyLastLineProperty)) {
        return 0;
    }
    const int value = format.intProperty(kParagraphJustifyLastLineProperty);
    return value >= 1 && value <= 3 ? value : 0;
}

QString paragraph_alignment_name(const QTextBlockFormat& format) {
    Qt::Alignment alignment = format.alignment();
    if (alignment == Qt::Alignment()) {
        alignment = Qt::AlignLeft;
    }
    if (alignment & Qt::AlignHCenter) {
        return QStringLiteral("center");
    }
    if (alignment & Qt::AlignRight) {
        return QStringLiteral("right");
    }
    if (alignment & Qt::AlignJustify) {
        // Undoes set_paragraph_alignment: AlignJustify with 2 gives "justifyRight", with 0 or no
        // value "justify".
        switch (text_justify_last_line(format)) {
        case 3:
            return QStringLiteral("justifyAll");
        case 2:
            return QStringLiteral("justifyRight");
        case 1:
            return QStringLiteral("justifyCenter");
        default:
            return QStringLiteral("justify");
        }
    }
    return QStringLiteral("left");
}

QString canonical_paragraph_alignment_name(const QString& name) {
    const std::optional<ParagraphAlignmentName> entry = find_paragraph_alignment_name(name);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

// Falls back to left for an unknown name, so a caller that must notice one needs
// find_paragraph_alignment_name instead.
Qt::Alignment paragraph_alignment_from_name(const QString& name) {
    const std::optional<ParagraphAlignmentName> entry = find_paragraph_alignment_name(name);
    return entry ? entry->alignment : Qt::Alignment(Qt::AlignLeft);
}

void set_paragraph_alignment(QTextBlockFormat& format, const QString& name) {
    const std::optional<ParagraphAlignmentName> entry = find_paragraph_alignment_name(name);
    if (!entry) {
        return;
    }
    format.setAlignment(entry->alignment);
    // Written for every name, also as 0: going from "justifyAll" to "justify" has to remove the 3,
    // or the paragraph would still read as "justifyAll".
    format.setProperty(kParagraphJustifyLastLineProperty, entry->justify_last_line);
}

// Applying it twice gives the first name back, so the same function serves for showing and for
// storing. Names are compared exactly here, so they need the table's spelling; " Left" would pass
// through unswapped.
QString paragraph_alignment_name_for_direction(const QString& name, Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft) {
        return name;
    }
    if (name == QLatin1String("left")) {
        return QStringLiteral("right");
    }
    if (name == QLatin1String("right")) {
        return QStringLiteral("left");
    }
    if (name == QLatin1String("justify")) {
        return QStringLiteral("justifyRight");
    }
    if (name == QLatin1String("justifyRight")) {
        return QStringLiteral("justify");
    }
    return name;
}

QString plain_paragraph_alignment_name(const QString& name, TextAlignmentFlow flow) {
    if (flow == TextAlignmentFlow::box || !begins_justify(name)) {
        return name;
    }
    // On a path "justifyRight" keeps its side as "right" and "justifyCenter" becomes "center";
    // "justify" and "justifyAll" fall to "left", as all four do in point text.
    if (flow == TextAlignmentFlow::path) {
        if (name == QLatin1String("justifyRight")) {
            return QStringLiteral("right");
        }
        if (name == QLatin1String("justifyCenter")) {
            return QStringLiteral("center");
        }
    }
    return QStringLiteral("left");
}

QString shown_paragraph_alignment_name(const QString& stored, Qt::LayoutDirection direction,
                                       TextAlignmentFlow flow) {
    // Justification is removed before mirroring. Stored "justify" in right-to-left point text
    // becomes "left" and then shows as "right"; mirrored first it would become "justifyRight" and
    // end as "left", the wrong side.
    return paragraph_alignment_name_for_direction(plain_paragraph_alignment_name(stored, flow), direction);
}

QString stored_paragraph_alignment_name(const QString& chosen, Qt::LayoutDirection direction,
                                        TextAlignmentFlow flow) {
    // The reverse order of shown_paragraph_alignment_name: the shown side is mirrored back first,
    // then flattened, so no justified name is stored for point or path text. "right" chosen in
    // right-to-left point text is stored as "left" and shows as "right" again.
    return plain_paragraph_alignment_name(paragraph_alignment_name_for_direction(chosen, direction), flow);
}

bool is_text_runs_version_line(const QString& line) {
    // The size test comes first because front() needs a non-empty string; it also rejects a lone
    // "v".
    if (line.size() < 2 || line.front() != QLatin1Char('v')) {
        return false;
    }
    for (qsizetype i = 1; i < line.size(); ++i) {
        // Compared with the ASCII range, since QChar::isDigit would accept digits of other
        // scripts. "v12" passes; "V1", "v1 " and "v1a" do not.
        if (line[i] < QLatin1Char('0') || line[i] > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

}  // namespace velmor::ui
