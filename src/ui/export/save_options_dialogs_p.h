#pragma once

// What the per-format option pages share: the export section's widgets, the
// dialog chrome, the buttons and sizing every page ends with, and the pages
// themselves, each a dialog run for one call. GUI thread.

#include <QSize>
#include <QString>

#include <optional>

#include "ui/export/image_save_options.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace velmor {
class Document;
}

namespace velmor::ui {

class UnitIntSpinBox;

namespace save_options {

struct ExportSectionWidgets {
    QWidget* transform_section = nullptr;
    QCheckBox* resize_check = nullptr;
    UnitIntSpinBox* resize_width_spin = nullptr;
    UnitIntSpinBox* resize_height_spin = nullptr;
    QDoubleSpinBox* resize_percent_spin = nullptr;
    QComboBox* scale_combo = nullptr;
    QRadioButton* keep_transparent_radio = nullptr;
    QRadioButton* fill_transparent_radio = nullptr;
    QPushButton* background_swatch = nullptr;
    QCheckBox* trim_check = nullptr;
    QCheckBox* reveal_check = nullptr;
    QComboBox* metadata_combo = nullptr;
    QComboBox* color_combo = nullptr;
    QString color_settings_key;
    QCheckBox* black_ink_only_check = nullptr;
    QString black_ink_only_settings_key;
    bool resize_available = false;
    bool remember_fill = true;
};

// What the prompt was asked, handed to the page it dispatches to.
struct PageRequest {
    QWidget* parent = nullptr;
    QString extension;
    bool show_export_section = false;
    QSize canvas_size;
    const Document* document = nullptr;
};

[[nodiscard]] QString tr(const char* text);
QLabel* add_export_hint(QVBoxLayout* layout, QWidget* parent, const QString& text, const QString& object_name);
// A form with the pages' margins and spacings, appended to the content.
[[nodiscard]] QFormLayout* add_page_form(QVBoxLayout* content);

QVBoxLayout* create_options_dialog_chrome(QDialog& dialog, const QString& title);
QDialogButtonBox* add_dialog_buttons(QVBoxLayout* content, QDialog& dialog);
void finish_export_dialog_size(QDialog& dialog);
[[nodiscard]] std::optional<ExportSectionWidgets> finish_options_dialog(QVBoxLayout* content, QDialog& dialog,
                                                                        bool show_export_section,
                                                                        const QString& extension, QSize canvas_size,
                                                                        QDialogButtonBox** button_box);
void apply_export_section(ImageSaveOptions& options, const ExportSectionWidgets& widgets);

// The JPEG, WebP, JPEG XL, JPEG 2000, AVIF and JPEG XR pages; empty for other extensions.
[[nodiscard]] std::optional<std::optional<ImageSaveOptions>> run_photo_page(const PageRequest& request,
                                                                            ImageSaveOptions& options);
[[nodiscard]] std::optional<ImageSaveOptions> run_icon_page(const PageRequest& request, ImageSaveOptions options);
[[nodiscard]] std::optional<ImageSaveOptions> run_bmp_page(const PageRequest& request, ImageSaveOptions options);
// A check box and a word-wrapped note added to a page's content, named for
// the tests and the answerer.
QCheckBox* add_check(QVBoxLayout* content, QDialog& dialog, const QString& text, const char* name, bool checked,
                     const QString& tooltip = QString());
QLabel* add_note(QVBoxLayout* content, QDialog& dialog, const QString& text, const char* name);

[[nodiscard]] std::optional<ImageSaveOptions> run_vntex_page(const PageRequest& request, ImageSaveOptions options);
[[nodiscard]] std::optional<ImageSaveOptions> run_dds_page(const PageRequest& request, ImageSaveOptions options);
[[nodiscard]] std::optional<ImageSaveOptions> run_pdf_page(const PageRequest& request, ImageSaveOptions options);

// "Uncompressed", "BC1 / DXT1" … "BC7"; "Automatic" for anything else.
[[nodiscard]] QString dds_compression_short_name(dds::Compression compression);
// Every level of the document encoded and decoded again, in a modal window
// over the options page; a failure is reported there and opens nothing.
void show_dds_mipmap_preview(QDialog& parent, const Document& document, dds::Compression compression,
                             bool mipmaps_written);

}  // namespace save_options
}  // namespace velmor::ui
