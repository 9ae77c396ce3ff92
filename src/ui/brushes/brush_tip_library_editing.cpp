// Changing the brush tip library from outside: adding tips from images,
// the Photoshop brush import, names, folders, spacing, dynamics and removal.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "formats/presets/abr_file.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_library_p.h"
#include "ui/shell/file_output.h"
#include "ui/shell/localization.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

using brush_tips::clamped;
using brush_tips::cleaned;

namespace {

// Larger brush files are refused before they are read.
constexpr std::uint64_t kMaxAbrImportBytes = std::uint64_t{512} << 20;

}  // namespace

// The tip starts with default dynamics, angle 0, roundness 100 and no tool hints; the empty id
// asks for a fresh UUID.
QString BrushTipLibrary::add_tip(const QString& name, const QImage& image, double spacing, const QString& folder) {
    const QString id =
        add_tip_internal(name, image, spacing, folder, BrushDynamics{}, 0.0, 100.0, std::nullopt, std::nullopt, {});
    if (!id.isEmpty()) {
        sort_entries();
        emit changed();
    }
    return id;
}

QString BrushTipLibrary::add_tip_internal(const QString& name, const QImage& image, double spacing,
                                          const QString& folder, const BrushDynamics& dynamics, double base_angle,
                                          double base_roundness, std::optional<std::int32_t> tool_flow,
                                          std::optional<bool> tool_airbrush, const QString& id) {
    BrushTip tip = brush_tip_from_coverage_image(image, spacing);
    // Cropping happens inside this condition, ahead of the size limit, so the limit applies to the
    // painted area: a 5000-pixel-wide image with 3000 painted columns is accepted. An image
    // without painted pixels fails the crop and is refused.
    if (tip.width <= 0 || tip.height <= 0 || tip.mask.empty() || !brush_tips::crop_brush_tip_to_content(tip) ||
        tip.width > kMaxBrushTipSide || tip.height > kMaxBrushTipSide) {
        return {};
    }
    // A given id becomes the stem of two file names, so it has to be a valid one, and it must be
    // unused, or the writes below would replace the files of an existing tip.
    if (!id.isEmpty() && (!is_safe_preset_id(id) || find_entry(id) != nullptr)) {
        return {};
    }
    if (!QDir().mkpath(storage_dir())) {
        return {};
    }
    BrushTipEntry entry;
    entry.id = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    // The PNG is encoded in memory before anything is written, so an encoding failure leaves no
    // file behind. The inner scope ends the buffer's life before the bytes are used.
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !coverage_image_from_brush_tip(tip).save(&buffer, "PNG")) {
            return {};
        }
    }
    entry.name = without_direction_isolates(name);
    entry.folder = cleaned(folder);
    entry.spacing = clamped(spacing, 0.01, 10.0, 0.25);
    entry.base_angle = clamped(base_angle, -180.0, 360.0, 0.0);
    entry.base_roundness = clamped(base_roundness, 1.0, 100.0, 100.0);
    entry.dynamics = dynamics;
    entry.tool_flow = tool_flow;
    entry.tool_airbrush = tool_airbrush;
    entry.image_size = QSize(tip.width, tip.height);
    set_thumbnail(entry, tip);
    // The sidecar goes first and the PNG second. If the PNG fails, the sidecar is deleted again,
    // so a failed call does not leave a description without an image.
    if (!write_sidecar(entry)) {
        return {};
    }
    try {
        write_bytes_with_save_file(png_path(entry.id),
                                   std::span(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                             static_cast<std::size_t>(png.size())));
    } catch (const std::exception&) {
        // The writer reports failure by exception; it is caught here because this class promises
        // to report through its results.
        QFile::remove(json_path(entry.id));
        return {};
    }
    drop_cached_tip(entry.id);
    entries_.push_back(std::move(entry));
    // `entry` has been moved from, so the id is read from the stored element. It is returned by
    // value and stays valid when the caller sorts the list.
    return entries_.back().id;
}

