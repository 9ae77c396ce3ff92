#pragma once

// The Paths panel: the active layer's own path, the document's saved paths in
// document order and the work path last, each with an outline thumbnail.
//
// A passive view on the GUI thread: the window pushes whole row lists in
// (`set_rows`, which never calls a callback), supplies the nine actions and
// the reasons why commands are refused, and learns what the user did through
// six callbacks; a callback that is not set is skipped. The panel never reads
// the document.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QListWidget;
class QListWidgetItem;

namespace velmor::ui {

// Why each command may not run; empty when it may.
struct PathCommandRefusals {
    QString fill;
    QString stroke;
    QString make_selection;
    QString duplicate;
    QString delete_path;
};

class PathsPanel : public QWidget {
    Q_OBJECT

public:
    enum class RowKind : std::int32_t {
        LayerPath = 0,
        SavedPath = 1,
        WorkPath = 2,
    };

    struct Row {
        RowKind kind = RowKind::SavedPath;
        std::uint64_t id = 0;  // the document path, 0 for the layer path row
        QString name;
        QPixmap thumbnail;
        bool clipping = false;
    };

    using TargetCallback = std::function<void(RowKind, std::uint64_t)>;
    using DeselectCallback = std::function<void()>;
    using RenameCallback = std::function<void(std::uint64_t, QString)>;
    using SaveWorkPathCallback = std::function<void()>;
    using LoadSelectionCallback = std::function<void(RowKind, std::uint64_t)>;
    using ReorderCallback = std::function<void(std::vector<std::uint64_t>)>;
    using RefusalsProvider = std::function<PathCommandRefusals()>;

    explicit PathsPanel(QWidget* parent = nullptr);
    ~PathsPanel() override;

    // New, fill, stroke, make selection, make work path, duplicate, clipping,
    // delete, simplify; not owned, each may be null.
    void set_actions(QAction* new_path, QAction* fill, QAction* stroke, QAction* make_selection,
                     QAction* make_work_path, QAction* duplicate, QAction* clipping, QAction* remove,
                     QAction* simplify);
    // Shows the rows in order; the row matching `selected` becomes current,
    // none when nothing matches.
    void set_rows(std::vector<Row> rows, std::optional<Row> selected);
    void set_document_available(bool available);
    void set_command_refusals_provider(RefusalsProvider provider);
    void set_target_callback(TargetCallback callback) { target_callback_ = std::move(callback); }
    void set_deselect_callback(DeselectCallback callback) { deselect_callback_ = std::move(callback); }
    void set_rename_callback(RenameCallback callback) { rename_callback_ = std::move(callback); }
    void set_save_work_path_callback(SaveWorkPathCallback callback) { save_work_path_callback_ = std::move(callback); }
    void set_load_selection_callback(LoadSelectionCallback callback) { load_selection_callback_ = std::move(callback); }
    void set_reorder_callback(ReorderCallback callback) { reorder_callback_ = std::move(callback); }
    void refresh_action_states();

    // The current item's row, only when that item is also selected.
    [[nodiscard]] std::optional<Row> selected_row() const;
    [[nodiscard]] std::vector<std::uint64_t> saved_path_order() const;
    // Opens the in-place editor on the first saved row with the id.
    void begin_rename(std::uint64_t id);
    // The thumbnail stays empty; a null item gives a saved row with id 0.
    [[nodiscard]] static Row row_from_item(const QListWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void handle_current_item_changed(QListWidgetItem* current);
    void handle_item_clicked(QListWidgetItem* item);
    void handle_item_double_clicked(QListWidgetItem* item);
    void handle_item_changed(QListWidgetItem* item);
    void handle_rows_moved();
    void show_context_menu(QPoint position);
    bool filter_viewport_event(QEvent* event);
    bool filter_list_key(QEvent* event);

    QListWidget* list_ = nullptr;
    QAction* new_action_ = nullptr;
    QAction* fill_action_ = nullptr;
    QAction* stroke_action_ = nullptr;
    QAction* make_selection_action_ = nullptr;
    QAction* make_work_path_action_ = nullptr;
    QAction* duplicate_action_ = nullptr;
    QAction* clipping_action_ = nullptr;
    QAction* delete_action_ = nullptr;
    QAction* simplify_action_ = nullptr;
    TargetCallback target_callback_;
    DeselectCallback deselect_callback_;
    RenameCallback rename_callback_;
    SaveWorkPathCallback save_work_path_callback_;
    LoadSelectionCallback load_selection_callback_;
    ReorderCallback reorder_callback_;
    RefusalsProvider refusals_provider_;
    std::vector<Row> rows_;
    bool updating_rows_ = false;
    bool document_available_ = false;
    bool ctrl_press_consumed_ = false;
};

}  // namespace velmor::ui
