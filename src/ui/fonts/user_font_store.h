#pragma once

// The user's own font files: copied into one folder of the application's
// data, registered with the running process's font database, and registered
// again at every start. Clearing only marks the stored files for deletion at
// the next launch, since fonts registered in this process stay in use until
// it ends. GUI thread only; nothing raises an error or shows a message.

#include <QString>
#include <QStringList>

namespace velmor::ui::user_fonts {

struct AddFontsResult {
    QStringList added_families;          // first-seen order, no repeats
    QStringList invalid_files;           // file or archive-entry names
    QStringList archives_without_fonts;  // zip file names
    int duplicate_count = 0;             // contents already registered in this run
};

// ".ttf", ".otf" or ".ttc", in any case.
[[nodiscard]] bool is_user_font_path(const QString& path);
[[nodiscard]] bool is_zip_path(const QString& path);

// "VELMOR_USER_FONTS_DIR" made absolute and clean, else the application data
// folder's "user-fonts"; empty when the platform has no such folder.
[[nodiscard]] QString user_fonts_directory();

// Stores and registers the font files and the fonts of the zip archives among
// the paths; other files are passed over.
[[nodiscard]] AddFontsResult add_user_fonts(const QStringList& paths);

// Deletes the files marked for removal, then registers the stored fonts.
void restore_user_fonts_at_startup();
// Deletes the stored files the folder's pending-removal list names; a name
// that would leave the folder is dropped untouched.
void apply_pending_user_font_removals(const QString& folder);
// Marks every stored font file for removal at the next launch.
void clear_user_font_store();

}  // namespace velmor::ui::user_fonts
