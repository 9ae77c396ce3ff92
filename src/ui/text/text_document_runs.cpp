/*
 * Turns the character and paragraph formats of a rich-text document into two tab-separated texts
 * and applies such texts back to a document. Each text opens with a line of "v" and a version,
 * followed by one line per run with its start and length. Writing collects the runs first, since a
 * single run can raise the version and with it the columns of all lines. Reading skips the version
 * line and goes by the number of columns a line has. Positions count characters of the document,
 * so its text must be in place before runs are applied.
 */
#include "ui/text/text_document_runs.h"

#include "core/model/stored_numbers.h"
#include "formats/psd/text_run_text.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_layer_metadata.h"

#include <QByteArray>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace velmor::ui {

namespace {

struct SerializedRun {
    int start = 0;
    int length = 0;
    double size = 0.0;
    bool bold = false;
    bool italic = false;
    QString color;
    QString family;  // percent-encoded
    bool auto_leading = false;
    double leading = 0.0;
    double tracking = 0.0;
    double horizontal_scale = 1.0;
    double vertical_scale = 1.0;
    bool faux_bold = false;
    bool faux_italic = false;
    bool rotate_roman = false;
    double baseline_shift = 0.0;
    QString style_name;  // percent-encoded
    QString character_styles;
};

struct ParagraphRunLine {
    int start = 0;
    int length = 0;
    QString alignment;
    // First-line indent, then left, right, top and bottom margin; writer and reader share this
    // order.
    double metrics[5] = {};
    double auto_leading = 1.2;
    QString direction;
    int last_line = 1;
    QString settings;
};

// Column count by version, with index 0 unused. From version 4 on each version adds one column to
// the 11 of version 3.
constexpr int kRunColumns[] = {0, 7, 8, 11, 12, 13, 14, 15, 16, 17};

[[nodiscard]] QString number_text(double value) { return QString::fromStdString(general_number_text(value)); }

[[nodiscard]] int rounded_int(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::round(value), -2147483647.0, 2147483647.0));
}

[[nodiscard]] QString percent_encoded(const QString& text) {
    return QString::fromStdString(psd::percent_encode(text.toStdString()));
}

