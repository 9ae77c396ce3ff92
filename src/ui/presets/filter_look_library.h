#pragma once

// The user's saved filter looks: one JSON file per look, named by the look's
// id, in the folder "looks" beside the preferences file. Reading and writing
// are strict and bounded (1 MiB a file, 64 steps, 64 parameters a step,
// 256-byte parameter names, 4096-byte texts): a file that breaks a rule is
// left out whole, never half loaded, and a recipe that cannot be stored is
// refused before any file is touched. Every change writes its file first and
// changes the list only after the write succeeded. GUI thread only.

#include <cstdint>

#include <QString>

#include "filters/filter_types.h"
#include "ui/presets/preset_library.h"

namespace velmor::ui {

struct FilterLookLibraryEntry {
    QString id;  // canonical lowercase UUID, the base name of its file
    QString name;
    FilterRecipe recipe;
};

struct FilterLookLibraryTraits {
    using Entry = FilterLookLibraryEntry;
    static constexpr bool has_folders = false;
    static const QString& id(const Entry& e) noexcept { return e.id; }
    static const QString& name(const Entry& e) noexcept { return e.name; }
};

enum class FilterLookLibraryError : std::uint8_t {
    None = 0,
    InvalidName = 1,
    InvalidRecipe = 2,
    FolderNotCreated = 3,
    WriteFailed = 4,
    NotFound = 5,
    RemoveFailed = 6,
};

class FilterLookLibrary : public PresetLibraryT<FilterLookLibraryTraits> {
public:
    // Loads the folder at once; an empty folder text means the default one.
    // A missing folder lists nothing and is not created.
    explicit FilterLookLibrary(const QString& storage_dir = QString(), QObject* parent = nullptr);
    ~FilterLookLibrary() override;

    // Replaces the list with the valid looks the folder holds now; emits nothing.
    void reload();
    // Writes one look file through an atomic replacement; false when the id,
    // the name or the recipe cannot be stored or the write fails.
    [[nodiscard]] bool write_entry(const FilterLookLibraryEntry& entry) const;

    // The new look's id, or a null text on failure.
    QString add_look(const QString& name, const FilterRecipe& recipe, FilterLookLibraryError* error = nullptr);
    bool rename_look(const QString& id, const QString& name, FilterLookLibraryError* error = nullptr);
    bool remove_look(const QString& id, FilterLookLibraryError* error = nullptr);
};

}  // namespace velmor::ui
