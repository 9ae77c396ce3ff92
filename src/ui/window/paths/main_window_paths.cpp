/*
 * Keeps a panel of vector paths in step with the document and the canvas. Rows come from the
 * active layer's own path, the document's saved paths and its work path; refresh_paths_panel
 * rebuilds them from the document and settles which one is selected. Commands resolve the selected
 * row to its geometry or id, push an undo snapshot before they edit the document's path list, and
 * end in a refresh. The canvas reports back through callbacks. Shared state is the window's
 * targeted path id, its deselected-layer mark and the thumbnails on PathsPanelHost, so
 * create_paths_panel has to run before the panel functions have anything to work on.
 */
#include "ui/window/paths/main_window_paths.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/path_dialog_fields_p.h"

namespace velmor::ui {

namespace {

// Thumbnails have this fixed size whatever the document's proportions; path_outline_thumbnail
// stretches the two axes separately to fit.
constexpr int kThumbWidth = 42;
constexpr int kThumbHeight = 30;

// The context string has to match the one in the QT_TRANSLATE_NOOP entries of kPathActions, or
// their translations aren't found.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

void show_status(MainWindow& window, const QString& text) { window.statusBar()->showMessage(text); }

// A stored thumbnail is reused only while the revision and both sizes match. Width and height are
// the document's size, not the pixmap's: resizing the canvas changes the scale, so it must miss
// the cache even when the path itself is untouched.
struct PathThumbnailCacheEntry {
    std::uint64_t content_revision = 0;
    int width = 0;
    int height = 0;
    QPixmap pixmap;
};

// Text is the untranslated source string, translated when the action is built. Icon may be null,
// which leaves the action without one.
struct ActionEntry {
    const char* text;
    const char* object_name;
    const char* id;
    const char* icon;
};

// The order is a contract: create_paths_panel connects the handlers and fills set_actions by
// index, so moving an entry here without changing the indices there would bind a label to the
// wrong command.
constexpr std::array<ActionEntry, 8> kPathActions{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Path"), "pathNewAction", "path.new", "new"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fill Path"), "pathFillAction", "path.fill", "fill"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Stroke Path"), "pathStrokeAction", "path.stroke", "stroke-path"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Make Selection"), "pathMakeSelectionAction", "path.make_selection",
     "channel-load-selection"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Make Work Path from Selection"), "pathFromSelectionAction",
     "path.from_selection", "channel-save-selection"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Duplicate Path"), "pathDuplicateAction", "path.duplicate", "dup"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Clipping Path"), "pathClippingAction", "path.clipping", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Path"), "pathDeleteAction", "path.delete", "trash"},
}};

}  // namespace

// What the window keeps for its Paths panel: a child object of the window.
class PathsPanelHost final : public QObject {
public:
    // host_of finds the host by this name. The class has no Q_OBJECT macro, so the type given to
    // findChild matches plain QObject children too, and the name is what tells the host apart.
    explicit PathsPanelHost(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("pathsPanelHost")); }

    // A QPointer turns null when the panel is destroyed, so paths_panel then reports no panel
    // instead of returning a dangling pointer.
    QPointer<PathsPanel> panel;
    // Keyed by document path id. refresh_paths_panel drops the entries whose path is no longer in
    // the document.
    std::unordered_map<std::uint64_t, PathThumbnailCacheEntry> path_thumbnail_cache;
    // A memo of one thumbnail, for the layer row. Layer id, render revision and document size
    // together form its key; switching between two layers therefore redraws it each time.
    std::uint64_t layer_path_thumbnail_layer = 0;
    std::uint64_t layer_path_thumbnail_revision = 0;
    int layer_path_thumbnail_width = 0;
    int layer_path_thumbnail_height = 0;
    QPixmap layer_path_thumbnail;
    // Empty before the first refresh.
    std::optional<std::optional<std::uint64_t>> last_active_layer;

    // Clearing the pixmap is what forces the redraw, since refresh_paths_panel tests for a null
    // pixmap before it compares the key.
    void reset_layer_memo() {
        layer_path_thumbnail_layer = 0;
        layer_path_thumbnail_revision = 0;
        layer_path_thumbnail_width = 0;
        layer_path_thumbnail_height = 0;
        layer_path_thumbnail = QPixmap();
    }
};

namespace {

// Null until create_paths_panel has run for this window. The search stops at direct children, so a
// host must be parented to the window itself.
[[nodiscard]] PathsPanelHost* host_of(const MainWindow& window) {
    return window.findChild<PathsPanelHost*>(QStringLiteral("pathsPanelHost"), Qt::FindDirectChildrenOnly);
}

// Null in three cases: no document, no active layer, or an active id the document can't find. The
// pointer belongs to the document, so look it up again after an edit.
[[nodiscard]] const Layer* active_layer(const MainWindow& window) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    const Document& document = window.document();
    const std::optional<std::uint64_t> id = document.active_layer_id();
    return id ? document.find_layer(*id) : nullptr;
}

// Kind takes the codes returned by active_layer_path_row_kind: 1 is the text boundary being
// edited, 2 the shape path, 3 the vector mask. The result is borrowed from the canvas or the
// layer, and can be null even for a matching code.
[[nodiscard]] const VectorPath* layer_row_path(const MainWindow& window, const Layer& layer, int kind) {
    switch (kind) {
        case 1:
            return window.active_canvas() != nullptr ? window.active_canvas()->text_area_edit_target_path() : nullptr;
        case 2:
            return layer.vector_shape() != nullptr ? &layer.vector_shape()->path : nullptr;
        case 3:
            return layer.vector_mask() != nullptr ? &layer.vector_mask()->path : nullptr;
        default:
            return nullptr;
    }
}

// The default branch stands for kind 3. Callers rule out kind 0 first, or a layer without a path
// would be labelled as a mask.
[[nodiscard]] QString layer_row_name(int kind, const Layer& layer) {
    const QString name = QString::fromStdString(layer.name());
    switch (kind) {
        case 1:
            return tr("%1 Text Boundary").arg(name);
        case 2:
            return tr("%1 Shape Path").arg(name);
        default:
            return tr("%1 Vector Mask").arg(name);
    }
}

