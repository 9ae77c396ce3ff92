/*
 * Keeps the process-wide list of text recognition engines, along with the small geometry, pixel
 * and cancellation helpers that engines share. All registry state sits in one object behind one
 * mutex. engines() settles which source answers: a testing replacement, the fake engine, or the
 * platform list followed by the providers. The fake and platform lookups happen once and are kept,
 * while provider functions are copied out and called after unlocking. find_engine() goes through
 * engines(), so it follows the same precedence.
 */
#include "ocr/recognition.h"

#include <algorithm>
#include <mutex>

#include "ocr/fake_engine.h"

namespace velmor::ocr {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<EngineProvider> providers;
    EngineProvider testing_engines;
    bool platform_loaded = false;
    EngineList platform;
    bool fake_looked_up = false;
    std::shared_ptr<Engine> fake;
};

Registry& registry() {
    // Built on first use, so a provider can be added during static initialisation of another
    // source file.
    static Registry instance;
    return instance;
}

}  // namespace

std::string Result::text() const {
    std::string out;
    for (const Line& line : lines) {
        // Tests the gathered text, not the line's position: the lines "", "a", "", "b" give
        // "a\n\nb", with no leading newline.
        if (!out.empty()) {
            out += '\n';
        }
        out += line.text;
    }
    return out;
}

ImageView BgraImage::view() const {
    return ImageView{pixels.data(), width, height, static_cast<std::int64_t>(width) * 4, PixelLayout::bgra8};
}

RecognitionCancelled::RecognitionCancelled() : std::runtime_error("text recognition was cancelled") {}

int channel_count(PixelLayout layout) noexcept {
    switch (layout) {
        case PixelLayout::gray8:
            return 1;
        case PixelLayout::rgb8:
            return 3;
        default:
            return 4;
    }
}

Quad quad_from_box(const Box& box) noexcept {
    return {Point{box.x, box.y}, Point{box.x + box.width, box.y}, Point{box.x + box.width, box.y + box.height},
            Point{box.x, box.y + box.height}};
}

Box box_from_quad(const Quad& quad) noexcept {
    double left = quad[0].x;
    double right = quad[0].x;
    double top = quad[0].y;
    double bottom = quad[0].y;
    for (const Point& point : quad) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    return Box{left, top, right - left, bottom - top};
}

void throw_if_cancelled(const Cancel* cancel) {
    if (cancel != nullptr && cancel->is_set()) {
        throw RecognitionCancelled();
    }
}

EngineList engines() {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    if (r.testing_engines) {
        // Copied so the call can run unlocked; a replacement that itself calls into the registry
        // would otherwise block on the mutex.
        const EngineProvider replacement = r.testing_engines;
        lock.unlock();
        return replacement();
    }
    if (!r.fake_looked_up) {
        r.fake_looked_up = true;
        if (std::optional<FakeEngineConfig> config = fake_engine_config_from_environment()) {
            r.fake = make_fake_engine(std::move(*config));
        }
    }
    if (r.fake) {
        return {r.fake};
    }
    if (!r.platform_loaded) {
        r.platform_loaded = true;
        r.platform = detail::platform_engines();
    }
    EngineList result = r.platform;
    // A snapshot: providers added while these run first appear in the next call.
    const std::vector<EngineProvider> providers = r.providers;
    lock.unlock();
    for (const EngineProvider& provider : providers) {
        EngineList more = provider();
        result.insert(result.end(), more.begin(), more.end());
    }
    return result;
}

std::shared_ptr<Engine> find_engine(std::string_view id) {
    for (const std::shared_ptr<Engine>& engine : engines()) {
        if (engine && engine->id() == id) {
            return engine;
        }
    }
    return {};
}

void add_engine_provider(EngineProvider provider) {
    if (!provider) {
        return;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.providers.push_back(std::move(provider));
}

void set_engines_for_testing(EngineProvider replacement) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.testing_engines = std::move(replacement);
}

}  // namespace velmor::ocr
