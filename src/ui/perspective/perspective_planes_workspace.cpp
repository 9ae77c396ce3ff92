/*
 * Runs the modal Perspective Planes editor and returns what the user made. The entry function
 * moves the input into a view, builds the controls around it and blocks until the dialog closes.
 * Controls write to the view or call it, and the view's change callback runs a refresh that copies
 * its state back into the controls. A flag shared by the refresh and the handlers stops that copy
 * from being taken for user edits. The refresh reaches nearly every control through plain
 * pointers, so the widgets must exist before it first runs.
 */
#include "ui/perspective/perspective_planes_workspace.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/dialogs/brush_size_step.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Looks text up under one fixed context, so free functions, lambdas and table entries share the
// same translations without belonging to a QObject class.
[[nodiscard]] QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::PerspectivePlanesWorkspace", text);
}

// Gives Escape and Enter a meaning inside the editor before QDialog sees them, and settles
// unfinished work when the dialog is accepted. The view pointer is not owned here. It may be null,
// and both overrides then behave like a plain QDialog.
class PerspectivePlanesDialog : public QDialog {
public:
    explicit PerspectivePlanesDialog(QWidget* parent) : QDialog(parent) {}
    PerspectivePlanesView* view = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (view != nullptr) {
            if (event->key() == Qt::Key_Escape) {
                // Each press of Escape undoes one layer of unfinished work: first it ends a
                // running stroke, then it drops a floating image, then it discards corners already
                // clicked. Only when none of these exists does the key fall through to QDialog,
                // which rejects the dialog. Someone with a floating image and two pending corners
                // therefore needs three presses to leave.
                if (view->canvas.stroke) {
                    view->finish_stroke();
                    return;
                }
                if (view->floating) {
                    view->drop_floating();
                    return;
                }
                if (!view->pending_corners.empty()) {
                    view->discard_pending_corners();
                    view->update();
                    // The pending corners are changed from outside the view here, so the repaint
                    // and the refresh of hint and Undo button are requested by hand. The callback
                    // is optional and is tested first.
                    if (view->on_changed) {
                        view->on_changed();
                    }
                    return;
                }
            } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && view->floating) {
                view->commit_floating();
                return;
            }
        }
        QDialog::keyPressEvent(event);
    }

    void done(int result) override {
        // Accepting has to settle open work before QDialog::done ends the event loop, because the
        // caller reads the canvas edits right after it. The stroke is finished first, then the
        // floating image is committed, and half-drawn corners are thrown away. A rejected dialog
        // skips this, as its edits are not returned.
        if (result == QDialog::Accepted && view != nullptr) {
            view->finish_stroke();
            view->commit_floating();
            view->discard_pending_corners();
        }
        QDialog::done(result);
    }
};

// One row describes a tool button: its enum value, label, tooltip, object name and shortcut key.
// The strings are raw literals that are translated when the button is built, so the table can stay
// constexpr.
struct ToolRow {
    PerspectiveTool tool;
    const char* text;
    const char* tip;
    const char* name;
    const char* key;
};

// The order of rows is the order of buttons in the column. The enum value, not the row position,
// selects the slot in tool_buttons and the button group id, so each value must lie between 0 and
// 5.
constexpr ToolRow kTools[] = {
    {PerspectiveTool::create_plane, "Create Plane", "Click four corners of a flat surface", "perspectiveCreatePlaneTool", "C"},
    {PerspectiveTool::edit_plane, "Edit Plane", "Select, move and reshape planes, or pull out a joined plane",
     "perspectiveEditPlaneTool", "V"},
    {PerspectiveTool::clone, "Clone", "Copy one part of a plane onto another, in perspective", "perspectiveCloneTool", "S"},
    {PerspectiveTool::paint, "Paint", "Paint a color onto a plane, in perspective", "perspectivePaintTool", "B"},
    {PerspectiveTool::hand, "Hand", "Scroll the view", "perspectiveHandTool", "H"},
    {PerspectiveTool::zoom, "Zoom", "Zoom the view", "perspectiveZoomTool", "Z"},
};

// Name of a dynamic property that records whether a button could be used at all, apart from the
// question of whether a plane exists. The refresh combines both conditions, so it needs this one
// stored separately from the enabled state it overwrites.
constexpr char kAvailable[] = "velmor.available";

// Everything the handlers and the refresh share.
struct Workspace {
    // The pointers here own nothing: the widgets belong to their Qt parents, and the dialog lives
    // on the stack of the entry function. They start as null and the refresh does not test them,
    // so they must be filled before it is called.
    PerspectivePlanesDialog* dialog = nullptr;
    PerspectivePlanesView* view = nullptr;
    QString layer_name;
    // True while the refresh writes into the controls. Qt emits valueChanged and
    // currentIndexChanged synchronously from setters, and handlers that would store the value
    // return early when they see this flag.
    bool refreshing = false;
    QButtonGroup* tools = nullptr;
    // Indexed by the integer value of PerspectiveTool. Other code uses the fixed slots 2 and 3 for
    // Clone and Paint, so renumbering the enum means changing those places too.
    QToolButton* tool_buttons[6] = {};
    QToolButton* paste_tool = nullptr;
    QToolButton* place_layer_tool = nullptr;
    // Copies of the normal tooltips. The refresh replaces the visible ones with advice to draw a
    // plane while there is none, and needs these to put the originals back.
    QString clone_tip, paint_tip, paste_tip, place_layer_tip;
    QStackedWidget* strip = nullptr;
    QWidget* plane_page = nullptr;
    QWidget* brush_page = nullptr;
    QWidget* paste_page = nullptr;
    QWidget* empty_page = nullptr;
    QSpinBox* grid = nullptr;
    QLabel* angle_label = nullptr;
    QSpinBox* angle = nullptr;
    QPushButton* delete_plane = nullptr;
    QLabel* next_step = nullptr;
    QPushButton* place_layer = nullptr;
    QPushButton* paste_onto_plane = nullptr;
    QPushButton* next_clone = nullptr;
    QPushButton* next_paint = nullptr;
    QSpinBox* size = nullptr;
    QSpinBox* hardness = nullptr;
    QSpinBox* opacity = nullptr;
    QPushButton* color = nullptr;
    QLabel* sample_label = nullptr;
    QComboBox* sample = nullptr;
    QSpinBox* paste_scale = nullptr;
    QSpinBox* paste_rotation = nullptr;
    QPushButton* place = nullptr;
    QPushButton* remove = nullptr;
    QLabel* target_label = nullptr;
    QLabel* hint = nullptr;
    QLabel* zoom_label = nullptr;
    QComboBox* output = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* redo = nullptr;

