#pragma once

// findMatchingFonts of layers and documents: the installed faces that best
// redraw the text a layer's or the composite's pixels show.

#include <QJSValue>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

#include "ui/fonts/font_match_run.h"

namespace velmor::ui {

class ScriptEngineHost;

// The shared body of both members: the result object, or undefined after raising why.
[[nodiscard]] QJSValue find_matching_fonts_call(ScriptEngineHost& host, std::int64_t session_id,
                                                std::optional<std::uint64_t> layer_id, const QString& text,
                                                const QJSValue& options);

// One match for a script, stopped when the script is; the error, empty on success.
[[nodiscard]] QString script_find_matching_fonts(ScriptEngineHost& host, std::int64_t session_id,
                                                 std::optional<std::uint64_t> layer_id, std::optional<QRect> area,
                                                 FontMatchRequest request, FontMatchOutcome& outcome);

}  // namespace velmor::ui
