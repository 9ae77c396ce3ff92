#pragma once

#include <QString>

// Moves files left in the folders of earlier releases into the current ones.
// Nothing is ever overwritten: a destination file with the same bytes makes
// the old copy go, any other clash stays where it is. Failures are counted or
// ignored, never thrown or shown.
namespace velmor::ui::app_data_migration {

struct AppDataMigrationResult {
    bool migrated = false;
    bool source_removed = false;
    int moved_files = 0;
    int identical_files_removed = 0;
    int kept_files = 0;
};

// Moves the tree under `from` into `to` and removes the folders it emptied,
// up to `from` itself or, with remove_empty_parent, its parent.
AppDataMigrationResult migrate_app_data_directory(const QString& from, const QString& to, bool remove_empty_parent);

// Empty while no legacy organization name is known or it is already the current one.
[[nodiscard]] QString legacy_app_data_directory();
AppDataMigrationResult migrate_legacy_app_data();

// The folder of the INI file of organization "Velmor", application "Velmor".
[[nodiscard]] QString legacy_settings_directory();
AppDataMigrationResult migrate_legacy_settings();

// "ai-models", "AutoRecover" and "stress-reports" from app_data, then
// "stress-reports" from settings_folder, each into local_app_data.
AppDataMigrationResult migrate_local_data(const QString& app_data, const QString& local_app_data,
                                          const QString& settings_folder);
AppDataMigrationResult migrate_local_app_data();

}  // namespace velmor::ui::app_data_migration
