#include "ui/menus/document_commands.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "formats/metadata/metadata_removal.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/file_info/file_info_dialog.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// New documents stay within what one layer of 8-bit RGBA may hold here.
constexpr int kNewDocumentMaximumSide = 30000;
constexpr int kCreatedMessageMs = 5000;

[[nodiscard]] QString next_untitled_name(const MainWindow& window) {
    return MainWindow::tr("Untitled-%1").arg(static_cast<qulonglong>(window.session_store().size() + 1));
}

// A document of the size with its Background in the colour (RGB and locked
// for position and transparent pixels when opaque, transparent RGBA locked
// for position when its alpha is 0) and, when asked, an empty "Paint Layer"
// above it, which is then the active layer.
[[nodiscard]] Document new_document_with_background(int width, int height, const QColor& background,
                                                    bool add_empty_layer) {
    Document document(width, height, PixelFormat::rgb8());
    const bool opaque = background.alpha() > 0;
    PixelBuffer pixels(width, height, opaque ? PixelFormat::rgb8() : PixelFormat::rgba8());
    if (opaque && background.red() == background.green() && background.green() == background.blue()) {
        pixels.clear(static_cast<std::uint8_t>(background.red()));
    } else if (opaque) {
        const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(background.red()),
                                                 static_cast<std::uint8_t>(background.green()),
                                                 static_cast<std::uint8_t>(background.blue())};
        std::uint8_t* bytes = pixels.data().data();
        for (std::size_t i = 0; i < pixels.byte_size(); i += colour.size()) {
            std::memcpy(bytes + i, colour.data(), colour.size());
        }
    }
    Layer* layer = document.add_pixel_layer("Background", std::move(pixels));
    set_layer_locks_position(*layer, true);
    set_layer_locks_transparent_pixels(*layer, opaque);
    std::uint64_t active = layer->id();
    if (add_empty_layer) {
        active = document.add_pixel_layer(MainWindow::tr("Paint Layer").toStdString(),
                                          PixelBuffer(width, height, PixelFormat::rgba8()))
                     ->id();
    }
    document.set_active_layer(active);
    return document;
}

}  // namespace

bool clipboard_offers_image() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasImage();
}

void MainWindow::open_clipboard_document() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard != nullptr ? clipboard->image(QClipboard::Clipboard) : QImage();
    create_clipboard_document(image, tr("New document"), QString());
}

void MainWindow::create_clipboard_document(const QImage& image, const QString& label, const QString& name) {
    if (image.isNull()) {
        show_status_error(tr("Clipboard does not contain an image"));
        return;
    }
    Document document = document_from_qimage(image, tr("Layer 1").toStdString());
    const int width = document.width();
    const int height = document.height();
    const QString title = name.isEmpty() ? next_untitled_name(*this) : name;
    add_document_session(std::move(document), title, QString(), label, SessionActivation::activate, {});
    statusBar()->showMessage(tr("Created %1 x %2 document").arg(width).arg(height));
}

void MainWindow::create_new_document() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("newDocumentDialog"));
    dialog.setWindowTitle(tr("New Document"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(next_untitled_name(*this), &dialog);
    name->setObjectName(QStringLiteral("newDocumentNameEdit"));
    auto* width = new QSpinBox(&dialog);
    width->setObjectName(QStringLiteral("newDocumentWidthSpin"));
    auto* height = new QSpinBox(&dialog);
    height->setObjectName(QStringLiteral("newDocumentHeightSpin"));
    for (QSpinBox* side : {width, height}) {
        side->setRange(1, kNewDocumentMaximumSide);
        side->setSuffix(tr(" px"));
    }
    width->setValue(1920);
    height->setValue(1080);
    auto* background = new QComboBox(&dialog);
    background->setObjectName(QStringLiteral("newDocumentBackgroundCombo"));
    background->addItem(tr("White"), QColor(Qt::white));
    background->addItem(tr("Black"), QColor(Qt::black));
    background->addItem(tr("Transparent"), QColor(0, 0, 0, 0));
    auto* empty_layer = new QCheckBox(tr("Empty layer above Background"), &dialog);
    empty_layer->setObjectName(QStringLiteral("newDocumentEmptyLayerCheck"));
    empty_layer->setToolTip(tr("Add an empty layer above the Background. The default comes from Preferences; "
                               "changing it here affects only this document."));
    empty_layer->setChecked(app_settings().value(QStringLiteral("newDocument/addEmptyLayer"), true).toBool());
    form->addRow(tr("Name:"), name);
    form->addRow(tr("Width:"), width);
    form->addRow(tr("Height:"), height);
    form->addRow(tr("Background:"), background);
    form->addRow(QString(), empty_layer);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const QString title = name->text().trimmed().isEmpty() ? next_untitled_name(*this) : name->text().trimmed();
    Document document;
    try {
        document = new_document_with_background(width->value(), height->value(),
                                                background->currentData().value<QColor>(), empty_layer->isChecked());
    } catch (const std::bad_alloc&) {
        show_status_error(tr("Not enough memory for a document of this size."));
        return;
    } catch (const std::length_error&) {
        show_status_error(tr("Not enough memory for a document of this size."));
        return;
    }
    const int created_width = width->value();
    const int created_height = height->value();
    add_document_session(std::move(document), title, QString(), tr("New document"), SessionActivation::activate,
                         {});
    statusBar()->showMessage(tr("Created %1 x %2 document").arg(created_width).arg(created_height),
                             kCreatedMessageMs);
}

void MainWindow::show_file_info_dialog(bool watermarks_page) {
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    const std::int64_t session_id = session().id;
    // No watermark models can be downloaded in this build: no callback.
    FileInfoWatermarkSupport watermarks;
    watermarks.open_watermarks = watermarks_page;
    std::optional<FileInfoEditResult> result =
        request_file_info_edit(this, document(), session().file_path, watermarks);
    if (!result || !has_active_document() || session().id != session_id) {
        return;
    }
    push_undo_snapshot(tr("File Info"));
    document().file_info() = std::move(result->file_info);
    if (result->drop_color_profile) {
        document().color_state().icc_profile.clear();
    }
    refresh_document_info();
    statusBar()->showMessage(tr("File info updated; it is written the next time you save."));
}

void MainWindow::strip_all_metadata() {
    if (!has_active_document()) {
        return;
    }
    const std::int64_t session_id = session().id;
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
    const double ratio = devicePixelRatioF() > 0.0 ? devicePixelRatioF() : 1.0;
    const auto side = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    resize(side(size.width()), side(size.height()));
}

}  // namespace velmor::ui
