/*
 * Loads and saves color palettes through file dialogs, and offers small helpers for naming,
 * describing and painting swatches. Both dialogs start in one remembered directory. The format
 * readers and writers report failure by exception; the prompting functions turn that into a
 * warning box and the quiet reader into an empty result, so std::exception does not leave them
 * from file work. The type of a saved file comes from its suffix, or from the chosen filter when
 * no suffix was typed.
 */
#include "ui/dialogs/palette_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "formats/palette/palette_file_reader.h"
#include "formats/palette/palette_file_writer.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/file_output.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

constexpr char kLastDirectoryKey[] = "palettes/lastDirectory";
constexpr int kStripCell = 16;
constexpr qsizetype kMaxNameBytes = 4096;

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Uses the exception's message as the translation key; a message without a translation is shown as
// it is.
QString translated(const std::exception& error) { return QCoreApplication::translate("QObject", error.what()); }

QString last_directory() { return app_settings().value(QString::fromLatin1(kLastDirectoryKey)).toString(); }

void remember_directory_of(const QString& path) {
    app_settings().setValue(QString::fromLatin1(kLastDirectoryKey), QFileInfo(path).absolutePath());
}

}  // namespace

// An empty path, a failed read and a file without colors all give the same empty result, with no
// message.
std::optional<LoadedPaletteFile> read_palette_file_quietly(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    try {
        palette_io::PaletteFileData data = palette_io::read_palette_file(to_filesystem_path(path));
        if (data.colors.empty()) {
            return std::nullopt;
        }
        return LoadedPaletteFile{std::move(data.colors), QFileInfo(path).fileName(), path, std::move(data.names)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An empty result means cancelled or failed, and a failure has already been shown to the user.
std::optional<LoadedPaletteFile> prompt_load_palette_file(QWidget* parent) {
    const QString path = get_open_file_name(
        parent, text("Load Palette"), last_directory(),
        QStringLiteral("Palette Files (*.pal *.gpl *.hex *.act *.aco *.ase *.bmp);;All Files (*)"), nullptr,
        QStringLiteral("paletteLoadFileDialog"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    remember_directory_of(path);
    try {
        // The reader refuses a file over its byte limit before reading it.
        palette_io::PaletteFileData data = palette_io::read_palette_file(to_filesystem_path(path));
        if (data.colors.empty()) {
            // Thrown inside the try block so that an empty palette gets the same warning as a
            // failed read.
            throw std::runtime_error("The palette file contains no colors");
        }
        return LoadedPaletteFile{std::move(data.colors), QFileInfo(path).fileName(), path, std::move(data.names)};
    } catch (const std::exception& error) {
        show_warning_message(parent, text("Load Palette"),
                             text("Could not load the palette file.\n%1").arg(translated(error)), QMessageBox::Ok,
                             QMessageBox::Ok);
        return std::nullopt;
    }
}

// One 16-pixel square per color in a single row: three colors give 48x16, the third starting at x
// = 32. The image starts uninitialized, and the loops cover each pixel.
QImage palette_swatch_strip(const std::vector<RgbColor>& colors) {
    QImage strip(kStripCell * static_cast<int>(colors.size()), kStripCell, QImage::Format_RGB32);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const RgbColor c = colors[i];
        const QRgb pixel = qRgb(c.r, c.g, c.b);
        for (int y = 0; y < kStripCell; ++y) {
            auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y)) + kStripCell * static_cast<int>(i);
            std::fill(row, row + kStripCell, pixel);
        }
    }
    return strip;
}

// Returns the bare file name for display, or nothing for an empty palette, a cancelled dialog or a
// failure the user has already been told about.
std::optional<QString> prompt_save_palette_file(QWidget* parent, const std::vector<RgbColor>& colors,
                                                const std::vector<std::string>& names) {
    if (colors.empty()) {
        return std::nullopt;
    }
    const QString folder = last_directory();
    QString selected_filter;
    QString path = get_save_file_name(parent, text("Save Palette"), folder.isEmpty() ? QString() : folder + u'/',
                                      QStringLiteral("GIMP Palette (*.gpl);;Hex Colors (*.hex);;JASC Palette (*.pal);;"
                                                     "Adobe Color Table (*.act);;Adobe Color Swatches (*.aco);;"
                                                     "PNG Swatch Strip (*.png)"),
                                      &selected_filter, QStringLiteral("paletteSaveFileDialog"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // A typed suffix wins over the selected filter.
    QString key = QFileInfo(path).suffix().toLower();
    if (key.isEmpty()) {
        const qsizetype start = selected_filter.indexOf(QStringLiteral("(*."));
        if (start >= 0) {
            // Takes the extension out of the filter text. In "GIMP Palette (*.gpl)" start is 13
            // and end is 19, so mid(16, 3) gives "gpl" and "warm" becomes "warm.gpl".
            const qsizetype end = selected_filter.indexOf(u')', start);
            key = selected_filter.mid(start + 3, end < 0 ? -1 : end - start - 3).toLower();
            path += u'.' + key;
        }
    }
    // Stored before writing, so the next dialog opens here even when the save fails.
    remember_directory_of(path);
    try {
        // The swatch strip is an image, not a palette format, so it bypasses the writer and
        // carries no color names.
        if (key == QStringLiteral("png")) {
            if (!save_qimage_atomically(palette_swatch_strip(colors), path, "PNG")) {
                throw std::runtime_error("Could not write the PNG file");
            }
        } else {
            const std::optional<palette_io::PaletteFileFormat> format =
                palette_io::palette_format_for_extension(key.toStdString());
            if (!format) {
                throw std::runtime_error("Unsupported palette file extension");
            }
            // completeBaseName() drops only the last suffix: "warm.v2.gpl" is written with the
            // palette name "warm.v2".
            palette_io::write_palette_file(to_filesystem_path(path), colors, *format,
                                           QFileInfo(path).completeBaseName().toStdString(), names);
        }
        offer_browser_download_for_saved_file(path);
    } catch (const std::exception& error) {
        show_warning_message(parent, text("Save Palette"),
                             text("Could not save the palette file.\n%1").arg(translated(error)), QMessageBox::Ok,
                             QMessageBox::Ok);
        return std::nullopt;
    }
    return QFileInfo(path).fileName();
}

bool acceptable_palette_color_name(const QString& name) {
    // The limit is on encoded bytes, not characters: 1500 characters of three bytes each make 4500
    // and are refused. An empty name passes.
    return name.toUtf8().size() <= kMaxNameBytes && !name.contains(u'\n') && !name.contains(u'\r') &&
           !name.contains(QChar(u'\0'));
}

// Cancelling returns nothing, while an empty string means the user wants the name cleared; callers
// must keep the two apart.
std::optional<QString> prompt_palette_color_name(QWidget* parent, const QString& current_name) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("paletteColorNameDialog"));
    dialog.setWindowTitle(current_name.isEmpty() ? text("Set Name") : text("Rename"));
    dialog.setLabelText(text("Color name (leave empty to clear):"));
    dialog.setTextValue(current_name);
    // The same dialog is run again after a refusal, so the typed text is still there to correct.
    for (;;) {
        if (exec_dialog(dialog) != QDialog::Accepted) {
            return std::nullopt;
        }
        const QString name = dialog.textValue().trimmed();
        if (acceptable_palette_color_name(name)) {
            return name;
        }
        show_warning_message(&dialog, text("Color name"), text("Use a single line of at most 4096 UTF-8 bytes."),
                             QMessageBox::Ok, QMessageBox::Ok);
    }
}

// Gives, for example, "#FF8000", a line break and "RGB: 255, 128, 0".
QString palette_color_description(RgbColor color, std::string_view name) {
    const QString pair = QStringLiteral("%1\nRGB: %2, %3, %4")
                             .arg(QColor(color.r, color.g, color.b).name(QColor::HexRgb).toUpper())
                             .arg(color.r)
                             .arg(color.g)
                             .arg(color.b);
    if (name.empty()) {
        return pair;
    }
    // The name is joined on rather than passed through arg(), so a "%1" inside it stays literal.
    // Its length is passed because a string_view need not end in a null.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + u'\n' + pair;
}

// Paints a framed swatch on whole device pixels, so that frames stay sharp and even at fractional
// display scales.
void paint_swatch_cell(QPainter& painter, const QRect& cell, const QColor& fill, const QColor& frame,
                       int frame_width) {
    const QTransform device = painter.deviceTransform();
    // Only translation and scaling keep the cell an upright rectangle, and the determinant must
    // not be near zero because the transform is inverted below.
    if (device.type() <= QTransform::TxScale && std::abs(device.determinant()) > 1e-12) {
        const QRectF mapped = device.mapRect(QRectF(cell.x(), cell.y(), cell.width(), cell.height()));
        // Edges are rounded rather than sizes, so neighbors sharing an edge meet without gap or
        // overlap. At scale 1.5 an edge at x = 3 maps to 4.5 and rounds to 5: one cell ends at
        // pixel 4 and the next starts at 5.
        const long left = std::lround(mapped.left());
        const long top = std::lround(mapped.top());
        const long right = std::lround(mapped.left() + mapped.width());
        const long bottom = std::lround(mapped.top() + mapped.height());
        // The cell covers no whole device pixel after rounding, so nothing is drawn.
        if (right - 1 < left || bottom - 1 < top) {
            return;
        }
        // Rounds the scaled frame width with halves going down: width 1 gives 1 pixel at scale 1.5
        // and 2 at scale 2. The frame is at least one pixel.
        long inset = static_cast<long>(std::ceil(std::abs(device.m11()) * frame_width - 0.5));
        if (inset <= 0) {
            inset = 1;
        }
        const long smaller = std::min(right - left, bottom - top);
        // Limits the frame to half the shorter side. A 3x3 cell keeps a one-pixel frame around a
        // single pixel of fill.
        inset = std::min(inset, smaller < 4 ? 1L : smaller / 2);
        painter.save();
        // Putting the inverse in front cancels the whole transform, so the coordinates below are
        // device pixels until restore().
        painter.setWorldTransform(device.inverted(), true);
        // A QRect built from two points includes both corners, hence the right - 1 and bottom - 1.
        painter.fillRect(QRect(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1))), frame);
        const QRect inner(QPoint(int(left + inset), int(top + inset)),
                          QPoint(int(right - 1 - inset), int(bottom - 1 - inset)));
        // In a cell two pixels wide the frame takes all the room and no fill is drawn.
        if (!inner.isEmpty()) {
            painter.fillRect(inner, fill);
        }
        painter.restore();
        return;
    }
    // Rotated, sheared or nearly flat transforms are painted in logical coordinates, without pixel
    // alignment.
    painter.fillRect(cell, frame);
    painter.fillRect(cell.adjusted(frame_width, frame_width, -frame_width, -frame_width), fill);
}

}  // namespace velmor::ui
