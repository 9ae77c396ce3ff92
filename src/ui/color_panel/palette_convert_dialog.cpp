/*
 * Runs the dialog that turns a flattened image into palette conversion settings, and maps layer
 * trees onto a palette. In the dialog one lambda works out the palette from the controls, both for
 * the preview and again at OK, and an empty palette stands for "nothing usable" in both places.
 * Control changes restart a short timer; when it fires, the lookup table and options go into a
 * state object shared with the preview's converter, and a reduced copy is converted at once. The
 * preview widget converts full-size pixels only while painting, when the zoom shows more than the
 * reduced copy holds. The layer count and the layer mapping pick layers by the same two tests, so
 * a total from one fits the progress of the other.
 */
#include "ui/color_panel/palette_convert_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "core/retouch/builtin_palettes.h"
#include "core/retouch/palette_lut.h"
#include "core/vector/vector_content.h"
#include "formats/palette/palette_file_reader.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// These are positions in the source combo box and must match the order of the addItem calls in
// request_palette_convert_settings. The presets start at 3 and the file entry comes after the last
// of them, so its index is taken at run time.
constexpr int kCurrentPaletteIndex = 2;
constexpr int kExactIndex = 1;
constexpr int kOptimizedIndex = 0;
constexpr int kFirstPresetIndex = 3;
// The most pixels one detail conversion may take on during a paint. A 1600 x 1200 image
// (1,920,000) is converted whole; a 2000 x 1001 one (2,002,000) only around the visible part.
constexpr qint64 kDetailPixelLimit = 2'000'000;

// The default n of -1 means no plural handling; a real count picks the plural form and replaces %n
// in the text.
[[nodiscard]] QString tr_object(const char* text, int n = -1) {
    return QCoreApplication::translate("QObject", text, nullptr, n);
}

// A group passes this test too, so both layer walks check for groups first and go into their
// children instead.
[[nodiscard]] bool mapped_layer(const Layer& layer) {
    return layer.kind() != LayerKind::adjustment && !layer_is_smart_object(layer) && !layer_is_vector_shape(layer);
}

// Guards the mapping against empty buffers and against those with fewer than three channels, which
// hold no red, green and blue to match.
[[nodiscard]] bool has_colour_pixels(const PixelBuffer& pixels) {
    return pixels.width() > 0 && pixels.height() > 0 && pixels.format().channel_count >= 3;
}

// Written by update_preview and read by the converter, possibly much later, from a paint. The
// lookup table means something only while palette_valid is true.
struct ConvertPreviewState {
    bool palette_valid = false;
    PaletteLut lut;
    std::int32_t dither = 0;
    std::uint8_t alpha_threshold = 128;
};

// Keeps two converted images: reduced_result, made on every settings change, and detail_image, a
// full-size piece made on demand and kept until the settings change or the view leaves
// detail_rect.
class ConvertPreviewWidget : public ZoomableImagePreview {
public:
    using ZoomableImagePreview::ZoomableImagePreview;
    ~ConvertPreviewWidget() override = default;

    QImage source_image;
    QImage reduced_source;
    QImage reduced_result;
    QImage detail_image;
    // The part of source_image that detail_image covers, in source pixels. The two are set and
    // cleared together.
    QRect detail_rect;
    // Turns source pixels into palette pixels with the current settings, and returns a null image
    // while there is no valid palette.
    std::function<QImage(const QImage&)> converter;

protected:
    void paint_backdrop(QPainter& painter) override { painter.fillRect(rect(), theme().canvas_backdrop); }

