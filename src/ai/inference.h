#pragma once

// The one seam between the editor and model inference: the cancellation
// token and failures of model runs, the two model folders and the High
// Quality selection switch, every model feature's availability and reason,
// the entry points that run a model, and the selection functions built on
// them. This build carries no inference runtime: every availability query
// answers false and every entry point throws its feature's reason. A test
// may install a segmentation runtime of its own behind `encode_frame` and
// `decode_prompt`.
//
// Every function may be called from any thread; embeddings are immutable
// once returned.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ai/segmentation.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::ai {

// The cancellation token of one model run, shared between the thread that
// runs it and any thread that may stop it. Never reset.
class InferenceCancel {
public:
    // Sets the flag, then calls the attached hook (outside the lock) on this thread.
    void request();
    // Lock-free, for workers that poll between steps.
    [[nodiscard]] bool requested() const noexcept { return cancel_requested_.load(); }
    // Replaces the hook; when a request came first, calls the new hook once at once.
    void attach(std::function<void()> hook);
    // Drops the hook: a later request calls nothing.
    void detach();

private:
    std::mutex mutex_;
    std::atomic<bool> cancel_requested_{false};
    std::function<void()> hook_;
};

class InferenceCancelled : public std::runtime_error {
public:
    InferenceCancelled();
};

class InferenceOutOfMemory : public std::runtime_error {
public:
    InferenceOutOfMemory();
};

// InferenceOutOfMemory or std::bad_alloc, or a type derived from either.
[[nodiscard]] bool is_out_of_memory(const std::exception& error) noexcept;
// The text holds, ignoring case, "bad allocation", "bad_alloc", "failed to
// allocate memory" or "out of memory".
[[nodiscard]] bool is_out_of_memory_message(std::string_view text) noexcept;

enum class SamModel : std::uint8_t {
    standard = 0,
    high_quality = 1,
};

enum class TrustMarkVariant : std::uint8_t {
    q = 0,
    p = 1,
    c = 2,
};

// One text recognition model output, row-major, outermost size first.
struct OcrOutput {
    std::vector<float> values;
    std::vector<std::int64_t> shape;
};

inline constexpr const char* kHighQualityEncoderFile = "efficientvit_sam_xl0_encoder_fp16.onnx";
inline constexpr const char* kHighQualityDecoderFile = "efficientvit_sam_xl0_decoder_multi_fp16.onnx";

// The shipped and the downloaded model folders; copies in and out under one lock.
void set_model_directory(const std::filesystem::path& folder);
[[nodiscard]] std::filesystem::path model_directory();
void set_downloaded_model_directory(const std::filesystem::path& folder);
[[nodiscard]] std::filesystem::path downloaded_model_directory();

// The downloaded file when it is a regular file there, else the name in the
// shipped folder, untested.
[[nodiscard]] std::filesystem::path high_quality_model_path(const char* file_name);
[[nodiscard]] bool high_quality_model_available();
void set_high_quality_model_enabled(bool enabled) noexcept;
[[nodiscard]] bool high_quality_model_enabled() noexcept;
// Tests the files on every call, so a deletion falls back at once.
[[nodiscard]] SamModel active_sam_model();

[[nodiscard]] bool segmentation_available();
[[nodiscard]] std::string segmentation_unavailable_reason();
[[nodiscard]] bool subject_selection_available();
[[nodiscard]] bool trustmark_runtime_available() noexcept;
[[nodiscard]] bool trustmark_models_available() noexcept;
[[nodiscard]] std::string trustmark_unavailable_reason();
[[nodiscard]] bool ocr_models_supported() noexcept;
// Empty when the runtime is present.
[[nodiscard]] std::string ocr_runtime_unavailable_reason();
// A model download the runtime makes for the current run, 0..1000, or -1.
[[nodiscard]] int model_download_permille() noexcept;

// The entry points. Each throws std::runtime_error with its feature's
// reason in this build, before looking at its arguments.
[[nodiscard]] std::shared_ptr<SamEmbedding> encode_frame(const PixelBuffer& rgba, InferenceCancel* cancel);
// The mask in the encoded frame's own pixels.
[[nodiscard]] AiMask decode_prompt(const SamEmbedding& embedding, const SamDecoderPrompt& prompt);
[[nodiscard]] AiMask subject_matte(const PixelBuffer& rgba, InferenceCancel* cancel);
[[nodiscard]] std::array<float, 100> trustmark_decode_logits(TrustMarkVariant variant, const std::vector<float>& input,
                                                             InferenceCancel* cancel);
[[nodiscard]] std::vector<float> trustmark_encode_q(const std::vector<float>& cover, const std::vector<float>& bits,
                                                    InferenceCancel* cancel);
[[nodiscard]] OcrOutput run_ocr_model(std::string_view file_name, const std::vector<float>& input,
                                      const std::array<std::int64_t, 4>& shape);
// Where the runtime reads the file; empty when nowhere (always, in this build).
[[nodiscard]] std::filesystem::path ocr_model_path(std::string_view file_name);

// Selection in document pixels.
[[nodiscard]] std::shared_ptr<SamEmbedding> sam_encode(const PixelBuffer& rgba, InferenceCancel* cancel);
// Encodes the part of `region` inside the image; throws the
// std::invalid_argument of crop_rgba.
[[nodiscard]] std::shared_ptr<SamEmbedding> sam_encode_region(const PixelBuffer& rgba, Rect region,
                                                              InferenceCancel* cancel);
[[nodiscard]] AiMask sam_select_point(const SamEmbedding& embedding, double x, double y);
// Clipped to the box.
[[nodiscard]] AiMask sam_select_box(const SamEmbedding& embedding, Rect box);

// Drop what the runtime keeps loaded; safe at any time.
void release_models() noexcept;
void release_subject_model() noexcept;
void release_high_quality_model() noexcept;
void release_trustmark_models() noexcept;
void release_ocr_models() noexcept;

// A scripted segmentation runtime for tests: the frame's embedding, and a
// prompt's mask in the frame's own pixels.
class SegmentationService {
public:
    virtual ~SegmentationService() = default;
    virtual std::shared_ptr<SamEmbedding> encode_frame(const PixelBuffer& rgba, InferenceCancel* cancel) = 0;
    virtual AiMask decode_prompt(const SamEmbedding& embedding, const SamDecoderPrompt& prompt) = 0;
};

// Installs the runtime `segmentation_available`, `encode_frame` and
// `decode_prompt` use (null removes it); returns the previous one.
std::shared_ptr<SegmentationService> install_segmentation_service_for_testing(
    std::shared_ptr<SegmentationService> service);

// Installs what `subject_selection_available` and `subject_matte` use for
// tests (empty removes it); returns the previous one.
using SubjectMatteService = std::function<AiMask(const PixelBuffer& rgba, InferenceCancel* cancel)>;
SubjectMatteService install_subject_matte_service_for_testing(SubjectMatteService service);

// Makes `ocr_models_supported` answer as a build with a text recognition
// runtime would (and its reason empty), for the model download's tests;
// the models themselves still cannot run. Returns the previous answer.
bool set_ocr_runtime_present_for_testing(bool present) noexcept;

}  // namespace velmor::ai
