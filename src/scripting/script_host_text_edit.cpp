// Text layer edits from scripts: every change goes through the canvas's
// inline text editor, so metadata, pixels and undo come out as if typed.
// The editor is opened, edited and committed inside one host call; the
// waits process queued events but never user input.

#include <QBrush>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/process/work_cancel.h"
#include "core/vector/text_area.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_work_stop.h"
#include "ui/window/history_panel.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

constexpr qint64 kEditorWaitMs = 5000;
constexpr int kEditorWaitSliceMs = 50;
constexpr double kMinimumRunZoom = 0.01;
// No text is wider than the largest canvas.
constexpr long kMaximumTextShift = 300000;

void process_queued_events() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// A script's text goes through the Type tool's editor; the person's tool
// comes back when the script's text is done.
// Outside a run the person's tool comes back at the end of the call;
// within one, when the run finishes (ScriptEngineHost::keep_persons_tool_for_run).
struct PersonsToolKept {
    MainWindow& window;
    bool in_run;
    CanvasTool tool = window.current_tool();
    ~PersonsToolKept() {
        if (!in_run && window.current_tool() != tool) {
            window.activate_tool(tool);
        }
    }
};

// The editor may appear only after queued events have run; one that has
// already finished (a commit still tearing down) does not count.
[[nodiscard]] QTextEdit* wait_for_inline_editor(const QPointer<CanvasWidget>& canvas) {
    QElapsedTimer timer;
    timer.start();
    while (canvas) {
        for (QTextEdit* editor : canvas->findChildren<QTextEdit*>(QStringLiteral("inlineTextEditor"))) {
            if (!text_editor_bool(*editor, "velmor.textEditorFinished")) {
                return editor;
            }
        }
        if (timer.elapsed() >= kEditorWaitMs) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kEditorWaitSliceMs);
        QThread::msleep(1);
    }
    return nullptr;
}

[[nodiscard]] std::optional<std::uint64_t> editing_layer_id(const QTextEdit& editor) {
    const QVariant value = editor.property("velmor.editingLayerId");
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] double canvas_run_zoom(const DocumentSession* session) {
    return session != nullptr && session->canvas != nullptr ? std::max(session->canvas->zoom(), kMinimumRunZoom)
                                                            : 1.0;
}

void collect_layer_ids(const std::vector<Layer>& layers, std::set<std::uint64_t>& ids) {
    for (const Layer& layer : layers) {
        ids.insert(layer.id());
        collect_layer_ids(layer.children(), ids);
    }
}

// Bottom of each list first, children after their group: the last new text
// layer of the walk wins.
void find_new_text_layer(const std::vector<Layer>& layers, const std::set<std::uint64_t>& before,
                         std::optional<std::uint64_t>& found) {
    for (const Layer& layer : layers) {
        if (layer_is_text(layer) && !before.contains(layer.id())) {
            found = layer.id();
        }
        find_new_text_layer(layer.children(), before, found);
    }
}

// The contour must pass `acceptable` as given and once taken into the
// text's own coordinates, where the commit stores it.
template <typename Acceptable>
[[nodiscard]] bool contour_fits_layer(const VectorPath& contour, const Layer& layer, Acceptable acceptable) {
    if (!acceptable(contour)) {
        return false;
    }
    const LayerAffineTransform m = text_area_transform(layer);
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        return false;
    }
    const double a = m[3] / det;
    const double b = -m[1] / det;
    const double c = -m[2] / det;
    const double d = m[0] / det;
    const std::array<double, 6> inverse{a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
    VectorPath local = contour;
    transform_vector_path(local, inverse);
    return acceptable(local);
}

void select_whole_text(QTextEdit& editor) {
    QTextCursor cursor(editor.document());
    cursor.select(QTextCursor::Document);
    editor.setTextCursor(cursor);
}

[[nodiscard]] std::optional<Qt::LayoutDirection> layout_direction_named(const QString& name) {
    if (name == QLatin1String("auto")) {
        return Qt::LayoutDirectionAuto;
    }
    if (name == QLatin1String("ltr")) {
        return Qt::LeftToRight;
    }
    if (name == QLatin1String("rtl")) {
        return Qt::RightToLeft;
    }
    return std::nullopt;
}

