/*
 * Keeps the user's custom shapes in memory and mirrors each stored one to a JSON sidecar, while
 * also reading shapes from a bundled pack, CSH files and SVG files. Every new stored shape passes
 * through `append_shape`, and edits go through `store_entry_change` with `write_sidecar` as the
 * writer, so a failed write leaves the old state standing. Bulk operations change entries first,
 * then sort once and emit `changed()` once. Outlines from the pack and from SVG files are
 * normalized to the unit box, which is also the space that `custom_shape_thumbnail` draws from.
 */
#include "ui/presets/custom_shape_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "core/model/document.h"
#include "core/vector/vector_content.h"
#include "formats/presets/csh_file.h"
#include "formats/svg/svg_path_data.h"
#include "formats/svg/svg_reader.h"
#include "ui/presets/builtin_custom_shapes.h"
#include "ui/shell/localization.h"
#include "ui/shell/regular_file_read.h"
#include "ui/shell/text_file_save.h"
#include "ui/shell/theme_palette.h"

// Stays outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// otherwise be looked up inside `velmor::ui` and fail to link.
static void init_velmor_shape_resources() { Q_INIT_RESOURCE(shapes); }

namespace velmor::ui {

namespace {

constexpr int kThumbnailSize = 40;
// Far above any outline a person draws or imports; keeps a stray large file
// in the folder from being read whole at start-up.
constexpr qint64 kMaxSidecarBytes = 8 * 1024 * 1024;
// A CSH file is read whole and every shape becomes a sidecar: bound both.
constexpr std::uint64_t kMaxCshFileBytes = std::uint64_t{64} << 20;
constexpr std::size_t kMaxImportedCshShapes = 10000;

[[nodiscard]] QString new_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Looks texts up under one fixed context, so the free functions below share their translations
// with the class. Changing the context string would detach the existing translations.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CustomShapeLibrary", text);
}

// Tests the extent of the bounds, not the filled area: a purely horizontal or vertical line fails
// because one side is 0. The 1e-6 floor is the same one that `normalize_custom_shape_path` applies
// before it divides by the longer side.
[[nodiscard]] bool has_unit_box_area(const VectorPath& path) {
    const std::optional<VectorPathBounds> bounds = path.bounds();
    return bounds && bounds->max_x - bounds->min_x >= 1e-6 && bounds->max_y - bounds->min_y >= 1e-6;
}

// Appends the layers' outlines bottom first, children before their group,
// each contributing layer's shape groups moved past the groups before it.
void merge_layer_outlines(const std::vector<Layer>& layers, VectorPath& merged, std::int32_t& group_offset) {
    for (const Layer& layer : layers) {
        merge_layer_outlines(layer.children(), merged, group_offset);
        const auto content = layer.vector_shape();
        if (content == nullptr || content->path.subpaths.empty()) {
            // Layers without a vector outline leave `group_offset` alone, so they use up no group
            // numbers. Their children have already been merged by the recursive call above.
            continue;
        }
        std::int32_t largest = 0;
        for (const PathSubpath& subpath : content->path.subpaths) {
            PathSubpath copy = subpath;
            copy.shape_group = subpath.shape_group + group_offset;
            merged.subpaths.push_back(std::move(copy));
            largest = std::max(largest, subpath.shape_group);
        }
        // The next layer starts one past the highest group used here. With groups 0 and 1 in the
        // first layer the offset becomes 2, so group 0 of the next layer is stored as 2 and does
        // not combine with the first layer's subpaths.
        group_offset += largest + 1;
    }
}

}  // namespace

CustomShapeLibrary::CustomShapeLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT<CustomShapeLibraryTraits>(storage_dir, "shapes", parent) {
    reload();
}

CustomShapeLibrary::~CustomShapeLibrary() = default;

