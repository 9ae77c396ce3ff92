// Patterns brought in from PAT files.

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "formats/presets/pat_file.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/preset_helpers.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// 512 * 1024 * 1024 bytes, the limit handed to the file reader before any parsing starts.
constexpr qint64 kMaxPatFileBytes = 536870912;
// Inclusive: a side of exactly 30000 pixels still passes.
constexpr int kMaxImageSide = 30000;
constexpr psd::PatternLibraryLimits kPatLimits{536870912, 268435456, 1342177280};

}  // namespace

// Returns the entry id of the first pattern that was added or was already in the library. An empty
// result with an empty error means the user cancelled before any pattern was matched or stored;
// patterns stored before a cancel are kept. Problems with a single pattern go to the warnings, and
// the loop carries on.
QString PatternLibrary::import_pat(const QString& path, QString& error, QStringList& warnings,
                                   const std::function<bool(int, int)>& progress) {
    error.clear();
    warnings.clear();
    const QString file_name = QFileInfo(path).fileName();
    const std::optional<QByteArray> read_bytes =
        presets::read_import_file(path, kMaxPatFileBytes, staticMetaObject.className(), error, progress);
    if (!read_bytes) {
        return {};
    }
    const QByteArray& data = *read_bytes;
    std::string reader_error;
    const std::optional<psd::PatReadResult> read = psd::read_pat(
        {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())},
        reader_error, nullptr, kPatLimits);
    if (!read) {
        error = tr("Could not import patterns from \"%1\". The file is not a supported Photoshop PAT file or is "
                   "damaged.")
                    .arg(file_name);
        return {};
    }
    if (!read->notes.empty()) {
        warnings << tr("Some pattern data was skipped or repaired because it is unsupported or damaged.");
    }
    // Only the last suffix is dropped, so "Wood.v2.pat" goes into the folder "Wood.v2". A file
    // named just ".pat" has an empty base name and takes the fallback.
    QString folder = QFileInfo(path).completeBaseName().trimmed();
    if (folder.isEmpty()) {
        folder = without_direction_isolates(tr("Imported Patterns"));
    }
    const auto held_by_entry = [this](const QString& pattern_id) {
        return find_entry_by_pattern_id(pattern_id) != nullptr;
    };
    const auto fresh_id = [&held_by_entry] {
        QString id;
        do {
            id = QString::fromStdString(generate_pattern_uuid());
        } while (held_by_entry(id));
        return id;
    };
    // An id match alone does not prove that two patterns are the same, so the pixels decide. A
    // stored tile that cannot be read counts as different.
    const auto same_tile = [this](const PatternLibraryEntry& entry, const PixelBuffer& tile) {
        const std::optional<PixelBuffer> stored = tile_for_entry(entry);
        return stored && presets::pattern_tiles_equal(*stored, tile);
    };
    QString result;
    int imported = 0;
    bool cancelled = false;
    const int total = static_cast<int>(read->patterns.size());
    for (int i = 0; i < total; ++i) {
        // Asked before each pattern, so a cancel takes effect between patterns and never leaves
        // one half stored.
        if (progress && !progress(i, total)) {
            cancelled = true;
            break;
        }
        const PatternResource& pattern = read->patterns[static_cast<std::size_t>(i)];
        QString name = QString::fromStdString(photoshop_zstring_display_text(pattern.name)).trimmed();
        if (name.isEmpty()) {
            name = without_direction_isolates(tr("Pattern %1").arg(i + 1));
        }
        if (pattern.pixels.empty() || !(pattern.pixels.format() == PixelFormat::rgba8())) {
            warnings << tr("Skipped pattern \"%1\" because its pixels could not be decoded.").arg(name);
            continue;
        }
        const QString file_id = QString::fromStdString(pattern.id);
        // A pattern without an id gets an unused one, so it has no holder and is added as new.
        QString working_id = file_id.isEmpty() ? fresh_id() : file_id;
        const PatternLibraryEntry* holder = find_entry_by_pattern_id(working_id);
        const PatternLibraryEntry* present = holder != nullptr && same_tile(*holder, pattern.pixels) ? holder : nullptr;
        // Finds a pattern that an earlier import had to store under a new id. Suppose a file holds
        // id A twice with different pixels: the second copy is stored with a fresh id and source
        // id A. On the next import the holder of A does not match that copy, but this search does,
        // so no further duplicate appears.
        if (present == nullptr && !file_id.isEmpty()) {
            for (const PatternLibraryEntry& entry : entries_) {
                if (entry.source_id == file_id && same_tile(entry, pattern.pixels)) {
                    present = &entry;
                    break;
                }
            }
        }
        // A match counts as a result but not as an import, so a file whose patterns are all
        // present returns an id, writes nothing and sends no signal.
        if (present != nullptr) {
            if (result.isEmpty()) {
                result = present->id;
            }
            continue;
        }
        QString source_id;
        // Here the id is held by other pixels. The file's own id is kept as the source id so that
        // later imports can recognise the pattern.
        if (holder != nullptr) {
            working_id = fresh_id();
            source_id = file_id;
            warnings << tr("Pattern \"%1\" used an id already assigned to different pixels; it was imported with a "
                           "new id.")
                            .arg(name);
        }
        // The entry joins the list at once, so later patterns in the same file are compared with
        // it too. The call may move the list in memory, so holder and present must not be used
        // after it.
        const QString added = add_pattern_internal(name, pattern.pixels, folder, working_id, source_id, QString());
        if (added.isEmpty()) {
            warnings << tr("Could not save pattern \"%1\".").arg(name);
            continue;
        }
        ++imported;
        if (result.isEmpty()) {
            result = added;
        }
    }
    if (!result.isEmpty()) {
        // Sorting and signalling wait until the loop is done, which gives listeners one update for
        // the whole file.
        if (imported > 0) {
            sort_entries();
            emit changed();
        }
        return result;
    }
    // A cancel is not an error, so the error text stays empty for it.
    if (!cancelled) {
        error = tr("No patterns could be imported from \"%1\".").arg(file_name);
    }
    return result;
}

