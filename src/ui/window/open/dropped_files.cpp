/*
 * Routes dragged, dropped and pasted files to whatever can use them: document tabs, smart objects
 * in a canvas's document, layers or the user's fonts. One event filter answers the drags and hands
 * drops to open_dropped_files, which accepts the event at once and does the work on a later turn
 * of the event loop. Since opening files and asking questions can close windows or documents, the
 * window is held through guarded pointers and sessions are looked up again by id. The filter
 * object also caches whether the clipboard text names files, which decides if paste is enabled
 * without a document.
 */
#include "ui/window/open/dropped_files.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

#include "formats/raw/camera_raw.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/clipboard_file_paths.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/user_font_store.h"
#include "ui/open/open_file_filter.h"
#include "ui/open/smart_object_sources.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/document_float_window.h"
#include "ui/window/layers/files_as_layers_command.h"
#include "ui/window/layers/layer_list_drops.h"
#include "ui/window/main_window.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {
namespace {

constexpr auto kCanvasFileDropKey = "imports/canvasFileDrop";
// Object name under which drop_handler finds the filter again; the window needs no member for it.
constexpr auto kDropHandlerName = "windowFileDropHandler";

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

QString text_n(const char* source, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source, nullptr, n);
}

QString nothing_usable_message() { return text("Drop a supported image, Photoshop document, or font"); }

// The local files of a payload that pass `take`, native separators, each once.
template <typename Take>
QList<QString> local_paths(const QMimeData* mime, Take take) {
    QList<QString> paths;
    // A missing payload gives an empty list, so callers can pass mimeData() on unchecked.
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        // `take` may look at the disk, so it runs last and is skipped for a path already kept.
        // Duplicates are found by exact text: two spellings of one file are both kept.
        if (!path.isEmpty() && !paths.contains(path) && take(path)) {
            paths.append(path);
        }
    }
    return paths;
}

bool is_font_or_zip_suffix(const QString& path) {
    return user_fonts::is_user_font_path(path) || user_fonts::is_zip_path(path);
}

// Prefers a copy even when the drag proposes a move, because a drag source may delete its files
// after a move. The copy branch ends in accept(), since acceptProposedAction() would set the
// proposed action again.
void accept_with_copy(QDropEvent& event) {
    if ((event.possibleActions() & Qt::CopyAction) != 0) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.acceptProposedAction();
    }
}

// While a preview dialog holds the edit lock every drag is refused with its message.
bool refused_under_edit_lock(MainWindow& window, QDropEvent* event) {
    // True means the caller has to stop. The event may be null; the message is shown all the same.
    if (!window.preview_dialog_edit_locked()) {
        return false;
    }
    if (event != nullptr) {
        event->ignore();
    }
    (void)window.show_preview_dialog_edit_lock_message();
    return true;
}

// Files open first, then folders, between one begin and end of a batch. Each open can destroy the
// window, so the guard is tested before the window is used again; if it is gone, end_open_batch is
// not called on it.
void open_paths_as_documents(MainWindow& window, const QList<QString>& paths, const QList<QString>& folders) {
    window.begin_open_batch();
    const QPointer<MainWindow> guard(&window);
    for (const QString& path : paths) {
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
        if (guard.isNull()) {
            return;
        }
    }
    for (const QString& folder : folders) {
        (void)window.open_folder_path(folder);
        if (guard.isNull()) {
            return;
        }
    }
    window.end_open_batch();
}

