// The artboard commands: the Artboard tool's requests and the Layer and
// Image menu commands. Each pushes its undo step before changing the
// document and ends in finish_artboard_edit, which keeps the canvas large
// enough for every artboard (at most 30000 pixels a side, else the step is
// undone) and refreshes the panels. A later step that fails undoes it.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_tree.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/preferences.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/tools/artboard_combos.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// Passes the MainWindow translation context by hand, so the free helpers here and the methods look
// their texts up in the same place.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// QString::arg replaces each occurrence of the lowest marker, so one argument fills both: a limit
// of 30000 gives "30000 x 30000 px".
[[nodiscard]] QString canvas_limit_message() {
    return translated("Artboards cannot make the canvas larger than %1 x %1 px").arg(kArtboardCanvasLimit);
}

// Searches the root layers only, so an artboard nested in a group is not found, and an id that
// belongs to an ordinary layer gives null as well. The result points into the document's layer
// list; the callers fetch it again after a step that may replace or reorder that list.
[[nodiscard]] Layer* top_level_artboard(Document& document, std::uint64_t id) {
    for (Layer& layer : document.layers()) {
        if (layer.id() == id) {
            return layer_is_artboard(layer) ? &layer : nullptr;
        }
    }
    return nullptr;
}

// The history's merge key of a run: apart from the options bar's size run, which uses the bare id.
[[nodiscard]] std::uint64_t artboard_run_key(std::uint64_t id, bool nudge) noexcept {
    // Nudges mark bit 63 and other moves and resizes bit 62, so the two kinds of run on one
    // artboard never share a key. For id 5 the keys are 0x8000000000000005 and 0x4000000000000005.
    // This relies on layer ids staying below bit 62.
    return id | (std::uint64_t{1} << (nudge ? 63 : 62));
}

[[nodiscard]] Rect document_rect(QRect r) { return Rect{r.x(), r.y(), r.width(), r.height()}; }

// Alpha is dropped, because an artboard background colour holds red, green and blue only.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

// The shifted tree's generated rasters drawn again, children first.
void rerender_generated_rasters(Layer& layer, Rect canvas, const PatternStore& patterns) {
    render_copied_vector_content(layer, canvas, patterns);
    sync_layer_mask_feather_canvas(layer, canvas);
}

// Moves a whole artboard tree, whether it is already in the document or still a loose copy. The
// offset comes first, since the generated rasters are then drawn from the content at its new
// place. The canvas size used is the one before any growth; finish_artboard_edit enlarges the
// canvas afterwards.
void shift_artboard_tree(Document& document, Layer& tree, QPoint offset) {
    const Rect canvas = Rect::from_size(document.width(), document.height());
    offset_copied_layer_tree(tree, offset.x(), offset.y(), document.width(), document.height());
    rerender_generated_rasters(tree, canvas, document.metadata().pattern_store);
}

}  // namespace

// A missing setting gives 1080, and a stored value that is zero, negative or not a number ends up
// as 1, so the result can be used as a size without another check.
QSize MainWindow::current_artboard_size() const {
    const QSettings settings = app_settings();
    return QSize(std::max(1, settings.value(QStringLiteral("tools/artboardWidth"), 1080).toInt()),
                 std::max(1, settings.value(QStringLiteral("tools/artboardHeight"), 1080).toInt()));
}

// The colour is returned whatever the background kind is, and a stored string that does not parse
// as a colour falls back to white.
std::pair<ArtboardBackground, RgbColor> MainWindow::current_artboard_background() const {
    const QSettings settings = app_settings();
    const ArtboardBackground background = artboard_background_of_key(
        settings.value(QStringLiteral("tools/artboardBackground"), QStringLiteral("white")).toString());
    const QColor color = QColor::fromString(
        settings.value(QStringLiteral("tools/artboardBackgroundColor"), QStringLiteral("#ffffff")).toString());
    return {background, color.isValid() ? rgb_of(color) : RgbColor{255, 255, 255}};
}

// Tells whether a new edit may join the undo step of the previous one. The session, artboard and
// revision must all be those noted when the run was recorded: a run noted at revision 12 no longer
// matches once another edit has brought the session to 13. A session whose current revision is the
// saved one never matches, so a save ends the run.
bool MainWindow::artboard_run_matches(const ArtboardEditRun& run, std::uint64_t id) const {
    if (!has_active_document()) {
        return false;
    }
    const DocumentSession& current = session();
    return run.session_id == current.id && run.artboard_id == id && run.revision == current.revision &&
           current.revision != current.saved_revision;
}

