#pragma once

// Main-window history operations that the window's header does not name:
// the shared memory budget, the restore tail after undo and redo, and one
// tab's label. Each works through the window's public interface.
//
// GUI thread only.

#include <QString>

#include "ui/session/session_history.h"

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

// Runs the memory budget over every session of the window after `session`'s
// history grew or changed its size.
void enforce_history_memory_budget(MainWindow& window, DocumentSession& session);

// Everything after a restore: smart-object children, canvas rebind and
// repaint, selection, status message, the Undo and Redo commands and the tab
// titles.
void apply_history_restore_tail(MainWindow& window, DocumentSession& session, const HistoryRefreshRegion& refresh,
                                SelectionSnapshot selection, const QString& message);

// Tab text and tooltip of one tab, each written only when it differs.
void set_document_tab_label(MainWindow& window, int index, const DocumentSession& session);

}  // namespace velmor::ui