// `error` is cleared at the start, but `notes` is only appended to, so notes the caller already
// holds are kept. Brushes that fail singly become notes; `error` is set when the file cannot be
// read or parsed, or when no brush was stored.
QString BrushTipLibrary::import_abr(const QString& path, QString& error, QList<QString>& notes) {
    error.clear();
    const QFileInfo info(path);
    const QString file_name = info.fileName();
    // A file the reader would refuse anyway is not read into memory, and
    // only a regular file is read: a FIFO would hold the thread, a device
    // would be read without end.
    const RegularFileRead read = read_regular_file_bytes(path, kMaxAbrImportBytes);
    if (read.failure) {
        error = tr("Could not open \"%1\".").arg(file_name);
        if (*read.failure == formats::FileReadFailure::not_a_file) {
            error += QLatin1Char(' ') + regular_file_failure_text(*read.failure, kMaxAbrImportBytes);
        }
        return {};
    }
    const QByteArray& bytes = read.bytes;
    std::string reason;
    const std::optional<psd::AbrReadResult> result = psd::read_abr(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
        reason);
    if (!result.has_value()) {
        error = translate_data_text(reason);
        return {};
    }
    for (const std::string& note : result->notes) {
        notes.append(translate_data_text(note));
    }
    // Only the last suffix is dropped, so "soft.round.abr" gives the folder "soft.round".
    const QString folder = info.completeBaseName().trimmed();
    QString first_id;
    int number = 0;
    for (const psd::AbrBrush& brush : result->brushes) {
        // The count includes named and failed brushes, so a fallback name tells the position in
        // the file: an unnamed third brush becomes "Brush 3".
        ++number;
        QString name = QString::fromStdString(brush.name).trimmed();
        if (name.isEmpty()) {
            name = without_direction_isolates(tr("Brush %1").arg(number));
        }
        QImage image;
        // The mask must hold exactly width × height bytes, 200 for a 20 × 10 brush, because the
        // row copy below reads that many. Otherwise the image stays null. The factors are widened
        // before multiplying so the product cannot overflow an int.
        if (brush.width > 0 && brush.height > 0 && !brush.mask.empty() &&
            brush.mask.size() == static_cast<std::size_t>(brush.width) * static_cast<std::size_t>(brush.height)) {
            image = QImage(brush.width, brush.height, QImage::Format_Grayscale8);
            for (int y = 0; y < brush.height; ++y) {
                // Rows are copied one at a time because QImage pads its scan lines to multiples of
                // 4 bytes: a brush 10 pixels wide has lines of 12 bytes, and a single block copy
                // would skew the picture.
                std::copy_n(brush.mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(brush.width),
                            brush.width, image.scanLine(y));
            }
        }
        // The empty id gives each brush a new UUID, so importing the same file twice adds a second
        // set of tips instead of replacing the first.
        const QString id = add_tip_internal(name, image, clamped(brush.spacing, 0.01, 10.0, 0.25), folder,
                                            brush.dynamics, brush.angle, brush.roundness, brush.tool_flow,
                                            brush.tool_airbrush, {});
        if (id.isEmpty()) {
            notes.append(tr("Could not save brush \"%1\".").arg(name));
        } else if (first_id.isEmpty()) {
            first_id = id;
        }
    }
    if (first_id.isEmpty()) {
        error = tr("No brush tips could be imported from \"%1\".").arg(file_name);
        return {};
    }
    sort_entries();
    emit changed();
    return first_id;
}

bool BrushTipLibrary::rename_tip(const QString& id, const QString& name) {
    // The name is cleaned before the test, so a name of nothing but white space is refused as
    // empty.
    const QString new_name = cleaned(name);
    BrushTipEntry* entry = mutable_entry(id);
    if (entry == nullptr || new_name.isEmpty()) {
        return false;
    }
    if (!store_entry_change(*entry, [&](BrushTipEntry& copy) { copy.name = new_name; }, sidecar_writer())) {
        return false;
    }
    // The name is part of the sort order, so the entry may move; `entry` must not be used after
    // this point.
    sort_entries();
    emit changed();
    return true;
}

bool BrushTipLibrary::set_tip_folder(const QString& id, const QString& folder) {
    BrushTipEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    const QString new_folder = cleaned(folder);
    // An unchanged label counts as success without a write or a signal. The cleaned text is
    // compared, so "Ink" with spaces around it matches "Ink". An empty label is allowed and takes
    // the tip out of its folder.
    if (new_folder == entry->folder) {
        return true;
    }
    if (!store_entry_change(*entry, [&](BrushTipEntry& copy) { copy.folder = new_folder; }, sidecar_writer())) {
        return false;
    }
    sort_entries();
    emit changed();
    return true;
}