// The window's drag events, those of floating document windows and those of
// canvases; also keeps the cached answer of whether the clipboard names files.
class WindowFileDrops : public QObject {
public:
    // The window is the parent, which ties the filter's life to it and makes it the direct child
    // that drop_handler looks for.
    explicit WindowFileDrops(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QString::fromLatin1(kDropHandlerName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Only drags are read, and before the window is: the filter also sees
        // the child events of the window's teardown, once its MainWindow part
        // is gone.
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop) {
            return false;
        }
        // Layer rows dragged onto a document's tab are copied into that document.
        if (window_.document_tabs() != nullptr && watched == window_.document_tabs()->tabBar()) {
            return handle_cross_document_layer_drag_event(window_, watched, event) ||
                   window_.handle_asset_drag_event(watched, event);
        }
        // The tab bar has had its leave events by now. For other watched widgets they pass
        // through, and they must not reach the cast below, because QDragLeaveEvent is not a
        // QDropEvent.
        if (type == QEvent::DragLeave) {
            return false;
        }
        if (qobject_cast<CanvasWidget*>(watched) != nullptr) {
            // Layer drags are tried first, then assets, then files. When all three decline, false
            // leaves the event to the canvas itself.
            return handle_cross_document_layer_drag_event(window_, watched, event) ||
                   window_.handle_asset_drag_event(watched, event) ||
                   handle_canvas_file_drop_event(window_, watched, event);
        }
        // Only enter, move and drop events get this far, and Qt derives the first two from
        // QDropEvent, so the cast holds for all three.
        auto* drop = static_cast<QDropEvent*>(event);
        if (type == QEvent::Drop) {
            // No session id: files dropped outside a canvas open as documents and are not offered
            // for placing.
            return open_dropped_files(window_, drop, std::nullopt);
        }
        return accept_open_file_drag(window_, drop);
    }

    // The clipboard change number that clipboard_names_paths belongs to. 0 means that no answer is
    // held.
    int clipboard_paths_change_number = 0;
    bool clipboard_names_paths = false;

private:
    MainWindow& window_;
};

// Null until install_window_file_drops has run. The class declares no Q_OBJECT, so the object name
// is what tells it from the window's other children and has to stay unique among them.
WindowFileDrops* drop_handler(const MainWindow& window) {
    return window.findChild<WindowFileDrops*>(QString::fromLatin1(kDropHandlerName), Qt::FindDirectChildrenOnly);
}

// A closed window can live on hidden, so work that was put off checks for both.
bool window_gone_or_hidden(const QPointer<MainWindow>& window) { return window.isNull() || !window->isVisible(); }

// Drops of files on the layers panel's rows: new layers at the drop place.
}  // namespace

// A stored answer wins, also when unattended. Without one, or with an unknown value, an unattended
// run gets Tab, so it never reaches the question.
CanvasFileDropMode canvas_file_drop_mode(bool unattended) {
    const QString value = app_settings().value(QString::fromLatin1(kCanvasFileDropKey)).toString();
    if (value == QLatin1String("tab")) {
        return CanvasFileDropMode::Tab;
    }
    if (value == QLatin1String("smartObject")) {
        return CanvasFileDropMode::SmartObject;
    }
    return unattended ? CanvasFileDropMode::Tab : CanvasFileDropMode::Ask;
}

QList<QString> supported_local_open_paths(const QMimeData* mime) {
    return local_paths(mime, [](const QString& path) { return is_supported_open_path(path); });
}

QList<QString> font_or_zip_local_paths(const QMimeData* mime) {
    return local_paths(mime, [](const QString& path) {
        // A directory named "fonts.zip" fails isFile() here and is picked up by
        // dropped_directory_paths instead.
        const QFileInfo info(path);
        return info.exists() && info.isFile() && is_font_or_zip_suffix(path);
    });
}

QList<QString> dropped_directory_paths(const QMimeData* mime) {
    return local_paths(mime, [](const QString& path) { return QFileInfo(path).isDir(); });
}

void install_window_file_drops(MainWindow& window) {
    // A second call changes nothing. Two filters on the same widget would both see its events, and
    // the clipboard would be connected twice.
    if (drop_handler(window) != nullptr) {
        return;
    }
    auto* handler = new WindowFileDrops(window);
    window.setAcceptDrops(true);
    window.installEventFilter(handler);
    if (QTabWidget* tabs = window.document_tabs()) {
        tabs->tabBar()->setAcceptDrops(true);
        tabs->tabBar()->installEventFilter(handler);
    }
    QPointer<MainWindow> guard(&window);
    // The handler is the context object, so the connection ends when the handler is destroyed.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, handler, [guard] {
        if (!guard.isNull()) {
            refresh_paste_without_document_state(*guard);
        }
    });
}

