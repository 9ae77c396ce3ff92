#pragma once

// Script value forms shared by every script object: the document and layer
// values, the rectangle object, colour texts and the blend-mode and
// paint-mode ids. Everything here runs on the GUI thread.

#include <cstdint>
#include <string_view>

#include <QColor>
#include <QJSValue>
#include <QRect>
#include <QString>

#include "core/color/blend_mode.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

class QJSEngine;

namespace velmor::ui {

class ScriptEngineHost;

// A new document object (owned by the host's engine) for the session. The
// session is not looked up; callers check that it exists first. Answers
// `undefined` when no engine runs.
[[nodiscard]] QJSValue make_document_value(ScriptEngineHost& host, std::int64_t session_id);

// A new layer object (owned by the host's engine) for the layer of the
// session; neither is looked up. Answers `undefined` when no engine runs.
[[nodiscard]] QJSValue make_layer_value(ScriptEngineHost& host, std::int64_t session_id,
                                        std::uint64_t layer_id);

// The rectangle object {x, y, width, height}, keys created in that order;
// empty sizes pass through as they are.
[[nodiscard]] QJSValue rect_to_js(QJSEngine& engine, const Rect& rect);

[[nodiscard]] inline QRect qrect_from_rect(const Rect& rect) noexcept {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

// Reads a colour text ("#" with 3, 6, 8, 9 or 12 hexadecimal digits, or an
// SVG colour name). Unreadable text raises "Invalid color: %1 (use
// \"#rrggbb\" or a named color)" through the host and answers false.
[[nodiscard]] bool parse_color(ScriptEngineHost& host, const QString& text, QColor& out);

// The same reading without raising anything.
[[nodiscard]] bool parse_color_text(const QString& text, QColor& out);

// "#rrggbb" in lowercase.
[[nodiscard]] QString color_to_script_text(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The 58 blend-mode ids in the order of BlendMode; one table for every
// reader and writer of blend-mode ids.
[[nodiscard]] const std::string_view* script_blend_mode_ids() noexcept;

// The id of the mode; "normal" for a value outside 0..57.
[[nodiscard]] QString script_blend_mode_id(BlendMode mode);

// Exact, case-sensitive lookup; the output is untouched when the text is no id.
[[nodiscard]] bool script_blend_mode_from_id(const QString& text, BlendMode& out);

// "clear", "behind", or the blend-mode id ("normal" for pass-through or an
// unknown mode).
[[nodiscard]] QString script_paint_mode_id(PaintMode mode);

// "clear", "behind" and every blend-mode id but "pass-through"; the output
// is untouched on false.
[[nodiscard]] bool script_paint_mode_from_id(const QString& text, PaintMode& out);

}  // namespace velmor::ui