[[nodiscard]] QString percent_decoded(const QString& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

[[nodiscard]] bool differs(double value, double from) noexcept { return std::fabs(value - from) > 0.0001; }

// Shared by the runs of one document, so the most demanding run sets the version. needs_v3 is
// apart from the number because it matters just while the version is below 3.
struct RunNeeds {
    int version = 1;
    bool needs_v3 = false;
};

// Reads one character format into a run and raises needs to a version that has columns for its
// values. A leading or tracking that is missing or out of range leaves the run's default in place.
SerializedRun record_run(int start, int length, const QTextCharFormat& format, const TextToolSettings& settings,
                         const QColor& default_color, RunNeeds& needs) {
    SerializedRun run;
    run.start = start;
    run.length = length;
    const QFont font = format.font();
    double base = font.pixelSize() > 0 ? font.pixelSize()
                  : font.pointSizeF() > 0.0 ? rounded_int(font.pointSizeF())
                                             : settings.size;
    base = std::max(1.0, base);
    run.horizontal_scale = character_format_scale_property(format, kTextHorizontalScaleProperty);
    run.vertical_scale = character_format_scale_property(format, kTextVerticalScaleProperty);
    // The pixel size includes the vertical scale, so it is divided out: 24 pixels at a scale of
    // 1.5 are size 16.
    run.size = base / run.vertical_scale;
    if (format.hasProperty(kTextExactSizeProperty)) {
        const double exact = format.doubleProperty(kTextExactSizeProperty);
        // The exact size counts only while it still matches the font. With scale 1, exact 12.4
        // rounds to 12 and replaces a 12 pixel size; if the font has since been set to 20 pixels,
        // the stale 12.4 is ignored.
        if (std::isfinite(exact) && exact > 0.0 && rounded_int(exact * run.vertical_scale) == base) {
            run.size = exact;
            // Versions 1 and 2 write whole sizes, so a fraction needs version 3, as does a
            // vertical scale, which has no column before.
            if (differs(exact, std::round(exact)) || differs(run.vertical_scale, 1.0)) {
                needs.needs_v3 = true;
            }
        }
    }
    run.bold = font.weight() >= QFont::Bold;
    run.italic = font.style() != QFont::StyleNormal;
    QColor color = format.foreground().color();
    if (!color.isValid()) {
        color = default_color;
    }
    run.color = color.name(QColor::HexRgb);
    run.family = percent_encoded(text_display_family_from_format(format, settings.family));
    run.auto_leading = format.boolProperty(kTextAutoLeadingProperty);
    if (!run.auto_leading && format.hasProperty(kTextLeadingProperty)) {
        const double leading = format.doubleProperty(kTextLeadingProperty);
        if (std::isfinite(leading) && leading > 0.0) {
            run.leading = leading;
            needs.version = std::max(needs.version, 2);
        }
    }
    if (format.hasProperty(kTextTrackingProperty)) {
        const double tracking = format.doubleProperty(kTextTrackingProperty);
        if (std::isfinite(tracking) && std::fabs(tracking) > 0.0001 && std::fabs(tracking) < 10000.0) {
            run.tracking = tracking;
        }
    }
    run.faux_bold = format.boolProperty(kTextFauxBoldProperty);
    run.faux_italic = format.boolProperty(kTextFauxItalicProperty);
    run.rotate_roman = format.boolProperty(kTextRotateRomanProperty);
    run.style_name = percent_encoded(format.stringProperty(kTextStyleNameProperty).trimmed());
    run.baseline_shift = format.doubleProperty(kTextBaselineShiftProperty);
    TextCharacterStyles styles = text_character_styles_from_format(format);
    run.character_styles = serialize_text_character_styles(styles);
    // Kerning alone does not call for version 9. It is cleared after serializing, so it is still
    // in the text and appears when something else brings the version to 9.
    styles.kerning = 0.0;
    const bool styled = !(styles == TextCharacterStyles{});

    int version = needs.version;
    const auto need = [&version](bool condition, int v) {
        if (condition) {
            version = std::max(version, v);
        }
    };
    // Each condition names the version whose last column holds the value. A run with just faux
    // italic asks for 6, which also writes a faux bold of 0 and an empty style name before it.
    need(run.faux_bold, 4);
    need(!run.style_name.isEmpty(), 5);
    need(run.faux_italic, 6);
    need(run.rotate_roman, 7);
    need(std::fabs(run.baseline_shift) > 0.0001, 8);
    need(styled, 9);
    needs.version = version;
    if (version >= 4 || run.auto_leading || std::fabs(run.tracking) > 0.0001 || differs(run.horizontal_scale, 1.0) ||
        differs(run.vertical_scale, 1.0)) {
        needs.needs_v3 = true;
    }
    return run;
}

void append_run_line(QString& out, const SerializedRun& run, int version) {
    QStringList fields;
    fields << QString::number(run.start) << QString::number(run.length)
           << (version <= 2 ? QString::number(rounded_int(run.size)) : number_text(run.size))
           << QString(run.bold ? "1" : "0") << QString(run.italic ? "1" : "0") << run.color << run.family;
    if (version == 2) {
        // Version 2 writes a missing leading as 0; from version 3 on it is written as auto, the
        // same as auto leading.
        fields << (run.leading > 0.0 ? number_text(run.leading) : QStringLiteral("0"));
    } else if (version >= 3) {
        fields << (run.auto_leading || !(run.leading > 0.0) ? QStringLiteral("auto") : number_text(run.leading));
        fields << number_text(run.tracking) << number_text(run.horizontal_scale) << number_text(run.vertical_scale);
        // The order is that of columns 12 to 17, counted from 1, and the reader picks values by
        // position. Version 6 stops after the third, giving 14 columns. The roman flag is 2 when
        // set, the one value the reader accepts for it.
        const QString further[] = {QString(run.faux_bold ? "1" : "0"), run.style_name,
                                   QString(run.faux_italic ? "1" : "0"), QString(run.rotate_roman ? "2" : "0"),
                                   number_text(run.baseline_shift), run.character_styles};
        for (int column = 12; column <= kRunColumns[version]; ++column) {
            fields << further[column - 12];
        }
    }
    out += QLatin1Char('\n');
    out += fields.join(QLatin1Char('\t'));
}

// The usable lines of a run text split at tabs, empty columns kept.
[[nodiscard]] std::vector<QStringList> run_lines(const QString& text, int minimum_columns) {
    std::vector<QStringList> lines;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also strips trailing tabs, so an empty last column vanishes and the line comes
        // out shorter; the readers therefore test the column count before they use an optional
        // column.
        const QString line = raw.trimmed();
        if (line.isEmpty() || is_text_runs_version_line(line)) {
            continue;
        }
        QStringList columns = line.split(QLatin1Char('\t'));
        if (columns.size() >= minimum_columns) {
            lines.push_back(std::move(columns));
        }
    }
    return lines;
}

