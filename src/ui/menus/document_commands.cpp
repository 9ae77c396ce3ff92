/*
 * Builds new documents from plain settings, the clipboard or the New Document dialog, and passes
 * each to open_new_document, which creates the session and refreshes the window. Layers and pixels
 * are put together in a local Document first, so running out of memory there leaves the open
 * sessions as they were. The two metadata commands run a dialog, check that the same session is
 * still active, take an undo snapshot and only then write. A last method sizes the window from a
 * size in device pixels.
 */
#include "ui/menus/document_commands.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "formats/metadata/metadata_removal.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/new_document_dialog.h"
#include "ui/file_info/file_info_dialog.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_events.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr int kCreatedMessageMs = 5000;
constexpr double kMinimumDocumentPpi = 1.0;
constexpr double kMaximumDocumentPpi = 9999.0;

[[nodiscard]] QString next_untitled_name(const MainWindow& window) {
    // Counts the open sessions instead of keeping a counter: with two open the next name is
    // "Untitled-3". Names can repeat, since closing "Untitled-1" of three leads to "Untitled-3"
    // again.
    return MainWindow::tr("Untitled-%1").arg(static_cast<qulonglong>(window.session_store().size() + 1));
}

[[nodiscard]] QString new_document_label() {
    return MainWindow::tr("New document");
}

// The document reset_document opens, before any session holds it.
[[nodiscard]] Document plain_new_document(int width, int height, const QColor& background, double ppi,
                                          bool add_empty_layer) {
    Document document(width, height, PixelFormat::rgb8());
    // Zero, negative, infinite and NaN values leave the document's own resolution in place. Others
    // are clamped, so 0.2 becomes 1 and 20000 becomes 9999.
    if (std::isfinite(ppi) && ppi > 0.0) {
        const double resolution = std::clamp(ppi, kMinimumDocumentPpi, kMaximumDocumentPpi);
        document.print_settings().horizontal_resolution = resolution;
        document.print_settings().vertical_resolution = resolution;
    }
    // Any alpha above 0 counts as opaque: a background with alpha 128 still gets an RGB layer
    // without an alpha channel. Only alpha 0 gives an RGBA layer whose transparent pixels stay
    // unlocked.
    const bool opaque = background.alpha() > 0;
    const PixelFormat format = opaque ? PixelFormat::rgb8() : PixelFormat::rgba8();
    Layer* layer = document.add_pixel_layer("Background", make_solid_pixels(width, height, background, format));
    set_layer_locks_position(*layer, true);
    set_layer_locks_transparent_pixels(*layer, opaque);
    // The id is taken before the next layer is added, and `layer` is not used after that, since
    // adding may move the stored layers.
    std::uint64_t active = layer->id();
    if (add_empty_layer) {
        active = document.add_pixel_layer(MainWindow::tr("Paint Layer").toStdString(),
                                          PixelBuffer(width, height, PixelFormat::rgba8()))
                     ->id();
    }
    document.set_active_layer(active);
    return document;
}

// Replaces every layer by one artboard the size of the canvas holding an
// empty, active "Layer 1".
void make_single_artboard(Document& document, const QColor& background) {
    // The order of the tests matters: fully transparent white has to end as transparent. QColor
    // compares alpha as well, so half-transparent white matches neither white nor black and stays
    // `other`.
    ArtboardBackground kind = ArtboardBackground::other;
    if (background.alpha() == 0) {
        kind = ArtboardBackground::transparent;
    } else if (background == QColor(Qt::white)) {
        kind = ArtboardBackground::white;
    } else if (background == QColor(Qt::black)) {
        kind = ArtboardBackground::black;
    }
    // Cleared before next_artboard_name runs, so the name is chosen for a document without layers.
    document.layers().clear();
    const RgbColor colour{static_cast<std::uint8_t>(background.red()), static_cast<std::uint8_t>(background.green()),
                          static_cast<std::uint8_t>(background.blue())};
    const std::uint64_t board_id = document.allocate_layer_id();
    Layer board = make_artboard_group(board_id, next_artboard_name(document),
                                      Rect{0, 0, document.width(), document.height()}, kind, colour);
    const std::uint64_t layer_id = document.allocate_layer_id();
    board.add_child(Layer(layer_id, MainWindow::tr("Layer 1").toStdString(),
                          PixelBuffer(document.width(), document.height(), PixelFormat::rgba8())));
    // The child is added before the board is moved into the document. Its id was kept in a local,
    // because `board` must not be read after the move.
    document.layers().push_back(std::move(board));
    DocumentArtboardSettings settings;
    // The stored default is white whatever background the first artboard got.
    settings.default_background_color = RgbColor{255, 255, 255};
    settings.default_background_type = static_cast<std::uint8_t>(ArtboardBackground::white);
    document.metadata().artboard_settings = settings;
    document.set_active_layer(layer_id);
}