// Does nothing before install_window_file_drops has created the handler, so that call has to come
// first.
void install_file_drop_filter(MainWindow& window, QWidget* widget) {
    WindowFileDrops* handler = drop_handler(window);
    if (handler != nullptr && widget != nullptr) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(handler);
    }
}

void install_layer_panel_file_drops(MainWindow& window, LayerListWidget* list) {
    if (list == nullptr) {
        return;
    }
    // The list stores the drop; the window adds the files as layers.
    list->set_file_drop_paths_callback(
        [&window](const QMimeData* mime) { return supported_layer_drop_paths(window, mime); });
}

// Answers the enter and move events of a drag. The three lists are built only until one is not
// empty, so a drag with a supported file skips the font and directory checks.
bool accept_open_file_drag(MainWindow& window, QDropEvent* event) {
    if (refused_under_edit_lock(window, event) || event == nullptr) {
        return false;
    }
    const QMimeData* mime = event->mimeData();
    if (!supported_local_open_paths(mime).isEmpty() || !font_or_zip_local_paths(mime).isEmpty() ||
        !dropped_directory_paths(mime).isEmpty()) {
        accept_with_copy(*event);
        return true;
    }
    event->ignore();
    return false;
}

// True means that the drop was accepted, not that anything has opened yet. With a session id,
// files are first offered to that document as smart objects.
bool open_dropped_files(MainWindow& window, QDropEvent* event, std::optional<std::int64_t> session_id) {
    if (refused_under_edit_lock(window, event) || event == nullptr) {
        return false;
    }
    const QMimeData* mime = event->mimeData();
    QList<QString> open_paths = supported_local_open_paths(mime);
    QList<QString> font_paths = font_or_zip_local_paths(mime);
    QList<QString> folders = dropped_directory_paths(mime);
    if (open_paths.isEmpty() && font_paths.isEmpty() && folders.isEmpty()) {
        event->ignore();
        window.show_status_error(nothing_usable_message());
        return false;
    }
    accept_with_copy(*event);
    // The drop event returns to the system before any file is read.
    QPointer<MainWindow> guard(&window);
    // The path lists are moved into the callback because the payload belongs to the drop event,
    // which is over by the time the callback runs.
    QTimer::singleShot(0, &window, [guard, open_paths = std::move(open_paths), font_paths = std::move(font_paths),
                                    folders = std::move(folders), session_id] {
        if (window_gone_or_hidden(guard)) {
            return;
        }
        MainWindow& target = *guard;
        // Checked again, since a preview dialog may have taken the edit lock between the drop and
        // this turn.
        if (target.preview_dialog_edit_locked()) {
            (void)target.show_preview_dialog_edit_lock_message();
            return;
        }
        if (!font_paths.isEmpty()) {
            show_user_font_drop_result(target, user_fonts::add_user_fonts(font_paths));
        }
        // Placing returns the paths that should still open as documents. Folders are never offered
        // for placing and open in either case.
        const QList<QString> to_open =
            session_id ? place_dropped_files_as_smart_objects(target, *session_id, open_paths) : open_paths;
        // Placing can show dialogs, during which the window may be closed.
        if (window_gone_or_hidden(guard)) {
            return;
        }
        if (!to_open.isEmpty() || !folders.isEmpty()) {
            open_paths_as_documents(target, to_open, folders);
        }
    });
    return true;
}

bool handle_canvas_file_drop_event(MainWindow& window, QObject* watched, QEvent* event) {
    if (event == nullptr || watched == nullptr) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    auto* canvas = qobject_cast<CanvasWidget*>(watched);
    // In Tab mode the canvas makes no claim of its own on files, and false leaves the event
    // unhandled here.
    if (canvas == nullptr || canvas_file_drop_mode(window.unattended_automation()) == CanvasFileDropMode::Tab) {
        return false;
    }
    const DocumentSession* session = window.session_for_canvas(canvas);
    if (session == nullptr) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    if (type == QEvent::Drop) {
        // The id is passed rather than the pointer, because placing runs later and the session may
        // have closed by then.
        return open_dropped_files(window, drop, session->id);
    }
    return accept_open_file_drag(window, drop);
}