    void switch_tool(PerspectiveTool tool) const { view->set_tool(tool); }
    void refresh();
    // Picks the sentence for the bottom bar from the view's present state. It clears both flags
    // itself and sets at most one: step marks guidance of the two-step introduction, error marks a
    // plane shape that cannot be used.
    [[nodiscard]] QString hint_text(bool& step, bool& error) const;
    // Keyboard zoom has no pointer position to work from, so the middle of the view is passed as
    // the anchor.
    void zoom_about_centre(double factor) const {
        const QPointF centre((view->width() - 1) / 2, (view->height() - 1) / 2);
        view->zoom_by(factor, centre);
    }
};

// The page gets a horizontal layout at once, which is what row_of and the helpers below rely on.
// The stack owns the page.
[[nodiscard]] QWidget* strip_page(QStackedWidget* strip) {
    auto* page = new QWidget(strip);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(page);
    return page;
}

// The cast is unchecked, so only pages from strip_page may be passed. The empty page is made
// without a layout and must not be used here.
[[nodiscard]] QHBoxLayout* row_of(QWidget* page) { return static_cast<QHBoxLayout*>(page->layout()); }

QSpinBox* spin(QWidget* page, const char* name, int lo, int hi, int value, const QString& suffix, const QString& tip) {
    auto* box = new QSpinBox(page);
    box->setObjectName(QLatin1String(name));
    // The range has to be set before the value. A new QSpinBox accepts 0 to 99, so an initial
    // opacity of 100 would be cut to 99 if the two lines were swapped. No handler is connected
    // yet, so setting the value triggers nothing.
    box->setRange(lo, hi);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setToolTip(tip);
    row_of(page)->addWidget(box);
    return box;
}

QPushButton* push(QWidget* page, const char* name, const QString& text, const QString& tip = {}) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(QLatin1String(name));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press whichever one has focus. Turning it off leaves Enter to the dialog's own handling.
    button->setAutoDefault(false);
    button->setDefault(false);
    if (!tip.isEmpty()) {
        button->setToolTip(tip);
    }
    row_of(page)->addWidget(button);
    return button;
}

void label(QWidget* page, const QString& text) { row_of(page)->addWidget(new QLabel(text, page)); }

}  // namespace

// Appends the shortcut in the platform's notation, so "Clone" with the key S becomes "Clone (S)".
// Both parts go through a single arg call, which keeps a percent sequence inside the text from
// being replaced by the key.
QString with_key(const QString& text, const QKeySequence& keys) {
    return QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText));
}

// Turns a shape-check code into the end of a sentence, which is why the texts start in lower case.
// Callers insert it after a colon. Codes outside 1 to 4 give an empty string.
QString perspective_plane_problem_text(int problem) {
    switch (problem) {
        case 1:
            return tr("the corners are too close together.");
        case 2:
            return tr("two sides cross. Click the corners in order around the surface.");
        case 3:
            return tr("a corner points inward, or three corners are in a line.");
        case 4:
            return tr("it would bend behind the view.");
        default:
            return {};
    }
}

QString Workspace::hint_text(bool& step, bool& error) const {
    step = false;
    error = false;
    const PerspectivePlanesView& v = *view;
    // A plane counts as usable when the view has geometry for it. A plane can be in the list and
    // still fail this, for example when its corners do not form a valid shape.
    const bool any_usable = std::any_of(v.planes.begin(), v.planes.end(),
                                        [&](const PerspectivePlane& p) { return v.geometry_of(p.id) != nullptr; });
    const std::size_t pending = v.pending_corners.size();
    const QString other_target = tr("Click inside another plane to make it the target.");
    // A floating image takes priority over the current tool, since dragging and placing it is what
    // the user is doing at that moment. The layer case is tested first because Esc puts a layer
    // back but removes a pasted image.
    if (v.floating) {
        if (v.floating->from_layer) {
            return tr("The layer now fills the plane. Drag it to move it, drag a corner to scale it, or drag the round "
                      "handle to turn it. Enter places it; Esc puts it back.");
        }
        if (v.floating->on_plane) {
            return tr("Drag the image to move it on the plane, drag a corner to scale it, or drag the round handle to "
                      "turn it. Enter places it; Esc removes it.");
        }
        return tr("Drag the image onto a plane. It takes on that plane's perspective.");
    }
    switch (v.tool) {
        case PerspectiveTool::create_plane:
            // The problem is reported only from the third corner on. With fewer corners a nonzero
            // code is ignored and the ordinary instructions stay.
            if (v.create_problem != 0 && pending >= 3) {
                error = true;
                return tr("This shape cannot be a plane: %1").arg(perspective_plane_problem_text(v.create_problem));
            }
            // Once one usable plane exists the numbered steps are dropped, and drawing further
            // planes gets plain hints without the banner.
            if (any_usable) {
                if (pending == 0) {
                    return tr("Click the first corner of another flat surface, such as a wall, a floor or the side of a box.");
                }
                if (pending >= 3) {
                    return tr("Click the last corner to finish the plane.");
                }
                return tr("Click the next corner, going around the surface in order. Backspace removes the last corner.");
            }
            step = true;
            if (pending == 0) {
                return v.layer_is_cutout
                           ? tr("Step 1 of 2: set the target plane. Click the four corners of the surface where this "
                                "layer should go.")
                           : tr("Step 1 of 2: set the target plane. Click the four corners of a flat surface, such as a "
                                "wall, a floor or the side of a box.");
            }
            if (pending >= 3) {
                return tr("Step 1 of 2: click the last corner to finish the target plane.");
            }
            return tr("Step 1 of 2: click the next corner, going around the surface in order. Backspace removes the "
                      "last corner.");
        case PerspectiveTool::edit_plane: {
            // The tests run from the least to the most complete state: no plane, none selected, a
            // selected plane without geometry, then a usable one. Later branches depend on this,
            // since they read the selected plane without testing it again.
            if (v.planes.empty()) {
                return tr("Draw a plane first with Create Plane.");
            }
            const PerspectivePlane* selected = v.plane_with_id(v.selected_plane_id);
            if (selected == nullptr) {
                return tr("Click a plane to select it.");
            }
            if (v.geometry_of(selected->id) == nullptr) {
                error = true;
                // The reason is computed afresh from the corners, because create_problem belongs
                // to the plane being drawn and says nothing about one already in the list.
                return tr("This plane cannot be used: %1")
                    .arg(perspective_plane_problem_text(check_plane_quad(selected->corners)));
            }
            const bool several = v.planes.size() >= 2;
            // After the first content edit the user has finished the introduction, so the Step 2
            // banner gives way to hints on reshaping. A joined plane gets its own text, because
            // dragging one of its corners breaks the join.
            if (v.has_content_edits()) {
                if (selected->connected) {
                    return tr("This plane is joined to an edge of another. Set its Angle, or drag the diamond on its far "
                              "edge to set its depth. Dragging a corner unjoins it.");
                }
                if (!several) {
                    return tr("Drag a corner or an edge to fit the surface. Drag a + tab to pull out a joined plane. "
                              "Delete removes the plane.");
                }
                return tr("Drag a corner or an edge to fit the surface.") + QLatin1Char(' ') + other_target;
            }
            step = true;
            QString text = v.can_place_layer && v.layer_has_pixels
                               ? tr("Step 2 of 2: put something on the target plane. Press Place Layer to put this "
                                    "layer on it, or Paste onto Plane, Clone or Paint.")
                               : tr("Step 2 of 2: put something on the target plane. Press Paste onto Plane, Clone or "
                                    "Paint.");
            if (several) {
                text += QLatin1Char(' ') + other_target;
            }
            return text;
        }
        case PerspectiveTool::clone:
            // The text holds an %ALT% placeholder and is passed through resolve_modifier_names
            // before being shown. The choice between the two sentences depends on whether a clone
            // source has been picked.
            return resolve_modifier_names(v.clone_source_set
                                              ? tr("Paint on a plane to clone. The brush shrinks with distance. "
                                                   "%ALT%-click to pick a new source.")
                                              : tr("%ALT%-click on a plane to set where to clone from."));
        case PerspectiveTool::paint:
            return tr("Paint on a plane with the color. The brush shrinks with distance.");
        case PerspectiveTool::hand:
            return tr("Drag to scroll the view.");
        case PerspectiveTool::zoom:
            return resolve_modifier_names(tr("Click to zoom in, %ALT%-click to zoom out."));
    }
    return {};
}