// The document x at which the first line is aligned: the point of its
// advance box (from the line's start to the end of its last glyph's advance,
// as the renderer recorded it) that the alignment puts on the anchor. The ink
// stands in for layers without that record; it ends a glyph's side bearing
// short of the advance.
[[nodiscard]] std::optional<double> aligned_line_x(const Layer& layer, double factor) {
    const std::string* local = text_metadata_value(layer, "velmor.text.anchor_x");
    const std::optional<LayerAffineTransform> placement = canonical_text_affine_transform_for_layer(layer);
    if (local != nullptr && placement && (*placement)[0] == 1.0 && (*placement)[1] == 0.0 &&
        (*placement)[2] == 0.0 && (*placement)[3] == 1.0) {
        double value = 0.0;
        const char* end = local->data() + local->size();
        const auto [stop, error] = std::from_chars(local->data(), end, value);
        if (error == std::errc{} && stop == end && std::isfinite(value)) {
            return (*placement)[4] + value;
        }
    }
    const std::optional<Rect> ink = visible_alpha_local_bounds(layer);
    if (!ink) {
        return std::nullopt;
    }
    return layer.bounds().x + ink->x + factor * ink->width;
}

// Point text is anchored where it is aligned, as the Type tool keeps it
// while its text changes: centred text is centred on x and right-aligned
// text ends there. The editor opened with its left edge at x.
void stand_point_text_on_its_alignment(Document& document, std::uint64_t layer_id, int x) {
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || layer_text_is_vertical(*layer)) {
        return;
    }
    const double factor = layer_anchor_alignment_factor(*layer);
    const std::optional<double> aligned = factor > 0.0 ? aligned_line_x(*layer, factor) : std::nullopt;
    if (!aligned) {
        return;
    }
    const Rect bounds = layer->bounds();
    const double anchor = *aligned;
    const long dx = std::lround(x - anchor);
    if (dx == 0 || !std::isfinite(anchor) || std::abs(dx) > kMaximumTextShift) {
        return;
    }
    const int step = static_cast<int>(dx);
    layer->set_bounds(Rect{bounds.x + step, bounds.y, bounds.width, bounds.height});
    translate_moved_layer_metadata(*layer, step, 0, static_cast<int>(document.width()),
                                   static_cast<int>(document.height()));
}

void set_run_size(QTextCharFormat& format, double size, double zoom) {
    const double editor_size = size * zoom;
    format.clearProperty(QTextFormat::FontPointSize);
    format.setProperty(QTextFormat::FontPixelSize, std::max(1, static_cast<int>(std::lround(editor_size))));
    format.setProperty(kTextExactSizeProperty, editor_size);
}

}  // namespace

void ScriptEngineHost::drop_text_editor(QTextEdit* editor) {
    // Its text goes first: taking the editor down would otherwise lay out a
    // long line once more just to place its cursor.
    if (editor != nullptr) {
        editor->document()->clear();
    }
    window_.cancel_active_text_editor();
}

