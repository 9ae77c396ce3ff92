// Opening the inline text editor for new text and ending it: the Type and
// Type Mask tools' requests become an editor over the canvas with a
// provisional layer in the layer list; a commit turns the editor into a
// text layer (or a type-mask selection) in one "Type" step, a cancel puts
// the document back as it was.

#include "ui/window/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/themed_style.h"
#include "ui/text/inline_text_commit.h"
#include "ui/text/point_text_file_anchor.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_document_formatting.h"
#include "ui/text/text_layer_editor_opening.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_work_stop.h"
#include "ui/text/uncovered_character_substitution.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/text_editor_overlay_routing.h"

namespace velmor::ui {

namespace {

// Used twice: a dragged rectangle counts as a box only when both sides reach 16, so a 15 by 200
// drag becomes point text, and the frame derived from an area or path contour is widened to at
// least 16 on each side.
constexpr int kMinimumBoxSide = 16;
// Larger boxes would overflow the editor's widget sizes and the renderer's images.
constexpr double kMaximumBoxSide = 30000;
constexpr char kProvisionalKey[] = "velmor.internal.provisional_text";

// The context string has to stay equal to the one the translations are filed under, since these
// free functions have no tr() of their own.
[[nodiscard]] QString tr_window(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] QString placeholder_text() { return tr_window("Type"); }

// Returns nullopt both for a property that was never set and for one that doesn't convert to a
// number, so a stored id of 0 stays distinct from "no id".
[[nodiscard]] std::optional<std::uint64_t> u64_property(const QObject& editor, const char* name) {
    const QVariant value = editor.property(name);
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
[[nodiscard]] int nearest(double value) { return static_cast<int>(std::lround(value)); }

// The open editor is found by its object name among the canvas's children, not through a member
// pointer. tear_down_text_editor relies on this: it unparents or renames the editor so that this
// lookup stops finding it before it is deleted.
[[nodiscard]] QTextEdit* canvas_text_editor(CanvasWidget* canvas) {
    return canvas == nullptr ? nullptr : canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

// One transparent pixel that stands for new text in the layer list while it is typed.
[[nodiscard]] Layer provisional_text_layer(Document& document, const TextToolSettings& settings, const QColor& color,
                                           QPoint anchor, bool type_mask) {
    PixelBuffer pixels(1, 1, PixelFormat::rgba8());
    const QString name = type_mask ? tr_window("Type Mask") : tr_window("Type");
    Layer layer(document.allocate_layer_id(), name.toStdString(), std::move(pixels));
    layer.set_bounds(Rect{anchor.x(), anchor.y(), 1, 1});
    if (type_mask) {
        layer.set_opacity(0.0F);
    }
    // Works on a copy because the layer must store the placeholder as its text while the caller's
    // settings stay unchanged and go on to configure the editor.
    TextToolSettings stored = settings;
    stored.text = placeholder_text();
    store_velmor_text_metadata(layer, stored, color, QString(), QString(), settings.box_width, settings.box_height);
    layer.metadata()[kProvisionalKey] = "true";
    return layer;
}

// Escape, Ctrl+Return and the keypad's Enter on the editor, taken before the window's own
// shortcuts can claim them; every key press records whether it repeats.
class TextEditorKeys : public QObject {
public:
    // Both callbacks run from inside the event filter, and this object is a child of the editor. A
    // callback may therefore end the edit only through deferred deletion; deleting the editor
    // directly would destroy the filter while it is still running.
    TextEditorKeys(QObject* parent, std::function<void()> commit, std::function<void()> escape)
        : QObject(parent), commit_(std::move(commit)), escape_(std::move(escape)) {}

protected:
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it there makes
    // the key arrive as an ordinary KeyPress, and the callback runs on that second event alone, so
    // one press commits or cancels once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // An auto-repeated key's change previews at once.
        if (event->type() == QEvent::KeyPress) {
            watched->setProperty("velmor.textPreviewNow", key->isAutoRepeat());
        }
        // The keypad's Enter commits alone; plain Return stays a line break.
        const bool commit = ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                             key->modifiers().testFlag(Qt::ControlModifier)) ||
                            (key->key() == Qt::Key_Enter && key->modifiers().testFlag(Qt::KeypadModifier));
        // Escape with any modifier held is passed on, so combinations such as Shift+Escape keep
        // whatever meaning they have elsewhere.
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!commit && !escape) {
            return QObject::eventFilter(watched, event);
        }
        event->accept();
        if (event->type() == QEvent::ShortcutOverride) {
            return true;
        }
        (commit ? commit_ : escape_)();
        return true;
    }

private:
    std::function<void()> commit_;
    std::function<void()> escape_;
};

}  // namespace