// Copies the view's state into the controls and never the other way round. It is safe to run after
// any change because it recomputes everything from the view, but it needs the finished set of
// widgets and the saved tooltips.
void Workspace::refresh() {
    refreshing = true;
    PerspectivePlanesView& v = *view;
    // Checking a button from code does not emit idClicked, so this line does not start another
    // tool switch. The exclusive group unchecks the previous button.
    tool_buttons[static_cast<int>(v.tool)]->setChecked(true);
    const PerspectivePlane* selected = v.plane_with_id(v.selected_plane_id);
    const bool selected_usable = selected != nullptr && v.geometry_of(selected->id) != nullptr;
    const bool any_usable = std::any_of(v.planes.begin(), v.planes.end(),
                                        [&](const PerspectivePlane& p) { return v.geometry_of(p.id) != nullptr; });
    const bool placeable = v.can_place_layer && v.layer_has_pixels;
    // Exactly one page of the strip is shown. The floating image is tested first, so its page
    // appears whichever tool is active.
    if (v.floating) {
        strip->setCurrentWidget(paste_page);
        paste_scale->setEnabled(v.floating->on_plane);
        paste_rotation->setEnabled(v.floating->on_plane);
        if (v.floating->on_plane) {
            // The scale is rounded to whole percent for display, so 1.254 shows as 125. The
            // refreshing flag matters here: without it the handler would write 1.25 back and the
            // exact scale from a drag would be lost.
            paste_scale->setValue(static_cast<int>(std::lround(v.floating->placement.scale * 100.0)));
            // The remainder keeps the sign and brings the turn within the spin box range: 450
            // degrees shows as 90, and -725 shows as -5.
            paste_rotation->setValue(static_cast<int>(std::lround(v.floating->placement.rotation)) % 360);
        }
    } else if (v.tool == PerspectiveTool::hand || v.tool == PerspectiveTool::zoom) {
        strip->setCurrentWidget(empty_page);
    } else if (v.tool == PerspectiveTool::clone || v.tool == PerspectiveTool::paint) {
        strip->setCurrentWidget(brush_page);
        color->setVisible(v.tool == PerspectiveTool::paint);
        sample_label->setVisible(v.tool == PerspectiveTool::clone);
        sample->setVisible(v.tool == PerspectiveTool::clone);
        const int index = sample->findData(v.canvas.sample_mode);
        // findData returns -1 for a mode the list does not hold, and the first entry is shown in
        // that case. Only the display changes, since the handler ignores index changes made during
        // a refresh.
        sample->setCurrentIndex(index < 0 ? 0 : index);
    } else {
        strip->setCurrentWidget(plane_page);
        // Grid and Delete need only a selected plane, so one with a bad shape can still be
        // removed. The buttons that lead on to content need geometry as well and stay hidden
        // without it.
        grid->setEnabled(selected != nullptr);
        delete_plane->setEnabled(selected != nullptr);
        next_step->setVisible(selected_usable);
        place_layer->setVisible(selected_usable && placeable);
        paste_onto_plane->setVisible(selected_usable);
        next_clone->setVisible(selected_usable);
        next_paint->setVisible(selected_usable);
        paste_onto_plane->setEnabled(!v.paste_sources.empty());
        const bool joined = selected != nullptr && selected->connected;
        angle->setEnabled(joined);
        angle_label->setEnabled(joined);
        if (selected != nullptr) {
            // Zero is the spin box minimum and displays as "Auto", so a stored grid of zero or
            // less is mapped to it. Other sizes are rounded, for example 31.6 to 32, and the plane
            // keeps its exact value until the user edits the box.
            set_spin_value_unless_typing(grid, selected->grid > 0.0 ? static_cast<int>(std::lround(selected->grid)) : 0);
            if (joined) {
                angle->setValue(static_cast<int>(std::lround(selected->angle)));
            }
        }
    }

    bool step = false;
    bool error = false;
    hint->setText(hint_text(step, error));
    const ThemePalette& palette = theme();
    // An error colour wins over the step colour, and ordinary hints use the normal text colour.
    const QColor text = error ? palette.status_error_text : step ? palette.info_banner_text : palette.text_primary;
    QPalette p = hint->palette();
    // The colours are set for each of the three groups so that the hint looks the same when the
    // window loses focus or is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Window, palette.info_banner_bg);
    }
    hint->setPalette(p);
    // The banner background is in the palette at all times but is painted only for the numbered
    // steps.
    hint->setAutoFillBackground(step);
    QFont font = hint->font();
    font.setWeight(step ? QFont::Bold : QFont::Normal);
    hint->setFont(font);
    hint->setProperty("velmor.step", step);

    const QString no_plane_tip = tr("Draw a plane first: click the four corners of a flat surface with Create Plane.");
    // These three tools need a usable plane to work on. Each is enabled only if its own
    // availability property is also true, so Paste stays off without a source even when a plane
    // exists, and its saved tooltip then explains how to get one.
    QToolButton* gated[3] = {tool_buttons[2], tool_buttons[3], paste_tool};
    const QString* tips[3] = {&clone_tip, &paint_tip, &paste_tip};
    for (int i = 0; i < 3; ++i) {
        gated[i]->setEnabled(any_usable && gated[i]->property(kAvailable).toBool());
        gated[i]->setToolTip(any_usable ? *tips[i] : no_plane_tip);
    }

    const QString editing = tr("Editing: %1").arg(layer_name);
    if (!any_usable || selected == nullptr) {
        target_label->setText(tr("Target: no plane yet") + QStringLiteral("    ") + editing);
    } else {
        const auto it = std::find_if(v.planes.begin(), v.planes.end(),
                                     [&](const PerspectivePlane& x) { return x.id == selected->id; });
        // The number shown is the position in the list plus one, not the plane's id. With planes
        // of ids 4 and 9, selecting 9 reads "plane 2 of 2".
        target_label->setText(tr("Target: plane %1 of %2")
                                  .arg(static_cast<int>(it - v.planes.begin()) + 1)
                                  .arg(static_cast<int>(v.planes.size())) +
                              QStringLiteral("    ") + editing);
    }
    zoom_label->setText(QStringLiteral("%1%").arg(std::lround(v.zoom * 100.0)));
    // A floating image or corners already clicked enable Undo even when the history is empty,
    // because they are not part of it yet.
    undo->setEnabled(!v.history.empty() || v.floating.has_value() || !v.pending_corners.empty());
    redo->setEnabled(!v.redo_entries.empty());
    place_layer_tool->setVisible(placeable);
    place_layer_tool->setEnabled(any_usable && !v.floating);
    place_layer_tool->setToolTip(any_usable ? place_layer_tip : no_plane_tip);
    refreshing = false;
}

