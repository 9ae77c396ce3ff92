/*
 * Hands segmentation and subject matte runs to whichever service is installed and throws a fixed
 * reason when there is none; the watermark and text recognition entry points just throw. A
 * selection goes from an image or a crop of it to an embedding, then from a prompt to a mask in
 * the encoded frame's pixels, which is shifted back to document pixels. Shared state sits in
 * function-local statics: one mutex guards the two model folders, another the two services, and
 * the two switches are atomics. Locks are held just long enough to copy or swap a value, so a
 * model run or a disk test happens outside them.
 */
#include "ai/inference.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>
#include <utility>

namespace velmor::ai {

namespace {

constexpr const char* kSegmentationReason = "this build of Velmor does not include automatic selection";
constexpr const char* kTrustMarkReason = "this build of Velmor cannot run the watermark models";
constexpr const char* kOcrReason = "this build of Velmor cannot run the text recognition models";

// Guards both folder paths below, the shipped and the downloaded one.
std::mutex& model_directory_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path& model_directory_storage() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path& downloaded_model_directory_storage() {
    static std::filesystem::path folder;
    return folder;
}

// Starts switched on. It is independent of the folder paths, so an atomic is enough and readers
// take no lock.
std::atomic<bool>& high_quality_enabled_storage() {
    static std::atomic<bool> enabled{true};
    return enabled;
}

// Guards the segmentation service and the subject matte service alike.
std::mutex& service_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SegmentationService>& installed_service() {
    static std::shared_ptr<SegmentationService> service;
    return service;
}

// Returns a counted copy, so a run that has begun keeps its service alive even when another thread
// installs a different one meanwhile.
std::shared_ptr<SegmentationService> current_service() {
    const std::lock_guard lock(service_mutex());
    return installed_service();
}

// Being noreturn lets subject_matte end with this call and no return statement.
[[noreturn]] void throw_unavailable() { throw std::runtime_error(kSegmentationReason); }

// The error_code overload turns a missing path or a failed lookup into false instead of a
// filesystem_error.
bool regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// The flag is set before the hook is read, while attach stores the hook before it reads the flag.
// Whichever side takes the lock second therefore sees the other's write, and a cancel that races
// with attach is not lost. Both sides may see each other, so a hook must tolerate being called
// twice.
void InferenceCancel::request() {
    cancel_requested_.store(true);
    std::function<void()> hook;
    {
        const std::lock_guard lock(mutex_);
        hook = hook_;
    }
    // Calling the copy after the lock is released lets the hook call attach or detach itself
    // without deadlocking on the mutex.
    if (hook) {
        hook();
    }
}

// The hook is copied into the member, not moved, because the parameter is still needed for the
// call after the lock.
void InferenceCancel::attach(std::function<void()> hook) {
    {
        const std::lock_guard lock(mutex_);
        hook_ = hook;
    }
    if (cancel_requested_.load() && hook) {
        hook();
    }
}

// Does not wait for a request that has already copied the hook; that call may still be running
// when this returns, so what the hook captures must live long enough for it.
void InferenceCancel::detach() {
    const std::lock_guard lock(mutex_);
    hook_ = nullptr;
}

InferenceCancelled::InferenceCancelled() : std::runtime_error("automatic selection was cancelled") {}

InferenceOutOfMemory::InferenceOutOfMemory() : std::runtime_error("automatic selection ran out of memory") {}

// Casting pointers gives null on a mismatch, where casting references would throw out of a
// noexcept function.
bool is_out_of_memory(const std::exception& error) noexcept {
    return dynamic_cast<const InferenceOutOfMemory*>(&error) != nullptr ||
           dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

bool is_out_of_memory_message(std::string_view text) noexcept {
    std::string lower(text.size(), '\0');
    // Passing a negative char to tolower is undefined, hence the step through unsigned char for
    // bytes above 127.
    std::transform(text.begin(), text.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // The phrases must stay in lower case, since they are searched for in the lowered copy: "Out
    // of memory" is found as "out of memory".
    for (const std::string_view phrase :
         {"bad allocation", "bad_alloc", "failed to allocate memory", "out of memory"}) {
        if (lower.find(phrase) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void set_model_directory(const std::filesystem::path& folder) {
    const std::lock_guard lock(model_directory_mutex());
    model_directory_storage() = folder;
}

std::filesystem::path model_directory() {
    const std::lock_guard lock(model_directory_mutex());
    return model_directory_storage();
}

void set_downloaded_model_directory(const std::filesystem::path& folder) {
    const std::lock_guard lock(model_directory_mutex());
    downloaded_model_directory_storage() = folder;
}

std::filesystem::path downloaded_model_directory() {
    const std::lock_guard lock(model_directory_mutex());
    return downloaded_model_directory_storage();
}

std::filesystem::path high_quality_model_path(const char* file_name) {
    const std::filesystem::path downloaded = downloaded_model_directory();
    // An empty folder is skipped because joining it with the name would give a bare relative path,
    // tested against the working directory.
    if (!downloaded.empty()) {
        std::filesystem::path candidate = downloaded / file_name;
        if (regular_file(candidate)) {
            return candidate;
        }
    }
    return model_directory() / file_name;
}

// Encoder and decoder are looked up separately, so one may come from the downloaded folder and the
// other from the shipped one.
bool high_quality_model_available() {
    return regular_file(high_quality_model_path(kHighQualityEncoderFile)) &&
           regular_file(high_quality_model_path(kHighQualityDecoderFile));
}

void set_high_quality_model_enabled(bool enabled) noexcept { high_quality_enabled_storage().store(enabled); }

bool high_quality_model_enabled() noexcept { return high_quality_enabled_storage().load(); }

// With the switch off the file tests are short-circuited and the disk is not touched.
SamModel active_sam_model() {
    return high_quality_model_enabled() && high_quality_model_available() ? SamModel::high_quality
                                                                          : SamModel::standard;
}

bool segmentation_available() { return current_service() != nullptr; }

std::string segmentation_unavailable_reason() { return kSegmentationReason; }

namespace {

SubjectMatteService& installed_subject_service() {
    static SubjectMatteService service;
    return service;
}

// Copies the function under the lock, so the caller can run it unlocked while another thread
// replaces it.
SubjectMatteService current_subject_service() {
    const std::lock_guard lock(service_mutex());
    return installed_subject_service();
}

}  // namespace

bool subject_selection_available() { return static_cast<bool>(current_subject_service()); }

bool trustmark_runtime_available() noexcept { return false; }

bool trustmark_models_available() noexcept { return false; }

std::string trustmark_unavailable_reason() { return kTrustMarkReason; }

namespace {

std::atomic<bool>& ocr_runtime_present_storage() {
    static std::atomic<bool> present{false};
    return present;
}

}  // namespace

bool ocr_models_supported() noexcept { return ocr_runtime_present_storage().load(); }

std::string ocr_runtime_unavailable_reason() {
    return ocr_runtime_present_storage().load() ? std::string() : std::string(kOcrReason);
}

// The exchange stores the new answer and fetches the old one in a single atomic step.
bool set_ocr_runtime_present_for_testing(bool present) noexcept { return ocr_runtime_present_storage().exchange(present); }

int model_download_permille() noexcept { return -1; }

std::shared_ptr<SamEmbedding> encode_frame(const PixelBuffer& rgba, InferenceCancel* cancel) {
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    std::shared_ptr<SamEmbedding> embedding = service->encode_frame(rgba, cancel);
    // The transform is set here from the frame's size, replacing what the service put there. The
    // service must return a non-null embedding.
    embedding->transform = sam_transform(rgba.width(), rgba.height());
    return embedding;
}

AiMask decode_prompt(const SamEmbedding& embedding, const SamDecoderPrompt& prompt) {
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    return service->decode_prompt(embedding, prompt);
}

AiMask subject_matte(const PixelBuffer& rgba, InferenceCancel* cancel) {
    if (const SubjectMatteService service = current_subject_service()) {
        return service(rgba, cancel);
    }
    throw_unavailable();
}

std::array<float, 100> trustmark_decode_logits(TrustMarkVariant /*variant*/, const std::vector<float>& /*input*/,
                                               InferenceCancel* /*cancel*/) {
    throw std::runtime_error(kTrustMarkReason);
}

std::vector<float> trustmark_encode_q(const std::vector<float>& /*cover*/, const std::vector<float>& /*bits*/,
                                      InferenceCancel* /*cancel*/) {
    throw std::runtime_error(kTrustMarkReason);
}

OcrOutput run_ocr_model(std::string_view /*file_name*/, const std::vector<float>& /*input*/,
                        const std::array<std::int64_t, 4>& /*shape*/) {
    throw std::runtime_error(kOcrReason);
}

std::filesystem::path ocr_model_path(std::string_view /*file_name*/) { return {}; }

std::shared_ptr<SamEmbedding> sam_encode(const PixelBuffer& rgba, InferenceCancel* cancel) {
    return encode_frame(rgba, cancel);
}

std::shared_ptr<SamEmbedding> sam_encode_region(const PixelBuffer& rgba, Rect region, InferenceCancel* cancel) {
    const PixelBuffer crop = crop_rgba(rgba, region);
    std::shared_ptr<SamEmbedding> embedding = encode_frame(crop, cancel);
    // These lines must follow encode_frame, which has just replaced the whole transform with one
    // for the crop alone. The origin is the region's corner clamped to the image: x = -20 gives 0,
    // and x = 900 in an image 800 wide gives 800.
    embedding->transform.origin_x = region.x < 0 ? 0 : std::min(region.x, rgba.width());
    embedding->transform.origin_y = region.y < 0 ? 0 : std::min(region.y, rgba.height());
    return embedding;
}

// The mask comes back in the encoded frame's pixels and is moved by the stored origin: with an
// origin of (100, 50), mask pixel (3, 4) lands on document pixel (103, 54). For a whole-image
// embedding the same code applies with that embedding's own origin.
AiMask sam_select_point(const SamEmbedding& embedding, double x, double y) {
    const SamTransform& transform = embedding.transform;
    return translated_mask(decode_prompt(embedding, sam_point_prompt(transform, x, y)), transform.origin_x,
                           transform.origin_y);
}

AiMask sam_select_box(const SamEmbedding& embedding, Rect box) {
    const SamTransform& transform = embedding.transform;
    const AiMask mask = translated_mask(decode_prompt(embedding, sam_box_prompt(transform, box)), transform.origin_x,
                                        transform.origin_y);
    // Clipping comes after the move because the box is in document pixels, as the moved mask is.
    return clip_mask_to_rect(mask, box);
}

// No model is kept loaded here, so the release functions have nothing to drop and can be called
// repeatedly.
void release_models() noexcept {}
void release_subject_model() noexcept {}
void release_high_quality_model() noexcept {}
void release_trustmark_models() noexcept {}
void release_ocr_models() noexcept {}

std::shared_ptr<SegmentationService> install_segmentation_service_for_testing(
    std::shared_ptr<SegmentationService> service) {
    const std::lock_guard lock(service_mutex());
    // After the swap the parameter holds the previous service. Returning it means its last
    // reference is not dropped under the lock, where a destructor that asks for the current
    // service would deadlock.
    std::swap(installed_service(), service);
    return service;
}

SubjectMatteService install_subject_matte_service_for_testing(SubjectMatteService service) {
    const std::lock_guard lock(service_mutex());
    std::swap(installed_subject_service(), service);
    return service;
}

}  // namespace velmor::ai
