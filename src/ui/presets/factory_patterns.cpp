// The pattern library's factory set: the generated patterns and the photo
// textures, restored, deduplicated, compared and reset by their fixed ids.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/model/builtin_pattern_presets.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/preset_helpers.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// One roster row. The tile is a function rather than pixels, so building the roster generates and
// decodes nothing; the cost falls only on rows whose tile is really asked for.
struct FactoryPatternEntry {
    QString id;
    QString name;
    QString folder;
    int introduced_in = 0;
    std::function<PixelBuffer()> make_tile;
    // The shipped file of a texture, stored as it is: encoding 512 × 512
    // tiles again would make most of a restore's time.
    QString shipped_png;
};

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the roster anew on each call, generated patterns first, then textures. Generated patterns
// carry 1 as introduced_in, so a restore from version 0 considers them all and a restore from
// version 1 or later passes over them.
std::vector<FactoryPatternEntry> factory_pattern_roster() {
    std::vector<FactoryPatternEntry> roster;
    const QString generated_folder = default_patterns_folder_name();
    for (const BuiltinPatternPreset& preset : builtin_pattern_presets()) {
        // The closure copies only the view, a pointer and a length, so the id's characters must
        // outlive the roster. Capturing the loop's reference instead would tie the closure to the
        // preset object itself.
        const std::string_view id = preset.id;
        roster.push_back({latin1(preset.id), latin1(preset.name), generated_folder, 1,
                          [id] { return builtin_pattern_resource(id).pixels; }, QString()});
    }
    const QString photo_folder = photo_patterns_folder_name();
    for (const PhotoPatternPreset& preset : photo_pattern_presets()) {
        const std::string_view id = preset.id;
        roster.push_back({latin1(preset.id), latin1(preset.name), photo_folder, preset.introduced_in,
                          [id] {
                              std::optional<PatternResource> resource = photo_pattern_resource(id);
                              return resource ? std::move(resource->pixels) : PixelBuffer();
                          },
                          QStringLiteral(":/velmor/textures/") + latin1(preset.resource_file)});
    }
    return roster;
}

// What the duplicate search knows about one PNG and its sidecar. The tile stays empty until its
// group turns out to hold at least two files, so files without a rival are never decoded.
struct StoredFile {
    QString stem;
    QString name;
    QString folder;
    QString source_id;
    QDateTime modified;
    std::optional<PixelBuffer> tile;
};

}  // namespace

// The text follows the translation active at the call. The comparison and the reset below take
// this same text as the expected folder of a generated pattern.
QString default_patterns_folder_name() {
    return without_direction_isolates(QCoreApplication::translate("QObject", "Velmor Defaults"));
}

QString photo_patterns_folder_name() {
    return without_direction_isolates(QCoreApplication::translate("QObject", "Textures"));
}

// Adds the factory patterns introduced after the given version that the library lacks, and returns
// how many. With version 1, a row introduced in 1 is skipped and one introduced in 2 is
// considered.
int PatternLibrary::restore_default_patterns(int version, const std::function<bool()>& stop) {
    int added = 0;
    for (const FactoryPatternEntry& entry : factory_pattern_roster()) {
        if (entry.introduced_in <= version) {
            continue;
        }
        // Asked before the lookup and the tile work of each newer row. Stopping breaks out rather
        // than returning, so patterns added so far are still sorted, announced and counted.
        if (stop && stop()) {
            break;
        }
        // A pattern that is present keeps its present state, even if renamed or repainted; only
        // the reset below puts factory values back.
        if (find_entry_by_pattern_id(entry.id) != nullptr) {
            continue;
        }
        const PixelBuffer tile = entry.make_tile();
        if (tile.empty()) {
            continue;
        }
        // Read after the tile, which registers the textures' resource set.
        QByteArray png;
        // The bytes stay empty for a generated pattern and also when the shipped file does not
        // open; the add still goes ahead then, with the tile alone.
        if (!entry.shipped_png.isEmpty()) {
            QFile shipped(entry.shipped_png);
            if (shipped.open(QIODevice::ReadOnly)) {
                png = shipped.readAll();
            }
        }
        if (!add_pattern_internal(entry.name, tile, entry.folder, entry.id, QString(), entry.id, png).isEmpty()) {
            ++added;
        }
    }
    if (added > 0) {
        sort_entries();
        emit changed();
    }
    return added;
}

