#pragma once

// File > Import > Files as Layers and the one road by which files become
// layers of an open document: the interactive entry with its progress and
// failure report, and the core step shared with the script host. GUI thread.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

// Where the new layers go, as a layers-panel drop: position 0 into the
// target group (at its top), 1 above the target, 2 below it.
struct LayerInsertionTarget {
    std::uint64_t target_layer_id = 0;
    bool has_target_layer = false;
    int position = 1;
};

// AddLoaded adds what could be read and reports the rest; AllOrNothing adds
// nothing when any file failed.
enum class FailedFilesPolicy : int { AddLoaded = 0, AllOrNothing = 1 };

struct AddFilesAsLayersResult {
    std::vector<std::uint64_t> added_layer_ids;  // one per added file, in file order
    QList<QString> failed_paths;                 // native separators
    QList<QString> failure_messages;             // "%1: %2": file name, reason
    bool cancelled = false;                      // nothing was added
};

// The menu command: the "importFilesAsLayersFileDialog", then the interactive road.
void import_files_as_layers(MainWindow& window);
void import_files_as_layers_with_paths(MainWindow& window, const QList<QString>& paths);
// The "filesAsLayersProgressDialog" with Cancel, one undo step "Add files as
// layers", the status report and the "filesAsLayersFailedMessageBox". True
// when a layer was added.
bool add_files_as_layers_interactive(MainWindow& window, const QList<QString>& paths,
                                     std::optional<LayerInsertionTarget> target, const QString& label);
// Reads every file, then copies their layers into a copy of the session's
// document and stores it once, after `commit` (required) agreed. `progress`
// (may be empty) takes the one-based index and the count and answers false
// to cancel. The error text, when nothing was added, goes to `error`.
AddFilesAsLayersResult add_files_as_layers(MainWindow& window, DocumentSession& session, const QList<QString>& paths,
                                           std::optional<LayerInsertionTarget> target, FailedFilesPolicy policy,
                                           const std::function<bool(int, int)>& progress,
                                           const std::function<bool(DocumentSession&)>& commit, QString* error);

}  // namespace velmor::ui