bool ScriptEngineHost::edit_text_layer_session(std::int64_t session_id, std::uint64_t layer_id, const char* label,
                                               const std::function<void(QTextEdit&)>& edit,
                                               const QStringList& fonts) {
    pump_progress_indicator();
    // Laying out and drawing long text gives up once the run is stopped.
    const ScopedCancelCheck stop([this] { return run_stop_pending(); });
    const TextWorkMayStop may_stop;
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || session->canvas == nullptr) {
        return false;
    }
    const Layer* layer = std::as_const(session->document).find_layer(layer_id);
    if (layer == nullptr || !layer_is_text(*layer) || layer->metadata().contains("velmor.text.geometry_protected") ||
        layer_effectively_locks_image_pixels(session->document.layers(), layer_id)) {
        return false;
    }
    keep_persons_tool_for_run();
    const PersonsToolKept tool_kept{window_, run_ != nullptr};
    std::optional<GlyphOutlineCacheScope> outlines;
    if (run_ != nullptr) {
        outlines.emplace(run_glyph_outlines());
    }
    window_.begin_deferred_panel_refreshes();
    bool deferring = true;
    const auto end_deferral = [this, &deferring] {
        if (std::exchange(deferring, false)) {
            window_.end_deferred_panel_refreshes(true, nullptr);
        }
    };
    window_.activate_document_session(*session);
    if (!prepare_mutation(session_id)) {
        end_deferral();
        return false;
    }
    QStringList requested = fonts;
    for (const TextRunInfo& run : text_layer_runs(session_id, layer_id)) {
        requested.append(run.font);
    }
    // The undo step may have copied the tree: look the layer up again.
    layer = std::as_const(session->document).find_layer(layer_id);
    if (layer == nullptr) {
        end_deferral();
        return false;
    }
    session->document.set_active_layer(layer_id);
    const Rect bounds = layer->bounds();
    const QPoint centre(bounds.x + (bounds.width >= 2 ? bounds.width / 2 : 0),
                        bounds.y + (bounds.height >= 2 ? bounds.height / 2 : 0));
    const QPointer<CanvasWidget> canvas(session->canvas);
    window_.add_text_at(centre, QRect(), true, std::nullopt, layer_id, std::nullopt);
    QPointer<QTextEdit> editor(wait_for_inline_editor(canvas));
    if (editor == nullptr) {
        end_deferral();
        return false;
    }
    if (editing_layer_id(*editor) != layer_id) {
        window_.cancel_active_text_editor();
        end_deferral();
        return false;
    }
    edit(*editor);
    // Painting the editor lays its text out again: a stopped run skips it.
    if (!run_stop_pending()) {
        process_queued_events();
    }
    if (run_stop_pending()) {
        // The layer keeps its text: the edit is dropped whole.
        drop_text_editor(editor);
        end_deferral();
        return false;
    }
    window_.finish_active_text_editor();
    end_deferral();
    process_queued_events();
    note_structure_changed(session_id);
    report_text_fonts(QString::fromLatin1(label), session_id, layer_id, requested);
    return true;
}

