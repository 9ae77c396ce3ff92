#pragma once

// The user's patterns: one PNG tile (8-bit RGBA, straight alpha) and one JSON
// sidecar ("id", "sourceId", "name", "folder") per entry in the folder
// "patterns" beside the preferences file, with 48-pixel thumbnails, a bounded
// cache of decoded tiles (16 tiles, 64 MiB) and the pattern resources it
// hands to documents. Every change writes its files first and changes the
// entry only after the writes succeeded; failures are reported by the result.
// A library object belongs to one thread: the GUI thread, or the worker that
// loads through `load_off_gui_thread` (which makes no pixmaps). The tile
// cache is changed by const lookups, so a library is not safe for
// concurrent readers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/model/pattern_store.h"
#include "formats/presets/photoshop_zstring.h"
#include "core/model/pixel_buffer.h"
#include "ui/presets/preset_library.h"

class QComboBox;

namespace velmor::ui {

struct PatternLibraryEntry {
    QString id;          // base name of the entry's files
    QString pattern_id;  // what documents, styles and fills refer to; unique among the entries
    QString source_id;   // the id its source file gave, when that was taken by other pixels
    QString name;
    QString folder;  // empty for the top level
    QSize size{-1, -1};
    QPixmap thumbnail;  // 48 × 48; null in a library loaded off the GUI thread
};

struct PatternLibraryTraits {
    using Entry = PatternLibraryEntry;
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
    static const QString& folder(const Entry& e) noexcept { return e.folder; }
};

// What a worker's load hands to the GUI thread.
struct PatternLibraryLoad {
    QString storage_dir;
    std::vector<PatternLibraryEntry> entries;  // sorted, null pixmaps
    std::vector<QImage> thumbnails;            // one per entry; null where none was made
    std::vector<std::pair<QString, PixelBuffer>> tile_cache;
    int prepare_result = 0;
};

// Tiles over this many pixels are not stored: the library's reader would
// refuse them at the next start.
inline constexpr qint64 kMaxLibraryPatternPixels = 8388608;

// The factory pattern set's version: 1 brought the generated patterns, 2 the
// photo textures.
inline constexpr int kDefaultPatternsVersion = 2;

class PatternLibrary : public PresetLibraryT<PatternLibraryTraits> {
    Q_OBJECT

public:
    struct OffGuiThread {};
    struct Adopt {};

    explicit PatternLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    PatternLibrary(const QString& storage_dir, OffGuiThread);
    PatternLibrary(PatternLibraryLoad load, QObject* parent, Adopt);
    ~PatternLibrary() override;

    [[nodiscard]] static PatternLibrary* from_load(PatternLibraryLoad load, QObject* parent);
    [[nodiscard]] static QString resolved_storage_dir(const QString& storage_dir);
    // Loads on the calling thread; `prepare` may add or clean patterns first.
    [[nodiscard]] static PatternLibraryLoad load_off_gui_thread(const QString& storage_dir,
                                                                const std::function<int(PatternLibrary&)>& prepare);

    // Rebuilds the entries from the folder; emits nothing.
    void reload();

    [[nodiscard]] const PatternLibraryEntry* find_entry_by_pattern_id(const QString& pattern_id) const noexcept;
    [[nodiscard]] QString png_path(const QString& id) const { return storage_path(id, ".png"); }
    [[nodiscard]] std::optional<PixelBuffer> tile_for_entry(const PatternLibraryEntry& entry) const;
    // Id and name in UTF-8, the tile and origin 1; none when no entry matches
    // or its tile cannot be read.
    [[nodiscard]] std::optional<PatternResource> resource(const QString& pattern_id) const;
    [[nodiscard]] std::optional<PatternResource> resource_for_entry(const QString& id) const;
    // The first entry in library order whose tile has exactly these pixels.
    [[nodiscard]] const PatternLibraryEntry* find_entry_by_tile(const PixelBuffer& tile) const;

