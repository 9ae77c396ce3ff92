/*
 * Keeps layer-style presets as files in a folder and mirrors them in the list entries_. Loading
 * rebuilds that list from the ASL files, with the sidecar's texts taking precedence over those in
 * the ASL file. Two identities run through the code: id names an entry's files, while style_id
 * identifies the style itself and is what import and the built-in styles are matched by. Adding,
 * duplicating, importing and restoring meet in add_style_internal, which writes and appends one
 * entry; its callers then sort and emit changed once for the whole batch. The ASL file is written
 * before its thumbnail, because loading compares their modification times.
 */
#include "ui/presets/style_library.h"

#include <algorithm>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

#include "core/model/builtin_style_presets.h"
#include "formats/psd/layer_effects.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/preset_helpers.h"
#include "ui/presets/style_preview.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// The limit, 512 MiB, holds in both directions: the entry readers refuse a larger file and
// write_entry_asl refuses to store one, so a saved entry does not become too large to load.
constexpr qint64 kMaxEntryFileBytes = 536870912;
constexpr std::size_t kPatternCacheSize = 8;
constexpr int kThumbnailSize = 96;

// Names and folders pass through here before they are stored, so a text made only of spaces counts
// as empty in the callers' tests.
QString clean_text(const QString& text) { return without_direction_isolates(text).trimmed(); }

// Makes a deep copy, so the result may outlive the vector.
QByteArray as_bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Only a view: the byte array must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> as_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Compares the serialized effect payloads, so a difference that the payload does not carry does
// not make two styles unequal.
bool styles_equal(const LayerStyle& a, const LayerStyle& b) {
    return psd::photoshop_lfx2_layer_style_payload(a) == psd::photoshop_lfx2_layer_style_payload(b);
}

// Two missing settings are equal; a missing one differs from a present one, whatever its values.
bool blends_equal(const std::optional<psd::AslBlendSettings>& a, const std::optional<psd::AslBlendSettings>& b) {
    return a == b;
}

QString file_name_of(const QString& path) { return QFileInfo(path).fileName(); }

// Every referenced pattern is among `stored` with equal pixels.
bool patterns_stored(std::span<const PatternResource> wanted, std::span<const PatternResource> stored) {
    // Additional stored patterns do not matter, and a style that refers to no pattern passes with
    // an empty loop.
    for (const PatternResource& pattern : wanted) {
        const auto it = std::find_if(stored.begin(), stored.end(),
                                     [&](const PatternResource& p) { return p.id == pattern.id; });
        if (it == stored.end() || !presets::pattern_tiles_equal(it->pixels, pattern.pixels)) {
            return false;
        }
    }
    return true;
}

// The recipe's patterns when every one of them can be produced.
std::optional<std::vector<PatternResource>> builtin_style_patterns(const LayerStyle& style) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(style, ids);
    std::vector<PatternResource> patterns = StyleLibrary::referenced_patterns(style, {});
    // referenced_patterns leaves out ids it cannot resolve, so a shorter list reveals a gap: three
    // ids with two patterns give no result, while a style without patterns gives an empty list,
    // which counts as success.
    if (patterns.size() != ids.size()) {
        return std::nullopt;
    }
    return patterns;
}

}  // namespace

StyleLibrary::StyleLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT<StyleLibraryTraits>(storage_dir, "styles", parent) {
    reload();
}

StyleLibrary::~StyleLibrary() = default;

