// The Artboard tool's size fields, background and Add Artboard, and the
// Move tool's Transform Controls, Snap and Auto-Nest Layers switches that
// end the same stretch of the bar. The fields act on the artboard that holds
// the active layer, or set the size and background of new artboards.

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <string>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/tools/artboard_combos.h"
#include "ui/tools/artboard_preset_picker.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Syncing at once flushes the value to storage instead of leaving it for a later event loop pass.
// Callers such as apply_artboard_size_option go straight on to sync_artboard_controls, which reads
// the same keys through its own settings object.
void write_setting(const char* key, const QVariant& value) {
    QSettings settings = app_settings();
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// The artboard that holds the active layer of the active document, if any.
[[nodiscard]] Layer* active_artboard(MainWindow& window) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    Document& document = window.document();
    if (!document.active_layer_id().has_value()) {
        return nullptr;
    }
    // The owner comes back as a pointer to const, so its id is looked up again to get a layer that
    // callers may edit.
    const Layer* owner = artboard_owning_layer(document, *document.active_layer_id());
    return owner != nullptr ? document.find_layer(owner->id()) : nullptr;
}

// The one selected top-level artboard of the canvas, if any.
[[nodiscard]] Layer* selected_root_artboard(MainWindow& window, const CanvasWidget* canvas) {
    if (!window.has_active_document() || canvas == nullptr) {
        return nullptr;
    }
    const std::optional<std::uint64_t> id = canvas->selected_root_artboard_id();
    Layer* layer = id ? window.document().find_layer(*id) : nullptr;
    // A layer without an artboard record is rejected here, so callers can dereference artboard()
    // on any non-null result.
    return layer != nullptr && layer->artboard() ? layer : nullptr;
}

}  // namespace

// Keeps the window's flag and the open canvases in step. It does not store the preference; the
// check box handler in build_artboard_options does that after calling this.
void MainWindow::set_artboard_auto_nest(bool on) {
    artboard_auto_nest_ = on;
    for (CanvasWidget* canvas : open_canvases()) {
        canvas->set_artboard_auto_nest(on);
    }
}

