// The buttons under the theme list: import, export as a theme file or a
// package, reload, delete, the themes folder, the icon template and the
// guide. Every write replaces its target atomically; a refused import
// writes nothing.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrl>

#include <span>

#include "core/process/atomic_file.h"
#include "core/process/environment.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_script_trust.h"
#include "ui/window/main_window.h"
#include "ui/window/themes/preferences_themes_page.h"
#include "ui/window/themes/themes_page_p.h"

namespace velmor::ui {

namespace {

// Free functions have no tr of their own, so this one borrows MainWindow's and the strings are
// looked up in its translation context. An n of -1 means the text has no count.
[[nodiscard]] QString tr(const char* text, const char* note = nullptr, int n = -1) {
    return MainWindow::tr(text, note, n);
}

// 64 MiB (64 x 1024 x 1024). import_theme holds the chosen file to it, whether it is a package or
// a plain theme file; a file of exactly this size still passes.
constexpr qint64 kImportMaxBytes = 67108864;

// What an imported package may hold.
constexpr ThemePackageLimits kImportLimits{67108864, 16777216, 67108864, 2048, 1024, 8192};

// A function-local static, so the setter and open_theme_page_url share one opener. It starts
// empty, which means the desktop services are used.
[[nodiscard]] ThemePageUrlOpener& url_opener() {
    static ThemePageUrlOpener opener;
    return opener;
}

// The themes folder, created when missing; empty when it cannot be.
[[nodiscard]] QString ready_themes_folder() {
    const QString folder = user_themes_directory();
    // mkpath also answers true for a folder that is already there, so each command can call this
    // without checking first.
    return !folder.isEmpty() && QDir().mkpath(folder) ? folder : QString();
}

// Throws the create or write message, leaving the target as it was.
void write_theme_bytes(const QString& path, const QByteArray& bytes) {
    // The callers show what() through fromUtf8, and toStdString gives UTF-8, so translated
    // messages survive the trip through the exception.
    write_file_bytes_atomically(to_filesystem_path(path), std::as_bytes(std::span(bytes.constData(), bytes.size())),
                                tr("Could not create the theme file").toStdString(),
                                tr("Could not write the theme file").toStdString());
}

// Makes two spellings of a folder comparable: relative paths become absolute, and "." and ".."
// parts and a trailing slash go away. It works on the text of the path, so links are not followed
// and case counts.
[[nodiscard]] QString same_folder_key(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The default name in both export dialogs: the current row's display name, or a translated "Theme"
// when the row has none.
[[nodiscard]] QString export_name(const ThemesPage& page) {
    const QString name = page.display_name(page.current_row_id());
    return name.isEmpty() ? tr("Theme", "Default file name offered when exporting a theme; the save dialog appends the "
                                        "extension.")
                          : name;
}

[[nodiscard]] QString written_icons_text(int count, const QString& folder) {
    // With a translation loaded, Qt picks the plural form for count. Without one it only fills in
    // %n, so 3 gives "Wrote 3 icon(s) to %1." and the leftover "(s)" shows that English must be
    // chosen by hand.
    const QString text = tr("Wrote %n icon(s) to %1.", nullptr, count);
    if (!text.contains(QLatin1String("(s)"))) {
        return text.arg(folder);
    }
    // In the plural text the first arg takes %1 for the count, which leaves %2 as the lowest
    // marker for the folder. A count of 0 also uses the plural.
    return (count == 1 ? tr("Wrote 1 icon to %1.") : tr("Wrote %1 icons to %2.").arg(count)).arg(folder);
}

}  // namespace

// The opener stays for the rest of the process or until the next call, so a test has to hand in an
// empty one when it is done.
void set_theme_page_url_opener_for_testing(ThemePageUrlOpener opener) {
    url_opener() = std::move(opener);
}

// The installed opener is asked first, so tests on the offscreen platform still see each address.
bool open_theme_page_url(const QUrl& url) {
    if (url_opener()) {
        return url_opener()(url);
    }
    // Answering true keeps the callers from showing their failure box, although nothing was
    // opened. Only the presence of the variable is checked, so a value of "0" counts as set too.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        environment_variable("VELMOR_HEADLESS").has_value()) {
        return true;
    }
    return QDesktopServices::openUrl(url);
}

// Checks come first and writing last: size, loading, the version question and the themes folder
// each can end the import before a theme file exists. Only then is a free name sought, the file
// written, the answer about scripts stored and the list rebuilt with the new row selected.
void ThemesPage::import_theme() {
    const QString path = get_open_file_name(dialog, tr("Import Theme"), QString(),
                                            tr("Velmor themes (*.velmortheme *.zip)"));
    if (path.isEmpty()) {
        return;
    }
    const QString failed_name = QStringLiteral("importThemeFailedMessageBox");
    QFile file(path);
    // The size is checked before reading so that an oversized file is never pulled into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kImportMaxBytes) {
        show_critical_message(dialog, tr("Import failed"), tr("Could not open \"%1\".").arg(path), failed_name);
        return;
    }
    // Read one byte past the limit so a file that grew since its size was read is refused too.
    const QByteArray bytes = file.read(kImportMaxBytes + 1);
    file.close();
    if (bytes.size() > kImportMaxBytes) {
        show_critical_message(dialog, tr("Import failed"), tr("Could not open \"%1\".").arg(path), failed_name);
        return;
    }
    const QFileInfo chosen(path);
    // The file name decides how the bytes are read, not their content.
    const ThemeLoadResult loaded = is_theme_package_zip_name(chosen.fileName())
                                       ? load_theme_package_zip(bytes, kImportLimits)
                                       : load_theme_from_json(bytes);
    if (!loaded.theme.has_value()) {
        show_critical_message(dialog, tr("Import failed"), loaded.error, failed_name);
        return;
    }
    const CustomTheme& custom = *loaded.theme;
    const QString theme_name = custom.name.isEmpty() ? chosen.fileName() : custom.name;
    // The question is left out when unattended, as nobody could answer it, and the import goes on.
    if (theme_needs_newer_velmor(custom.info) && !unattended()) {
        const QMessageBox::StandardButton answer =
            theme_message(dialog, QMessageBox::Warning, tr("Newer Velmor Needed"),
                          newer_velmor_text(theme_name, custom.info) + QStringLiteral("\n\n") + tr("Import it anyway?"),
                          QMessageBox::Cancel, QStringLiteral("importThemeNeedsNewerVelmorMessageBox"),
                          tr("Import Anyway"));
        if (answer != QMessageBox::Ok) {
            return;
        }
    }
    const QString folder = ready_themes_folder();
    if (folder.isEmpty()) {
        show_critical_message(dialog, tr("Import failed"), tr("Could not create the themes folder."), failed_name);
        return;
    }
    const QDir themes(folder);
    QString target = chosen.fileName();
    // A theme already in the folder is kept and the newcomer gets a number: with "Neon.zip"
    // present it becomes "Neon-2.zip", then "Neon-3.zip". completeBaseName keeps inner dots, so
    // "a.b.zip" becomes "a.b-2.zip".
    for (int counter = 2; QFileInfo::exists(themes.filePath(target)); ++counter) {
        target = QStringLiteral("%1-%2.%3").arg(chosen.completeBaseName()).arg(counter).arg(chosen.suffix());
    }
    try {
        // The bytes that were loaded above are written as they are, not read again from the source
        // file, so what lands in the folder is what was checked.
        write_theme_bytes(themes.filePath(target), bytes);
    } catch (const std::exception& error) {
        show_critical_message(dialog, tr("Import failed"), QString::fromUtf8(error.what()), failed_name);
        return;
    }
    if (custom.assets != nullptr && custom.assets->has_scripts()) {
        // Without a confirm_scripts callback the answer is no. A refusal does not undo the import;
        // it is only recorded.
        const bool allowed = confirm_scripts && confirm_scripts(dialog, theme_name);
        // Stored under target, the name after any renumbering, because chosen.fileName() may
        // belong to another theme. The digest ties the answer to these scripts.
        store_theme_script_trust(target, theme_scripts_digest(*custom.assets), allowed);
    }
    // A theme's row id is the prefix and its file name, such as "custom:Neon-2.zip".
    rebuild_list(QLatin1String(kCustomPrefix) + target);
    apply_selection();
}