void set_canvas_path(MainWindow& window, std::optional<std::uint64_t> id) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->set_active_document_path(id);
    }
}

// Includes the work path's name as well as the saved ones, so a generated name can't collide with
// either.
[[nodiscard]] std::set<std::string> path_names(const Document& document) {
    std::set<std::string> names;
    for (const DocumentPath& path : document.paths()) {
        names.insert(path.name());
    }
    return names;
}

// The panel's selected row with its geometry, when it has a non-empty one.
[[nodiscard]] const VectorPath* non_empty_panel_path(const MainWindow& window, QString* name = nullptr) {
    // The name may be filled in even when the result is null, because the lookup writes it before
    // the emptiness test here.
    const VectorPath* path = resolved_panel_path(window, name);
    return path != nullptr && !path->empty() ? path : nullptr;
}

}  // namespace

// ---- The panel.

PathsPanel* paths_panel(const MainWindow& window) {
    const PathsPanelHost* host = host_of(window);
    return host != nullptr ? host->panel.data() : nullptr;
}

// Calling it again returns the existing panel, so the actions aren't created and registered twice.
PathsPanel* create_paths_panel(MainWindow& window) {
    if (PathsPanel* existing = paths_panel(window)) {
        return existing;
    }
    auto* host = new PathsPanelHost(&window);
    auto* panel = new PathsPanel(&window);
    // Has to be set before the refresh at the end, which reaches the panel through the host and
    // would otherwise return without filling any rows.
    host->panel = panel;

    std::array<QAction*, 8> actions{};
    for (std::size_t index = 0; index < kPathActions.size(); ++index) {
        const ActionEntry& entry = kPathActions[index];
        auto* action = new QAction(tr(entry.text), &window);
        action->setObjectName(QString::fromLatin1(entry.object_name));
        bind_action_text(action, entry.text);
        if (entry.icon != nullptr) {
            action->setIcon(simple_icon(QString::fromLatin1(entry.icon)));
        }
        window.register_hotkey(action, QString::fromLatin1(entry.id), QKeySequence(), QStringLiteral("paths"));
        actions[index] = action;
    }
    // Index 6 is Clipping Path, the one on/off command. Its handler ignores the checked flag and
    // works out the new state from the document.
    actions[6]->setCheckable(true);
    // The window is the context object of these connections, so they end with it and the captured
    // reference isn't used after its destruction.
    QObject::connect(actions[0], &QAction::triggered, &window, [&window] { new_saved_path(window); });
    QObject::connect(actions[1], &QAction::triggered, &window, [&window] { fill_active_path(window); });
    QObject::connect(actions[2], &QAction::triggered, &window, [&window] { stroke_active_path(window); });
    QObject::connect(actions[3], &QAction::triggered, &window, [&window] { make_selection_from_path(window); });
    QObject::connect(actions[4], &QAction::triggered, &window, [&window] { make_work_path_from_selection(window); });
    QObject::connect(actions[5], &QAction::triggered, &window, [&window] { duplicate_selected_path(window); });
    QObject::connect(actions[6], &QAction::triggered, &window, [&window] { toggle_selected_path_clipping(window); });
    QObject::connect(actions[7], &QAction::triggered, &window, [&window] { delete_selected_path(window); });

    // The first eight arguments follow the table's order. The ninth, path.simplify, isn't created
    // here but looked up by id, so it has to be registered before the panel is built.
    panel->set_actions(actions[0], actions[1], actions[2], actions[3], actions[4], actions[5], actions[6], actions[7],
                       window.registered_action(QStringLiteral("path.simplify")));
    panel->set_target_callback(
        [&window](PathRowKind kind, std::uint64_t id) { handle_paths_panel_target(window, kind, id); });
    panel->set_deselect_callback([&window] { handle_paths_panel_deselect(window); });
    // Passed as a function rather than a value, so the panel gets the refusals as they stand when
    // it asks, for the row selected at that moment.
    panel->set_command_refusals_provider([&window] { return paths_panel_command_refusals(window); });
    panel->set_rename_callback(
        [&window](std::uint64_t id, const QString& text) { rename_document_path(window, id, text); });
    panel->set_save_work_path_callback([&window] { save_work_path_as_named(window); });
    panel->set_load_selection_callback(
        [&window](PathRowKind kind, std::uint64_t id) { load_path_as_selection(window, kind, id); });
    panel->set_reorder_callback(
        [&window](std::vector<std::uint64_t> order) { reorder_paths_from_panel(window, order); });
    window.register_document_widget(panel);
    refresh_paths_panel(window);
    return panel;
}

// Set up per canvas. The callbacks stay installed while another canvas is active and simply do
// nothing then. The canvas pointer is only compared with the active one, never dereferenced.
void install_paths_panel_canvas_hooks(MainWindow& window, CanvasWidget& canvas) {
    MainWindow* w = &window;
    CanvasWidget* c = &canvas;
    // Only the active canvas speaks for the panel.
    const auto active = [w, c] { return w->active_canvas() == c; };
    // With an id, target_document_path_row updates window, canvas and panel together. Without one
    // there is no row to go through, so the targeting, the canvas path and the panel are handled
    // separately here.
    canvas.set_path_retarget_callback([w, active](std::optional<std::uint64_t> id) {
        if (!active()) {
            return;
        }
        if (id) {
            target_document_path_row(*w, *id);
            return;
        }
        clear_path_targeting(*w);
        set_canvas_path(*w, std::nullopt);
        refresh_paths_panel(*w);
    });
    // The order matters: the deselect handler first marks the active layer as deselected. If the
    // refresh ran before that, it would select the layer's own row again.
    canvas.set_path_display_dismiss_callback([w, active] {
        if (active()) {
            handle_paths_panel_deselect(*w);
            refresh_paths_panel(*w);
        }
    });
    // The geometry has changed, so the panel needs new thumbnails and the shape options new
    // values.
    canvas.set_path_edited_callback([w, active] {
        if (active()) {
            refresh_paths_panel(*w);
            refresh_live_shape_options(*w);
        }
    });
    // Picking other anchors leaves the geometry alone, so the panel's rows aren't rebuilt, just
    // the displays that depend on the picked points.
    canvas.set_path_selection_changed_callback([w, active] {
        if (active()) {
            refresh_live_shape_options(*w);
            refresh_path_point_count_chip(*w);
        }
    });
    // The canvas sends no path with this request; the panel's selected row decides which one is
    // loaded, and with no row selected nothing happens.
    canvas.set_path_load_selection_callback([w, active] {
        PathsPanel* panel = paths_panel(*w);
        if (!active() || panel == nullptr) {
            return;
        }
        if (const std::optional<PathsPanel::Row> row = panel->selected_row()) {
            load_path_as_selection(*w, row->kind, row->id);
        }
    });
}