void MainWindow::push_artboard_step(const QString& label, bool joins, std::uint64_t key) {
    DocumentSession& current = session();
    // A run joins its first step through the history's merge key; a step that
    // starts a run records afresh, so a save in between splits the run.
    push_undo_snapshot(current, label, joins ? key : 0);
    // Set after the push and also for a step that starts a run, so that the next push with the
    // same key finds a step to join.
    current.history.merge_key = key;
}

// Must be called after finish_artboard_edit, because the revision noted here is the one the next
// edit is compared with. Passing false for filled empties the run, which is how one kind of edit
// ends a run of the other kind.
void MainWindow::record_artboard_run(ArtboardEditRun& run, bool filled, std::uint64_t id) {
    run = filled && has_active_document() ? ArtboardEditRun{session().id, id, session().revision} : ArtboardEditRun{};
}

// Entry point for what the user does with the Artboard tool on the canvas. It picks the method for
// the request and supplies the arguments that the tool does not know, such as the stored
// background for a new artboard.
void MainWindow::handle_artboard_edit(const ArtboardEditRequest& request) {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    // Create is the one kind that may come without an artboard id; this check is what allows the
    // other cases to dereference artboard_id.
    if (request.kind != ArtboardEditKind::Create && !request.artboard_id) {
        return;
    }
    switch (request.kind) {
        // Selecting changes no artboard, so this case pushes no undo step and does its own smaller
        // refresh instead of calling finish_artboard_edit.
        case ArtboardEditKind::Select: {
            const std::uint64_t id = *request.artboard_id;
            if (top_level_artboard(document(), id) == nullptr) {
                return;
            }
            select_layers_in_layer_list({id}, id, false);
            refresh_layer_controls();
            if (OptionsBar* bar = options_bar_of(*this)) {
                bar->sync_artboard_controls();
            }
            refresh_document_info();
            show_artboard_tool_hint_for_move_tool();
            if (CanvasWidget* canvas = active_canvas()) {
                canvas->update();
            }
            return;
        }
        case ArtboardEditKind::Create: {
            // The empty name makes create_artboard choose the next free default name.
            const auto [background, color] = current_artboard_background();
            (void)create_artboard(request.rect, std::string(), background, color, translated("New artboard"));
            return;
        }
        case ArtboardEditKind::Move:
            // The last argument is false here and for Resize, since canvas drags and nudges are
            // not edits typed into an options bar field.
            move_artboard(*request.artboard_id, request.offset, request.duplicate, request.nudge, false);
            return;
        case ArtboardEditKind::Resize:
            resize_artboard(*request.artboard_id, request.rect, false);
            return;
        case ArtboardEditKind::AddAdjacent:
            add_adjacent_artboard(*request.artboard_id, request.side);
            return;
        case ArtboardEditKind::Rename:
            rename_artboard(*request.artboard_id);
            return;
    }
}

void MainWindow::show_artboard_tool_hint_for_move_tool() {
    if (current_tool_ != CanvasTool::Move || !has_active_document()) {
        return;
    }
    QString shortcut;
    // The ids are tried in order and the first command with a shortcut wins. The artboard
    // command's own key is preferred, then the key that cycles the move tools; if neither has one,
    // the hint leaves the key out.
    for (const char* id : {"tools.artboard", "tools.cycle.move"}) {
        if (const HotkeyCommand* command = hotkeys().find_command(QLatin1String(id))) {
            shortcut = action_shortcut_text(command->action.data());
            if (!shortcut.isEmpty()) {
                break;
            }
        }
    }
    statusBar()->showMessage(
        shortcut.isEmpty()
            ? translated("Switch to the Artboard tool to add, resize or duplicate artboards")
            : translated("Switch to the Artboard tool (%1) to add, resize or duplicate artboards").arg(shortcut));
}