// Deletes surplus copies of factory patterns. It works from the files in the folder, not from the
// loaded list, and returns the number of copies removed.
int PatternLibrary::remove_duplicate_default_pattern_files() {
    const std::vector<FactoryPatternEntry> roster = factory_pattern_roster();
    std::map<QString, std::vector<StoredFile>> groups;
    // Seeding the map with the roster's ids makes the lookup further down a filter: a file whose
    // pattern id is not a factory id joins no group and can't be deleted here.
    for (const FactoryPatternEntry& entry : roster) {
        groups.emplace(entry.id, std::vector<StoredFile>{});
    }
    const QDir dir(storage_dir());
    if (!dir.exists()) {
        return 0;
    }
    for (const QFileInfo& info : dir.entryInfoList(QStringList{QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        StoredFile file;
        file.stem = info.completeBaseName();
        file.name = file.stem;
        file.modified = info.lastModified();
        // The file's base name serves as the pattern id unless a readable sidecar gives a
        // non-empty one. The sidecar is looked up only for a base name that passes the id check.
        QString pattern_id = file.stem;
        if (is_safe_preset_id(file.stem)) {
            QFile sidecar(json_path(file.stem));
            if (sidecar.open(QIODevice::ReadOnly)) {
                const QJsonObject object = QJsonDocument::fromJson(sidecar.readAll()).object();
                const QString name = object.value(QLatin1String("name")).toString().trimmed();
                if (!name.isEmpty()) {
                    file.name = name;
                }
                file.folder = object.value(QLatin1String("folder")).toString().trimmed();
                file.source_id = object.value(QLatin1String("sourceId")).toString();
                const QString id = object.value(QLatin1String("id")).toString();
                if (!id.isEmpty()) {
                    pattern_id = id;
                }
            }
        }
        const auto group = groups.find(pattern_id);
        if (group != groups.end()) {
            group->second.push_back(std::move(file));
        }
    }
    int removed = 0;
    for (auto& group : groups) {
        // Plain references, not structured bindings: the lambdas below capture them.
        const auto& id = group.first;
        auto& files = group.second;
        if (files.size() < 2) {
            continue;
        }
        const PatternLibraryEntry* holder = find_entry_by_pattern_id(id);
        const QString holder_id = holder != nullptr ? holder->id : QString();
        // Lower ranks survive: first the file named by the pattern id itself, then the file behind
        // the entry the library now holds, then the rest. For id p with files p, x and y, where x
        // is the held entry, the ranks are 0, 1 and 2.
        const auto rank = [&](const StoredFile& file) {
            if (file.stem == id) {
                return 0;
            }
            return !holder_id.isEmpty() && file.stem == holder_id ? 1 : 2;
        };
        // Within a rank the older file comes first, and equal times fall back to the base name, so
        // the choice of survivor does not hang on the folder's listing order.
        std::sort(files.begin(), files.end(), [&](const StoredFile& a, const StoredFile& b) {
            if (rank(a) != rank(b)) {
                return rank(a) < rank(b);
            }
            if (a.modified != b.modified) {
                return a.modified < b.modified;
            }
            return QString::compare(a.stem, b.stem, Qt::CaseSensitive) < 0;
        });
        for (StoredFile& file : files) {
            file.tile = read_pattern_tile_file(dir.filePath(file.stem + QStringLiteral(".png")));
        }
        // Marks instead of erasing, so indexes and the references a and b stay valid during the
        // pairwise pass. With files A, B and C where only B equals A, B goes and C stays. A file
        // without a readable tile is neither compared nor deleted.
        std::vector<bool> gone(files.size(), false);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (gone[i] || !files[i].tile) {
                continue;
            }
            for (std::size_t j = i + 1; j < files.size(); ++j) {
                if (gone[j] || !files[j].tile) {
                    continue;
                }
                const StoredFile& a = files[i];
                const StoredFile& b = files[j];
                // The deletion stands last in the condition, so it runs only after name, folder,
                // source and pixels all agree. If it fails, the file is not marked or counted and
                // takes its own turn as i later.
                if (a.name == b.name && a.folder == b.folder && a.source_id == b.source_id &&
                    presets::pattern_tiles_equal(*a.tile, *b.tile) && remove_entry_files(b.stem)) {
                    gone[j] = true;
                    ++removed;
                }
            }
        }
    }
    // The files were removed beneath the loaded list, so the list is read again before listeners
    // hear of the change.
    if (removed > 0) {
        reload();
        emit changed();
    }
    return removed;
}

// Tests presence only, not whether name or pixels were altered. It is also true when no row is
// newer than the version.
bool PatternLibrary::has_all_default_patterns_introduced_after(int version) const {
    const std::vector<FactoryPatternEntry> roster = factory_pattern_roster();
    return std::all_of(roster.begin(), roster.end(), [&](const FactoryPatternEntry& entry) {
        return entry.introduced_in <= version || find_entry_by_pattern_id(entry.id) != nullptr;
    });
}

// True only if every roster pattern is present and unaltered. The cheap description checks come
// before the tiles, and the first mismatch ends the search.
bool PatternLibrary::default_patterns_match_factory() const {
    for (const FactoryPatternEntry& factory : factory_pattern_roster()) {
        const PatternLibraryEntry* entry = find_entry_by_pattern_id(factory.id);
        if (entry == nullptr || !entry->source_id.isEmpty() || entry->name != factory.name ||
            entry->folder != factory.folder) {
            return false;
        }
        const std::optional<PixelBuffer> tile = tile_for_entry(*entry);
        const PixelBuffer factory_tile = factory.make_tile();
        if (!tile || factory_tile.empty() || !presets::pattern_tiles_equal(*tile, factory_tile)) {
            return false;
        }
    }
    return true;
}

// Puts altered factory patterns back and returns how many were fully reset. Patterns missing from
// the library are passed over, not added again; restoring is the job of restore_default_patterns.
int PatternLibrary::reset_default_patterns_to_factory() {
    int count = 0;
    bool wrote = false;
    for (const FactoryPatternEntry& factory : factory_pattern_roster()) {
        const PatternLibraryEntry* found = find_entry_by_pattern_id(factory.id);
        if (found == nullptr) {
            continue;
        }
        const PixelBuffer factory_tile = factory.make_tile();
        if (factory_tile.empty()) {
            continue;
        }
        // Fetched by the entry's own id, not the pattern id, because the two can differ; the PNG
        // path and the tile cache below use the entry's id as well.
        PatternLibraryEntry* entry = mutable_entry(found->id);
        const std::optional<PixelBuffer> tile = tile_for_entry(*entry);
        // A stored tile that can't be read counts as different, so a damaged image is written
        // anew.
        const bool pixels_differ = !tile || !presets::pattern_tiles_equal(*tile, factory_tile);
        const bool description_differs =
            entry->name != factory.name || entry->folder != factory.folder || !entry->source_id.isEmpty();
        if (!pixels_differ && !description_differs) {
            continue;
        }
        bool ok = true;
        if (pixels_differ) {
            // Size, thumbnail and cached tile change only once the PNG is saved; after a failed
            // save they go on describing the old image.
            if (presets::save_png(image_from_pattern_tile(factory_tile), png_path(entry->id))) {
                wrote = true;
                entry->size = QSize(factory_tile.width(), factory_tile.height());
                set_thumbnail(*entry, factory_tile);
                cache_tile(entry->id, factory_tile);
            } else {
                ok = false;
            }
        }
        // Tried even if the image could not be saved, since the two parts are stored separately.
        if (description_differs) {
            const bool stored = store_entry_change(
                *entry,
                [&](PatternLibraryEntry& copy) {
                    copy.name = factory.name;
                    copy.folder = factory.folder;
                    copy.source_id.clear();
                },
                sidecar_writer());
            wrote = wrote || stored;
            ok = ok && stored;
        }
        // Success of both parts is needed for the count, while one write is enough for the signal.
        // If the PNG is saved but the sidecar fails, the count stays as it was and changed() is
        // still emitted.
        if (ok) {
            ++count;
        }
    }
    if (wrote) {
        sort_entries();
        emit changed();
    }
    return count;
}

}  // namespace velmor::ui