void show_not_enough_memory(MainWindow& window) {
    window.show_status_error(MainWindow::tr("Not enough memory for a document of this size."));
}

// Opens the document, refreshes what shows the layers and history, and says so.
void open_new_document(MainWindow& window, Document document, const QString& name, const QString& history_label,
                       bool modified) {
    // Size and title are worked out before the document is moved into the session; afterwards the
    // local no longer holds it.
    const int width = document.width();
    const int height = document.height();
    const QString title = name.isEmpty() ? next_untitled_name(window) : name;
    window.add_document_session(std::move(document), title, QString(), history_label,
                                MainWindow::SessionActivation::activate, {});
    // Passed as true for clipboard documents, whose pixels came from no file, and as false for
    // blank ones.
    if (modified && window.has_active_document()) {
        window.mark_session_modified(window.session());
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    window.update_undo_redo_actions();
    window.statusBar()->showMessage(MainWindow::tr("Created %1 x %2 document").arg(width).arg(height),
                                    kCreatedMessageMs);
}

}  // namespace

void reset_document(MainWindow& window, int width, int height, const QColor& background,
                    const QString& history_label, double ppi, const QString& name,
                    std::optional<bool> add_empty_layer) {
    // A caller's explicit choice wins over the saved preference, and without either an empty layer
    // is added.
    const bool empty_layer =
        add_empty_layer.value_or(app_settings().value(QStringLiteral("newDocument/addEmptyLayer"), true).toBool());
    Document document;
    // A size too large for memory can surface as a failed allocation or as a container length
    // error, so both get the same message. The session is created after the try block, so nothing
    // has to be undone.
    try {
        document = plain_new_document(width, height, background, ppi, empty_layer);
    } catch (const std::bad_alloc&) {
        show_not_enough_memory(window);
        return;
    } catch (const std::length_error&) {
        show_not_enough_memory(window);
        return;
    }
    open_new_document(window, std::move(document), name, history_label, false);
}

void MainWindow::open_clipboard_document() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // A missing clipboard turns into a null image, which create_clipboard_document reports like a
    // clipboard without an image.
    const QImage image = clipboard != nullptr ? clipboard->image(QClipboard::Clipboard) : QImage();
    create_clipboard_document(image, new_document_label(), QString());
}

void MainWindow::create_clipboard_document(const QImage& image, const QString& label, const QString& name) {
    if (image.isNull()) {
        show_status_error(tr("Clipboard does not contain an image"));
        return;
    }
    // Checked before the conversion, so an image that is too large is refused before its pixels
    // are allocated.
    if (const QString refused = clipboard_image_size_error(image.width(), image.height(), PixelFormat::rgba8());
        !refused.isEmpty()) {
        show_status_error(refused);
        return;
    }
    Document document;
    try {
        // The document takes its size from the converted buffer, which is why it is created before
        // the buffer is moved into the layer.
        PixelBuffer pixels = pixels_from_image_at_depth(image, BitDepth::u8);
        document = Document(pixels.width(), pixels.height(), PixelFormat::rgba8());
        document.print_settings().horizontal_resolution = 72.0;
        document.print_settings().vertical_resolution = 72.0;
        const std::uint64_t id = document.add_pixel_layer(tr("Clipboard Image").toStdString(), std::move(pixels))->id();
        document.set_active_layer(id);
    } catch (const std::bad_alloc&) {
        show_not_enough_memory(*this);
        return;
    } catch (const std::length_error&) {
        show_not_enough_memory(*this);
        return;
    }
    open_new_document(*this, std::move(document), name, label, true);
    if (CanvasWidget* canvas = active_canvas()) {
        canvas->fit_to_view_without_enlarging();
    }
}