// Shared end of the ways to make an empty artboard: drawn with the tool, added next to another, or
// asked for in the dialog. The rectangle is in document coordinates and may lie outside the
// canvas, because finish_artboard_edit grows the canvas to hold it.
std::optional<std::uint64_t> MainWindow::create_artboard(QRect rect, std::string name, ArtboardBackground background,
                                                         RgbColor color, const QString& label) {
    if (!has_active_document() || rect.width() < 1 || rect.height() < 1) {
        return std::nullopt;
    }
    // Comes before the snapshot, so whatever closing the text editor changes is not part of this
    // undo step.
    finish_active_text_editor();
    if (name.empty()) {
        name = next_artboard_name(document());
    }
    push_undo_snapshot(label);
    Document& target = document();
    Layer board = make_artboard_group(target.allocate_layer_id(), name, document_rect(rect), background, color);
    // The id is read before the layer is moved into the list, as the moved-from object must not be
    // asked for it afterwards.
    const std::uint64_t id = board.id();
    target.layers().push_back(std::move(board));
    finish_artboard_edit(translated("Added artboard %1").arg(QString::fromStdString(name)), id, false);
    return id;
}

// Moves an artboard with its contents, or leaves it in place and moves a copy. The tree is
// changed, then its smart objects are drawn again, then finish_artboard_edit runs. A zero offset
// does nothing on a plain move, but a duplicate is still made, directly on top of the original.
void MainWindow::move_artboard(std::uint64_t id, QPoint offset, bool duplicate, bool nudge, bool continues_field_edit) {
    if (!has_active_document() || top_level_artboard(document(), id) == nullptr || (offset.isNull() && !duplicate)) {
        return;
    }
    finish_active_text_editor();
    // A duplicate never joins an earlier step. A nudge can join only a nudge run and a field edit
    // only a field run, so ten arrow presses undo together but not along with a typed position.
    const bool joins = !duplicate && ((nudge && artboard_run_matches(artboard_nudge_run_, id)) ||
                                      (continues_field_edit && artboard_run_matches(artboard_field_edit_run_, id)));
    push_artboard_step(duplicate ? translated("Duplicate artboard")
                       : nudge   ? translated("Nudge artboard")
                                 : translated("Move artboard"),
                       joins, artboard_run_key(id, nudge));
    Document& target = document();
    // Looked up again because the text editor and the snapshot have run since the first check.
    Layer* board = top_level_artboard(target, id);
    std::uint64_t result = id;
    QString status = translated("Moved artboard");
    if (duplicate) {
        // The copy gets ids of its own from this document. If that fails, the layers are still
        // unchanged, and undo only takes back the step pushed above.
        std::optional<Layer> copy = clone_layer_tree_with_document_ids(target, *board);
        if (!copy) {
            undo();
            show_status_error(translated("Smart Filter cache data could not be duplicated safely"));
            return;
        }
        // The names in use are gathered while the copy is still outside the layer list, so the
        // copy's own inherited name is not counted a second time.
        std::set<std::string> names;
        collect_layer_names(target.layers(), names);
        copy->set_name(next_duplicate_name(board->name(), names));
        shift_artboard_tree(target, *copy, offset);
        std::map<std::uint32_t, std::uint32_t> numbers;
        // New link groups are numbered from above the largest in use, so if 4 is the highest the
        // copy starts at 5. Without this the layers of the copy would stay linked to those of the
        // original.
        std::uint32_t next_group = largest_link_group(target.layers()) + 1;
        separate_copied_link_groups(*copy, numbers, next_group);
        result = copy->id();
        const auto at = std::find_if(target.layers().begin(), target.layers().end(),
                                     [id](const Layer& layer) { return layer.id() == id; });
        // Puts the copy right after its original. The insertion can move the list's storage, so
        // board must not be used below this line; the copy's id was stored before the move for the
        // same reason.
        target.layers().insert(at + 1, std::move(*copy));
        status = translated("Duplicated artboard");
    } else {
        shift_artboard_tree(target, *board, offset);
    }
    // Has to follow the insertion, because the layers are looked up through the document by id. A
    // failure may leave part of the tree redrawn, so the whole step is undone and both runs are
    // emptied, which makes the next edit start a step of its own.
    if (!rerender_moved_artboard_smart_objects(result)) {
        undo();
        show_status_error(translated("Could not rebuild the Smart Filter preview and cache"));
        artboard_nudge_run_ = {};
        artboard_field_edit_run_ = {};
        return;
    }
    // A plain move keeps the rows of the layer list, so refreshing the thumbnails is enough; a
    // duplicate adds rows and needs the full list.
    finish_artboard_edit(status, result, !duplicate);
    // Both runs are written after each move: a nudge fills the first and empties the second, a
    // field edit does the opposite, and a plain drag or a duplicate empties both.
    record_artboard_run(artboard_nudge_run_, nudge && !duplicate, id);
    record_artboard_run(artboard_field_edit_run_, continues_field_edit && !duplicate, id);
}

