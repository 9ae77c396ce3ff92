// Image > Mode at the window: converting to indexed colour and back to RGB,
// snapping layers to the palette, and changing the bit depth with HDR toning
// from 32 bits. Each change is one undo step.

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QComboBox>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "core/color/rgb_profile.h"
#include "ui/color_panel/convert_profile_dialog.h"
#include "ui/color_panel/palette_convert_dialog.h"
#include "ui/session/document_session.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/layer_content.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Counted in pixels and compared with >=, so 500 by 500 countable pixels (250,000) bring up the
// busy dialog, while 499 by 500 (249,500) convert without one.
constexpr std::int64_t kProgressPixelThreshold = 250'000;

// Events without user input, so that a busy dialog repaints while the window stays locked.
void process_non_user_events() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The defaults match the starting values of the dialog's spin boxes. ask_hdr_toning() fills the
// fields by position, so exposure has to stay ahead of gamma.
struct ToningChoice {
    double exposure = 0.0;
    double gamma = 1.0;
};

// Runs the toning dialog modally and returns the two spin box values, or nullopt when it is not
// accepted. The caller must treat nullopt as a cancelled command and not as neutral toning, which
// would be exposure 0.0 with gamma 1.0.
std::optional<ToningChoice> ask_hdr_toning(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("hdrToningDialog"));
    dialog.setWindowTitle(QCoreApplication::translate("velmor::ui::MainWindow", "HDR Toning"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* method = new QComboBox(&dialog);
    method->setObjectName(QStringLiteral("hdrToningMethodCombo"));
    method->addItem(QCoreApplication::translate("velmor::ui::MainWindow", "Exposure and Gamma"));
    form->addRow(QCoreApplication::translate("velmor::ui::MainWindow", "Method"), method);
    auto* exposure = new QDoubleSpinBox(&dialog);
    exposure->setObjectName(QStringLiteral("hdrToningExposureSpin"));
    exposure->setRange(-20.0, 20.0);
    exposure->setDecimals(2);
    exposure->setSingleStep(0.1);
    exposure->setValue(0.0);
    configure_dialog_spinbox(exposure, 92);
    form->addRow(QCoreApplication::translate("velmor::ui::MainWindow", "Exposure"), exposure);
    auto* gamma = new QDoubleSpinBox(&dialog);
    gamma->setObjectName(QStringLiteral("hdrToningGammaSpin"));
    // The lower bound keeps gamma above zero, so a zero or negative value cannot be returned from
    // this dialog.
    gamma->setRange(0.10, 9.99);
    gamma->setDecimals(2);
    gamma->setSingleStep(0.01);
    gamma->setValue(1.0);
    configure_dialog_spinbox(gamma, 92);
    form->addRow(QCoreApplication::translate("velmor::ui::MainWindow", "Gamma"), gamma);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The spin boxes are children of the dialog on the stack, so their values are read here,
    // before it goes out of scope.
    return ToningChoice{exposure->value(), gamma->value()};
}

// Free functions have no tr() of their own. Naming the MainWindow context here lets their texts be
// looked up beside those the class translates with tr().
[[nodiscard]] QString window_tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Makes the snapped colours permanent with the table the canvas draws with.
void snap_layers_to_palette(MainWindow& window, bool layer_only) {
    // Snapping needs a canvas as well as a document in palette editing, because the colour table
    // is taken from the canvas. A document that merely carries an indexed palette is left alone.
    if (!window.has_active_document() || window.active_canvas() == nullptr || !window.document().palette_editing()) {
        return;
    }
    const PaletteSnapContext* context = window.active_canvas()->palette_snap_context();
    if (context == nullptr || context->lut == nullptr) {
        return;
    }
    // The table the canvas draws with; a copy, as the refresh below may rebuild it.
    const PaletteLut lut = *context->lut;
    QString label;
    if (layer_only) {
        if (!window.require_target_layer(window_tr("Snap Layer to Palette"))) {
            return;
        }
        const Layer* active = window.document().active_layer_id()
                                  ? window.document().find_layer(*window.document().active_layer_id())
                                  : nullptr;
        // The test covers the whole tree under the active layer, so a group that holds a smart
        // object at some depth is refused too.
        if (active != nullptr && layer_tree_contains_smart_object(*active)) {
            window.show_status_error(window_tr("Rasterize Smart Objects before changing palette pixels"));
            return;
        }
        label = window_tr("Snap layer to palette");
    } else {
        if (document_contains_smart_objects(window.document())) {
            window.show_status_error(window_tr("Rasterize Smart Objects before changing palette pixels"));
            return;
        }
        label = window_tr("Snap image to palette");
    }
    // Every refusal above returns before this line, so a refused command adds no undo step. The
    // pixels are written only after the snapshot.
    window.push_undo_snapshot(label);
    Document& snapped = window.document();
    const std::uint8_t alpha_threshold = snapped.palette_editing()->alpha_threshold;
    if (layer_only) {
        Layer* active = snapped.active_layer_id() ? snapped.find_layer(*snapped.active_layer_id()) : nullptr;
        // Groups and adjustment layers are passed over before pixels() is asked for. A
        // single-layer snap does not descend into a group.
        if (active != nullptr && active->kind() != LayerKind::group && active->kind() != LayerKind::adjustment) {
            // The size and format are tested through const access. The mutable pixels() is called
            // only once there is something to write, and buffers with fewer than three channels
            // are left as they are.
            const PixelBuffer& pixels = std::as_const(*active).pixels();
            if (pixels.width() > 0 && pixels.format().channel_count >= 3) {
                (void)apply_palette_to_pixels(active->pixels(), lut, PaletteDither::none, alpha_threshold, 100);
            }
        }
    } else {
        apply_palette_to_layers(snapped.layers(), lut, PaletteDither::none, alpha_threshold, {});
    }
    // The canvas is told first that the pixels changed, then the layer list and palette panel
    // follow. The compliance check is scheduled last, so the off-palette mark on the chip can be
    // brought up to date.
    window.active_canvas()->document_changed();
    window.refresh_layer_list(false, {});
    window.refresh_palette_panel();
    window.schedule_palette_compliance_check();
    window.statusBar()->showMessage(layer_only ? window_tr("Layer snapped to the palette")
                                               : window_tr("Image snapped to the palette"));
}

// Empty when the active document can convert to another RGB profile, else the reason.
[[nodiscard]] QString convert_to_profile_blocker(MainWindow& window) {
    // This test has to come first, since the ones after it read the document and its session.
    if (!window.has_active_document()) {
        return window_tr("Open a document first");
    }
    if (window.document().palette_editing()) {
        return window_tr("Convert to RGB Color before converting to another profile");
    }
    if (window.session().cmyk_proof) {
        return window_tr("Leave CMYK Proof before converting to another RGB profile");
    }
    return {};
}

// Converts a copy, so that a conversion that cannot be done leaves the document and its history alone.
[[nodiscard]] QString convert_active_document_to_profile(MainWindow& window, std::span<const std::uint8_t> profile,
                                                         RenderingIntent intent, bool black_point_compensation) {
    // The caller has tested this before opening its dialog. Testing again makes the function hold
    // its own precondition whoever calls it, and hands the reason back as text.
    if (QString blocker = convert_to_profile_blocker(window); !blocker.isEmpty()) {
        return blocker;
    }
    Document converted = window.document();
    const std::optional<RgbProfileConversion> outcome = convert_document_rgb_profile(
        converted, profile, intent, black_point_compensation, TextRasters::keep_text_pixels);
    // A failed conversion is explained by depth: a 32-bit document gets the message about
    // matrix-based profiles, other depths the general one. Only the copy has been touched at this
    // point.
    if (!outcome) {
        return window.document().color_state().depth == BitDepth::f32
                   ? window_tr("32-bit documents convert only between matrix-based RGB profiles")
                   : window_tr("The profile cannot be used for this conversion");
    }
    // The snapshot must be taken before the move below, while the window's document is still the
    // unconverted one. Taken afterwards, undo would bring back the converted state.
    window.push_undo_snapshot(window_tr("Convert to Color Profile"));
    window.document() = std::move(converted);
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.refresh_layer_list(false, {});
    window.refresh_document_info();
    window.refresh_status_document_info();
    window.update_document_action_state();
    window.statusBar()->showMessage(
        window_tr("Converted from %1 to %2")
            .arg(QString::fromStdString(outcome->source_name), QString::fromStdString(outcome->target_name)));
    // An empty string means success, as it does for convert_to_profile_blocker(). The caller shows
    // whatever else it gets as an error.
    return {};
}

}  // namespace