void MainWindow::create_new_document() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const std::optional<NewDocumentSettings> settings = request_new_document_settings(this, next_untitled_name(*this));
    if (!settings) {
        return;
    }
    // This path uses only the image and the name from the dialog. Size, background, resolution,
    // artboard and depth settings are not applied.
    if (settings->from_clipboard) {
        create_clipboard_document(settings->clipboard_image, new_document_label(), settings->name);
        return;
    }
    const int width = settings->size.width();
    const int height = settings->size.height();
    Document document;
    try {
        document = plain_new_document(width, height, settings->background, settings->ppi, settings->add_empty_layer);
        // Replaces the layers built just above, so add_empty_layer has no effect on an artboard
        // document.
        if (settings->artboards) {
            make_single_artboard(document, settings->background);
        }
        // Comes last so that the artboard's layer is converted too, and stays inside the try
        // because deeper pixels need more memory. Any value other than 16 or 32 keeps 8 bits.
        if (settings->bits == 16 || settings->bits == 32) {
            convert_document_depth(document, settings->bits == 16 ? BitDepth::u16 : BitDepth::f32);
        }
    } catch (const std::bad_alloc&) {
        show_not_enough_memory(*this);
        return;
    } catch (const std::length_error&) {
        show_not_enough_memory(*this);
        return;
    }
    open_new_document(*this, std::move(document), settings->name, new_document_label(), false);
    fire_theme_event(ThemeSoundEvent::DocumentNew, {});
    if (!has_active_document()) {
        return;
    }
    refresh_document_info();
    refresh_bit_depth_actions();
    // The proof belongs to the session and can be set only once the document is open. A refusal is
    // shown, and the document stays open without being rolled back.
    if (settings->cmyk_proof) {
        const QString refusal = set_session_cmyk_proof(session(), true);
        if (!refusal.isEmpty()) {
            show_status_error(refusal);
        }
    }
    if (CanvasWidget* canvas = active_canvas()) {
        canvas->fit_to_view_without_enlarging();
    }
}

void MainWindow::show_file_info_dialog(bool watermarks_page) {
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    // Remembered because the dialog runs events: by the time it closes, another document may be
    // active, and the edited info must not be written into that one.
    const std::int64_t session_id = session().id;
    // No watermark models can be downloaded in this build: no callback.
    FileInfoWatermarkSupport watermarks;
    watermarks.open_watermarks = watermarks_page;
    std::optional<FileInfoEditResult> result =
        request_file_info_edit(this, document(), session().file_path, watermarks);
    if (!result || !has_active_document() || session().id != session_id) {
        return;
    }
    // Taken before both writes, so a single undo brings back the file info and a dropped colour
    // profile together.
    push_undo_snapshot(tr("File Info"));
    document().file_info() = std::move(result->file_info);
    if (result->drop_color_profile) {
        document().color_state().icc_profile.clear();
    }
    refresh_document_info();
    statusBar()->showMessage(tr("File info updated; it is written the next time you save."));
}

void MainWindow::strip_all_metadata() {
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    const std::int64_t session_id = session().id;
    // Three outcomes: empty means cancelled, true keeps the colour profile, false drops it. The
    // test below asks whether there is an answer, not what it is, so false still goes on to strip.
    const std::optional<bool> keep_profile = confirm_strip_metadata(this);
    if (!keep_profile || !has_active_document() || session().id != session_id) {
        return;
    }
    push_undo_snapshot(tr("Strip metadata"));
    metadata::strip_metadata(document(), *keep_profile);
    refresh_document_info();
    statusBar()->showMessage(tr("Metadata removed; the file changes the next time you save."));
}

void MainWindow::set_window_screen_size(QSize size) {
    if (!size.isValid()) {
        return;
    }
    if (isMaximized() || isFullScreen()) {
        showNormal();
    }
    // Converts device pixels to the logical units that resize takes: at a ratio of 1.5, 1920 x
    // 1080 becomes 1280 x 720. Each side is rounded to the nearest whole unit, and a ratio that is
    // not positive counts as 1.
    const double ratio = devicePixelRatioF() > 0.0 ? devicePixelRatioF() : 1.0;
    const auto side = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    resize(side(size.width()), side(size.height()));
}

}  // namespace velmor::ui