void OptionsBar::build_artboard_options(ActionBuildContext& context) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList artboard{T::Artboard};

    // Builds one of the two size fields. This lambda borrows build and artboard by reference and
    // is only called while the function runs; the signal handlers inside outlive it, so they
    // capture just the bar and the spin box.
    const auto size_spin = [this, &build, &artboard](const char* name, const char* tooltip) {
        auto* spin = new QSpinBox(&build.content);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(1, 30000);
        spin->setSingleStep(1);
        spin->setSuffix(spin_unit_suffix(SpinUnit::Pixels));
        // Without this, typing 1920 would emit valueChanged for 1, 19, 192 and 1920, and each
        // would resize the artboard.
        spin->setKeyboardTracking(false);
        configure_toolbar_spinbox(spin, 84);
        bind_tooltip(spin, tooltip);
        build.add(spin, artboard);
        // The window keeps this callback, so a guarded pointer lets it do nothing once the spin
        // box has been destroyed.
        window_.register_retranslation([guard = QPointer<QSpinBox>(spin)] {
            if (guard != nullptr) {
                guard->setSuffix(spin_unit_suffix(SpinUnit::Pixels));
            }
        });
        // Each committed value resizes the artboard; a run of them is one undo step until editing ends.
        // A scrub only previews on the canvas and applies once, when it ends.
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            if (spin_box_scrub_active(spin) && window_.preview_artboard_field_rect(false)) {
                return;
            }
            // The members are assigned only after size_spin returns, so a change arriving before
            // both fields exist is ignored. Both values are always sent together, as a resize
            // takes a full size.
            if (artboard_width_spin_ != nullptr && artboard_height_spin_ != nullptr) {
                apply_artboard_size_option(QSize(artboard_width_spin_->value(), artboard_height_spin_->value()), true);
            }
        });
        // The preview is committed first and the run closed last, so the merge key ends at 0
        // whatever the commit did, and the next change opens a new undo step.
        connect(spin, &QAbstractSpinBox::editingFinished, this, [this] {
            window_.commit_artboard_field_preview();
            end_artboard_size_run();
        });
        return spin;
    };
    build.label("Size:", artboard);
    auto* picker = new ArtboardPresetPicker(&build.content);
    bind_tooltip(picker, "Size preset for the selected artboard, or for new artboards");
    build.add(picker, artboard);
    // Closing the run first and passing merge as false gives a preset its own undo step, even
    // straight after stepping a size field.
    connect(picker, &ArtboardPresetPicker::preset_chosen, this, [this](QSize size) {
        end_artboard_size_run();
        apply_artboard_size_option(size, false);
    });
    window_.register_retranslation([guard = QPointer<ArtboardPresetPicker>(picker)] {
        if (guard != nullptr) {
            guard->rebuild();
        }
    });
    build.separator(artboard);
    build.label("Width:", artboard);
    artboard_width_spin_ = size_spin("artboardWidthSpin", "Width of the selected artboard, or of new artboards");
    QToolButton* swap = build.swap_dimensions_button("artboardSwapSizeButton");
    build.add(swap, artboard);
    QLabel* height_label = build.label("Height:", artboard);
    height_label->setStyleSheet(QStringLiteral("QLabel { padding-left: 0; }"));
    artboard_height_spin_ = size_spin("artboardHeightSpin", "Height of the selected artboard, or of new artboards");
    // The height goes in as the width and the reverse, so 1920 x 1080 becomes 1080 x 1920 in one
    // undo step. The fields are not touched here; the sync at the end of the apply call refreshes
    // them.
    connect(swap, &QToolButton::clicked, this, [this] {
        end_artboard_size_run();
        apply_artboard_size_option(QSize(artboard_height_spin_->value(), artboard_width_spin_->value()), false);
    });
    build.separator(artboard);

    build.label("Background:", artboard);
    artboard_background_combo_ = new QComboBox(&build.content);
    artboard_background_combo_->setObjectName(QStringLiteral("artboardBackgroundCombo"));
    populate_artboard_background_combo(artboard_background_combo_);
    bind_tooltip(artboard_background_combo_, "Background of the selected artboard, or of new artboards");
    build.add(artboard_background_combo_, artboard);
    // activated fires only for a user's choice, so selecting an entry from sync_artboard_controls
    // does not loop back here. It also fires when the current entry is picked again, which lets
    // "other" reopen the colour dialog.
    connect(artboard_background_combo_, &QComboBox::activated, this, [this](int index) {
        apply_artboard_background_option(artboard_background_combo_->itemData(index).toString());
    });
    window_.register_retranslation([guard = QPointer<QComboBox>(artboard_background_combo_)] {
        if (guard != nullptr) {
            retranslate_artboard_background_combo(guard);
        }
    });
    build.separator(artboard);

    QPushButton* add = build.push_button("Add Artboard", "artboardAddButton",
                                         "Add an artboard of this size beside the others", artboard);
    connect(add, &QPushButton::clicked, this, [this] { add_artboard_beside(); });
    build.separator({T::Artboard, T::Move});

    const QSettings settings = app_settings();
    const CanvasWidget* defaults = context.canvas;
    const bool transform_default = defaults == nullptr || defaults->show_transform_controls();
    show_transform_controls_check_ =
        build.check("Transform Controls", "moveShowTransformControlsCheck",
                    defaulted_flag(settings, "tools/showTransformControls", transform_default));
    bind_tooltip(show_transform_controls_check_, "Show transform controls when selecting a layer with Move");
    build.add(show_transform_controls_check_, {T::Move});
    // Connected after the box has its initial state, so building the bar neither writes the
    // setting nor changes a canvas.
    connect(show_transform_controls_check_, &QCheckBox::toggled, this, [this](bool on) {
        for (CanvasWidget* canvas : window_.findChildren<CanvasWidget*>()) {
            canvas->set_show_transform_controls(on);
        }
        write_setting("tools/showTransformControls", on);
    });

    // The menu action holds the snap state and the check box mirrors it. If the action is not
    // found, the box starts from the view settings and no connection is made.
    QAction* snap_action = find_named_descendant<QAction*>(window_, QStringLiteral("viewToggleSnapAction"));
    snap_check_ = build.check("Snap", "moveSnapCheck",
                              snap_action != nullptr ? snap_action->isChecked() : window_.view_settings().snap_enabled);
    bind_tooltip(snap_check_,
                 "Snap moved layers to other layers, guides, the grid, and the canvas (View > Snap). "
                 "Choose the targets under View > Snap To.");
    build.add(snap_check_, {T::Move});
    if (snap_action != nullptr) {
        connect(snap_check_, &QCheckBox::toggled, snap_action, [snap_action](bool on) {
            // trigger() flips a checkable action, so it must run only when the two differ;
            // otherwise it would undo the state just reached. The comparison also ends the round
            // trip: ticking the box triggers the action, whose toggled signal sets the box to the
            // value it already has.
            if (snap_action->isChecked() != on) {
                snap_action->trigger();
            }
        });
        connect(snap_action, &QAction::toggled, this, [this](bool on) { set_checked_quietly(snap_check_, on); });
    }

    // Set before the check box is built, because the box takes its initial state from the window's
    // flag.
    window_.set_artboard_auto_nest(defaulted_flag(settings, "tools/artboardAutoNest", true));
    auto_nest_check_ = build.check("Auto-Nest Layers", "artboardAutoNestCheck", window_.artboard_auto_nest());
    bind_tooltip(auto_nest_check_,
                 "A layer moved onto an artboard joins it, and one moved off every artboard leaves it");
    build.add(auto_nest_check_, {T::Artboard, T::Move});
    connect(auto_nest_check_, &QCheckBox::toggled, this, [this](bool on) {
        window_.set_artboard_auto_nest(on);
        write_setting("tools/artboardAutoNest", on);
    });
    // Must come after the fields and the combo exist, since the sync fills them all and tests only
    // the width field for null.
    sync_artboard_controls();
}

