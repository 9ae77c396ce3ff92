#pragma once

// The History panel: one row per state of a session's undo history, the undo
// states oldest first, then the current state (the list's current row), then
// the redo states from the next one to the furthest one in a muted colour.
// Each row carries its state's id under Qt::UserRole as a signed 64-bit
// number. The window wires the rows' clicks and context menu; the panel only
// shows.
//
// GUI thread only.

#include <QColor>
#include <QWidget>

#include <cstdint>

class QListWidget;
class QListWidgetItem;

namespace velmor::ui {

struct SessionHistory;

class HistoryPanel : public QWidget {
    Q_OBJECT

public:
    // Object name "historyPanel"; its list is named "historyList" and has a
    // custom context menu.
    explicit HistoryPanel(QWidget* parent = nullptr);

    [[nodiscard]] QListWidget* list() const noexcept { return list_; }

    // Rebuilds the rows for `history`; null leaves the list empty. Redo rows
    // are drawn in `future_text`.
    void show_history(const SessionHistory* history, const QColor& future_text);

private:
    QListWidget* list_ = nullptr;
};

// The state id a row carries.
[[nodiscard]] std::int64_t history_row_state_id(const QListWidgetItem& row);

// While a hold stands, show_history only notes that the rows are due: a
// batch of steps rebuilds them once. Ending the last hold answers whether
// they are due; the one who ends it then refreshes the panel.
void hold_history_panel_rows() noexcept;
[[nodiscard]] bool release_history_panel_rows() noexcept;

}  // namespace velmor::ui