bool BrushTipLibrary::set_tip_spacing(const QString& id, double spacing) {
    BrushTipEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    const double new_spacing = clamped(spacing, 0.01, 10.0, 0.25);
    if (!store_entry_change(*entry, [&](BrushTipEntry& copy) { copy.spacing = new_spacing; }, sidecar_writer())) {
        return false;
    }
    // Cached tips carry the spacing along with the pixels, so the old one has to go, or `tip`
    // would still answer with the previous spacing. The list order does not depend on spacing and
    // needs no sort.
    drop_cached_tip(id);
    emit changed();
    return true;
}

bool BrushTipLibrary::set_tip_dynamics(const QString& id, const BrushDynamics& dynamics, double base_angle,
                                       double base_roundness) {
    BrushTipEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    // The three values are changed in one step and saved with one write, so the sidecar never
    // holds new dynamics beside an old angle. Angle and roundness are limited to the ranges the
    // entry allows.
    const auto change = [&](BrushTipEntry& copy) {
        copy.dynamics = dynamics;
        copy.base_angle = clamped(base_angle, -180.0, 360.0, 0.0);
        copy.base_roundness = clamped(base_roundness, 1.0, 100.0, 100.0);
    };
    if (!store_entry_change(*entry, change, sidecar_writer())) {
        return false;
    }
    emit changed();
    return true;
}

bool BrushTipLibrary::remove_entry_files(const QString& id) {
    if (const QString png = png_path(id); !png.isEmpty()) {
        QFile::remove(png);
    }
    if (const QString json = json_path(id); !json.isEmpty()) {
        QFile::remove(json);
    }
    // The cached pixels would otherwise outlive the files, and `tip` could still return them for a
    // removed id.
    drop_cached_tip(id);
    return true;
}

bool BrushTipLibrary::remove_tip(const QString& id) {
    if (find_entry(id) == nullptr) {
        return false;
    }
    remove_entry_files(id);
    // Erasing keeps the remaining entries in their order, so no sort follows.
    std::erase_if(entries_, [&](const BrushTipEntry& entry) { return entry.id == id; });
    emit changed();
    return true;
}

int BrushTipLibrary::remove_tips(const QList<QString>& ids) {
    int removed = 0;
    for (const QString& id : ids) {
        // The lookup runs against the shrinking list, so unknown and repeated ids are skipped: for
        // a, a, x with only a in the list, the result is 1.
        if (find_entry(id) == nullptr) {
            continue;
        }
        remove_entry_files(id);
        std::erase_if(entries_, [&](const BrushTipEntry& entry) { return entry.id == id; });
        ++removed;
    }
    // One signal covers the whole batch, sent after the last erase, so listeners see the final
    // list and not the steps between.
    if (removed > 0) {
        emit changed();
    }
    return removed;
}

QImage brush_coverage_from_image(const QImage& image, const std::function<int(int, int)>& mask) {
    if (image.isNull()) {
        return {};
    }
    // The loop reads pixels as QRgb and multiplies by alpha itself, so it needs 32-bit pixels
    // whose colours are not premultiplied.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage coverage(argb.width(), argb.height(), QImage::Format_Grayscale8);
    if (argb.isNull() || coverage.isNull()) {
        return {};
    }
    for (int y = 0; y < argb.height(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* target = coverage.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = source[x];
            // The weights add up to 32, so white stays at 255 and ends with coverage 0. Pure red
            // gives 11 × 255 / 32 = 87 and, when opaque, coverage 168.
            const int gray = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32;
            // Integer division rounds down: alpha 128 with gray 55 gives 128 × 200 / 255 = 100.
            int value = qAlpha(pixel) * (255 - gray) / 255;
            // Calling an empty std::function would throw, so without a mask the value stays as it
            // is. A mask answer of 128 turns 100 into 50, and 300 is clamped to 255 and changes
            // nothing. The result stays within 0..255, so the cast below loses nothing.
            if (mask) {
                value = value * std::clamp(mask(x, y), 0, 255) / 255;
            }
            target[x] = static_cast<std::uint8_t>(value);
        }
    }
    return coverage;
}

}  // namespace velmor::ui
