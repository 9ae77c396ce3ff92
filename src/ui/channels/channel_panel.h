#pragma once

// The Channels panel: the rows of the active document's composite, colour
// components, CMYK proof plates, quick mask and saved channels, each with an
// eye, a thumbnail, a name and an optional shortcut text.
//
// A passive view on the GUI thread: the window pushes whole row lists in
// (`set_rows`, which never calls a callback) and learns what the user did
// through four callbacks; a callback that is not set is skipped. The panel
// decides only what is local to it: the look of rows, which rows may be
// dragged, which actions are enabled and whether a drag gave a legal order.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QIcon;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace velmor::ui {

class ChannelPanel : public QWidget {
    Q_OBJECT

public:
    enum class RowKind : std::int32_t {
        Composite = 0,
        Red = 1,
        Green = 2,
        Blue = 3,
        Alpha = 4,
        Spot = 5,
        QuickMask = 6,
        Cyan = 7,
        Magenta = 8,
        Yellow = 9,
        Black = 10,
    };

    struct Row {
        RowKind kind = RowKind::Composite;
        std::uint64_t id = 0;  // the document channel of Alpha and Spot rows, else 0
        QString name;
        QPixmap thumbnail;
        bool overlay_visible = false;  // Alpha and Spot rows
        std::optional<bool> visible;   // other rows: present when the row has an eye
    };

    using TargetCallback = std::function<void(RowKind, std::uint64_t, bool)>;
    using LoadSelectionCallback = std::function<void(RowKind, std::uint64_t, int)>;
    using ReorderCallback = std::function<void(std::vector<std::uint64_t>)>;
    using EyeCallback = std::function<void(RowKind)>;

    explicit ChannelPanel(QWidget* parent = nullptr);
    ~ChannelPanel() override;

    // Shows the rows in order and makes the row with the kind and id of
    // `selected` current (the first row when none matches).
    void set_rows(std::vector<Row> rows, std::optional<Row> selected);
    void set_document_available(bool available);
    void set_channel_creation_available(bool available);
    // New, save selection, load selection, rename, invert, delete; not owned.
    void set_actions(QAction* new_channel, QAction* save_selection, QAction* load_selection, QAction* rename,
                     QAction* invert, QAction* remove);
    // New layer from channel, new layer from channel colour; not owned.
    void set_layer_actions(QAction* new_layer, QAction* new_color_layer);
    void set_target_callback(TargetCallback callback) { target_callback_ = std::move(callback); }
    void set_load_selection_callback(LoadSelectionCallback callback) {
        load_selection_callback_ = std::move(callback);
    }
    void set_reorder_callback(ReorderCallback callback) { reorder_callback_ = std::move(callback); }
    void set_eye_callback(EyeCallback callback) { eye_callback_ = std::move(callback); }
    void set_row_shortcuts(std::map<RowKind, QString> shortcuts);
    // Every row of the kind; serves the kinds that occur once.
    void set_row_thumbnail(RowKind kind, const QPixmap& thumbnail);

    [[nodiscard]] std::optional<Row> selected_row() const;
    [[nodiscard]] std::vector<std::uint64_t> saved_channel_order() const;
    [[nodiscard]] std::optional<bool> row_eye(int row) const;
    [[nodiscard]] QPixmap row_thumbnail(int row) const;
    [[nodiscard]] QString row_shortcut(int row) const;
    // The left 28 pixels of a row with an eye; null otherwise.
    [[nodiscard]] QRect eye_rect(int row) const;
    [[nodiscard]] QIcon row_icon(const QPixmap& thumbnail, int eye) const;
    [[nodiscard]] static Row row_from_item(const QListWidgetItem* item);
    // The list's viewport when a modifier-click at the global point would load a selection.
    [[nodiscard]] QWidget* selection_load_cursor_hit(QPoint global_position) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate_ui();
    void refresh_action_states();
    void refresh_row_icons();
    bool handle_eye_press(QPoint position);
    void toggle_saved_channel_overlay(QListWidgetItem* item);
    void handle_current_item_changed(QListWidgetItem* current);
    void handle_item_clicked(QListWidgetItem* item);
    void handle_rows_moved();
    void show_context_menu(QPoint position);
    void fill_item(QListWidgetItem* item, const Row& row);
    void set_item_eye(QListWidgetItem* item, int eye);

    QListWidget* list_ = nullptr;
    std::array<QToolButton*, 6> buttons_{};
    QAction* new_layer_action_ = nullptr;
    QAction* new_color_layer_action_ = nullptr;
    TargetCallback target_callback_;
    LoadSelectionCallback load_selection_callback_;
    ReorderCallback reorder_callback_;
    EyeCallback eye_callback_;
    bool eye_press_active_ = false;
    QListWidgetItem* pressed_current_item_ = nullptr;
    bool updating_rows_ = false;
    bool load_press_active_ = false;
    bool document_available_ = false;
    bool channel_creation_available_ = false;
    std::vector<Row> rows_;
    std::map<RowKind, QString> row_shortcuts_;
    std::vector<std::pair<std::size_t, std::uint64_t>> spot_positions_;
};

}  // namespace velmor::ui