PatternLibrary::ImagePatternSize PatternLibrary::image_pattern_size(QSize size) noexcept {
    // A reader that cannot tell the size reports -1 x -1. That passes here, so callers that decode
    // a file must check the decoded image again.
    if (size.width() < 0 || size.height() < 0) {
        return ImagePatternSize::fits;
    }
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
        return ImagePatternSize::too_wide_or_tall;
    }
    if (static_cast<qint64>(size.width()) * size.height() > kMaxLibraryPatternPixels) {
        return ImagePatternSize::too_many_pixels;
    }
    return ImagePatternSize::fits;
}

// An empty string means the size is accepted, and callers use it as the test itself.
QString PatternLibrary::image_pattern_size_error(QSize size, const QString& name) {
    switch (image_pattern_size(size)) {
    case ImagePatternSize::too_wide_or_tall:
        return tr("\"%1\" is too large to use as a pattern (over 30,000 pixels wide or tall).").arg(name);
    case ImagePatternSize::too_many_pixels:
        return tr("\"%1\" is too large to use as a pattern (over 8 million pixels).").arg(name);
    case ImagePatternSize::fits:
        break;
    }
    return {};
}

// The size is checked twice: from the header, so that an oversized image is refused before it is
// decoded, and from the decoded image, because the header may not give a size. Rotation by the
// auto transform can swap the sides between the two checks, but the limits treat width and height
// alike.
QString PatternLibrary::import_image(const QString& path, QString& error, QStringList& warnings) {
    error.clear();
    warnings.clear();
    const QFileInfo info(path);
    const QString file_name = info.fileName();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    error = image_pattern_size_error(reader.size(), file_name);
    if (!error.isEmpty()) {
        return {};
    }
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    const QImage image = reader.read();
    if (image.isNull()) {
        error = tr("Could not read \"%1\" as an image.").arg(file_name);
        return {};
    }
    error = image_pattern_size_error(image.size(), file_name);
    if (!error.isEmpty()) {
        return {};
    }
    if (animated) {
        warnings << tr("Animated image \"%1\": imported the first frame only.").arg(file_name);
    }
    const std::optional<PixelBuffer> tile = pattern_tile_from_image(image);
    if (!tile) {
        error = tr("Could not read \"%1\" as an image.").arg(file_name);
        return {};
    }
    return store_image_tile(info.completeBaseName(), *tile, error, QString());
}

// The name serves both as the pattern's name and as the label in error messages, since there is no
// file here.
QString PatternLibrary::add_image(const QString& name, const QImage& image, QString& error) {
    error = image_pattern_size_error(image.size(), name);
    if (!error.isEmpty()) {
        return {};
    }
    const std::optional<PixelBuffer> tile = pattern_tile_from_image(image);
    if (!tile) {
        error = tr("Could not save pattern \"%1\".").arg(name);
        return {};
    }
    return store_image_tile(name, *tile, error, QString());
}

// Unlike the image paths, this one asks to keep the resource's own pattern id.
QString PatternLibrary::add_resource(const QString& name, const PatternResource& resource, QString& error) {
    error = image_pattern_size_error(QSize(resource.pixels.width(), resource.pixels.height()), name);
    if (!error.isEmpty()) {
        return {};
    }
    return store_image_tile(name, resource.pixels, error, QString::fromStdString(resource.id));
}

QString PatternLibrary::store_image_tile(const QString& name, const PixelBuffer& tile, QString& error,
                                         const QString& requested_pattern_id) {
    QString pattern_id;
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are
    // refused. A refused or already used id is left empty, so a new one is generated and the
    // pattern is stored anyway, without a warning.
    if (requested_pattern_id.toUtf8().size() <= 255 && find_entry_by_pattern_id(requested_pattern_id) == nullptr) {
        pattern_id = requested_pattern_id;
    }
    const QString id = add_pattern_internal(name, tile, QString(), pattern_id, QString(), QString());
    if (id.isEmpty()) {
        error = tr("Could not save pattern \"%1\".").arg(name);
        return {};
    }
    // add_pattern_internal neither sorts nor signals, so each single-image path does both here
    // after a successful store.
    sort_entries();
    emit changed();
    return id;
}

}  // namespace velmor::ui