    // r is where the whole image lies in widget coordinates at the current zoom, so its left and
    // top are negative when the image is panned past the edge. Nothing is drawn until a reduced
    // result exists, which also covers the case of no palette.
    void paint_content(QPainter& painter, const QRectF& r) override {
        const double z = zoom();
        if (source_image.isNull() || reduced_result.isNull() || z <= 0.0) {
            return;
        }
        // How much of the full resolution the reduced copy keeps. A 2560 pixel wide source reduced
        // to 640 gives 0.25, so up to 25% zoom the reduced result has enough pixels and no detail
        // is needed.
        const double ratio =
            source_image.width() < 1 ? 1.0 : static_cast<double>(reduced_source.width()) / source_image.width();
        bool drawn = false;
        // The small margin stops rounding in a zoom that equals the ratio from starting a
        // full-size conversion for no visible gain.
        if (converter && z > 1.0001 * ratio) {
            // Widget edges are turned back into source pixels, rounding outwards so partly visible
            // pixels count. With r.x() = -300, zoom 2 and a widget 800 wide, the columns run from
            // 150 to 550.
            const QPoint top_left(static_cast<int>(std::floor(-r.x() / z)), static_cast<int>(std::floor(-r.y() / z)));
            const QPoint bottom_right(static_cast<int>(std::ceil((width() - r.x()) / z)),
                                      static_cast<int>(std::ceil((height() - r.y()) / z)));
            const QRect visible = QRect(top_left, bottom_right).intersected(source_image.rect());
            // Converting is the costly step, so the kept piece is used again for as long as it
            // covers all that is visible.
            if (!visible.isEmpty() && (detail_image.isNull() || !detail_rect.contains(visible))) {
                QRect region;
                // An image within the limit is converted whole, so panning never needs a second
                // conversion until the settings change.
                if (static_cast<qint64>(source_image.width()) * source_image.height() <= kDetailPixelLimit) {
                    region = source_image.rect();
                } else {
                    // The 128 pixel margin lets small pans stay inside the converted piece. Left
                    // and top then go down to a multiple of 8, the size of the largest ordered
                    // pattern offered, so that a pattern counted from the piece's corner keeps its
                    // phase between pieces. A visible left edge of 300 becomes 172, then 168.
                    QRect grown = visible.adjusted(-128, -128, 128, 128);
                    grown.setLeft(std::max(0, (grown.left() / 8) * 8));
                    grown.setTop(std::max(0, (grown.top() / 8) * 8));
                    grown = grown.intersected(source_image.rect());
                    // If even the grown area is too large, region stays empty and the reduced
                    // result is drawn below. A visible 1500 x 1200 area grows to 1756 x 1456,
                    // about 2.56 million pixels, and is refused.
                    if (static_cast<qint64>(grown.width()) * grown.height() <= kDetailPixelLimit) {
                        region = grown;
                    }
                }
                if (!region.isEmpty()) {
                    detail_image = converter(source_image.copy(region));
                    detail_rect = region;
                }
            }
            // Checked again because the piece may be an older one that no longer covers the view,
            // or null; drawing it then would leave part of the image blank.
            if (!detail_image.isNull() && detail_rect.contains(visible)) {
                // Smoothing is used only when shrinking. Enlarged pixels stay hard-edged, so the
                // dither pattern can be seen and no colours outside the palette are blended in.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
                painter.drawImage(QRectF(r.x() + detail_rect.x() * z, r.y() + detail_rect.y() * z,
                                         detail_rect.width() * z, detail_rect.height() * z),
                                  detail_image);
                drawn = true;
            }
        }
        if (!drawn) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0 || ratio < 1.0);
            painter.drawImage(r, reduced_result);
        }
        // The outline lies just outside the image. For an image from x = 10 that is 100 wide, the
        // lines fall at 9 and 110 and cover none of its pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setPen(QPen(QColor(20, 22, 26), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.x() - 1, r.y() - 1, r.width() + 1, r.height() + 1));
    }
};

// The conversion to RGB32 comes first because the loop reads each scan line as QRgb values, which
// is valid only for 32-bit formats. Alpha is dropped.
[[nodiscard]] PixelBuffer rgb8_from_qimage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    PixelBuffer pixels(rgb.width(), rgb.height(), PixelFormat::rgb8());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < rgb.width(); ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>(qRed(source[x]));
            row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(source[x]));
            row[x * 3 + 2] = static_cast<std::uint8_t>(qBlue(source[x]));
        }
    }
    return pixels;
}

}  // namespace

