#pragma once

// The user's layer-style presets: per entry an ASL file holding one style
// and the patterns it uses, a JSON sidecar ("id", "sourceId", "name",
// "folder") and a PNG thumbnail, in the folder "styles" beside the
// preferences file. Loading reuses thumbnails not older than their ASL file
// and then skips the patterns section; patterns are read on demand and the
// last 8 answers cached. Every operation writes its files first and changes
// the entries only after the writes succeeded; failures are reported by the
// result, never by exceptions. GUI thread only; the pattern cache is changed
// by const operations and must not be shared with other threads.

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "core/model/layer_style.h"
#include "core/model/pattern_store.h"
#include "formats/presets/asl_file.h"
#include "ui/presets/preset_library.h"

class QSettings;

namespace velmor::ui {

struct StyleLibraryEntry {
    QString id;         // base name of the entry's files
    QString style_id;   // the style's identity; unique among the entries
    QString source_id;  // the identifier an imported style carried when it had to take a new style_id
    QString name;       // never empty once loaded
    QString folder;     // empty for the top level
    LayerStyle style;
    std::optional<psd::AslBlendSettings> blend;
    QPixmap thumbnail;
};

struct StyleLibraryTraits {
    using Entry = StyleLibraryEntry;
    static constexpr bool has_folders = true;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
    static const QString& folder(const Entry& e) noexcept { return e.folder; }
};

// Called with (done, total); false cancels.
using StyleImportProgress = std::function<bool(int, int)>;

class StyleLibrary : public PresetLibraryT<StyleLibraryTraits> {
    Q_OBJECT

public:
    // Loads the folder at once; an empty folder text means the default one.
    explicit StyleLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    ~StyleLibrary() override;

    // Rebuilds the entries from the folder; emits nothing.
    void reload();
    [[nodiscard]] const StyleLibraryEntry* find_entry_by_style_id(const QString& style_id) const;
    [[nodiscard]] QString asl_path(const QString& id) const { return storage_path(id, ".asl"); }
    [[nodiscard]] QString thumbnail_path(const QString& id) const { return storage_path(id, ".png"); }

    [[nodiscard]] std::optional<psd::AslReadResult> read_entry_asl(const QString& id) const;
    // The styles only: the patterns section is skipped by seeking.
    [[nodiscard]] std::optional<psd::AslReadResult> read_entry_styles(const QString& id) const;
    [[nodiscard]] std::vector<PatternResource> patterns_for_entry(const QString& id) const;
    void invalidate_cached_patterns(const QString& id) const;

    void refresh_thumbnail(StyleLibraryEntry& entry, std::span<const PatternResource> patterns, bool save);
    [[nodiscard]] bool write_sidecar(const StyleLibraryEntry& entry) const;
    [[nodiscard]] bool write_entry_asl(const StyleLibraryEntry& entry, std::span<const PatternResource> patterns) const;

    // The new entry's id, or an empty text when the style id is taken or a
    // write fails (then no file is left behind). Unsorted, no signal.
    QString add_style_internal(const QString& name, const LayerStyle& style,
                               const std::optional<psd::AslBlendSettings>& blend,
                               std::span<const PatternResource> patterns, const QString& folder,
                               const QString& style_id, const QString& source_id);
    QString add_style(const QString& name, const LayerStyle& style, const std::optional<psd::AslBlendSettings>& blend,
                      std::span<const PatternResource> patterns, const QString& folder,
                      const QString& style_id = QString());
    QString duplicate_style(const QString& id);
    bool rename_style(const QString& id, const QString& name);
    bool set_style_folder(const QString& id, const QString& folder);
    bool remove_entry_files(const QString& id);
    bool remove_style(const QString& id);
    int remove_styles(const QStringList& ids);

    // The id of the first entry the file's styles now correspond to, or an
    // empty text with the reason in `error` (empty when cancelled).
    QString import_asl(const QString& path, QString& error, QStringList& notices,
                       const StyleImportProgress& progress = {});
    bool export_asl(const QStringList& ids, const QString& path, QString& error) const;

    // Adds the built-in styles introduced after `generation` that no entry
    // has; a style whose patterns cannot all be produced is not added.
    int restore_default_styles(int generation);
    [[nodiscard]] bool has_all_default_styles_introduced_after(int generation) const;
    [[nodiscard]] bool default_styles_match_factory() const;
    int reset_default_styles_to_factory();

    // The patterns the style refers to, in id order: the first of each id
    // from `supplied`, else the built-in pattern of that id; others left out.
    [[nodiscard]] static std::vector<PatternResource> referenced_patterns(const LayerStyle& style,
                                                                          std::span<const PatternResource> supplied);

private:
    // Writes the sidecar with the field changed, then changes the entry.
    bool store_sidecar_text(const QString& id, QString StyleLibraryEntry::*field, const QString& value);

    mutable std::vector<std::pair<QString, std::vector<PatternResource>>> pattern_cache_;
};

// Preference key of the built-in generation already offered.
inline constexpr const char* kDefaultStylesVersionKey = "styles/defaultStylesVersion";

// The start-up order: with a stored generation of at most 1, restores the
// later built-in styles and stores the newest generation only once all of
// them are present.
void seed_default_styles(StyleLibrary& library, QSettings& settings);

}  // namespace velmor::ui
