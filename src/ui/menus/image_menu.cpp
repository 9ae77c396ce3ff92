// The Image menu: colour mode and bit depth, the palette snaps, the
// Adjustments submenu, size, crop, trim, Rotate & Flip, seams, photo
// division, the invisible watermark, the animation preview and Flatten.
// Every entry runs its command through the menu command table.

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalBlocker>

#include <array>

#include "core/model/sample_access.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Lets the tables below hold key names as plain literals, such as Ctrl+L, and turns them into a
// sequence only when an entry is built.
[[nodiscard]] QKeySequence keys(const char* portable) { return QKeySequence(QString::fromLatin1(portable)); }

// The free functions here have no tr() of their own, so the context is named explicitly. Without a
// matching translation Qt returns the source text.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

// The tip is bound for re-translation and shown at once.
void set_status_tip(QAction* action, const char* tip) {
    bind_translated_status_tip(action, tip);
    action->setStatusTip(translated(tip));
}

// A submenu whose title is bound on its menu action.
QMenu* add_bound_submenu(QMenu* parent, const char* title, const char* object_name) {
    // The new menu belongs to `parent`, so the returned pointer is only borrowed and must not be
    // deleted by the caller.
    QMenu* submenu = parent->addMenu(translated(title));
    submenu->setObjectName(QLatin1String(object_name));
    // The visible title of a QMenu is the text of its menu action, so that is where the binding
    // has to go for the title to follow a language change.
    bind_action_text(submenu->menuAction(), title);
    return submenu;
}

// One Adjustments entry that runs a filter by its registry id. The fields are plain literals, so
// whole tables can be constexpr and the text is translated only when the entry is added.
struct AdjustmentFilter {
    const char* text;
    const char* object_name;
    const char* filter_id;
    const char* keys;
};

// One Adjustments entry that runs an image command with a dialog of its own. It differs from
// AdjustmentFilter in carrying a command id in place of a filter id, and a short icon text such as
// "EXP".
struct AdjustmentDialog {
    const char* text;
    const char* object_name;
    const char* command_id;
    const char* icon;
    const char* keys;
};

}  // namespace