// ---- Rows and thumbnails.

int active_layer_path_row_kind(const MainWindow& window) {
    // Returns 0 for no row, 1 for a text boundary being edited, 2 for a shape, 3 for a vector
    // mask. The order of the tests sets the priority: a shape layer that also has a vector mask
    // gives 2, and a boundary being edited on the canvas gives 1 before the layer's own data is
    // looked at.
    const Layer* layer = active_layer(window);
    if (layer == nullptr) {
        return 0;
    }
    if (const CanvasWidget* canvas = window.active_canvas();
        canvas != nullptr && canvas->text_area_edit_target_path() != nullptr) {
        return 1;
    }
    if (layer_is_vector_shape(*layer)) {
        return 2;
    }
    return layer->vector_mask() != nullptr ? 3 : 0;
}

// Saved and work rows are found by id. A layer row ignores the id and uses whichever layer is
// active now. The result points into the document or canvas, so it mustn't be kept across a change
// to the path list, which is a vector and may move its elements.
const VectorPath* resolved_row_path(const MainWindow& window, PathRowKind kind, std::uint64_t id, QString* name) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    if (kind != PathRowKind::LayerPath) {
        const DocumentPath* path = window.document().find_path(id);
        if (path == nullptr) {
            return nullptr;
        }
        if (name != nullptr) {
            *name = QString::fromStdString(path->name());
        }
        return &path->path();
    }
    const Layer* layer = active_layer(window);
    if (layer == nullptr) {
        return nullptr;
    }
    // For layer rows this is the bare layer name, not the longer label that layer_row_name builds
    // for the panel.
    if (name != nullptr) {
        *name = QString::fromStdString(layer->name());
    }
    if (const CanvasWidget* canvas = window.active_canvas()) {
        // The path being edited comes first: with the vector mask as edit target, commands act on
        // the mask even when the layer also has a shape path.
        if (canvas->layer_edit_target() == LayerEditTarget::VectorMask && layer->vector_mask() != nullptr) {
            return &layer->vector_mask()->path;
        }
        if (const VectorPath* boundary = canvas->text_area_edit_target_path()) {
            return boundary;
        }
    }
    if (layer_is_vector_shape(*layer) && layer->vector_shape() != nullptr) {
        return &layer->vector_shape()->path;
    }
    return layer->vector_mask() != nullptr ? &layer->vector_mask()->path : nullptr;
}

// Null when there is no panel, no selected row, or the row's path can't be found. Each call looks
// it up afresh, so callers can repeat it after a dialog to see the current state.
const VectorPath* resolved_panel_path(const MainWindow& window, QString* name) {
    const PathsPanel* panel = paths_panel(window);
    if (panel == nullptr) {
        return nullptr;
    }
    const std::optional<PathsPanel::Row> row = panel->selected_row();
    return row ? resolved_row_path(window, row->kind, row->id, name) : nullptr;
}

