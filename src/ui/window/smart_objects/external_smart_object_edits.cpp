// Smart object contents edited in the system's default application: a copy in
// a temporary folder is watched, and every save of it becomes the contents.

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>

#include "core/model/smart_object_placement.h"
#include "formats/psd/document_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/file_output.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/external_smart_object_edits.h"

namespace velmor::ui {

namespace {

// Characters Windows doesn't allow in file names; the two slashes among them also separate
// folders.
constexpr std::string_view kForbidden = "<>:\"/\\|?*";
const QString kFolderPrefix = QStringLiteral("velmor-so-edit-");

// The suffix of the image type the bytes hold, or empty for anything else.
QString detected_image_suffix(const std::vector<std::uint8_t>& bytes) {
    // After the signature comes a big-endian version: bytes 0, 2 mean the large format and give
    // psb, anything else psd. The size test makes sure that bytes 4 and 5 exist.
    if (bytes.size() >= 6 && std::equal(bytes.begin(), bytes.begin() + 4, "8BPS")) {
        return bytes[4] == 0 && bytes[5] == 2 ? QStringLiteral("psb") : QStringLiteral("psd");
    }
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format == "jpeg" || format == "jpg") {
        return QStringLiteral("jpg");
    }
    if (format == "tif" || format == "tiff") {
        return QStringLiteral("tif");
    }
    for (const char* allowed : {"png", "gif", "bmp", "webp"}) {
        if (format == allowed) {
            return QString::fromLatin1(allowed);
        }
    }
    return {};
}

// `detected` is lower case and already shortened to jpg or tif, so the longer spellings need a
// rule: a stored JPEG matches jpg, a stored png doesn't.
bool same_suffix_family(const QString& stored, const QString& detected) {
    const QString lower = stored.toLower();
    if (lower == detected) {
        return true;
    }
    return (detected == "jpg" && lower == "jpeg") || (detected == "tif" && lower == "tiff");
}

}  // namespace

QString external_edit_file_name(const QString& stored_name) {
    QString name = stored_name;
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    name = name.mid(slash + 1);
    for (QChar& c : name) {
        // The 0x80 test comes before the cast to char, which would cut a wider code: U+013A would
        // turn into 0x3A, a colon.
        if (c.unicode() < 0x20 ||
            (c.unicode() < 0x80 && kForbidden.find(char(c.unicode())) != std::string_view::npos)) {
            c = QLatin1Char('_');
        }
    }
    // Dots at the front would hide the file on Unix, and a name of .. would mean the parent
    // folder.
    while (name.startsWith('.')) {
        name.remove(0, 1);
    }
    return name.isEmpty() ? QStringLiteral("contents") : name;
}

// Lets the bytes decide over the name, since the suffix can pick the application: logo.png holding
// a JPEG becomes logo.jpg, photo.JPEG holding one keeps its name, and contents holding a PNG
// becomes contents.png.
QString external_edit_copy_name(const QString& stored_name, const std::vector<std::uint8_t>& bytes) {
    const QString name = external_edit_file_name(stored_name);
    const QString detected = detected_image_suffix(bytes);
    if (detected.isEmpty()) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0 && same_suffix_family(name.mid(dot + 1), detected)) {
        return name;
    }
    return (dot > 0 ? name.left(dot) : name) + '.' + detected;
}

// Bytes of no known image type keep their stored suffix, so a script or program could end up in
// the copy; this list stops it from being handed to the system to open.
bool external_edit_may_open(const QString& path) {
    static const QStringList kOpenable{"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "webp", "psd", "psb"};
    return kOpenable.contains(QFileInfo(path).suffix().toLower());
}

bool open_with_default_application(const QString& path) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        return true;
    }
    // Offscreen and without a desktop portal the call above answers false.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