// Returns the paths the caller should open as documents. Take "a.png", which can be placed, and
// "b.pdf", which is set aside: opening returns both in their dropped order, while placing or
// cancelling returns only "b.pdf", since the question was about "a.png" alone. An empty list means
// nothing is left to open, or that the work has to stop.
QList<QString> place_dropped_files_as_smart_objects(MainWindow& window, std::int64_t session_id,
                                                    const QList<QString>& paths) {
    const CanvasFileDropMode mode = canvas_file_drop_mode(window.unattended_automation());
    DocumentSession* session = window.session_with_id(session_id);
    if (mode == CanvasFileDropMode::Tab || session == nullptr) {
        return paths;
    }
    QList<QString> to_open;
    std::vector<std::pair<QString, std::unique_ptr<SmartObjectSource>>> placeable;
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        // Decided by suffix alone, before any load, so these files always go the document way.
        if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ai") ||
            raw::is_camera_raw_extension(suffix.toStdString())) {
            to_open.append(path);
            continue;
        }
        std::optional<SmartObjectSource> source = load_smart_object_file_probe(path);
        if (!source || classify_smart_object_contents(*source) == SmartObjectContentClass::unsupported) {
            to_open.append(path);
            continue;
        }
        placeable.emplace_back(path, std::make_unique<SmartObjectSource>(std::move(*source)));
    }
    if (placeable.empty()) {
        return to_open;
    }
    if (mode == CanvasFileDropMode::Ask) {
        QWidget* parent = &window;
        // The question belongs over the window that shows the canvas, which may be a floating
        // document window rather than the main one.
        if (session->canvas != nullptr && session->canvas->window() != nullptr) {
            parent = session->canvas->window();
        }
        const int count = static_cast<int>(placeable.size());
        QMessageBox box(parent);
        box.setObjectName(QStringLiteral("canvasFileDropMessageBox"));
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(text("Drop on Canvas"));
        const QString title = session_display_title(*session);
        // File name and title go into a single arg() call, which replaces both markers in one
        // pass. With chained calls, a file named "50%2.png" would have its own "%2" replaced by
        // the title.
        box.setText(count == 1 ? text("Open %1 in a new tab, or place it in %2 as a smart object?")
                                     .arg(QFileInfo(placeable.front().first).fileName(), title)
                               : text_n("Open %n file(s) in new tabs, or place them in %1 as smart objects?", count)
                                     .arg(title));
        box.setInformativeText(
            text("Place as Smart Object embeds the file in the document, as File > Place > Place Embedded does."));
        QPushButton* open_button = box.addButton(text("Open in New Tab"), QMessageBox::AcceptRole);
        open_button->setObjectName(QStringLiteral("canvasFileDropOpenButton"));
        QPushButton* place_button = box.addButton(text("Place as Smart Object"), QMessageBox::AcceptRole);
        place_button->setObjectName(QStringLiteral("canvasFileDropPlaceButton"));
        QPushButton* cancel_button = box.addButton(QMessageBox::Cancel);
        cancel_button->setObjectName(QStringLiteral("canvasFileDropCancelButton"));
        // Enter opens tabs, which leaves the document unchanged; Escape cancels.
        box.setDefaultButton(open_button);
        box.setEscapeButton(cancel_button);
        auto* dont_ask = new QCheckBox(text("Don't ask again"), &box);
        dont_ask->setObjectName(QStringLiteral("canvasFileDropDontAskCheck"));
        dont_ask->setToolTip(
            text("Do this with files dropped on a canvas from now on. Preferences > Application can turn the "
                 "question back on."));
        box.setCheckBox(dont_ask);
        const QPointer<MainWindow> guard(&window);
        (void)exec_dialog(box);
        if (window_gone_or_hidden(guard)) {
            return {};
        }
        const QAbstractButton* clicked = box.clickedButton();
        const bool open = clicked == open_button;
        const bool place = clicked == place_button;
        // Cancelling stores nothing, even with the box ticked.
        if ((open || place) && dont_ask->isChecked()) {
            QSettings settings = app_settings();
            settings.setValue(QString::fromLatin1(kCanvasFileDropKey),
                              open ? QStringLiteral("tab") : QStringLiteral("smartObject"));
        }
        if (open) {
            return paths;
        }
        if (!place) {
            return to_open;
        }
        // The document may have been closed while the question was up, so the old pointer must not
        // be used. If it was, the files open in tabs instead.
        session = window.session_with_id(session_id);
        if (session == nullptr) {
            return paths;
        }
        // The edit lock may also have been taken meanwhile. The empty list keeps the caller from
        // opening anything, set-aside files included.
        if (window.preview_dialog_edit_locked()) {
            (void)window.show_preview_dialog_edit_lock_message();
            return {};
        }
    }
    // Comes before the two calls below, which are given the window and not a session.
    if (session->canvas != nullptr && session->canvas != window.active_canvas()) {
        window.activate_document_session(*session);
    }
    commit_running_free_transform(window);
    window.finish_active_text_editor();
    // Ending a transform or a text edit can run further code, so the session is looked up once
    // more before it is dereferenced.
    session = window.session_with_id(session_id);
    if (session == nullptr) {
        return paths;
    }
    // Borrowed pointers: `placeable` owns the sources and has to outlive the batch call.
    std::vector<std::pair<QString, const SmartObjectSource*>> files;
    files.reserve(placeable.size());
    for (const auto& [path, source] : placeable) {
        files.emplace_back(path, source.get());
    }
    MainWindow::SmartObjectPlaceOptions options;
    options.center = window.selection_place_center(*session);
    const MainWindow::SmartObjectBatchPlacement batch =
        window.place_files_as_smart_objects(session_id, files, options, text("Place Embedded"));
    // `placed` and `problems` can both be filled, in which case the status message and the error
    // box both appear. The message is left out if the document has closed.
    if (!batch.placed.isEmpty() && window.session_with_id(session_id) != nullptr) {
        const int count = static_cast<int>(batch.placed.size());
        // When nobody was asked, the stored preference made the choice, so the message says where
        // to change it.
        const bool asked = mode == CanvasFileDropMode::Ask;
        QString message;
        if (count == 1) {
            message = (asked ? text("Placed %1 as a smart object")
                             : text("Placed %1 as a smart object (change this in Preferences)"))
                          .arg(batch.placed.front());
        } else {
            message = asked ? text_n("Placed %n file(s) as smart objects", count)
                            : text_n("Placed %n file(s) as smart objects (change this in Preferences)", count);
        }
        window.statusBar()->showMessage(message);
    }
    if (!batch.problems.isEmpty()) {
        show_critical_message(&window, text("Place failed"), batch.problems.join(QLatin1Char('\n')),
                              QStringLiteral("placeEmbeddedFailedMessageBox"));
    }
    // Files that failed to place are not in this list, so they are reported but not opened in
    // tabs.
    return to_open;
}

