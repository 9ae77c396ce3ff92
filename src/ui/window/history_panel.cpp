/*
 * Shows a session's undo history as list rows and lets a batch of history steps put off the
 * rebuild. show_history clears and refills the list through add_row, which stores each state's id
 * in the row so that history_row_state_id can read it back. The hold count and the due flag are
 * shared by all panels in the process: while the count is above zero, show_history just sets the
 * flag, and the release that brings the count to zero returns and clears it.
 */
#include "ui/window/history_panel.h"

#include <QBrush>
#include <QCoreApplication>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/session/session_history.h"

#include <utility>

namespace velmor::ui {

namespace {

QListWidgetItem* add_row(QListWidget& list, const QString& label, std::int64_t id) {
    auto* row = new QListWidgetItem(
        label.isEmpty() ? QCoreApplication::translate("velmor::ui::MainWindow", "Edit") : label, &list);
    row->setData(Qt::UserRole, QVariant::fromValue<qint64>(id));
    row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    return row;
}

int row_holds = 0;
bool rows_due = false;

}  // namespace

void hold_history_panel_rows() noexcept { ++row_holds; }

bool release_history_panel_rows() noexcept {
    // An unmatched release returns false and leaves the count at zero. With two holds, the first
    // release takes the count from 2 to 1 and also returns false.
    if (row_holds <= 0 || --row_holds > 0) {
        return false;
    }
    return std::exchange(rows_due, false);
}

HistoryPanel::HistoryPanel(QWidget* parent) : QWidget(parent), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("historyPanel"));
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

void HistoryPanel::show_history(const SessionHistory* history, const QColor& future_text) {
    if (row_holds > 0) {
        rows_due = true;
        return;
    }
    // The rows are rebuilt where they were: a clicked row stays where the
    // person clicked it, with the redo rows after it still in view.
    const int scrolled = list_->verticalScrollBar()->value();
    list_->clear();
    if (history == nullptr) {
        return;
    }
    for (const SessionHistory::State& state : history->undo_states) {
        add_row(*list_, state.label, state.id);
    }
    QListWidgetItem* current = add_row(*list_, history->current_label, history->current_id);
    // Three undo states fill rows 0 to 2, so the current state is row 3.
    list_->setCurrentRow(static_cast<int>(history->undo_states.size()));
    const QBrush future(future_text, Qt::SolidPattern);
    // The next redo state is at the back of the vector, hence the reverse walk.
    for (auto state = history->redo_states.rbegin(); state != history->redo_states.rend(); ++state) {
        add_row(*list_, state->label, state->id)->setForeground(future);
    }
    // The scroll range must cover the new rows first, or setValue would clamp the old position.
    list_->doItemsLayout();
    list_->verticalScrollBar()->setValue(scrolled);
    list_->scrollToItem(current);
}

std::int64_t history_row_state_id(const QListWidgetItem& row) {
    return row.data(Qt::UserRole).toLongLong();
}

}  // namespace velmor::ui