// Each ASL file yields at most one entry, made from its first style. Files that cannot be read,
// hold no style or end up without a unique style_id are passed over and stay on disk. Pointers
// into the entries are invalid afterwards.
void StyleLibrary::reload() {
    entries_.clear();
    pattern_cache_.clear();
    const QDir dir(storage_dir());
    // The folder is created only when a style is added, so a missing one simply means an empty
    // library.
    if (!dir.exists()) {
        return;
    }
    const QFileInfoList files = dir.entryInfoList(QStringList{QStringLiteral("*.asl")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        StyleLibraryEntry entry;
        entry.id = file.completeBaseName();
        if (!is_safe_preset_id(entry.id)) {
            continue;
        }
        QPixmap thumbnail;
        const QFileInfo png(thumbnail_path(entry.id));
        // Equal times count as current, since both files may be written within one clock step.
        // With an older or unloadable PNG the thumbnail stays null, which selects the full read
        // below because rendering needs the patterns.
        if (png.exists() && png.lastModified() >= file.lastModified()) {
            thumbnail.load(png.filePath(), "PNG");
        }
        const std::optional<psd::AslReadResult> read =
            thumbnail.isNull() ? read_entry_asl(entry.id) : read_entry_styles(entry.id);
        if (!read || read->styles.empty()) {
            continue;
        }
        const psd::AslStyle& first = read->styles.front();
        // An identity the reader had to invent would change at every load.
        const std::string invented = first.name + ": style id was missing or invalid and has been replaced";
        // The reader reports an invented id only through its notes, so the text here must match
        // the reader's wording exactly, style name included. If the two drift apart, the invented
        // id is taken for a real one.
        const bool id_invented = std::find(read->notes.begin(), read->notes.end(), invented) != read->notes.end();
        entry.style_id = id_invented ? QString() : presets::qstring_from_utf8(first.id);
        entry.name = presets::qstring_from_utf8(first.name);
        entry.style = first.style;
        entry.blend = first.blend_settings;
        QFile sidecar(json_path(entry.id));
        // The sidecar wins where it has a value. Without a readable one the entry keeps the
        // identity and name from the ASL file and lands in the top level with no source_id.
        if (sidecar.open(QIODevice::ReadOnly)) {
            const QJsonDocument json = QJsonDocument::fromJson(sidecar.readAll());
            if (json.isObject()) {
                const QJsonObject object = json.object();
                const QString id = object.value(QStringLiteral("id")).toString();
                if (!id.isEmpty()) {
                    entry.style_id = id;
                }
                entry.source_id = object.value(QStringLiteral("sourceId")).toString();
                const QString name = object.value(QStringLiteral("name")).toString().trimmed();
                if (!name.isEmpty()) {
                    entry.name = name;
                }
                entry.folder = object.value(QStringLiteral("folder")).toString().trimmed();
            }
        }
        // Files come in name order, so of two with the same style_id the first is listed. The test
        // must follow the sidecar, which can supply an id the ASL file lacks.
        if (entry.style_id.isEmpty() || find_entry_by_style_id(entry.style_id) != nullptr) {
            continue;
        }
        if (entry.name.trimmed().isEmpty()) {
            entry.name = without_direction_isolates(tr("Untitled Style"));
        }
        if (!thumbnail.isNull()) {
            entry.thumbnail = thumbnail;
        } else {
            // Reached only after the full read, so read->patterns is filled here. Saving the
            // result lets the next load take the short path.
            refresh_thumbnail(entry, read->patterns, true);
        }
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

// The pointer refers into entries_ and is valid only until an entry is added, removed or sorted.
const StyleLibraryEntry* StyleLibrary::find_entry_by_style_id(const QString& style_id) const {
    for (const StyleLibraryEntry& entry : entries_) {
        if (entry.style_id == style_id) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<psd::AslReadResult> StyleLibrary::read_entry_asl(const QString& id) const {
    QFile file(asl_path(id));
    // The size is checked before reading, so an oversized file is never brought into memory. The
    // reader's error text is dropped; callers learn only that there is no result.
    if (asl_path(id).isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryFileBytes) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    return psd::read_asl(as_span(bytes), error, nullptr, psd::kAslImportLimits);
}

std::optional<psd::AslReadResult> StyleLibrary::read_entry_styles(const QString& id) const {
    QFile file(asl_path(id));
    if (asl_path(id).isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryFileBytes) {
        return std::nullopt;
    }
    // These 12 bytes are enough to learn the length of the patterns section, which starts right
    // after them.
    const QByteArray header = file.read(12);
    const std::optional<std::uint32_t> length = psd::asl_patterns_section_length(as_span(header));
    // A section of 500 bytes puts the styles at byte 512. Widening to 64 bits before the addition
    // keeps a length near the 32-bit maximum from wrapping round to a small offset.
    if (!length || !file.seek(12 + static_cast<qint64>(*length))) {
        return std::nullopt;
    }
    const QByteArray rest = file.readAll();
    std::string error;
    return psd::read_asl_styles(as_span(header), as_span(rest), error, nullptr);
}

// Answers from the cache first, else reads the whole ASL file. A failed read gives an empty list
// that is cached like any other answer, until the entry is invalidated, pushed out or the library
// reloaded.
std::vector<PatternResource> StyleLibrary::patterns_for_entry(const QString& id) const {
    for (const auto& [key, patterns] : pattern_cache_) {
        if (key == id) {
            return patterns;
        }
    }
    // Returning before the cache is touched keeps unknown ids from pushing out useful answers.
    if (find_entry(id) == nullptr) {
        return {};
    }
    std::vector<PatternResource> patterns;
    if (std::optional<psd::AslReadResult> read = read_entry_asl(id)) {
        patterns = std::move(read->patterns);
    }
    // With 8 answers held, the front one goes before the ninth is appended. Hits do not move an
    // answer, so the one read longest ago leaves, not the one used least recently.
    if (pattern_cache_.size() > kPatternCacheSize - 1) {
        pattern_cache_.erase(pattern_cache_.begin());
    }
    pattern_cache_.emplace_back(id, patterns);
    return patterns;
}

// Needed whenever an entry's ASL file is rewritten or removed; otherwise patterns_for_entry would
// go on returning the earlier tiles.
void StyleLibrary::invalidate_cached_patterns(const QString& id) const {
    std::erase_if(pattern_cache_, [&](const auto& pair) { return pair.first == id; });
}

std::vector<PatternResource> StyleLibrary::referenced_patterns(const LayerStyle& style,
                                                               std::span<const PatternResource> supplied) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(style, ids);
    std::vector<PatternResource> result;
    // The result holds copies, so it does not depend on the supplied patterns staying alive. It
    // can be shorter than the id list, and callers that need completeness must compare the sizes.
    for (const std::string& id : ids) {
        const auto it =
            std::find_if(supplied.begin(), supplied.end(), [&](const PatternResource& p) { return p.id == id; });
        if (it != supplied.end()) {
            result.push_back(*it);
        } else if (std::optional<PatternResource> builtin = bundled_pattern_resource(id)) {
            result.push_back(std::move(*builtin));
        }
    }
    return result;
}

void StyleLibrary::refresh_thumbnail(StyleLibraryEntry& entry, std::span<const PatternResource> patterns, bool save) {
    entry.thumbnail =
        render_style_preview(entry.style, entry.blend, patterns, kThumbnailSize, StylePreviewSample::text);
    // A failed save is ignored on purpose: the thumbnail is already in memory, and a load that
    // finds no current PNG renders it again.
    if (save && !entry.thumbnail.isNull()) {
        (void)presets::save_png(entry.thumbnail.toImage(), thumbnail_path(entry.id));
    }
}

bool StyleLibrary::write_sidecar(const StyleLibraryEntry& entry) const {
    const QString path = json_path(entry.id);
    if (path.isEmpty()) {
        return false;
    }
    QJsonObject object;
    object.insert(QStringLiteral("id"), entry.style_id);
    // Empty values are left out; reload reads a missing key as an empty text, so the entry comes
    // back the same.
    if (!entry.source_id.isEmpty()) {
        object.insert(QStringLiteral("sourceId"), entry.source_id);
    }
    object.insert(QStringLiteral("name"), entry.name);
    if (const QString folder = entry.folder.trimmed(); !folder.isEmpty()) {
        object.insert(QStringLiteral("folder"), folder);
    }
    return presets::save_bytes(QJsonDocument(object).toJson(QJsonDocument::Indented), path);
}

bool StyleLibrary::write_entry_asl(const StyleLibraryEntry& entry, std::span<const PatternResource> patterns) const {
    const QString path = asl_path(entry.id);
    if (path.isEmpty()) {
        return false;
    }
    const psd::AslStyle style{presets::utf8_from_qstring(entry.style_id), presets::utf8_from_qstring(entry.name),
                              entry.style, entry.blend};
    // Patterns the style does not refer to are dropped here, so callers may pass a whole file's
    // patterns.
    const std::vector<PatternResource> referenced = referenced_patterns(entry.style, patterns);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = psd::write_asl(std::span<const psd::AslStyle>(&style, 1), referenced);
    } catch (const std::exception&) {
        // The writer reports failure by throwing; it is turned into a result here because this
        // class promises no exceptions.
        return false;
    }
    if (bytes.size() > static_cast<std::size_t>(kMaxEntryFileBytes)) {
        return false;
    }
    return presets::save_bytes(as_bytes(bytes), path);
}

QString StyleLibrary::add_style_internal(const QString& name, const LayerStyle& style,
                                         const std::optional<psd::AslBlendSettings>& blend,
                                         std::span<const PatternResource> patterns, const QString& folder,
                                         const QString& style_id, const QString& source_id) {
    QString identity = style_id;
    // An empty style_id asks for a fresh identity, drawn again until no entry has it. A given one
    // that is taken is refused, which keeps style_id unique.
    if (identity.isEmpty()) {
        do {
            identity = QString::fromStdString(generate_pattern_uuid());
        } while (find_entry_by_style_id(identity) != nullptr);
    } else if (find_entry_by_style_id(identity) != nullptr) {
        return {};
    }
    if (!QDir().mkpath(storage_dir())) {
        return {};
    }
    StyleLibraryEntry entry;
    // Both paths are tested so that the new entry does not overwrite a file that loading passed
    // over and that therefore has no entry.
    do {
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } while (QFileInfo::exists(asl_path(entry.id)) || QFileInfo::exists(json_path(entry.id)));
    entry.style_id = identity;
    entry.source_id = source_id;
    entry.name = clean_text(name);
    if (entry.name.isEmpty()) {
        entry.name = without_direction_isolates(tr("Untitled Style"));
    }
    entry.folder = clean_text(folder);
    entry.style = style;
    entry.blend = blend;
    // The sidecar goes first because reload looks for ASL files: if work stops between the two
    // writes, a lone sidecar is not picked up as a half-described style.
    if (!write_sidecar(entry)) {
        return {};
    }
    if (!write_entry_asl(entry, patterns)) {
        QFile::remove(json_path(entry.id));
        return {};
    }
    // Must come after the ASL file is written, or the PNG would be the older of the two and be
    // rendered again at the next load.
    refresh_thumbnail(entry, referenced_patterns(style, patterns), true);
    const QString id = entry.id;
    entries_.push_back(std::move(entry));
    return id;
}

QString StyleLibrary::add_style(const QString& name, const LayerStyle& style,
                                const std::optional<psd::AslBlendSettings>& blend,
                                std::span<const PatternResource> patterns, const QString& folder,
                                const QString& style_id) {
    const QString id = add_style_internal(name, style, blend, patterns, folder, style_id, QString());
    if (!id.isEmpty()) {
        sort_entries();
        emit changed();
    }
    return id;
}

QString StyleLibrary::duplicate_style(const QString& id) {
    const StyleLibraryEntry* found = find_entry(id);
    if (found == nullptr) {
        return {};
    }
    // A copy, because appending the new entry may move the list's storage and leave the found
    // pointer dangling.
    const StyleLibraryEntry source = *found;
    const QString name = without_direction_isolates(tr("%1 Copy").arg(style_library_entry_display_name(source)));
    const std::vector<PatternResource> patterns = patterns_for_entry(id);
    // The empty style_id gives the copy its own identity, and the empty source_id keeps a later
    // import from taking the copy for the imported style.
    const QString added =
        add_style_internal(name, source.style, source.blend, patterns, source.folder, QString(), QString());
    if (!added.isEmpty()) {
        sort_entries();
        emit changed();
    }
    return added;
}

bool StyleLibrary::rename_style(const QString& id, const QString& name) {
    const QString clean = clean_text(name);
    // An empty name is refused, whereas set_style_folder accepts an empty folder, which moves the
    // style to the top level.
    return !clean.isEmpty() && store_sidecar_text(id, &StyleLibraryEntry::name, clean);
}

bool StyleLibrary::set_style_folder(const QString& id, const QString& folder) {
    return store_sidecar_text(id, &StyleLibraryEntry::folder, clean_text(folder));
}

// Only the sidecar is rewritten. The ASL file keeps its earlier name, which does no harm because
// reload prefers the sidecar's, and the thumbnail stays current because the ASL file's time does
// not change.
bool StyleLibrary::store_sidecar_text(const QString& id, QString StyleLibraryEntry::*field, const QString& value) {
    StyleLibraryEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        return false;
    }
    // An unchanged value counts as success without a write or a signal.
    if ((*entry).*field == value) {
        return true;
    }
    if (!store_entry_change(
            *entry, [&](StyleLibraryEntry& copy) { copy.*field = value; },
            [&](const StyleLibraryEntry& copy) { return write_sidecar(copy); })) {
        return false;
    }
    sort_entries();
    emit changed();
    return true;
}

bool StyleLibrary::remove_entry_files(const QString& id) {
    const QString asl = asl_path(id);
    if (asl.isEmpty()) {
        return false;
    }
    // The ASL file goes first, since it is what makes an entry: if it cannot be removed, the
    // sidecar and thumbnail stay intact. A file that is already gone, even one that vanished
    // during the attempt, counts as removed.
    if (QFileInfo::exists(asl) && !QFile::remove(asl) && QFileInfo::exists(asl)) {
        return false;
    }
    QFile::remove(json_path(id));
    QFile::remove(thumbnail_path(id));
    invalidate_cached_patterns(id);
    return true;
}

bool StyleLibrary::remove_style(const QString& id) {
    if (find_entry(id) == nullptr || !remove_entry_files(id)) {
        return false;
    }
    std::erase_if(entries_, [&](const StyleLibraryEntry& e) { return e.id == id; });
    emit changed();
    return true;
}

int StyleLibrary::remove_styles(const QStringList& ids) {
    int removed = 0;
    for (const QString& id : ids) {
        // An id listed twice is counted once, because its entry is gone by the second pass. Ids
        // that are unknown or whose files resist removal are skipped, and the rest still go.
        if (find_entry(id) != nullptr && remove_entry_files(id)) {
            std::erase_if(entries_, [&](const StyleLibraryEntry& e) { return e.id == id; });
            ++removed;
        }
    }
    if (removed > 0) {
        emit changed();
    }
    return removed;
}

// Styles are handled one by one: each is recognized as present, added under its own id, or added
// under a new id. A style that cannot be saved only adds a notice, so the import can succeed in
// part.
QString StyleLibrary::import_asl(const QString& path, QString& error, QStringList& notices,
                                 const StyleImportProgress& progress) {
    error.clear();
    notices.clear();
    const QString file_name = file_name_of(path);
    const std::optional<QByteArray> read_bytes =
        presets::read_import_file(path, kMaxEntryFileBytes, staticMetaObject.className(), error, progress);
    if (!read_bytes) {
        return {};
    }
    const QByteArray& bytes = *read_bytes;
    std::string read_error;
    std::optional<psd::AslReadResult> read = psd::read_asl(as_span(bytes), read_error, nullptr, psd::kAslImportLimits);
    if (!read) {
        error = tr("Could not import styles from \"%1\". The file is not a supported Photoshop ASL file or is damaged.")
                    .arg(file_name);
        return {};
    }
    for (const std::string& note : read->notes) {
        notices.append(translate_data_text(note));
    }
    QString folder = QFileInfo(path).completeBaseName().trimmed();
    if (folder.isEmpty()) {
        folder = without_direction_isolates(tr("Imported Styles"));
    }
    if (read->styles.empty()) {
        error = tr("No styles could be imported from \"%1\".").arg(file_name);
        return {};
    }
    const int n = static_cast<int>(read->styles.size());
    QString result;
    int added = 0;
    bool cancelled = false;
    for (int i = 0; i < n; ++i) {
        // Asked before each style with the number already handled, so for three styles it sees 0,
        // 1 and 2. Cancelling keeps what was added up to then.
        if (progress && !progress(i, n)) {
            cancelled = true;
            break;
        }
        const psd::AslStyle& style = read->styles[static_cast<std::size_t>(i)];
        QString name = presets::qstring_from_utf8(style.name).trimmed();
        if (name.isEmpty()) {
            name = without_direction_isolates(tr("Style %1").arg(i + 1));
        }
        const QString file_id = presets::qstring_from_utf8(style.id);
        QString style_id = file_id.isEmpty() ? QString::fromStdString(generate_pattern_uuid()) : file_id;
        const StyleLibraryEntry* same_id = find_entry_by_style_id(style_id);
        const auto matches = [&](const StyleLibraryEntry& entry) {
            return styles_equal(entry.style, style.style) && blends_equal(entry.blend, style.blend_settings);
        };
        const StyleLibraryEntry* present = same_id != nullptr && matches(*same_id) ? same_id : nullptr;
        // Finds styles that got a new id in an earlier import. If the file's id A belongs to a
        // different style, the first import stores this one as B with source_id A; a second import
        // finds B here and adds nothing. The empty test matters because entries without a
        // source_id would otherwise match a style without an id.
        if (present == nullptr && !file_id.isEmpty()) {
            for (const StyleLibraryEntry& entry : entries_) {
                if (entry.source_id == file_id && matches(entry)) {
                    present = &entry;
                    break;
                }
            }
        }
        if (present != nullptr) {
            if (result.isEmpty()) {
                result = present->id;
            }
            continue;
        }
        QString source_id;
        // The id is known but the content differs, so the existing entry is left alone and the
        // newcomer takes a fresh identity, remembering the file's id for the next import.
        if (same_id != nullptr) {
            do {
                style_id = QString::fromStdString(generate_pattern_uuid());
            } while (find_entry_by_style_id(style_id) != nullptr);
            source_id = file_id;
            notices.append(
                tr("Style \"%1\" used an id already assigned to a different style; it was imported with a new id.")
                    .arg(name));
        }
        const QString id =
            add_style_internal(name, style.style, style.blend_settings, read->patterns, folder, style_id, source_id);
        if (id.isEmpty()) {
            notices.append(tr("Could not save style \"%1\".").arg(name));
            continue;
        }
        ++added;
        if (result.isEmpty()) {
            result = id;
        }
    }
    if (result.isEmpty()) {
        // A cancelled import leaves the error empty, which lets the caller tell it from a failure.
        if (!cancelled) {
            error = tr("No styles could be imported from \"%1\".").arg(file_name);
        }
        return {};
    }
    // Nothing changed when the styles were all present already, so there is no signal although an
    // id is returned.
    if (added > 0) {
        sort_entries();
        emit changed();
    }
    return result;
}

bool StyleLibrary::export_asl(const QStringList& ids, const QString& path, QString& error) const {
    error.clear();
    std::vector<psd::AslStyle> styles;
    std::vector<PatternResource> patterns;
    for (const QString& id : ids) {
        const StyleLibraryEntry* entry = find_entry(id);
        // Unknown ids are skipped; only a selection with no known id at all is an error.
        if (entry == nullptr) {
            continue;
        }
        styles.push_back(psd::AslStyle{presets::utf8_from_qstring(entry->style_id),
                                       presets::utf8_from_qstring(entry->name), entry->style, entry->blend});
        for (PatternResource& pattern : referenced_patterns(entry->style, patterns_for_entry(id))) {
            // Styles may share a pattern, and the file should carry each pattern id once.
            const bool known = std::any_of(patterns.begin(), patterns.end(),
                                           [&](const PatternResource& p) { return p.id == pattern.id; });
            if (!known) {
                patterns.push_back(std::move(pattern));
            }
        }
    }
    if (styles.empty()) {
        error = tr("There are no styles to export.");
        return false;
    }
    bool written = false;
    try {
        written = presets::save_bytes(as_bytes(psd::write_asl(styles, patterns)), path);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        error = tr("Could not write \"%1\".").arg(file_name_of(path));
        return false;
    }
    return true;
}

int StyleLibrary::restore_default_styles(int generation) {
    int added = 0;
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        // With generation 1, a row of generation 1 is skipped even if the user deleted that style,
        // while one of generation 2 is added unless its uuid is already in use.
        if (row.generation <= generation || find_entry_by_style_id(QString::fromLatin1(row.uuid)) != nullptr) {
            continue;
        }
        const LayerStyle style = builtin_style_preset_style(row.uuid);
        // A style whose patterns cannot all be made is not built, so that
        // the presence test keeps offering it.
        const std::optional<std::vector<PatternResource>> patterns = builtin_style_patterns(style);
        if (!patterns) {
            continue;
        }
        const QString id = add_style_internal(QString::fromUtf8(row.name), style, std::nullopt, *patterns,
                                              style_preset_folder_display_name(row.folder),
                                              QString::fromLatin1(row.uuid), QString());
        if (!id.isEmpty()) {
            ++added;
        }
    }
    if (added > 0) {
        sort_entries();
        emit changed();
    }
    return added;
}

// Tests presence by uuid only; edited or renamed built-in styles still count.
bool StyleLibrary::has_all_default_styles_introduced_after(int generation) const {
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        if (row.generation > generation && find_entry_by_style_id(QString::fromLatin1(row.uuid)) == nullptr) {
            return false;
        }
    }
    return true;
}

