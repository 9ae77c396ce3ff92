// The document palette at the window: the displayed palette, the refreshes
// that bring the panels, pickers, Image > Mode marks, chip and HDR controls in
// step with the active document, the compliance check of palette documents,
// and the palette commands (each one undo step).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/model/sample_access.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_lut.h"
#include "core/retouch/palette_quantize.h"
#include "render/compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/color_panel/palette_panel.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/palette_files.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The ceiling for a document palette here. Longer lists are cut to it, adding stops at it, and
// extraction gives up beyond it.
constexpr std::size_t kMaxPaletteColors = 256;

// Picks the smallest of the widths 2, 4 and 8 that can number the colours: 4 colours give 2 bits,
// 5 to 16 give 4, and 17 or more give 8. One or two colours also get 2, and 8 bits suffice up to
// 256, the limit set_document_palette() enforces.
[[nodiscard]] std::uint16_t index_bits_for(std::size_t count) {
    if (count <= 4) {
        return 2;
    }
    return count <= 16 ? 4 : 8;
}

// A QColor may be held in another model such as HSV, so it is converted to RGB before its
// components are read. Alpha is dropped, as palette entries have none.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    const QColor rgb = color.toRgb();
    return RgbColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                    static_cast<std::uint8_t>(rgb.blue())};
}

// Gives the form #rrggbb in lowercase, so 255, 128, 0 becomes #ff8000.
// paste_clipboard_color_to_palette() accepts the same form.
[[nodiscard]] QString hex_name(RgbColor color) { return QColor(color.r, color.g, color.b).name(QColor::HexRgb); }

// Name lists may be shorter than the colour list, with the missing entries counting as unnamed.
// Padding with empty strings makes a colour index valid for names too. A longer list is never cut.
void extend_names(std::vector<std::string>& names, std::size_t count) {
    if (names.size() < count) {
        names.resize(count);
    }
}

}  // namespace

// The palette being edited wins over the stored indexed one, and without either the result is
// empty. Callers get a copy, so changing it has no effect until it goes through
// set_document_palette().
std::vector<RgbColor> MainWindow::displayed_palette_colors() const {
    if (!has_active_document()) {
        return {};
    }
    const Document& shown = document();
    if (shown.palette_editing()) {
        return shown.palette_editing()->colors;
    }
    if (shown.indexed_palette()) {
        return shown.indexed_palette()->colors;
    }
    return {};
}

// Follows the same precedence as displayed_palette_colors(), so names and colours come from the
// same palette. The list may be shorter, so extend it or test the index before use.
std::vector<std::string> MainWindow::displayed_palette_names() const {
    if (!has_active_document()) {
        return {};
    }
    const Document& shown = document();
    if (shown.palette_editing()) {
        return shown.palette_editing()->names;
    }
    if (shown.indexed_palette()) {
        return shown.indexed_palette()->names;
    }
    return {};
}

// Starting a running QTimer restarts it, so a burst of edits pushes the check back instead of
// running it for each edit. Outside palette editing there is nothing to check and a pending run is
// dropped.
void MainWindow::schedule_palette_compliance_check() {
    if (palette_compliance_timer_ == nullptr) {
        return;
    }
    if (has_active_document() && document().palette_editing()) {
        palette_compliance_timer_->start();
    } else {
        palette_compliance_timer_->stop();
    }
}

