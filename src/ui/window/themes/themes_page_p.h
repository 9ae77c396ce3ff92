#pragma once

// The state the Themes page's callbacks share, and the operations the list,
// the details and the file commands run on it. GUI thread only.

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "ui/shell/theme_file.h"
#include "ui/shell/theme_manager.h"

class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

class MainWindow;

// Row ids of themes begin with this (case counts).
inline constexpr char kCustomPrefix[] = "custom:";

struct ThemesPage {
    MainWindow* window = nullptr;
    QPointer<QDialog> dialog;
    std::function<bool(QWidget*, const QString&)> confirm_scripts;
    ColorSchemePreference initial_preference = ColorSchemePreference::System;
    std::optional<QString> initial_custom_id;
    QHash<QString, CustomTheme> theme_cache;
    QHash<QString, QStringList> problems;
    QHash<QString, bool> pending_trust;
    QSet<QString> warned_newer;
    bool populated = false;
    bool committed = false;

    QPointer<QListWidget> list;
    QPointer<QLabel> preview;
    QPointer<QLabel> name;
    QPointer<QLabel> meta;
    QPointer<QLabel> compatibility;
    QPointer<QLabel> problems_heading;
    QPointer<QLabel> problems_label;
    QPointer<QCheckBox> scripts_check;
    QPointer<QLabel> scripts_note;
    QPointer<QLabel> description_heading;
    QPointer<QLabel> description;
    QPointer<QPushButton> delete_button;
    QPointer<QCheckBox> sounds_check;
    QPointer<QCheckBox> effects_check;

    void build(QVBoxLayout* layout, const std::function<void(QFrame*)>& style);
    void rebuild_list(const QString& id_to_select);
    void apply_selection();
    void add_header(const QString& text);
    void add_theme_row(const QString& row_id, const QString& title, const QString& subtitle, const QPixmap& picture,
                       const QString& tool_tip, bool selectable);
    void add_custom_theme_row(const QString& theme_id, const ThemeLoadResult& result);
    [[nodiscard]] QString display_name(const QString& row_id) const;
    [[nodiscard]] QString row_subtitle(const QString& theme_id, const CustomTheme& theme) const;
    CustomTheme* ensure_full_theme(const QString& theme_id);
    [[nodiscard]] QString current_row_id() const;
    [[nodiscard]] QString current_custom_id() const;
    void refresh_details();
    void refresh_scripts_check();
    void row_changed();
    void scripts_choice(bool allowed);
    void package_reloaded(const QString& theme_id, const ThemeLoadResult& result);
    void populate();
    void commit();
    void revert();
    [[nodiscard]] bool unattended() const;

    // The file commands under the list (theme_file_commands.cpp).
    void import_theme();
    void export_theme_file();
    void reload_themes();
    void delete_theme();
    void open_themes_folder();
    void export_theme_package();
    void export_icon_template_folder();
    void open_guide(const QPushButton& button);
};

// A message box run through exec_dialog. With an accept text, Ok answers that
// button and Cancel anything else; without one, the standard button clicked.
QMessageBox::StandardButton theme_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          const QString& object_name, const QString& accept_text = QString());
[[nodiscard]] QString newer_velmor_text(const QString& theme_name, const ThemeInfo& info);
// Through the test opener when one is set; never on the offscreen platform or headless.
[[nodiscard]] bool open_theme_page_url(const QUrl& url);

}  // namespace velmor::ui