// Builds the menu from top to bottom; the order of the calls is the order on screen. Actions that
// are used again later are kept in members or handed over through `context`, and the rest are
// found by command id or object name. Moving a block therefore moves its entries, while renaming
// an id or object name can break a lookup.
void MainWindow::build_image_menu(QMenu* image, ActionBuildContext& context) {
    // ---- Mode.
    QMenu* mode = add_bound_submenu(image, "&Mode", "imageModeMenu");
    // Two separate groups, because one colour mode and one bit depth are checked at the same time.
    // Within each group only one entry can be checked.
    image_mode_group_ = new QActionGroup(this);
    image_mode_group_->setExclusive(true);
    bit_depth_group_ = new QActionGroup(this);
    bit_depth_group_->setExclusive(true);
    image_mode_rgb_action_ = add_menu_entry(mode, {"&RGB Color", "imageModeRgbAction", "image.mode_rgb", {}, false});
    image_mode_cmyk_proof_action_ =
        add_menu_entry(mode, {"&CMYK Proof", "imageModeCmykProofAction", "image.mode_cmyk_proof", {}, false});
    image_mode_indexed_action_ =
        add_menu_entry(mode, {"&Indexed (Palette)...", "imageModeIndexedAction", "image.mode_indexed", {}, false});
    for (QAction* action : {image_mode_rgb_action_, image_mode_cmyk_proof_action_, image_mode_indexed_action_}) {
        // Must precede the setChecked call below, as an action shows a check mark only when it is
        // checkable.
        action->setCheckable(true);
        image_mode_group_->addAction(action);
    }
    // RGB here and 8 bits below match what the two refresh functions choose when no document is
    // open.
    image_mode_rgb_action_->setChecked(true);
    QAction* depth_separator = mode->addSeparator();
    // The separator has no command id; refresh_bit_depth_actions finds it by this object name, so
    // both places must use the same text.
    depth_separator->setObjectName(QStringLiteral("imageModeDepthSeparator"));
    depth_separator->setVisible(deep_editing_enabled());
    // All three depths get the same group and differ in the BitDepth they stand for, which
    // refresh_bit_depth_actions later compares with the document's depth.
    image_mode_8_bit_action_ = add_bit_depth_action(*this, mode, bit_depth_group_, "&8 Bits/Channel",
                                                    "imageMode8BitAction", "image.mode_8_bit", BitDepth::u8);
    image_mode_16_bit_action_ = add_bit_depth_action(*this, mode, bit_depth_group_, "&16 Bits/Channel",
                                                     "imageMode16BitAction", "image.mode_16_bit", BitDepth::u16);
    image_mode_32_bit_action_ = add_bit_depth_action(*this, mode, bit_depth_group_, "&32 Bits/Channel",
                                                     "imageMode32BitAction", "image.mode_32_bit", BitDepth::f32);
    image_mode_8_bit_action_->setChecked(true);
    for (QAction* action : {image_mode_8_bit_action_, image_mode_16_bit_action_, image_mode_32_bit_action_}) {
        // Only the state at start. refresh_bit_depth_actions applies the same switch again, to
        // these entries and to the separator, so the group appears or disappears as a whole.
        action->setVisible(deep_editing_enabled());
    }

    snap_layer_to_palette_action_ = add_menu_entry(
        image, {"Snap &Layer to Palette", "imageSnapLayerToPaletteAction", "image.snap_layer_to_palette", {}, false});
    snap_image_to_palette_action_ = add_menu_entry(
        image, {"Snap Image to &Palette", "imageSnapImageToPaletteAction", "image.snap_image_to_palette", {}, false});
    // The depth entries are not in this list; refresh_bit_depth_actions enables 16 and 32 bits by
    // its own rule, which also depends on the palette.
    for (QAction* action : {mode->menuAction(), image_mode_rgb_action_, image_mode_cmyk_proof_action_,
                            image_mode_indexed_action_, snap_layer_to_palette_action_,
                            snap_image_to_palette_action_}) {
        register_document_action(action);
    }
    image->addSeparator();

    // ---- Adjustments, top to bottom; a separator closes each group.
    QMenu* adjustments = image->addMenu(translated("&Adjustments"));
    adjustments->setObjectName(QStringLiteral("imageAdjustmentsMenu"));
    // Passed on so that later steps of the menu construction can reach this submenu.
    context.image_adjustments_menu = adjustments;
    // This lambda and the two after it capture by reference and are only called while this
    // function runs; they must not be stored.
    const auto filter_entry = [&](const AdjustmentFilter& entry) {
        return add_adjustment_filter_action(*this, adjustments, entry.text, entry.object_name, entry.filter_id,
                                            keys(entry.keys));
    };
    const auto dialog_entry = [&](const AdjustmentDialog& entry) {
        return add_adjustment_dialog_action(*this, adjustments, entry.text, entry.object_name, entry.command_id,
                                            entry.icon, {}, keys(entry.keys));
    };
    // The four whose texts the build context binds.
    const auto inline_entry = [&](const char* text, const char* object_name, const char* command_id,
                                  const char* key) {
        QAction* action = adjustments->addAction(translated(text));
        action->setObjectName(QLatin1String(object_name));
        // The hotkey and the menu entry are given the same command id, so both lead to one
        // command. Changing the id in only one of the two calls would separate them.
        register_hotkey(action, QString::fromLatin1(command_id), keys(key), QString());
        wire_menu_entry(action, QString::fromLatin1(command_id));
        // Registered on the spot, so these four entries do not appear in the list at the end of
        // the function.
        register_document_action(action);
        return action;
    };
    // Runs as a filter through its registry id, unlike its neighbours Levels, Curves and Exposure,
    // which have image commands.
    filter_entry({"&Brightness/Contrast...", "imageAdjustBrightnessContrastAction",
                  "velmor.filters.brightness_contrast", ""});
    context.image_levels = inline_entry("&Levels...", "imageAdjustLevelsAction", "image.levels", "Ctrl+L");
    context.image_curves = inline_entry("&Curves...", "imageAdjustCurvesAction", "image.curves", "Ctrl+M");
    dialog_entry({"&Exposure...", "imageAdjustExposureAction", "image.exposure", "EXP", ""});
    adjustments->addSeparator();
    dialog_entry({"&Vibrance...", "imageAdjustVibranceAction", "image.vibrance", "VIB", ""});
    context.image_hue_saturation =
        inline_entry("&Hue/Saturation...", "imageAdjustHueSaturationAction", "image.hue_saturation", "Ctrl+U");
    context.image_color_balance =
        inline_entry("Color &Balance...", "imageAdjustColorBalanceAction", "image.color_balance", "Ctrl+B");
    // The outer braces belong to std::array and the inner ones to the array it wraps. A doubled
    // ampersand shows as one and a single one marks the access key: "Blac&k && White..." appears
    // as Black & White... with K as its key. Rows are added in table order, and the size in the
    // type has to follow when a row is added.
    constexpr std::array<AdjustmentDialog, 4> kColorDialogs = {{
        {"Blac&k && White...", "imageAdjustBlackWhiteAction", "image.black_white", "BW", "Ctrl+Alt+Shift+B"},
        {"Photo &Filter...", "imageAdjustPhotoFilterAction", "image.photo_filter", "PHF", ""},
        {"Channel &Mixer...", "imageAdjustChannelMixerAction", "image.channel_mixer", "MIX", ""},
        {"Color L&ookup...", "imageAdjustColorLookupAction", "image.color_lookup", "LUT", ""},
    }};
    for (const AdjustmentDialog& entry : kColorDialogs) {
        dialog_entry(entry);
    }
    adjustments->addSeparator();
    // These three run through the filter registry, while Gradient Map and Selective Color after
    // them open dialogs of their own; the split decides which helper adds the entry, not where it
    // stands.
    constexpr std::array<AdjustmentFilter, 3> kToneFilters = {{
        {"&Invert", "imageAdjustInvertAction", "velmor.filters.invert", "Ctrl+I"},
        {"&Posterize", "imageAdjustPosterizeAction", "velmor.filters.posterize", ""},
        {"&Threshold", "imageAdjustThresholdAction", "velmor.filters.threshold", ""},
    }};
    for (const AdjustmentFilter& entry : kToneFilters) {
        filter_entry(entry);
    }
    dialog_entry({"&Gradient Map...", "imageAdjustGradientMapAction", "image.gradient_map", "GRM", ""});
    dialog_entry({"&Selective Color...", "imageAdjustSelectiveColorAction", "image.selective_color", "SC", ""});
    adjustments->addSeparator();
    // Plain filters too. The three automatic corrections are among those that run with their
    // defaults, without a settings dialog.
    constexpr std::array<AdjustmentFilter, 4> kAutoFilters = {{
        {"&Desaturate", "imageAdjustDesaturateAction", "velmor.filters.desaturate", "Ctrl+Shift+U"},
        {"&Auto Tone", "imageAdjustAutoToneAction", "velmor.filters.auto_tone", "Ctrl+Shift+L"},
        {"Auto &Contrast", "imageAdjustAutoContrastAction", "velmor.filters.auto_contrast", "Ctrl+Alt+Shift+L"},
        {"Auto Colo&r", "imageAdjustAutoColorAction", "velmor.filters.auto_color", "Ctrl+Shift+B"},
    }};
    for (const AdjustmentFilter& entry : kAutoFilters) {
        filter_entry(entry);
    }
    // A command rather than a filter entry, because it applies three corrections as one undo step.
    // As for the last field: entries given false are registered as document actions by one of the
    // two lists in this function, and entries given true are in neither. Keep to that pairing when
    // adding an entry.
    add_menu_entry(adjustments, {"A&uto All", "imageAdjustAutoAllAction", "image.auto_all", {}, true});
    image->addSeparator();

    // ---- Size, crop and trim.
    QAction* duplicate = add_menu_entry(
        image, {"D&uplicate Document", "imageDuplicateDocumentAction", "image.duplicate_document", {}, false});
    // Set apart from the entry itself, since the row passed to add_menu_entry holds no tip.
    set_status_tip(duplicate,
                   "Open a copy of this document in a new tab, with its layers and history, to save under a new name");
    // This entry and the others built by hand here go into `context` at the end. Their text is
    // only translated once at this point and not bound, unlike that of the submenus built with
    // add_bound_submenu.
    QAction* image_size = image->addAction(translated("&Image Size..."));
    image_size->setObjectName(QStringLiteral("imageSizeAction"));
    register_hotkey(image_size, QStringLiteral("image.size"), keys("Ctrl+Alt+I"), QString());
    wire_menu_entry(image_size, QStringLiteral("image.size"));
    QAction* canvas_size = image->addAction(translated("&Canvas Size..."));
    canvas_size->setObjectName(QStringLiteral("imageCanvasSizeAction"));
    register_hotkey(canvas_size, QStringLiteral("image.canvas_size"), keys("Ctrl+Alt+C"), QString());
    wire_menu_entry(canvas_size, QStringLiteral("image.canvas_size"));
    QAction* crop = image->addAction(translated("&Crop to Selection"));
    crop->setObjectName(QStringLiteral("imageCropToSelectionAction"));
    // Registered without default keys. The command id is still made known, just as for entries
    // that have a shortcut.
    register_hotkey(crop, QStringLiteral("image.crop_to_selection"), QKeySequence(), QString());
    wire_menu_entry(crop, QStringLiteral("image.crop_to_selection"));
    QAction* crop_advanced = image->addAction(translated("Crop to Selection (Advance&d)..."));
    // This name is what the later lookup depends on, as the entry is left out of the list at the
    // end.
    crop_advanced->setObjectName(QStringLiteral("imageCropToSelectionAdvancedAction"));
    register_hotkey(crop_advanced, QStringLiteral("image.crop_to_selection_advanced"), QKeySequence(), QString());
    wire_menu_entry(crop_advanced, QStringLiteral("image.crop_to_selection_advanced"));
    set_status_tip(crop_advanced,
                   "Open Canvas Size prefilled with the selection so the crop can be adjusted before it is applied");
    // Trim and the artboard fit next to it keep no pointer beyond this function; the local one
    // serves only to set the tip.
    QAction* trim = add_menu_entry(image, {"T&rim...", "imageTrimAction", "image.trim", {}, true});
    set_status_tip(trim, "Crop away the transparent or single-color edges of the image");
    QAction* fit_artboards = add_menu_entry(image, {"Fit Canvas to A&rtboards", "imageFitCanvasToArtboardsAction",
                                                    "image.fit_canvas_to_artboards", {}, true});
    set_status_tip(fit_artboards, "Shrink or grow the canvas to just hold the artboards and the layers beside them");
    image->addSeparator();

    // ---- Rotate & Flip.
    QMenu* rotate_flip = add_bound_submenu(image, "Ro&tate && Flip", "imageRotateFlipMenu");
    // Every entry of this submenu has its own access key: R, L, 8, A, H and V. A new entry needs
    // one that is still free.
    QAction* rotate_right = rotate_flip->addAction(translated("Rotate &Right"));
    rotate_right->setObjectName(QStringLiteral("imageRotateClockwiseAction"));
    register_hotkey(rotate_right, QStringLiteral("image.rotate_cw"), keys("Ctrl+]"), QString());
    // The text says Right, the command id says cw and the tip says clockwise; all three name the
    // same quarter turn.
    wire_menu_entry(rotate_right, QStringLiteral("image.rotate_cw"));
    set_status_tip(rotate_right, "Rotate the canvas 90 degrees clockwise");
    QAction* rotate_left = rotate_flip->addAction(translated("Rotate &Left"));
    rotate_left->setObjectName(QStringLiteral("imageRotateCounterclockwiseAction"));
    register_hotkey(rotate_left, QStringLiteral("image.rotate_ccw"), keys("Ctrl+["), QString());
    wire_menu_entry(rotate_left, QStringLiteral("image.rotate_ccw"));
    set_status_tip(rotate_left, "Rotate the canvas 90 degrees counterclockwise");
    // The access key sits inside the number, on the 8, because R is already taken by Rotate Right.
    QAction* rotate_180 =
        add_menu_entry(rotate_flip, {"Rotate 1&80", "imageRotate180Action", "image.rotate_180", {}, false});
    set_status_tip(rotate_180, "Rotate the canvas 180 degrees");
    QAction* rotate_arbitrary = rotate_flip->addAction(translated("Rotate &Arbitrary..."));
    rotate_arbitrary->setObjectName(QStringLiteral("imageRotateArbitraryAction"));
    register_hotkey(rotate_arbitrary, QStringLiteral("image.rotate_arbitrary"), QKeySequence(), QString());
    wire_menu_entry(rotate_arbitrary, QStringLiteral("image.rotate_arbitrary"));
    set_status_tip(rotate_arbitrary, "Rotate the canvas by any angle, enlarging it to fit");
    rotate_flip->addSeparator();
    // The two mirrors are made by add_menu_entry with true as the last field, so they are missing
    // on purpose from the registration list below, where the four rotations stand.
    QAction* flip_horizontal = add_menu_entry(
        rotate_flip, {"Flip &Horizontal", "imageFlipHorizontalAction", "image.flip_horizontal", {}, true});
    set_status_tip(flip_horizontal, "Mirror the whole image left to right");
    QAction* flip_vertical = add_menu_entry(
        rotate_flip, {"Flip &Vertical", "imageFlipVerticalAction", "image.flip_vertical", {}, true});
    set_status_tip(flip_vertical, "Mirror the whole image top to bottom");

    // Added to the Image menu itself, not to Rotate & Flip, and directly after that submenu with
    // no separator between them.
    QAction* shift_seams = image->addAction(translated("Shift &Seams to Center"));
    shift_seams->setObjectName(QStringLiteral("imageShiftSeamsAction"));
    register_hotkey(shift_seams, QStringLiteral("image.shift_seams"), QKeySequence(), QString());
    wire_menu_entry(shift_seams, QStringLiteral("image.shift_seams"));
    set_status_tip(shift_seams, "Wrap the image by half its size so tiling seams land in the middle; press again to "
                                "shift back");
    QAction* divide = add_menu_entry(image, {"Divide Scanned P&hotos...", "imageDivideScannedPhotosAction",
                                             "image.divide_photos", {}, false});
    set_status_tip(divide, "Detect the photos in this image and open or save each one as its own image");
    QAction* watermark = add_menu_entry(image, {"Add In&visible Watermark...", "imageAddInvisibleWatermarkAction",
                                                "image.add_invisible_watermark", {}, false});
    // On macOS Qt may move an entry to the application menu when its text resembles words such as
    // Settings or About. NoRole keeps it here, whatever the translated text turns out to be.
    watermark->setMenuRole(QAction::NoRole);
    set_status_tip(watermark,
                   "Hide a short message that anyone can read in the active layer's pixels with Adobe TrustMark");
    image->addSeparator();
    QAction* animation = add_menu_entry(
        image, {"A&nimation Preview", "imageAnimationPreviewAction", "image.animation_preview", {}, false});
    // The same precaution against being moved on macOS as for the watermark entry.
    animation->setMenuRole(QAction::NoRole);
    set_status_tip(animation, "Preview the layers as animation frames");
    image->addSeparator();
    // Kept in a member as well as registered below, so other code of the window can reach it
    // without a lookup.
    flatten_image_action_ = add_menu_entry(image, {"&Flatten Image", "imageFlattenAction", "image.flatten", {}, false});
    set_status_tip(flatten_image_action_, "Merge every visible layer into one opaque Background layer");

    // Crop to Selection (Advanced) joins the document actions by name at the end of construction.
    for (QAction* action : {adjustments->menuAction(), rotate_flip->menuAction(), duplicate, image_size, canvas_size,
                            crop, rotate_right, rotate_left, rotate_180, rotate_arbitrary, shift_seams, divide,
                            watermark, animation, flatten_image_action_}) {
        // Covers two submenu titles and the entries not yet registered. The colour modes and
        // palette snaps were handled by the first list, and the four inline adjustments registered
        // themselves.
        register_document_action(action);
    }

    // The context only borrows these pointers; the actions belong to the menus that created them.
    // They are the entries whose text was not bound above, and all of them must be set before the
    // function returns.
    context.image_size = image_size;
    context.image_canvas_size = canvas_size;
    context.image_crop_to_selection = crop;
    context.image_crop_to_selection_advanced = crop_advanced;
    context.image_rotate_right = rotate_right;
    context.image_rotate_left = rotate_left;
    context.image_rotate_arbitrary = rotate_arbitrary;
    context.image_shift_seams = shift_seams;
}

