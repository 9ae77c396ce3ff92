#pragma once

// The segmentation service automatic selection calls: an image is encoded
// once into an embedding, and each point or box prompt on that embedding
// gives a coverage mask. No segmentation runtime or model is packaged for
// this platform, so `segmentation_available` answers false and every encode
// throws, unless a test has installed a service of its own.
//
// Every function may be called from any thread; embeddings are immutable
// once made and held through shared pointers to const.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::ai {

// An image embedding: the service's own data for the encoded crop.
struct SamEmbedding {
    virtual ~SamEmbedding() = default;
    Rect region{};  // the encoded crop, in image pixels
    int image_width = 0;
    int image_height = 0;
};

// A coverage mask of one byte a pixel placed at rect; an empty rect found nothing.
struct AiMask {
    PixelBuffer coverage;
    Rect rect{};
};

// One inference's shared cancellation token.
class InferenceCancel {
public:
    // Sets the flag and calls the attached hook outside the lock.
    void request();
    [[nodiscard]] bool requested() const;
    void attach(std::function<void()> hook);

private:
    mutable std::mutex mutex_;
    bool requested_ = false;
    std::function<void()> hook_;
};

// Inference ran out of memory.
class InferenceOutOfMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] bool is_out_of_memory(const std::exception& error) noexcept;

[[nodiscard]] bool segmentation_available();
// 1 for the downloaded High Quality model, 0 for the built-in one.
[[nodiscard]] int active_sam_model();
// A running model download in permille, or -1 when none runs.
[[nodiscard]] int model_download_permille();

// Throws std::invalid_argument for pixels that are not 8-bit RGBA and
// std::runtime_error "this build of Velmor does not include automatic
// selection" without a service.
[[nodiscard]] std::shared_ptr<const SamEmbedding> sam_encode(const PixelBuffer& rgba, InferenceCancel* cancel);
// The same for a crop; std::invalid_argument "automatic selection: the
// region is outside the image" when the region misses the image.
[[nodiscard]] std::shared_ptr<const SamEmbedding> sam_encode_region(const PixelBuffer& rgba, Rect region,
                                                                    InferenceCancel* cancel);
// Prompts in document pixels.
[[nodiscard]] AiMask sam_select_point(const SamEmbedding& embedding, double x, double y);
[[nodiscard]] AiMask sam_select_box(const SamEmbedding& embedding, Rect box);
// A crop around a small box worth encoding on its own; none for a box that
// covers much of the image.
[[nodiscard]] std::optional<Rect> sam_box_region(Rect box, int image_width, int image_height);

// What a segmentation runtime provides; tests install a scripted one.
class SegmentationService {
public:
    virtual ~SegmentationService() = default;
    // The crop of the 8-bit RGBA image to encode.
    virtual std::shared_ptr<const SamEmbedding> encode(const PixelBuffer& rgba, Rect region,
                                                       InferenceCancel* cancel) = 0;
    virtual AiMask select_point(const SamEmbedding& embedding, double x, double y) = 0;
    virtual AiMask select_box(const SamEmbedding& embedding, Rect box) = 0;
};

// Installs the service every call goes to (null removes it); the previous one is returned.
std::shared_ptr<SegmentationService> install_segmentation_service_for_testing(
    std::shared_ptr<SegmentationService> service);

}  // namespace velmor::ai
