/*
 * Turns a text layer's settings and stored runs into one formatted QTextDocument that the layout
 * code can measure and draw. The build scales the base font, picks the document width and wrap
 * mode, loads the content, and then applies styles, paragraph runs, justification and smoothing in
 * a fixed order. Later steps work on the formats left by earlier ones, so the order matters. The
 * same run formatting, at scale 1, also produces HTML from stored runs.
 */
#include "ui/text/text_render_document.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_document_runs.h"
#include "ui/text/text_justification.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_opentype_styles.h"
#include "ui/text/text_path_line_plan.h"

namespace velmor::ui {
namespace {

// Half away from zero, saturated to int.
[[nodiscard]] int rounded_int(double value) noexcept {
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::round(value), -2147483647.0, 2147483647.0));
}

// A scale that is too small is replaced, not clamped: 0.005 becomes 1, not 0.01.
[[nodiscard]] double valid_scale(double scale) noexcept {
    return std::isfinite(scale) && scale > 0.01 ? scale : 1.0;
}

// The optional is dereferenced unchecked, so the text must be a tag that from_string accepts.
[[nodiscard]] TextFontTag tag(const char* text) {
    return *TextFontTag::from_string(QString::fromLatin1(text));
}

}  // namespace

TextRenderDocument build_text_render_document(const TextToolSettings& settings, const QColor& color,
                                              int point_width, const QString& paragraph_runs, const QString& runs,
                                              double width_scale, double size_scale, double layout_scale) {
    const double w = std::isfinite(width_scale) ? std::clamp(width_scale, 0.5, 1.5) : 1.0;
    const double v = valid_scale(size_scale);
    const double g = valid_scale(layout_scale);

    TextRenderDocument result;
    // The size is rounded after scaling: 12 at a scale of 1.46 is 17.52 and becomes 18. The floor
    // of 1 keeps tiny text from asking for a zero size.
    result.font = render_text_font_for_display_family(settings.family, std::max(1, rounded_int(settings.size * v)),
                                                      settings.bold, settings.italic, settings.anti_alias, QString());
    scale_font_width(result.font, w);

    const bool on_path = text_settings_on_path(settings);
    // A path takes precedence, so box settings on path text have no effect on width or wrapping.
    const bool box = !on_path && settings.box;
    const bool vertical = settings.vertical;
    double path_width = 1.0;
    if (on_path) {
        // The exact path width is kept for wrapping while layout_width is rounded up: a path of
        // 120.3 wraps at 120.3 and reports 121.
        path_width = text_path_layout_width(*settings.path, settings.path_range, g);
        result.layout_width = std::max(1, rounded_int(std::ceil(path_width)));
    } else if (box) {
        const int u = rounded_int(settings.box_width * g);
        result.layout_width = u > kMinimumTextBoxDocumentSize ? u : kMinimumTextBoxDocumentSize;
    } else {
        result.layout_width = point_width > 64 ? point_width : 64;
    }
    if (vertical) {
        set_text_font_feature(result.font_features, tag("vert"), 1);
    }
    set_text_font_feature(result.font_features, tag("calt"), 0);

    result.document = std::make_unique<QTextDocument>();
    QTextDocument& document = *result.document;
    document.setDocumentMargin(0);
    document.setDefaultFont(result.font);
    QTextOption option = document.defaultTextOption();
    option.setUseDesignMetrics(true);
    if (on_path) {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    } else if (box && !vertical) {
        option.setWrapMode(QTextOption::WordWrap);
    } else {
        // Vertical text stays unwrapped even in a box; the box size is given to the vertical
        // layout plan instead.
        option.setWrapMode(QTextOption::NoWrap);
    }
    document.setDefaultTextOption(option);

    if (!runs.trimmed().isEmpty()) {
        document.setPlainText(settings.text);
        // Runs receive the size scale here, so only their widths are scaled afterwards. The HTML
        // branch scales both, since its sizes come from the markup, and plain text needs neither
        // because the base font already carries them.
        apply_velmor_text_runs_to_document(document, runs, result.font, color, v, settings.anti_alias);
        scale_document_font_widths(document, w);
    } else if (!settings.html.trimmed().isEmpty()) {
        document.setHtml(settings.html);
        // Set again after the import, so that nothing the HTML brought in changes the margin or
        // wrap mode.
        document.setDocumentMargin(0);
        document.setDefaultTextOption(option);
        resolve_document_font_styles(document);
        scale_document_font_widths(document, w);
        scale_document_font_sizes(document, v);
    } else {
        document.setPlainText(settings.text);
        apply_plain_text_format(document, result.font, color);
    }
    apply_text_character_styles_to_document(document, vertical, result.font_features);
    apply_faux_bold_to_document(document);

    if (on_path) {
        document.setTextWidth(path_width);
    } else if (box && !vertical) {
        document.setTextWidth(result.layout_width);
    } else {
        // In Qt a width of -1 means no fixed width, so the lines take their natural length until
        // the ideal width is set at the end.
        document.setTextWidth(-1);
    }
    if (!paragraph_runs.trimmed().isEmpty()) {
        apply_paragraph_runs_to_document(document, paragraph_runs, v);
    }
    if (!vertical) {
        if (box && !settings.area) {
            apply_word_space_justification_to_document(document);
        }
        if (box || settings.area || on_path) {
            apply_justify_all_to_document(document);
        }
    }
    apply_text_smoothing_to_document(document, settings.anti_alias);
    // Alignment needs a definite width to work against. It is measured last because styles,
    // paragraph runs and smoothing can still change the advances.
    if (!on_path && (!box || vertical)) {
        document.setTextWidth(document.idealWidth());
    }
    return result;
}

void apply_plain_text_format(QTextDocument& document, const QFont& font, const QColor& color) {
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    // Writes every font property, also those at their defaults, so the merge overrides what the
    // text had.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    set_text_display_family(format, display_text_family_from_font(font));
    format.setForeground(QBrush(color));
    cursor.mergeCharFormat(format);
}

QString document_html_from_text_runs(const QString& text, const QString& runs, const TextToolSettings& settings,
                                     const QColor& color) {
    const QString family = settings.family.isEmpty() ? default_text_family() : settings.family;
    // The size stays unscaled, so the HTML holds the layer's own sizes and not those of one
    // rendering.
    const QFont font = render_text_font_for_display_family(family, std::max(1, settings.size), settings.bold,
                                                           settings.italic, settings.anti_alias, QString());
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setPlainText(text);
    apply_velmor_text_runs_to_document(document, runs, font, color, 1.0, settings.anti_alias);
    apply_text_smoothing_to_document(document, settings.anti_alias);
    return normalized_rich_text_html(document);
}

QString first_text_run_style_name(const QString& runs) {
    for (const QString& line : runs.split(QLatin1Char('\n'))) {
        const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
        // The name is the thirteenth field. Trimming the line also strips trailing tabs, so a line
        // that ends in empty fields may fall short and be skipped. A field of Bold%20Italic yields
        // "Bold Italic".
        if (fields.size() < 13) {
            continue;
        }
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[12].toLatin1())).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

}  // namespace velmor::ui