// Writes the current theme to a file the user picks, and refreshes the list only if that file
// landed in the themes folder.
void ThemesPage::export_theme_file() {
    const QString name = export_name(*this);
    QString suggested = name + QStringLiteral(".velmortheme");
    const QString folder = ready_themes_folder();
    // Without a themes folder the dialog gets the bare file name and chooses the starting folder
    // itself.
    if (!folder.isEmpty()) {
        suggested = QDir(folder).filePath(suggested);
    }
    const QString path = get_save_file_name(dialog, tr("Export Theme"), suggested, tr("Velmor theme (*.velmortheme)"),
                                            nullptr, QStringLiteral("exportThemeFileDialog"));
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo saved(path);
    // The name stored in the theme follows the file name the user settled on, not the suggested
    // one: saving as "My.Night.velmortheme" names it "My.Night".
    const QByteArray bytes =
        serialize_theme_to_json(theme(), active_color_scheme(), saved.completeBaseName(), nullptr, nullptr);
    try {
        write_theme_bytes(path, bytes);
    } catch (const std::exception& error) {
        show_critical_message(dialog, tr("Export failed"), QString::fromUtf8(error.what()),
                              QStringLiteral("exportThemeFailedMessageBox"));
        return;
    }
    const QString themes = user_themes_directory();
    // A file saved here is a theme of the list, new or replaced, so it is listed and selected.
    // Saved elsewhere, it leaves the list and the selection alone.
    if (!themes.isEmpty() && same_folder_key(saved.absolutePath()) == same_folder_key(themes)) {
        rebuild_list(QLatin1String(kCustomPrefix) + saved.fileName());
        apply_selection();
    }
}

// The current row id is read before the rebuild and passed along so the same theme can be selected
// again.
void ThemesPage::reload_themes() {
    rebuild_list(current_row_id());
    apply_selection();
}