void CustomShapeLibrary::reload() {
    entries_.clear();
    QDir listing(storage_dir());
    if (!listing.exists()) {
        return;
    }
    listing.setNameFilters(QStringList{QStringLiteral("*.json")});
    // "X.JSON" is not a sidecar: a case-blind match would load it while
    // every write and removal went to "X.json".
    listing.setFilter(QDir::Files | QDir::CaseSensitive);
    // A fixed listing order hands the entries to `sort_entries` in the same sequence on each load
    // of the same files.
    listing.setSorting(QDir::Name);
    for (const QFileInfo& file : listing.entryInfoList()) {
        if (file.size() > kMaxSidecarBytes) {
            continue;
        }
        QFile handle(file.filePath());
        if (!handle.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The size was checked on the directory listing, but the file may have grown since.
        // Reading one byte past the limit bounds the memory used and still shows that the file is
        // too large.
        const QByteArray bytes = handle.read(kMaxSidecarBytes + 1);
        if (bytes.size() > kMaxSidecarBytes) {
            continue;
        }
        // Malformed JSON is not reported: it gives an empty object, whose missing keys read as
        // empty strings, and the checks below then skip the file.
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        const QByteArray path_text = object.value(QLatin1String("path")).toString().toUtf8();
        std::optional<VectorPath> path =
            parse_vector_path(std::string_view(path_text.constData(), static_cast<std::size_t>(path_text.size())));
        if (!path || path->empty()) {
            continue;
        }
        CustomShapeLibraryEntry entry;
        // The library id comes from the file name and not from the JSON, where "id" holds the
        // shape id. The complete base name cuts only the last suffix, so "a.b.json" gives "a.b"
        // and later writes go back to the same file.
        entry.id = file.completeBaseName();
        entry.shape_id = object.value(QLatin1String("id")).toString();
        entry.name = object.value(QLatin1String("name")).toString();
        entry.folder = object.value(QLatin1String("folder")).toString();
        if (entry.shape_id.isEmpty() || entry.name.isEmpty()) {
            continue;
        }
        entry.path = std::move(*path);
        entry.thumbnail = custom_shape_thumbnail(entry.path, kThumbnailSize);
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

// A linear scan that returns the first match in the current order. The pointer leads into
// `entries_`, so it must not be kept across an add, a removal, a sort or a reload.
const CustomShapeLibraryEntry* CustomShapeLibrary::find_entry_by_shape_id(const QString& shape_id) const noexcept {
    for (const CustomShapeLibraryEntry& entry : entries_) {
        if (entry.shape_id == shape_id) {
            return &entry;
        }
    }
    return nullptr;
}

// Serializes the entry as passed, which need not be in `entries_` yet: callers hand over a
// candidate copy and take it into memory only on true. The thumbnail is not written, since
// `reload` draws it again from the path.
bool CustomShapeLibrary::write_sidecar(const CustomShapeLibraryEntry& entry) const {
    // Refusing here is what keeps pack entries off the disk, as each edit in this class stores its
    // change through this function.
    if (entry.from_pack) {
        return false;
    }
    const QString target = json_path(entry.id);
    // The folder is created on the first write, so a library that has never stored anything leaves
    // no empty directory behind.
    if (target.isEmpty() || !QDir().mkpath(storage_dir())) {
        return false;
    }
    const QJsonObject object{
        {QLatin1String("id"), entry.shape_id},
        {QLatin1String("name"), entry.name},
        {QLatin1String("folder"), entry.folder},
        {QLatin1String("path"), QString::fromStdString(serialize_vector_path(entry.path))},
    };
    return save_text_file_atomically(target, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// The signal goes out after the sort inside `add_shape_without_signal`, so listeners already see
// the new entry in its final place.
QString CustomShapeLibrary::add_shape(const QString& name, const VectorPath& path, const QString& folder,
                                      const QString& requested_id, const QString& requested_shape_id) {
    QString id = add_shape_without_signal(name, path, folder, requested_id, requested_shape_id);
    if (!id.isEmpty()) {
        emit changed();
    }
    return id;
}

// For callers that add several shapes and emit `changed()` themselves, as `restore_default_shapes`
// does. The list is sorted again after each successful add, so pointers to entries do not survive
// the call.
QString CustomShapeLibrary::add_shape_without_signal(const QString& name, const VectorPath& path,
                                                     const QString& folder, const QString& requested_id,
                                                     const QString& requested_shape_id) {
    QString id = append_shape(name, path, folder, requested_id, requested_shape_id);
    if (!id.isEmpty()) {
        sort_entries();
    }
    return id;
}

// The one place that creates stored entries: it cleans the texts, picks the ids, draws the
// thumbnail, writes the sidecar and only then appends. The caller must call `sort_entries`
// afterwards and emit `changed()`.
QString CustomShapeLibrary::append_shape(const QString& name, const VectorPath& path, const QString& folder,
                                         const QString& requested_id, const QString& requested_shape_id) {
    CustomShapeLibraryEntry entry;
    entry.name = without_direction_isolates(name);
    // A sidecar without a name would be skipped by the next reload.
    if (path.empty() || entry.name.isEmpty()) {
        return {};
    }
    // Falling back to a new UUID when the requested id is taken keeps two entries from sharing one
    // sidecar, where the second write would replace the first.
    entry.id = !requested_id.isEmpty() && find_entry(requested_id) == nullptr ? requested_id : new_uuid();
    // Unlike the library id, a requested shape id is taken as given, without a lookup. Stored
    // settings and scripts refer to shapes by it, so it must not be swapped silently.
    entry.shape_id =
        !requested_shape_id.isEmpty() ? requested_shape_id : QStringLiteral("shape.user.%1").arg(new_uuid());
    entry.folder = without_direction_isolates(folder);
    entry.path = path;
    entry.thumbnail = custom_shape_thumbnail(entry.path, kThumbnailSize);
    if (!write_sidecar(entry)) {
        return {};
    }
    // Copied before the move below, which may leave `entry.id` empty.
    QString id = entry.id;
    entries_.push_back(std::move(entry));
    return id;
}

// Shared by renaming and by moving a single shape; the member pointer selects which text is
// changed. Both texts can affect where the entry belongs, hence the sort before the signal. After
// that sort `entry` may point at a different shape, so it is not used again.
bool CustomShapeLibrary::change_entry_text(const QString& id, QString CustomShapeLibraryEntry::*field,
                                           const QString& value) {
    CustomShapeLibraryEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    if (entry->*field == value) {
        return true;
    }
    const bool stored = store_entry_change(
        *entry, [field, &value](CustomShapeLibraryEntry& copy) { copy.*field = value; },
        [this](const CustomShapeLibraryEntry& copy) { return write_sidecar(copy); });
    if (stored) {
        sort_entries();
        emit changed();
    }
    return stored;
}

bool CustomShapeLibrary::rename_shape(const QString& id, const QString& name) {
    const QString trimmed = without_direction_isolates(name).trimmed();
    // An empty name is refused here because `reload` skips sidecars without one, and the shape
    // would vanish at the next start.
    return !trimmed.isEmpty() && change_entry_text(id, &CustomShapeLibraryEntry::name, trimmed);
}

bool CustomShapeLibrary::set_shape_folder(const QString& id, const QString& folder) {
    // In contrast to a name, an empty result is valid and moves the shape to the top level.
    return change_entry_text(id, &CustomShapeLibraryEntry::folder, without_direction_isolates(folder).trimmed());
}

int CustomShapeLibrary::move_shapes_to_folder(const QStringList& ids, const QString& folder) {
    const QString trimmed = without_direction_isolates(folder).trimmed();
    int moved = 0;
    for (CustomShapeLibraryEntry& entry : entries_) {
        // Shapes already in the target folder are neither rewritten nor counted, so the result may
        // be smaller than the number of ids without any failure.
        if (entry.from_pack || !ids.contains(entry.id, Qt::CaseSensitive) || entry.folder == trimmed) {
            continue;
        }
        if (store_entry_change(
                entry, [&trimmed](CustomShapeLibraryEntry& copy) { copy.folder = trimmed; },
                [this](const CustomShapeLibraryEntry& copy) { return write_sidecar(copy); })) {
            ++moved;
        }
    }
    // Sorting waits until the loop has ended, since reordering `entries_` during the iteration
    // could skip entries or visit them twice. An entry whose write failed keeps its old folder and
    // is missing from the count.
    if (moved > 0) {
        sort_entries();
        emit changed();
    }
    return moved;
}

int CustomShapeLibrary::rename_folder(const QString& old_name, const QString& new_name) {
    // The old name is not trimmed: `append_shape` stores folders untrimmed, so a folder taken from
    // a file name may carry outer spaces and has to match exactly.
    const QString from = without_direction_isolates(old_name);
    const QString to = without_direction_isolates(new_name).trimmed();
    if (from.isEmpty() || to.isEmpty() || to == from) {
        return 0;
    }
    QStringList ids;
    for (const CustomShapeLibraryEntry& entry : entries_) {
        if (!entry.from_pack && entry.folder == from) {
            ids.append(entry.id);
        }
    }
    // Folders exist only as text on the entries, so renaming one means moving its members. If `to`
    // is already in use, the two folders merge.
    return ids.isEmpty() ? 0 : move_shapes_to_folder(ids, to);
}

bool CustomShapeLibrary::remove_shape(const QString& id) { return remove_shapes(QStringList{id}) == 1; }

int CustomShapeLibrary::remove_shapes(const QStringList& ids) {
    int removed = 0;
    for (const QString& id : ids) {
        // The lookup is repeated for each id because the erase below invalidates iterators. An id
        // listed twice is not found the second time and counts once.
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&id](const CustomShapeLibraryEntry& entry) {
            return entry.id == id && !entry.from_pack;
        });
        if (found == entries_.end()) {
            continue;
        }
        const QString file = json_path(found->id);
        // A sidecar that is already gone does not block the removal. One that exists but cannot be
        // deleted keeps its entry, as the shape would otherwise come back at the next `reload`.
        if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file)) {
            continue;
        }
        entries_.erase(found);
        ++removed;
    }
    if (removed > 0) {
        emit changed();
    }
    return removed;
}

QString CustomShapeLibrary::duplicate_shape(const QString& id) {
    const CustomShapeLibraryEntry* entry = find_entry(id);
    if (entry == nullptr) {
        return {};
    }
    // Starts from the displayed name, so the copy of an unrenamed built-in shape is named in the
    // user's language. Name, path and folder are copied so that no argument refers into `entries_`
    // while `add_shape` grows it. With no ids requested, the copy gets a library id and a shape id
    // of its own.
    const QString name = without_direction_isolates(translated("%1 Copy").arg(custom_shape_display_name(*entry)));
    const VectorPath path = entry->path;
    const QString folder = entry->folder;
    return add_shape(name, path, folder);
}

bool CustomShapeLibrary::ensure_bundled_shapes_loaded(const QString& resource_path) {
    if (pack_loaded_) {
        return false;
    }
    // Set before anything can fail, so that a missing or invalid pack is tried once and not on
    // every call.
    pack_loaded_ = true;
    static std::once_flag registered;
    // The resource needs registering once per process, while `pack_loaded_` counts per library;
    // hence the static flag. It must happen before the file is opened, as the path may lead into
    // that resource.
    std::call_once(registered, [] { init_velmor_shape_resources(); });
    QFile file(resource_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    std::vector<CustomShapeLibraryEntry> pack = read_bundled_custom_shapes(file.readAll());
    if (pack.empty()) {
        return false;
    }
    std::unordered_set<QString> taken;
    for (const CustomShapeLibraryEntry& entry : entries_) {
        taken.insert(entry.shape_id);
    }
    for (CustomShapeLibraryEntry& entry : pack) {
        // `insert` reports false for a shape id that is already known, so a stored entry wins over
        // the pack's shape, and the first of two equal ids within the pack wins over the second.
        if (taken.insert(entry.shape_id).second) {
            entries_.push_back(std::move(entry));
        }
    }
    sort_entries();
    emit changed();
    return true;
}

// `version` limits only the additions. Present built-in shapes get their outline back whatever
// their version, while their name and folder stay as the user left them. Restored outlines are not
// part of the returned count.
int CustomShapeLibrary::restore_default_shapes(int version, int* failed_writes) {
    int added = 0;
    int failed = 0;
    bool outline_restored = false;
    for (const BuiltinCustomShape& builtin : builtin_custom_shapes()) {
        const QString shape_id = QLatin1String(builtin.id);
        // Looked up afresh on each turn, because adding a shape sorts the list and makes earlier
        // pointers stale.
        if (const CustomShapeLibraryEntry* present = find_entry_by_shape_id(shape_id)) {
            if (present->path == builtin.path) {
                continue;
            }
            // Memory takes the factory outline only with the file, so that both agree.
            CustomShapeLibraryEntry* entry = mutable_entry(present->id);
            if (store_entry_change(
                    *entry,
                    [&builtin](CustomShapeLibraryEntry& copy) {
                        copy.path = builtin.path;
                        copy.thumbnail = custom_shape_thumbnail(copy.path, kThumbnailSize);
                    },
                    [this](const CustomShapeLibraryEntry& copy) { return write_sidecar(copy); })) {
                outline_restored = true;
            } else {
                ++failed;
            }
            continue;
        }
        // With `version` 2, a missing shape introduced in version 2 counts as deleted on purpose
        // and stays away, while one introduced in version 3 is added.
        if (version >= builtin.version) {
            continue;
        }
        // The built-in id serves as both library id and shape id, so the sidecar is named after
        // the shape unless that library id is already in use.
        if (add_shape_without_signal(QLatin1String(builtin.name), builtin.path, QLatin1String(builtin.folder), shape_id,
                                     shape_id)
                .isEmpty()) {
            ++failed;
            continue;
        }
        ++added;
    }
    // One refill of the picker and the outlines for the whole restore.
    if (added > 0 || outline_restored) {
        emit changed();
    }
    if (failed_writes != nullptr) {
        *failed_writes = failed;
    }
    return added;
}

// Goes through the entries and not the built-in list, so deleted shapes are not brought back.
// Entries that already match in name, folder and outline are skipped without a write.
int CustomShapeLibrary::reset_default_shapes_to_factory() {
    int changed_count = 0;
    for (CustomShapeLibraryEntry& entry : entries_) {
        const QByteArray id = entry.shape_id.toUtf8();
        const BuiltinCustomShape* builtin =
            find_builtin_custom_shape(std::string_view(id.constData(), static_cast<std::size_t>(id.size())));
        if (builtin == nullptr || (entry.name == QLatin1String(builtin->name) &&
                                   entry.folder == QLatin1String(builtin->folder) && entry.path == builtin->path)) {
            continue;
        }
        if (store_entry_change(
                entry,
                [builtin](CustomShapeLibraryEntry& copy) {
                    copy.name = QLatin1String(builtin->name);
                    copy.folder = QLatin1String(builtin->folder);
                    copy.path = builtin->path;
                    copy.thumbnail = custom_shape_thumbnail(copy.path, kThumbnailSize);
                },
                [this](const CustomShapeLibraryEntry& copy) { return write_sidecar(copy); })) {
            ++changed_count;
        }
    }
    if (changed_count > 0) {
        sort_entries();
        emit changed();
    }
    return changed_count;
}

// Looks only at presence, so a renamed or redrawn shape still counts. With `version` 2, shapes of
// version 2 or lower pass even when absent.
bool CustomShapeLibrary::has_all_default_shapes_introduced_after(int version) const {
    return std::all_of(builtin_custom_shapes().begin(), builtin_custom_shapes().end(),
                       [this, version](const BuiltinCustomShape& builtin) {
                           return builtin.version <= version ||
                                  find_entry_by_shape_id(QLatin1String(builtin.id)) != nullptr;
                       });
}

// Stricter than the check above: each built-in shape must be present, whatever its version, with
// factory name, folder and outline. Further user shapes do not matter.
bool CustomShapeLibrary::default_shapes_match_factory() const {
    return std::all_of(builtin_custom_shapes().begin(), builtin_custom_shapes().end(),
                       [this](const BuiltinCustomShape& builtin) {
                           const CustomShapeLibraryEntry* entry = find_entry_by_shape_id(QLatin1String(builtin.id));
                           return entry != nullptr && entry->name == QLatin1String(builtin.name) &&
                                  entry->folder == QLatin1String(builtin.folder) && entry->path == builtin.path;
                       });
}

QStringList CustomShapeLibrary::import_csh(const QString& file_path, QString& error, QStringList& notes) {
    const QString file_name = QFileInfo(file_path).fileName();
    // Only a regular file is read, without blocking (a FIFO or a device never ends).
    const RegularFileRead file = read_regular_file_bytes(file_path, kMaxCshFileBytes);
    if (file.failure == formats::FileReadFailure::too_large) {
        // The limit is spelled out in the message, so the text must change together with
        // `kMaxCshFileBytes`.
        error = translated("%1 is larger than 64 MiB and was not imported").arg(file_name);
        return {};
    }
    if (file.failure) {
        error = translated("Could not read %1").arg(file_name);
        if (*file.failure == formats::FileReadFailure::not_a_file) {
            error += QStringLiteral(": ") + regular_file_failure_text(*file.failure, kMaxCshFileBytes);
        }
        return {};
    }
    const QByteArray& bytes = file.bytes;
    std::string reader_error;
    std::optional<psd::CshReadResult> read =
        psd::read_csh(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())),
                      reader_error);
    if (!read) {
        error = translate_data_text(reader_error);
        return {};
    }
    for (const std::string& note : read->notes) {
        notes.append(translate_data_text(note));
    }
    // The surplus is cut before anything is written, so the loop below creates at most that many
    // sidecars. The number in the note is plain text and must follow `kMaxImportedCshShapes`.
    if (read->shapes.size() > kMaxImportedCshShapes) {
        notes.append(translated("Only the first 10,000 shapes of the file were imported"));
        read->shapes.resize(kMaxImportedCshShapes);
    }
    const QString folder = QFileInfo(file_path).completeBaseName();
    QStringList ids;
    for (std::size_t i = 0; i < read->shapes.size(); ++i) {
        const psd::CshShape& shape = read->shapes[i];
        QString name = QString::fromStdString(shape.name).trimmed();
        if (name.isEmpty()) {
            // Numbered by position in the file, counting named shapes too: if only the third shape
            // lacks a name, it becomes "Shape 3".
            name = without_direction_isolates(translated("Shape %1").arg(static_cast<qulonglong>(i + 1)));
        }
        const QString id = append_shape(name, shape.path, folder, QString(), QString());
        if (id.isEmpty()) {
            error = translated("Could not save the custom shape");
            // Stops here because further writes would probably fail for the same reason. Shapes
            // stored so far are kept and returned.
            break;
        }
        ids.append(id);
    }
    if (!ids.isEmpty()) {
        sort_entries();
        error.clear();
        emit changed();
    }
    return ids;
}

