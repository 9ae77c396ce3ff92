#pragma once

// Files that reach the window by drag and drop, and file paths held in the
// clipboard's text: openable images and documents open as new documents
// (dropped on a canvas they may be placed as embedded smart objects after a
// question), fonts and zip archives join the user fonts, folders open
// through Open Folder, and pasted paths open or, for Paste in Place, become
// layers. GUI thread only.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QDropEvent;
class QEvent;
class QMimeData;
class QObject;
class QWidget;

namespace velmor::ui {

class LayerListWidget;
class MainWindow;

namespace user_fonts {
struct AddFontsResult;
}

// "imports/canvasFileDrop": "tab", "smartObject", anything else asks.
enum class CanvasFileDropMode : int { Ask = 0, Tab = 1, SmartObject = 2 };

// Ask becomes Tab when no question may be shown.
[[nodiscard]] CanvasFileDropMode canvas_file_drop_mode(bool unattended);

// The local-file URLs of a payload, native separators, each once in URL order.
[[nodiscard]] QList<QString> supported_local_open_paths(const QMimeData* mime);
[[nodiscard]] QList<QString> font_or_zip_local_paths(const QMimeData* mime);
[[nodiscard]] QList<QString> dropped_directory_paths(const QMimeData* mime);

// Makes the window take drops (its own and the document tabs' drag events)
// and follow the clipboard for Paste without a document.
void install_window_file_drops(MainWindow& window);
// A canvas or a floating document window: its drag events go the same way.
void install_file_drop_filter(MainWindow& window, QWidget* widget);
// The layers panel offers the openable files of a drag for new layers at the drop place.
void install_layer_panel_file_drops(MainWindow& window, LayerListWidget* list);

// Drag-enter and drag-move: true when the payload was accepted.
bool accept_open_file_drag(MainWindow& window, QDropEvent* event);
// The drop; the work runs on the next event-loop turn. `session_id` only
// for a drop on a canvas.
bool open_dropped_files(MainWindow& window, QDropEvent* event, std::optional<std::int64_t> session_id);
bool handle_canvas_file_drop_event(MainWindow& window, QObject* watched, QEvent* event);
// Places what it can; answers the paths that must still open as documents.
QList<QString> place_dropped_files_as_smart_objects(MainWindow& window, std::int64_t session_id,
                                                    const QList<QString>& paths);
// The openable local files of a payload; none while the edit lock is on.
[[nodiscard]] QList<QString> supported_layer_drop_paths(const MainWindow& window, const QMimeData* mime);
// One file path handed over without a drop event.
void handle_web_file_drop(MainWindow& window, const QString& path);
void show_user_font_drop_result(MainWindow& window, const user_fonts::AddFontsResult& result);

// Paste of clipboard text that names files; true when it did (the command
// then reports nothing else).
bool paste_clipboard_text_paths(MainWindow& window, bool in_place);
[[nodiscard]] bool clipboard_text_names_file_paths(MainWindow& window);
// Without an active document, Paste and Paste in Place are enabled exactly
// when the clipboard names files and the edit lock is off.
void refresh_paste_without_document_state(MainWindow& window);

}  // namespace velmor::ui