void ScriptEngineHost::insert_text_runs(QTextEdit& editor, const std::vector<TextRunParams>& runs,
                                        const QTextCharFormat& base, double zoom) {
    QTextCursor cursor = editor.textCursor();
    cursor.beginEditBlock();
    for (const TextRunParams& run : runs) {
        QTextCharFormat format = base;
        const QString family = run.font.trimmed();
        if (!family.isEmpty()) {
            window_.apply_text_family_to_format(format, family);
        }
        if (run.size > 0) {
            set_run_size(format, run.size, zoom);
        }
        if (run.bold) {
            format.setFontWeight(*run.bold ? QFont::Bold : QFont::Normal);
        }
        if (run.italic) {
            format.setFontItalic(*run.italic);
        }
        if (run.color.isValid()) {
            format.setForeground(QBrush(run.color));
        }
        const auto set_int = [&format](int property, const std::optional<int>& value) {
            if (value) {
                format.setProperty(property, *value);
            }
        };
        const auto set_bool = [&format](int property, const std::optional<bool>& value) {
            if (value) {
                format.setProperty(property, *value);
            }
        };
        set_int(kTextCapsProperty, run.caps);
        set_int(kTextPositionProperty, run.script);
        set_bool(kTextUnderlineProperty, run.underline);
        set_bool(kTextStrikethroughProperty, run.strikethrough);
        set_bool(kTextOrdinalsProperty, run.ordinals);
        set_bool(kTextFractionsProperty, run.fractions);
        if (run.ligatures) {
            format.setProperty(kTextNoLigaturesProperty, !*run.ligatures);
        }
        set_bool(kTextContextualAlternatesProperty, run.contextual_alternates);
        set_bool(kTextDiscretionaryLigaturesProperty, run.discretionary_ligatures);
        set_bool(kTextSwashProperty, run.swash);
        set_bool(kTextStylisticAlternatesProperty, run.stylistic_alternates);
        set_bool(kTextTitlingAlternatesProperty, run.titling_alternates);
        // A named style would bring back the weight or slant the run replaced.
        if (!family.isEmpty() || run.bold || run.italic) {
            format.clearProperty(kTextStyleNameProperty);
        }
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    // Placing the cursor shapes the whole line again; a stopped run drops the editor.
    if (run_stop_pending()) {
        return;
    }
    editor.setTextCursor(cursor);
}

void ScriptEngineHost::keep_persons_tool_for_run() {
    if (run_ != nullptr && !persons_tool_) {
        persons_tool_ = static_cast<int>(window_.current_tool());
    }
}

GlyphOutlineCache& ScriptEngineHost::run_glyph_outlines() {
    if (run_glyph_outlines_ == nullptr) {
        run_glyph_outlines_ = std::make_unique<GlyphOutlineCache>();
    }
    return *run_glyph_outlines_;
}

void ScriptEngineHost::close_text_panel_batch() {
    if (!std::exchange(text_panel_batch_open_, false)) {
        return;
    }
    window_.end_deferred_panel_refreshes(true, nullptr);
    if (release_history_panel_rows()) {
        window_.refresh_history_panel();
    }
    if (!pending_refreshes_.empty()) {
        schedule_refresh_flush();
    }
}

void ScriptEngineHost::give_persons_tool_back() {
    if (const std::optional<int> tool = std::exchange(persons_tool_, std::nullopt)) {
        if (window_.current_tool() != static_cast<CanvasTool>(*tool)) {
            window_.activate_tool(static_cast<CanvasTool>(*tool));
        }
    }
}

std::pair<std::uint64_t, bool> ScriptEngineHost::add_text_layer(std::int64_t session_id,
                                                                const TextLayerParams& params) {
    pump_progress_indicator();
    // Laying out and drawing long text gives up once the run is stopped.
    const ScopedCancelCheck stop([this] { return run_stop_pending(); });
    const TextWorkMayStop may_stop;
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || session->canvas == nullptr) {
        return {0, false};
    }
    keep_persons_tool_for_run();
    const PersonsToolKept tool_kept{window_, run_ != nullptr};
    // A run's texts draw the same glyphs again and again.
    std::optional<GlyphOutlineCacheScope> outlines;
    if (run_ != nullptr) {
        outlines.emplace(run_glyph_outlines());
    }
    // The tool's steps (activation, editor, commit, undo step) each refresh
    // the Layers panel and its controls; they are done once, at the end of
    // the call, or of the run's batch of new text (slow mode shows each).
    if (run_ != nullptr && !text_panel_batch_open_ && !slow_mode()) {
        window_.begin_deferred_panel_refreshes();
        hold_history_panel_rows();
        text_panel_batch_open_ = true;
    }
    window_.begin_deferred_panel_refreshes();
    const struct DeferralEnd {
        MainWindow& window;
        ~DeferralEnd() { window.end_deferred_panel_refreshes(true, nullptr); }
    } deferral_end{window_};
    // A run's texts mostly go to the document already in front: its panels show it.
    if (window_.active_canvas() != session->canvas) {
        window_.activate_document_session(*session);
    }
    if (!prepare_mutation(session_id)) {
        return {0, false};
    }
    std::set<std::uint64_t> before;
    collect_layer_ids(session->document.layers(), before);
    session->document.clear_active_layer();
    QRect rect;
    if (params.box_width >= 0 && params.box_height >= 0) {
        rect = QRect(params.x, params.y, params.box_width, params.box_height);
    }
    const QPointer<CanvasWidget> canvas(session->canvas);
    // With the person on Type Mask the script still makes a text layer.
    if (window_.current_tool() == CanvasTool::TypeMask) {
        window_.activate_tool(CanvasTool::Type);
    }
    window_.add_text_at(QPoint(params.x, params.y), rect, true, params.area, std::nullopt, params.path,
                        new_text_on_canvas_ ? MainWindow::TextEditorPresentation::on_canvas
                                            : MainWindow::TextEditorPresentation::off_canvas);
    QPointer<QTextEdit> editor(wait_for_inline_editor(canvas));
    if (editor == nullptr) {
        return {0, false};
    }
    session = window_.session_with_id(session_id);
    const double zoom = canvas_run_zoom(session);

    QString family = params.font;
    if (family.isEmpty() && !params.runs.empty()) {
        family = params.runs.front().font;
    }
    if (!family.isEmpty()) {
        window_.apply_text_family_to_editor(*editor, family);
    }
    QTextCharFormat format = editor->currentCharFormat();
    format.clearProperty(kTextStyleNameProperty);
    QFont font = format.font();
    if (params.size > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(params.size * zoom))));
        format.setProperty(kTextExactSizeProperty, params.size * zoom);
    }
    font.setWeight(params.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(params.italic ? QFont::StyleItalic : QFont::StyleNormal);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (params.color.isValid()) {
        format.setForeground(QBrush(params.color));
    }
    editor->setCurrentCharFormat(format);

    if (params.orientation == QLatin1String("horizontal") || params.orientation == QLatin1String("vertical")) {
        window_.apply_text_orientation(params.orientation == QLatin1String("vertical"), false);
    }
    // Nothing of the text is kept once the run is stopped: the editor goes
    // without a layer.
    const auto stopped = [this, &editor] {
        if (!run_stop_pending()) {
            return false;
        }
        drop_text_editor(editor);
        return true;
    };
    if (params.runs.empty()) {
        // One edit block: the editor lays the text out once, at its end, and
        // does not shape the whole line again to place the cursor.
        QTextCursor cursor = editor->textCursor();
        cursor.beginEditBlock();
        cursor.insertText(params.text);
        cursor.endEditBlock();
        if (stopped()) {
            return {0, false};
        }
        editor->setTextCursor(cursor);
    } else {
        insert_text_runs(*editor, params.runs, format, zoom);
    }
    if (stopped()) {
        return {0, false};
    }
    if (!params.align.isEmpty()) {
        select_whole_text(*editor);
        window_.apply_text_alignment_to_editor(*editor, params.align);
    }
    if (const std::optional<Qt::LayoutDirection> direction = layout_direction_named(params.direction)) {
        select_whole_text(*editor);
        window_.apply_text_direction_to_active_editor(*direction);
    }
    const TextParagraphMetrics& metrics = params.paragraph;
    if (metrics.first_line_indent || metrics.start_indent || metrics.end_indent || metrics.space_before ||
        metrics.space_after) {
        select_whole_text(*editor);
        window_.apply_text_paragraph_metrics_to_editor(*editor, metrics);
    }
    // Painting the editor lays its text out again: a stopped run skips it.
    if (stopped()) {
        return {0, false};
    }
    process_queued_events();
    if (stopped()) {
        return {0, false};
    }
    window_.finish_active_text_editor();
    process_queued_events();

    session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return {0, false};
    }
    std::optional<std::uint64_t> created;
    find_new_text_layer(session->document.layers(), before, created);
    if (created && rect.isNull() && !params.area && !params.path) {
        stand_point_text_on_its_alignment(session->document, *created, params.x);
    }
    note_structure_changed(session_id);
    if (!created) {
        return {0, false};
    }
    QStringList requested;
    if (!params.font.trimmed().isEmpty()) {
        requested.append(params.font.trimmed());
    }
    for (const TextRunParams& run : params.runs) {
        if (!run.font.trimmed().isEmpty()) {
            requested.append(run.font.trimmed());
        }
    }
    report_text_fonts(QStringLiteral("addTextLayer"), session_id, *created, requested);
    return {*created, true};
}