// The common refresh after a palette or mode change. It also works without a document: the colours
// and names are then empty and editing is false, which clears the panel and disables the snap
// actions.
void MainWindow::refresh_palette_panel() {
    if (palette_panel_ == nullptr) {
        return;
    }
    std::vector<RgbColor> colors = displayed_palette_colors();
    const bool editing = has_active_document() && document().palette_editing().has_value();
    std::vector<std::string> names = displayed_palette_names();
    std::vector<QColor> picker_colors;
    picker_colors.reserve(colors.size());
    for (const RgbColor& color : colors) {
        picker_colors.emplace_back(color.r, color.g, color.b);
    }
    palette_panel_->set_palette(colors, editing, names);
    // This comes after the panel's update because both vectors are moved away here, and the names
    // are still needed one line earlier.
    set_color_picker_document_palette(std::move(picker_colors), editing, std::move(names));
    // The panel marks the foreground colour only during palette editing. In the other cases
    // nullopt removes the mark, so none is left over from the previous document.
    if (editing && active_canvas_ != nullptr) {
        palette_panel_->set_highlight_color(rgb_of(active_canvas_->primary_color()));
    } else {
        palette_panel_->set_highlight_color(std::nullopt);
    }
    refresh_image_mode_actions();
    QAction* snap_image = registered_action(QStringLiteral("image.snap_image_to_palette"));
    QAction* snap_layer = registered_action(QStringLiteral("image.snap_layer_to_palette"));
    if (snap_image != nullptr && snap_layer != nullptr) {
        snap_image->setEnabled(editing);
        snap_layer->setEnabled(editing);
    }
    refresh_palette_mode_chip();
    refresh_color_buttons();
    refresh_bit_depth_actions();
    refresh_hdr_exposure_control();
}

// Walks the layer tree and stops at the first layer with a colour outside the table. Groups are
// judged by their children alone, and adjustment layers are skipped.
bool MainWindow::layers_are_palette_clean(const std::vector<Layer>& layers, const PaletteLut& lut) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            if (!layers_are_palette_clean(layer.children(), lut)) {
                return false;
            }
            continue;
        }
        if (layer.kind() == LayerKind::adjustment) {
            continue;
        }
        const PixelBuffer& pixels = layer.pixels();
        // Empty buffers and those with fewer than three channels count as clean, as they hold no
        // RGB colours to compare.
        if (pixels.width() > 0 && pixels.height() > 0 && pixels.format().channel_count >= 3 &&
            !pixels_are_palette_clean(pixels, lut)) {
            return false;
        }
    }
    return true;
}

// Compares the stored layer pixels with the canvas's table and updates the chip when the answer
// changes. It tests the document again, because the active one may have changed between scheduling
// and running.
void MainWindow::run_palette_compliance_check() {
    if (!has_active_document() || active_canvas_ == nullptr || !document().palette_editing()) {
        return;
    }
    const Document& checked = document();
    bool clean = true;
    // The cast comes before the multiplication, so the product is formed in 64 bits. A 100,000 by
    // 100,000 document has 10,000,000,000 pixels, too many for 32 bits.
    const std::int64_t area = static_cast<std::int64_t>(checked.width()) * checked.height();
    // Larger documents are not scanned, which keeps the check short. At 2000 by 2000 the scan
    // still runs; at 2001 by 2000 it does not, and clean keeps its starting value of true, so the
    // chip shows no off-palette mark.
    if (area <= 4'000'000) {
        const PaletteSnapContext* context = active_canvas_->palette_snap_context();
        if (context != nullptr && context->lut != nullptr) {
            clean = layers_are_palette_clean(checked.layers(), *context->lut);
        }
    }
    if (clean != palette_compliant_) {
        palette_compliant_ = clean;
        refresh_palette_mode_chip();
    }
}

// Reads the stored palette_compliant_ flag and never scans pixels, so it is cheap enough to call
// from every panel refresh. The flag must be set before the call for the text and tooltip to
// match.
void MainWindow::refresh_palette_mode_chip() {
    if (palette_mode_chip_ == nullptr) {
        return;
    }
    if (!has_active_document() || !document().palette_editing()) {
        palette_mode_chip_->hide();
        return;
    }
    const auto count = static_cast<int>(document().palette_editing()->colors.size());
    QString chip = tr("Palette: %n color(s)", nullptr, count);
    if (!palette_compliant_) {
        chip += tr(" (off-palette)");
    }
    palette_mode_chip_->setText(chip);
    palette_mode_chip_->setToolTip(
        palette_compliant_
            ? tr("Painting is constrained to the document palette. Click to show the Palette panel.")
            : tr("Some layers contain colors outside the palette (filters, layer styles, or text can cause this). "
                 "Use Image > Snap Image to Palette to fix them. Click to show the Palette panel."));
    palette_mode_chip_->show();
}

