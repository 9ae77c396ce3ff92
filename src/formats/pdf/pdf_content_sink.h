#pragma once

// The receiver of interpreted PDF page content. The interpreter does not
// draw: it keeps the graphics state and reports each visible result as one
// call here, in drawing order. Records passed by reference live only for the
// call; a sink copies what it keeps. Shadings are shared and may be kept.
// Groups and soft masks arrive in balanced, properly nested pairs.

#include "core/color/blend_mode.h"
#include "core/vector/vector_path.h"
#include "formats/affine.h"
#include "formats/pdf/pdf_object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmor::pdf {

struct PaintedPath;
struct TextRun;
struct UnmappedTextSpan;
struct PlacedImage;
struct ResolvedShading;

// How one interpreter run is set up.
struct ContentOptions {
    formats::Affine base_transform;  // content space to device space; also the pattern space
    int max_form_depth = 12;         // the deepest form nesting still executed
    std::uint64_t max_items = 200000;  // drawing events after which the run stops
    bool decode_images = true;         // image XObjects to pixels; inline images always
    // The text of spans whose font has no Unicode mapping; may be empty.
    std::function<std::string(const UnmappedTextSpan&)> unmapped_text;
};

// The compositing of one transparency group where it is drawn.
struct GroupStyle {
    BlendMode blend_mode = BlendMode::normal;
    double opacity = 1;  // the fill alpha in force
    bool isolated = false;
    bool soft_masked = false;
};

// A soft mask from an ExtGState /SMask dictionary.
struct SoftMask {
    bool luminosity = true;   // false for /S /Alpha
    Object group;             // the /G form XObject
    formats::Affine matrix;   // the group's form space to device space
    double backdrop = 0;      // the luminance of /BC for a luminosity mask
    bool has_transfer = false;  // a /TR other than Identity; the function is not kept
};

class ContentSink {
public:
    virtual ~ContentSink() = default;

    virtual void on_soft_mask_begin(const SoftMask& /*mask*/) {}
    virtual void on_soft_mask_end() {}
    virtual void on_group_begin(const GroupStyle& /*style*/) {}
    virtual void on_group_end() {}
    virtual void on_path(const PaintedPath& path) = 0;
    virtual void on_text(const TextRun& run) = 0;
    // Runs drawn with an invisible text rendering mode.
    virtual void on_hidden_text(const TextRun& /*run*/) {}
    virtual void on_image(const PlacedImage& image) = 0;
    // The shading is empty when it could not be resolved; the clip is empty
    // when none is in force.
    virtual void on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) = 0;
    virtual void on_notice(const std::string& notice) = 0;
};

}  // namespace velmor::pdf
