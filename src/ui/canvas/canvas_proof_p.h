#pragma once

// The soft proof of display images, shared by the proofed-image cache and the
// patching of the render cache's proofed copy.

#include <QImage>

namespace velmor {
class CmykProofTransform;
}

namespace velmor::ui {

// An RGBA8888 copy of the image with every row run through the transform.
[[nodiscard]] QImage proofed_copy(const QImage& image, const CmykProofTransform& transform);

}  // namespace velmor::ui