// Brings the colour panel, an open picker and the exposure field in step with the document,
// showing their HDR parts only at 32 bits. Colours and intensities are passed on at other depths
// too, so the controls are current when they appear.
void MainWindow::refresh_hdr_exposure_control() {
    const bool hdr = has_active_document() && document().color_state().depth == BitDepth::f32;
    // An existing canvas is the source of the colours and intensities. The window's own members
    // stand in for it when there is none; index 0 is the foreground and index 1 the background.
    const QColor foreground = active_canvas_ != nullptr ? active_canvas_->primary_color() : active_foreground_;
    const QColor background = active_canvas_ != nullptr ? active_canvas_->secondary_color() : active_background_;
    const double foreground_stops =
        active_canvas_ != nullptr ? active_canvas_->primary_color_intensity() : active_hdr_intensities_[0];
    const double background_stops =
        active_canvas_ != nullptr ? active_canvas_->secondary_color_intensity() : active_hdr_intensities_[1];
    if (color_panel_ != nullptr) {
        color_panel_->hdr_controls()->set_color(foreground, foreground_stops);
        if (color_panel_->set_hdr_controls_visible(hdr) && panel_column_ != nullptr) {
            panel_column_->refit_panel_height(QStringLiteral("colorDock"));
        }
    }
    if (QDialog* picker = color_window_.data()) {
        if (auto* controls = picker->findChild<HdrColorControls*>()) {
            // One picker window serves both colours, and this property tells which it is editing.
            // Any value other than "foreground", including none, is treated as background.
            const bool for_foreground =
                picker->property("velmor.colorTarget").toString() == QLatin1String("foreground");
            controls->set_color(for_foreground ? foreground : background,
                                for_foreground ? foreground_stops : background_stops);
            // isVisibleTo() tells whether the controls would show if the picker did, so the
            // comparison also holds while the picker itself is hidden. Without a difference
            // nothing is resized.
            if (controls->isVisibleTo(picker) != hdr) {
                controls->setVisible(hdr);
                if (hdr) {
                    // The window only grows: a picker 400 high with a hint of 520 becomes 520,
                    // while one already 600 high stays as the user left it.
                    picker->resize(picker->width(), std::max(picker->height(), picker->sizeHint().height()));
                }
            }
        }
    }
    if (hdr_exposure_field_ != nullptr) {
        hdr_exposure_field_->setVisible(hdr);
        if (hdr) {
            hdr_exposure_field_->setPrefix(tr("Exposure: "));
            // Blocks the field's signals while the document's value is put in. Otherwise the
            // refresh would look like user input to whatever listens for value changes.
            const QSignalBlocker quiet(hdr_exposure_field_);
            hdr_exposure_field_->setValue(document().color_state().display_exposure);
        }
    }
}

// The common path for replacing the whole palette, used for renaming, adding, removing, extracting
// and loading. During palette editing it replaces the live table; otherwise it only stores an
// indexed palette, leaving pixels and canvas alone. An empty list is ignored, so a palette cannot
// be cleared this way.
void MainWindow::set_document_palette(std::vector<RgbColor> colors, const QString& undo_label, const QString& message,
                                      std::vector<std::string> names) {
    if (!has_active_document() || colors.empty()) {
        return;
    }
    if (colors.size() > kMaxPaletteColors) {
        colors.resize(kMaxPaletteColors);
    }
    push_undo_snapshot(undo_label);
    Document& changed = document();
    if (changed.palette_editing()) {
        // Only colours, names and revision are replaced, so the document keeps its alpha
        // threshold. The new revision marks the table as changed.
        DocumentPaletteEditing& editing = *changed.palette_editing();
        editing.colors = std::move(colors);
        editing.names = std::move(names);
        editing.revision = static_cast<std::uint64_t>(next_palette_revision());
        sync_document_indexed_palette(changed);
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        schedule_palette_compliance_check();
    } else {
        // The width is worked out before the braces below move colors away; computed afterwards,
        // it would see an emptied vector.
        const std::uint16_t bits = index_bits_for(colors.size());
        changed.indexed_palette() = DocumentIndexedPalette{std::move(colors), bits, std::move(names)};
    }
    refresh_palette_panel();
    statusBar()->showMessage(message);
}