// Redraws the smart objects in the moved tree whose filters depend on position. Having no canvas,
// no such layer or no such tree counts as success. False means that an earlier layer may already
// have been redrawn, so the caller has to undo.
bool MainWindow::rerender_moved_artboard_smart_objects(std::uint64_t id) {
    CanvasWidget* canvas = active_canvas();
    if (!has_active_document() || canvas == nullptr) {
        return true;
    }
    Document& target = document();
    const Layer* root = target.find_layer(id);
    if (root == nullptr) {
        return true;
    }
    // Ids are collected first and each layer is found again by id in the loop below, so no layer
    // pointer is held while previews are being rebuilt.
    std::vector<std::uint64_t> ids;
    const std::function<void(const Layer&)> collect = [&](const Layer& layer) {
        if (move_layer_requires_smart_filter_rerender(layer)) {
            ids.push_back(layer.id());
        }
        for (const Layer& child : layer.children()) {
            collect(child);
        }
    };
    collect(*root);
    // A document that has never been saved has no folder, and an empty string is passed instead of
    // a path derived from an empty file name.
    const QString folder = session().file_path.isEmpty() ? QString() : QFileInfo(session().file_path).absolutePath();
    for (const std::uint64_t layer_id : ids) {
        if (Layer* layer = target.find_layer(layer_id);
            layer != nullptr && !refresh_smart_object_layer_preview(target, *layer, canvas->transform_interpolation(),
                                                                    true, folder, nullptr)) {
            return false;
        }
    }
    return true;
}

// Changes the artboard's bounds alone; the layers on it keep their place and size.
void MainWindow::resize_artboard(std::uint64_t id, QRect rect, bool continues_field_edit) {
    if (!has_active_document() || rect.width() < 1 || rect.height() < 1) {
        return;
    }
    const Layer* board = top_level_artboard(document(), id);
    // Equal bounds end here without an undo step, so confirming an unchanged value in a field
    // leaves the history as it was.
    if (board == nullptr || board->artboard()->bounds == document_rect(rect)) {
        return;
    }
    finish_active_text_editor();
    // Moves and resizes typed into fields share artboard_field_edit_run_ and the same key, so
    // changing the position and then the width of one artboard can undo as one step.
    push_artboard_step(translated("Resize artboard"),
                       continues_field_edit && artboard_run_matches(artboard_field_edit_run_, id),
                       artboard_run_key(id, false));
    // Fetched again instead of reusing board, which was found before the text editor was closed
    // and the snapshot taken.
    Layer* edited = top_level_artboard(document(), id);
    LayerArtboard record = *edited->artboard();
    record.bounds = document_rect(rect);
    edited->set_artboard(std::move(record));
    finish_artboard_edit(translated("Artboard is %1 x %2 px").arg(rect.width()).arg(rect.height()), id, true);
    record_artboard_run(artboard_field_edit_run_, continues_field_edit, id);
    // A resize ends any nudge run, so the next arrow press starts a new undo step.
    artboard_nudge_run_ = {};
}

void MainWindow::add_adjacent_artboard(std::uint64_t id, int side) {
    if (!has_active_document()) {
        return;
    }
    const Layer* board = top_level_artboard(document(), id);
    if (board == nullptr) {
        return;
    }
    // Copied by value, because create_artboard adds to the layer list and a reference into the old
    // artboard could dangle. The new artboard takes the size, background kind and colour of the
    // one it stands next to.
    const LayerArtboard record = *board->artboard();
    const Rect rect = artboard_rect_next_to(record.bounds, side, record.bounds.width, record.bounds.height);
    (void)create_artboard(QRect(rect.x, rect.y, rect.width, rect.height), std::string(), record.background,
                          record.background_color, translated("New artboard"));
}

