#pragma once

// The shipped and user script folders as records: each script's header
// comment, the folder trees with user copies running in place of shipped
// scripts, the command id and example command line of a script, and the
// icons script lists and controls draw. Free functions; GUI thread (the
// icons are pixmaps).

#include <QIcon>
#include <QImage>
#include <QString>

#include <vector>

namespace velmor::ui {

// The header fields of one script file.
struct ScriptMetadata {
    QString name;               // the last "@name " line
    QString description;        // every "@description " line, joined with one blank
    QString author;             // the last "@author " line
    QString cli_arguments;      // every "@cli " line, joined with one blank
    QString hotkey;             // the last accepted "@hotkey ", in portable text form
    bool opens_window = false;  // a "@window" line
};

// One node of a scanned folder tree: a script file or a folder.
struct ScriptFolderEntry {
    QString name;           // file name without its last suffix, or the folder's name
    QString file_name;      // scripts only
    QString relative_path;  // below the scanned root, parts joined with "/"
    QString path;           // the file that runs: the user copy of an overridden script
    QString bundled_path;   // the shipped file of an overridden script
    QString title;
    QString description;
    QString author;
    QString cli_arguments;
    QString hotkey;
    QString icon_path;
    bool is_folder = false;
    bool overridden = false;
    bool opens_window = false;
    std::vector<ScriptFolderEntry> children;  // folders only; never empty in a scan
};

struct ScriptScan {
    std::vector<ScriptFolderEntry> bundled;  // the shipped tree with user copies merged in
    std::vector<ScriptFolderEntry> user;     // the user tree without those copies
};

enum class CliShell { terminal = 0, powershell = 1 };

// Reads at most the first 30 lines; the header ends at the first line that
// is not a "//" comment. A file that cannot be opened gives an empty record.
[[nodiscard]] ScriptMetadata read_script_metadata(const QString& path);
// "script." and the percent-encoded relative path: "script.Games%2Fsnake.js".
[[nodiscard]] QString script_hotkey_command_id(const QString& relative_path);
// The command line that runs the script unattended, every argument quoted
// for the shell, so a pasted line never runs more than the program.
[[nodiscard]] QString script_cli_example_command(const QString& program_path, const QString& script_path,
                                                 const ScriptMetadata& metadata, CliShell shell);
// One tree without overrides; empty for an empty or missing folder.
// Symbolic links to folders are not followed and the depth stops at 16.
[[nodiscard]] std::vector<ScriptFolderEntry> scan_script_folder(const QString& folder);
[[nodiscard]] ScriptScan scan_scripts(const QString& shipped_folder, const QString& user_folder);
// The path relative to the root; empty when either is empty, the path is the
// root itself or lies outside it (a name beginning ".." included).
[[nodiscard]] QString relative_path_under(const QString& root, const QString& path);
// "Games", "Effects", "Utilities" and "Demos" translated; other names unchanged.
[[nodiscard]] QString script_folder_display_name(const QString& folder_name);
// Where a script's icon is written in the user folder ("Games/snake.png" for
// "Games/snake.js"); empty when either argument is.
[[nodiscard]] QString script_icon_write_target(const QString& user_folder, const QString& relative_path);
// The centred square of the image at 128 x 128, as PNG, replaced atomically.
bool write_script_icon(const QImage& image, const QString& target_path);
// The entry's own icon image, else the generic script icon.
[[nodiscard]] QIcon script_entry_icon(const ScriptFolderEntry& entry);
[[nodiscard]] QIcon script_generic_icon();
[[nodiscard]] QIcon script_folder_icon();
[[nodiscard]] QIcon script_stop_icon();
[[nodiscard]] QIcon script_cli_icon();

}  // namespace velmor::ui