// Runs in stages: end an editor that is already open, settle the frame, choose between an existing
// text layer and new text, add the provisional layer for new text, then build and wire the editor.
// Most of the edit's state is kept in "velmor." properties on the editor, which the commit and
// cancel methods read back later. With interactive false it only opens existing text, and returns
// without an editor when no layer was opened.
void MainWindow::add_text_at(QPoint point, QRect rect, bool interactive, std::optional<VectorPath> area,
                             std::optional<std::uint64_t> layer_id, std::optional<TextPathFrame> path,
                             TextEditorPresentation presentation) {
    // Kept in a local because committing the previous editor below lets events run, and those may
    // switch the active canvas.
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr) {
        return;
    }
    bool type_mask = false;
    if (interactive) {
        // Decided before the tool is switched below. An explicit layer id means an existing layer
        // is to be edited, which is never a type mask, and a type mask ignores any area or path.
        type_mask = current_tool_ == CanvasTool::TypeMask && !layer_id;
        if (type_mask) {
            area.reset();
            path.reset();
        }
        if (current_tool_ != CanvasTool::Type && current_tool_ != CanvasTool::TypeMask) {
            if (type_tool_action_ != nullptr) {
                type_tool_action_->trigger();
            } else {
                activate_tool(CanvasTool::Type);
            }
        }
    }
    // Only one editor may be open per canvas, since lookups go by name. The old one is committed
    // first and its pending events are handled without user input; if that changed the active
    // canvas, the point and rectangle no longer belong to it and the request is dropped.
    if (canvas_text_editor(canvas) != nullptr) {
        canvas->commit_pending_pixel_shape();
        if (commit_active_text_editor()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (canvas != active_canvas_) {
            return;
        }
    }
    // Area and path contours are made local to their frame rectangle.
    const auto too_large = [](const VectorPath& contour) {
        const VectorPathBounds bounds = contour.bounds().value_or(VectorPathBounds{});
        return std::ceil(bounds.max_x - std::floor(bounds.min_x)) > kMaximumBoxSide ||
               std::ceil(bounds.max_y - std::floor(bounds.min_y)) > kMaximumBoxSide;
    };
    // Checked before frame_of casts the bounds to int and before the editor or any layer exists,
    // so a refused request leaves nothing to undo. An area takes precedence, so the path is
    // measured only when there is no area.
    if ((area && valid_text_area(*area) && too_large(*area)) || (!area && path && valid_text_path(path->path) && too_large(path->path)) ||
        (rect.isValid() && (rect.width() > kMaximumBoxSide || rect.height() > kMaximumBoxSide))) {
        show_status_error(tr_window("The text box is larger than 30000 pixels."));
        return;
    }
    // Moves the contour so its frame starts at the origin and returns where that frame lies in the
    // document. Bounds from 10.4 to 50.2 give left 10 and width ceil(40.2) = 41; the contour then
    // starts at 0.4, so its fraction of a pixel survives.
    const auto frame_of = [](VectorPath& contour) {
        const VectorPathBounds bounds = contour.bounds().value_or(VectorPathBounds{});
        const double left = std::floor(bounds.min_x);
        const double top = std::floor(bounds.min_y);
        translate_vector_path(contour, -left, -top);
        return QRect(static_cast<int>(left), static_cast<int>(top),
                     std::max(static_cast<int>(std::ceil(bounds.max_x - left)), kMinimumBoxSide),
                     std::max(static_cast<int>(std::ceil(bounds.max_y - top)), kMinimumBoxSide));
    };
    if (area && valid_text_area(*area)) {
        rect = frame_of(*area);
    }
    if (area) {
        path.reset();
    } else if (path && valid_text_path(path->path)) {
        rect = frame_of(path->path);
        // The range is normalized against the path after frame_of has moved it, so range and
        // stored path describe the same local geometry.
        path->range = normalized_text_path_range(path->path, path->range);
    } else {
        path.reset();
    }

    TextToolSettings settings;
    settings.family = default_text_family();
    settings.size = 48;
    // The same clamp bounds what is later written to the editor's anti-alias property for new
    // text.
    settings.anti_alias = std::clamp(text_anti_alias_mode_, 0, 16);
    QColor color = canvas->primary_color();
    bool photoshop_layout = area.has_value() || path.has_value();
    // An invalid or too small rectangle, such as the one a plain click or a tiny drag leaves,
    // falls through to point text at the given point.
    bool is_box = rect.isValid() && rect.width() >= kMinimumBoxSide && rect.height() >= kMinimumBoxSide;
    QPoint anchor = point;
    if (is_box) {
        const QRect frame = rect.normalized();
        settings.box = true;
        settings.box_width = frame.width();
        settings.box_height = frame.height();
        anchor = frame.topLeft();
    } else {
        const int document_width = has_active_document() ? static_cast<int>(document().width()) : 0;
        // Point text gets a nominal width from the room to the right of the click, held between
        // 160 and 520. In an 800 pixel wide document a click at x 500 gives 300 - 8 = 292; a click
        // at x 790 gives 168 - 8 = 160. Without a document the lower limit applies.
        settings.box_width = std::min(std::max(document_width - point.x(), 168), 528) - 8;
        settings.box_height = 96;
    }
    settings.vertical = pending_vertical_text_orientation_;
    settings.area = area;
    if (path) {
        settings.path = path->path;
        settings.path_range = path->range;
    }
    std::optional<TextLayerEditorOpening> opening;
    std::uint64_t editing_id = 0;
    // A type mask or a given area or path asks for new text, so no existing layer is looked up
    // under the point for them.
    if (!type_mask && !area && !path) {
        TextLayerEditorOpening read;
        const TextLayerOpening outcome = open_text_layer_for_editing(point, layer_id, settings, read, editing_id);
        // A refusal ends the request before anything was added. Any outcome other than refused and
        // opened leaves the opening empty, which the code below treats as new text.
        if (outcome == TextLayerOpening::refused) {
            return;
        }
        if (outcome == TextLayerOpening::opened) {
            opening = std::move(read);
        }
    }
    const QPointF precise = text_open_precise_point(point);
    // An opened layer's own values replace everything worked out above, including the frame, so
    // the request's rectangle has no effect on text that already exists.
    if (opening) {
        settings = opening->settings;
        area = settings.area;
        path.reset();
        if (settings.path) {
            path = TextPathFrame{*settings.path, settings.path_range};
        }
        color = opening->color.value_or(color);
        photoshop_layout = settings.photoshop_layout;
        is_box = settings.box;
        anchor = opening->anchor;
    } else if (!interactive) {
        return;
    } else {
        // Only new text takes the remembered orientation, once.
        pending_vertical_text_orientation_ = false;
        const NewTextOptions bar = new_text_options(*this);
        if (!bar.family.isEmpty()) {
            settings.family = bar.family;
        }
        settings.style_name = bar.style_name;
        settings.bold = bar.bold.value_or(settings.bold);
        settings.italic = bar.italic.value_or(settings.italic);
        // Without a size in the options bar the size is chosen automatically; a box passes its
        // height to that choice, point text passes none.
        settings.size = bar.size_px.value_or(
            automatic_text_size_px(is_box ? std::optional<int>(settings.box_height) : std::nullopt));
    }

    const std::optional<std::uint64_t> restore_id =
        has_active_document() ? document().active_layer_id() : std::optional<std::uint64_t>();
    std::optional<std::uint64_t> provisional_id;
    // Added before the editor is built because the preview properties below depend on whether it
    // exists. No undo step is taken here; the one for new text is pushed when it is committed.
    if (has_active_document() && !opening) {
        Document& doc = document();
        Layer* added = doc.add_layer(provisional_text_layer(doc, settings, color, anchor, type_mask));
        provisional_id = added->id();
        refresh_layer_list(false);
        refresh_layer_controls();
        canvas->document_changed_effect_bounds(QRect(anchor, QSize(1, 1)));
    }

    auto* editor = new InlineTextEdit(canvas);
    editor->setObjectName(QStringLiteral("inlineTextEditor"));
    canvas->clip_child_to_view(editor);
    const double zoom = canvas->zoom();
    editor->setAcceptRichText(true);
    // The widget draws at screen scale, so the font is the document size times the zoom with a
    // floor of 8 pixels: size 48 at zoom 0.5 gives 24, while at zoom 0.1 the rounded 5 becomes 8.
    // The true size is kept apart in velmor.documentTextSize.
    const QFont font = render_text_font_for_display_family(settings.family, std::max(8, nearest(settings.size * zoom)),
                                                           settings.bold, settings.italic, settings.anti_alias,
                                                           settings.style_name);
    editor->setFont(font);
    editor->document()->setDefaultFont(font);
    // Qt's default margin would shift the text away from the anchor at which the editor is placed.
    editor->document()->setDocumentMargin(0);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    editor->viewport()->setAutoFillBackground(false);
    // Only a horizontal box wraps at the widget's width. Point text breaks at typed line breaks
    // alone, and vertical text can't use the widget's horizontal wrapping.
    editor->setLineWrapMode(settings.box && !settings.vertical ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    editor->setProperty("velmor.documentTextOrientation",
                        settings.vertical ? QStringLiteral("vertical") : QString());
    if (settings.vertical && !settings.box && !opening) {
        editor->setProperty("velmor.verticalAnchor", QPointF(point));
    } else if (settings.vertical && !settings.box && opening->vertical_anchor) {
        editor->setProperty("velmor.verticalAnchor", *opening->vertical_anchor);
    }
    editor->setProperty("velmor.documentTextSize", settings.size);
    editor->setProperty("velmor.documentTextWidth", settings.box_width);
    editor->setProperty("velmor.documentTextHeight", settings.box_height);
    editor->setProperty("velmor.documentTextFlow", settings.box ? QStringLiteral("box") : QStringLiteral("point"));
    if (area) {
        editor->setProperty("velmor.documentTextArea", QString::fromStdString(serialize_vector_path(*area)));
    }
    if (path) {
        set_text_editor_path_properties(*editor, path);
    }
    // The properties from here on start from the values for new text.
    // write_opened_text_editor_properties must come after them so that an opened layer's values
    // win.
    editor->setProperty("velmor.documentTextAntiAlias", settings.anti_alias);
    editor->setProperty("velmor.textLayoutMode", photoshop_layout ? QStringLiteral("photoshop") : QString());
    editor->setProperty("velmor.textSizeDisplayScale", opening ? opening->display_scale : 1.0);
    editor->setProperty("velmor.documentTextFamily", settings.family);
    editor->setProperty("velmor.editorZoom", zoom);
    editor->setProperty("velmor.documentTextColor", color);
    editor->setProperty("velmor.documentTextX", anchor.x());
    editor->setProperty("velmor.documentTextY", anchor.y());
    // New text is shown by a preview layer over its provisional layer.
    editor->setProperty("velmor.textPreviewEnabled", provisional_id.has_value());
    editor->setProperty("velmor.expensiveTextStylePreview", false);
    editor->setProperty("velmor.previewPaintsText", false);
    editor->setProperty("velmor.textPreviewGeneration", 0);
    editor->setProperty("velmor.textEditorChanged", false);
    for (const char* name : {"velmor.sourceRasterPreview", "velmor.forceBakedPreview", "velmor.extendedBoxPreview",
                             "velmor.lineAwareBoxPreview", "velmor.usesPsdTextFrame"}) {
        editor->setProperty(name, false);
    }
    // Has to follow the loop above, which clears this same property. New text with a provisional
    // layer then starts with the baked preview forced on.
    editor->setProperty("velmor.forceBakedPreview", provisional_id.has_value());
    if (opening) {
        write_opened_text_editor_properties(*editor, *opening, editing_id, interactive);
    }
    if (provisional_id) {
        editor->setProperty("velmor.restoreActiveLayerId", QVariant::fromValue<qulonglong>(*provisional_id));
        editor->setProperty("velmor.provisionalTextLayerId", QVariant::fromValue<qulonglong>(*provisional_id));
    } else if (restore_id) {
        editor->setProperty("velmor.restoreActiveLayerId", QVariant::fromValue<qulonglong>(*restore_id));
    }
    if (type_mask) {
        editor->setProperty("velmor.typeMask", true);
        // The operation is taken from the modifiers of the press that opened the editor, so keys
        // held later, while typing or committing, don't change how the mask combines with the
        // selection. commit_text_editor reads it back.
        editor->setProperty("velmor.typeMaskOperation",
                            type_mask_operation_for_modifiers(canvas->type_press_modifiers()));
        canvas->set_type_mask_overlay(CanvasWidget::TypeMaskOverlay{});
    }
    set_themed_style(*editor, inline_text_editor_style(color, font.pixelSize()));

    if (opening) {
        fill_opened_text_editor(*editor, *opening, font, color, zoom);
        // Runs after the text is filled in, since it works on the families found in the document.
        // A pending replacement choice is passed along if there is one; new text below passes
        // null.
        substitute_missing_document_font_families(
            *editor->document(), pending_font_replacements_ ? &*pending_font_replacements_ : nullptr);
        set_text_document_format_zoom(*editor->document(), zoom);
        place_opened_text_editor(*editor, editing_id, *opening, precise);
        anchor = opening->anchor;
        // A non-interactive opening stops here: no signals, key filter or focus handling are
        // connected, so the editor stays until a caller commits or cancels it. Clearing the undo
        // history keeps the filling from counting as an edit.
        if (!interactive) {
            editor->setProperty("velmor.textPreviewEnabled", false);
            editor->setTextCursor(QTextCursor(editor->document()));
            editor->document()->clearUndoRedoStacks();
            return;
        }
    } else {
        editor->setPlainText(placeholder_text());
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        // The format is applied both to the placeholder and as the current format, so text that
        // replaces the placeholder keeps the chosen font, color and style name.
        QTextCharFormat typing = text_editor_typing_format(font, color);
        if (!settings.style_name.isEmpty()) {
            typing.setProperty(kTextStyleNameProperty, settings.style_name);
        }
        all.mergeCharFormat(typing);
        editor->setCurrentCharFormat(typing);
        substitute_missing_document_font_families(*editor->document(), nullptr);
        // With the placeholder selected, the first typed character replaces it.
        editor->selectAll();
    }

    const QPoint top_left = canvas->widget_position_for_document_point(anchor);
    // The second minimum shrinks with the zoom but doesn't grow past 100 percent. A 16 pixel wide
    // box at zoom 0.5 would be 8 wide, but the minimum of 0.5 * 80 makes it 40; at zoom 4 the
    // box's own 64 is below the fixed 80.
    const int width = std::max({8, nearest(settings.box_width * zoom), nearest(std::min(zoom, 1.0) * 80)});
    const int height = std::max({8, nearest(settings.box_height * zoom), nearest(std::min(zoom, 1.0) * 32)});
    editor->setGeometry(QRect(top_left, QSize(width, height)));

    // The handlers below can run after the editor is gone or on its way out. The guarded pointer
    // turns null on deletion, and each handler tests it before use.
    QPointer<InlineTextEdit> guarded(editor);
    if (presentation == TextEditorPresentation::off_canvas && !opening) {
        // The same layout on every change as on the canvas, since the
        // commit reads the sizes it stores; the rest only serves the eye.
        editor->hide();
        editor->setProperty("velmor.textPreviewEnabled", false);
        // Tells tear_down_text_editor to leave the parent in place when it ends this editor.
        editor->setProperty("velmor.offCanvasEditor", true);
        // Laying out may itself change the document and fire textChanged; the relayouting property
        // breaks that loop.
        const auto relayout_off_canvas = [this, guarded] {
            if (guarded && !text_editor_bool(*guarded, "velmor.relayoutingTextEditor")) {
                relayout_text_editor(guarded, true);
            }
        };
        // Changes made by the layout itself or by stepping through the history are ignored. A
        // change made while uncovered characters are being replaced skips a second replacement but
        // is still marked and laid out.
        connect(editor, &QTextEdit::textChanged, editor, [this, guarded, relayout_off_canvas] {
            if (!guarded || text_editor_bool(*guarded, "velmor.relayoutingTextEditor") ||
                text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
                return;
            }
            if (!text_editor_bool(*guarded, "velmor.substitutingUncoveredCharacters")) {
                substitute_uncovered_characters(*guarded);
            }
            mark_text_editor_changed(guarded);
            relayout_off_canvas();
        });
        editor->set_change_callback([this, guarded, relayout_off_canvas] {
            if (guarded) {
                mark_text_editor_changed(guarded);
                relayout_off_canvas();
            }
        });
        // What the Type options write back as they follow the caret.
        const auto adopt = [this, guarded] {
            if (guarded && !text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
                adopt_text_editor_caret_format(*guarded);
            }
        };
        connect(editor, &QTextEdit::cursorPositionChanged, editor, adopt);
        connect(editor, &QTextEdit::selectionChanged, editor, adopt);
        relayout_off_canvas();
        // This mode returns before the key filter and the focus handler are installed. Such an
        // editor doesn't end on Escape or on a loss of focus, but through the commit and cancel
        // methods.
        editor->document()->clearUndoRedoStacks();
        return;
    }
    // The order counts: the layout sets the geometry, the scroll reset undoes any scrolling it
    // caused, and the preview is scheduled from the final state. Calls made while a layout is
    // running are dropped.
    const auto relayout = [this, guarded] {
        if (guarded && !text_editor_bool(*guarded, "velmor.relayoutingTextEditor")) {
            relayout_text_editor(guarded, true);
            reset_text_editor_scroll(guarded);
            schedule_text_editor_preview(guarded);
        }
    };
    // The same filter as for the off-canvas editor: layout and history steps are not edits, and
    // replacing uncovered characters must not start itself again. Marking the editor changed comes
    // before the relayout, which also schedules the preview.
    connect(editor, &QTextEdit::textChanged, editor, [this, guarded, relayout] {
        if (!guarded || text_editor_bool(*guarded, "velmor.relayoutingTextEditor") ||
            text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
            return;
        }
        if (!text_editor_bool(*guarded, "velmor.substitutingUncoveredCharacters")) {
            substitute_uncovered_characters(*guarded);
        }
        mark_text_editor_changed(guarded);
        relayout();
    });
    editor->set_change_callback([this, guarded, relayout] {
        if (guarded) {
            mark_text_editor_changed(guarded);
            relayout();
        }
    });
    // Hiding the scroll bars doesn't stop QTextEdit from scrolling to keep the caret in view. Any
    // offset would part the widget's text from its place on the canvas, so it is reset whenever a
    // bar moves or its range changes.
    for (QScrollBar* bar : {editor->horizontalScrollBar(), editor->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, editor, [guarded] { reset_text_editor_scroll(guarded); });
        connect(bar, &QScrollBar::rangeChanged, editor, [guarded] { reset_text_editor_scroll(guarded); });
    }
    connect(editor, &QTextEdit::cursorPositionChanged, editor, [this, guarded, canvas] {
        if (guarded && !text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
            reset_text_editor_scroll(guarded);
            update_text_editor_preview_caret(*guarded, canvas->zoom());
            update_text_editor_transform_overlay(*this, guarded);
            guarded->viewport()->update();
            // The text controls show the caret's or the selection's values.
            sync_text_alignment_buttons_from_editor();
            sync_text_character_dialog_from_editor();
        }
    });
    connect(editor, &QTextEdit::selectionChanged, editor, [this, guarded, canvas] {
        if (guarded && !text_editor_bool(*guarded, "velmor.textHistoryStepping")) {
            update_text_editor_preview_caret(*guarded, canvas->zoom());
            update_text_editor_transform_overlay(*this, guarded);
            guarded->viewport()->update();
            // The text controls show the caret's or the selection's values.
            sync_text_alignment_buttons_from_editor();
            sync_text_character_dialog_from_editor();
        }
    });
    editor->show();
    // Apply and Cancel follow the editor's life.
    queue_options_bar_refresh(*this);
    // Laid out once before the caret is placed, because mapping the clicked point to a character
    // needs the final geometry.
    relayout();
    if (opening) {
        place_opened_text_caret(*editor, *opening, precise);
    }
    update_text_editor_handles(editor);
    // A slow style waits for the throttle unless the text is turned or scaled.
    if (text_editor_bool(*editor, "velmor.textPreviewEnabled") &&
        (!text_editor_bool(*editor, "velmor.expensiveTextStylePreview") ||
         (opening && opening->non_translation_preview))) {
        update_text_editor_preview(editor);
    }
    schedule_text_editor_preview(editor);

    editor->setFocus(Qt::OtherFocusReason);
    update_text_editor_preview_caret(*editor, zoom);
    // The position is read from the editor's properties when the commit happens, not captured
    // here, because the box may have been moved or resized since it opened. The finished test
    // keeps a late focus change from committing a second time.
    const auto commit = [this, guarded] {
        if (guarded && !text_editor_bool(*guarded, "velmor.textEditorFinished")) {
            commit_text_editor(guarded, QPoint(text_editor_document_x(*guarded), text_editor_document_y(*guarded)),
                               u64_property(*guarded, "velmor.editingLayerId"));
        }
    };
    // Escape commits only if the preference says so, the edit isn't a type mask and the
    // placeholder has been replaced or altered. Otherwise it cancels, so opening the editor and
    // pressing Escape leaves no layer that just says "Type".
    const auto escape = [this, guarded, commit] {
        if (!guarded || text_editor_bool(*guarded, "velmor.textEditorFinished")) {
            return;
        }
        if (escape_commits_text_ && !text_editor_bool(*guarded, "velmor.typeMask") &&
            !text_editor_shows_untouched_placeholder(*guarded, placeholder_text())) {
            commit();
        } else {
            cancel_text_editor(guarded, u64_property(*guarded, "velmor.editingLayerId"));
        }
    };
    // Owned by the editor, so the filter is deleted together with it.
    auto* keys = new TextEditorKeys(editor, commit, escape);
    editor->installEventFilter(keys);
    // Moving the focus elsewhere in the application commits the text. A null target, as when
    // another application becomes active, keeps the edit open. Using the editor as the context
    // object drops the connection when the editor is destroyed.
    connect(qApp, &QApplication::focusChanged, editor, [this, guarded, commit, canvas](QWidget*, QWidget* now) {
        if (!guarded || text_editor_bool(*guarded, "velmor.textEditorFinished") || now == nullptr) {
            return;
        }
        // Menus and popups of the editor (its context menu) and the text
        // controls keep it open.
        if (now == guarded || guarded->isAncestorOf(now) || qobject_cast<QMenu*>(now) != nullptr ||
            now->window()->windowType() == Qt::Popup || !guarded->isVisible() || is_text_option_widget(now)) {
            return;
        }
        // The overlay that shows this edit hands the keyboard back to it.
        const TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(canvas);
        if (overlay != nullptr && now == overlay && overlay->tracked_editor() == guarded) {
            return;
        }
        // A press on a handle, a band or a rotate zone gives the canvas the
        // focus on its way to the handle: the edit goes on.
        if (now == canvas && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
            const QPoint at = canvas->mapFromGlobal(QCursor::pos());
            if (text_editor_resize_handle_at(at) != nullptr || text_box_rotate_zone_at(*guarded, QPointF(at)) ||
                (overlay != nullptr && overlay->tracked_editor() == guarded &&
                 overlay->has_resize_handle_at_canvas_point(QPointF(at)))) {
                return;
            }
        }
        // The click that ended the edit on the canvas does not start new text too.
        const bool swallow = now == canvas && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
        commit();
        if (swallow) {
            setProperty(kSwallowNextCanvasPress, true);
        }
    });
    // Cleared before the undo signals are connected, so setting up the font and placeholder can't
    // be undone by the user and the undo and redo actions start from an empty history.
    editor->document()->clearUndoRedoStacks();
    connect(editor->document(), &QTextDocument::undoAvailable, this, [this] { update_undo_redo_actions(); });
    connect(editor->document(), &QTextDocument::redoAvailable, this, [this] { update_undo_redo_actions(); });
    update_undo_redo_actions();
}

std::optional<std::uint64_t> MainWindow::take_provisional_text_layer(QTextEdit* editor) {
    if (editor == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> id = u64_property(*editor, "velmor.provisionalTextLayerId");
    if (!id) {
        return std::nullopt;
    }
    // Cleared before any of the checks below, so a second call for the same editor does nothing
    // whatever the first one found.
    clear_text_editor_property(*editor, "velmor.provisionalTextLayerId");
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !has_active_document()) {
        return std::nullopt;
    }
    Document& doc = document();
    const Layer* layer = doc.find_layer(*id);
    if (layer == nullptr || !layer->metadata().contains(kProvisionalKey)) {
        return std::nullopt;
    }
    doc.remove_layer(*id);
    if (const std::optional<std::uint64_t> restore = u64_property(*editor, "velmor.restoreActiveLayerId")) {
        if (doc.find_layer(*restore) != nullptr) {
            doc.set_active_layer(*restore);
        }
    }
    return id;
}

// Takes the editor off the screen and out of reach of lookups, but deletes it only once control is
// back in the event loop. Callers depend on this: both cancel and commit still read its
// properties, and commit its document too, after calling this.
void MainWindow::tear_down_text_editor(QTextEdit* editor) {
    remove_text_editor_preview(editor);
    remove_text_editor_transform_overlay(editor);
    remove_text_editor_handles();
    editor->hide();
    if (text_editor_bool(*editor, "velmor.offCanvasEditor")) {
        // Taken out of the window's focus chain only when it is deleted: a
        // new parent would walk the whole chain. Without its name no lookup
        // of the open editor finds it meanwhile.
        editor->setObjectName(QString());
    } else {
        // Leaving the canvas's children is what hides a normal editor from canvas_text_editor, so
        // a new one can be opened at once.
        editor->setParent(nullptr);
    }
    editor->deleteLater();
    queue_options_bar_refresh(*this);
}

// Returns whether an editor was open, not whether a layer came of it: empty text or a failed
// render also give true.
bool MainWindow::commit_active_text_editor() {
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor == nullptr) {
        return false;
    }
    commit_text_editor(editor, QPoint(text_editor_document_x(*editor), text_editor_document_y(*editor)),
                       u64_property(*editor, "velmor.editingLayerId"));
    return true;
}

