// The texture pages of the per-format prompt: the Vantor texture's encoding,
// JPEG quality, power-of-two policy and container, and the DDS block
// compression and mipmaps with the button of the mipmap preview.

#include <QBoxLayout>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "formats/dds/dds_writer.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/export/save_options_dialogs_p.h"

namespace velmor::ui::save_options {

namespace {

// Combo items carry a stable key as data next to their translated text. findData returns -1 for a
// key that is not in the list, and the max with 0 turns that into the first entry, since index -1
// would leave the combo blank. The first item added is therefore the fallback.
void select_data(QComboBox& combo, const QString& data) { combo.setCurrentIndex(std::max(combo.findData(data), 0)); }


}  // namespace

// Names the block format for the Automatic entry in run_dds_page. Format names stay untranslated,
// and any value without its own case, automatic among them, falls to the default.
QString dds_compression_short_name(dds::Compression compression) {
    switch (compression) {
    case dds::Compression::uncompressed: return tr("Uncompressed");
    case dds::Compression::bc1: return QStringLiteral("BC1 / DXT1");
    case dds::Compression::bc3: return QStringLiteral("BC3 / DXT5");
    case dds::Compression::bc4: return QStringLiteral("BC4 / ATI1");
    case dds::Compression::bc5: return QStringLiteral("BC5 / ATI2");
    case dds::Compression::bc7: return QStringLiteral("BC7");
    default: return tr("Automatic");
    }
}

// The page works on its own copy of the options: cancelling returns nullopt and the caller's
// settings stay as they were. The dialog lives on the stack and owns the widgets created here, so
// their values must be read before the function returns.
std::optional<ImageSaveOptions> run_vntex_page(const PageRequest& request, ImageSaveOptions options) {
    QDialog dialog(request.parent);
    dialog.setObjectName(QStringLiteral("vntexSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("Vantor Texture Options"));
    dialog.resize(440, 360);
    QFormLayout* form = add_page_form(content);

    auto* encoding = new QComboBox(&dialog);
    encoding->setObjectName(QStringLiteral("vntexEncodingCombo"));
    encoding->addItem(tr("Lossless (8 bits per channel)"), vntex_encoding_key(vntex::Encoding::rgba8));
    encoding->addItem(tr("16-bit (RGBA 4444, or RGB 565 without alpha)"),
                      vntex_encoding_key(vntex::Encoding::rgba4444));
    encoding->addItem(tr("JPEG (smaller, no alpha)"), vntex_encoding_key(vntex::Encoding::jpeg));
    // Runs after all entries are added, because the lookup only finds what is already there. An
    // encoding without an entry shows as the first one, lossless.
    select_data(*encoding, vntex_encoding_key(options.vntex_encoding));
    form->addRow(tr("Encoding:"), encoding);

    auto* quality_row = new QWidget(&dialog);
    auto* quality_layout = new QHBoxLayout(quality_row);
    quality_layout->setContentsMargins(0, 0, 0, 0);
    quality_layout->setSpacing(8);
    auto* slider = new QSlider(Qt::Horizontal, quality_row);
    slider->setObjectName(QStringLiteral("vntexJpegQualitySlider"));
    slider->setRange(1, 100);
    slider->setMinimumWidth(160);
    auto* quality = new QSpinBox(quality_row);
    quality->setObjectName(QStringLiteral("vntexJpegQualitySpin"));
    quality->setRange(1, 100);
    quality->setSuffix(percent_suffix());
    configure_dialog_spinbox(quality, 88);
    // Both widgets start from one number inside their range: a stored 0 shows as 1, and 150 shows
    // as 100. Accepting the dialog then stores the clamped number.
    const int shown = std::clamp(options.vntex_jpeg_quality, 1, 100);
    slider->setValue(shown);
    quality->setValue(shown);
    // Slider and spin box drive each other without looping, because valueChanged fires only on a
    // real change. Moving the slider to 80 sets the spin box to 80, which sets the slider to the
    // 80 it already has, and there it stops.
    QObject::connect(slider, &QSlider::valueChanged, quality, &QSpinBox::setValue);
    QObject::connect(quality, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    quality_layout->addWidget(slider, 1);
    quality_layout->addWidget(quality);
    form->addRow(tr("JPEG quality:"), quality_row);

    auto* power = new QComboBox(&dialog);
    power->setObjectName(QStringLiteral("vntexPowerOfTwoCombo"));
    power->addItem(tr("Pad to a power of two"), vntex_power_of_two_key(vntex::PowerOfTwo::pad));
    power->addItem(tr("Stretch to a power of two"), vntex_power_of_two_key(vntex::PowerOfTwo::stretch));
    power->addItem(tr("Keep the exact size"), vntex_power_of_two_key(vntex::PowerOfTwo::none));
    select_data(*power, vntex_power_of_two_key(options.vntex_power_of_two));
    form->addRow(tr("Texture size:"), power);

    QCheckBox* square =
        add_check(content, dialog, tr("Force a square texture"), "vntexForceSquareCheck", options.vntex_force_square);
    QCheckBox* alpha = add_check(content, dialog, tr("Keep the alpha channel even when the image is opaque"),
                                 "vntexForceAlphaCheck", options.vntex_force_alpha);
    QCheckBox* compress = add_check(content, dialog, tr("Compress (VNPACK zlib container)"), "vntexCompressCheck",
                                    options.vntex_compress);
    add_note(content, dialog,
             tr("The texture is padded to a power of two and its true size is recorded in the header, so it opens "
                "again at the true size. JPEG applies only to images without transparency (VNPack's rule): a "
                "transparent image is written lossless instead."),
             "vntexSaveNote");

    // The result is optional, so the section is applied after acceptance only if it holds a value.
    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, request.show_export_section, request.extension, request.canvas_size, nullptr);
    const QString jpeg = vntex_encoding_key(vntex::Encoding::jpeg);
    // Disabling the row widget disables the slider and the spin box together. The lambda holds
    // copies of the pointers and the key, so the connection below can keep its own copy of it.
    const auto follow = [encoding, quality_row, jpeg] {
        quality_row->setEnabled(encoding->currentData().toString() == jpeg);
    };
    // The first call is made by hand: the stored encoding was selected before the signal was
    // connected, so nothing else would set the row's initial state.
    follow();
    QObject::connect(encoding, &QComboBox::currentIndexChanged, &dialog, [follow](int) { follow(); });
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    options.vntex_encoding = vntex_encoding_from_key(encoding->currentData().toString(), options.vntex_encoding);
    options.vntex_power_of_two =
        vntex_power_of_two_from_key(power->currentData().toString(), options.vntex_power_of_two);
    // The quality is stored even when the encoding is not JPEG and the row is disabled, so the
    // number is kept for a later switch to JPEG.
    options.vntex_jpeg_quality = quality->value();
    options.vntex_force_square = square->isChecked();
    options.vntex_force_alpha = alpha->isChecked();
    options.vntex_compress = compress->isChecked();
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return options;
}

// Follows the same pattern as run_vntex_page, with a copy of the options that is returned only on
// acceptance. The opened file's shape decides how the two Automatic entries are worded.
std::optional<ImageSaveOptions> run_dds_page(const PageRequest& request, ImageSaveOptions options) {
    QDialog dialog(request.parent);
    dialog.setObjectName(QStringLiteral("ddsSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("DDS Texture Options"));
    dialog.resize(460, 300);
    QFormLayout* form = add_page_form(content);
    const dds::SourceShape& shape = options.dds_source_shape;

    auto* compression = new QComboBox(&dialog);
    compression->setObjectName(QStringLiteral("ddsCompressionCombo"));
    // With a known source format the entry names it: a file opened as bc3 gives "Automatic (BC3 /
    // DXT5, as the opened file)". Without one it states the general rule instead.
    const QString automatic =
        shape.compression.has_value()
            ? tr("Automatic (%1, as the opened file)").arg(dds_compression_short_name(*shape.compression))
            : tr("Automatic (BC1 when opaque, BC3 with transparency)");
    compression->addItem(automatic, dds_compression_key(dds::Compression::automatic));
    struct Item {
        dds::Compression value;
        const char* text;
    };
    // The macro only marks the texts for extraction and leaves plain literals in the table.
    // Because the table is static, translating here would freeze the language of the first call;
    // tr in the loop below runs each time the dialog is built.
    static const Item items[] = {
        {dds::Compression::uncompressed, QT_TRANSLATE_NOOP("QObject", "Uncompressed 32-bit (A8R8G8B8, lossless)")},
        {dds::Compression::bc1, QT_TRANSLATE_NOOP("QObject", "BC1 / DXT1 (smallest, 1-bit transparency)")},
        {dds::Compression::bc3, QT_TRANSLATE_NOOP("QObject", "BC3 / DXT5 (compressed, full transparency)")},
        {dds::Compression::bc7, QT_TRANSLATE_NOOP("QObject", "BC7 (best quality, full transparency, DX10 header)")},
        {dds::Compression::bc4, QT_TRANSLATE_NOOP("QObject", "BC4 / ATI1 (grayscale, one channel)")},
        {dds::Compression::bc5, QT_TRANSLATE_NOOP("QObject", "BC5 / ATI2 (red and green channels, normal maps)")},
    };
    for (const Item& item : items) {
        compression->addItem(tr(item.text), dds_compression_key(item.value));
    }
    select_data(*compression, dds_compression_key(options.dds_compression));
    form->addRow(tr("Compression:"), compression);

    auto* mipmaps_row = new QHBoxLayout();
    mipmaps_row->setContentsMargins(0, 0, 0, 0);
    mipmaps_row->setSpacing(8);
    auto* mipmaps = new QComboBox(&dialog);
    mipmaps->setObjectName(QStringLiteral("ddsMipmapsCombo"));
    // had_mipmaps has three states: unset, true and false. The has_value test must come first, as
    // the second condition dereferences it.
    mipmaps->addItem(!shape.had_mipmaps.has_value() ? tr("Automatic (generate mipmaps)")
                     : *shape.had_mipmaps          ? tr("Automatic (generate, as the opened file)")
                                                   : tr("Automatic (none, as the opened file)"),
                     dds_mipmap_choice_key(dds::MipmapChoice::automatic));
    mipmaps->addItem(tr("Generate mipmaps"), dds_mipmap_choice_key(dds::MipmapChoice::on));
    mipmaps->addItem(tr("No mipmaps"), dds_mipmap_choice_key(dds::MipmapChoice::off));
    select_data(*mipmaps, dds_mipmap_choice_key(options.dds_mipmap_mode));
    auto* preview = new QPushButton(tr("Preview Mipmaps..."), &dialog);
    preview->setObjectName(QStringLiteral("ddsMipmapPreviewButton"));
    preview->setToolTip(
        tr("Shows every mip level encoded with the chosen compression, decoded the way a game will sample it."));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press the
    // preview.
    preview->setAutoDefault(false);
    // Without a document there is nothing to encode, so the button is hidden; the click handler
    // tests the pointer again before it dereferences it.
    preview->setVisible(request.document != nullptr);
    mipmaps_row->addWidget(mipmaps, 1);
    mipmaps_row->addWidget(preview);
    form->addRow(tr("Mipmaps:"), mipmaps_row);

    add_note(content, dialog,
             tr("The BC formats are lossy 4x4 block formats. BC1 keeps only 1-bit transparency: pixels below 50 "
                "percent alpha become fully transparent. BC4 stores grayscale only and BC5 the red and green "
                "channels; both drop transparency. Mipmaps are generated down to 1x1 with a box filter; Automatic "
                "skips them only for a file opened from .dds that had none."),
             "ddsSaveNote");

    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, request.show_export_section, request.extension, request.canvas_size, nullptr);
    const Document* document = request.document;
    // Capturing dialog and options by reference works because the dialog runs inside this
    // function's frame. The combos are read at the click, so the preview shows choices not yet
    // accepted, and the handler changes no option.
    QObject::connect(preview, &QPushButton::clicked, &dialog, [&dialog, &options, compression, mipmaps, document] {
        if (document == nullptr) {
            return;
        }
        const dds::Compression chosen =
            dds_compression_from_key(compression->currentData().toString(), options.dds_compression);
        const dds::MipmapChoice mipmap_choice =
            dds_mipmap_choice_from_key(mipmaps->currentData().toString(), options.dds_mipmap_mode);
        // Automatic only has a meaning relative to the opened file, so each choice is resolved
        // against the source shape before the preview gets it.
        show_dds_mipmap_preview(dialog, *document, dds::resolve_compression(chosen, options.dds_source_shape),
                                dds::resolve_mipmaps(mipmap_choice, options.dds_source_shape));
    });
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Unlike the preview, this does not resolve the choice against the source shape: the setting
    // keeps what was picked in the combo.
    options.dds_compression = dds_compression_from_key(compression->currentData().toString(), options.dds_compression);
    options.dds_mipmap_mode = dds_mipmap_choice_from_key(mipmaps->currentData().toString(), options.dds_mipmap_mode);
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return options;
}

}  // namespace velmor::ui::save_options