void MainWindow::rename_artboard(std::uint64_t id) {
    if (!has_active_document()) {
        return;
    }
    const Layer* board = top_level_artboard(document(), id);
    if (board == nullptr) {
        return;
    }
    // The dialog runs its own event loop, in which the document may be closed or another made
    // active. The session id is kept to notice that afterwards.
    const std::int64_t session_id = session().id;
    bool accepted = false;
    const QString text = QInputDialog::getText(this, translated("Rename Artboard"), translated("Name:"),
                                               QLineEdit::Normal, QString::fromStdString(board->name()), &accepted);
    const QString name = text.trimmed();
    // Cancel and a name made of spaces both leave the artboard as it is.
    if (!accepted || name.isEmpty() || !has_active_document() || session().id != session_id) {
        return;
    }
    // The earlier pointer may be stale after the dialog, so the artboard is looked up again. An
    // unchanged name pushes no step.
    board = top_level_artboard(document(), id);
    if (board == nullptr || board->name() == name.toStdString()) {
        return;
    }
    push_undo_snapshot(translated("Rename artboard"));
    top_level_artboard(document(), id)->set_name(name.toStdString());
    finish_artboard_edit(translated("Renamed the artboard %1").arg(name), id, false);
}

// Asks for the name, size and background of a new artboard and changes no document. With a size
// given, the fields start from it; without one they start from the size last used. Callers must
// check afterwards that the same session is still active.
std::optional<MainWindow::NewArtboardChoice> MainWindow::request_new_artboard(const QString& title,
                                                                              std::optional<QSize> size) {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("newArtboardDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* name_edit = new QLineEdit(&dialog);
    name_edit->setObjectName(QStringLiteral("newArtboardNameEdit"));
    if (has_active_document()) {
        name_edit->setText(QString::fromStdString(next_artboard_name(document())));
    }
    form->addRow(translated("Name:"), name_edit);
    auto* preset_combo = new QComboBox(&dialog);
    preset_combo->setObjectName(QStringLiteral("newArtboardPresetCombo"));
    populate_artboard_size_presets(preset_combo);
    form->addRow(translated("Size:"), preset_combo);
    const QSize start = size.value_or(current_artboard_size());
    const auto size_spin = [&dialog](const char* name, int value) {
        auto* spin = new QSpinBox(&dialog);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, kArtboardCanvasLimit);
        spin->setSuffix(pixel_suffix());
        // A starting size can lie outside the limits, for example from layers 40000 pixels wide,
        // and is shown as 30000.
        spin->setValue(std::clamp(value, 1, kArtboardCanvasLimit));
        configure_dialog_spinbox(spin, 92);
        return spin;
    };
    QSpinBox* width_spin = size_spin("newArtboardWidthSpin", start.width());
    QSpinBox* height_spin = size_spin("newArtboardHeightSpin", start.height());
    form->addRow(translated("Width:"), width_spin);
    form->addRow(translated("Height:"), height_spin);
    auto* background_combo = new QComboBox(&dialog);
    background_combo->setObjectName(QStringLiteral("newArtboardBackgroundCombo"));
    populate_artboard_background_combo(background_combo);
    const QSettings settings = app_settings();
    const int stored = background_combo->findData(
        settings.value(QStringLiteral("tools/artboardBackground"), QStringLiteral("white")).toString());
    // findData gives -1 for a stored key that the list does not have, and the first entry is then
    // selected.
    background_combo->setCurrentIndex(std::max(stored, 0));
    form->addRow(translated("Background:"), background_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    QColor color = QColor::fromString(
        settings.value(QStringLiteral("tools/artboardBackgroundColor"), QStringLiteral("#ffffff")).toString());
    if (!color.isValid()) {
        color = Qt::white;
    }
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the dialog does not overwrite the starting size. An entry without a size yields an invalid
    // QSize and leaves both fields alone.
    connect(preset_combo, &QComboBox::activated, &dialog, [preset_combo, width_spin, height_spin](int index) {
        const QSize preset = preset_combo->itemData(index).toSize();
        if (preset.width() >= 0 && preset.height() >= 0 && preset.isValid()) {
            width_spin->setValue(preset.width());
            height_spin->setValue(preset.height());
        }
    });
    // The colour is captured by reference, which works because the dialog finishes before this
    // function returns. Picking the entry for another colour again reopens the colour dialog, and
    // cancelling that keeps the previous colour.
    connect(background_combo, &QComboBox::activated, &dialog, [this, background_combo, &color](int index) {
        if (background_combo->itemData(index).toString() != u"other") {
            return;
        }
        if (const std::optional<QColor> chosen = request_velmor_color(this, color, translated("Artboard Background"))) {
            color = *chosen;
        }
    });
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The size is remembered only when the user chose it freely. A size taken from existing layers
    // would otherwise become the default for the next new artboard.
    if (!size) {
        QSettings writable = app_settings();
        writable.setValue(QStringLiteral("tools/artboardWidth"), width_spin->value());
        writable.setValue(QStringLiteral("tools/artboardHeight"), height_spin->value());
        writable.sync();
    }
    NewArtboardChoice choice;
    // May be empty after trimming; create_artboard then fills in a default name.
    choice.name = name_edit->text().trimmed().toStdString();
    choice.size = QSize(width_spin->value(), height_spin->value());
    choice.background = artboard_background_of_key(background_combo->currentData().toString());
    choice.color = rgb_of(color);
    return choice;
}

void MainWindow::new_artboard() {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const std::int64_t session_id = session().id;
    const std::optional<NewArtboardChoice> choice = request_new_artboard(translated("New Artboard"), std::nullopt);
    // The dialog's event loop may have changed the active document, and the artboard must not land
    // in a different one.
    if (!choice || !has_active_document() || session().id != session_id) {
        return;
    }
    // Worked out after the dialog, from the artboards the document has at that moment and the size
    // just chosen.
    const Rect rect = artboard_rect_beside(document(), choice->size.width(), choice->size.height());
    (void)create_artboard(QRect(rect.x, rect.y, rect.width, rect.height), choice->name, choice->background,
                          choice->color, translated("New artboard"));
}

// Turns the active group into an artboard in place, so its children and its position in the list
// stay the same.
void MainWindow::artboard_from_group() {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const std::optional<std::uint64_t> active = document().active_layer_id();
    // Compares root layers only, so an active layer inside a group gives the same message as
    // having no active layer.
    const auto top = std::find_if(document().layers().begin(), document().layers().end(),
                                  [&active](const Layer& layer) { return active && layer.id() == *active; });
    if (top == document().layers().end() || top->kind() != LayerKind::group || layer_is_artboard(*top)) {
        show_status_error(translated("Select a top-level group to turn into an artboard"));
        return;
    }
    const std::uint64_t id = top->id();
    // The artboard is fitted to what the group draws. A group that draws nothing would give an
    // empty artboard, so it takes the canvas rectangle instead.
    Rect bounds = layer_render_bounds(*top);
    if (bounds.empty()) {
        bounds = Rect::from_size(document().width(), document().height());
    }
    push_undo_snapshot(translated("Artboard from group"));
    Layer* group = document().find_layer(id);
    // Pass-through is replaced before the group becomes an artboard; any other blend mode is kept.
    if (group->blend_mode() == BlendMode::pass_through) {
        group->set_blend_mode(BlendMode::normal);
    }
    LayerArtboard record;
    record.bounds = bounds;
    record.background = ArtboardBackground::white;
    record.background_color = RgbColor{255, 255, 255};
    group->set_artboard(std::move(record));
    finish_artboard_edit(translated("Made %1 an artboard").arg(QString::fromStdString(group->name())), id, false);
}

void MainWindow::artboard_from_layers() {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    finish_active_text_editor();
    // Reduces the selection to the layers to be moved, falling back to the active layer when
    // nothing is selected.
    const std::vector<std::uint64_t> ids = root_drop_layer_ids(document().layers(), selected_or_active_layer_ids());
    if (ids.empty()) {
        show_status_error(translated("Select the layers to put on the new artboard"));
        return;
    }
    const QString refused = translated("Artboard from Layers takes layers that are not on an artboard");
    Rect united;
    bool any = false;
    // All layers are checked before the dialog opens, and one that is an artboard or already lies
    // on one refuses the whole command rather than being left out.
    for (const std::uint64_t id : ids) {
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || layer_is_artboard(*layer) || artboard_owning_layer(document(), id) != nullptr) {
            show_status_error(refused);
            return;
        }
        const Rect bounds = layer_render_bounds(*layer);
        // Empty layers do not affect the area. Layers at 10,10 of 100 x 50 and at 200,40 of 50 x
        // 50 give 10,10 with 240 x 80.
        if (!bounds.empty()) {
            united = any ? unite_rect(united, bounds) : bounds;
            any = true;
        }
    }
    if (!any) {
        united = Rect::from_size(document().width(), document().height());
    }
    const std::int64_t session_id = session().id;
    const std::optional<NewArtboardChoice> choice =
        request_new_artboard(translated("Artboard from Layers"), QSize(united.width, united.height));
    if (!choice || !has_active_document() || session().id != session_id) {
        return;
    }
    push_undo_snapshot(translated("Artboard from layers"));
    // Moves the layers into a new artboard group. If that is refused, the step is undone, so a
    // partial move cannot stay behind.
    const std::optional<std::uint64_t> board_id = put_layers_on_new_artboard(document(), ids, choice->name);
    Layer* board = board_id ? top_level_artboard(document(), *board_id) : nullptr;
    if (board == nullptr) {
        undo();
        show_status_error(refused);
        return;
    }
    LayerArtboard record = *board->artboard();
    // The top left corner stays where the layers begin and the dialog's size extends right and
    // down. With the area at 10,10 and a chosen size of 300 x 200, the bounds are 10,10 to
    // 310,210.
    record.bounds = Rect{united.x, united.y, choice->size.width(), choice->size.height()};
    record.background = choice->background;
    // The dialog hands back a colour even for the fixed backgrounds, so it is kept only for the
    // custom one and white is stored otherwise.
    record.background_color = choice->background == ArtboardBackground::other ? choice->color : RgbColor{255, 255, 255};
    board->set_artboard(std::move(record));
    finish_artboard_edit(translated("Put the layers on a new artboard"), *board_id, false);
}