// A whole number that fits 32 bits, clamped into [0, limit].
[[nodiscard]] std::optional<int> run_start(const QString& column, int limit) {
    bool ok = false;
    const qlonglong value = column.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<qlonglong>(value, 0, limit));
}

[[nodiscard]] std::optional<int> whole_number(const QString& column) {
    bool ok = false;
    const int value = column.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

[[nodiscard]] std::optional<double> finite_number(const QString& column) {
    bool ok = false;
    const double value = column.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// An unusable scale becomes 0: pixel sizes then end at their minimum of 1 and scaled lengths at 0.
[[nodiscard]] double usable_scale(double scale) noexcept { return std::isfinite(scale) && scale > 0.0 ? scale : 0.0; }

// characterCount includes the final paragraph's separator, so an empty document counts 1 and has
// length 0.
[[nodiscard]] int text_length(const QTextDocument& document) { return std::max(0, document.characterCount() - 1); }

// Limiting to 1e9 first lets an infinite size end at the maximum; rounded_int would turn it into 0
// and so into 1 pixel.
[[nodiscard]] int clamped_pixel_size(double value) noexcept {
    return std::clamp(rounded_int(std::min(value, 1e9)), 1, kMaximumTextPixelSize);
}

}  // namespace

QString rich_text_runs_from_document(const QTextDocument& document, const TextToolSettings& settings,
                                     const QColor& default_color) {
    const QColor fallback_color = default_color.isValid() ? default_color : QColor(Qt::black);
    const QString family = settings.family.isEmpty() ? default_text_family() : settings.family;
    QTextCharFormat default_format;
    default_format.setFont(
        render_text_font_for_display_family(family, std::clamp(settings.size, 1, kMaximumTextPixelSize), settings.bold,
                                            settings.italic, settings.anti_alias, QString()),
        QTextCharFormat::FontPropertiesAll);
    set_text_display_family(default_format, family);
    default_format.setForeground(fallback_color);

    TextToolSettings reading = settings;
    reading.family = family;
    reading.size = std::max(1, settings.size);
    const int length = text_length(document);
    RunNeeds needs;
    std::vector<SerializedRun> runs;
    // Drops runs of length 0, so an empty document yields the version line alone.
    const auto record = [&](int start, int run_length, const QTextCharFormat& format) {
        if (run_length >= 1) {
            runs.push_back(record_run(start, run_length, format, reading, fallback_color, needs));
        }
    };
    QTextCharFormat last = default_format;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool had_fragment = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() <= 0) {
                continue;
            }
            had_fragment = true;
            last = fragment.charFormat();
            record(fragment.position(), fragment.length(), last);
        }
        const int end = block.position() + block.length();
        // The separator gets a run of its own with the format of the text before it, or the
        // paragraph's own format if it is empty. The text ab, break, cd gives runs at 0 of length
        // 2, at 2 of length 1 and at 3 of length 2. The last paragraph's separator is not part of
        // the length.
        if (block.next().isValid() && end > 0 && end <= length) {
            if (!had_fragment && block.charFormat().isCharFormat()) {
                last = block.charFormat();
            }
            record(end - 1, 1, last);
        }
    }
    if (runs.empty()) {
        record(0, length, default_format);
    }
    int version = needs.version;
    // Applies across runs: a leading in one run and tracking in another together need version 3.
    if (version < 3 && needs.needs_v3) {
        version = 3;
    }
    QString out = QStringLiteral("v") + QString::number(version);
    for (const SerializedRun& run : runs) {
        append_run_line(out, run, version);
    }
    return out;
}

