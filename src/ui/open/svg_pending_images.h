#pragma once

// The images an SVG import leaves embedded in layer metadata, decoded into the
// layers' pixels once the document is read. Any thread.

#include <QList>
#include <QString>

#include <vector>

namespace velmor {
class Layer;
}  // namespace velmor

namespace velmor::ui {

// The metadata key under which the SVG reader leaves an embedded image as a data URL.
inline constexpr const char* kSvgPendingImageKey = "velmor.svg.pending_image";

// Decodes the embedded images the SVG reader left pending in these layers and
// their descendants (children first) into their pixels, stretched to each
// layer's bounds. The key is removed whether or not the image decodes; each
// image that does not decode leaves its layer as it was and appends
// "An embedded SVG image could not be decoded (layer %1)". Embedded SVG
// pictures are decoded with every outside reference taken out.
void decode_pending_svg_images(std::vector<Layer>& layers, QList<QString>& warnings);

}  // namespace velmor::ui