// Deletes the theme of the current row after a question. Rows without a custom theme and bundled
// themes end here silently.
void ThemesPage::delete_theme() {
    const QString id = current_custom_id();
    if (id.isEmpty() || is_bundled_theme_id(id)) {
        return;
    }
    // Decides both the wording and the way of removal. A package that is a folder goes to the
    // trash, since QFile::remove takes files only; a single file is removed for good.
    const bool folder_package = is_theme_package_directory_id(id);
    const QString shown = display_name(current_row_id());
    const QString question = folder_package
                                 ? tr("Delete the theme \"%1\"? Its folder is moved to the trash.").arg(shown)
                                 : tr("Delete the theme \"%1\"? Its file is removed from the themes folder.").arg(shown);
    if (theme_message(dialog, QMessageBox::Question, tr("Delete Theme"), question, QMessageBox::Cancel,
                      QStringLiteral("preferencesDeleteThemeConfirm"), tr("Delete")) != QMessageBox::Ok) {
        return;
    }
    ThemeManager& manager = ThemeManager::instance();
    // The theme in use is cleared while its file still exists, so the manager does not keep a
    // deleted theme active.
    if (manager.active_custom_theme_id() == id) {
        manager.clear_custom_theme(false);
    }
    const QString themes = user_themes_directory();
    // QDir takes an empty path as the working directory, so without this check the delete would
    // look for the id there.
    if (!themes.isEmpty()) {
        const QString path = QDir(themes).filePath(id);
        const bool removed = folder_package ? QFile::moveToTrash(path) : QFile::remove(path);
        if (removed) {
            // No id is passed because the row that was current has just gone.
            rebuild_list(QString());
            apply_selection();
            return;
        }
    }
    // Reached both when there is no themes folder and when the removal failed.
    show_critical_message(dialog, tr("Delete Theme"), tr("Could not delete \"%1\".").arg(id),
                          QStringLiteral("deleteThemeFailedMessageBox"));
}

// The folder is created first, so there is something to open even before the first import. Failing
// to create it and failing to open it give the same message.
void ThemesPage::open_themes_folder() {
    const QString folder = ready_themes_folder();
    if (folder.isEmpty() || !open_theme_page_url(QUrl::fromLocalFile(folder))) {
        show_critical_message(dialog, tr("Open Themes Folder"), tr("Could not open the themes folder."),
                              QStringLiteral("openThemesFolderFailedMessageBox"));
    }
}

void ThemesPage::export_theme_package() {
    const QString name = export_name(*this);
    // Rows that are not in the cache give null assets, and the export goes on with the theme and
    // color scheme alone.
    const auto found = theme_cache.constFind(current_custom_id());
    // Held here: the cache may change while the save dialog runs.
    const std::shared_ptr<const ThemeAssets> assets = found != theme_cache.cend() ? found->assets : nullptr;
    const QString path =
        get_save_file_name(dialog, tr("Export Theme Package"), name + QStringLiteral(".zip"),
                           tr("Velmor theme package (*.zip)"), nullptr, QStringLiteral("exportThemePackageFileDialog"));
    if (path.isEmpty()) {
        return;
    }
    try {
        // The package is built in memory as an argument, before the write begins. If building it
        // throws, the target is untouched and the same handler reports it.
        write_theme_bytes(path, serialize_theme_package_zip(theme(), active_color_scheme(),
                                                            QFileInfo(path).completeBaseName(), assets.get()));
    } catch (const std::exception& error) {
        show_critical_message(dialog, tr("Export failed"), QString::fromUtf8(error.what()),
                              QStringLiteral("exportThemeFailedMessageBox"));
    }
}

// Starts the folder dialog at the themes folder and reports how many icons were written.
void ThemesPage::export_icon_template_folder() {
    const QString folder = get_existing_directory(dialog, tr("Export Icon Template"), user_themes_directory(),
                                                  QStringLiteral("exportIconTemplateFolderDialog"));
    if (folder.isEmpty()) {
        return;
    }
    QString error;
    const int written = export_icon_template(folder, &error);
    // A negative count means failure, with the reason in error. Zero is a success and is reported
    // as "Wrote 0 icons".
    if (written < 0) {
        show_critical_message(dialog, tr("Export failed"), error, QStringLiteral("exportIconTemplateFailedMessageBox"));
        return;
    }
    show_information_message(dialog, tr("Export Icon Template"),
                             written_icons_text(written, QDir::toNativeSeparators(folder)),
                             QStringLiteral("exportIconTemplateDoneMessageBox"));
}

// The address comes from the button's kHelpUrlProperty, so whoever makes the button must set that
// property.
void ThemesPage::open_guide(const QPushButton& button) {
    if (!open_theme_page_url(button.property(kHelpUrlProperty).toUrl())) {
        show_critical_message(dialog, tr("How to Make a Theme"), tr("Could not open the theme guide in your web browser."),
                              QStringLiteral("openThemeGuideFailedMessageBox"));
    }
}

}  // namespace velmor::ui
