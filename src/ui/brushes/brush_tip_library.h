#pragma once

// The user's brush tips: one 8-bit gray PNG of the coverage and one JSON
// sidecar (name, folder, spacing, base shape, dynamics, tool hints) per tip
// in the folder "brushes" beside the brush library's settings file, listed in
// a stable order (no folder first, then folders and names case-insensitively,
// then ids), resolved to pixels by id through a cache of the 16 most recently
// read tips, kept in step with changes other processes make to the folder,
// edited, and stocked with the generated factory tips.
//
// Every change writes its files first, atomically, and changes the list only
// when the writes succeeded; failures are reported by the result, never by
// an exception. A library object belongs to one thread: the GUI thread, or
// the worker inside `load_off_gui_thread` (which makes no pixmaps). `tip`
// fills the cache although it is const, so one library is not safe for
// concurrent readers; the tips it hands out are immutable and shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"
#include "ui/presets/preset_library.h"

namespace velmor::ui {

struct BrushTipEntry {
    QString id;  // stem of the two file names; fixed once the tip exists
    QString name;
    QString folder;  // a label only; empty for none
    double spacing = 0.25;  // 0.01..10, a fraction of the tip size
    double base_angle = 0.0;  // degrees, −180..360
    double base_roundness = 100.0;  // percent, 1..100
    BrushDynamics dynamics;
    std::optional<std::int32_t> tool_flow;  // percent, 0..100
    std::optional<bool> tool_airbrush;
    QSize image_size{-1, -1};
    QPixmap thumbnail;  // 48 × 48; null in a library loaded off the GUI thread
};

struct BrushTipLibraryTraits {
    using Entry = BrushTipEntry;
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
    static const QString& folder(const Entry& e) noexcept { return e.folder; }
};

// What a worker's load hands to the GUI thread, by move.
struct BrushTipLibraryLoad {
    QString storage_dir;
    std::vector<BrushTipEntry> entries;  // sorted, null pixmaps
    std::vector<QImage> thumbnails;      // one per entry; null where none was made
    std::vector<std::pair<QString, std::shared_ptr<const BrushTip>>> tip_cache;
    QByteArray disk_signature;
    std::vector<std::pair<QString, QString>> merged_duplicates;  // (removed id, kept id)
};

// Tips wider or taller than this are neither stored nor read.
inline constexpr int kMaxBrushTipSide = 4096;

class BrushTipLibrary : public PresetLibraryT<BrushTipLibraryTraits> {
    Q_OBJECT

public:
    struct OffGuiThread {};
    struct Adopt {};

    // An empty folder is the normal call: beside the file that
    // "VELMOR_BRUSH_SETTINGS_FILE" names when set, else beside the
    // preferences file. Reads the folder.
    explicit BrushTipLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    // A worker instance: the folder as given, thumbnails kept as images.
    BrushTipLibrary(const QString& storage_dir, OffGuiThread);
    // Takes over a worker's load without reading the disk or emitting.
    BrushTipLibrary(BrushTipLibraryLoad load, QObject* parent, Adopt);
    ~BrushTipLibrary() override;

    [[nodiscard]] static BrushTipLibrary* from_load(BrushTipLibraryLoad load, QObject* parent);
    // The folder the GUI constructor would use for the same argument.
    [[nodiscard]] static QString resolved_storage_dir(const QString& storage_dir);
    // Loads on the calling thread; `prepare` (may be empty) works on the
    // instance first, and its writes do not count as outside changes.
    [[nodiscard]] static BrushTipLibraryLoad load_off_gui_thread(
        const QString& storage_dir, const std::function<void(BrushTipLibrary&)>& prepare);

    // Rereads the folder and takes its signature; empties the tip cache;
    // keeps the merged duplicates. Emits nothing.
    void reload();
    // The signature becomes the folder's current one.
    void note_disk_state();
    // Reload, then `changed`.
    void refresh_from_disk();
    [[nodiscard]] const QByteArray& disk_signature() const noexcept { return disk_signature_; }