// Stores one name by sending the whole palette through set_document_palette() with its colours
// unchanged. An index outside the palette is ignored, which covers a missing document as well.
void MainWindow::apply_palette_entry_name(int index, const QString& name) {
    std::vector<RgbColor> colors = displayed_palette_colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return;
    }
    std::vector<std::string> names = displayed_palette_names();
    // An unnamed entry may lie past the end of the list, so the list is padded before the
    // reference below is taken. Resizing later could leave that reference dangling.
    extend_names(names, colors.size());
    std::string utf8 = name.toStdString();
    auto& entry = names[static_cast<std::size_t>(index)];
    // An unchanged name ends here without an undo step. Clearing the name of an entry that has
    // none counts as unchanged, since padded entries are empty strings.
    if (entry == utf8) {
        return;
    }
    entry = std::move(utf8);
    set_document_palette(std::move(colors), tr("Rename palette color"), tr("Palette color name updated"),
                         std::move(names));
}

// Checks the index before prompting, so no dialog opens for an entry that does not exist. A short
// name list simply gives an empty starting text.
void MainWindow::rename_palette_entry(int index) {
    const std::vector<RgbColor> colors = displayed_palette_colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return;
    }
    const std::vector<std::string> names = displayed_palette_names();
    const auto at = static_cast<std::size_t>(index);
    const QString current = at < names.size() ? QString::fromStdString(names[at]) : QString();
    if (const std::optional<QString> name = prompt_palette_color_name(this, current)) {
        apply_palette_entry_name(index, *name);
    }
}

// Changes a single entry in place. With remap during palette editing, pixels of exactly the old
// colour are rewritten too, under the same undo step; in a stored indexed palette only the table
// entry changes.
void MainWindow::apply_palette_entry_color(int index, RgbColor color, bool remap, const QString& undo_label) {
    if (!has_active_document()) {
        return;
    }
    const std::vector<RgbColor> colors = displayed_palette_colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    const RgbColor old_color = colors[at];
    // Setting an entry to the colour it already has would leave an empty undo step, so it ends
    // here.
    if (old_color == color) {
        return;
    }
    Document& changed = document();
    // Smart objects stand in the way only when pixels are to be rewritten. With remap off, or
    // outside palette editing, the entry can still be changed.
    if (remap && changed.palette_editing() && document_contains_smart_objects(changed)) {
        show_status_error(tr("Rasterize Smart Objects before changing palette pixels"));
        return;
    }
    push_undo_snapshot(undo_label);
    if (changed.palette_editing()) {
        DocumentPaletteEditing& editing = *changed.palette_editing();
        editing.colors[at] = color;
        editing.revision = static_cast<std::uint64_t>(next_palette_revision());
        sync_document_indexed_palette(changed);
        // The old colour was copied before the entry was overwritten, as it is needed here to find
        // the pixels to replace.
        if (remap) {
            remap_document_exact_color(changed, old_color, color);
        }
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        refresh_layer_list(false, {});
    } else if (changed.indexed_palette() && at < changed.indexed_palette()->colors.size()) {
        changed.indexed_palette()->colors[at] = color;
    }
    refresh_palette_panel();
    schedule_palette_compliance_check();
}

