#include "ai/segmentation.h"

#include <algorithm>
#include <new>
#include <utility>

namespace velmor::ai {

namespace {

std::mutex& service_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SegmentationService>& installed_service() {
    static std::shared_ptr<SegmentationService> service;
    return service;
}

std::shared_ptr<SegmentationService> current_service() {
    const std::lock_guard lock(service_mutex());
    return installed_service();
}

[[noreturn]] void throw_unavailable() {
    throw std::runtime_error("this build of Velmor does not include automatic selection");
}

void check_rgba(const PixelBuffer& rgba) {
    if (rgba.format() != PixelFormat::rgba8() || rgba.width() <= 0 || rgba.height() <= 0) {
        throw std::invalid_argument("automatic selection: the image must be 8-bit RGBA pixels");
    }
}

}  // namespace

void InferenceCancel::request() {
    std::function<void()> hook;
    {
        const std::lock_guard lock(mutex_);
        requested_ = true;
        hook = hook_;
    }
    if (hook) {
        hook();
    }
}

bool InferenceCancel::requested() const {
    const std::lock_guard lock(mutex_);
    return requested_;
}

void InferenceCancel::attach(std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

bool is_out_of_memory(const std::exception& error) noexcept {
    return dynamic_cast<const InferenceOutOfMemory*>(&error) != nullptr ||
           dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
}

bool segmentation_available() { return current_service() != nullptr; }

int active_sam_model() { return 0; }

int model_download_permille() { return -1; }

std::shared_ptr<const SamEmbedding> sam_encode(const PixelBuffer& rgba, InferenceCancel* cancel) {
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    check_rgba(rgba);
    return service->encode(rgba, Rect::from_size(rgba.width(), rgba.height()), cancel);
}

std::shared_ptr<const SamEmbedding> sam_encode_region(const PixelBuffer& rgba, Rect region, InferenceCancel* cancel) {
    const Rect inside = intersect_rect(region, Rect::from_size(rgba.width(), rgba.height()));
    if (inside.empty()) {
        throw std::invalid_argument("automatic selection: the region is outside the image");
    }
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    check_rgba(rgba);
    return service->encode(rgba, inside, cancel);
}

AiMask sam_select_point(const SamEmbedding& embedding, double x, double y) {
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    return service->select_point(embedding, x, y);
}

AiMask sam_select_box(const SamEmbedding& embedding, Rect box) {
    const std::shared_ptr<SegmentationService> service = current_service();
    if (service == nullptr) {
        throw_unavailable();
    }
    return service->select_box(embedding, box);
}

std::optional<Rect> sam_box_region(Rect box, int image_width, int image_height) {
    if (box.empty() || image_width <= 0 || image_height <= 0) {
        return std::nullopt;
    }
    const long long longer = std::max(box.width, box.height);
    const long long m = std::max<long long>(longer * 15 / 100, 64);
    long long left = box.x - m;
    long long top = box.y - m;
    long long right = static_cast<long long>(box.x) + box.width + m;
    long long bottom = static_cast<long long>(box.y) + box.height + m;
    const auto widen = [](long long& lo, long long& hi) {
        const long long side = hi - lo;
        if (side < 384) {
            const long long grow = 384 - side;
            lo -= grow / 2;
            hi += grow - grow / 2;
        }
    };
    widen(left, right);
    widen(top, bottom);
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(image_width));
    bottom = std::min(bottom, static_cast<long long>(image_height));
    if (left >= right || top >= bottom) {
        return std::nullopt;
    }
    const long long area = (right - left) * (bottom - top);
    const long long image_area = static_cast<long long>(image_width) * image_height;
    if (area * 10 >= image_area * 8) {
        return std::nullopt;
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

std::shared_ptr<SegmentationService> install_segmentation_service_for_testing(
    std::shared_ptr<SegmentationService> service) {
    const std::lock_guard lock(service_mutex());
    std::swap(installed_service(), service);
    return service;
}

}  // namespace velmor::ai