// Builds the entries in memory without touching a library. One bad shape is dropped on its own,
// whereas a wrong format or version rejects the whole pack. A missing version reads as 0 and is
// therefore rejected as well.
std::vector<CustomShapeLibraryEntry> read_bundled_custom_shapes(const QByteArray& bytes, QString* error) {
    const QJsonObject pack = QJsonDocument::fromJson(bytes).object();
    if (pack.value(QLatin1String("format")).toString() != QLatin1String("velmor-shape-pack") ||
        pack.value(QLatin1String("version")).toInt() != 1) {
        if (error != nullptr) {
            *error = QStringLiteral("not a version 1 shape pack");
        }
        return {};
    }
    const QJsonObject authors = pack.value(QLatin1String("authors")).toObject();
    const QJsonArray shapes = pack.value(QLatin1String("shapes")).toArray();
    std::vector<CustomShapeLibraryEntry> entries;
    entries.reserve(static_cast<std::size_t>(shapes.size()));
    for (const QJsonValue& value : shapes) {
        const QJsonObject shape = value.toObject();
        CustomShapeLibraryEntry entry;
        entry.shape_id = shape.value(QLatin1String("id")).toString();
        // Pack entries have no sidecar, so the shape id doubles as the library id.
        entry.id = entry.shape_id;
        entry.name = shape.value(QLatin1String("name")).toString();
        entry.folder = shape.value(QLatin1String("folder")).toString();
        const QString author_key = shape.value(QLatin1String("author")).toString();
        const QJsonValue author = authors.value(author_key);
        // The shape carries a key into the pack's author table. Without a text entry for that key,
        // the key itself is shown as the author.
        entry.author = author.isString() ? author.toString() : author_key;
        entry.from_pack = true;
        if (!is_bundled_custom_shape_id(entry.shape_id) || entry.name.isEmpty()) {
            continue;
        }
        // Held in a named variable because the string view passed to the parser does not own its
        // characters.
        const QByteArray data = shape.value(QLatin1String("d")).toString().toUtf8();
        try {
            entry.path =
                svg::parse_svg_path_data(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        } catch (const std::exception&) {
            continue;
        }
        // A subpath with a single anchor encloses nothing, yet its point could still widen the
        // bounds and shrink the visible outline during normalization.
        std::erase_if(entry.path.subpaths, [](const PathSubpath& subpath) { return subpath.anchors.size() < 2; });
        for (PathSubpath& subpath : entry.path.subpaths) {
            // Every subpath is made a closed part of one shared group, so the pack's shapes carry
            // the same structure whatever the path data said.
            subpath.closed = true;
            subpath.operation = PathCombineOp::unite;
            subpath.shape_group = 0;
        }
        if (has_unit_box_area(entry.path) && normalize_custom_shape_path(entry.path)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

const QStringList& bundled_custom_shape_folders() {
    static const QStringList folders{
        QStringLiteral("Hearts and Stars"),
        QStringLiteral("Animals"),
        QStringLiteral("Nature"),
        QStringLiteral("Weather and Elements"),
        QStringLiteral("Space and Science"),
        QStringLiteral("People and Body"),
        QStringLiteral("Food and Drink"),
        QStringLiteral("Music"),
        QStringLiteral("Clothing"),
        QStringLiteral("Vehicles and Machines"),
        QStringLiteral("Buildings"),
        QStringLiteral("Tools and Objects"),
        QStringLiteral("Fantasy"),
        QStringLiteral("Weapons and Armor"),
        QStringLiteral("Games"),
        QStringLiteral("Abstract and Ornaments"),
    };
    return folders;
}

// The prefix is the only mark of the pack family, and the match is case-sensitive.
// `read_bundled_custom_shapes` drops shapes whose id lacks it.
bool is_bundled_custom_shape_id(const QString& shape_id) noexcept {
    return shape_id.startsWith(QLatin1String("shape.iconpack."), Qt::CaseSensitive);
}

std::optional<VectorPath> custom_shape_path_from_svg_file(const QString& file_path, QString& error) {
    const RegularFileRead file = read_regular_file_bytes(file_path, formats::kDocumentFileByteLimit);
    if (file.failure) {
        error = translated("Could not read %1").arg(QFileInfo(file_path).fileName());
        if (*file.failure != formats::FileReadFailure::cannot_open) {
            error += QStringLiteral(": ") + regular_file_failure_text(*file.failure, formats::kDocumentFileByteLimit);
        }
        return std::nullopt;
    }
    const QByteArray& bytes = file.bytes;
    VectorPath merged;
    try {
        const Document document = svg::DocumentIo::read(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())),
            nullptr);
        std::int32_t group_offset = 0;
        // The offset starts at 0 and runs through the whole layer tree. Merging before normalizing
        // keeps the layers' positions and sizes relative to each other.
        merge_layer_outlines(document.layers(), merged, group_offset);
    } catch (const std::exception& failure) {
        error = translated("Could not read the SVG: %1").arg(translate_data_text(std::string(failure.what())));
        return std::nullopt;
    }
    if (!has_unit_box_area(merged) || !normalize_custom_shape_path(merged)) {
        error = translated("The SVG has no shape geometry to define");
        return std::nullopt;
    }
    return merged;
}

// Expects the path in the unit box: coordinates outside it land in the margin or beyond the
// picture. Colours come from the current theme at the time of drawing, so a stored thumbnail does
// not follow a later theme change.
QPixmap custom_shape_thumbnail(const VectorPath& path, int size) {
    QPixmap pixmap(size, size);
    const ThemePalette& palette = theme();
    pixmap.fill(palette.path_thumbnail_bg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 40 the margin is 4.8 and the scale 30.4, so x = 0 lands at 4.8 and x = 1 at 35.2.
    const double margin = 0.12 * size;
    const double scale = size - 2.0 * margin;
    const auto map = [margin, scale](double x, double y) { return QPointF(x * scale + margin, y * scale + margin); };
    QPainterPath outline;
    outline.setFillRule(Qt::OddEvenFill);
    for (const PathSubpath& subpath : path.subpaths) {
        const std::size_t n = subpath.anchors.size();
        if (n == 0) {
            continue;
        }
        outline.moveTo(map(subpath.anchors[0].x, subpath.anchors[0].y));
        // A closed subpath has one segment more than an open one. With three anchors, k runs to 3
        // and `k % n` wraps to anchor 0, which draws the curve from the last anchor back to the
        // first. An open one stops at k = 2 and is closed by a straight line. The check for n == 0
        // above also keeps `n - 1` from wrapping around.
        const std::size_t last = subpath.closed ? n : n - 1;
        for (std::size_t k = 1; k <= last; ++k) {
            const PathAnchor& from = subpath.anchors[k - 1];
            const PathAnchor& to = subpath.anchors[k % n];
            outline.cubicTo(map(from.out_x, from.out_y), map(to.in_x, to.in_y), map(to.x, to.y));
        }
        outline.closeSubpath();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.icon_ink);
    painter.drawPath(outline);
    QPen frame(palette.layer_thumbnail_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // Drawn last so that the frame lies over the outline; `size - 1` keeps the right and bottom
    // lines inside the picture.
    painter.drawRect(QRect(0, 0, size - 1, size - 1));
    painter.end();
    return pixmap;
}

bool normalize_custom_shape_path(VectorPath& path) {
    const std::optional<VectorPathBounds> bounds = path.bounds();
    if (!bounds) {
        return false;
    }
    const double width = bounds->max_x - bounds->min_x;
    const double height = bounds->max_y - bounds->min_y;
    // Written as a negated comparison so that a NaN side is refused too, since every comparison
    // with NaN is false.
    if (!(width >= 1e-6) || !(height >= 1e-6)) {
        return false;
    }
    // One factor for both axes keeps the proportions. Bounds from (10, 20) to (30, 60) give a
    // scale of 1/40 and offsets of -0.25 and -0.5, so the result spans 0 to 0.5 in x and 0 to 1 in
    // y.
    const double scale = 1.0 / std::max(width, height);
    transform_vector_path(path, {scale, 0.0, 0.0, scale, -bounds->min_x * scale, -bounds->min_y * scale});
    return true;
}

QString custom_shape_display_name(const CustomShapeLibraryEntry& entry) {
    const QByteArray id = entry.shape_id.toUtf8();
    const BuiltinCustomShape* builtin =
        find_builtin_custom_shape(std::string_view(id.constData(), static_cast<std::size_t>(id.size())));
    // A built-in shape that the user renamed shows the user's text, which must not be run through
    // the translation.
    if (builtin != nullptr && entry.name == QLatin1String(builtin->name)) {
        return translate_data_text(builtin->name);
    }
    return entry.name;
}

// The library comes first, so an outline edited there wins over the factory one. The built-in
// fallback keeps stored settings and scripts working after the shape was removed from the library.
// A pointer into the library holds only until its entries change.
const VectorPath* custom_shape_outline(const CustomShapeLibrary& library, const QString& shape_id) {
    if (const CustomShapeLibraryEntry* entry = library.find_entry_by_shape_id(shape_id)) {
        return &entry->path;
    }
    const QByteArray id = shape_id.toUtf8();
    const BuiltinCustomShape* builtin =
        find_builtin_custom_shape(std::string_view(id.constData(), static_cast<std::size_t>(id.size())));
    return builtin != nullptr ? &builtin->path : nullptr;
}

}  // namespace velmor::ui
