#pragma once

// Cropping a document to a rectangle, straight or turned by any angle, and
// turning a whole document by any angle (a turned crop to the bounding box
// of the turned image). A straight crop inside the canvas copies pixels; one
// reaching beyond it extends the background layer with the fill colour; a
// turned crop resamples every layer, mask and channel bilinearly into the
// straightened rectangle. Groups' own masks and bounds follow their
// children; placements, vector content, artboards and paths follow too.
// One thread edits a document at a time.

#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/rect.h"

namespace velmor {

// Crops to the rectangle clipped to the canvas, with opaque white as fill;
// false, changing nothing, when none of it lies on the canvas.
bool crop_document(Document& document, Rect rect);
// Crops to the rectangle, which may reach beyond the canvas; false for an
// empty rectangle.
bool crop_document(Document& document, Rect rect, EditColor fill);
// The rectangle turned by `degrees` about its centre (clockwise on screen)
// is cut out and straightened; below 0.01° the straight crop. False for an
// empty rectangle.
bool crop_document(Document& document, Rect rect, double degrees, EditColor fill);
// Turns the document by the angle clockwise on screen onto a canvas that
// holds all of it; the uncovered corners are transparent on ordinary layers
// and the fill colour on the background. False for an angle that is not
// finite or an empty canvas; true without change below 0.01°.
bool rotate_document_arbitrary(Document& document, double degrees, EditColor fill);

}  // namespace velmor