// A zero key ends merging. Stepping the width of artboard 7 from 1920 to 1922 passes key 7 twice
// and counts as one undo step; after this call, another step on the same artboard starts a new
// one.
void OptionsBar::end_artboard_size_run() {
    if (window_.has_active_document()) {
        window_.session().history.merge_key = 0;
    }
}

// Resizes the active artboard or, when there is none, stores the size as the default for new
// artboards. With merge set, successive calls for one artboard share an undo step.
void OptionsBar::apply_artboard_size_option(QSize size, bool merge) {
    if (size.width() <= 0 || size.height() <= 0) {
        return;
    }
    Layer* board = active_artboard(window_);
    if (board == nullptr) {
        write_setting("tools/artboardWidth", size.width());
        write_setting("tools/artboardHeight", size.height());
        sync_artboard_controls();
        return;
    }
    LayerArtboard record = *board->artboard();
    // An unchanged size returns before the snapshot, so it leaves no empty undo step.
    if (record.bounds.width == size.width() && record.bounds.height == size.height()) {
        return;
    }
    // The edit is refused while the lock holds, and the sync puts the artboard's real size back
    // into the fields.
    if (window_.preview_dialog_edit_locked()) {
        window_.show_preview_dialog_edit_lock_message();
        sync_artboard_controls();
        return;
    }
    const std::uint64_t id = board->id();
    // The artboard's id keys the run; ids start at 1, so the key is never 0.
    window_.push_undo_snapshot(window_.session(), window_text("Resize artboard"), merge ? id : 0);
    // The layer is found again by id, so the pointer taken before the snapshot is not relied on.
    // Only width and height change in the copied record; the rest of the bounds stays as it was.
    board = window_.document().find_layer(id);
    record.bounds.width = size.width();
    record.bounds.height = size.height();
    board->set_artboard(std::move(record));
    window_.refresh_layer_list(true);
    if (CanvasWidget* active = canvas()) {
        active->document_changed();
    }
    window_.statusBar()->showMessage(window_text("Artboard is %1 x %2 px").arg(size.width()).arg(size.height()));
    sync_artboard_controls();
}