bool ScriptEngineHost::set_text_layer_runs(std::int64_t session_id, std::uint64_t layer_id,
                                           const std::vector<TextRunParams>& runs, const char* label) {
    QStringList fonts;
    for (const TextRunParams& run : runs) {
        if (!run.font.trimmed().isEmpty()) {
            fonts.append(run.font.trimmed());
        }
    }
    return edit_text_layer_session(
        session_id, layer_id, label,
        [this, session_id, &runs](QTextEdit& editor) {
            const double zoom = canvas_run_zoom(window_.session_with_id(session_id));
            QTextCursor all(editor.document());
            all.select(QTextCursor::Document);
            // The runs inherit the format of the old first character.
            QTextCursor first(editor.document());
            const int count = editor.document()->characterCount();
            first.setPosition(0);
            first.setPosition(count < 2 ? std::max(0, count - 1) : 1, QTextCursor::KeepAnchor);
            const QTextCharFormat base = first.charFormat();
            editor.setTextCursor(all);
            insert_text_runs(editor, runs, base, zoom);
        },
        fonts);
}

bool ScriptEngineHost::set_text_layer_text(std::int64_t session_id, std::uint64_t layer_id, const QString& text) {
    TextRunParams run;
    run.text = text;
    return set_text_layer_runs(session_id, layer_id, {run}, "layer.text");
}