namespace {

// Sets the check mark without running handlers of the toggled signal, so a refresh cannot set off
// a mode change. An exclusive group learns of changes through signals too, so it will not uncheck
// the others: callers have to set each entry of the group themselves.
void check_quietly(QAction* action, bool checked) {
    if (action != nullptr) {
        const QSignalBlocker quiet(action);
        action->setChecked(checked);
    }
}

}  // namespace

// The entries are found by command id: one taken out of the menu and destroyed
// is simply skipped.
void MainWindow::refresh_image_mode_actions() {
    // Shows the document's state in the three mode entries. All three must exist: if one is
    // missing, the function returns without touching the other two or the status information.
    QAction* rgb = registered_action(QStringLiteral("image.mode_rgb"));
    QAction* proof = registered_action(QStringLiteral("image.mode_cmyk_proof"));
    QAction* indexed = registered_action(QStringLiteral("image.mode_indexed"));
    if (rgb == nullptr || proof == nullptr || indexed == nullptr) {
        return;
    }
    const bool document_open = has_active_document();
    // Exactly one of the three ends up checked. A palette wins over the proof: a palette document
    // with cmyk_proof set shows Indexed, and without an open document both flags are false,
    // leaving RGB. The && also keeps document() and session() from being called when nothing is
    // open.
    const bool palette = document_open && document().palette_editing().has_value();
    const bool cmyk = document_open && !palette && session().cmyk_proof;
    check_quietly(rgb, !palette && !cmyk);
    check_quietly(proof, cmyk);
    check_quietly(indexed, palette);
    refresh_status_document_info();
}