// Removes the artboard record and leaves the group with its children, name and place in the list.
void MainWindow::convert_artboard_to_group() {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const CanvasWidget* canvas = active_canvas();
    // The artboard comes from the canvas's own selection, so without a canvas there is none to
    // convert.
    const std::optional<std::uint64_t> id = canvas != nullptr ? canvas->selected_root_artboard_id() : std::nullopt;
    if (!id) {
        show_status_error(translated("Select an artboard to turn into a group"));
        return;
    }
    push_undo_snapshot(translated("Convert artboard to group"));
    document().find_layer(*id)->clear_artboard();
    finish_artboard_edit(translated("Converted the artboard to a group"), id, false);
}

// Does not end in finish_artboard_edit, which can only grow the canvas, while this command can
// also shrink it. With artboards covering 1000 x 800 on a 2000 x 2000 canvas, the canvas becomes
// 1000 x 800.
void MainWindow::fit_canvas_to_artboards_command() {
    if (!has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    finish_active_text_editor();
    if (!document_has_artboards(document())) {
        show_status_error(translated("The document has no artboards"));
        return;
    }
    const std::optional<Rect> extent = artboard_document_extent(document());
    if (!extent || extent->empty() || *extent == Rect::from_size(document().width(), document().height())) {
        statusBar()->showMessage(translated("The canvas already fits the artboards"));
        return;
    }
    // The limit and the geometry check come before the snapshot, so a refusal here has nothing to
    // undo.
    if (extent->width > kArtboardCanvasLimit || extent->height > kArtboardCanvasLimit) {
        show_status_error(canvas_limit_message());
        return;
    }
    if (refuse_document_geometry_change()) {
        return;
    }
    push_undo_snapshot(translated("Fit canvas to artboards"));
    const std::optional<ArtboardCanvasOffset> offset = fit_canvas_to_artboards(document());
    // The canvas widget has to follow the document's new size before the panels are refreshed; an
    // offset is passed on only if the content was shifted.
    reset_canvas_after_artboard_canvas_change(offset ? std::optional<QPoint>(QPoint(offset->dx, offset->dy))
                                                     : std::nullopt);
    refresh_layer_list();
    refresh_layer_controls();
    refresh_document_info();
    statusBar()->showMessage(translated("Canvas is %1 x %2 px").arg(document().width()).arg(document().height()));
}

// Moves artboards that were just duplicated to free places. It pushes no step of its own: the
// caller must have pushed one, because the undo on failure takes that step back along with the
// duplicates.
void MainWindow::place_duplicated_artboards(const std::vector<std::uint64_t>& ids) {
    if (!has_active_document()) {
        return;
    }
    bool placed = false;
    // Works from the last id to the first, and an artboard already placed counts as an obstacle
    // for the next, so several duplicates do not land on one another.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        Document& target = document();
        Layer* board = top_level_artboard(target, *it);
        if (board == nullptr) {
            continue;
        }
        // Out of the count for a moment, so it is not placed beside itself.
        LayerArtboard record = *board->artboard();
        board->clear_artboard();
        const Rect place = artboard_rect_beside(target, record.bounds.width, record.bounds.height);
        // The distance from the old corner to the new: bounds at 0,0 and a place at 1180,0 give an
        // offset of 1180,0. It is computed before the record is moved away in the next statement.
        const QPoint offset(place.x - record.bounds.x, place.y - record.bounds.y);
        // Restored before the shift, so that the artboard's bounds travel with its layers.
        board->set_artboard(std::move(record));
        shift_artboard_tree(target, *board, offset);
        if (!rerender_moved_artboard_smart_objects(*it)) {
            undo();
            show_status_error(translated("Could not rebuild the Smart Filter preview and cache"));
            return;
        }
        placed = true;
    }
    if (placed) {
        finish_artboard_edit(translated("Duplicated artboard"), ids.front(), false);
    }
}

