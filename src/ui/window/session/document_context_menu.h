#pragma once

// Per-document commands gathered in the context menu of a document tab and
// of a floating document window, and Duplicate Document, whose copy keeps
// the source's whole undo history. GUI thread only. The menus' actions keep
// session ids: a session may close while a posted action waits.

#include <QPoint>

#include <cstdint>

class QMenu;

namespace velmor::ui {

class DocumentFloatWindow;
class MainWindow;

// A new session right after the source's tab that continues its history,
// counts as modified and has no file path; nothing for an unknown id.
void duplicate_document_session(MainWindow& window, std::int64_t session_id);
// The entries for that session; nothing for an unknown id.
void populate_document_context_menu(MainWindow& window, QMenu& menu, std::int64_t session_id);
// `position` in tab-bar coordinates; the clicked tab is not activated.
void show_document_tab_context_menu(MainWindow& window, QPoint position);
// Connects the document tab bar's context-menu requests.
void install_document_tab_context_menu(MainWindow& window);

}  // namespace velmor::ui