QString paragraph_runs_from_document(const QTextDocument& document) {
    const int length = text_length(document);
    std::vector<ParagraphRunLine> lines;
    int version = 1;
    constexpr int kMetricProperties[] = {QTextFormat::TextIndent, QTextFormat::BlockLeftMargin,
                                         QTextFormat::BlockRightMargin, QTextFormat::BlockTopMargin,
                                         QTextFormat::BlockBottomMargin};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        ParagraphRunLine line;
        line.start = std::clamp(block.position(), 0, length);
        // A paragraph's length counts its separator, but the last one has none in the text. For
        // ab, break, cd the lengths are 3 and 2.
        line.length = std::clamp(length - line.start, 0, std::max(0, block.length()));
        line.alignment = paragraph_alignment_name(format);
        for (int i = 0; i < 5; ++i) {
            const double value = format.doubleProperty(kMetricProperties[i]);
            // Tiny values are snapped to 0 so that rounding noise does not raise the version.
            line.metrics[i] = std::isfinite(value) && std::fabs(value) >= 0.0001 ? value : 0.0;
            if (line.metrics[i] != 0.0) {
                version = std::max(version, 2);
            }
        }
        if (format.hasProperty(kParagraphAutoLeadingProperty)) {
            const double fraction = format.doubleProperty(kParagraphAutoLeadingProperty);
            if (std::isfinite(fraction) && fraction > 0.01 && fraction < 10.0) {
                line.auto_leading = fraction;
                if (differs(fraction, 1.2)) {
                    version = std::max(version, 3);
                }
            }
        }
        // Qt reads an absent direction as automatic; here it is left to right.
        const int direction =
            format.hasProperty(QTextFormat::LayoutDirection) ? format.intProperty(QTextFormat::LayoutDirection) : 0;
        line.direction = direction == 0 ? QStringLiteral("ltr") : direction == 1 ? QStringLiteral("rtl") : QString();
        // Left to right counts as a stated direction, so a paragraph without the property already
        // brings the text to version 4; an automatic one does not.
        if (!line.direction.isEmpty()) {
            version = std::max(version, 4);
        }
        if (format.hasProperty(kParagraphLastLineProperty)) {
            line.last_line = std::clamp(format.intProperty(kParagraphLastLineProperty), 0, 2);
        }
        if (line.last_line != 1) {
            version = std::max(version, 5);
        }
        line.settings = format.stringProperty(kParagraphRunSettingsProperty).trimmed();
        // A dash is the written form of no settings; taken as a value it would force version 6.
        if (line.settings == QLatin1String("-")) {
            line.settings.clear();
        }
        if (!line.settings.isEmpty()) {
            version = 6;
        }
        lines.push_back(std::move(line));
    }
    QString out = QStringLiteral("v") + QString::number(version);
    for (const ParagraphRunLine& line : lines) {
        QStringList fields;
        fields << QString::number(line.start) << QString::number(line.length) << line.alignment;
        // The columns grow from 3 to 8, 9, 10, 11 and 12 with versions 1 to 6, and the reader
        // finds each value by its position.
        if (version >= 2) {
            for (const double metric : line.metrics) {
                fields << number_text(metric);
            }
        }
        if (version >= 3) {
            fields << number_text(line.auto_leading);
        }
        if (version >= 4) {
            fields << (line.direction.isEmpty() ? QStringLiteral("auto") : line.direction);
        }
        if (version >= 5) {
            fields << QString::number(line.last_line);
        }
        if (version >= 6) {
            fields << (line.settings.isEmpty() ? QStringLiteral("-") : line.settings);
        }
        out += QLatin1Char('\n');
        out += fields.join(QLatin1Char('\t'));
    }
    return out;
}