// Brings the panels up to date after layers changed their artboard. It neither pushes an undo step
// nor touches the canvas.
void MainWindow::refresh_after_artboard_nesting() {
    if (!has_active_document()) {
        return;
    }
    refresh_layer_list();
    refresh_layer_controls();
    refresh_document_info();
}

// Callers must have pushed their undo step already, since both refusals below call undo. The order
// matters: limits first, then canvas growth, then the canvas widget, and last the panels, which
// read the final state.
void MainWindow::finish_artboard_edit(const QString& status, std::optional<std::uint64_t> id, bool light_refresh) {
    Document& target = document();
    if (!artboard_canvas_within_limit(target)) {
        undo();
        show_status_error(canvas_limit_message());
        return;
    }
    // The user's consent or other conditions for changing the document's size matter only if the
    // canvas has to grow, so edits that fit inside it skip that check.
    if (artboard_canvas_would_grow(target) && refuse_document_geometry_change()) {
        undo();
        return;
    }
    // Written once, when a document gets its first artboard. Settings already present, for
    // instance from an opened file, are left alone.
    if (document_has_artboards(target) && !target.metadata().artboard_settings) {
        DocumentArtboardSettings defaults;
        defaults.auto_expand_enabled = true;
        defaults.auto_nest_enabled = true;
        defaults.auto_position_enabled = true;
        defaults.shrinkwrap_on_save_enabled = true;
        defaults.default_background_type = static_cast<std::uint8_t>(ArtboardBackground::white);
        defaults.default_background_color = RgbColor{255, 255, 255};
        target.metadata().artboard_settings = defaults;
    }
    const std::optional<ArtboardCanvasOffset> grown = grow_canvas_to_artboards(target);
    // The active layer is set in the document before the layer list is rebuilt, and the list
    // selection is set again further down, after the rebuild.
    if (id) {
        target.set_active_layer(*id);
    }
    // Growing needs the full canvas reset with the offset of the content; without growth, a change
    // notice to the widget is enough.
    if (grown) {
        reset_canvas_after_artboard_canvas_change(QPoint(grown->dx, grown->dy));
    } else if (CanvasWidget* canvas = active_canvas()) {
        canvas->document_changed();
    }
    if (light_refresh) {
        refresh_layer_thumbnails();
    } else {
        refresh_layer_list();
    }
    if (id) {
        select_layers_in_layer_list({*id}, *id, false);
    }
    refresh_layer_controls();
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->sync_artboard_controls();
        bar->queue_refresh();
    }
    refresh_document_info();
    update_document_action_state();
    // Shown last, so that messages from the refreshes above do not replace it.
    statusBar()->showMessage(status);
}

// Hands the resized document to the canvas widget again and puts back the editing state around
// that. Without an offset the content stayed where it was, and the view is not scrolled.
void MainWindow::reset_canvas_after_artboard_canvas_change(std::optional<QPoint> offset) {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // The selection was made for the old canvas size and origin, so it is dropped rather than
    // carried over.
    canvas->clear_selection();
    // The edit target, active channel and mask display are read before the reset and restored
    // after it, so the user goes on editing the same mask or channel.
    const LayerEditTarget edit_target = canvas->layer_edit_target();
    const std::optional<std::uint64_t> channel = canvas->active_document_channel_id();
    const MaskDisplayMode mode = canvas->mask_display_mode();
    canvas->set_document_after_canvas_growth(&document(), offset.value_or(QPoint()));
    restore_channel_target_after_document_reset(*this, edit_target, channel, mode);
    if (offset) {
        // Moves the view by the same amount as the content, so the picture does not appear to jump
        // when the canvas grows to the left or upwards.
        canvas->shift_view_for_document_offset(*offset);
    }
}

}  // namespace velmor::ui