// Each row is read at three bytes a pixel, so the buffer must be 8-bit RGB; another format would
// be misread rather than refused.
QImage qimage_from_rgb8(const PixelBuffer& pixels) {
    QImage image(pixels.width(), pixels.height(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* row = pixels.row(y).data();
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            target[x] = qRgb(row[x * 3 + 0], row[x * 3 + 1], row[x * 3 + 2]);
        }
    }
    return image;
}

std::int64_t countable_palette_pixels(const std::vector<Layer>& layers) {
    std::int64_t count = 0;
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            count += countable_palette_pixels(layer.children());
        } else if (mapped_layer(layer) && has_colour_pixels(layer.pixels())) {
            // Widened before multiplying, since a 50,000 x 50,000 layer has 2.5 billion pixels,
            // more than a 32-bit int holds.
            count += static_cast<std::int64_t>(layer.pixels().width()) * layer.pixels().height();
        }
    }
    return count;
}

// Works in place and depth first. A group makes no progress call of its own, and neither does a
// skipped layer; only mapped layers do.
void apply_palette_to_layers(std::vector<Layer>& layers, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold, const std::function<void()>& progress) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            apply_palette_to_layers(layer.children(), lut, dither, alpha_threshold, progress);
            continue;
        }
        // The const view is used for the test, so the mutable pixels() is called only on a layer
        // that is about to be changed.
        if (!mapped_layer(layer) || !has_colour_pixels(std::as_const(layer).pixels())) {
            continue;
        }
        (void)apply_palette_to_pixels(layer.pixels(), lut, dither, alpha_threshold, 100);
        if (progress) {
            progress();
        }
    }
}

