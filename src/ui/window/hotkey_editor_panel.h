#pragma once

// The shortcut editor: every registered command with its shortcuts, grouped
// under its menu, with capture of new keys, conflict answers, filtering,
// shortcut sets and hotkey files. Everything works on copies (a staged
// override map and the user sets); the registry, the actions and the
// preference store change only in `commit`, so a panel destroyed without it
// leaves them untouched. GUI thread; the widgets are children of the panel.

#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/shell/memory_budgets.h"
#include "ui/window/hotkey_files.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/hotkey_sets.h"

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmor::ui {

// The field that takes one key combination. Backspace alone clears, Escape
// alone cancels, reserved keys show the message for a while and keep
// waiting; it reports exactly one of commit, cancel and clear.
class HotkeyCaptureEdit : public QLineEdit {
public:
    HotkeyCaptureEdit(QString reserved_message, QWidget* parent);
    ~HotkeyCaptureEdit() override;

    std::function<void(const QKeySequence&)> on_commit;
    std::function<void()> on_cancel;
    std::function<void()> on_clear;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString reserved_message_;
    bool finished_ = false;
};

class HotkeyEditorPanel : public QWidget {
    Q_OBJECT

public:
    enum RowKind : int { MenuCommand = 0, ToolCommand = 1, OtherCommand = 2, BuiltInKey = 3 };
    enum ListFilter : int { All = 0, MenuCommands = 1, WithShortcuts = 2, Tools = 3, OtherCommands = 4 };

    struct Row {
        const HotkeyCommand* command = nullptr;  // null for a built-in key row
        QWidget* widget = nullptr;
        QLabel* name_label = nullptr;
        QWidget* chip_area = nullptr;
        QHBoxLayout* chip_layout = nullptr;
        QToolButton* reset_button = nullptr;
        QLabel* note_label = nullptr;
        QFrame* panel = nullptr;
        QString label;
        QString search_text;  // lower case
        int kind = BuiltInKey;
        QList<QStringList> key_tokens;  // one lower-case list per key press
    };

    // Reads the menu bar only while it is built.
    HotkeyEditorPanel(HotkeyRegistry& registry, const QMenuBar* menu_bar, QWidget* parent);

    // Stores the sets, makes the active set's tool modifier style current and
    // hands the staged shortcuts to the registry; may be called again.
    void commit();
    [[nodiscard]] ToolModifierStyle staged_tool_modifier_style() const;
    // The stored style of that user set, else the style its built-in id implies.
    [[nodiscard]] ToolModifierStyle set_tool_modifier_style(const QString& set_id) const;
    // The defaults again drop the entry; anything else, an empty list too, is kept.
    void stage_override(const QString& id, QList<QKeySequence> shortcuts);
    void note_staged_change();
    void fill_filter_combo();
    void update_search_placeholder();
    void set_search_text(const QString& text);

    // The staged map and the active set's style to the file; the folder is remembered.
    bool export_to_file(const QString& path, QString* error);
    // The file as a new user set, staged and active; nothing changes when the read fails.
    HotkeyFileReadResult import_from_file(const QString& path, const QString& name);

    [[nodiscard]] const HotkeyOverrides& staged_overrides() const noexcept { return staged_overrides_; }
    [[nodiscard]] const std::vector<UserHotkeySet>& user_sets() const noexcept { return user_sets_; }
    [[nodiscard]] const QString& active_set_id() const noexcept { return active_set_id_; }
    [[nodiscard]] const std::vector<Row>& rows() const noexcept { return rows_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Sets.
    void load_shortcut_sets();
    QWidget* build_set_row(QWidget* parent);
    void rebuild_set_combo();
    void fit_set_combo_width();
    void sync_set_combo();
    void shortcut_set_chosen(int index);
    void apply_shortcut_set(const QString& id);
    void put_staged_in_custom_set();
    [[nodiscard]] UserHotkeySet* find_user_set(const QString& id);
    [[nodiscard]] const UserHotkeySet* find_user_set(const QString& id) const;
    [[nodiscard]] static bool is_builtin_set(const QString& id);
    [[nodiscard]] HotkeyOverrides builtin_set_overrides(const QString& id) const;
    [[nodiscard]] static QString shortcut_set_name(const QString& id);
    [[nodiscard]] static QString user_set_display_name(const UserHotkeySet& set);
    [[nodiscard]] QString active_set_display_name() const;
    [[nodiscard]] bool set_name_taken(const QString& name, const QString& leave_out_id) const;
    [[nodiscard]] QString unique_set_name(const QString& requested) const;
    [[nodiscard]] QString next_user_set_id() const;
    std::optional<QString> ask_set_name(const QString& title, const QString& initial, const QString& leave_out_id);
    bool rename_shortcut_set(const QString& id, const QString& name);
    void delete_shortcut_set(const QString& id);
    void rename_clicked();
    void delete_clicked();

    // Files.
    void export_clicked();
    void import_clicked();
    void show_transfer_status(const QString& text);

    // Rows.
    void build_rows(const QMenuBar* menu_bar);
    void refresh_rows();
    QFrame* add_category_panel(const QString& title, bool dim);
    Row& add_command_row(QFrame* panel, const HotkeyCommand& command, const QString& label);
    void add_built_in_row(QFrame* panel, const QString& keys, const QString& description);
    [[nodiscard]] static QString category_display_name(const QString& category);
    [[nodiscard]] QString display_label(const QString& id) const;

    // Capture and conflicts.
    void begin_capture(const QString& id, int slot);
    void end_capture_widget();
    void assign_sequence(const QString& id, int slot, const QKeySequence& sequence);
    void show_conflict_banner(Row& row, const QString& id, int slot, const QKeySequence& sequence,
                              const QString& other);
    void remove_conflict_banner();
    [[nodiscard]] Row* find_row(const QString& id);
    void handle_capture_commit(const QKeySequence& sequence);
    void handle_capture_cancel();
    void handle_capture_clear();

    // Filtering.
    void filter_rows();
    [[nodiscard]] ListFilter list_filter() const;
    [[nodiscard]] bool row_matches_filter(const Row& row, ListFilter filter) const;

    HotkeyRegistry& registry_;
    HotkeyOverrides staged_overrides_;
    HotkeyResolution resolution_;
    std::vector<Row> rows_;
    QHash<QFrame*, QString> panel_titles_;
    QLineEdit* search_edit_ = nullptr;
    QComboBox* filter_combo_ = nullptr;
    std::vector<UserHotkeySet> user_sets_;
    QString active_set_id_;
    QComboBox* set_combo_ = nullptr;
    QPushButton* rename_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QLabel* transfer_status_ = nullptr;
    QWidget* header_ = nullptr;
    QScrollArea* list_scroll_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
    HotkeyCaptureEdit* capture_edit_ = nullptr;
    QWidget* conflict_banner_ = nullptr;
    std::optional<std::pair<QString, int>> capture_target_;
};

// Query tokens of a search by keys: white space and "+" separate, a "+" where
// a key may stand is the key itself ("ctrl++" gives ctrl and +).
[[nodiscard]] QStringList hotkey_query_tokens(const QString& query);
// Every query token equals a row token or, two or more letters long, starts one.
[[nodiscard]] bool hotkey_tokens_match(const QStringList& row_tokens, const QStringList& query_tokens);
// The token lists of a built-in key text such as "Arrows / Shift+Arrows" or "0-9".
[[nodiscard]] QList<QStringList> built_in_key_tokens(const QString& keys);

}  // namespace velmor::ui
