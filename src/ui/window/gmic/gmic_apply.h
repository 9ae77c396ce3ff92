#pragma once

#include "ui/window/gmic/gmic_render.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace velmor {
class Document;
}

// Running a G'MIC filter to its end for the window or a script and writing
// the outcome as one undo step. The render runs on a thread of its own while
// the interface thread waits in short passes with the preview-dialog edit lock
// held; afterwards the session and its layers are looked up again by id, and
// nothing is written when they are gone. Interface thread only.
namespace velmor::ui {

class CanvasWidget;
class MainWindow;

enum class GmicApplyOutcome : std::uint8_t {
    applied = 0,
    unchanged = 1,
    cancelled = 2,
    failed = 3,
};

// An empty test means none; false asks the run to stop.
using GmicKeepGoing = std::function<bool()>;

// Returns once `ready` (which may block up to 15 ms) answers true. The canvas
// (may be null) shows its processing indicator; a window-modal progress dialog
// "gmicProgressDialog" appears after 1000 ms, and until then user input waits.
void wait_for_gmic_run(QWidget* parent, CanvasWidget* canvas, const QString& display_text,
                       gmic::RunControl& control, const std::function<bool()>& ready,
                       const GmicKeepGoing& keep_going);

// Renders on a worker thread under wait_for_gmic_run with the window's canvas.
[[nodiscard]] GmicRenderResult render_gmic_with_progress(MainWindow& window, const QString& display_text,
                                                         const GmicRunInput& input, const GmicKeepGoing& keep_going);

// Writes the result into the session (found by id; nothing happens when it is
// gone) as one undo step "Filter: %1" and reports in the status bar or a
// "gmicErrorMessageBox"; the pixel buffers are moved out. True when applied or
// unchanged.
bool commit_gmic_render(MainWindow& window, std::int64_t session_id, std::uint64_t layer_id,
                        const QString& display_text, GmicRenderResult& result);

[[nodiscard]] QString gmic_failure_text(const GmicRenderResult& result, const QString& display_text);

// Layer results whose layer is gone are skipped; answers the number of layers added.
std::size_t write_gmic_render(Document& document, GmicRenderResult& result);
// Below a normal anchor each after the previous one, above a "background"
// anchor each directly on it; answers the new ids in list order.
std::vector<std::uint64_t> insert_gmic_new_layers(Document& document, const std::vector<GmicNewLayer>& layers);

// The filter on the active layer of the active document; mode 0 takes the
// filter's own input mode. True when applied or unchanged.
bool apply_gmic_filter(MainWindow& window, const std::string& filter_id, const std::vector<std::string>& values,
                       char mode);

struct GmicLayerRun {
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    std::string filter_id;
    std::vector<std::string> values;
    // 0: the filter's own input mode.
    char mode = 0;
    bool show_progress = false;
    // Called just before the document is written; false writes nothing and
    // fails without an error text (the caller has reported the refusal).
    std::function<bool()> before_write;
    GmicKeepGoing keep_going;
};

// The scripts' entry: no undo step and no status message of its own. The
// error text and the number of added layers go where the pointers say.
GmicApplyOutcome apply_gmic_filter_to_layer(MainWindow& window, const GmicLayerRun& run, QString* error_text,
                                            std::size_t* new_layer_count);

}  // namespace velmor::ui
