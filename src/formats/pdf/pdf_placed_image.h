#pragma once

// An image drawn on a PDF page as the content interpreter reports it:
// decoded to 8-bit RGBA rows (top row first, straight alpha, masks applied),
// or still encoded by its image codec.

#include "core/color/blend_mode.h"
#include "core/vector/vector_path.h"
#include "formats/affine.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_painted_path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor::pdf {

struct PlacedImage {
    formats::Affine matrix;  // the image's unit square to device space
    int width = 0;           // in samples
    int height = 0;
    // 0 when `pixels` holds the image; else the codec (7 DCT, 8 JPX,
    // 9 CCITT fax, 10 JBIG2) whose data `encoded` holds.
    int encoding = 0;
    std::vector<std::uint8_t> encoded;
    std::vector<std::uint8_t> pixels;  // width x height x 4
    Object stream;     // null for inline images
    Object resources;  // in force where drawn; null for inline images
    bool stencil = false;  // an image mask painted with `paint`
    Paint paint;
    double opacity = 1;  // the fill alpha
    BlendMode blend_mode = BlendMode::normal;
    VectorPath clip;  // empty when none
};

struct DecodedImage {
    PlacedImage image;
    std::vector<std::uint8_t> alpha;  // one per pixel; only for an image left encoded
    std::vector<std::string> notices;
};

// One image XObject decoded outside page content, names resolved against
// `resources`. A non-stream gives an empty image.
[[nodiscard]] DecodedImage decode_image_xobject(const File& file, const Object& image, const Object& resources);

}  // namespace velmor::pdf