// Width and height are the document's size. Each axis is scaled on its own: in an 840 by 300
// document the factors are 42/840 = 0.05 and 30/300 = 0.1, so an anchor at (420, 150) lands at
// (21, 15), the middle of the thumbnail. A zero size or an empty path gives just the background
// and border.
QPixmap path_outline_thumbnail(const VectorPath& path, int width, int height) {
    const ThemePalette& palette = theme();
    QPixmap pixmap(kThumbWidth, kThumbHeight);
    pixmap.fill(palette.path_thumbnail_bg);
    QPainter painter(&pixmap);
    if (width > 0 && height > 0 && !path.empty()) {
        // Works on a copy, because the transform changes the path in place and the document's
        // geometry must stay as it is.
        VectorPath scaled = path;
        transform_vector_path(scaled, {double(kThumbWidth) / width, 0.0, 0.0, double(kThumbHeight) / height, 0.0, 0.0});
        VectorRasterOptions options;
        // Without the clip, a path reaching far outside the document would be rasterized beyond
        // the thumbnail for nothing.
        options.clip_rect = Rect{0, 0, kThumbWidth, kThumbHeight};
        const CoverageBuffer coverage = rasterize_vector_path(scaled, options);
        if (!coverage.bounds.empty() && !coverage.pixels.empty()) {
            const int w = coverage.pixels.width();
            const int h = coverage.pixels.height();
            QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* source = coverage.pixels.row(y).data();
                auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    const unsigned c = source[x];
                    // The premultiplied format expects colour already multiplied by alpha.
                    // Coverage goes into alpha and the grey level 165 is scaled by it: coverage
                    // 255 gives grey 165, coverage 128 gives 128 * 165 / 255 = 82. Writing 165 at
                    // partial coverage would break the rule that a channel can't exceed alpha.
                    const unsigned grey = c * 165U / 255U;
                    target[x] = (c << 24) | (grey << 16) | (grey << 8) | grey;
                }
            }
            // The buffer covers just its own bounds, not the whole thumbnail, so it has to be
            // drawn at their offset.
            painter.drawImage(QPoint(coverage.bounds.x, coverage.bounds.y), image);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        for (const PathSubpath& subpath : scaled.subpaths) {
            const std::size_t n = subpath.anchors.size();
            // An empty subpath has no first anchor to start from, and for an open one the unsigned
            // n - 1 below would wrap to a huge count.
            if (n == 0) {
                continue;
            }
            outline.moveTo(subpath.anchors[0].x, subpath.anchors[0].y);
            // A closed subpath gets one more segment, back to its start. With 4 anchors k runs
            // from 1 to 4, and the last step joins anchor 3 to 4 % 4 = 0; an open one stops at k =
            // 3.
            const std::size_t last = subpath.closed ? n : n - 1;
            for (std::size_t k = 1; k <= last; ++k) {
                const PathAnchor& from = subpath.anchors[k - 1];
                const PathAnchor& to = subpath.anchors[k % n];
                // A segment leaves by the first anchor's outgoing handle and arrives by the second
                // one's incoming handle. Swapping them would bend the curve the wrong way.
                outline.cubicTo(from.out_x, from.out_y, to.in_x, to.in_y, to.x, to.y);
            }
        }
        painter.setPen(QPen(palette.icon_ink, 1.0, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        // Antialiasing goes off again so that the one-pixel border comes out sharp.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setPen(QPen(palette.layer_thumbnail_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect covers one pixel more than the given width and height. A
    // rectangle of 41 by 29 therefore fills columns 0 to 41 and rows 0 to 29, right up to the
    // edge.
    painter.drawRect(QRect(0, 0, kThumbWidth - 1, kThumbHeight - 1));
    painter.end();
    return pixmap;
}

// Without a host there is nowhere to store the result, so the thumbnail is drawn anew on each
// call.
QPixmap cached_path_thumbnail(MainWindow& window, const DocumentPath& path, int width, int height) {
    PathsPanelHost* host = host_of(window);
    if (host == nullptr) {
        return path_outline_thumbnail(path.path(), width, height);
    }
    // Indexing creates an empty entry for a path not seen before. Its null pixmap counts as a
    // miss, so the zero revision and sizes in it can't pass for a match.
    PathThumbnailCacheEntry& entry = host->path_thumbnail_cache[path.id()];
    if (!entry.pixmap.isNull() && entry.content_revision == path.content_revision() && entry.width == width &&
        entry.height == height) {
        return entry.pixmap;
    }
    entry.content_revision = path.content_revision();
    entry.width = width;
    entry.height = height;
    entry.pixmap = path_outline_thumbnail(path.path(), width, height);
    return entry.pixmap;
}

// Brings the panel in line with the document. It stores no result of its own beyond thumbnails and
// the last active layer, so callers may run it after any change. Rows are ordered layer path,
// saved paths in document order, work path. Besides filling the panel it can also drop a target or
// a deselected mark that no longer fits.
void refresh_paths_panel(MainWindow& window) {
    PathsPanelHost* host = host_of(window);
    PathsPanel* panel = host != nullptr ? host->panel.data() : nullptr;
    if (panel == nullptr) {
        return;
    }
    if (!window.has_active_document()) {
        host->path_thumbnail_cache.clear();
        host->reset_layer_memo();
        panel->set_rows({}, std::nullopt);
        panel->set_document_available(false);
        return;
    }
    // While a preview dialog locks editing, the panel is marked unavailable, but the rows below
    // are still built and shown.
    panel->set_document_available(!window.preview_dialog_edit_locked());
    Document& document = window.document();
    const int width = document.width();
    const int height = document.height();
    std::vector<PathsPanel::Row> rows;

    const Layer* layer = active_layer(window);
    if (const int kind = active_layer_path_row_kind(window); layer != nullptr && kind != 0) {
        // A nonzero kind doesn't guarantee geometry: a layer can count as a vector shape and have
        // no shape data. It then gets no row.
        if (const VectorPath* path = layer_row_path(window, *layer, kind)) {
            // The layer's render revision serves as the sign of a changed path, so other changes
            // that raise it redraw the thumbnail too. The document size is part of the key because
            // it sets the scale.
            if (host->layer_path_thumbnail.isNull() || host->layer_path_thumbnail_layer != layer->id() ||
                host->layer_path_thumbnail_revision != layer->render_revision() ||
                host->layer_path_thumbnail_width != width || host->layer_path_thumbnail_height != height) {
                host->layer_path_thumbnail = path_outline_thumbnail(*path, width, height);
                host->layer_path_thumbnail_layer = layer->id();
                host->layer_path_thumbnail_revision = layer->render_revision();
                host->layer_path_thumbnail_width = width;
                host->layer_path_thumbnail_height = height;
            }
            // Layer rows carry id 0, as they have no document path behind them. Code that looks up
            // a row by id has to check the kind as well.
            rows.push_back(
                {PathRowKind::LayerPath, 0, layer_row_name(kind, *layer), host->layer_path_thumbnail, false});
        }
    }
    const DocumentPath* work = nullptr;
    for (const DocumentPath& path : document.paths()) {
        if (path.kind() == DocumentPathKind::work) {
            // Held back so that it ends up below the saved paths wherever it sits in the vector.
            // If there were several, the first one would be listed.
            work = work != nullptr ? work : &path;
            continue;
        }
        rows.push_back({PathRowKind::SavedPath, path.id(), QString::fromStdString(path.name()),
                        cached_path_thumbnail(window, path, width, height), path.is_clipping_path()});
    }
    if (work != nullptr) {
        rows.push_back({PathRowKind::WorkPath, work->id(), QString::fromStdString(work->name()),
                        cached_path_thumbnail(window, *work, width, height), false});
    }
    // Removes thumbnails of paths that are gone, however they went, so the cache doesn't outgrow
    // the document's path list.
    std::erase_if(host->path_thumbnail_cache,
                  [&document](const auto& entry) { return document.find_path(entry.first) == nullptr; });

    const std::optional<std::uint64_t> active = document.active_layer_id();
    // The deselected mark applies to one layer and lasts while that layer stays active. Say layer
    // 7 was deselected: once layer 9 is active, the mark is lifted, and coming back to 7 selects
    // its row again.
    if (const std::optional<std::uint64_t> deselected = paths_panel_deselected_layer(window);
        deselected && (!active || *active != *deselected)) {
        set_paths_panel_deselected_layer(window, std::nullopt);
    }
    const bool layer_row = !rows.empty() && rows.front().kind == PathRowKind::LayerPath;
    // The outer optional tells "never refreshed" from "no active layer", which is an empty inner
    // value. The first refresh just records the layer, so a path targeted earlier isn't dropped as
    // if the user had switched layers.
    if (!host->last_active_layer) {
        host->last_active_layer = active;
    } else if (*host->last_active_layer != active) {
        host->last_active_layer = active;
        // The new layer's own path takes over from a targeted document path.
        if (targeted_path_id(window) && layer_row) {
            set_targeted_path_id(window, std::nullopt);
            set_canvas_path(window, std::nullopt);
        }
        if (CanvasWidget* canvas = window.active_canvas()) {
            canvas->update();
        }
    }
    std::optional<PathsPanel::Row> selected;
    if (const std::optional<std::uint64_t> target = targeted_path_id(window)) {
        // The kind test keeps a layer row, whose id is 0, from matching a document path's id.
        const auto found = std::find_if(rows.begin(), rows.end(), [&target](const PathsPanel::Row& row) {
            return row.kind != PathRowKind::LayerPath && row.id == *target;
        });
        if (found != rows.end()) {
            selected = *found;
        } else {
            // The targeted path has left the document. Window and canvas both hold the id, so both
            // are cleared, or the canvas would go on pointing at a missing path.
            set_targeted_path_id(window, std::nullopt);
            set_canvas_path(window, std::nullopt);
        }
    }
    // With no document path targeted, the layer's own row is the default, unless the user has
    // deselected it for this layer.
    if (!selected && layer_row && !paths_panel_deselected_layer(window)) {
        selected = rows.front();
    }
    // The selection is a copy of the row, not a reference into the vector, so it survives the
    // move.
    panel->set_rows(std::move(rows), selected);
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Taken from the panel after set_rows, so the canvas follows the row the panel really has
        // selected.
        canvas->set_panel_path_targeted(panel->selected_row().has_value());
    }
}

// The palette's colours are painted into the thumbnails but aren't part of the cache keys. Without
// emptying both caches, the old theme's pictures would still count as valid.
void refresh_path_thumbnails_for_theme(MainWindow& window) {
    if (PathsPanelHost* host = host_of(window)) {
        host->path_thumbnail_cache.clear();
        host->reset_layer_memo();
    }
    refresh_paths_panel(window);
}

// ---- Targeting.

void handle_paths_panel_target(MainWindow& window, PathRowKind kind, std::uint64_t id) {
    // Runs when a row is picked in the panel, so it carries the choice to the window and canvas
    // and doesn't rebuild the rows.
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // Picking a row cancels an earlier deselect; left in place, the mark would stop the next
    // refresh from selecting the layer row.
    set_paths_panel_deselected_layer(window, std::nullopt);
    if (kind != PathRowKind::LayerPath) {
        set_targeted_path_id(window, id);
        canvas->set_active_document_path(id);
    } else {
        set_targeted_path_id(window, std::nullopt);
        canvas->set_active_document_path(std::nullopt);
        canvas->show_move_transform_box_for_layer_pick();
        const Layer* layer = active_layer(window);
        // Applies when the vector mask is the path behind the row: no text boundary is being
        // edited and the layer isn't a shape. The mask then becomes the edit target, so canvas
        // edits reach the path just picked. The last test skips the switch when it is already set.
        if (layer != nullptr && canvas->text_area_edit_target_path() == nullptr && layer->vector_mask() != nullptr &&
            !layer_is_vector_shape(*layer) && canvas->layer_edit_target() != LayerEditTarget::VectorMask) {
            set_layer_edit_target_ui(window, LayerEditTarget::VectorMask, false);
        }
    }
    canvas->set_panel_path_targeted(true);
    canvas->update();
}

// Clearing the target alone wouldn't be enough, since the refresh falls back to the layer's row.
// Recording the active layer as deselected is what keeps the panel empty until another layer is
// active or a row is picked.
void handle_paths_panel_deselect(MainWindow& window) {
    set_targeted_path_id(window, std::nullopt);
    if (window.has_active_document()) {
        set_paths_panel_deselected_layer(window, window.document().active_layer_id());
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->set_active_document_path(std::nullopt);
        canvas->set_panel_path_targeted(false);
        canvas->clear_path_edit_selection();
        canvas->update();
    }
}

// The path must already be in the document. The refresh at the end looks the id up among the rows
// and clears the target again if it isn't there, which is why the commands add or change the path
// first.
void target_document_path_row(MainWindow& window, std::uint64_t id) {
    set_targeted_path_id(window, id);
    set_paths_panel_deselected_layer(window, std::nullopt);
    set_canvas_path(window, id);
    refresh_paths_panel(window);
}

// Gives the panel a selection when it has none but the canvas is working on a path. If a row is
// already selected, that choice stays and just the action states are updated.
void target_canvas_path_in_paths_panel(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    PathsPanel* panel = paths_panel(window);
    if (canvas == nullptr || panel == nullptr || !window.has_active_document()) {
        return;
    }
    if (!panel->selected_row()) {
        const DocumentPath* work = window.document().work_path();
        // Compares addresses, not geometry: the canvas has to be editing the work path object
        // itself. A shape with the same outline doesn't count.
        if (work != nullptr && canvas->path_edit_target_path() == &work->path()) {
            target_document_path_row(window, work->id());
        } else if (paths_panel_deselected_layer(window)) {
            // Lifting the mark is enough here, as the refresh then selects the layer's row by
            // default if there is one.
            set_paths_panel_deselected_layer(window, std::nullopt);
            refresh_paths_panel(window);
        }
    }
    panel->refresh_action_states();
}

// ---- Refusals.

QString path_paint_target_refusal(const MainWindow& window) {
    // An empty string means painting is allowed. It is also the answer when there is no document,
    // so callers check for one themselves.
    if (!window.has_active_document()) {
        return {};
    }
    const Document& document = window.document();
    std::optional<std::uint64_t> id = document.active_layer_id();
    if (!id) {
        // With no active layer, the layer reported by only_layer_id is used instead; if there is
        // none either, the refusal below applies.
        id = only_layer_id(document.layers());
    }
    const Layer* layer = id ? document.find_layer(*id) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel || layer_pixels_are_procedural(*layer)) {
        return tr("Select an editable pixel layer first");
    }
    if (window.layer_id_locks_image_pixels(layer->id())) {
        return tr("Layer pixels are locked.");
    }
    return {};
}

