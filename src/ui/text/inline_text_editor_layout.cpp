/*
 * Gathers the editor's text, runs and "velmor." properties into render inputs and builds from them
 * a layout document in document units. That document is cached as a child of the editor and
 * rebuilt when the editor's layout generation no longer matches the one it was built for. Line
 * geometry is then taken from it by one of four routes: vertical, area, path or plain. The
 * remaining functions keep the transform and path as serialized properties, and make the typing
 * format, the hidden-lines key and the widget's style sheet.
 */
#include "ui/text/inline_text_editor_layout.h"

#include <QBrush>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <cmath>
#include <memory>
#include <string>

#include "ui/fonts/text_font_substitutes.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_area_layout.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_document_runs.h"
#include "ui/text/text_render_document.h"

namespace velmor::ui {

namespace {

// The cached document is found again by this object name among the editor's direct children, so no
// other child document may carry it.
constexpr char kCaretLayoutName[] = "velmor.caretLayoutDocument";

// Imported PSD text keeps its stored size under a scaling transform; every
// other text renders at its own size.
[[nodiscard]] double recipe_size_display_scale(const QObject& editor) {
    return text_editor_uses_photoshop_layout(editor) && text_editor_bool(editor, "velmor.usesPsdTextFrame")
               ? text_editor_size_display_scale(editor)
               : 1.0;
}

// Eight significant digits hide rounding noise, so 1.0000000001 and 1 give the same key.
[[nodiscard]] QString key_number(double value) { return QString::number(value, 'g', 8); }

}  // namespace

TextEditorRenderInputs text_editor_render_inputs(const QTextEdit& editor, double zoom, const QColor& fallback_color,
                                                 bool for_render) {
    // The caret layout and the final render share this function, so both start from the same
    // settings and runs. Only a final render also fills in the HTML and the local rectangle, which
    // the caret layout does without.
    TextEditorRenderInputs inputs;
    const std::unique_ptr<QTextDocument> copy = document_from_editor_in_document_units(editor, zoom);
    TextToolSettings& settings = inputs.settings;
    settings.text = text_document_plain_text(*copy);
    // The stored family wins. Without one, a render looks at the editor's reference format and
    // hands over the widget font's family beside it, while the caret layout takes the widget
    // family directly.
    settings.family = text_editor_string(editor, "velmor.documentTextFamily").trimmed();
    if (settings.family.isEmpty()) {
        const QString widget_family = display_text_family_from_font(editor.font());
        settings.family = for_render ? text_display_family_from_format(text_editor_reference_format(editor),
                                                                        widget_family)
                                     : widget_family;
    }
    settings.size = text_editor_text_size(editor);
    // A medium weight of 500 is not bold, while a demi-bold of 600 is. Oblique counts as italic
    // below.
    settings.bold = editor.font().weight() > 500;
    settings.italic = editor.font().style() != QFont::StyleNormal;
    settings.anti_alias = text_editor_anti_alias(editor);
    settings.box = text_editor_flow_is_box(editor);
    settings.box_width = text_editor_box_width(editor);
    settings.box_height = text_editor_box_height(editor);
    settings.photoshop_layout = text_editor_uses_photoshop_layout(editor);
    settings.vertical = text_editor_is_vertical(editor);
    apply_text_editor_contour(settings, editor);
    inputs.color = text_editor_color(editor).value_or(fallback_color);
    inputs.point_width = settings.box_width;
    inputs.paragraph_runs = paragraph_runs_from_document(*copy);
    // The runs are read against the settings and the colour, so both must be complete by now.
    inputs.runs = rich_text_runs_from_document(*copy, settings, inputs.color);
    if (for_render) {
        // The HTML is made from the runs just read and so has to follow them.
        settings.html = document_html_from_text_runs(settings.text, inputs.runs, settings, inputs.color);
        inputs.render_local_rect = text_editor_render_local_rect(editor);
    }
    inputs.size_display_scale = recipe_size_display_scale(editor);
    inputs.metric_scale = text_editor_metric_scale(editor);
    return inputs;
}

std::optional<LayerAffineTransform> text_editor_transform_override(const QObject& editor) {
    // The bytes need a named variable, because the view passed to the parser only points into
    // them.
    const QByteArray text = text_editor_string(editor, "velmor.textTransformOverride").trimmed().toUtf8();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return parse_layer_affine_transform(std::string_view(text.constData(), text.size()));
}

void set_text_editor_transform_override(QObject& editor, const LayerAffineTransform& transform) {
    editor.setProperty("velmor.textTransformOverride",
                       QString::fromStdString(serialize_layer_affine_transform(transform)));
    // The string keeps the full translation while these two hold it as whole numbers, halves
    // rounding up: 12.5 gives 13 and -0.5 gives 0. Writing all three here keeps them in step.
    editor.setProperty("velmor.documentTextX", static_cast<int>(std::floor(transform[4] + 0.5)));
    editor.setProperty("velmor.documentTextY", static_cast<int>(std::floor(transform[5] + 0.5)));
}

void set_text_editor_path_properties(QObject& editor, const std::optional<TextPathFrame>& frame) {
    // Path and range are cleared or written together, so a range cannot outlive the path it
    // belongs to.
    if (!frame) {
        clear_text_editor_property(editor, "velmor.documentTextPath");
        clear_text_editor_property(editor, "velmor.documentTextPathRange");
        return;
    }
    editor.setProperty("velmor.documentTextPath", QString::fromStdString(serialize_vector_path(frame->path)));
    editor.setProperty("velmor.documentTextPathRange", QString::fromStdString(serialize_text_path_range(frame->range)));
}

QTextCharFormat text_editor_typing_format(const QFont& font, const QColor& color) {
    QTextCharFormat format;
    // Copies every property of the font, including those never set explicitly. It also writes the
    // font's own family, so the display family has to be set after it.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    set_text_display_family(format, display_text_family_from_font(font));
    format.setForeground(QBrush(color.isValid() ? color : QColor(Qt::black)));
    return format;
}

QTextDocument* text_editor_document_space_layout(const QTextEdit& editor, double& out_zoom) {
    const double zoom = text_editor_real(editor, "velmor.editorZoom").value_or(0.0);
    // Set before any return, so the caller has a usable scale even when it gets no layout. A
    // missing, zero, negative or NaN zoom reads as 1.
    out_zoom = std::isfinite(zoom) && zoom > 0.0 ? zoom : 1.0;
    if (editor.document() == nullptr) {
        return nullptr;
    }
    auto* existing = editor.findChild<QTextDocument*>(QLatin1String(kCaretLayoutName), Qt::FindDirectChildrenOnly);
    // A missing generation counts as 0, but a missing built generation stays empty and matches
    // nothing, so the first call builds. Code that changes something the layout depends on must
    // change the generation, or the old layout is returned.
    const int generation = text_editor_int(editor, "velmor.caretLayoutGeneration").value_or(0);
    const std::optional<int> built = text_editor_int(editor, "velmor.caretLayoutBuiltGeneration");
    if (existing != nullptr && built == generation) {
        return existing;
    }
    // Pointers returned by earlier calls end here, so a caller must not keep one across a change
    // of generation. If the build below fails, no cached document is left and the next call tries
    // again.
    delete existing;
    const TextEditorRenderInputs inputs = text_editor_render_inputs(editor, out_zoom, QColor(Qt::black), false);
    // The final scale of 1 keeps the layout in document units; callers apply the zoom themselves.
    TextRenderDocument render =
        build_text_render_document(inputs.settings, inputs.color, inputs.point_width, inputs.paragraph_runs,
                                   inputs.runs, inputs.metric_scale, inputs.size_display_scale, 1.0);
    if (!render.document) {
        return nullptr;
    }
    // The cache is the editor's: a const reader may fill it.
    auto& owner = const_cast<QTextEdit&>(editor);
    // Ownership passes from the smart pointer to the editor as Qt parent, which deletes the
    // document along with itself. Without the release it would be destroyed at the end of this
    // function.
    QTextDocument* document = render.document.release();
    document->setParent(&owner);
    document->setObjectName(QLatin1String(kCaretLayoutName));
    // Recorded only after a successful build, so a failed one is never taken for current.
    owner.setProperty("velmor.caretLayoutBuiltGeneration", generation);
    return document;
}

TextLineGeometry text_editor_line_geometry(const QTextEdit& editor, QTextDocument& layout) {
    // The order decides when several apply: vertical text ignores an area or a path, and an area
    // wins over a path.
    if (text_editor_is_vertical(editor)) {
        return TextLineGeometry::from_vertical_plan(layout, vertical_render_plan_for_editor(editor, layout).layout);
    }
    if (const std::optional<VectorPath> area = text_editor_area(editor)) {
        return TextLineGeometry::from_lines(layout, area_text_layout_plan(layout, *area, 1.0).lines);
    }
    if (const std::optional<TextPathLinePlan> plan = text_editor_path_line_plan(editor, layout)) {
        return TextLineGeometry::from_lines(layout, {plan->line_item});
    }
    return TextLineGeometry::build(layout, text_editor_flow_is_box(editor), text_editor_uses_photoshop_layout(editor));
}

VerticalRenderPlan vertical_render_plan_for_editor(const QTextEdit& editor, QTextDocument& layout) {
    TextToolSettings settings;
    settings.size = text_editor_text_size(editor);
    settings.box = text_editor_flow_is_box(editor);
    settings.box_width = text_editor_box_width(editor);
    settings.box_height = text_editor_box_height(editor);
    settings.photoshop_layout = text_editor_uses_photoshop_layout(editor);
    // Set without asking the editor, as the plan is for vertical text by definition. The size
    // scale below comes from the same helper as in the render inputs, so columns and render agree.
    settings.vertical = true;
    apply_text_editor_contour(settings, editor);
    const double size_display_scale = recipe_size_display_scale(editor);
    return vertical_render_plan(layout, settings, 1.0, size_display_scale);
}

QPointF vertical_render_plan_anchor(const VerticalRenderPlan& plan) {
    // Without columns, as a plan for no text may have, the top right corner of the raster
    // rectangle stands in for the first column.
    if (!plan.layout.columns.empty()) {
        const VerticalTextColumn& first = plan.layout.columns.front();
        return {first.x, first.y};
    }
    return {plan.raster_rect.right(), plan.raster_rect.top()};
}

QString text_editor_hidden_lines_key(const QTextEdit& editor, double zoom) {
    const auto whole = [&editor](const char* name) { return QString::number(editor.property(name).toInt()); };
    const auto text = [&editor](const char* name) { return text_editor_string(editor, name); };
    // A change in any listed value changes the key; the document revision covers edits to the text
    // and its formats. The separator keeps neighbours apart: width 12 with height 3 must not read
    // like width 1 with height 23.
    const QStringList parts{
        QString::number(editor.document() != nullptr ? editor.document()->revision() : 0),
        whole("velmor.documentTextWidth"),
        whole("velmor.documentTextHeight"),
        whole("velmor.documentTextSize"),
        text("velmor.documentTextFamily"),
        text("velmor.documentTextFlow"),
        text("velmor.documentTextArea"),
        text("velmor.documentTextPath"),
        text("velmor.documentTextPathRange"),
        text("velmor.preeditText"),
        text("velmor.textLayoutMode"),
        key_number(editor.property("velmor.textSizeDisplayScale").toDouble()),
        key_number(zoom),
    };
    return parts.join(QLatin1Char('|'));
}

// Each argument fills the lowest marker still open, so the calls must keep the order red, green,
// blue, alpha, size. An invalid colour is shown as black.
QString inline_text_editor_style(const QColor& color, int pixel_size) {
    const QColor shown = color.isValid() ? color : QColor(Qt::black);
    // The window's field style would give the editor a frame, a fill and a
    // minimum height that a small box must not have.
    return QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; min-width: 0px; "
                          "min-height: 0px; color: rgba(%1, %2, %3, %4); font-size: %5px; }")
        .arg(shown.red())
        .arg(shown.green())
        .arg(shown.blue())
        .arg(shown.alpha())
        .arg(pixel_size);
}

}  // namespace velmor::ui