// Shows the dialog modally and returns when it closes. The input is taken by value so that its
// pixel buffers and lists can be moved into the view. Those members must not be read afterwards,
// while the flags such as replace_allowed are still used to the end.
PerspectiveWorkspaceResult run_perspective_planes_workspace(QWidget* parent, PerspectiveWorkspaceInput input) {
    // Declared first so that it outlives the widgets whose handlers reach it.
    Workspace ws;
    PerspectivePlanesDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("perspectivePlanesDialog"));
    dialog.setWindowTitle(tr("Perspective Planes"));
    dialog.resize(1100, 740);
    auto* rows = new QVBoxLayout(&dialog);
    ws.dialog = &dialog;
    ws.layer_name = input.layer_name.isEmpty() ? tr("this layer") : input.layer_name;

    auto* top = new QHBoxLayout;
    ws.strip = new QStackedWidget(&dialog);
    ws.strip->setObjectName(QStringLiteral("perspectiveOptionsStrip"));
    ws.target_label = new QLabel(&dialog);
    ws.target_label->setObjectName(QStringLiteral("perspectiveTargetLabel"));
    top->addWidget(ws.strip, 1);
    top->addWidget(ws.target_label, 0);
    rows->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* column = new QWidget(&dialog);
    column->setObjectName(QStringLiteral("perspectiveToolColumn"));
    middle->addWidget(column);

    auto* view = new PerspectivePlanesView(&dialog, input.layer_pixels, input.layer_bounds, input.document_width,
                                           input.document_height);
    middle->addWidget(view, 1);
    rows->addLayout(middle, 1);
    ws.view = view;
    dialog.view = view;

    // The view from the input.
    view->other_layers = std::move(input.other_layers_pixels);
    // The other layers serve as a backdrop only if they match the canvas size exactly and are RGBA
    // with 8 bits. Otherwise the checkbox for them is hidden and the layer is not treated as a
    // cutout.
    view->has_backdrop = view->other_layers.width() == view->canvas.width() &&
                         view->other_layers.height() == view->canvas.height() &&
                         view->other_layers.format() == PixelFormat::rgba8() && !view->other_layers.empty();
    view->selection_mask = std::move(input.selection_mask);
    // A mask of another size or with more than one channel cannot be matched to the canvas pixel
    // by pixel, so it is replaced by an empty buffer.
    if (view->selection_mask.width() != view->canvas.width() || view->selection_mask.height() != view->canvas.height() ||
        view->selection_mask.format().channel_count != 1) {
        view->selection_mask = PixelBuffer();
    }
    view->can_place_layer = input.can_place_layer;
    view->planes = std::move(input.planes);
    view->paste_sources = std::move(input.paste_sources);
    int largest = 0;
    for (const PerspectivePlane& p : view->planes) {
        largest = std::max(largest, p.id);
    }
    // New planes get ids above the largest one supplied, so an id is not used twice: ids 2 and 5
    // give 6 as the next, and an empty list gives 1.
    view->next_plane_id = std::max(largest + 1, 1);
    view->paint_color = input.paint_color;
    // This must follow the move into other_layers above, because it hands over the view's buffer
    // and not the input's.
    view->canvas.set_sample_context(view->other_layers, std::move(input.excluded_layers_pixels));
    // The stored number is clamped to 0 to 4 before the cast to the enum, so an out-of-range
    // setting does not reach the canvas.
    view->sample_layers = std::clamp(input.sample_layers, 0, 4);
    view->canvas.set_sample_layers(static_cast<SampleLayers>(view->sample_layers));
    {
        // Scans the alpha bytes once. Going by the tests below, transparent_seen turns true at an
        // alpha above 0 and partial_seen at an alpha below 255. The scan stops after the row in
        // which both are found, and an empty layer leaves both false.
        bool transparent_seen = false;
        bool partial_seen = false;
        const PixelBuffer& layer = view->canvas.layer_pixels;
        const std::vector<std::uint8_t>& bytes = layer.const_bytes();
        for (int y = 0; y < layer.height() && !(transparent_seen && partial_seen); ++y) {
            // Rows are packed without padding at four bytes per pixel, with alpha last. In a layer
            // 100 pixels wide, the alpha of x = 5, y = 2 is at 2 * 400 + 5 * 4 + 3 = 823. The cast
            // to size_t comes first so that the product does not overflow int in large layers.
            const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * layer.width() * 4;
            for (int x = 0; x < layer.width(); ++x) {
                transparent_seen = transparent_seen || row[x * 4 + 3] != 0;
                partial_seen = partial_seen || row[x * 4 + 3] != 255;
            }
        }
        view->layer_has_pixels = transparent_seen;
        // A cutout has some visible content and some pixels that are not fully opaque, may be
        // placed, and has a backdrop to go onto. A fully opaque layer has pixels but is no cutout.
        // The flag selects the wording of the first hint.
        view->layer_is_cutout = input.can_place_layer && transparent_seen && partial_seen && view->has_backdrop;
    }
    // The planes were assigned directly, so the view is told about them here. No change callback
    // is set yet, so this cannot reach the unfinished controls.
    view->planes_changed();
    if (!view->planes.empty()) {
        view->selected_plane_id = view->planes.front().id;
    }

    // The tool column.
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(4);
    // The column is as wide as the longest translated tool label plus 24, with 86 as the least
    // label width. A longest label of 100 gives 124, and one of 60 still gives 110.
    int widest = 86;
    for (const ToolRow& row : kTools) {
        widest = std::max(widest, column->fontMetrics().horizontalAdvance(tr(row.text)));
    }
    const int column_width = widest + 24;
    column->setFixedWidth(column_width);
    append_themed_style(*column, QStringLiteral("QToolButton:disabled { color: @text_disabled; }"));
    ws.tools = new QButtonGroup(column);
    ws.tools->setExclusive(true);
    for (const ToolRow& row : kTools) {
        auto* button = new QToolButton(column);
        button->setObjectName(QLatin1String(row.name));
        button->setText(tr(row.text));
        button->setToolTip(with_key(tr(row.tip), QKeySequence(QLatin1String(row.key))));
        button->setCheckable(true);
        button->setFixedWidth(column_width);
        // The enum value doubles as the group id, which lets the idClicked handler cast the id
        // straight back to a tool.
        ws.tools->addButton(button, static_cast<int>(row.tool));
        ws.tool_buttons[static_cast<int>(row.tool)] = button;
        column_layout->addWidget(button);
        if (row.tool == PerspectiveTool::paint) {
            column_layout->addSpacing(8);
        }
    }
    column_layout->addSpacing(8);
    ws.paste_tool = new QToolButton(column);
    ws.paste_tool->setObjectName(QStringLiteral("perspectivePasteButton"));
    ws.paste_tool->setText(tr("Paste..."));
    ws.paste_tool->setPopupMode(QToolButton::InstantPopup);
    ws.paste_tool->setFixedWidth(column_width);
    column_layout->addWidget(ws.paste_tool);
    ws.place_layer_tip = tr("Put this layer on the plane, filling it corner to corner (only the selected part when "
                            "there is a selection); OK replaces the layer with the result");
    ws.place_layer_tool = new QToolButton(column);
    ws.place_layer_tool->setObjectName(QStringLiteral("perspectivePlaceLayerTool"));
    ws.place_layer_tool->setText(tr("Place Layer"));
    ws.place_layer_tool->setToolTip(ws.place_layer_tip);
    ws.place_layer_tool->setFixedWidth(column_width);
    column_layout->addWidget(ws.place_layer_tool);
    column_layout->addStretch(1);

    // The option strip.
    ws.plane_page = strip_page(ws.strip);
    label(ws.plane_page, tr("Grid:"));
    ws.grid = spin(ws.plane_page, "perspectiveGridSpin", 0, 5000, 0, tr(" px"),
                   tr("The grid cell size on the selected plane, measured along its nearest edge"));
    ws.grid->setSpecialValueText(tr("Auto"));
    row_of(ws.plane_page)->addSpacing(12);
    ws.angle_label = new QLabel(tr("Angle:"), ws.plane_page);
    row_of(ws.plane_page)->addWidget(ws.angle_label);
    ws.angle = spin(ws.plane_page, "perspectiveAngleSpin", 10, 350, 90, tr(" deg"),
                    tr("The angle between a joined plane and the plane it was pulled from: 90 is a square corner toward "
                       "you, 180 is flat, 270 a corner away from you"));
    row_of(ws.plane_page)->addSpacing(12);
    ws.delete_plane = push(ws.plane_page, "perspectiveDeletePlaneButton", tr("Delete Plane"));
    row_of(ws.plane_page)->addSpacing(18);
    ws.next_step = new QLabel(tr("Then:"), ws.plane_page);
    ws.next_step->setObjectName(QStringLiteral("perspectiveNextStepLabel"));
    row_of(ws.plane_page)->addWidget(ws.next_step);
    ws.place_layer = push(ws.plane_page, "perspectivePlaceLayerButton", tr("Place Layer"), ws.place_layer_tip);
    ws.paste_onto_plane = push(ws.plane_page, "perspectivePasteOntoPlaneButton", tr("Paste onto Plane"));
    ws.next_clone = push(ws.plane_page, "perspectiveNextCloneButton", tr("Clone"));
    ws.next_paint = push(ws.plane_page, "perspectiveNextPaintButton", tr("Paint"));
    row_of(ws.plane_page)->addStretch(1);

    ws.brush_page = strip_page(ws.strip);
    label(ws.brush_page, tr("Size:"));
    ws.size = spin(ws.brush_page, "perspectiveBrushSizeSpin", 1, 2000, 60, tr(" px"),
                   tr("Brush diameter where the plane is nearest; it shrinks with distance"));
    row_of(ws.brush_page)->addSpacing(12);
    label(ws.brush_page, tr("Hardness:"));
    ws.hardness = spin(ws.brush_page, "perspectiveBrushHardnessSpin", 0, 100, 50, percent_suffix(), {});
    row_of(ws.brush_page)->addSpacing(12);
    label(ws.brush_page, tr("Opacity:"));
    ws.opacity = spin(ws.brush_page, "perspectiveBrushOpacitySpin", 1, 100, 100, percent_suffix(), {});
    row_of(ws.brush_page)->addSpacing(12);
    ws.color = push(ws.brush_page, "perspectivePaintColorButton", tr("Color..."),
                    tr("The color Paint uses (starts as the foreground color)"));
    ws.sample_label = new QLabel(tr("Sample:"), ws.brush_page);
    row_of(ws.brush_page)->addWidget(ws.sample_label);
    ws.sample = new QComboBox(ws.brush_page);
    ws.sample->setObjectName(QStringLiteral("perspectiveCloneSampleCombo"));
    // Uses the main window's translation context, so these entries get the translations that
    // belong to that window. The item data, not the row or the text, is what the handler turns
    // into a sampling mode.
    const auto window_tr = [](const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); };
    ws.sample->addItem(window_tr("Current Layer"), 0);
    ws.sample->addItem(window_tr("Current & Below"), 1);
    ws.sample->addItem(window_tr("All Layers"), 2);
    ws.sample->setToolTip(tr("Which layers Clone reads: this layer, it and the layers below, or everything you see. A "
                             "pasted image is read once it is placed. Shared with the Clone tool."));
    row_of(ws.brush_page)->addWidget(ws.sample);
    row_of(ws.brush_page)->addStretch(1);

    ws.paste_page = strip_page(ws.strip);
    label(ws.paste_page, tr("Scale:"));
    ws.paste_scale = spin(ws.paste_page, "perspectivePasteScaleSpin", 1, 10000, 100, percent_suffix(), {});
    row_of(ws.paste_page)->addSpacing(12);
    label(ws.paste_page, tr("Rotation:"));
    ws.paste_rotation = spin(ws.paste_page, "perspectivePasteRotationSpin", -360, 360, 0, tr(" deg"), {});
    // With wrapping, stepping up from 360 continues at -360, so the turn can go on without hitting
    // an end.
    ws.paste_rotation->setWrapping(true);
    row_of(ws.paste_page)->addSpacing(12);
    ws.place = push(ws.paste_page, "perspectivePlaceButton", tr("Place"),
                    with_key(tr("Write the image onto its plane"), QKeySequence(Qt::Key_Return)));
    ws.remove = push(ws.paste_page, "perspectiveRemovePasteButton", tr("Remove"),
                     with_key(tr("Remove the image without placing it"), QKeySequence(Qt::Key_Escape)));
    row_of(ws.paste_page)->addStretch(1);

    // Hand and Zoom have no options, but the stack always shows a page, so they get a blank one.
    ws.empty_page = new QWidget(ws.strip);
    ws.strip->addWidget(ws.empty_page);

    // The paste menu.
    auto* menu = new QMenu(&dialog);
    menu->setObjectName(QStringLiteral("perspectivePasteMenu"));
    for (std::size_t i = 0; i < view->paste_sources.size(); ++i) {
        QAction* action = menu->addAction(view->paste_sources[i].name);
        action->setObjectName(QStringLiteral("perspectivePasteSource%1").arg(i));
        // The action keeps an index into paste_sources, not a copy of the image. The list must
        // therefore keep its order and size while the dialog is open.
        QObject::connect(action, &QAction::triggered, view, [view, i] { view->start_paste(i); });
    }
    // Both buttons open the same menu, which the dialog owns, so the list of sources is built
    // once.
    ws.paste_tool->setMenu(menu);
    ws.paste_onto_plane->setMenu(menu);
    const bool has_sources = !view->paste_sources.empty();
    ws.paste_tool->setEnabled(has_sources);
    ws.paste_onto_plane->setEnabled(has_sources);
    ws.paste_tool->setToolTip(has_sources ? with_key(tr("Paste an image onto a plane"), QKeySequence::Paste)
                                          : tr("Copy an image, or make a selection, before opening Perspective Planes "
                                               "to paste it"));
    // Clone and Paint have no condition besides a usable plane. Paste also needs a source, and the
    // sources are fixed when the dialog opens, so its property is set once.
    ws.tool_buttons[2]->setProperty(kAvailable, true);
    ws.tool_buttons[3]->setProperty(kAvailable, true);
    ws.paste_tool->setProperty(kAvailable, has_sources);
    // The tooltips must be saved before the first refresh, which may overwrite them with the
    // advice to draw a plane.
    ws.clone_tip = ws.tool_buttons[2]->toolTip();
    ws.paint_tip = ws.tool_buttons[3]->toolTip();
    ws.paste_tip = ws.paste_tool->toolTip();

    // The bottom bar.
    auto* bottom = new QHBoxLayout;
    ws.hint = new QLabel(&dialog);
    ws.hint->setObjectName(QStringLiteral("perspectivePlanesHint"));
    ws.hint->setWordWrap(true);
    ws.hint->setMinimumWidth(320);
    ws.hint->setMargin(4);
    bottom->addWidget(ws.hint, 1);
    auto* fit = new QPushButton(tr("Fit"), &dialog);
    fit->setObjectName(QStringLiteral("perspectiveFitButton"));
    fit->setToolTip(with_key(tr("Fit the image in the view"), QKeySequence(Qt::CTRL | Qt::Key_0)));
    bottom->addWidget(fit);
    ws.zoom_label = new QLabel(&dialog);
    ws.zoom_label->setObjectName(QStringLiteral("perspectiveZoomLabel"));
    ws.zoom_label->setMinimumWidth(48);
    bottom->addWidget(ws.zoom_label);
    bottom->addSpacing(12);
    auto* show_others = new QCheckBox(tr("Show other layers"), &dialog);
    show_others->setObjectName(QStringLiteral("perspectiveShowOtherLayersCheck"));
    show_others->setToolTip(tr("Show the document's other layers behind this one; edits still go only to this layer"));
    show_others->setChecked(view->show_other_layers);
    show_others->setVisible(view->has_backdrop);
    bottom->addWidget(show_others);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(tr("Result:"), &dialog));
    ws.output = new QComboBox(&dialog);
    ws.output->setObjectName(QStringLiteral("perspectiveOutputCombo"));
    ws.output->addItems({tr("New layer above"), tr("Replace this layer")});
    ws.output->setToolTip(tr("New layer above keeps this layer as it is and puts the result above it; Replace this layer "
                             "puts the result into this layer itself"));
    // Index 1 means replacing the layer. If that is not allowed the box is fixed at index 0 and
    // disabled, and the disabled state is what later keeps a placed layer from switching it.
    if (input.replace_allowed) {
        ws.output->setCurrentIndex(input.replace_preferred ? 1 : 0);
    } else {
        ws.output->setCurrentIndex(0);
        ws.output->setEnabled(false);
    }
    bottom->addWidget(ws.output);
    ws.undo = new QPushButton(tr("Undo"), &dialog);
    ws.undo->setObjectName(QStringLiteral("perspectiveUndoButton"));
    ws.undo->setToolTip(with_key(ws.undo->text(), QKeySequence::Undo));
    bottom->addWidget(ws.undo);
    ws.redo = new QPushButton(tr("Redo"), &dialog);
    ws.redo->setObjectName(QStringLiteral("perspectiveRedoButton"));
    ws.redo->setToolTip(with_key(ws.redo->text(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    bottom->addWidget(ws.redo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("perspectiveButtonBox"));
    bottom->addWidget(buttons);
    rows->addLayout(bottom);
    for (QPushButton* button : {fit, ws.undo, ws.redo}) {
        // These buttons are created without the push helper, so they need the same protection
        // against Enter.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(fit, &QPushButton::clicked, view, [view] { view->fit_view(); });
    QObject::connect(ws.undo, &QPushButton::clicked, view, [view] { view->undo(); });
    QObject::connect(ws.redo, &QPushButton::clicked, view, [view] { view->redo(); });
    QObject::connect(show_others, &QCheckBox::toggled, view, [view](bool on) {
        view->show_other_layers = on;
        view->update();
    });

    // The controls.
    Workspace* w = &ws;
    QObject::connect(ws.tools, &QButtonGroup::idClicked, view,
                     [w](int id) { w->switch_tool(static_cast<PerspectiveTool>(id)); });
    QObject::connect(ws.grid, &QSpinBox::valueChanged, view, [w](int value) {
        PerspectivePlanesView& v = *w->view;
        // A value set by the refresh is not a user edit and must not create an undo entry. The
        // rounded number would also overwrite the exact grid size.
        if (w->refreshing) {
            return;
        }
        const auto it = std::find_if(v.planes.begin(), v.planes.end(),
                                     [&](const PerspectivePlane& p) { return p.id == v.selected_plane_id; });
        if (it == v.planes.end() || it->grid == value) {
            return;
        }
        // The whole list is copied before the change, so the record holds the earlier state. The
        // key adds a large offset to the plane id: plane 3 gives 1000003 here and 2000003 for its
        // angle, which keeps the two kinds of edit apart.
        std::vector<PerspectivePlane> before = v.planes;
        it->grid = value;
        v.record_planes(std::move(before), v.selected_plane_id + 1000000);
    });
    QObject::connect(ws.angle, &QSpinBox::valueChanged, view, [w](int value) {
        PerspectivePlanesView& v = *w->view;
        if (w->refreshing) {
            return;
        }
        const auto it = std::find_if(v.planes.begin(), v.planes.end(),
                                     [&](const PerspectivePlane& p) { return p.id == v.selected_plane_id; });
        // The angle has meaning only for a plane joined to another, so a change is dropped when
        // the selected plane is gone or not connected.
        if (it == v.planes.end() || !it->connected || it->angle == value) {
            return;
        }
        std::vector<PerspectivePlane> before = v.planes;
        it->angle = value;
        // Unlike the grid size, the angle affects the shape, so the view is told of the change
        // before the edit is recorded.
        v.planes_changed();
        v.record_planes(std::move(before), v.selected_plane_id + 2000000);
    });
    QObject::connect(ws.delete_plane, &QPushButton::clicked, view, [view] { view->delete_selected_plane(); });
    QObject::connect(ws.place_layer, &QPushButton::clicked, view, [view] { view->start_place_layer(); });
    QObject::connect(ws.place_layer_tool, &QToolButton::clicked, view, [view] { view->start_place_layer(); });
    QObject::connect(ws.next_clone, &QPushButton::clicked, view, [w] { w->switch_tool(PerspectiveTool::clone); });
    QObject::connect(ws.next_paint, &QPushButton::clicked, view, [w] { w->switch_tool(PerspectiveTool::paint); });
    // Copies the three brush values together, so one handler serves each of the boxes. It does not
    // test the refreshing flag, because the refresh does not write to these controls.
    const auto brush = [w] {
        w->view->brush_size = w->size->value();
        w->view->brush_hardness = w->hardness->value();
        w->view->brush_opacity = w->opacity->value();
        w->view->update();
    };
    for (QSpinBox* box : {ws.size, ws.hardness, ws.opacity}) {
        QObject::connect(box, &QSpinBox::valueChanged, view, brush);
    }
    // Called once by hand because the boxes got their starting values before the connections
    // existed. Without it the view would not receive the 60, 50 and 100 shown in the strip.
    brush();
    QObject::connect(ws.color, &QPushButton::clicked, view, [w] {
        // An empty result means no colour was chosen, and the current one stays.
        if (const std::optional<QColor> picked =
                request_velmor_color(w->dialog, w->view->paint_color, tr("Paint Color"))) {
            w->view->paint_color = *picked;
        }
    });
    QObject::connect(ws.sample, &QComboBox::currentIndexChanged, view, [w](int) {
        if (!w->refreshing) {
            w->view->sample_layers = w->sample->currentData().toInt();
            w->view->canvas.set_sample_layers(static_cast<SampleLayers>(w->view->sample_layers));
        }
    });
    QObject::connect(ws.paste_scale, &QSpinBox::valueChanged, view, [w](int value) {
        // The box holds percent and the placement a factor, so 125 becomes 1.25. The image may be
        // gone by the time the signal arrives, so it is tested before use.
        if (!w->refreshing && value / 100.0 > 0.0 && w->view->floating) {
            w->view->floating->placement.scale = value / 100.0;
            w->view->update();
        }
    });
    QObject::connect(ws.paste_rotation, &QSpinBox::valueChanged, view, [w](int value) {
        if (!w->refreshing && w->view->floating) {
            w->view->floating->placement.rotation = value;
            w->view->update();
        }
    });
    QObject::connect(ws.place, &QPushButton::clicked, view, [view] { view->commit_floating(); });
    QObject::connect(ws.remove, &QPushButton::clicked, view, [view] {
        // Follows the same order as Escape in the dialog, except that it never closes the window
        // when nothing is left to drop.
        if (view->canvas.stroke) {
            view->finish_stroke();
        } else if (view->floating) {
            view->drop_floating();
        } else if (!view->pending_corners.empty()) {
            view->discard_pending_corners();
            view->update();
            if (view->on_changed) {
                view->on_changed();
            }
        }
    });
    // Connected only now, when the widgets and tooltips that the refresh uses are in place.
    view->on_changed = [w] { w->refresh(); };
    view->on_layer_placed = [w] {
        // Placing the layer itself moves the result choice to "Replace this layer", but only where
        // the box is enabled, that is, where replacing is allowed. The user can still change it
        // back.
        if (w->output->isEnabled()) {
            w->output->setCurrentIndex(1);
        }
    };

    // Window shortcuts.
    const auto shortcut = [&](const QKeySequence& keys, const std::function<void()>& act) {
        auto* s = new QShortcut(keys, &dialog);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, view, act);
    };
    shortcut(QKeySequence::Undo, [view] { view->undo(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [view] { view->redo(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), [view] { view->redo(); });
    shortcut(QKeySequence::Paste, [view] {
        // The paste key takes the first source without showing the menu, and does nothing if there
        // is no source or no target plane.
        if (!view->paste_sources.empty() && view->target_plane()) {
            view->start_paste(0);
        }
    });
    shortcut(QKeySequence(Qt::Key_Delete), [view] { view->remove_last(); });
    shortcut(QKeySequence(Qt::Key_Backspace), [view] { view->remove_last(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [view] { view->fit_view(); });
    // The factor is the inverse of the current zoom, which brings it to 100%: at a zoom of 0.5 the
    // factor is 2.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [w] { w->zoom_about_centre(1.0 / w->view->zoom); });
    // Equal and Plus are both bound because they share a key on many keyboards. The factors 1.25
    // and 0.8 are inverses, so one step in and one step out return to the same zoom.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [w] { w->zoom_about_centre(1.25); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [w] { w->zoom_about_centre(1.25); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [w] { w->zoom_about_centre(0.8); });
    for (const ToolRow& row : kTools) {
        QToolButton* button = ws.tool_buttons[static_cast<int>(row.tool)];
        // Clicks the button instead of setting the tool directly, because a disabled button
        // ignores click(). The Clone and Paint keys therefore do nothing until there is a usable
        // plane.
        shortcut(QKeySequence(QLatin1String(row.key)), [button] { button->click(); });
    }
    const auto step_size = [w](int direction, bool coarse) {
        const int value = w->size->value();
        // The step depends on the current size, and the result is clamped to the box limits: a
        // step of 5 down from 2 would give -3 and ends at 1. Setting the value runs the brush
        // handler, which passes it to the view.
        w->size->setValue(std::clamp(value + direction * proportional_brush_step(value, direction, coarse),
                                     w->size->minimum(), w->size->maximum()));
    };
    shortcut(QKeySequence(Qt::Key_BracketLeft), [step_size] { step_size(-1, false); });
    shortcut(QKeySequence(Qt::Key_BracketRight), [step_size] { step_size(1, false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_BracketLeft), [step_size] { step_size(-1, true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_BracketRight), [step_size] { step_size(1, true); });
    // On some keyboard layouts Shift with a bracket key is reported as a brace, so the coarse
    // steps are bound to both forms.
    shortcut(QKeySequence(Qt::Key_BraceLeft), [step_size] { step_size(-1, true); });
    shortcut(QKeySequence(Qt::Key_BraceRight), [step_size] { step_size(1, true); });

    // Without planes the user has to draw one first; otherwise editing the supplied ones is the
    // natural start. The field is set directly, so the cursor update and the first refresh are
    // called explicitly below.
    view->tool = view->planes.empty() ? PerspectiveTool::create_plane : PerspectiveTool::edit_plane;
    view->pending_corners.clear();
    view->updateCursor();
    ws.refresh();
    view->setFocus();

    append_themed_style(dialog, dialog_spinbox_button_style());
    remember_dialog_position(dialog);
    const int code = exec_dialog(dialog);

    PerspectiveWorkspaceResult result;
    result.accepted = code == QDialog::Accepted;
    // The planes and the sampling mode are returned after Cancel as well. The caller has to check
    // accepted to tell the two cases apart.
    result.planes = view->planes;
    // The permission is tested again, so the result cannot ask for a replacement that the input
    // ruled out.
    result.replace_layer = ws.output->currentIndex() == 1 && input.replace_allowed;
    result.sample_layers = view->sample_layers;
    // Pixel results are filled in only after OK, when the dialog has already finished the stroke
    // and committed a floating image. The remaining layer is copied only if the original pixels
    // changed, and is otherwise left at its default.
    if (result.accepted) {
        result.edits = view->canvas.cropped_edits();
        if (view->canvas.original_changed()) {
            result.remaining_layer = view->canvas.layer_pixels;
        }
    }
    // The view lives until the dialog is destroyed at the end of this function. Clearing the
    // callbacks keeps it from running a refresh while its sibling widgets are being deleted.
    view->on_changed = nullptr;
    view->on_layer_placed = nullptr;
    dialog.view = nullptr;
    return result;
}

}  // namespace velmor::ui