// An empty field means the command is allowed, a filled one holds the reason to show. Without a
// panel or document the fields stay empty, so that case has to be blocked elsewhere, as the
// commands do with their own checks.
PathCommandRefusals paths_panel_command_refusals(const MainWindow& window) {
    const PathsPanel* panel = paths_panel(window);
    if (panel == nullptr || !window.has_active_document()) {
        return {};
    }
    const std::optional<PathsPanel::Row> sel = panel->selected_row();
    if (!sel) {
        // The initialisers go by position, so they have to follow the order in which
        // PathCommandRefusals declares its fields.
        return {tr("Select a path to fill"), tr("Select a path to stroke"), tr("Select a path to convert"),
                tr("Select a saved path or the work path to duplicate"), tr("Select a path to delete")};
    }
    PathCommandRefusals refusals;
    const VectorPath* path = resolved_row_path(window, sel->kind, sel->id);
    // An empty path can't be filled, stroked or selected, yet a document path in that state can
    // still be duplicated or deleted. The paint target is checked for fill and stroke alone,
    // because making a selection doesn't touch layer pixels.
    if (path == nullptr || path->empty()) {
        refusals.fill = refusals.stroke = refusals.make_selection = tr("The path is empty");
    } else {
        refusals.fill = refusals.stroke = path_paint_target_refusal(window);
    }
    if (sel->kind == PathRowKind::LayerPath) {
        refusals.duplicate = tr("Select a saved path or the work path to duplicate");
        const Layer* layer = active_layer(window);
        // Kind 3 is the vector mask, whose deletion edits locked vector data. For the other kinds
        // the whole layer is removed, so this lock isn't asked about.
        if (active_layer_path_row_kind(window) == 3 && layer != nullptr && !vector_lock_reason(*layer).empty()) {
            refusals.delete_path = tr("This layer's vector data is preserved but can't be edited.");
        }
    }
    return refusals;
}