bool ScriptEngineHost::set_text_layer_orientation(std::int64_t session_id, std::uint64_t layer_id,
                                                  const QString& orientation) {
    if (orientation != QLatin1String("horizontal") && orientation != QLatin1String("vertical")) {
        return false;
    }
    if (orientation == text_layer_orientation(session_id, layer_id)) {
        return layer_is_text_layer(session_id, layer_id);
    }
    const bool vertical = orientation == QLatin1String("vertical");
    return edit_text_layer_session(
        session_id, layer_id, "layer.textOrientation",
        [this, vertical](QTextEdit&) { window_.apply_text_orientation(vertical, false); }, {});
}

bool ScriptEngineHost::set_text_layer_direction(std::int64_t session_id, std::uint64_t layer_id,
                                                const QString& direction) {
    const std::optional<Qt::LayoutDirection> value = layout_direction_named(direction);
    if (!value) {
        return false;
    }
    return edit_text_layer_session(
        session_id, layer_id, "layer.textDirection",
        [this, value](QTextEdit& editor) {
            select_whole_text(editor);
            window_.apply_text_direction_to_active_editor(*value);
        },
        {});
}

bool ScriptEngineHost::set_text_layer_align(std::int64_t session_id, std::uint64_t layer_id, const QString& align) {
    const QString name = canonical_paragraph_alignment_name(align);
    return edit_text_layer_session(
        session_id, layer_id, "layer.textAlign",
        [this, &name](QTextEdit& editor) {
            select_whole_text(editor);
            window_.apply_text_alignment_to_editor(editor, name);
        },
        {});
}

bool ScriptEngineHost::set_text_layer_paragraph(std::int64_t session_id, std::uint64_t layer_id,
                                                const TextParagraphMetrics& metrics) {
    if (!metrics.first_line_indent && !metrics.start_indent && !metrics.end_indent && !metrics.space_before &&
        !metrics.space_after) {
        return layer_is_text_layer(session_id, layer_id);
    }
    return edit_text_layer_session(
        session_id, layer_id, "layer.textParagraph",
        [this, &metrics](QTextEdit& editor) {
            select_whole_text(editor);
            window_.apply_text_paragraph_metrics_to_editor(editor, metrics);
        },
        {});
}

bool ScriptEngineHost::set_text_layer_area(std::int64_t session_id, std::uint64_t layer_id,
                                           const std::optional<VectorPath>& area) {
    if (area) {
        DocumentSession* session = window_.session_with_id(session_id);
        const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
        if (layer == nullptr ||
            !contour_fits_layer(*area, *layer, [](const VectorPath& path) { return valid_text_area(path); })) {
            return false;
        }
    }
    return edit_text_layer_session(
        session_id, layer_id, "layer.textArea",
        [this, &area](QTextEdit& editor) { window_.set_text_editor_area(editor, area); }, {});
}

bool ScriptEngineHost::set_text_layer_path(std::int64_t session_id, std::uint64_t layer_id,
                                           const std::optional<TextPathFrame>& frame) {
    if (frame) {
        DocumentSession* session = window_.session_with_id(session_id);
        const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
        if (layer == nullptr ||
            !contour_fits_layer(frame->path, *layer, [](const VectorPath& path) { return valid_text_path(path); })) {
            return false;
        }
    }
    return edit_text_layer_session(
        session_id, layer_id, "layer.textPath",
        [this, &frame](QTextEdit& editor) { window_.set_text_editor_path(editor, frame); }, {});
}

bool ScriptEngineHost::rerender_text_layer(std::int64_t session_id, std::uint64_t layer_id) {
    return edit_text_layer_session(
        session_id, layer_id, "layer.rerenderText",
        [this](QTextEdit& editor) { window_.mark_text_editor_changed(&editor); }, {});
}

}  // namespace velmor::ui
