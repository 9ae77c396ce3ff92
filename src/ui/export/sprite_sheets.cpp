/*
 * Converts between one image holding a grid of frames and a document holding one layer per frame,
 * and asks the user for the grid in both directions. Slicing walks the grid, collects the cells
 * that have content, checks the limits and only then builds layers; composing computes the sheet's
 * size, checks it and paints the layers one by one. Both do their arithmetic in 64 bits and narrow
 * it only once the values are known to fit. The dialogs only gather options: the caller passes
 * them on to the slicing or composing function.
 */
#include "ui/export/sprite_sheets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_sequence_import.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Looks at alpha alone: a pixel with alpha 1 counts as content, while a coloured one with alpha 0
// does not. On a sheet without transparency no cell is empty, not even a plain white one. The cell
// must lie inside the sheet, which must have four bytes per pixel with alpha last.
[[nodiscard]] bool cell_is_empty(const QImage& sheet, int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row) {
        // Each row is fetched anew, since scan lines may be padded. Column 32 starts 128 bytes
        // into its row.
        const uchar* pixel = sheet.constScanLine(row) + static_cast<std::ptrdiff_t>(x) * 4;
        for (int column = 0; column < width; ++column, pixel += 4) {
            if (pixel[3] != 0) {
                return false;
            }
        }
    }
    return true;
}

// Returns the box so that a caller can reach its OK button; the import dialog disables it when no
// cell fits.
QDialogButtonBox* add_sheet_dialog_buttons(QVBoxLayout& layout, QDialog& dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(box);
    return box;
}

// Callers add their rows to the returned layout, which is the one the dialog's chrome hands back
// for content.
QVBoxLayout* framed(QDialog& dialog, const QString& object_name, const QString& title) {
    dialog.setObjectName(object_name);
    QVBoxLayout* content = install_dark_dialog_chrome(dialog, new QVBoxLayout(&dialog), title,
                                                      DialogChromeCloseMode::Close);
    content->setSpacing(10);
    dialog.resize(340, 200);
    return content;
}

// The form has no parent yet and belongs to the dialog once addLayout() takes it. Its own margins
// are zero, as the surrounding layout supplies them.
QFormLayout* dialog_form() {
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    return form;
}

QSpinBox* dialog_spin(QDialog& dialog, const QString& object_name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(object_name);
    // The range comes before the value: a new QSpinBox ends at 99 and would cut a larger start
    // value down to that.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    configure_dialog_spinbox(spin, 88);
    return spin;
}

}  // namespace

std::optional<Document> slice_sprite_sheet(const QImage& sheet, const SpriteSheetImportOptions& options,
                                           const QString& name_pattern) {
    if (sheet.isNull() || options.cell_width <= 0 || options.cell_height <= 0) {
        return std::nullopt;
    }
    // One known layout, whatever the source format, is what lets cell_is_empty() read alpha as the
    // fourth byte.
    const QImage rgba = sheet.convertToFormat(QImage::Format_RGBA8888);
    const std::int64_t cell_width = options.cell_width;
    const std::int64_t cell_height = options.cell_height;
    // Widened to 64 bits so that adding steps near the int limit cannot overflow. Negative spacing
    // and margin count as 0, which keeps each step at least one pixel and the loops finite.
    const std::int64_t step_x = cell_width + std::max(0, options.spacing);
    const std::int64_t step_y = cell_height + std::max(0, options.spacing);
    const std::int64_t margin = std::max(0, options.margin);
    // The cells first, so that nothing is allocated for a grid past the limits.
    std::vector<QPoint> cells;
    // Only cells that fit whole are taken. With a width of 100, cells of 32, a margin of 1 and a
    // spacing of 2, x runs 1, 35, 69; the last would end at 101, so two columns remain.
    for (std::int64_t y = margin; y + cell_height <= rgba.height(); y += step_y) {
        for (std::int64_t x = margin; x + cell_width <= rgba.width(); x += step_x) {
            if (cell_is_empty(rgba, static_cast<int>(x), static_cast<int>(y), options.cell_width,
                              options.cell_height)) {
                continue;
            }
            // Tested before adding, so exactly kSpriteSheetMaxFrames cells pass and the next
            // non-empty one throws. Empty cells do not count towards the limit.
            if (cells.size() == static_cast<std::size_t>(kSpriteSheetMaxFrames)) {
                throw std::length_error(
                    text("These cells cut more than %1 frames from the sheet; a document made from a sprite sheet "
                         "holds at most %1 layers. Choose larger cells.")
                        .arg(QLocale().toString(kSpriteSheetMaxFrames))
                        .toStdString());
            }
            cells.emplace_back(static_cast<int>(x), static_cast<int>(y));
        }
    }
    if (cells.empty()) {
        return std::nullopt;
    }
    // An empty text means that the frames are accepted; otherwise the text itself becomes the
    // exception's message. This happens before the document exists, so a refusal leaves nothing
    // half built.
    if (const QString refusal = frames_limit_refusal(options.cell_width, options.cell_height, cells.size());
        !refusal.isEmpty()) {
        throw std::length_error(refusal.toStdString());
    }
    Document document(options.cell_width, options.cell_height, PixelFormat::rgba8());
    int frame = 0;
    for (const QPoint& cell : cells) {
        // Numbers count the kept cells from 1, not grid positions: if the second cell is empty,
        // the third becomes frame 2.
        ++frame;
        const std::uint64_t id = document.allocate_layer_id();
        Layer layer(id, name_pattern.arg(frame).toStdString(),
                    pixels_from_image_rgba(rgba.copy(cell.x(), cell.y(), options.cell_width, options.cell_height)));
        // Only the first frame starts visible; otherwise the frames would show stacked on top of
        // each other.
        layer.set_visible(frame == 1);
        document.add_layer(std::move(layer));
    }
    return document;
}

