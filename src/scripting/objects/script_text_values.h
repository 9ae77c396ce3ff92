#pragma once

// The readers of the script values that text members take: styled runs,
// paragraph metrics, a text-path range and a flow-area contour. Shared by
// the layer object's changing text members and `addTextLayer`.

#include <QJSValue>
#include <QString>

#include <vector>

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "scripting/script_engine_host.h"
#include "ui/text/text_paragraph_metrics.h"

namespace velmor::ui {

// Both raise their first fault through the host, naming `caller`, and
// answer false.
bool parse_text_runs(ScriptEngineHost& host, const QJSValue& value, const QString& caller,
                     std::vector<ScriptEngineHost::TextRunParams>& out);
bool parse_paragraph_metrics(ScriptEngineHost& host, const QJSValue& value, const QString& caller,
                             TextParagraphMetrics& out);

// {start, end} against the path's first contour, normalised; throws
// std::invalid_argument "<key>.startEnd" or "<key>.outsidePath".
[[nodiscard]] TextPathRange script_text_path_range(const QJSValue& value, const VectorPath& path,
                                                   const QString& key);

// One closed contour that area text can flow in, no wider or taller than
// the largest text box.
[[nodiscard]] bool script_text_area_acceptable(const VectorPath& path) noexcept;

// The largest box or area side a script may ask for: the editor's limit.
inline constexpr double kScriptTextBoxMaxSide = 30000.0;

}  // namespace velmor::ui