// Refuses without a message under the edit lock: the empty list is the whole answer.
QList<QString> supported_layer_drop_paths(const MainWindow& window, const QMimeData* mime) {
    if (window.preview_dialog_edit_locked()) {
        return {};
    }
    return supported_local_open_paths(mime);
}

void handle_web_file_drop(MainWindow& window, const QString& path) {
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    // The font and archive test comes first, so a path that passes both tests goes to the fonts.
    if (is_font_or_zip_suffix(path)) {
        show_user_font_drop_result(window, user_fonts::add_user_fonts({path}));
    } else if (is_supported_open_path(path)) {
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
    } else {
        window.show_status_error(nothing_usable_message());
    }
}

// Reports one outcome, the first that applies: invalid files, archives without fonts, then added
// families. One invalid file next to two added families shows only the error. Duplicates are
// mentioned only when no family was added, and a result with nothing in it shows nothing.
void show_user_font_drop_result(MainWindow& window, const user_fonts::AddFontsResult& result) {
    if (!result.invalid_files.isEmpty()) {
        window.show_status_error(
            text("Not a valid font file: %1").arg(result.invalid_files.join(QStringLiteral(", "))));
    } else if (!result.archives_without_fonts.isEmpty()) {
        window.show_status_error(
            text("No fonts found in %1").arg(result.archives_without_fonts.join(QStringLiteral(", "))));
    } else if (result.added_families.isEmpty()) {
        if (result.duplicate_count > 0) {
            window.statusBar()->showMessage(text("Fonts already added"));
        }
    } else {
        window.statusBar()->showMessage(
            text("Added fonts: %1").arg(result.added_families.join(QStringLiteral(", "))));
    }
}