// Ends a running text edit, asks for the target profile, then leaves the work to
// convert_active_document_to_profile(). The blocker is tested before the dialog, so the user is
// not asked for settings that cannot be applied.
void MainWindow::convert_document_to_profile() {
    finish_active_text_editor();
    if (const QString blocker = convert_to_profile_blocker(*this); !blocker.isEmpty()) {
        show_status_error(blocker);
        return;
    }
    const QString current = QString::fromStdString(document_rgb_profile_name(document().color_state().icc_profile));
    const std::optional<ConvertProfileChoice> choice = request_convert_to_profile(this, current);
    // The active document is looked for again once the request has returned, because the earlier
    // test only held for the time before the dialog.
    if (!choice || !has_active_document()) {
        return;
    }
    // The profile is passed as a span over choice->profile_bytes, so choice has to live until the
    // call returns.
    if (const QString failure = convert_active_document_to_profile(*this, choice->profile_bytes, choice->intent,
                                                                   choice->black_point_compensation);
        !failure.isEmpty()) {
        show_status_error(failure);
    }
}

// Flattens the image for the settings dialog, then puts the document into palette editing and
// snaps its layers to the chosen table. The early returns after the document test refresh the
// palette panel, which also refreshes the mode actions, so the menu follows the unchanged document
// again.
void MainWindow::convert_document_to_indexed() {
    if (!has_active_document()) {
        return;
    }
    if (document().color_state().depth != BitDepth::u8) {
        show_status_error(tr("Convert to 8 Bits/Channel before converting to Indexed color"));
        refresh_palette_panel();
        return;
    }
    if (document_contains_smart_objects(document())) {
        show_status_error(tr("Rasterize Smart Objects before changing palette pixels"));
        refresh_palette_panel();
        return;
    }
    const PixelBuffer flattened = Compositor{}.flatten_rgb8(document(), nullptr);
    std::optional<Palette> current;
    // A palette the document already shows is offered to the dialog as the current one. Without
    // colours the optional stays empty, so the dialog never receives a current palette with no
    // entries.
    if (std::vector<RgbColor> colors = displayed_palette_colors(); !colors.empty()) {
        current = Palette{std::move(colors), displayed_palette_names()};
    }
    const std::optional<PaletteConvertSettings> settings = request_palette_convert_settings(this, flattened, current);
    if (!settings) {
        refresh_palette_panel();
        return;
    }

    std::unique_ptr<QProgressDialog> progress;
    if (countable_palette_pixels(document().layers()) >= kProgressPixelThreshold) {
        // A range of 0 to 0 makes Qt show a busy indicator without a percentage, since no step
        // count is passed on by the conversion.
        progress = std::make_unique<QProgressDialog>(tr("Converting to palette..."), QString(), 0, 0, this);
        progress->setWindowTitle(tr("Convert to Indexed (Palette)"));
        progress->setObjectName(QStringLiteral("paletteConvertProgressDialog"));
        // There is no way to cancel, so the loop over the layers cannot be stopped with some of
        // them converted and others not.
        progress->setCancelButton(nullptr);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // With automatic closing and resetting off, the dialog stays until the guard below closes
        // it.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        remember_dialog_position(*progress);
        progress->show();
        progress->raise();
        progress->activateWindow();
        // Lets the dialog paint once before the long work starts; otherwise it could stay blank
        // until the first callback.
        process_non_user_events();
    }
    // However the command ends, the busy dialog goes.
    const std::shared_ptr<void> close_progress(nullptr, [&progress](void*) {
        // A shared_ptr built with a deleter runs it even for a null pointer, so this is a scope
        // guard. It is declared after progress and therefore destroyed before it, which keeps the
        // captured reference valid.
        if (progress) {
            progress->close();
            progress.reset();
            process_non_user_events();
        }
    });

    push_undo_snapshot(tr("Convert to Indexed (Palette)"));
    Document& converted = document();
    DocumentPaletteEditing editing;
    editing.colors = settings->palette.colors;
    editing.names = settings->palette.names;
    // The clamp precedes the narrowing cast, so 0 becomes 1 and 300 becomes 255 instead of
    // wrapping round to 44.
    editing.alpha_threshold = static_cast<std::uint8_t>(std::clamp(settings->alpha_threshold, 1, 255));
    editing.revision = static_cast<std::uint64_t>(next_palette_revision());
    // The local editing is moved from here. Later lines read the colours and threshold through
    // converted.palette_editing() for that reason.
    converted.palette_editing() = std::move(editing);
    sync_document_indexed_palette(converted);
    PaletteLut lut;
    lut.build(converted.palette_editing()->colors);
    const bool busy = progress != nullptr;
    apply_palette_to_layers(converted.layers(), lut, settings->dither, converted.palette_editing()->alpha_threshold,
                            [busy] {
                                if (busy) {
                                    process_non_user_events();
                                }
                            });
    // Set before refresh_palette_panel(), which redraws the chip from this flag. An off-palette
    // mark left from an earlier check would otherwise appear on the newly converted document.
    palette_compliant_ = true;
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    refresh_layer_list(false, {});
    refresh_palette_panel();
    refresh_document_info();
    const auto count = static_cast<int>(converted.palette_editing()->colors.size());
    statusBar()->showMessage(tr("Converted to indexed palette editing (%n color(s))", nullptr, count));
}