// Works from the size alone, so empty cells are counted too, and the number of layers made can be
// smaller.
QSize sprite_sheet_grid(QSize sheet, const SpriteSheetImportOptions& options) {
    const auto count = [](std::int64_t length, std::int64_t cell, std::int64_t spacing, std::int64_t margin) {
        // n cells have only n - 1 gaps between them, so one extra spacing is added to the length
        // to make each cell a full step. 134 pixels with cells of 32 and a spacing of 2 give 136 /
        // 34 = 4 cells. A step of 0 or less would make the division meaningless and yields 0.
        const std::int64_t step = cell + spacing;
        if (step <= 0) {
            return 0;
        }
        return static_cast<int>(std::max<std::int64_t>(0, (length + spacing - 2 * margin) / step));
    };
    return QSize(count(sheet.width(), options.cell_width, options.spacing, options.margin),
                 count(sheet.height(), options.cell_height, options.spacing, options.margin));
}

QImage compose_sprite_sheet(const Document& document, const SpriteSheetExportOptions& options) {
    std::vector<const Layer*> layers;
    for (const Layer& layer : document.layers()) {
        if (layer.visible()) {
            // The pointers refer into the document, which must stay unchanged until the last frame
            // is painted.
            layers.push_back(&layer);
        }
    }
    if (layers.empty()) {
        return QImage();
    }
    const auto count = static_cast<std::int64_t>(layers.size());
    // No more columns than frames, so the sheet has no blank columns: 3 layers with 8 columns
    // asked for use 3. The early return for no layers guarantees a count of at least 1, which the
    // clamp needs for valid bounds.
    const std::int64_t columns = std::clamp<std::int64_t>(options.columns, 1, count);
    // Rounds up, so a partly filled last row gets its space: 5 frames in 2 columns take (5 + 1) /
    // 2 = 3 rows.
    const std::int64_t rows = (count + columns - 1) / columns;
    const std::int64_t padding = std::max(0, options.padding);
    const std::int64_t cell_width = document.width();
    const std::int64_t cell_height = document.height();
    // Padding lies around the grid as well as between cells, hence one more than the columns. Two
    // cells of 32 with a padding of 4 need 64 + 12 = 76 pixels.
    const std::int64_t width = columns * cell_width + (columns + 1) * padding;
    const std::int64_t height = rows * cell_height + (rows + 1) * padding;
    // The sides are tested first, so the product is formed only from two bounded numbers. Past
    // this check both also fit an int for the image and the painter.
    if (width > kFramesMaxSide || height > kFramesMaxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kFramesMaxTotalPixels) {
        throw std::length_error(text("The sprite sheet would be %1 x %2 pixels; an image may be at most %3 pixels a "
                                     "side and %4 pixels in all. Use fewer columns or a smaller canvas.")
                                    .arg(width)
                                    .arg(height)
                                    .arg(QLocale().toString(kFramesMaxSide))
                                    .arg(QLocale().toString(static_cast<qulonglong>(kFramesMaxTotalPixels)))
                                    .toStdString());
    }
    QImage sheet(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    // QImage reports a failed allocation by being null, not by throwing, so it has to be asked.
    if (sheet.isNull()) {
        throw std::runtime_error(
            text("There is not enough memory for a sprite sheet of %1 x %2 pixels.").arg(width).arg(height).toStdString());
    }
    // A new QImage holds uninitialised memory, so it is filled even when the background is
    // transparent.
    sheet.fill(options.transparent_background ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&sheet);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (std::int64_t i = 0; i < count; ++i) {
        // Rendered inside the loop, so only one frame's image is held beside the sheet at a time.
        const QImage frame = render_layer_isolated(document, *layers[static_cast<std::size_t>(i)]);
        // Each column or row advances by a cell plus one padding. Frame 3 (counted from 0) in 2
        // columns sits in column 1, row 1; with cells of 32 and a padding of 4 that is x = 4 + 36
        // = 40.
        const std::int64_t x = padding + (i % columns) * (cell_width + padding);
        const std::int64_t y = padding + (i / columns) * (cell_height + padding);
        painter.drawImage(QPoint(static_cast<int>(x), static_cast<int>(y)), frame);
    }
    // Painting must have ended before the image is handed to the caller.
    painter.end();
    return sheet;
}

int sprite_sheet_default_columns(int frame_count) {
    const int n = std::max(1, frame_count);
    // The small subtraction keeps a rounding error in the square root from adding a column to a
    // perfect square: 16 frames give 4, 17 give 5. Zero or negative counts are treated as one
    // frame, and above 4096 frames the result stays at 64, the spin box's maximum.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)) - 1e-9));
    return std::clamp(columns, 1, 64);
}

std::optional<SpriteSheetImportOptions> prompt_sprite_sheet_import_options(QWidget* parent, QSize sheet_size) {
    QDialog dialog(parent);
    QVBoxLayout* content = framed(dialog, QStringLiteral("spriteSheetImportDialog"), text("Sprite Sheet to Layers"));
    QFormLayout* form = dialog_form();
    // Keeps the spin boxes' ranges valid for an empty size. A sheet narrower than 32 pixels starts
    // with its full width as the cell width.
    const int max_width = std::max(1, sheet_size.width());
    const int max_height = std::max(1, sheet_size.height());
    QSpinBox* cell_width =
        dialog_spin(dialog, QStringLiteral("spriteSheetCellWidthSpin"), 1, max_width, std::min(32, max_width));
    QSpinBox* cell_height =
        dialog_spin(dialog, QStringLiteral("spriteSheetCellHeightSpin"), 1, max_height, std::min(32, max_height));
    QSpinBox* margin = dialog_spin(dialog, QStringLiteral("spriteSheetMarginSpin"), 0, 1024, 0);
    QSpinBox* spacing = dialog_spin(dialog, QStringLiteral("spriteSheetSpacingSpin"), 0, 1024, 0);
    auto* readout = new QLabel(&dialog);
    readout->setObjectName(QStringLiteral("spriteSheetCountLabel"));
    form->addRow(text("Cell width:"), cell_width);
    form->addRow(text("Cell height:"), cell_height);
    form->addRow(text("Margin:"), margin);
    form->addRow(text("Spacing:"), spacing);
    form->addRow(readout);
    content->addLayout(form);
    QDialogButtonBox* buttons = add_sheet_dialog_buttons(*content, dialog);
    const auto current = [&] {
        // The values fill the struct by position, so their order must follow its fields. The same
        // lambda feeds the readout and the final result, so both read the same controls.
        return SpriteSheetImportOptions{cell_width->value(), cell_height->value(), margin->value(), spacing->value()};
    };
    const auto update = [&] {
        const QSize grid = sprite_sheet_grid(sheet_size, current());
        readout->setText(text("%1 x %2 = %3 cells")
                             .arg(grid.width())
                             .arg(grid.height())
                             .arg(static_cast<qint64>(grid.width()) * grid.height()));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(grid.width() > 0 && grid.height() > 0);
    };
    // The start values were set before any connection existed, so the first readout and the state
    // of OK need this direct call.
    update();
    for (QSpinBox* spin : {cell_width, cell_height, margin, spacing}) {
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog, update);
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return current();
}

std::optional<SpriteSheetExportOptions> prompt_sprite_sheet_export_options(QWidget* parent, int frame_count) {
    QDialog dialog(parent);
    QVBoxLayout* content = framed(dialog, QStringLiteral("spriteSheetExportDialog"), text("Export Sprite Sheet"));
    QFormLayout* form = dialog_form();
    auto* count = new QLabel(text("%1 frames, one per visible top-level layer").arg(frame_count), &dialog);
    count->setWordWrap(true);
    // The upper limit of 64 matches the clamp in sprite_sheet_default_columns(). A choice above
    // the number of frames is accepted here and reduced when the sheet is composed.
    QSpinBox* columns = dialog_spin(dialog, QStringLiteral("spriteSheetColumnsSpin"), 1, 64,
                                    sprite_sheet_default_columns(frame_count));
    QSpinBox* padding = dialog_spin(dialog, QStringLiteral("spriteSheetPaddingSpin"), 0, 64, 0);
    padding->setSuffix(text(" px"));
    auto* transparent = new QCheckBox(text("Transparent background"), &dialog);
    transparent->setObjectName(QStringLiteral("spriteSheetTransparentCheck"));
    transparent->setChecked(true);
    form->addRow(count);
    form->addRow(text("Columns:"), columns);
    form->addRow(text("Padding:"), padding);
    form->addRow(transparent);
    content->addLayout(form);
    add_sheet_dialog_buttons(*content, dialog);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The controls can still be read after the dialog closes because it lives on this function's
    // stack until the return.
    return SpriteSheetExportOptions{columns->value(), padding->value(), transparent->isChecked()};
}

}  // namespace velmor::ui
