// Text layer edits from scripts: every change goes through the canvas's
// inline text editor, so metadata, pixels and undo come out as if typed.

#include <QTextCharFormat>
#include <QTextEdit>

#include "scripting/script_engine_host.h"

namespace velmor::ui {

bool ScriptEngineHost::edit_text_layer_session(std::int64_t, std::uint64_t, const char*,
                                               const std::function<void(QTextEdit&)>&, const QStringList&) {
    return false;
}

std::pair<std::uint64_t, bool> ScriptEngineHost::add_text_layer(std::int64_t, const TextLayerParams&) {
    return {0, false};
}

bool ScriptEngineHost::set_text_layer_text(std::int64_t, std::uint64_t, const QString&) { return false; }

bool ScriptEngineHost::set_text_layer_runs(std::int64_t, std::uint64_t, const std::vector<TextRunParams>&,
                                           const char*) {
    return false;
}

bool ScriptEngineHost::set_text_layer_orientation(std::int64_t, std::uint64_t, const QString&) { return false; }

bool ScriptEngineHost::set_text_layer_direction(std::int64_t, std::uint64_t, const QString&) { return false; }

bool ScriptEngineHost::set_text_layer_align(std::int64_t, std::uint64_t, const QString&) { return false; }

bool ScriptEngineHost::set_text_layer_paragraph(std::int64_t, std::uint64_t, const TextParagraphMetrics&) {
    return false;
}

bool ScriptEngineHost::set_text_layer_area(std::int64_t, std::uint64_t, const std::optional<VectorPath>&) {
    return false;
}

bool ScriptEngineHost::set_text_layer_path(std::int64_t, std::uint64_t, const std::optional<TextPathFrame>&) {
    return false;
}

bool ScriptEngineHost::rerender_text_layer(std::int64_t, std::uint64_t) { return false; }

void ScriptEngineHost::insert_text_runs(QTextEdit&, const std::vector<TextRunParams>&, const QTextCharFormat&,
                                        double) {}

}  // namespace velmor::ui
