#pragma once

// The Script Manager: the shipped and user scripts in a tree, one script at a
// time in the code editor, saved (a shipped script as a user copy under the
// same relative path, which then runs in its place), reverted, run through
// the window's script host with its messages in a console, and the command
// line that runs it. The window keeps one, made on first use; closing it only
// hides it. GUI thread only.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmor::ui {

class ActivitySpinner;
class JsSyntaxHighlighter;
class MainWindow;
class ScriptCodeEditor;
class ScriptEngineHost;
class ScriptHoverCard;

// Makes the window-floor commands ("file.scripts.editor", the Scripts menu's
// "Edit in Script Manager..." and "Set Icon from Current Window") reach the
// Manager; register_script_engine_host_factory calls it.
void register_script_manager();

class ScriptEditorDialog : public QDialog {
    Q_OBJECT

public:
    // Item data roles, offsets from Qt::UserRole.
    enum Role : int {
        PathRole = Qt::UserRole,          // the file that runs
        BundledPathRole = Qt::UserRole + 1,  // the shipped file of an overridden script
        FolderRole = Qt::UserRole + 2,    // groups and folders
        FileNameRole = Qt::UserRole + 3,
        RelativePathRole = Qt::UserRole + 4,
        OpensWindowRole = Qt::UserRole + 5,
        DescriptionRole = Qt::UserRole + 6,
        AuthorRole = Qt::UserRole + 7,
    };

    ScriptEditorDialog(MainWindow& window, ScriptEngineHost& host);
    ~ScriptEditorDialog() override;

    ScriptEditorDialog(const ScriptEditorDialog&) = delete;
    ScriptEditorDialog& operator=(const ScriptEditorDialog&) = delete;

    // Rescans both folders, refreshes the window's script commands and
    // rebuilds the tree, making the item of that path current.
    void refresh_script_tree(const QString& path_to_select);
    void refresh_tree_keeping_selection();
    // Loads the script when nothing unsaved is lost (or the user agrees).
    void open_script(const QString& path);
    void load_script(const QString& path);
    void handle_tree_selection(QTreeWidgetItem* item);
    void handle_tree_activated(QTreeWidgetItem* item);
    [[nodiscard]] bool editor_modified() const;
    [[nodiscard]] bool confirm_discard_changes();
    void set_current_path(const QString& path);
    void update_file_label();
    void new_script();
    bool save_script();
    bool save_script_as();
    void reload_script();
    void run_current();
    void stop_running();
    void update_run_state();
    void update_status_text();
    // Kind 0 plain, 1 warning, 2 error (in the theme's console colours).
    void append_console(int kind, const QString& text);
    [[nodiscard]] QString cli_example_target_path() const;
    void update_cli_button_enabled();
    void show_cli_example();
    void show_tree_context_menu(const QPoint& position);
    void hide_script_hover_card();
    void revert_override_to_bundled(const QString& user_copy_path, const QString& shipped_path);

    [[nodiscard]] const QString& current_path() const noexcept { return current_path_; }
    [[nodiscard]] QTreeWidget* tree() const noexcept { return tree_; }
    [[nodiscard]] ScriptCodeEditor* editor() const noexcept { return editor_; }
    [[nodiscard]] QPlainTextEdit* console() const noexcept { return console_; }

    // "Running... %1s", or past 59 999 ms "Running... %1m %2s" with the
    // seconds in two digits.
    [[nodiscard]] static QString running_status_text(qint64 elapsed_ms);
    static void show_cli_example_dialog(QWidget* parent, const QString& script_path);
    // The run's newest open drawing window, else the active document, as the
    // script's icon in the user folder; an error text, empty on success.
    [[nodiscard]] static QString write_icon_from_current_window(ScriptEngineHost& host, const QString& relative_path,
                                                                QString* written_path);
    static bool confirm_and_revert_override(QWidget* parent, const QString& user_copy_path,
                                            const QString& shipped_path, QString* error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void set_script_icon_from_window(QTreeWidgetItem* item);
    void show_script_hover_card(QTreeWidgetItem* item);
    void show_cli_example_for(const QString& script_path);

private:
    void cancel_hover();

    MainWindow& window_;
    ScriptEngineHost& host_;
    QTreeWidget* tree_ = nullptr;
    ScriptCodeEditor* editor_ = nullptr;
    JsSyntaxHighlighter* highlighter_ = nullptr;
    QPlainTextEdit* console_ = nullptr;
    QPushButton* run_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* cli_button_ = nullptr;
    QLabel* status_label_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    QTimer status_timer_;
    QElapsedTimer run_stopwatch_;
    QLabel* file_label_ = nullptr;
    QString current_path_;
    ScriptHoverCard* hover_card_ = nullptr;
    QTimer hover_timer_;
    QTreeWidgetItem* hovered_item_ = nullptr;
};

}  // namespace velmor::ui