// The lambdas below hold references to local variables, which works because exec_dialog returns
// only when the dialog is finished. `flattened` must be 8-bit RGB, as qimage_from_rgb8 reads it
// that way.
std::optional<PaletteConvertSettings> request_palette_convert_settings(QWidget* parent, const PixelBuffer& flattened,
                                                                       const std::optional<Palette>& current_palette) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("paletteConvertDialog"));
    dialog.setWindowTitle(tr_object("Convert to Indexed (Palette)"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    layout->addLayout(form);

    auto* source = new QComboBox(&dialog);
    source->setObjectName(QStringLiteral("paletteConvertSourceCombo"));
    source->addItem(tr_object("Optimized (median cut)"));
    source->addItem(tr_object("Exact image colors"));
    source->addItem(tr_object("Current palette"));
    const auto presets = builtin_palette_presets();
    for (const BuiltinPalettePreset& preset : presets) {
        source->addItem(translate_data_text(preset.name));
    }
    // Depends on the number of presets: with 10 of them, the file entry has index 13.
    const int file_index = source->count();
    source->addItem(tr_object("From file..."));
    if (!current_palette) {
        // The entry is disabled rather than left out, so the fixed indices of the presets and the
        // file entry hold with or without a current palette.
        if (auto* model = qobject_cast<QStandardItemModel*>(source->model())) {
            QStandardItem* item = model->item(kCurrentPaletteIndex);
            item->setEnabled(false);
            item->setToolTip(
                tr_object("This document has no palette yet. Set one in the Palette panel, or open an indexed image."));
        }
    }
    form->addRow(tr_object("Palette:"), source);

    auto* colors = new QSpinBox(&dialog);
    colors->setObjectName(QStringLiteral("paletteConvertColorsSpin"));
    colors->setRange(2, 256);
    colors->setValue(16);
    form->addRow(tr_object("Colors:"), colors);

    auto* dither = new QComboBox(&dialog);
    dither->setObjectName(QStringLiteral("paletteConvertDitherCombo"));
    // The item data is the number later cast to PaletteDither, so these values must stay in step
    // with that enum.
    dither->addItem(tr_object("None"), 0);
    dither->addItem(tr_object("Floyd-Steinberg"), 1);
    dither->addItem(tr_object("Ordered 4x4"), 2);
    dither->addItem(tr_object("Ordered 8x8"), 3);
    form->addRow(tr_object("Dither:"), dither);

    auto* alpha = new QSpinBox(&dialog);
    alpha->setObjectName(QStringLiteral("paletteConvertAlphaSpin"));
    // The range starts at 1 because no alpha lies below 0, and ends at 255 so the value fits the
    // 8-bit threshold of the preview state.
    alpha->setRange(1, 255);
    alpha->setValue(128);
    alpha->setToolTip(tr_object("Pixels with alpha below this become fully transparent; the rest become opaque"));
    form->addRow(tr_object("Alpha threshold:"), alpha);

    auto* preview = new ConvertPreviewWidget(&dialog);
    preview->setObjectName(QStringLiteral("paletteConvertPreview"));
    preview->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(preview, 1);

    auto* info_row = new QHBoxLayout;
    info_row->setSpacing(4);
    auto* info = new QLabel(&dialog);
    info->setObjectName(QStringLiteral("paletteConvertPreviewInfo"));
    info_row->addWidget(info, 1);
    info_row->addSpacing(8);
    const PreviewZoomControls zoom_controls =
        add_preview_zoom_controls(*info_row, &dialog, QStringLiteral("paletteConvert"));
    connect_preview_zoom_controls(zoom_controls, preview);
    layout->addLayout(info_row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    append_themed_style(dialog, dialog_spinbox_button_style());

    std::optional<Palette> file_palette;
    QString file_name;

    // Reads the controls afresh on each call and returns an empty palette when the chosen source
    // has nothing to offer: no file loaded yet, or no exact palette because the image has too many
    // colours.
    const auto work_out_palette = [&]() -> Palette {
        const int index = source->currentIndex();
        if (index == kCurrentPaletteIndex) {
            return current_palette.value_or(Palette{});
        }
        if (index == kExactIndex) {
            return exact_palette_from_pixels(flattened, 256, 0).value_or(Palette{});
        }
        if (index == kOptimizedIndex) {
            return quantize_to_palette(flattened, static_cast<std::size_t>(colors->value()), 0);
        }
        if (index == file_index) {
            return file_palette.value_or(Palette{});
        }
        if (index >= kFirstPresetIndex && index < kFirstPresetIndex + static_cast<int>(presets.size())) {
            // Combo index 5, for example, is preset 2.
            const BuiltinPalettePreset& preset = presets[static_cast<std::size_t>(index - kFirstPresetIndex)];
            return Palette{{preset.colors.begin(), preset.colors.end()}, {}};
        }
        return {};
    };

    // Shared because the converter stored in the preview also holds it. The preview goes with the
    // dialog, which is destroyed after this local pointer, so the state lasts as long as the
    // converter.
    auto state = std::make_shared<ConvertPreviewState>();
    preview->source_image = qimage_from_rgb8(flattened);
    // The longer side is held to 640 with the proportions kept, so 2560 x 1600 becomes 640 x 400.
    // Smaller images are copied unscaled, which makes the ratio in paint_content 1.
    preview->reduced_source =
        preview->source_image.width() > 640 || preview->source_image.height() > 640
            ? preview->source_image.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : preview->source_image.copy();
    preview->set_logical_size(preview->source_image.size());
    preview->converter = [state](const QImage& image) -> QImage {
        if (!state->palette_valid) {
            return {};
        }
        PixelBuffer pixels = rgb8_from_qimage(image);
        (void)apply_palette_to_pixels(pixels, state->lut, static_cast<PaletteDither>(state->dither),
                                      state->alpha_threshold, 100);
        return qimage_from_rgb8(pixels);
    };

    // The table and options must be in the state before the converter runs on the reduced copy.
    // Clearing the detail piece makes the next paint convert it again instead of showing the old
    // palette.
    const auto update_preview = [&, state] {
        const Palette palette = work_out_palette();
        if (palette.colors.empty()) {
            state->palette_valid = false;
            preview->reduced_result = QImage();
            preview->detail_image = QImage();
            preview->detail_rect = QRect();
            preview->publish_state();
            preview->update();
            info->setText(source->currentIndex() == kExactIndex
                              ? tr_object("The image has more than 256 colors; choose Optimized instead.")
                              : tr_object("Choose a palette."));
            return;
        }
        state->lut.build(palette.colors);
        state->palette_valid = true;
        state->dither = dither->currentData().toInt();
        state->alpha_threshold = static_cast<std::uint8_t>(alpha->value());
        preview->reduced_result = preview->converter(preview->reduced_source);
        preview->detail_image = QImage();
        preview->detail_rect = QRect();
        preview->publish_state();
        preview->update();
        info->setText(tr_object("%n color(s)", static_cast<int>(palette.colors.size())));
    };

    // Each change restarts the 180 ms wait, so a run of spin box steps at 0, 100 and 200 ms leads
    // to one conversion at 380 ms.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(180);
    QObject::connect(&timer, &QTimer::timeout, &dialog, update_preview);
    QObject::connect(colors, &QSpinBox::valueChanged, &timer, [&timer] { timer.start(); });
    QObject::connect(dither, &QComboBox::currentIndexChanged, &timer, [&timer] { timer.start(); });
    QObject::connect(alpha, &QSpinBox::valueChanged, &timer, [&timer] { timer.start(); });
    // `activated` comes only from the user and also when the same entry is picked again, so
    // choosing the file entry a second time opens the file dialog again. The colour count matters
    // only to the optimized palette, hence the enabling.
    QObject::connect(source, &QComboBox::activated, &dialog, [&](int index) {
        colors->setEnabled(index == kOptimizedIndex);
        if (index == file_index) {
            const QString path = get_open_file_name(
                &dialog, tr_object("Load Palette"), QString(),
                tr_object("Palette Files (*.pal *.gpl *.hex *.act *.aco *.ase *.bmp);;All Files (*)"), nullptr,
                QStringLiteral("paletteConvertLoadFileDialog"));
            // Cancelling the file dialog keeps a palette loaded earlier.
            if (!path.isEmpty()) {
                QByteArray bytes;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    bytes = file.readAll();
                }
                try {
                    const palette_io::PaletteFileData data = palette_io::read_palette_bytes(
                        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
                    file_palette = Palette{data.colors, data.names};
                    file_name = QFileInfo(path).fileName();
                } catch (const std::exception& error) {
                    show_warning_message(&dialog, tr_object("Load Palette"),
                                         tr_object("Could not load the palette file.\n%1")
                                             .arg(QCoreApplication::translate("QObject", error.what())),
                                         QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("paletteConvertLoadWarning"));
                    // A failed read also drops a palette loaded earlier, so the entry's text
                    // returns to "From file..." and the preview asks for a palette.
                    file_palette.reset();
                }
            }
            source->setItemText(file_index,
                                file_palette ? tr_object("From file: %1").arg(file_name) : tr_object("From file..."));
        }
        timer.start();
    });

    // Fills the preview before the dialog is shown; the timer serves later changes only.
    update_preview();
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Worked out again rather than taken from the preview, which may lag: a colour count changed
    // less than 180 ms before OK has not reached it yet.
    Palette palette = work_out_palette();
    if (palette.colors.empty()) {
        return std::nullopt;
    }
    return PaletteConvertSettings{std::move(palette), static_cast<PaletteDither>(dither->currentData().toInt()),
                                  alpha->value()};
}

}  // namespace velmor::ui
