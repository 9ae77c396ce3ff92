#pragma once

// The custom shapes that the shape tools, the appearance editor and scripts
// name by shape id: one JSON sidecar per stored entry in the folder "shapes"
// beside the preferences file (keys "id", "name", "folder", "path"), read by
// `reload` and written through atomic save files before memory changes, so
// that memory and disk agree after every operation. Pack entries live in
// memory only and are never written, renamed, moved or removed. Entries stay
// in the base's sort order. GUI thread only.

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/vector/vector_path.h"
#include "ui/presets/preset_library.h"

namespace velmor::ui {

struct CustomShapeLibraryEntry {
    QString id;        // the sidecar's base name; unique among stored entries
    QString shape_id;  // what tools, stored settings and scripts refer to
    QString name;      // as stored; built-in names untranslated
    QString folder;    // empty for the top level; one level only
    VectorPath path;   // the outline, kept as given
    QPixmap thumbnail;  // 40 × 40; null for pack entries
    QString author;     // pack entries only
    bool from_pack = false;
};

struct CustomShapeLibraryTraits {
    using Entry = CustomShapeLibraryEntry;
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& entry) { return entry.id; }
    static const QString& name(const Entry& entry) { return entry.name; }
    static const QString& folder(const Entry& entry) { return entry.folder; }
};

class CustomShapeLibrary : public PresetLibraryT<CustomShapeLibraryTraits> {
    Q_OBJECT

public:
    // An empty folder means "shapes" beside the preferences file. Loads at once; emits nothing.
    explicit CustomShapeLibrary(const QString& storage_dir = {}, QObject* parent = nullptr);
    ~CustomShapeLibrary() override;

    // The entries from the folder's "*.json" files (exact case), by name;
    // unreadable, oversized or invalid sidecars and those without a path, an
    // id or a name are skipped. Emits nothing.
    void reload();
    [[nodiscard]] const CustomShapeLibraryEntry* find_entry_by_shape_id(const QString& shape_id) const noexcept;
    [[nodiscard]] bool write_sidecar(const CustomShapeLibraryEntry& entry) const;
    [[nodiscard]] bool pack_loaded() const noexcept { return pack_loaded_; }
    // Adds the pack's shapes whose shape ids the library lacks, once per
    // library (a failed attempt is not repeated); true when the pack gave
    // shapes, then emits changed() once.
    bool ensure_bundled_shapes_loaded(const QString& resource_path);
    // Stores every shape of a CSH file (up to 64 MiB, at most the first 10,000
    // shapes) in a folder named after the file, stopping at the first failed
    // write; the reader's notes are appended translated. The new library ids
    // in file order; `error` is cleared when any was stored. Emits changed() once.
    QStringList import_csh(const QString& file_path, QString& error, QStringList& notes);

    // Empty ids ask for a new UUID library id and a "shape.user." shape id; a
    // library id in use gets a fresh one. An empty path or name, or a failed
    // write, gives an empty id and stores nothing.
    QString add_shape(const QString& name, const VectorPath& path, const QString& folder,
                      const QString& requested_id = {}, const QString& requested_shape_id = {});
    QString add_shape_without_signal(const QString& name, const VectorPath& path, const QString& folder,
                                     const QString& requested_id = {}, const QString& requested_shape_id = {});
    bool rename_shape(const QString& id, const QString& name);
    bool set_shape_folder(const QString& id, const QString& folder);
    int move_shapes_to_folder(const QStringList& ids, const QString& folder);
    int rename_folder(const QString& old_name, const QString& new_name);
    bool remove_shape(const QString& id);
    int remove_shapes(const QStringList& ids);
    QString duplicate_shape(const QString& id);

    // The built-in shapes introduced after `version` that no entry holds are
    // added (changed() after each); present ones get their factory outline
    // back, kept only where the sidecar could be written. Returns how many
    // were added; `failed_writes`, when given, counts the writes that failed.
    int restore_default_shapes(int version, int* failed_writes = nullptr);
    // Present built-in shapes get their factory name, folder and outline; returns how many changed.
    int reset_default_shapes_to_factory();
    [[nodiscard]] bool has_all_default_shapes_introduced_after(int version) const;
    [[nodiscard]] bool default_shapes_match_factory() const;

private:
    // add_shape_without_signal without the sort, so that a bulk import sorts once.
    QString append_shape(const QString& name, const VectorPath& path, const QString& folder,
                         const QString& requested_id, const QString& requested_shape_id);
    // Writes a copy with the text changed, then takes it; true without a write when it is unchanged.
    bool change_entry_text(const QString& id, QString CustomShapeLibraryEntry::*field, const QString& value);

    bool pack_loaded_ = false;
};

// The shapes of a shape pack ("velmor-shape-pack" version 1), outlines in the
// unit box; empty, with "not a version 1 shape pack" in `error`, for another
// format or version. Shapes outside the pack family, without a name or with a
// degenerate outline are skipped.
[[nodiscard]] std::vector<CustomShapeLibraryEntry> read_bundled_custom_shapes(const QByteArray& bytes,
                                                                              QString* error = nullptr);
// The pack's own folders, in display order.
[[nodiscard]] const QStringList& bundled_custom_shape_folders();
[[nodiscard]] bool is_bundled_custom_shape_id(const QString& shape_id) noexcept;
// The vector outlines of an SVG file's layers merged into one path in the
// unit box, shape groups kept apart per layer; nothing, with a message in
// `error`, when the file cannot be read or has no outline with area.
[[nodiscard]] std::optional<VectorPath> custom_shape_path_from_svg_file(const QString& file_path, QString& error);

// A square picture of the outline in the unit box with a 12 % margin, filled
// odd-even, framed.
[[nodiscard]] QPixmap custom_shape_thumbnail(const VectorPath& path, int size);
// Scales the path uniformly so that its bounds start at (0, 0) and the longer
// side is 1; false and unchanged when a side is below 1e-6.
bool normalize_custom_shape_path(VectorPath& path);
// The translated built-in name while the entry keeps it exactly; the stored name otherwise.
[[nodiscard]] QString custom_shape_display_name(const CustomShapeLibraryEntry& entry);
// The outline a shape id names: a library entry's, else a built-in shape's; null for neither.
[[nodiscard]] const VectorPath* custom_shape_outline(const CustomShapeLibrary& library, const QString& shape_id);

}  // namespace velmor::ui
