#pragma once

// The two classic size changes of a whole document. Image size resamples
// every layer, mask and channel to new pixel dimensions. Canvas size moves
// the canvas edges: the canvas becomes a frame given in old document
// coordinates (or placed by an anchor), layers keep their pixels where they
// were relative to the image, new area of the background layer is filled,
// and the background stays a background only while it still qualifies.
// Text and smart-object placements, vector content, artboards and document
// paths follow every change.
//
// One thread edits a document at a time; the pixel work fans out into row
// bands itself. Sizes below 1 and empty frames are silent no-ops (callers
// check and report).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/edit/edit_target.h"
#include "core/edit/resample.h"
#include "core/model/document.h"
#include "core/model/rect.h"

namespace velmor {

// The point of the old canvas that stays fixed when the canvas size changes.
enum class CanvasAnchor : std::int32_t {
    top_left = 0,
    top = 1,
    top_right = 2,
    left = 3,
    center = 4,
    right = 5,
    bottom_left = 6,
    bottom = 7,
    bottom_right = 8,
};

// "topLeft", "top", "topRight", "left", "center", "right", "bottomLeft",
// "bottom", "bottomRight"; values outside the nine read as "center".
[[nodiscard]] std::string_view canvas_anchor_token(CanvasAnchor anchor) noexcept;
[[nodiscard]] std::optional<CanvasAnchor> canvas_anchor_from_token(std::string_view token) noexcept;

// The new canvas as a rectangle in old coordinates: the frame's left edge is
// 0, −(dw / 2) or −dw for the left, middle and right anchors (dw the width
// change, the half truncated toward zero), its top edge likewise.
[[nodiscard]] Rect canvas_resize_frame(Rect old_canvas, CanvasAnchor anchor, int width, int height) noexcept;

// resize_canvas_to_frame with the anchor's frame and no release name.
void resize_canvas_and_layers(Document& document, int width, int height, CanvasAnchor anchor, EditColor fill,
                              bool clip);

// Makes the frame the canvas: every layer, mask, channel, text and
// smart-object placement moves by minus the frame's origin. With `clip`
// pixel layers become exactly canvas-sized. Without it, a frame that cuts
// into the old canvas releases the background layer (renamed
// `background_name` unless empty); otherwise the background's new area is
// filled with an opaque `fill`, and it is released afterwards when it no
// longer qualifies. New area of spot channels is 255, of alpha channels 0.
// False, changing nothing, for an empty frame.
bool resize_canvas_to_frame(Document& document, Rect frame, EditColor fill, bool clip,
                            std::string_view background_name);

// Resamples the document to width × height with the method (automatic
// resolved from the change of area); bounds and masks scale with it, mask
// feathers by the mean factor, stroke widths of vector content likewise. An
// empty canvas becomes a canvas resize at the old origin. With `cancel`, a
// request seen between layers stops the work and answers false, leaving
// the document partly resized (callers work on a copy).
bool resize_image_and_layers(Document& document, int width, int height, ResampleMethod method,
                             const std::atomic<bool>* cancel = nullptr);

// Removes the layers lying wholly outside the rectangle (a group whose
// children all do, as one); empty groups and layers with empty bounds stay.
// Answers how many removals succeeded.
int remove_layers_outside_canvas(Document& document, Rect rect);
int remove_layers_outside_canvas(Document& document);

}  // namespace velmor