// ---- Saved path commands.

QString unique_saved_path_name(const MainWindow& window) {
    // Takes the lowest free number: with Path 1 and Path 3 present the result is Path 2. The loop
    // ends because the set of names is finite. It reads the document without checking, so callers
    // must have made sure there is one.
    const std::set<std::string> names = path_names(window.document());
    for (int n = 1;; ++n) {
        std::string name = plain_utf8(tr("Path %1").arg(n));
        if (!names.contains(name)) {
            return QString::fromStdString(name);
        }
    }
}

void new_saved_path(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    // The snapshot comes before the path is added, so undo goes back to the list without it.
    window.push_undo_snapshot(tr("New path"));
    Document& document = window.document();
    const QString name = unique_saved_path_name(window);
    const std::uint64_t id = document.allocate_path_id();
    DocumentPath path(id, plain_utf8(name), DocumentPathKind::saved, VectorPath{});
    path.mark_dirty();
    document.add_path(std::move(path));
    target_document_path_row(window, id);
    show_status(window, tr("Created %1. Draw into it with the Pen tool.").arg(name));
}

void duplicate_selected_path(MainWindow& window) {
    PathsPanel* panel = paths_panel(window);
    if (panel == nullptr || !window.has_active_document()) {
        return;
    }
    const std::optional<PathsPanel::Row> row = panel->selected_row();
    // A layer row has no document path to copy, so it is refused just like an empty selection.
    if (!row || row->kind == PathRowKind::LayerPath) {
        window.show_status_error(tr("Select a saved path or the work path to duplicate"));
        return;
    }
    // Tested before the snapshot, so a row whose path has vanished doesn't leave an undo step that
    // changes nothing.
    if (window.document().find_path(row->id) == nullptr) {
        return;
    }
    window.push_undo_snapshot(tr("Duplicate path"));
    Document& document = window.document();
    // Looked up again rather than carrying a pointer into the document across the snapshot.
    const DocumentPath* source = document.find_path(row->id);
    if (source == nullptr) {
        return;
    }
    const std::string name = next_duplicate_name(source->name(), path_names(document));
    const std::uint64_t id = document.allocate_path_id();
    // The copy is a saved path even when the source is the work path. Name and geometry are taken
    // before add_path, which may move the list's elements and leave the source pointer invalid.
    DocumentPath copy(id, name, DocumentPathKind::saved, source->path());
    copy.mark_dirty();
    document.add_path(std::move(copy));
    target_document_path_row(window, id);
    show_status(window, tr("Duplicated the path as %1.").arg(QString::fromStdString(name)));
}

// The order lists the saved paths' ids, without the work path. After a mismatch, for instance when
// a path was removed meanwhile, the document stays as it is and the refresh puts the panel's rows
// back.
void reorder_paths_from_panel(MainWindow& window, const std::vector<std::uint64_t>& order) {
    if (!window.has_active_document()) {
        return;
    }
    std::vector<std::uint64_t> current;
    for (const DocumentPath& path : window.document().paths()) {
        if (path.kind() == DocumentPathKind::saved) {
            current.push_back(path.id());
        }
    }
    // The sizes are compared first because this form of is_permutation assumes the second range is
    // at least as long as the first and would read past its end.
    if (order.size() != current.size() || !std::is_permutation(order.begin(), order.end(), current.begin())) {
        refresh_paths_panel(window);
        return;
    }
    // Dropping a row back in its old place returns here, before an undo step is made.
    if (order == current) {
        return;
    }
    window.push_undo_snapshot(tr("Reorder paths"));
    std::vector<DocumentPath>& paths = window.document().paths();
    std::vector<DocumentPath> reordered;
    reordered.reserve(paths.size());
    for (const std::uint64_t id : order) {
        // The permutation check above ensures a match, so the result is used without comparing it
        // to end().
        const auto found =
            std::find_if(paths.begin(), paths.end(), [id](const DocumentPath& p) { return p.id() == id; });
        reordered.push_back(std::move(*found));
        // Removes the moved-from slot, so that what is left afterwards are exactly the paths not
        // named in the order.
        paths.erase(found);
    }
    // What remains is the work path, which goes last. For example, a list of A, work, B with the
    // order B, A becomes B, A, work.
    for (DocumentPath& rest : paths) {
        reordered.push_back(std::move(rest));
    }
    paths = std::move(reordered);
    refresh_paths_panel(window);
    show_status(window, tr("Reordered paths"));
}