// Builds one format per usable line and merges it over the run. Lines are applied in order, so
// where runs overlap the later one wins for the properties both set. If no line is usable, the
// whole text gets the base font and the default colour.
void apply_velmor_text_runs_to_document(QTextDocument& document, const QString& runs, const QFont& base_font,
                                        const QColor& default_color, double scale, int anti_alias) {
    scale = usable_scale(scale);
    const int length = text_length(document);
    const QColor fallback_color = default_color.isValid() ? default_color : QColor(Qt::black);
    bool applied = false;
    for (const QStringList& columns : run_lines(runs, 7)) {
        const std::optional<int> start = run_start(columns[0], length);
        const std::optional<int> run_length = whole_number(columns[1]);
        const std::optional<double> parsed_size = finite_number(columns[2]);
        // A bad line is skipped alone. A start equal to the length is refused, since no character
        // is left to format.
        if (!start || !run_length || !parsed_size || *run_length <= 0 || *start >= length) {
            continue;
        }
        const double size = std::clamp(*parsed_size, 1.0, static_cast<double>(kMaximumTextPixelSize));
        const auto column_scale = [&columns](int index) {
            if (columns.size() <= index) {
                return 1.0;
            }
            const std::optional<double> value = finite_number(columns[index]);
            // A missing, unreadable or extreme value counts as 1, so neither scale can be 0 in the
            // division below.
            return value && *value > 0.01 && *value < 100.0 ? *value : 1.0;
        };
        const double horizontal = column_scale(9);
        const double vertical = column_scale(10);
        const QString encoded_family = percent_decoded(columns[6]).trimmed();
        const QString family = encoded_family.isEmpty() ? display_text_family_from_font(base_font)
                                                        : canonical_text_display_family(encoded_family);
        const QString style_name = columns.size() >= 13 ? percent_decoded(columns[12]).trimmed() : QString();
        const bool bold = whole_number(columns[3]).value_or(0) != 0;
        const bool italic = whole_number(columns[4]).value_or(0) != 0;
        // The pixel size carries the vertical scale: size 12 at a vertical scale of 1.5 and a
        // document scale of 2 gives 36 pixels.
        QFont font = render_text_font_for_display_family(family, clamped_pixel_size(size * vertical * scale), bold,
                                                         italic, anti_alias, style_name);
        // Since the height is already in the pixel size, the stretch carries just the ratio:
        // horizontal 1.2 over vertical 1.5 is 0.8, a proposed stretch of 80.
        if (differs(horizontal, vertical)) {
            const double ratio = horizontal / vertical;
            set_stretch_for_advance_ratio(font, ratio, std::clamp(rounded_int(ratio * 100.0), 1, 400));
        }
        QColor color = QColor::fromString(columns[5]);
        if (!color.isValid()) {
            color = fallback_color;
        }
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        set_text_display_family(format, family);
        if (!style_name.isEmpty()) {
            format.setProperty(kTextStyleNameProperty, style_name);
        }
        format.setForeground(color);
        // Kept unrounded and without the vertical scale, as record_run expects when it compares it
        // with the pixel size.
        format.setProperty(kTextExactSizeProperty, size * scale);
        if (differs(horizontal, 1.0)) {
            format.setProperty(kTextHorizontalScaleProperty, horizontal);
        }
        if (differs(vertical, 1.0)) {
            format.setProperty(kTextVerticalScaleProperty, vertical);
        }
        if (columns.size() >= 8) {
            if (columns[7] == QLatin1String("auto")) {
                format.setProperty(kTextAutoLeadingProperty, true);
            } else if (const std::optional<double> leading = finite_number(columns[7]); leading && *leading > 0.0) {
                format.setProperty(kTextLeadingProperty, *leading * scale);
            }
        }
        if (columns.size() >= 9) {
            if (const std::optional<double> tracking = finite_number(columns[8]);
                tracking && std::fabs(*tracking) > 0.0001 && std::fabs(*tracking) < 10000.0) {
                // Tracking is relative to the size, so it is stored unscaled and the spacing takes
                // the scale: 50 at size 20, scale 2 and horizontal scale 1 gives 2 pixels. The
                // spacing type must be absolute, or Qt would read the 2 as a percentage.
                format.setProperty(kTextTrackingProperty, *tracking);
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                format.setFontLetterSpacing(horizontal * (size * scale) * *tracking / 1000.0);
            }
        }
        if (columns.size() >= 12 && whole_number(columns[11]).value_or(0) != 0) {
            format.setProperty(kTextFauxBoldProperty, true);
        }
        if (columns.size() >= 14 && whole_number(columns[13]).value_or(0) != 0) {
            format.setProperty(kTextFauxItalicProperty, true);
        }
        if (columns.size() >= 15 && whole_number(columns[14]) == 2) {
            format.setProperty(kTextRotateRomanProperty, true);
        }
        if (columns.size() >= 16) {
            bool ok = false;
            double shift = columns[15].toDouble(&ok);
            if (!ok) {
                shift = 0.0;
            }
            if (std::isfinite(shift) && std::fabs(shift) < 100000.0) {
                format.setProperty(kTextBaselineShiftProperty, shift * scale);
                // Qt takes the offset as a percentage of the font's height: a shift of 3 at scale
                // 2 is 6, which in a 24 pixel font is 25.
                format.setBaselineOffset(shift * scale * 100.0 / std::max(1, font.pixelSize()));
            }
        }
        if (columns.size() >= 17) {
            set_text_character_styles_on_format(format, parse_text_character_styles(columns[16]));
        }
        QTextCursor cursor(&document);
        cursor.setPosition(*start);
        // Added in 64 bits because start plus a large length can overflow an int; a run reaching
        // past the text is cut at its end.
        cursor.setPosition(static_cast<int>(std::min<qint64>(qint64{*start} + *run_length, length)),
                           QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        applied = true;
    }
    if (!applied && length > 0) {
        QFont font = base_font;
        scale_font_size(font, scale);
        configure_text_font_smoothing(font, anti_alias);
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        set_text_display_family(format, display_text_family_from_font(font));
        format.setForeground(fallback_color);
        QTextCursor cursor(&document);
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(format);
    }
}

void apply_paragraph_runs_to_document(QTextDocument& document, const QString& paragraph_runs, double scale) {
    scale = usable_scale(scale);
    const int length = text_length(document);
    for (const QStringList& columns : run_lines(paragraph_runs, 3)) {
        const std::optional<int> start = run_start(columns[0], length);
        const std::optional<int> run_length = whole_number(columns[1]);
        // A start equal to the length is allowed, unlike for character runs: it is where an empty
        // last paragraph lies.
        if (!start || !run_length || *start > length) {
            continue;
        }
        QTextCursor cursor(&document);
        cursor.setPosition(*start);
        // Stops before the paragraph's separator, so the selection stays in its paragraph: start 0
        // and length 3 select 0 to 2. Length 0 counts as 1 and gives a plain cursor, which still
        // formats its paragraph.
        const qint64 end = qint64{*start} + std::max(*run_length, 1) - 1;
        cursor.setPosition(static_cast<int>(std::min<qint64>(end, length)), QTextCursor::KeepAnchor);
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignLeft);
        set_paragraph_alignment(format, columns[2]);
        if (columns.size() >= 10) {
            if (columns[9] == QLatin1String("rtl")) {
                format.setLayoutDirection(Qt::RightToLeft);
            } else if (columns[9] == QLatin1String("ltr")) {
                format.setLayoutDirection(Qt::LeftToRight);
            }
        }
        // The five metrics come as a block, so a shorter line sets none of them; an unreadable one
        // counts as 0.
        if (columns.size() >= 8) {
            const auto metric = [&columns, scale](int index) {
                return finite_number(columns[index]).value_or(0.0) * scale;
            };
            format.setTextIndent(metric(3));
            format.setLeftMargin(metric(4));
            format.setRightMargin(metric(5));
            format.setTopMargin(metric(6));
            format.setBottomMargin(metric(7));
        }
        if (columns.size() >= 9) {
            if (const std::optional<double> fraction = finite_number(columns[8]);
                fraction && *fraction > 0.01 && *fraction < 10.0) {
                // This is a fraction, not a length, so the scale is not applied.
                format.setProperty(kParagraphAutoLeadingProperty, *fraction);
            }
        }
        if (columns.size() >= 11) {
            // 1 is the default the writer assumes for an absent property, so it is not stored.
            if (const std::optional<int> last_line = whole_number(columns[10]); last_line && *last_line != 1) {
                format.setProperty(kParagraphLastLineProperty, std::clamp(*last_line, 0, 2));
            }
        }
        if (columns.size() >= 12) {
            psd::PsdTextParagraphRun run;
            psd::parse_paragraph_run_settings(columns[11].trimmed().toStdString(), run);
            // Parsing and writing again stores the settings as the serializer spells them; a dash
            // means there are none and leaves the property unset.
            const std::string settings = psd::serialize_paragraph_run_settings(run);
            if (settings != "-") {
                format.setProperty(kParagraphRunSettingsProperty, QString::fromStdString(settings));
            }
        }
        cursor.mergeBlockFormat(format);
    }
}

}  // namespace velmor::ui