// Applies the deep editing switch and the document's depth to the depth entries. Only the 8-bit
// entry is required, since it leads to the menu; the other two are tested for null at each use.
void MainWindow::refresh_bit_depth_actions() {
    QAction* eight = registered_action(QStringLiteral("image.mode_8_bit"));
    if (eight == nullptr) {
        return;
    }
    QAction* sixteen = registered_action(QStringLiteral("image.mode_16_bit"));
    QAction* thirty_two = registered_action(QStringLiteral("image.mode_32_bit"));
    const bool document_open = has_active_document();
    // With no document open the entries fall back to 8 bits, the state they were built with.
    const BitDepth depth = document_open ? document().color_state().depth : BitDepth::u8;
    const bool palette = document_open && document().palette_editing().has_value();
    const bool deep = deep_editing_enabled();
    // The separator cannot be looked up by command id, so the search goes through every menu that
    // holds the 8-bit entry and compares object names. This still works when the entry sits in a
    // different menu.
    for (QObject* owner : eight->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String("imageModeDepthSeparator")) {
                    action->setVisible(deep);
                }
            }
        }
    }
    for (QAction* action : {eight, sixteen, thirty_two}) {
        if (action != nullptr) {
            // Changing visibility emits signals as well; they are held back for the length of this
            // loop body.
            const QSignalBlocker quiet(action);
            action->setVisible(deep);
        }
    }
    // Each entry is compared with the same depth, so at most one is checked. All three calls are
    // needed because check_quietly bypasses the group.
    check_quietly(eight, depth == BitDepth::u8);
    check_quietly(sixteen, depth == BitDepth::u16);
    check_quietly(thirty_two, depth == BitDepth::f32);
    for (QAction* action : {sixteen, thirty_two}) {
        if (action != nullptr) {
            // A palette and a higher depth exclude each other, and the rule is kept from both
            // sides. A palette document has 16 and 32 bits disabled here, and a 16-bit document
            // has Indexed disabled below. The enabled state of the 8-bit entry is not changed in
            // this function.
            action->setEnabled(document_open && !palette);
        }
    }
    if (QAction* indexed = registered_action(QStringLiteral("image.mode_indexed"))) {
        // Uses the fallback depth too, but `document_open` keeps the entry disabled when there is
        // no document.
        indexed->setEnabled(document_open && depth == BitDepth::u8);
    }
    // Comes last, once the entries agree with the document, and is skipped when the 8-bit entry
    // does not exist.
    refresh_status_document_info();
}

}  // namespace velmor::ui
