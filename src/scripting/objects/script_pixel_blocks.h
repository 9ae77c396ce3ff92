#pragma once

// The pixel block in which scripts exchange raster data: {x, y, width,
// height, data}, data an ArrayBuffer of packed rows, 1 byte per pixel (gray
// coverage) or 4 (straight RGBA). Readers here raise their errors through the
// host and answer nothing; read_rect_message, read_block_message and
// check_known_keys put the sentence into `error` instead.
// GUI thread only.

#include <QByteArray>
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

class QJSEngine;
class QRegion;

namespace velmor::ui {

class ScriptEngineHost;

inline constexpr int kScriptBlockMaxSide = 30000;

struct PixelBlock {
    Rect rect;         // document pixels
    QByteArray bytes;  // exactly as received
};

// A plain {x, y, width, height} object, all four required; other keys ignored.
[[nodiscard]] std::optional<Rect> read_rect_message(const QJSValue& value, const QString& method, QString& error);
[[nodiscard]] std::optional<Rect> parse_rect(ScriptEngineHost& host, const QJSValue& value, const QString& method);
// parse_rect clipped to `canvas`; a rectangle wholly outside raises
// "%1: the rectangle is outside the canvas." and gives none.
[[nodiscard]] std::optional<Rect> parse_canvas_rect(ScriptEngineHost& host, const QJSValue& value, Rect canvas,
                                                    const QString& method);

// False, with "%1: unknown option "%2".", for the first own key outside the list.
[[nodiscard]] bool check_known_keys(const QJSValue& object, const QStringList& allowed, const QString& method,
                                    QString& error);
[[nodiscard]] bool reject_unknown_keys(ScriptEngineHost& host, const QJSValue& object, const QStringList& allowed,
                                       const QString& method);

// A block whose data holds width × height × bytes_per_pixel bytes; the keys
// allowed are x, y, width, height, data and `extra_keys` (read by the caller).
[[nodiscard]] std::optional<PixelBlock> read_block_message(const QJSValue& value, int bytes_per_pixel,
                                                           const QStringList& extra_keys, const QString& method,
                                                           QString& error);
[[nodiscard]] std::optional<PixelBlock> parse_block(ScriptEngineHost& host, const QJSValue& value, int bytes_per_pixel,
                                                    const QStringList& extra_keys, const QString& method);

// A new block object, keys created in the order x, y, width, height, data.
[[nodiscard]] QJSValue block_to_js(QJSEngine& engine, const Rect& rect, const QByteArray& bytes);

// The packed bytes of an 8-bit gray buffer (stride gaps dropped).
[[nodiscard]] QByteArray gray8_bytes(const PixelBuffer& buffer);

// A zero-filled gray buffer of the rectangle's size holding the block's bytes
// where the block overlaps the rectangle.
[[nodiscard]] PixelBuffer gray8_over(const PixelBlock& block, const Rect& rect);

// A number that is finite, whole and at most 1000000000 in magnitude.
[[nodiscard]] bool is_integer(const QJSValue& value);

// The bounding box of the region in document pixels; empty for an empty region.
[[nodiscard]] Rect region_bounds(const QRegion& region);

// The session's selection coverage over the rectangle, a gray buffer of
// exactly its size: zeros where the host has none (no canvas).
[[nodiscard]] PixelBuffer selection_coverage_over(ScriptEngineHost& host, std::int64_t session_id, const Rect& rect);

// Combining a new selection coverage with the current one, byte by byte.
enum class CoverageCombine : int { replace = 0, add = 1, subtract = 2, intersect = 3 };
// `current` and `incoming` have the same size; the result is written into
// `incoming`. Truncating integer arithmetic: add = max, subtract =
// (old × (255 − new) + 127) / 255, intersect = (new × old + 127) / 255.
void combine_coverage(CoverageCombine operation, const PixelBuffer& current, PixelBuffer& incoming);

// The io object's image files as blocks. read: options {grayscale}; answers
// the block at 0, 0 or undefined after raising. write: a gray or RGBA block
// written in the format of the path's suffix ("png" without one).
[[nodiscard]] QJSValue script_read_image(ScriptEngineHost& host, QJSEngine& engine, const QString& path,
                                         const QJSValue& options);
void script_write_image(ScriptEngineHost& host, const QString& path, const QJSValue& image_data);

}  // namespace velmor::ui