// Lets the user pick a new colour for one entry, then hands the result to
// apply_palette_entry_color(). Cancelling, or accepting the same colour, changes nothing.
void MainWindow::edit_palette_entry(int index) {
    if (!has_active_document()) {
        return;
    }
    const std::vector<RgbColor> colors = displayed_palette_colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return;
    }
    const RgbColor old_color = colors[static_cast<std::size_t>(index)];
    const bool editing = document().palette_editing().has_value();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("paletteEntryDialog"));
    dialog.setWindowTitle(tr("Edit Palette Color"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* picker = new VelmorColorPicker(QColor(old_color.r, old_color.g, old_color.b), &dialog);
    layout->addWidget(picker);
    auto* remap = new QCheckBox(tr("Remap existing pixels"), &dialog);
    remap->setObjectName(QStringLiteral("paletteRemapCheck"));
    remap->setChecked(true);
    // Outside palette editing the box is hidden but stays checked. That has no effect, because
    // apply_palette_entry_color() looks at remap only while palette_editing() is set.
    remap->setVisible(editing);
    layout->addWidget(remap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const RgbColor chosen = rgb_of(picker->currentColor());
    if (chosen == old_color) {
        return;
    }
    apply_palette_entry_color(index, chosen, remap->isChecked(), tr("Edit palette entry"));
    statusBar()->showMessage(tr("Palette color updated"));
}

// Exchanges two entries with their names. It works in place on whichever palette is displayed,
// with the same precedence as displayed_palette_colors(), and does not touch layer pixels.
void MainWindow::swap_palette_entries(int a, int b) {
    if (!has_active_document() || a == b) {
        return;
    }
    Document& changed = document();
    std::vector<RgbColor>* colors = nullptr;
    std::vector<std::string>* names = nullptr;
    if (changed.palette_editing()) {
        colors = &changed.palette_editing()->colors;
        names = &changed.palette_editing()->names;
    } else if (changed.indexed_palette()) {
        colors = &changed.indexed_palette()->colors;
        names = &changed.indexed_palette()->names;
    } else {
        return;
    }
    const auto count = static_cast<int>(colors->size());
    // The range is checked before the snapshot, so a bad index leaves no undo step. Swapping an
    // entry with itself was ruled out at the top.
    if (a < 0 || a >= count || b < 0 || b >= count) {
        return;
    }
    push_undo_snapshot(tr("Swap palette colors"));
    std::swap((*colors)[static_cast<std::size_t>(a)], (*colors)[static_cast<std::size_t>(b)]);
    // Both indexes must exist in the name list before the swap. With four colours and one name,
    // swapping 0 and 3 pads the list to four, and the name then moves to entry 3.
    extend_names(*names, colors->size());
    std::swap((*names)[static_cast<std::size_t>(a)], (*names)[static_cast<std::size_t>(b)]);
    if (changed.palette_editing()) {
        changed.palette_editing()->revision = static_cast<std::uint64_t>(next_palette_revision());
        sync_document_indexed_palette(changed);
    }
    refresh_palette_panel();
    statusBar()->showMessage(tr("Swapped palette indexes %1 and %2").arg(a).arg(b));
}

void MainWindow::copy_selected_palette_color() {
    if (palette_panel_ == nullptr) {
        return;
    }
    if (const std::optional<RgbColor> color = palette_panel_->selected_color()) {
        const QString copied = hex_name(*color);
        QApplication::clipboard()->setText(copied);
        statusBar()->showMessage(tr("Copied palette color %1").arg(copied));
    }
}

// Takes a colour as text and writes it into the selected entry with remapping on. Nothing happens
// without a selection, and text that is not a colour is reported without touching the document.
void MainWindow::paste_clipboard_color_to_palette() {
    if (palette_panel_ == nullptr || palette_panel_->selected_index() < 0) {
        return;
    }
    const int index = palette_panel_->selected_index();
    QString pasted = QApplication::clipboard()->text().trimmed();
    // The leading # is optional and only one is removed, so "##FF8000" still has seven characters
    // and fails the length test.
    if (pasted.startsWith(u'#')) {
        pasted.remove(0, 1);
    }
    // Exactly six hex digits are accepted: "#FF8000" passes, but the short form "#F80" does not.
    // Colour names are kept out as well, which QColor would otherwise understand. The ASCII test
    // comes first because isxdigit() is defined only for values that fit an unsigned char.
    const bool valid = pasted.size() == 6 && std::all_of(pasted.begin(), pasted.end(), [](QChar c) {
                           return c.unicode() <= 0x7f && std::isxdigit(static_cast<unsigned char>(c.unicode()));
                       });
    if (!valid) {
        show_status_error(tr("The clipboard does not contain a color (expected #RRGGBB)"));
        return;
    }
    const RgbColor color = rgb_of(QColor(u'#' + pasted));
    apply_palette_entry_color(index, color, true, tr("Paste palette color"));
    statusBar()->showMessage(tr("Pasted %1 into palette index %2").arg(hex_name(color)).arg(index));
}

// Appends the foreground colour to the displayed palette. If the document has none, the list
// starts empty and set_document_palette() stores a new indexed palette with this one colour.
void MainWindow::add_palette_entry_from_foreground() {
    if (!has_active_document() || active_canvas_ == nullptr) {
        return;
    }
    const RgbColor color = rgb_of(active_canvas_->primary_color());
    std::vector<RgbColor> colors = displayed_palette_colors();
    // Duplicates are tested before the limit, so with a full palette a colour it already holds is
    // reported as present and not as an overflow.
    if (std::find(colors.begin(), colors.end(), color) != colors.end()) {
        statusBar()->showMessage(tr("The foreground color is already in the palette"));
        return;
    }
    if (colors.size() >= kMaxPaletteColors) {
        show_status_error(tr("The palette is full (256 colors)"));
        return;
    }
    colors.push_back(color);
    std::vector<std::string> names = displayed_palette_names();
    // Padding also gives the new colour its own empty name, so the lists have equal length when
    // stored.
    extend_names(names, colors.size());
    set_document_palette(std::move(colors), tr("Add palette color"), tr("Added the foreground color to the palette"),
                         std::move(names));
}

// Removes an entry and its name from copies of the lists, then stores them as a whole. Later
// entries move down by one index.
void MainWindow::remove_palette_entry(int index) {
    if (!has_active_document()) {
        return;
    }
    std::vector<RgbColor> colors = displayed_palette_colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return;
    }
    // The last colour is refused here with a message; set_document_palette() would ignore the
    // resulting empty list without saying anything.
    if (colors.size() == 1) {
        show_status_error(tr("A palette needs at least one color"));
        return;
    }
    std::vector<std::string> names = displayed_palette_names();
    // The name list is padded before erasing, since erasing at an index past its end is undefined.
    // With four colours and one name, removing index 2 needs three names at least.
    extend_names(names, colors.size());
    colors.erase(colors.begin() + index);
    names.erase(names.begin() + index);
    set_document_palette(std::move(colors), tr("Remove palette color"), tr("Removed the palette color"),
                         std::move(names));
}

// Builds a palette from the colours of the flattened image, so it reflects what the layers look
// like together and not each layer's own pixels. Too many colours end the command before anything
// is changed.
void MainWindow::extract_palette_from_image() {
    if (!has_active_document()) {
        return;
    }
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document(), nullptr);
    const std::optional<Palette> exact = exact_palette_from_pixels(flat, kMaxPaletteColors, 0);
    if (!exact) {
        show_status_error(
            tr("The image has more than 256 colors. Use Image > Mode > Indexed (Palette) to optimize it down."));
        return;
    }
    std::vector<std::string> names;
    names.reserve(exact->colors.size());
    // The names are gathered before the palette is replaced, while document() still has its
    // previous one. They are added in colour order, so the indexes of both lists agree.
    for (const RgbColor& color : exact->colors) {
        names.emplace_back(palette_color_name(document(), color));
    }
    const auto count = static_cast<int>(exact->colors.size());
    set_document_palette(exact->colors, tr("Extract palette"),
                         tr("Extracted %n color(s) from the image", nullptr, count), std::move(names));
}

// A cancelled or failed prompt gives no value and changes nothing. The file's list goes through
// set_document_palette(), so it is cut to 256 colours and ignored when empty or when no document
// is open.
void MainWindow::load_palette_from_file() {
    if (std::optional<LoadedPaletteFile> loaded = prompt_load_palette_file(this)) {
        set_document_palette(std::move(loaded->colors), tr("Load palette"),
                             tr("Loaded palette %1").arg(loaded->file_name), std::move(loaded->names));
    }
}

// Needs no separate document test, as displayed_palette_colors() is empty without one. The success
// message appears only when the prompt returns a name.
void MainWindow::save_palette_to_file() {
    const std::vector<RgbColor> colors = displayed_palette_colors();
    if (colors.empty()) {
        return;
    }
    if (const std::optional<QString> saved = prompt_save_palette_file(this, colors, displayed_palette_names())) {
        statusBar()->showMessage(tr("Saved palette %1").arg(*saved));
    }
}

}  // namespace velmor::ui
