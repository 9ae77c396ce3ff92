/*
 * Gathers what a text panel shows about the current text: character and block format, direction
 * and size scaling. An open inline editor comes first; otherwise the first target text layer is
 * rebuilt as a text document and read from there. When neither is available, or a preview dialog
 * locks editing, the source comes back with its defaults.
 */
#include "ui/window/text_panel_source.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QTextEdit* unfinished_editor(CanvasWidget* canvas) {
    auto* editor = canvas != nullptr ? canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) : nullptr;
    return editor != nullptr && !text_editor_bool(*editor, "velmor.textEditorFinished") ? editor : nullptr;
}

// The length of the matrix's first two entries, so rotation does not affect it: entries 0 and 2
// give 2, entries 3 and 4 give 5. A missing matrix, a length that is not finite or one of 0.01 or
// less gives 1.
[[nodiscard]] double transform_scale(const Layer& layer) {
    if (const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer)) {
        const double length = std::hypot((*m)[0], (*m)[1]);
        if (std::isfinite(length) && length > 0.01) {
            return length;
        }
    }
    return 1.0;
}

}  // namespace

TextPanelSource text_panel_source(const MainWindow& window) {
    TextPanelSource source;
    if (window.preview_dialog_edit_locked()) {
        return source;
    }
    if (QTextEdit* editor = unfinished_editor(window.active_canvas())) {
        source.editor = editor;
        source.format = text_editor_reference_format(*editor);
        source.block = editor->textCursor().blockFormat();
        source.vertical = text_editor_is_vertical(*editor);
        // The floor keeps the divisor above zero whatever zoom the canvas reports.
        source.divisor = std::max(window.active_canvas()->zoom(), 0.0001);
        source.factor = text_editor_size_display_scale(*editor);
        return source;
    }
    const std::vector<std::uint64_t> targets = window.text_character_target_layer_ids();
    // With several target layers the first one speaks for all.
    const Layer* layer = targets.empty() ? nullptr : window.document().find_layer(targets.front());
    const std::optional<LayerTextRenderInputs> inputs =
        layer != nullptr ? text_render_inputs_from_layer(*layer) : std::nullopt;
    if (!inputs) {
        return source;
    }
    TextRenderDocument built = build_text_render_document(inputs->settings, inputs->color, inputs->point_width,
                                                          inputs->paragraph_runs, inputs->runs, 1.0, 1.0, 1.0);
    if (!built.document) {
        return source;
    }
    source.layer = layer;
    QTextCursor start(built.document.get());
    start.movePosition(QTextCursor::Start);
    // charFormat describes the character before the cursor, so stepping over the first character
    // makes it the one that is read. In an empty document the cursor stays at the start.
    start.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    source.format = start.charFormat();
    source.block = built.document->begin().blockFormat();
    // The move empties built.document, so the formats have to be read before it. The source then
    // owns the document.
    source.layer_document = std::move(built.document);
    source.vertical = layer_text_is_vertical(*layer);
    source.factor = transform_scale(*layer);
    return source;
}

// The position in the array is the meaning, so callers depend on this order. Caps and position
// each fill two slots of which at most one is true: caps 1 with position 2 sets slots 1 and 3.
std::array<bool, 14> text_character_style_flags(const QTextCharFormat& format) {
    const TextCharacterStyles styles = text_character_styles_from_format(format);
    return {styles.caps == 2,
            styles.caps == 1,
            styles.position == 1,
            styles.position == 2,
            styles.underline,
            styles.strikethrough,
            styles.ordinals,
            styles.fractions,
            styles.ligatures,
            styles.contextual_alternates,
            styles.discretionary_ligatures,
            styles.swash,
            styles.stylistic_alternates,
            styles.titling_alternates};
}

}  // namespace velmor::ui