// The pending pixel shape is committed first, then the text, the same order add_text_at uses.
// Events run only when an editor was closed, with user input held back so that no click or key can
// start something new in between.
void MainWindow::finish_active_text_editor() {
    if (active_canvas_ != nullptr) {
        active_canvas_->commit_pending_pixel_shape();
    }
    if (commit_active_text_editor()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool MainWindow::cancel_active_text_editor() {
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor == nullptr) {
        return false;
    }
    cancel_text_editor(editor, u64_property(*editor, "velmor.editingLayerId"));
    return true;
}

// The marker lets the first call through and stops later ones, so a cancel that follows a commit,
// or the other way round, has no effect.
void MainWindow::cancel_text_editor(QTextEdit* editor, std::optional<std::uint64_t> layer_id) {
    if (!mark_text_editor_finished(editor)) {
        return;
    }
    CanvasWidget* canvas = active_canvas_;
    if (canvas != nullptr && text_editor_bool(*editor, "velmor.typeMask")) {
        canvas->set_type_mask_overlay(std::nullopt);
    }
    const QPoint at(text_editor_document_x(*editor), text_editor_document_y(*editor));
    const bool was_visible = text_editor_bool(*editor, "velmor.editingLayerWasVisible", true);
    restore_text_editor_source_layer(editor, was_visible);
    tear_down_text_editor(editor);
    // The editor is only queued for deletion at this point, so its properties can still be read.
    // For an edited layer there is no provisional layer and this block is skipped.
    if (take_provisional_text_layer(editor) && canvas != nullptr) {
        canvas->document_changed_effect_bounds(QRect(at, QSize(1, 1)));
        refresh_layer_list(false);
        refresh_layer_controls();
    }
    // An edited layer gets back the visibility it had when editing began; if none was recorded it
    // counts as visible. A layer deleted in the meantime isn't found and is skipped.
    if (layer_id && canvas != nullptr && has_active_document()) {
        if (Layer* layer = document().find_layer(*layer_id)) {
            layer->set_visible(was_visible);
            canvas->document_changed_effect_bounds(qrect_of(layer_render_bounds(*layer)));
            refresh_text_session_layer_row(layer_id);
            refresh_layer_controls();
        }
    }
    update_undo_redo_actions();
    statusBar()->showMessage(tr_window("Canceled text edit"));
}

// Ends the edit by one of several routes: an edited layer goes to commit_edited_text_layer; new
// text is rendered here and becomes a layer or a selection. Lost layers, blank text, a stopped
// render and an empty render leave the document without a new layer. The undo step is taken last,
// once nothing more can fail before the layer is added.
void MainWindow::commit_text_editor(QTextEdit* editor, QPoint point, std::optional<std::uint64_t> layer_id) {
    if (!mark_text_editor_finished(editor)) {
        return;
    }
    update_undo_redo_actions();
    const bool type_mask = text_editor_bool(*editor, "velmor.typeMask");
    // Read up front with the other type-mask state; a missing value counts as 0 and anything
    // outside 0 to 3 is pulled into that range.
    const int operation = std::clamp(text_editor_int(*editor, "velmor.typeMaskOperation").value_or(0), 0, 3);
    CanvasWidget* canvas = active_canvas_;
    if (type_mask && canvas != nullptr) {
        canvas->set_type_mask_overlay(std::nullopt);
    }
    // Without a canvas or document there is nowhere to put the text, so the source layer is
    // restored and the editor closed without rendering.
    if (canvas == nullptr || !has_active_document()) {
        restore_text_editor_source_layer(editor, text_editor_bool(*editor, "velmor.editingLayerWasVisible", true));
        tear_down_text_editor(editor);
        return;
    }
    // A composition still open goes into the text as it stands.
    const QString preedit = text_editor_string(*editor, "velmor.preeditText");
    if (!preedit.isEmpty()) {
        // Must come before the plain text and the render inputs are read, or the characters still
        // being composed would be missing from the layer. They take the format at the caret.
        QTextCursor cursor = editor->textCursor();
        cursor.insertText(preedit, editor->currentCharFormat());
        editor->setTextCursor(cursor);
    }
    clear_text_editor_property(*editor, "velmor.preeditText");
    clear_text_editor_property(*editor, "velmor.preeditCursor");
    const std::optional<std::uint64_t> provisional = take_provisional_text_layer(editor);
    const QString text = text_document_plain_text(*editor->document());
    Document& doc = document();
    // The edited layer is gone when it was deleted while the editor was open.
    const bool layer_lost = layer_id && doc.find_layer(*layer_id) == nullptr;
    // The editor is handed over still open here; tear_down_text_editor is called below only for
    // new text and lost layers.
    if (layer_id && !layer_lost) {
        commit_edited_text_layer(*editor, *layer_id, point);
        return;
    }
    tear_down_text_editor(editor);

    const auto finish_without_commit = [this, canvas, provisional, point] {
        if (provisional) {
            canvas->document_changed_effect_bounds(QRect(point, QSize(1, 1)));
            refresh_layer_list(false);
            refresh_layer_controls();
        }
    };
    if (layer_lost) {
        finish_without_commit();
        show_status_error(tr_window("The text layer no longer exists."));
        return;
    }
    // Text of nothing but spaces or line breaks creates no layer, and the edit ends without a
    // message or an undo step.
    if (text.trimmed().isEmpty()) {
        finish_without_commit();
        return;
    }
    // Reads the editor after it has been torn down, which works because its deletion is deferred.
    const TextEditorRenderInputs inputs = text_editor_render_inputs(*editor, canvas->zoom(), canvas->primary_color(), true);
    const TextToolSettings& settings = inputs.settings;
    const double display_scale = settings.photoshop_layout && text_editor_bool(*editor, "velmor.usesPsdTextFrame")
                                     ? text_editor_size_display_scale(*editor)
                                     : 1.0;
    const RenderedTextPixels rendered = render_text_pixels_with_local_rect(
        settings, inputs.color, settings.box_width, inputs.paragraph_runs, inputs.runs, inputs.render_local_rect,
        inputs.metric_scale, QTransform(), display_scale);
    // A stopped render may have returned incomplete pixels. Testing this before the size check
    // keeps a stop from being reported as a font with nothing to show.
    if (text_work_stopped()) {
        finish_without_commit();
        return;
    }
    if (rendered.pixels.width() <= 0 || rendered.pixels.height() <= 0) {
        finish_without_commit();
        show_status_error(tr_window("The text has nothing to show in this font."));
        return;
    }
    // The call may move the stored position so that it fits what was rendered, so the point has to
    // be read again before the bounds and the transform are derived from it.
    if (!settings.box && !text_editor_bool(*editor, "velmor.usesPsdTextFrame")) {
        update_text_editor_transform_from_source_anchor(*editor, rendered);
        point = QPoint(text_editor_document_x(*editor), text_editor_document_y(*editor));
    }
    const Rect origin = rendered_text_bounds_for_editor(*editor, point, rendered);
    std::optional<LayerAffineTransform> affine;
    // Only the first four entries are compared with 1, 0, 0, 1. An override that merely moves the
    // text is dropped, as the point already holds the position; a quarter turn, where the first
    // entry is 0, is kept.
    if (const std::optional<LayerAffineTransform> override_transform = text_editor_transform_override(*editor)) {
        const LayerAffineTransform& m = *override_transform;
        if (std::abs(m[0] - 1) > 1e-6 || std::abs(m[1]) > 1e-6 || std::abs(m[2]) > 1e-6 ||
            std::abs(m[3] - 1) > 1e-6) {
            affine = m;
        }
    }
    PixelBuffer pixels = rendered.pixels;
    if (settings.area || settings.path) {
        pixels = convert_pixel_buffer_depth(pixels, doc.format().depth, SampleKind::color);
    }
    const QString name = text_layer_auto_name(settings.text);
    // Read before the pixels are moved into the layer, because point text needs the height for its
    // metadata below.
    const int pixel_height = pixels.height();
    const std::uint64_t id = provisional.value_or(doc.allocate_layer_id());
    Layer layer(id, name.toStdString(), std::move(pixels));
    layer.set_bounds(Rect{origin.x, origin.y, origin.width, origin.height});
    // A box stores the height the user gave it, which may exceed the text. Point text has no such
    // height and stores the rendered one, so 61 rows of pixels are recorded as 61.
    store_velmor_text_metadata(layer, settings, inputs.color, inputs.runs, inputs.paragraph_runs, settings.box_width,
                               settings.box ? settings.box_height : pixel_height);
    store_text_layout_metrics(layer, rendered.metrics);
    if (settings.photoshop_layout) {
        layer.metadata()["velmor.text.layout"] = "photoshop";
    }
    if (text_editor_bool(*editor, "velmor.lineAwareBoxPreview")) {
        layer.metadata()["velmor.text.line_aware_box_preview"] = "true";
    }
    // Vertical point text is the one kind that stores no transform here.
    if (settings.box || !settings.vertical) {
        layer.metadata()["velmor.text.transform"] =
            serialize_layer_affine_transform(committed_text_transform(point, affine));
    }
    if (!settings.box && !settings.vertical && !settings.area && !settings.path) {
        store_point_text_file_anchor(layer, QPointF(point));
    }
    // A layer placed from a render that was stopped halfway is not made.
    if (text_work_stopped()) {
        finish_without_commit();
        return;
    }
    if (type_mask) {
        finish_without_commit();
        apply_type_mask_selection(layer, operation);
        return;
    }
    // Must precede add_layer, so that undoing the step returns to the document without the text.
    push_undo_snapshot(tr_window("Type"));
    const Layer* added = doc.add_layer(std::move(layer));
    refresh_layer_list(false);
    refresh_layer_controls();
    canvas->document_changed_effect_bounds(added != nullptr ? qrect_of(layer_render_bounds(*added)) : QRect());
    statusBar()->showMessage(tr_window("Created text layer"));
}

}  // namespace velmor::ui