// Stores the choice as the default for new artboards and also applies it to a target artboard if
// there is one. With from_properties set, the artboard selected on the canvas comes first and the
// active one is the fallback; otherwise only the active one counts.
void OptionsBar::apply_artboard_background_option(const QString& key, bool from_properties) {
    QSettings settings = app_settings();
    QColor color(settings.value(QStringLiteral("tools/artboardBackgroundColor"), QStringLiteral("#ffffff")).toString());
    if (key == u"other") {
        // The dialog opens on the target's own colour.
        QColor start = color.isValid() ? color : QColor(Qt::white);
        Layer* target = from_properties ? selected_root_artboard(window_, canvas()) : nullptr;
        if (target == nullptr) {
            target = active_artboard(window_);
        }
        if (target != nullptr && target->artboard()->background == ArtboardBackground::other) {
            const RgbColor& own = target->artboard()->background_color;
            start = QColor(own.r, own.g, own.b);
        }
        const std::optional<QColor> chosen = request_velmor_color(&window_, start, window_text("Artboard Background"));
        // Cancelling leaves settings and document alone. The sync moves the combo from "other"
        // back to the entry in force.
        if (!chosen.has_value()) {
            sync_artboard_controls();
            return;
        }
        color = *chosen;
        // HexRgb keeps only red, green and blue, so 255, 128, 0 is stored as #ff8000 and any alpha
        // is dropped.
        settings.setValue(QStringLiteral("tools/artboardBackgroundColor"), color.name(QColor::HexRgb));
    }
    settings.setValue(QStringLiteral("tools/artboardBackground"), key);
    settings.sync();
    // The target is looked up afresh because the colour dialog may have run since the first
    // lookup.
    Layer* board = from_properties ? selected_root_artboard(window_, canvas()) : nullptr;
    if (board == nullptr) {
        board = active_artboard(window_);
    }
    const ArtboardBackground kind = artboard_background_of_key(key);
    if (board == nullptr || window_.preview_dialog_edit_locked()) {
        sync_artboard_controls();
        return;
    }
    LayerArtboard record = *board->artboard();
    const RgbColor rgb{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                       static_cast<std::uint8_t>(color.blue())};
    // The colour counts only for the "other" kind. Two records of any other kind are equal
    // whatever colour they hold, and choosing the same kind again adds no undo step.
    if (record.background == kind && (kind != ArtboardBackground::other || record.background_color == rgb)) {
        sync_artboard_controls();
        return;
    }
    const std::uint64_t id = board->id();
    window_.push_undo_snapshot(window_text("Artboard background"));
    record.background = kind;
    // Kinds other than "other" get a default colour, so no stale custom colour stays in the
    // record.
    record.background_color = kind == ArtboardBackground::other ? rgb : RgbColor{};
    window_.document().find_layer(id)->set_artboard(std::move(record));
    window_.refresh_layer_list(true);
    if (CanvasWidget* active = canvas()) {
        active->document_changed();
    }
    sync_artboard_controls();
}