    [[nodiscard]] QString png_path(const QString& id) const { return storage_path(id, ".png"); }
    // The tip's pixels with the entry's spacing; null for an empty or
    // built-in id, an unknown one or a file that cannot be read (never
    // cached, so the next call tries the disk again).
    [[nodiscard]] std::shared_ptr<const BrushTip> tip(const QString& id) const;
    // Writes the entry's JSON file atomically; the list is not touched.
    [[nodiscard]] bool write_sidecar(const BrushTipEntry& entry) const;
    void set_thumbnail(BrushTipEntry& entry, const BrushTip& tip);

    // ---- Editing. Names and folders lose direction isolates and surrounding
    // white space; ids are never changed.
    // The new id, or empty: the image's gray values are the coverage,
    // cropped to the painted pixels, at most 4096 pixels a side.
    QString add_tip(const QString& name, const QImage& image, double spacing, const QString& folder);
    // The shared storing step; neither sorts nor emits. An empty id makes a
    // fresh UUID.
    QString add_tip_internal(const QString& name, const QImage& image, double spacing, const QString& folder,
                             const BrushDynamics& dynamics, double base_angle, double base_roundness,
                             std::optional<std::int32_t> tool_flow, std::optional<bool> tool_airbrush,
                             const QString& id);
    // The sampled brushes of a Photoshop brush file as tips in a folder named
    // after the file; the first added id, or empty with `error` set. Notes
    // tell of skipped brushes. Files over 512 MiB are refused unread.
    QString import_abr(const QString& path, QString& error, QList<QString>& notes);
    bool rename_tip(const QString& id, const QString& name);
    bool set_tip_folder(const QString& id, const QString& folder);
    bool set_tip_spacing(const QString& id, double spacing);
    bool set_tip_dynamics(const QString& id, const BrushDynamics& dynamics, double base_angle,
                          double base_roundness);
    bool remove_tip(const QString& id);
    int remove_tips(const QList<QString>& ids);
    // Deletes both files and the cached tip; the list is not touched.
    bool remove_entry_files(const QString& id);

    // ---- Factory tips, filed under `default_brush_tips_folder_name`.
    // Adds the factory tips introduced after `version` that no entry matches.
    int restore_default_tips(int version);
    // Puts the factory spacing, shape, dynamics and pixels back on the
    // default tips that differ; names and folders stay.
    int reset_default_tips_to_factory();
    // Removes identical copies of a default tip, keeping the one with the
    // factory id, else the oldest file.
    int remove_duplicate_default_tips();
    // Gives default tips still without dynamics their factory dynamics.
    int apply_default_tip_dynamics();
    // The kept id of a removed duplicate, or empty.
    [[nodiscard]] QString merged_duplicate_tip(const QString& id) const;

private:
    void drop_cached_tip(const QString& id) const;
    [[nodiscard]] auto sidecar_writer() const {
        return [this](const BrushTipEntry& entry) { return write_sidecar(entry); };
    }

    QByteArray disk_signature_;
    std::vector<std::pair<QString, QString>> merged_duplicates_;
    mutable std::vector<std::pair<QString, std::shared_ptr<const BrushTip>>> tip_cache_;
};

// Dynamics other than the default, or a base angle other than 0 or a base
// roundness other than 100.
[[nodiscard]] bool brush_tip_entry_has_dynamics(const BrushTipEntry& entry);
// The thumbnail, with a blue badge in its bottom-right corner when the entry
// has dynamics.
[[nodiscard]] QPixmap brush_tip_thumbnail_with_badge(const BrushTipEntry& entry);
// Coverage from a picture: dark paint covers, light paint does not, alpha
// and the mask (answers clamped to 0..255) scale it. Null for a null image.
[[nodiscard]] QImage brush_coverage_from_image(const QImage& image, const std::function<int(int, int)>& mask);

}  // namespace velmor::ui