// Leaves palette editing. If some layer holds colours outside the palette, the user chooses
// between writing the snapped colours into the layers and going back to the stored ones; when all
// layers are clean, no question is asked.
void MainWindow::convert_document_to_rgb() {
    if (!has_active_document() || !document().palette_editing()) {
        refresh_palette_panel();
        return;
    }
    PaletteLut lut;
    lut.build(document().palette_editing()->colors);
    bool keep_look = false;
    if (!lut.colors.empty() && !layers_are_palette_clean(document().layers(), lut)) {
        QMessageBox box(QMessageBox::Question, tr("Convert to RGB Color"),
                        tr("Some layers contain colors outside the palette, so the canvas shows them snapped to it "
                           "(filters, adjustments, pasting, and text can cause this)."),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("convertToRgbKeepLookMessageBox"));
        box.setInformativeText(
            tr("Keep the palettized look by making those snapped colors permanent, or restore "
               "the layers' original colors?"));
        QPushButton* keep = box.addButton(tr("Keep Palettized Look"), QMessageBox::AcceptRole);
        QPushButton* restore = box.addButton(tr("Restore Original Colors"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(keep);
        (void)exec_dialog(box);
        QAbstractButton* clicked = box.clickedButton();
        // Cancel, or closing the box without choosing, ends here with the document and its history
        // unchanged.
        if (clicked != keep && clicked != restore) {
            refresh_palette_panel();
            return;
        }
        if (clicked == keep) {
            // Only the branch that rewrites pixels has to refuse smart objects. Restoring the
            // original colours merely ends the snapping, so it goes ahead with them present.
            if (document_contains_smart_objects(document())) {
                show_status_error(tr("Rasterize Smart Objects before changing palette pixels"));
                refresh_palette_panel();
                return;
            }
            keep_look = true;
        }
    }
    push_undo_snapshot(tr("Convert to RGB Color"));
    Document& converted = document();
    // This must run before palette_editing() is reset, because the alpha threshold is read from
    // it. The table itself is a local copy and does not depend on the document.
    if (keep_look) {
        apply_palette_to_layers(converted.layers(), lut, PaletteDither::none,
                                converted.palette_editing()->alpha_threshold, {});
        refresh_layer_list(false, {});
    }
    // The sync runs while palette_editing() still holds the table. After the reset,
    // displayed_palette_colors() can only find a palette in indexed_palette().
    sync_document_indexed_palette(converted);
    converted.palette_editing().reset();
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    refresh_palette_panel();
    refresh_document_info();
    statusBar()->showMessage(keep_look ? tr("Converted to RGB color; the palettized look was kept")
                                       : tr("Converted to RGB color; pixels are unchanged"));
}

void MainWindow::snap_layer_to_palette() { snap_layers_to_palette(*this, true); }

void MainWindow::snap_image_to_palette() { snap_layers_to_palette(*this, false); }

// Changes the sample depth, asking for toning first when the source is 32-bit. A request that is
// cancelled or refused refreshes the depth actions, so that the menu agrees with the document's
// real depth.
void MainWindow::convert_document_bit_depth(BitDepth depth) {
    if (!has_active_document()) {
        return;
    }
    const BitDepth source = document().color_state().depth;
    if (depth == source) {
        refresh_bit_depth_actions();
        return;
    }
    QString name;
    // The palette test sits behind this one, so it stops changes to 16 or 32 bits only. Palette
    // editing starts from 8-bit documents, as convert_document_to_indexed() requires.
    if (depth == BitDepth::u8) {
        name = tr("8 Bits/Channel");
    } else if (document().palette_editing()) {
        show_status_error(tr("Convert to RGB Color before changing the bit depth"));
        refresh_bit_depth_actions();
        return;
    } else {
        name = depth == BitDepth::u16 ? tr("16 Bits/Channel") : tr("32 Bits/Channel");
    }
    std::optional<ToningChoice> toning;
    // Any change away from 32 bits asks for toning, to 16 bits as well as to 8. The question comes
    // before the snapshot, so cancelling leaves no undo step.
    if (source == BitDepth::f32) {
        toning = ask_hdr_toning(this);
        if (!toning) {
            refresh_bit_depth_actions();
            return;
        }
    }
    push_undo_snapshot(name);
    Document& converted = document();
    // Toning has to come before the depth change, while the document still has its 32-bit samples.
    // Both fall under the one snapshot above, so a single undo reverts them together.
    if (toning) {
        tone_map_linear_document(converted, toning->exposure, toning->gamma);
    }
    convert_document_depth(converted, depth);
    if (active_canvas_ != nullptr) {
        active_canvas_->document_changed();
    }
    refresh_layer_list(false, {});
    refresh_document_info();
    refresh_bit_depth_actions();
    refresh_hdr_exposure_control();
    update_document_action_state();
    statusBar()->showMessage(tr("Converted to %1").arg(name));
}

}  // namespace velmor::ui