    // The new entry id, or an empty text. A pattern id that an entry holds
    // fails; an empty one is generated.
    QString add_pattern(const QString& name, const PixelBuffer& tile, const QString& folder,
                        const QString& pattern_id = QString());
    // The shared storing step: refuses tiles that are empty, not RGBA 8-bit,
    // over 30,000 pixels a side or over kMaxLibraryPatternPixels pixels.
    // Neither sorts nor emits. Non-empty `png` is written as the tile's file
    // instead of encoding the tile again; it must decode to `tile`.
    QString add_pattern_internal(const QString& name, const PixelBuffer& tile, const QString& folder,
                                 const QString& pattern_id, const QString& source_id, const QString& entry_id,
                                 const QByteArray& png = {});

    // Every pattern of a PAT file into a folder named after the file; returns
    // the entry id of the first pattern stored or found already present.
    // `progress` (done, total) may be empty; false cancels, which is no error.
    QString import_pat(const QString& path, QString& error, QStringList& warnings,
                       const std::function<bool(int, int)>& progress = {});

    // One pattern from an image file (its first frame), named after the file.
    QString import_image(const QString& path, QString& error, QStringList& warnings);
    // One pattern from an image or a resource; `error` holds the size check
    // or the storing failure. A resource's id is kept when no entry holds it.
    QString add_image(const QString& name, const QImage& image, QString& error);
    QString add_resource(const QString& name, const PatternResource& resource, QString& error);
    QString store_image_tile(const QString& name, const PixelBuffer& tile, QString& error,
                             const QString& requested_pattern_id);

    enum class ImagePatternSize { fits, too_wide_or_tall, too_many_pixels };
    // A negative side fits: some readers cannot tell the size in advance.
    [[nodiscard]] static ImagePatternSize image_pattern_size(QSize size) noexcept;
    [[nodiscard]] static QString image_pattern_size_error(QSize size, const QString& name);

    // Factory patterns: adds those introduced after `version` that no entry
    // holds, stopping when `stop` answers true; returns how many were added.
    int restore_default_patterns(int version, const std::function<bool()>& stop = {});
    // Deletes copies of factory pattern files with the same name, folder,
    // source id and pixels as a better-named copy; returns how many.
    int remove_duplicate_default_pattern_files();
    [[nodiscard]] bool has_all_default_patterns_introduced_after(int version) const;
    [[nodiscard]] bool default_patterns_match_factory() const;
    // Puts present factory patterns back to their factory pixels, names and
    // folders; returns how many were rewritten in full.
    int reset_default_patterns_to_factory();

    QString duplicate_pattern(const QString& id);
    bool rename_pattern(const QString& id, const QString& name);
    bool set_pattern_folder(const QString& id, const QString& folder);
    bool remove_pattern(const QString& id);
    int remove_patterns(const QStringList& ids);
    bool remove_entry_files(const QString& id);

    void set_thumbnail(PatternLibraryEntry& entry, const PixelBuffer& tile);
    void cache_tile(const QString& id, const PixelBuffer& tile) const;
    void invalidate_cached_tile(const QString& id) const;

private:
    [[nodiscard]] bool write_sidecar(const PatternLibraryEntry& entry) const;
    [[nodiscard]] auto sidecar_writer() const {
        return [this](const PatternLibraryEntry& entry) { return write_sidecar(entry); };
    }
    [[nodiscard]] bool pattern_id_taken(const QString& pattern_id) const;

    mutable std::vector<std::pair<QString, PixelBuffer>> tile_cache_;
};

[[nodiscard]] std::optional<PixelBuffer> pattern_tile_from_image(const QImage& image);
// A stored tile file, bounded before decoding by the stored-tile cap.
[[nodiscard]] std::optional<PixelBuffer> read_pattern_tile_file(const QString& path);
[[nodiscard]] QImage image_from_pattern_tile(const PixelBuffer& tile);
[[nodiscard]] QImage pattern_thumbnail_image(const PixelBuffer& tile, int size);
[[nodiscard]] QPixmap pattern_thumbnail(const PixelBuffer& tile, int size);
// The folders of the generated factory patterns and of the photo textures.
[[nodiscard]] QString default_patterns_folder_name();
[[nodiscard]] QString photo_patterns_folder_name();
[[nodiscard]] QString pattern_library_entry_display_name(const PatternLibraryEntry& entry);
[[nodiscard]] QString document_pattern_display_name(const PatternResource& resource);
// Appends one item per entry: thumbnail icon, display name, pattern id as user data.
void add_pattern_library_items(QComboBox* combo, const PatternLibrary& library);

}  // namespace velmor::ui