// On each early exit with nothing renamed, the refresh puts the stored name back in the row the
// user typed into.
void rename_document_path(MainWindow& window, std::uint64_t id, const QString& text) {
    if (!window.has_active_document() || window.document().find_path(id) == nullptr) {
        refresh_paths_panel(window);
        return;
    }
    const QString trimmed = text.trimmed();
    // A blank or unchanged name creates no undo step. A name used by another path is accepted,
    // since paths are identified by id.
    if (trimmed.isEmpty() || trimmed.toStdString() == window.document().find_path(id)->name()) {
        refresh_paths_panel(window);
        return;
    }
    window.push_undo_snapshot(tr("Rename path"));
    if (DocumentPath* path = window.document().find_path(id)) {
        path->set_name(trimmed.toStdString());
    }
    refresh_paths_panel(window);
    show_status(window, tr("Renamed the path to %1.").arg(trimmed));
}

void save_work_path_as_named(MainWindow& window) {
    if (!window.has_active_document() || window.document().work_path() == nullptr) {
        return;
    }
    window.push_undo_snapshot(tr("Save path"));
    Document& document = window.document();
    // Chosen while the path is still the work path, so its current name counts as taken too.
    const QString name = unique_saved_path_name(window);
    std::vector<DocumentPath>& paths = document.paths();
    const auto found = std::find_if(paths.begin(), paths.end(),
                                    [](const DocumentPath& p) { return p.kind() == DocumentPathKind::work; });
    if (found == paths.end()) {
        return;
    }
    found->set_name(plain_utf8(name));
    // The path is converted in place rather than copied, so it keeps its id and geometry, and the
    // document has no work path afterwards.
    found->set_kind(DocumentPathKind::saved);
    // Read before the rotation, after which the iterator refers to a different path.
    const std::uint64_t id = found->id();
    // Moves the converted path to the end and keeps the order of the rest: A, work, B becomes A,
    // B, saved.
    std::rotate(found, found + 1, paths.end());
    target_document_path_row(window, id);
    show_status(window, tr("Saved the work path as %1.").arg(name));
    if (PathsPanel* panel = paths_panel(window)) {
        // Comes after the refresh in target_document_path_row, so the saved row already exists
        // when its name is opened for editing.
        panel->begin_rename(id);
    }
}

void toggle_selected_path_clipping(MainWindow& window) {
    PathsPanel* panel = paths_panel(window);
    if (panel == nullptr || !window.has_active_document()) {
        return;
    }
    const std::optional<PathsPanel::Row> row = panel->selected_row();
    if (!row || row->kind != PathRowKind::SavedPath) {
        window.show_status_error(tr("Select a saved path to use as the clipping path"));
        // Clicking a checkable action flips it before this handler runs, so a refused command
        // still needs a refresh to bring the panel back in line with the document.
        refresh_paths_panel(window);
        return;
    }
    const DocumentPath* path = window.document().find_path(row->id);
    if (path == nullptr) {
        return;
    }
    // Read before the snapshot and the loop, because the loop overwrites the flag that decides
    // between setting and clearing.
    const bool was_clipping = path->is_clipping_path();
    window.push_undo_snapshot(tr("Clipping path"));
    for (DocumentPath& each : window.document().paths()) {
        // Writes every path, so at most one ends up as the clipping path. With A set, choosing B
        // clears A and sets B; choosing B again makes was_clipping true and clears them all.
        each.set_clipping_path(!was_clipping && each.id() == row->id);
    }
    refresh_paths_panel(window);
    show_status(window,
                was_clipping ? tr("Cleared the clipping path.") : tr("Set %1 as the clipping path.").arg(row->name));
}

void delete_selected_path(MainWindow& window) {
    PathsPanel* panel = paths_panel(window);
    if (panel == nullptr || !window.has_active_document()) {
        return;
    }
    const std::optional<PathsPanel::Row> row = panel->selected_row();
    if (!row) {
        window.show_status_error(tr("Select a path to delete"));
        return;
    }
    // A layer row has no id in the path list; its path belongs to the layer and is deleted through
    // the layer commands.
    if (row->kind == PathRowKind::LayerPath) {
        delete_active_layer_path_row(window);
        return;
    }
    window.push_undo_snapshot(tr("Delete path"));
    window.document().remove_path(row->id);
    // With the target gone, the refresh selects the active layer's row if it has one that isn't
    // deselected.
    set_targeted_path_id(window, std::nullopt);
    set_canvas_path(window, std::nullopt);
    refresh_paths_panel(window);
    show_status(window, tr("Deleted the path"));
}

// What gets deleted depends on the kind: for a vector mask just the mask, for a shape or text
// boundary the whole layer.
void delete_active_layer_path_row(MainWindow& window) {
    const Layer* layer = active_layer(window);
    const int kind = active_layer_path_row_kind(window);
    if (layer == nullptr || kind == 0) {
        return;
    }
    // Finishing the text editor can change or remove the layer, so the id and kind are noted first
    // and the layer is looked up again afterwards. If it is missing, is another one, or has a
    // different kind, nothing is deleted.
    const std::uint64_t id = layer->id();
    window.finish_active_text_editor();
    const Layer* after = active_layer(window);
    if (after == nullptr || after->id() != id || active_layer_path_row_kind(window) != kind) {
        return;
    }
    if (kind == 3) {
        // Refused by the panel already; the key and the menu reach here too.
        if (const std::string reason = vector_lock_reason(*after); !reason.empty()) {
            window.show_status_error(tr("This layer's vector data is preserved but can't be edited."));
            return;
        }
        delete_active_vector_mask(window, MaskCommandScope::ActiveLayer);
    } else {
        window.delete_layers({id});
    }
    refresh_paths_panel(window);
}

