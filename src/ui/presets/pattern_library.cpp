/*
 * Keeps a pattern library on disk as one PNG per pattern with a JSON sidecar, and in memory as a
 * sorted entry list with thumbnails and a small cache of decoded tiles. The PNG decides whether a
 * pattern exists; the sidecar only adds its pattern id, name, folder and source id. Each entry has
 * two ids: the entry id names the files, the pattern id identifies the pattern to documents and
 * imports and is unique in the list. Changes are written to disk first and then shown in memory,
 * followed by a sort where needed and one changed signal. The library can also be loaded off the
 * GUI thread and handed over as plain data.
 */
#include "ui/presets/pattern_library.h"

#include <algorithm>
#include <cstring>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUuid>

#include "ui/presets/preset_helpers.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

constexpr int kThumbnailSize = 48;
constexpr int kMaxTileSide = 30000;
constexpr std::size_t kMaxCachedTiles = 16;
// 64 * 1024 * 1024 bytes of decoded pixels; this limit and the tile count apply together.
constexpr std::size_t kMaxCachedBytes = 67108864;
// Enough for the largest stored tile in any PNG depth, well under Qt's default.

QString cleaned(const QString& text) { return without_direction_isolates(text).trimmed(); }

// QImage comparison treats different formats as unequal, so both sides are brought to one format
// first.
QImage comparable(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

}  // namespace

// The library's own reads: bounded before decoding by the stored-tile cap.
std::optional<PixelBuffer> read_pattern_tile_file(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !png_chunks_within_device(file)) {
        return std::nullopt;
    }
    QImageReader reader(&file);
    // Checked here, not by the framework's process-wide allocation limit.
    const QSize announced = reader.size();
    // An unknown size is refused here, because nothing may be decoded before its dimensions are
    // known to be within the limits. Damaged data that passes this test gives a null image, which
    // the conversion below turns into an empty result.
    if (!announced.isValid() ||
        (announced.width() > kMaxTileSide || announced.height() > kMaxTileSide ||
         static_cast<qint64>(announced.width()) * announced.height() > kMaxLibraryPatternPixels)) {
        return std::nullopt;
    }
    return pattern_tile_from_image(reader.read());
}

PatternLibrary::PatternLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT(storage_dir, "patterns", parent) {
    reload();
}

PatternLibrary::PatternLibrary(const QString& storage_dir, OffGuiThread)
    : PresetLibraryT(storage_dir, "patterns", nullptr) {
    // Must be set before reload(), which already stores a thumbnail for each entry, and QPixmap
    // belongs to the GUI thread.
    off_gui_thread_ = true;
    reload();
}

// Takes over a finished load without reading the folder again. It makes pixmaps, so it must run on
// the GUI thread.
PatternLibrary::PatternLibrary(PatternLibraryLoad load, QObject* parent, Adopt)
    : PresetLibraryT(load.storage_dir, "patterns", parent) {
    entries_ = std::move(load.entries);
    tile_cache_ = std::move(load.tile_cache);
    // Thumbnails are matched to entries by position. Missing or null ones leave the entry without
    // a thumbnail.
    for (std::size_t i = 0; i < entries_.size() && i < load.thumbnails.size(); ++i) {
        if (!load.thumbnails[i].isNull()) {
            entries_[i].thumbnail = QPixmap::fromImage(load.thumbnails[i]);
        }
    }
}

PatternLibrary::~PatternLibrary() = default;

// The parent owns the result; with a null parent the caller does.
PatternLibrary* PatternLibrary::from_load(PatternLibraryLoad load, QObject* parent) {
    return new PatternLibrary(std::move(load), parent, Adopt{});
}

QString PatternLibrary::resolved_storage_dir(const QString& storage_dir) {
    return resolve_storage_dir(storage_dir, "patterns");
}

// Loads the library on a worker thread and returns data that from_load() can adopt. The prepare
// callback runs before anything is collected, so patterns it adds or removes are reflected in the
// result.
PatternLibraryLoad PatternLibrary::load_off_gui_thread(const QString& storage_dir,
                                                       const std::function<int(PatternLibrary&)>& prepare) {
    PatternLibrary library(storage_dir, OffGuiThread{});
    PatternLibraryLoad load;
    if (prepare) {
        load.prepare_result = prepare(library);
    }
    load.storage_dir = library.storage_dir();
    // Runs before the entries are moved out, and in their order, because the adopting constructor
    // pairs both lists by index.
    for (const PatternLibraryEntry& entry : library.entries_) {
        load.thumbnails.push_back(library.pending_thumbnail(entry.id));
    }
    load.entries = std::move(library.entries_);
    load.tile_cache = std::move(library.tile_cache_);
    return load;
}

