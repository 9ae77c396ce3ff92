// Finding and replacing text in a document's text layers for scripts. The
// count reads the stored texts; the replacement goes through the window's
// Replace All, under the run's own undo step.

#include <QCoreApplication>

#include "core/model/document.h"
#include "core/process/work_cancel.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/text/text_work_stop.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Counts and replaces text in the text layers of one session's document. Both entry points look
// the session up by id and turn the optional layer list into concrete layer ids through the same
// helper. The replacement hands the window the very ids it has just counted over. An empty
// optional means the session could not be used or prepared, which callers must keep apart from a
// result with zero matches.
[[nodiscard]] std::vector<std::uint64_t> search_layers(const Document& document,
                                                       const ScriptEngineHost::TextSearchParams& params) {
    return text_layers_for_search(document, params.layers ? &*params.layers : nullptr);
}

}  // namespace

std::optional<TextSearchCounts> ScriptEngineHost::count_text(std::int64_t session_id,
                                                             const TextSearchParams& params) {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    const Document& document = session->document;
    return count_text_in_layers(document, params.find, params.options, search_layers(document, params));
}

std::optional<TextReplaceCounts> ScriptEngineHost::replace_text(std::int64_t session_id,
                                                                const TextSearchParams& params,
                                                                const QString& replacement) {
    pump_progress_indicator();
    // Each layer is replaced whole or not at all once the run is stopped.
    const ScopedCancelCheck stop([this] { return run_stop_pending(); });
    const TextWorkMayStop may_stop;
    DocumentSession* session = window_.session_with_id(session_id);
    // Counting needs the document alone, while replacing also needs a canvas, so a session without
    // one is turned away here.
    if (session == nullptr || session->canvas == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::uint64_t> layers = search_layers(session->document, params);
    const TextSearchCounts counts = count_text_in_layers(session->document, params.find, params.options, layers);
    // Returning here leaves the active document as it was and prepares no mutation for a search
    // without matches. The number of locked layers still reaches the caller.
    if (counts.matches == 0) {
        TextReplaceCounts none;
        none.locked_layers = counts.locked_layers;
        return none;
    }
    window_.activate_document_session(*session);
    if (!prepare_mutation(session_id)) {
        return std::nullopt;
    }
    const TextReplaceCounts result =
        window_.replace_text_in_layers(params.find, replacement, params.options, layers, false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Processing events can close the session, so it is looked up again by id; the earlier pointer
    // may no longer be valid.
    if (window_.session_with_id(session_id) != nullptr) {
        note_structure_changed(session_id);
    }
    return result;
}

}  // namespace velmor::ui