// Assembles the new artboard in a copy of the document and swaps the copy in only once it passes
// the size limit. A failure therefore leaves the open document and its history unchanged.
void OptionsBar::add_artboard_beside() {
    if (!window_.has_active_document() || artboard_width_spin_ == nullptr) {
        return;
    }
    if (window_.preview_dialog_edit_locked()) {
        window_.show_preview_dialog_edit_lock_message();
        return;
    }
    const QSettings settings = app_settings();
    const int width = stored_int(settings, "tools/artboardWidth", artboard_width_spin_->value(), 1, 30000);
    const int height = stored_int(settings, "tools/artboardHeight", artboard_height_spin_->value(), 1, 30000);
    const ArtboardBackground kind =
        artboard_background_of_key(settings.value(QStringLiteral("tools/artboardBackground")).toString());
    const QColor color(settings.value(QStringLiteral("tools/artboardBackgroundColor")).toString());
    const RgbColor rgb =
        kind == ArtboardBackground::other && color.isValid()
            ? RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                       static_cast<std::uint8_t>(color.blue())}
            : RgbColor{};
    Document copy = window_.document();
    const Rect bounds = artboard_rect_beside(copy, width, height);
    Layer board = make_artboard_group(copy.allocate_layer_id(), "New artboard", bounds, kind, rgb);
    const std::uint64_t id = board.id();
    // Capped at the layer count, so the iterator below never passes the end; an index equal to the
    // count appends.
    const std::size_t index = std::min(new_artboard_insert_index(copy), copy.layers().size());
    copy.layers().insert(copy.layers().begin() + static_cast<std::ptrdiff_t>(index), std::move(board));
    // Checked after the insertion so the new artboard counts towards the limit. Returning here
    // simply discards the copy.
    if (!artboard_canvas_within_limit(copy)) {
        window_.show_status_error(window_text("The artboard would make the canvas larger than 30000 pixels"));
        return;
    }
    // Existing artboard settings are kept; defaults are added only when the document has none.
    if (!copy.metadata().artboard_settings) {
        copy.metadata().artboard_settings = DocumentArtboardSettings{};
    }
    static_cast<void>(grow_canvas_to_artboards(copy));
    copy.set_active_layer(id);
    // The snapshot must precede the assignment below, while the window still holds the document
    // without the new artboard.
    window_.push_undo_snapshot(window_text("New artboard"));
    window_.document() = std::move(copy);
    if (CanvasWidget* active = canvas()) {
        // The whole document was replaced, not edited in place, so the canvas is given it anew
        // instead of just being told of a change.
        active->set_document(&window_.document());
    }
    window_.refresh_layer_list(true);
    window_.update_document_action_state();
    sync_artboard_controls();
}

// Pushes state into the widgets, never the other way: from the active artboard if there is one,
// else from the stored defaults. Edit paths call it after refusals as well as successes, so the
// controls drop values that were not accepted.
void OptionsBar::sync_artboard_controls() {
    if (artboard_width_spin_ == nullptr) {
        return;
    }
    const QSettings settings = app_settings();
    QSize size(stored_int(settings, "tools/artboardWidth", 1920, 1, 30000),
               stored_int(settings, "tools/artboardHeight", 1080, 1, 30000));
    QString key = settings.value(QStringLiteral("tools/artboardBackground"), QStringLiteral("white")).toString();
    if (const Layer* board = active_artboard(window_)) {
        const LayerArtboard& record = *board->artboard();
        size = QSize(record.bounds.width, record.bounds.height);
        key = artboard_background_key(record.background);
    }
    if (auto* picker = find_named_descendant<ArtboardPresetPicker*>(window_, QStringLiteral("artboardPresetButton"))) {
        picker->set_current_size(size);
    }
    // Set quietly so that showing a size does not come back through valueChanged as a resize. The
    // clamp affects only the display: an artboard 40000 wide shows 30000 and keeps its width.
    set_spin_quietly(artboard_width_spin_, std::clamp(size.width(), 1, 30000));
    set_spin_quietly(artboard_height_spin_, std::clamp(size.height(), 1, 30000));
    // Any key that reads as the white kind selects the "white" entry, so a stored key spelled
    // differently still finds an item.
    select_combo_data(artboard_background_combo_,
                      artboard_background_of_key(key) == ArtboardBackground::white ? QStringLiteral("white") : key);
    window_.sync_properties_artboard_panel();
    // The canvas receives the stored default even when an artboard is active. With an active
    // artboard of 800 x 600 and a stored 1920 x 1080, the fields show 800 x 600 and the canvas
    // gets 1920 x 1080.
    if (CanvasWidget* active = canvas()) {
        active->set_artboard_default_size(QSize(stored_int(settings, "tools/artboardWidth", 1920, 1, 30000),
                                                stored_int(settings, "tools/artboardHeight", 1080, 1, 30000)));
    }
}

}  // namespace velmor::ui