// ---- Selection and work path conversions.

void load_path_as_selection(MainWindow& window, PathRowKind kind, std::uint64_t id) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    QString name;
    const VectorPath* path = resolved_row_path(window, kind, id, &name);
    if (path == nullptr || path->empty()) {
        window.show_status_error(tr("The path is empty"));
        return;
    }
    const Document& document = window.document();
    // The mask has the size of the document, so its pixels line up with the canvas selection.
    const PixelBuffer coverage = path_selection_coverage(*path, document.width(), document.height());
    canvas->replace_selection_from_grayscale(coverage, tr("Load path as selection"));
    show_status(window, tr("Loaded %1 as a selection.").arg(name));
}

void make_selection_from_path(MainWindow& window) {
    if (non_empty_panel_path(window) == nullptr) {
        window.show_status_error(tr("Select a path to convert"));
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    // Noted before the dialog opens, since it decides whether the operation choice is offered at
    // all.
    const bool had_selection = canvas != nullptr && canvas->has_selection();
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("makeSelectionDialog"));
    dialog.setWindowTitle(tr("Make Selection"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    UnitSpinBox* feather =
        path_dialogs::pixel_field(window, &dialog, "makeSelectionFeatherSpin", 0.0, 1000.0, 0.0, true);
    form->addRow(tr("Feather:"), feather);
    auto* antialias = new QCheckBox(tr("Anti-alias"), &dialog);
    antialias->setObjectName(QStringLiteral("makeSelectionAntialiasCheck"));
    antialias->setChecked(true);
    form->addRow(antialias);
    auto* operation = new QComboBox(&dialog);
    operation->setObjectName(QStringLiteral("makeSelectionOperationCombo"));
    // The position in this list is the operation code handed to make_path_selection_coverage: 0
    // new, 1 add, 2 subtract, 3 intersect. Reordering the items would change what they do.
    for (const char* text :
         {"New Selection", "Add to Selection", "Subtract from Selection", "Intersect with Selection"}) {
        operation->addItem(tr(text));
    }
    operation->setEnabled(had_selection);
    form->addRow(tr("Operation:"), operation);
    layout->addWidget(path_dialogs::ok_cancel_buttons(dialog));
    append_themed_style(dialog, dialog_spinbox_button_style());
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // Canvas, document and path may have changed while the dialog was open, so they are fetched
    // again and nothing found earlier is relied on.
    canvas = window.active_canvas();
    const VectorPath* path = non_empty_panel_path(window);
    if (canvas == nullptr || !window.has_active_document() || path == nullptr) {
        return;
    }
    const Document& document = window.document();
    const int width = document.width();
    const int height = document.height();
    // The existing selection is read at full document size, to match the path's coverage pixel for
    // pixel, and before it gets replaced.
    const PixelBuffer old = selection_mask_pixels(*canvas, QRect(0, 0, width, height));
    // If there was no selection when the dialog opened, the result is a new selection, even if one
    // has appeared since.
    const int op = had_selection ? operation->currentIndex() : 0;
    const PixelBuffer coverage =
        make_path_selection_coverage(*path, width, height, feather->value(), antialias->isChecked(), op, &old);
    canvas->replace_selection_from_grayscale(coverage, tr("Make selection from path"));
    show_status(window, tr("Made a selection from the path"));
}

void make_work_path_from_selection(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    if (!canvas->has_selection()) {
        window.show_status_error(tr("Make a selection first"));
        return;
    }
    QSettings settings = app_settings();
    // The stored value is held to the range of the spin box. A stored 25 becomes 10, and text that
    // isn't a number reads as 0 and becomes 0.5. With nothing stored it starts at 2.
    const double stored =
        std::clamp(settings.value(QStringLiteral("paths/makeWorkPathTolerance"), 2.0).toDouble(), 0.5, 10.0);
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("makeWorkPathDialog"));
    dialog.setWindowTitle(tr("Make Work Path"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    UnitSpinBox* tolerance =
        path_dialogs::pixel_field(window, &dialog, "makeWorkPathToleranceSpin", 0.5, 10.0, stored, true);
    tolerance->setSingleStep(0.5);
    form->addRow(tr("Tolerance:"), tolerance);
    layout->addWidget(path_dialogs::ok_cancel_buttons(dialog));
    append_themed_style(dialog, dialog_spinbox_button_style());
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // Stored once the dialog is accepted, so the choice is remembered even if the tracing below
    // gives no path.
    app_settings().setValue(QStringLiteral("paths/makeWorkPathTolerance"), tolerance->value());
    canvas = window.active_canvas();
    // The selection may have been dropped while the dialog was open, so it is checked again along
    // with canvas and document.
    if (canvas == nullptr || !window.has_active_document() || !canvas->has_selection()) {
        return;
    }
    // Traced before the snapshot, so a selection too small to give a subpath leaves neither an
    // undo step nor a changed work path.
    VectorPath traced = fit_selection_vector_path(canvas->selected_document_region(), tolerance->value());
    if (traced.subpaths.empty()) {
        window.show_status_error(tr("The selection is too small to trace"));
        return;
    }
    window.push_undo_snapshot(tr("Make work path"));
    Document& document = window.document();
    std::uint64_t id = 0;
    // An existing work path gets the new geometry and keeps its id and name, which avoids adding a
    // second one. A new path is made just when there is none.
    if (DocumentPath* work = document.work_path()) {
        work->set_path(std::move(traced));
        id = work->id();
        // Anchors picked in the old outline have no meaning in the new one, so the edit selection
        // is dropped.
        canvas->clear_path_edit_selection();
    } else {
        id = document.allocate_path_id();
        DocumentPath made(id, plain_utf8(tr("Work Path")), DocumentPathKind::work, std::move(traced));
        made.mark_dirty();
        document.add_path(std::move(made));
    }
    target_document_path_row(window, id);
    show_status(window, tr("Made a work path from the selection."));
}

}  // namespace velmor::ui