// Rebuilds the list from the folder and drops the cached tiles. Each PNG is decoded once to prove
// it readable and to make its thumbnail, but the tile is not cached. A missing folder gives an
// empty library.
void PatternLibrary::reload() {
    entries_.clear();
    tile_cache_.clear();
    pending_thumbnails_.clear();
    const QDir dir(storage_dir());
    if (!dir.exists()) {
        return;
    }
    for (const QFileInfo& info : dir.entryInfoList(QStringList{QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QString base = info.completeBaseName();
        if (!is_safe_preset_id(base)) {
            continue;
        }
        const std::optional<PixelBuffer> tile = read_pattern_tile_file(info.filePath());
        if (!tile) {
            continue;
        }
        PatternLibraryEntry entry;
        entry.id = base;
        // Defaults for a PNG whose sidecar is missing or unreadable: it still loads, with its file
        // name as pattern id and name.
        entry.pattern_id = base;
        entry.name = base;
        QFile sidecar(json_path(base));
        if (sidecar.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(sidecar.readAll());
            if (document.isObject()) {
                const QJsonObject object = document.object();
                const QString id = object.value(QLatin1String("id")).toString();
                if (!id.isEmpty()) {
                    entry.pattern_id = id;
                }
                entry.source_id = object.value(QLatin1String("sourceId")).toString();
                const QString name = object.value(QLatin1String("name")).toString().trimmed();
                if (!name.isEmpty()) {
                    entry.name = name;
                }
                entry.folder = object.value(QLatin1String("folder")).toString().trimmed();
            }
        }
        // Files come in name order, so if a.png and b.png both claim the same pattern id, a.png is
        // listed and b.png is left out but stays on disk.
        if (pattern_id_taken(entry.pattern_id)) {
            continue;
        }
        entry.size = QSize(tile->width(), tile->height());
        set_thumbnail(entry, *tile);
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

bool PatternLibrary::pattern_id_taken(const QString& pattern_id) const {
    return find_entry_by_pattern_id(pattern_id) != nullptr;
}

// The pointer is valid only until the list is changed or sorted.
const PatternLibraryEntry* PatternLibrary::find_entry_by_pattern_id(const QString& pattern_id) const noexcept {
    for (const PatternLibraryEntry& entry : entries_) {
        if (entry.pattern_id == pattern_id) {
            return &entry;
        }
    }
    return nullptr;
}

void PatternLibrary::set_thumbnail(PatternLibraryEntry& entry, const PixelBuffer& tile) {
    store_thumbnail(entry, pattern_thumbnail_image(tile, kThumbnailSize));
}

void PatternLibrary::invalidate_cached_tile(const QString& id) const {
    std::erase_if(tile_cache_, [&](const auto& pair) { return pair.first == id; });
}

// Drops the oldest tiles until the new one fits. The tile must not be a reference into the cache
// itself, because the eviction would destroy it before it is copied.
void PatternLibrary::cache_tile(const QString& id, const PixelBuffer& tile) const {
    invalidate_cached_tile(id);
    const std::size_t size = tile.byte_size();
    // A tile larger than the whole budget is not cached; without this test the subtraction below
    // would wrap around.
    if (size > kMaxCachedBytes) {
        return;
    }
    while (!tile_cache_.empty()) {
        std::size_t total = 0;
        for (const auto& pair : tile_cache_) {
            total += pair.second.byte_size();
        }
        // With 16 tiles cached the oldest one goes even if bytes are free. With 60 MiB cached and
        // a 10 MiB tile coming in, tiles go until at most 54 MiB remain.
        if (tile_cache_.size() < kMaxCachedTiles && total <= kMaxCachedBytes - size) {
            break;
        }
        tile_cache_.erase(tile_cache_.begin());
    }
    tile_cache_.emplace_back(id, tile);
}

// Returns a copy, from the cache or else from the PNG. A hit does not change the order, so
// eviction follows the time of insertion, not of last use. A failed read is not remembered, and
// the next call tries the file again.
std::optional<PixelBuffer> PatternLibrary::tile_for_entry(const PatternLibraryEntry& entry) const {
    for (const auto& [id, tile] : tile_cache_) {
        if (id == entry.id) {
            return tile;
        }
    }
    std::optional<PixelBuffer> tile = read_pattern_tile_file(png_path(entry.id));
    if (tile) {
        cache_tile(entry.id, *tile);
    }
    return tile;
}

// Takes the pattern id, while resource_for_entry() takes the entry id; the two agree only for some
// entries, such as those without a sidecar.
std::optional<PatternResource> PatternLibrary::resource(const QString& pattern_id) const {
    const PatternLibraryEntry* entry = find_entry_by_pattern_id(pattern_id);
    return entry != nullptr ? resource_for_entry(entry->id) : std::nullopt;
}

std::optional<PatternResource> PatternLibrary::resource_for_entry(const QString& id) const {
    const PatternLibraryEntry* entry = find_entry(id);
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::optional<PixelBuffer> tile = tile_for_entry(*entry);
    if (!tile) {
        return std::nullopt;
    }
    return PatternResource{presets::utf8_from_qstring(entry->pattern_id), presets::utf8_from_qstring(entry->name),
                           std::move(*tile), 1};
}

// Finds an entry with identical pixels by running the cheap tests first: size, then thumbnail,
// then the full tile, which may have to be read from disk.
const PatternLibraryEntry* PatternLibrary::find_entry_by_tile(const PixelBuffer& tile) const {
    if (tile.empty() || !(tile.format() == PixelFormat::rgba8())) {
        return nullptr;
    }
    std::optional<QImage> own_thumbnail;
    for (const PatternLibraryEntry& entry : entries_) {
        if (entry.size != QSize(tile.width(), tile.height())) {
            continue;
        }
        if (!entry.thumbnail.isNull()) {
            // Made at most once, and only when an entry of the same size has a thumbnail to
            // compare.
            if (!own_thumbnail) {
                own_thumbnail = comparable(pattern_thumbnail_image(tile, kThumbnailSize));
            }
            // Different thumbnails rule the entry out, but equal ones prove nothing, since scaling
            // loses detail; the pixels are compared below.
            if (comparable(entry.thumbnail.toImage()) != *own_thumbnail) {
                continue;
            }
        }
        const std::optional<PixelBuffer> stored = tile_for_entry(entry);
        if (stored && presets::pattern_tiles_equal(*stored, tile)) {
            return &entry;
        }
    }
    return nullptr;
}

bool PatternLibrary::write_sidecar(const PatternLibraryEntry& entry) const {
    QJsonObject object{{QLatin1String("id"), entry.pattern_id}, {QLatin1String("name"), entry.name}};
    // Empty values are left out, and reload() reads a missing key back as an empty string.
    if (!entry.source_id.isEmpty()) {
        object.insert(QLatin1String("sourceId"), entry.source_id);
    }
    const QString folder = entry.folder.trimmed();
    if (!folder.isEmpty()) {
        object.insert(QLatin1String("folder"), folder);
    }
    return presets::save_bytes(QJsonDocument(object).toJson(QJsonDocument::Indented), json_path(entry.id));
}

QString PatternLibrary::add_pattern(const QString& name, const PixelBuffer& tile, const QString& folder,
                                    const QString& pattern_id) {
    const QString id = add_pattern_internal(name, tile, folder, pattern_id, QString(), QString());
    if (!id.isEmpty()) {
        sort_entries();
        emit changed();
    }
    return id;
}

// Stores the files and appends the entry, but neither sorts nor signals, so that a batch can do
// both once at the end. Returns the new entry id, or an empty string with no entry added. A given
// pattern id that is already in use is refused, while an empty one is replaced by a generated id.
QString PatternLibrary::add_pattern_internal(const QString& name, const PixelBuffer& tile, const QString& folder,
                                             const QString& pattern_id, const QString& source_id,
                                             const QString& entry_id, const QByteArray& png) {
    // The same limits apply when a tile is read back, so a tile stored here is not turned away by
    // size on the next load.
    if (tile.empty() || !(tile.format() == PixelFormat::rgba8()) || tile.width() > kMaxTileSide ||
        tile.height() > kMaxTileSide ||
        static_cast<qint64>(tile.width()) * tile.height() > kMaxLibraryPatternPixels) {
        return {};
    }
    QString pid = pattern_id;
    if (!pid.isEmpty() && pattern_id_taken(pid)) {
        return {};
    }
    while (pid.isEmpty() || pattern_id_taken(pid)) {
        pid = QString::fromStdString(generate_pattern_uuid());
    }
    if (!QDir().mkpath(storage_dir())) {
        return {};
    }
    QString id = entry_id;
    if (id.isEmpty()) {
        do {
            // Both names must be free, so a sidecar left without its PNG is not overwritten.
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        } while (QFileInfo::exists(png_path(id)) || QFileInfo::exists(json_path(id)));
    } else if (!is_safe_preset_id(id)) {
        return {};
    }
    PatternLibraryEntry entry;
    entry.id = id;
    entry.pattern_id = pid;
    entry.source_id = source_id;
    entry.name = cleaned(name);
    if (entry.name.isEmpty()) {
        entry.name = without_direction_isolates(tr("Untitled Pattern"));
    }
    entry.folder = cleaned(folder);
    entry.size = QSize(tile.width(), tile.height());
    set_thumbnail(entry, tile);
    // The sidecar goes first because reload() looks for PNGs only: a sidecar alone is ignored,
    // whereas a PNG alone would show up under its file name.
    if (!write_sidecar(entry)) {
        return {};
    }
    // PNG bytes supplied by the caller are written as they are; otherwise the tile is encoded.
    const bool stored = png.isEmpty() ? presets::save_png(image_from_pattern_tile(tile), png_path(id))
                                      : presets::save_bytes(png, png_path(id));
    if (!stored) {
        QFile::remove(json_path(id));
        return {};
    }
    entries_.push_back(std::move(entry));
    // Uses the local id, since the entry has just been moved from.
    cache_tile(id, tile);
    return id;
}

// The copy keeps the folder but gets its own pattern id and no source id, so an import does not
// take it for the original by id.
QString PatternLibrary::duplicate_pattern(const QString& id) {
    const PatternLibraryEntry* entry = find_entry(id);
    if (entry == nullptr) {
        return {};
    }
    const std::optional<PatternResource> source = resource_for_entry(id);
    if (!source) {
        return {};
    }
    const QString name = without_direction_isolates(tr("%1 Copy").arg(pattern_library_entry_display_name(*entry)));
    const QString folder = entry->folder;
    // Adding may move the entry list, so the entry pointer must not be used from here on.
    const QString added = add_pattern_internal(name, source->pixels, folder, QString(), QString(), QString());
    if (!added.isEmpty()) {
        sort_entries();
        emit changed();
    }
    return added;
}

bool PatternLibrary::rename_pattern(const QString& id, const QString& name) {
    const QString new_name = cleaned(name);
    PatternLibraryEntry* entry = mutable_entry(id);
    // A name that is empty after cleaning is refused, while an unchanged name below succeeds
    // without a write or a signal.
    if (entry == nullptr || new_name.isEmpty()) {
        return false;
    }
    if (entry->name == new_name) {
        return true;
    }
    if (!store_entry_change(*entry, [&](PatternLibraryEntry& copy) { copy.name = new_name; }, sidecar_writer())) {
        return false;
    }
    sort_entries();
    emit changed();
    return true;
}

// Unlike a name, the folder may be empty, which takes the pattern out of its folder.
bool PatternLibrary::set_pattern_folder(const QString& id, const QString& folder) {
    const QString new_folder = cleaned(folder);
    PatternLibraryEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    if (entry->folder == new_folder) {
        return true;
    }
    if (!store_entry_change(*entry, [&](PatternLibraryEntry& copy) { copy.folder = new_folder; },
                            sidecar_writer())) {
        return false;
    }
    // Sorting can move the entries, so the pointer found above is no longer usable after it.
    sort_entries();
    emit changed();
    return true;
}

bool PatternLibrary::remove_entry_files(const QString& id) {
    const QString png = png_path(id);
    if (png.isEmpty()) {
        return false;
    }
    // The second existence test accepts a file that vanished in the meantime. Only a PNG that is
    // still there counts as a failure.
    if (QFileInfo::exists(png) && !QFile::remove(png) && QFileInfo::exists(png)) {
        return false;
    }
    // The result is ignored because a sidecar without its PNG is not loaded.
    QFile::remove(json_path(id));
    invalidate_cached_tile(id);
    return true;
}

bool PatternLibrary::remove_pattern(const QString& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    // The files go first, so if the PNG cannot be deleted the entry stays in the list and still
    // matches the disk.
    if (it == entries_.end() || !remove_entry_files(id)) {
        return false;
    }
    entries_.erase(it);
    emit changed();
    return true;
}

// Unknown and repeated ids are skipped: with only a in the library, the list a, a, x returns 1.
// The signal is sent once, after the loop.
int PatternLibrary::remove_patterns(const QStringList& ids) {
    int count = 0;
    for (const QString& id : ids) {
        // Searched anew for each id, because erasing invalidates earlier iterators.
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
        if (it != entries_.end() && remove_entry_files(id)) {
            entries_.erase(it);
            ++count;
        }
    }
    if (count > 0) {
        emit changed();
    }
    return count;
}

// Converts to RGBA with 8 bits per channel and copies row by row, so the two buffers may lay out
// their rows differently. A 3 pixel wide image copies 12 bytes per row. An exception from the
// tile, such as a failed allocation, becomes an empty result.
std::optional<PixelBuffer> pattern_tile_from_image(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return std::nullopt;
    }
    try {
        PixelBuffer tile(rgba.width(), rgba.height(), PixelFormat::rgba8());
        const std::size_t row = static_cast<std::size_t>(rgba.width()) * 4;
        for (int y = 0; y < rgba.height(); ++y) {
            std::memcpy(tile.pixel(0, y), rgba.constScanLine(y), row);
        }
        return tile;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QImage image_from_pattern_tile(const PixelBuffer& tile) {
    if (tile.empty() || !(tile.format() == PixelFormat::rgba8()) || tile.width() <= 0 || tile.height() <= 0) {
        return {};
    }
    QImage image(tile.width(), tile.height(), QImage::Format_RGBA8888);
    if (image.isNull()) {
        return {};
    }
    const std::size_t row = static_cast<std::size_t>(tile.width()) * 4;
    // Source rows are taken as packed without padding: in a 10 pixel wide tile, row 2 starts at
    // byte 80.
    const std::uint8_t* bytes = tile.data().data();
    for (int y = 0; y < tile.height(); ++y) {
        std::memcpy(image.scanLine(y), bytes + static_cast<std::size_t>(y) * row, row);
    }
    return image;
}

QImage pattern_thumbnail_image(const PixelBuffer& tile, int size) {
    // Sizes below 9 become 8, which keeps room for the border and a usable area inside it.
    const int s = size < 9 ? 8 : size;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The checkerboard shows through transparent pixels. A last cell that does not fit is cut off
    // by the image edge.
    for (int row = 0; row * 6 < s; ++row) {
        for (int column = 0; column * 6 < s; ++column) {
            const int gray = (row + column) % 2 == 0 ? 218 : 174;
            painter.fillRect(column * 6, row * 6, 6, 6, QColor(gray, gray, gray));
        }
    }
    const QImage source = image_from_pattern_tile(tile);
    if (!source.isNull()) {
        // A tile larger than the area inside the border is shown once, whole and centred. At size
        // 48 a 200 x 100 tile becomes 46 x 23 and is drawn at 1, 12.
        if (source.width() > s - 2 || source.height() > s - 2) {
            const QImage scaled = source.scaled(s - 2, s - 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (!scaled.isNull()) {
                painter.drawImage((s - scaled.width()) / 2, (s - scaled.height()) / 2, scaled);
            }
        } else {
            // A small tile is scaled to half the thumbnail and repeated to show how it joins. At
            // size 48 a 16 x 16 tile becomes 24 x 24, drawn at offsets 1 and 25 in both directions
            // and clipped before the border.
            const int m = std::max(s / 2, 4);
            const QImage scaled = source.scaled(m, m, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A zero width or height would keep the loops below from ever advancing.
            if (!scaled.isNull() && scaled.width() > 0 && scaled.height() > 0) {
                painter.setClipRect(1, 1, s - 2, s - 2);
                for (int y = 1; y < s - 1; y += scaled.height()) {
                    for (int x = 1; x < s - 1; x += scaled.width()) {
                        painter.drawImage(x, y, scaled);
                    }
                }
                painter.setClipping(false);
            }
        }
    }
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, s - 1, s - 1);
    painter.end();
    return image;
}

// For the GUI thread only, because it makes a pixmap; other threads use the image version.
QPixmap pattern_thumbnail(const PixelBuffer& tile, int size) {
    return QPixmap::fromImage(pattern_thumbnail_image(tile, size));
}

QString pattern_library_entry_display_name(const PatternLibraryEntry& entry) {
    // The factory pattern tables hold no presets yet, so every entry shows
    // its stored name.
    return entry.name;
}

QString document_pattern_display_name(const PatternResource& resource) {
    return presets::qstring_from_utf8(photoshop_zstring_display_text(resource.name));
}

void add_pattern_library_items(QComboBox* combo, const PatternLibrary& library) {
    for (const PatternLibraryEntry& entry : library.entries()) {
        // Items carry the pattern id, not the entry id, so a selection must be looked up with
        // resource() or find_entry_by_pattern_id().
        combo->addItem(QIcon(entry.thumbnail), pattern_library_entry_display_name(entry), entry.pattern_id);
        QString tip = QStringLiteral("%1 x %2").arg(entry.size.width()).arg(entry.size.height());
        // A 64 x 64 pattern in the folder Wood gets the tip "Wood - 64 x 64"; without a folder
        // only the size is shown.
        if (!entry.folder.isEmpty()) {
            tip = entry.folder + QStringLiteral(" - ") + tip;
        }
        combo->setItemData(combo->count() - 1, tip, Qt::ToolTipRole);
    }
}

}  // namespace velmor::ui
