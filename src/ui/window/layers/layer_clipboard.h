#pragma once

// The internal clipboard beside the system one: copied pixels at their full
// depth with their document place, or whole layers with the sources,
// smart-filter records and patterns they use. The system clipboard gets a
// flat image whose read-back signature tells the editor's own later change
// notifications from another program's content, which drops the payload.
// GUI thread.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_path.h"

class QMimeData;

namespace velmor::ui {

class MainWindow;

// One payload for pixels, layers and shapes alike; each copy builds a fresh
// one that replaces the last. It is moved, never copied, so that no paste
// works on a stale duplicate of the pixels or layers.
struct ClipboardPayload {
    ClipboardPayload() = default;
    ClipboardPayload(const ClipboardPayload&) = delete;
    ClipboardPayload& operator=(const ClipboardPayload&) = delete;
    ClipboardPayload(ClipboardPayload&&) = default;
    ClipboardPayload& operator=(ClipboardPayload&&) = default;

    PixelBuffer pixels;
    int origin_x = 0;
    int origin_y = 0;
    std::vector<Layer> layers;  // topmost first
    std::vector<SmartObjectSource> smart_object_sources;
    QString source_path;
    std::vector<SmartFilterEffectsRecord> smart_filter_records;
    std::vector<PatternResource> pattern_resources;
    std::optional<QPoint> artboard_origin;  // the artboard under the copied area's centre
    std::int64_t source_session_id = 0;
    std::optional<VectorPath> copied_shapes;  // shapes copied with the path tools, their groups kept
    std::vector<Layer> copied_shape_layers;   // their shape layer reduced to them, when they came from one
};

// Empty when another program's clipboard image of this size fits as pixels
// of `format` (a side of at most the new document's maximum, bytes within the
// memory budget); otherwise the status bar's message.
[[nodiscard]] QString clipboard_image_size_error(int width, int height, PixelFormat format);

// Width and height as 32-bit little-endian, then 8-bit straight RGBA rows;
// empty for a null image.
[[nodiscard]] QByteArray clipboard_image_signature(const QImage& image);

// The window's payload; null when the internal clipboard is empty.
[[nodiscard]] const ClipboardPayload* clipboard_payload(const MainWindow& window);
void set_clipboard_payload(MainWindow& window, ClipboardPayload payload);

// The image (or nothing) on the system clipboard, with its signature kept.
void set_system_clipboard_image(MainWindow& window, const QImage& image);
void clear_system_clipboard(MainWindow& window);
// The MIME data (taken over) on the system clipboard; payload and signature dropped.
void set_system_clipboard_mime(MainWindow& window, QMimeData* mime);
// Drops the payload unless the clipboard still holds what the editor wrote.
void clear_internal_clipboard_on_external_change(MainWindow& window);

// A flat, trimmed image of the layers in the active document; null when nothing shows.
[[nodiscard]] QImage render_layers_for_system_clipboard(const MainWindow& window, const std::vector<Layer>& layers);

// Pixels of the area at the document's depth: one layer's own pixels (without
// opacity, blend mode or effects), several layers (bottom first) composited.
// Alpha is scaled by the coverage, a gray 8-bit buffer of the area's size;
// an empty coverage keeps every pixel.
[[nodiscard]] PixelBuffer copy_pixels_from_layers(const Document& document,
                                                  const std::vector<const Layer*>& bottom_first, Rect area,
                                                  const PixelBuffer& coverage);
[[nodiscard]] bool has_visible_pixels(const PixelBuffer& pixels);
// Clears the covered pixels of the layer within the area: to transparency,
// or towards the background colour where transparency is locked (and on
// layers without alpha). Returns the changed rectangle.
Rect clear_selected_pixels(Layer& layer, Rect area, const PixelBuffer& coverage, const QColor& background);

// Edit > Copy and Cut past the colour-picker case: true when something was copied.
bool copy_selected_pixels(MainWindow& window, bool cut);
void cut_selected_pixels(MainWindow& window);
// Edit > Copy Merged: what the document shows inside the selection.
void copy_merged(MainWindow& window);
// The whole image of that document as it shows, without its selection.
void copy_document_image_to_clipboard(MainWindow& window, std::int64_t session_id);
// Edit > Paste and Paste in Place with a document: true when the payload or
// the system clipboard's image was pasted, or refused with a status message.
bool paste_clipboard_content(MainWindow& window, bool in_place);

}  // namespace velmor::ui