// True means that the text named paths and was dealt with, even if the edit lock or unusable files
// stopped them all. False means there were no paths in it and nothing was done.
bool paste_clipboard_text_paths(MainWindow& window, bool in_place) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
    if (mime == nullptr || !mime->hasText()) {
        return false;
    }
    const QStringList paths =
        file_paths_from_clipboard_text(clipboard->text(QClipboard::Clipboard), ClipboardPathStyle::Posix);
    if (paths.isEmpty()) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return true;
    }
    QList<QString> openable;
    QStringList problems;
    // Each path is judged alone, so one missing file does not keep the others from opening; the
    // problems are gathered into one message at the end.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            problems.append(text("File not found: %1").arg(path));
        } else if (info.isDir()) {
            problems.append(text("Not a file: %1").arg(path));
        } else if (is_supported_open_path(path)) {
            openable.append(path);
        } else {
            problems.append(text("Not a supported image or document: %1").arg(path));
        }
    }
    const QPointer<MainWindow> guard(&window);
    // Without an active document there is nothing to add layers to, so pasting in place opens
    // documents as a plain paste does.
    if (in_place && window.has_active_document()) {
        if (!openable.isEmpty()) {
            (void)add_files_as_layers_interactive(window, openable, std::nullopt, text("Paste in Place"));
        }
    } else if (!openable.isEmpty()) {
        open_paths_as_documents(window, openable, {});
    }
    // Opening or adding files may have closed the window, so it is reached through the guard from
    // here on.
    if (!guard.isNull() && !problems.isEmpty()) {
        guard->show_status_error(problems.join(QStringLiteral("; ")));
    }
    return true;
}

// Reads the clipboard text once per change and keeps the answer on the filter object. Without that
// object it still works, but reads each time.
bool clipboard_text_names_file_paths(MainWindow& window) {
    WindowFileDrops* cache = drop_handler(window);
    const int number = system_clipboard_change_number();
    // A change number of 0 is never a hit, as it also marks an empty cache.
    if (cache != nullptr && number != 0 && number == cache->clipboard_paths_change_number) {
        return cache->clipboard_names_paths;
    }
    bool names = false;
    // The number stored with the answer. If text is offered but Qt delivers none, it becomes 0: at
    // change number 7 the cache then holds 0, and the next call reads again. If no text is
    // offered, 7 is kept and the next call returns false from the cache.
    int kept = number;
    if (system_clipboard_may_offer(ClipboardData::Text)) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* mime = clipboard->mimeData(QClipboard::Clipboard);
        if (mime != nullptr && mime->hasText()) {
            names = !file_paths_from_clipboard_text(clipboard->text(QClipboard::Clipboard), ClipboardPathStyle::Posix)
                         .isEmpty();
        } else {
            kept = 0;
        }
    }
    if (cache != nullptr) {
        cache->clipboard_paths_change_number = kept;
        cache->clipboard_names_paths = names;
    }
    return names;
}

void refresh_paste_without_document_state(MainWindow& window) {
    // With a document open, the paste actions are left as they are.
    if (window.has_active_document()) {
        return;
    }
    // The edit lock is tested first, so the clipboard is not read while it is held.
    const bool enabled = !window.preview_dialog_edit_locked() && clipboard_text_names_file_paths(window);
    for (const char* id : {"edit.paste", "edit.paste_in_place"}) {
        const HotkeyCommand* command = window.hotkeys().find_command(QString::fromLatin1(id));
        // A command may be unregistered or have no action attached; either is skipped.
        if (command != nullptr && command->action != nullptr) {
            command->action->setEnabled(enabled);
        }
    }
}

}  // namespace velmor::ui