// True only if each built-in style is present with its original name, folder, effects and
// patterns. Other entries are not looked at.
bool StyleLibrary::default_styles_match_factory() const {
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        const StyleLibraryEntry* entry = find_entry_by_style_id(QString::fromLatin1(row.uuid));
        if (entry == nullptr || !entry->source_id.isEmpty() || entry->name != QString::fromUtf8(row.name) ||
            entry->folder != style_preset_folder_display_name(row.folder)) {
            return false;
        }
        const LayerStyle style = builtin_style_preset_style(row.uuid);
        if (!styles_equal(entry->style, style) || entry->blend) {
            return false;
        }
        // Left until last because it may have to read the entry's whole ASL file.
        if (!patterns_stored(referenced_patterns(style, {}), patterns_for_entry(entry->id))) {
            return false;
        }
    }
    return true;
}

// Puts the built-in styles that are still present back to their original state and returns how
// many were rewritten. Deleted ones are not brought back; that is the task of
// restore_default_styles.
int StyleLibrary::reset_default_styles_to_factory() {
    int rewritten = 0;
    for (const BuiltinStylePreset& row : builtin_style_presets()) {
        StyleLibraryEntry* entry = nullptr;
        for (StyleLibraryEntry& e : entries_) {
            if (e.style_id == QString::fromLatin1(row.uuid)) {
                entry = &e;
                break;
            }
        }
        if (entry == nullptr) {
            continue;
        }
        const LayerStyle style = builtin_style_preset_style(row.uuid);
        const std::vector<PatternResource> patterns = referenced_patterns(style, {});
        const QString name = QString::fromUtf8(row.name);
        const QString folder = style_preset_folder_display_name(row.folder);
        // The two kinds of difference are kept apart so that only the file concerned is rewritten:
        // a renamed style needs just its sidecar.
        const bool content_differs = !styles_equal(entry->style, style) || entry->blend.has_value() ||
                                     !patterns_stored(patterns, patterns_for_entry(entry->id));
        const bool sidecar_differs = entry->name != name || entry->folder != folder || !entry->source_id.isEmpty();
        if (!content_differs && !sidecar_differs) {
            continue;
        }
        // The changes are made on a copy, so the listed entry stays as it was when a write fails.
        StyleLibraryEntry copy = *entry;
        copy.name = name;
        copy.folder = folder;
        copy.source_id.clear();
        copy.style = style;
        copy.blend.reset();
        if (content_differs && !write_entry_asl(copy, patterns)) {
            continue;
        }
        if (sidecar_differs && !write_sidecar(copy)) {
            continue;
        }
        invalidate_cached_patterns(copy.id);
        refresh_thumbnail(copy, patterns, true);
        *entry = std::move(copy);
        ++rewritten;
    }
    if (rewritten > 0) {
        // Sorting waits until the loop is done, because it would move entries that the loop still
        // points to.
        sort_entries();
        emit changed();
    }
    return rewritten;
}

void seed_default_styles(StyleLibrary& library, QSettings& settings) {
    const int version = settings.value(QLatin1String(kDefaultStylesVersionKey), 0).toInt();
    // Above 1 nothing is restored, so built-in styles the user deleted stay deleted.
    if (version > 1) {
        return;
    }
    library.restore_default_styles(version);
    // If a style could not be added, the stored number stays as it is and the next start tries
    // again; the uuid test keeps styles already present from being added twice.
    if (library.has_all_default_styles_introduced_after(version)) {
        settings.setValue(QLatin1String(kDefaultStylesVersionKey), kBuiltinStylePresetsVersion);
    }
}

}  // namespace velmor::ui
