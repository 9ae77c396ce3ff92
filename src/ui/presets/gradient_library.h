#pragma once

// The user's gradients: one GRD file holding one gradient and one JSON
// sidecar ("name", "folder") per entry, in the folder "gradients" beside the
// preferences file, with thumbnails, edits written through to disk at once,
// GRD import and export and the built-in gradients kept present and
// comparable with their factory state. Every operation writes its files
// first and changes the entries only after the writes succeeded; failures
// are reported by the result, never by exceptions. GUI thread only; the free
// functions are reentrant.

#include <optional>

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"
#include "ui/presets/preset_library.h"

namespace velmor::ui {

struct GradientLibraryEntry {
    QString id;  // also the base name of its files
    QString name;
    QString folder;  // empty for the top level
    GradientDefinition definition;
    QPixmap thumbnail;  // 112 × 28, drawn with the library's preview colours
};

// The colours shown for foreground and background stops.
struct GradientPreviewColors {
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    friend bool operator==(const GradientPreviewColors&, const GradientPreviewColors&) = default;
};

struct GradientLibraryTraits {
    using Entry = GradientLibraryEntry;
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
    static const QString& folder(const Entry& e) noexcept { return e.folder; }
};

class GradientLibrary : public PresetLibraryT<GradientLibraryTraits> {
    Q_OBJECT

public:
    // Loads the folder at once; an empty folder text means the default one.
    explicit GradientLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    ~GradientLibrary() override;

    // Rebuilds the entries from the folder; emits nothing.
    void reload();
    [[nodiscard]] QPixmap thumbnail_for(const GradientDefinition& definition) const;
    // Re-renders the thumbnails that show foreground or background stops.
    void set_preview_colors(const GradientPreviewColors& colors);
    [[nodiscard]] const GradientPreviewColors& preview_colors() const noexcept { return preview_colors_; }
    [[nodiscard]] QString grd_path(const QString& id) const { return storage_path(id, ".grd"); }

    // The new entry's id (a new uuid when `id` is empty), or an empty text
    // when the id exists, is not usable as a file name or a file fails.
    QString add_gradient(const QString& name, const GradientDefinition& definition, const QString& folder,
                         const QString& id = QString());
    QString duplicate_gradient(const QString& id);
    bool rename_gradient(const QString& id, const QString& name);
    bool set_gradient_folder(const QString& id, const QString& folder);
    bool remove_gradient(const QString& id);
    int remove_gradients(const QStringList& ids);

    // The id of the first gradient imported or found already present, or an
    // empty text with the reason in `error`; the reader's notes are appended
    // to `warnings`.
    QString import_grd(const QString& path, QString* error, QStringList* warnings);
    bool export_grd(const QStringList& ids, const QString& path, QString* error) const;

    // Adds the built-in gradients introduced after `version` that no entry
    // has; returns how many were added.
    int restore_default_gradients(int version);
    // Gives built-in entries their factory name, folder and definition again.
    int reset_default_gradients_to_factory();
    [[nodiscard]] bool has_all_default_gradients_introduced_after(int version) const;
    [[nodiscard]] bool default_gradients_match_factory() const;

private:
    [[nodiscard]] bool save_entry(const GradientLibraryEntry& entry) const;
    [[nodiscard]] bool write_sidecar(const GradientLibraryEntry& entry) const;
    bool remove_entry_files(const QString& id);

    GradientPreviewColors preview_colors_;
};

[[nodiscard]] GradientDefinition resolve_gradient_definition(GradientDefinition definition, RgbColor foreground,
                                                             RgbColor background);
// A solid gradient with at least one foreground or background stop.
[[nodiscard]] bool gradient_has_dynamic_stops(const GradientDefinition& definition);
// At least 16 × 8, over a checkerboard; stops resolved with `colors` when given.
[[nodiscard]] QPixmap gradient_thumbnail(const GradientDefinition& definition, int width, int height,
                                         const std::optional<GradientPreviewColors>& colors);
[[nodiscard]] bool gradient_definitions_draw_same(const GradientDefinition& a, const GradientDefinition& b,
                                                  const GradientPreviewColors& colors);
// The entry that draws like the definition, preferring one of its name.
[[nodiscard]] QString matching_gradient_library_entry(const GradientLibrary& library,
                                                      const GradientDefinition& definition,
                                                      const GradientPreviewColors& colors);
[[nodiscard]] QString gradient_library_entry_display_name(const GradientLibraryEntry& entry);
[[nodiscard]] QString gradient_folder_display_name(const QString& folder);

}  // namespace velmor::ui