std::optional<QString> MainWindow::start_external_smart_object_edit(DocumentSession& session,
                                                                    const std::string& source_id, bool open) {
    const SmartObjectSource* source = session.document.metadata().smart_object_store.find(source_id);
    if (source == nullptr || source->kind != 0 || !source->bytes || source->bytes->empty()) {
        show_status_error(tr("This smart object's contents are not embedded in the document"));
        return std::nullopt;
    }
    // Looks through all the ids the edit has had, because every applied save gives the contents a
    // new one.
    const auto covers = [&](const ExternalSmartObjectEdit& edit) {
        return edit.session_id == session.id &&
               std::find(edit.source_ids.begin(), edit.source_ids.end(), source_id) != edit.source_ids.end();
    };
    QString path;
    if (auto found = std::find_if(external_edits_.begin(), external_edits_.end(), covers);
        found != external_edits_.end()) {
        path = found->file;
        // Puts the asked id at the back, where apply_external_smart_object_edit starts its search.
        // After an undo from B to A, {A, B} becomes {A, B, A}.
        if (found->source_ids.back() != source_id) {
            found->source_ids.push_back(source_id);
        }
    } else {
        QString folder;
        for (const ExternalSmartObjectEdit& edit : external_edits_) {
            if (edit.session_id == session.id && QFileInfo(edit.folder).isDir()) {
                folder = edit.folder;
                break;
            }
        }
        if (folder.isEmpty()) {
            QTemporaryDir made(QDir::temp().filePath(kFolderPrefix + QStringLiteral("XXXXXX")));
            if (!made.isValid()) {
                show_status_error(tr("Could not create a temporary folder for the contents"));
                return std::nullopt;
            }
            // Without this the folder would be deleted when `made` leaves this block;
            // stop_external_smart_object_edits_for_session removes it instead.
            made.setAutoRemove(false);
            folder = made.path();
        }
        const QString name = external_edit_copy_name(QString::fromStdString(source->name), *source->bytes);
        const auto taken = [this](const QString& candidate) {
            return std::any_of(external_edits_.begin(), external_edits_.end(),
                               [&](const ExternalSmartObjectEdit& edit) { return edit.file == candidate; });
        };
        path = QDir(folder).filePath(name);
        const qsizetype dot = name.lastIndexOf('.');
        const QString base = dot >= 0 ? name.left(dot) : name;
        const QString suffix = dot >= 0 ? name.mid(dot) : QString();
        // If logo.png is taken, logo-2.png is tried, then logo-3.png. The test goes by the listed
        // edits and not by what is on disk.
        for (int n = 2; taken(path); ++n) {
            path = QDir(folder).filePath(base + '-' + QString::number(n) + suffix);
        }
        external_edits_.push_back({session.id, {source_id}, path, folder});
    }
    try {
        // Also rewrites the copy of an edit already listed, so the application opens the present
        // contents. A watch may report that write, but the bytes then equal the source and nothing
        // is applied.
        write_bytes_with_save_file(path, std::span<const std::uint8_t>(source->bytes->data(), source->bytes->size()));
    } catch (const std::exception&) {
        show_status_error(tr("Could not write %1").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    if (external_edit_watcher_ == nullptr) {
        external_edit_watcher_ = new QFileSystemWatcher(this);
        external_edit_timer_ = new QTimer(this);
        external_edit_timer_->setSingleShot(true);
        // Each change starts the 400 ms again, so a burst of writes is applied once, after it has
        // gone quiet.
        external_edit_timer_->setInterval(400);
        connect(external_edit_timer_, &QTimer::timeout, this, [this] { apply_pending_external_smart_object_edits(); });
        connect(external_edit_watcher_, &QFileSystemWatcher::fileChanged, this,
                [this](const QString& changed) { external_smart_object_edit_file_changed(changed); });
        // Catches saves that replace the file, after which its own watch has ended. The signal
        // names the folder alone, so all edits in it are queued, and those with unchanged bytes
        // drop out later.
        connect(external_edit_watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& changed) {
            const QFileInfo changed_folder(changed);
            QStringList files;
            for (const ExternalSmartObjectEdit& edit : external_edits_) {
                if (QFileInfo(edit.folder) == changed_folder) {
                    files << edit.file;
                }
            }
            for (const QString& changed_file : files) {
                external_smart_object_edit_file_changed(changed_file);
            }
        });
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!external_edit_watcher_->directories().contains(folder)) {
        external_edit_watcher_->addPath(folder);
    }
    // A file's watch ends when the file is removed or renamed, so a known edit may need it added
    // again.
    if (!external_edit_watcher_->files().contains(path)) {
        external_edit_watcher_->addPath(path);
    }
    if (open) {
        const QString name = QFileInfo(path).fileName();
        if (external_edit_may_open(path) && open_with_default_application(path)) {
            statusBar()->showMessage(tr("Opened %1 in its default app. Each save "
                                        "there updates the smart object")
                                         .arg(name));
        } else {
            show_status_error(tr("No app opened %1. Open the copy at %2 in any "
                                 "editor; saving it updates the smart "
                                 "object")
                                  .arg(name, QDir::toNativeSeparators(path)));
        }
    }
    return path;
}

void MainWindow::external_smart_object_edit_file_changed(const QString& path) {
    if (external_edit_timer_ == nullptr) {
        return;
    }
    // The file and folder watches can both report one save; the path is queued once. A save
    // reported at 0 and 300 ms is applied at 700 ms.
    if (!pending_external_edits_.contains(path)) {
        pending_external_edits_ << path;
    }
    external_edit_timer_->start();
}

void MainWindow::apply_pending_external_smart_object_edits() {
    // A change of the document under an open dialog would clash with its preview, so the list is
    // kept and tried again 400 ms later.
    if (QApplication::activeModalWidget() != nullptr || preview_dialog_edit_locked()) {
        external_edit_timer_->start();
        return;
    }
    // Emptied before the work, so a change reported meanwhile is queued for the next run and not
    // lost.
    const QStringList pending = std::exchange(pending_external_edits_, {});
    for (const QString& path : pending) {
        if (external_edit_watcher_ != nullptr && QFileInfo::exists(path) &&
            !external_edit_watcher_->files().contains(path)) {
            // Editors that save by renaming a new file over the copy end the watch.
            external_edit_watcher_->addPath(path);
        }
        (void)apply_external_smart_object_edit(path);
    }
}

// Returns true if the document has changed. The failures before the push to the history leave it
// as it was.
bool MainWindow::apply_external_smart_object_edit(const QString& path) {
    if (tearing_down_) {
        return false;
    }
    const auto edit = std::find_if(external_edits_.begin(), external_edits_.end(),
                                   [&](const ExternalSmartObjectEdit& e) { return e.file == path; });
    if (edit == external_edits_.end()) {
        return false;
    }
    DocumentSession* session = session_with_id(edit->session_id);
    if (session == nullptr) {
        // Erases `edit` too, so the iterator can't be used after this call.
        stop_external_smart_object_edits_for_session(edit->session_id);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray read = file.readAll();
    // An editor may truncate the file before it writes; the empty moment between isn't taken as
    // new contents.
    if (read.isEmpty()) {
        return false;
    }
    const SmartObjectStore& store = session->document.metadata().smart_object_store;
    const SmartObjectSource* current = nullptr;
    // From the newest id to the oldest: after an undo the newest is no longer in the store, and an
    // older one names the contents now in use.
    for (auto id = edit->source_ids.rbegin(); id != edit->source_ids.rend() && current == nullptr; ++id) {
        const SmartObjectSource* candidate = store.find(*id);
        if (candidate != nullptr && candidate->kind == 0) {
            current = candidate;
        }
    }
    if (current == nullptr) {
        show_status_error(tr("The smart object no longer exists in %1")
                              .arg(session->title.isEmpty() ? tr("Untitled") : session->title));
        return false;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(read.constData());
    // Equal bytes come from the copy's own writing or a repeated signal and must not add an undo
    // step. The sizes are compared first, as std::equal reads as many bytes from `data` as the
    // source has.
    if (current->bytes && current->bytes->size() == static_cast<std::size_t>(read.size()) &&
        std::equal(current->bytes->begin(), current->bytes->end(), data)) {
        return false;
    }
    const std::string current_id = current->uuid;
    const QString name = QFileInfo(path).fileName();
    SmartObjectSource updated = *current;
    updated.bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + read.size());
    updated.record_bytes.reset();
    updated.modified = true;
    const std::optional<QImage> decoded = decode_smart_object_source_image(updated);
    if (!decoded) {
        show_status_error(tr("Could not decode %1").arg(name));
        return false;
    }
    const double resolution = psd::DocumentIo::can_read(std::span<const std::uint8_t>(*updated.bytes))
                                  ? smart_object_source_dpi(updated)
                                  : 0.0;
    // A fresh id keeps the new contents apart from the old, which the history state still refers
    // to by the former id.
    updated.uuid = generate_smart_object_uuid();
    const std::string new_id = updated.uuid;
    // The work is done on a copy, so a failed rebuild leaves the session's document alone.
    Document copy = session->document;
    bool replaced = false;
    for (SmartObjectLinkBlock& block : copy.metadata().smart_object_store.blocks) {
        for (SmartObjectSource& stored : block.sources) {
            if (!replaced && stored.uuid == current_id) {
                stored = updated;
                block.bytes.reset();
                replaced = true;
            }
        }
    }
    if (!replaced || !refresh_smart_object_layers_for_source(copy, current_id, *decoded, resolution, false, true,
                                                             new_id, &updated)) {
        show_status_error(tr("Could not rebuild the Smart Filter preview and cache"));
        return false;
    }
    SessionHistory::State state;
    // Taken before the document is replaced below, since undo needs the document, revision and
    // selection from before the save.
    state.document = session->document;
    state.revision = session->revision;
    if (session->canvas != nullptr) {
        state.selection = session->canvas->capture_selection_snapshot();
    }
    record_history_push(*session, std::move(state), tr("Edit Smart Object Contents"));
    session->document = std::move(copy);
    // The older ids stay listed, so a save after an undo still finds its source.
    edit->source_ids.push_back(new_id);
    if (session->canvas != nullptr) {
        session->canvas->document_changed();
    }
    mark_session_modified(*session);
    if (active_canvas_ != nullptr && session->canvas == active_canvas_) {
        refresh_layer_list(false, {});
        refresh_layer_controls();
        refresh_history_panel();
    }
    statusBar()->showMessage(tr("Updated the smart object from %1").arg(name));
    return true;
}

void MainWindow::stop_external_smart_object_edits_for_session(std::int64_t session_id) {
    QStringList folders;
    for (auto edit = external_edits_.begin(); edit != external_edits_.end();) {
        if (edit->session_id != session_id) {
            ++edit;
            continue;
        }
        if (external_edit_watcher_ != nullptr) {
            // Unwatched and dropped from the queue before the copy is deleted, or the file's own
            // watch would report the deletion as a change.
            external_edit_watcher_->removePath(edit->file);
        }
        pending_external_edits_.removeAll(edit->file);
        QFile::remove(edit->file);
        if (!folders.contains(edit->folder)) {
            folders << edit->folder;
        }
        edit = external_edits_.erase(edit);
    }
    for (const QString& folder : folders) {
        if (external_edit_watcher_ != nullptr) {
            // The watch was added under the absolute path, which may be spelled differently from
            // the stored folder, so both are removed.
            external_edit_watcher_->removePath(QFileInfo(folder).absoluteFilePath());
            external_edit_watcher_->removePath(folder);
        }
        if (QFileInfo(folder).fileName().startsWith(kFolderPrefix)) {
            // Fails, and keeps the folder, while it holds other files.
            QDir().rmdir(folder);
        }
    }
}

}  // namespace velmor::ui
