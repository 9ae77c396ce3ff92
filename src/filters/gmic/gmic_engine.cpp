// The only translation unit that includes the interpreter's header: it must not
// follow CImg.h, whose image class it declares in its own reduced form.
#include <gmic.h>

#include "filters/gmic/gmic_engine.h"

#include "filters/gmic/gmic_confinement_p.h"

#include "core/process/memory_pages.h"
#include "core/process/parallel_rows.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace velmor::gmic {

namespace {

using InterpreterImages = cimg_library::CImgList<float>;
using InterpreterNames = cimg_library::CImgList<char>;

constexpr std::size_t kRunStackBytes = 32u * 1024u * 1024u;
constexpr auto kWatchPeriod = std::chrono::milliseconds(15);
// Set before every command line. Data files and updates are never fetched, so
// results never depend on the network. The data folder is one that can hold
// nothing: the library's own would make one in the home (through a shell)
// and read the user's files from it. Outputs go back onto their input layers,
// the rest becoming new layers: G'MIC's in-place output mode, which filters
// written for its plug-in host read from "_output_mode".
constexpr const char* kRunSettings = "network -1 _path_cache=/dev/null/ _output_mode=0";

void install_standard_library(const std::string& text) {
    static std::mutex mutex;
    static std::string installed;
    static bool any_installed = false;
    const std::lock_guard lock(mutex);
    if (any_installed && installed == text && ::gmic::stdlib._data != nullptr && ::gmic::stdlib._data[0] != '\0') {
        return;
    }
    ::gmic::stdlib.assign(static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
    std::memcpy(::gmic::stdlib._data, text.data(), text.size());
    ::gmic::stdlib._data[text.size()] = '\0';
    installed = text;
    any_installed = true;
}

// The interpreter sets the process's numeric locale to "C" whenever one is
// constructed and relies on it while it runs; the locale the program had comes
// back when the last run in progress ends.
class NumericLocaleScope {
public:
    NumericLocaleScope() {
        const std::lock_guard lock(mutex());
        if (active()++ == 0) {
            const char* current = std::setlocale(LC_NUMERIC, nullptr);
            saved() = current != nullptr ? current : "C";
        }
    }
    ~NumericLocaleScope() {
        const std::lock_guard lock(mutex());
        if (--active() == 0) {
            std::setlocale(LC_NUMERIC, saved().c_str());
        }
    }
    NumericLocaleScope(const NumericLocaleScope&) = delete;
    NumericLocaleScope& operator=(const NumericLocaleScope&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static int& active() {
        static int count = 0;
        return count;
    }
    static std::string& saved() {
        static std::string locale;
        return locale;
    }
};

struct Watcher {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;

    Watcher() = default;
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() { finish(); }

    // Calls `look` every `period` until finish(), which wakes it at once
    // rather than after the rest of a period.
    template <class Look>
    void watch(std::chrono::milliseconds period, Look look) {
        std::unique_lock lock(mutex);
        while (!stop) {
            look();
            wake.wait_for(lock, period, [this] { return stop; });
        }
    }

    void finish() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

void* run_trampoline(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return nullptr;
}

// Runs the work on a thread of its own with a 32 MiB stack, or with the
// default stack when that size is refused; false when no thread could be made.
// The run confines its thread for good, so it never runs on the caller's.
bool run_on_own_thread(std::function<void()>& work) {
    for (const bool large : {true, false}) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) {
            return false;
        }
        pthread_t thread;
        const bool started = (!large || pthread_attr_setstacksize(&attributes, kRunStackBytes) == 0) &&
                             pthread_create(&thread, &attributes, &run_trampoline, &work) == 0;
        pthread_attr_destroy(&attributes);
        if (started) {
            pthread_join(thread, nullptr);
            return true;
        }
    }
    return false;
}

std::int32_t checked_size(unsigned int size) {
    if (size > static_cast<unsigned int>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("A G'MIC output image is too large.");
    }
    return static_cast<std::int32_t>(size);
}

// Copies `count` floats in pieces on the worker pool, so that large images
// are copied (and their fresh pages first touched) by every worker at once.
void copy_samples(float* to, const float* from, std::size_t count) {
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    const std::size_t pieces = (count + kPiece - 1) / kPiece;
    if (pieces > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        std::memcpy(to, from, count * sizeof(float));
        return;
    }
    velmor::parallel_for_row_bands(static_cast<int>(pieces), 16, 4, [&](int begin, int end) {
        const std::size_t first = static_cast<std::size_t>(begin) * kPiece;
        const std::size_t last = std::min(count, static_cast<std::size_t>(end) * kPiece);
        std::memcpy(to + first, from + first, (last - first) * sizeof(float));
    });
}

void to_interpreter(const std::vector<Image>& images, InterpreterImages& list, InterpreterNames& names) {
    list.assign(static_cast<unsigned int>(images.size()));
    names.assign(static_cast<unsigned int>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        const auto samples = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                             static_cast<std::size_t>(image.channels);
        if (image.width < 0 || image.height < 0 || image.channels < 0 || image.pixels.size() != samples) {
            throw std::invalid_argument("A G'MIC input image does not hold width x height x channels samples.");
        }
        auto& target = list[static_cast<unsigned int>(i)];
        target.assign(static_cast<unsigned int>(image.width), static_cast<unsigned int>(image.height), 1,
                      static_cast<unsigned int>(image.channels));
        if (samples != 0) {
            take_pages_now(target._data, samples * sizeof(float));
            copy_samples(target._data, image.pixels.data(), samples);
        }
        auto& name = names[static_cast<unsigned int>(i)];
        name.assign(static_cast<unsigned int>(image.name.size() + 1), 1, 1, 1);
        std::memcpy(name._data, image.name.data(), image.name.size());
        name._data[image.name.size()] = '\0';
    }
}

// The interpreter's list as images, first depth slice of each. An output
// image takes over the storage of the input image at its place when their
// sample counts agree, so a filter that keeps its sizes allocates nothing
// here. Everything that can throw happens before the first input changes.
std::vector<Image> from_interpreter(const InterpreterImages& list, const InterpreterNames& names,
                                    std::vector<Image>& inputs) {
    std::vector<Image> out(list._width);
    for (unsigned int i = 0; i < list._width; ++i) {
        const auto& source = list[i];
        Image& image = out[i];
        image.width = checked_size(source._width);
        image.height = checked_size(source._height);
        image.channels = checked_size(source._spectrum);
        if (source._data == nullptr || source._depth == 0) {
            image.channels = source._data == nullptr ? 0 : image.channels;
            image.width = source._data == nullptr ? 0 : image.width;
            image.height = source._data == nullptr ? 0 : image.height;
        }
        if (i < names._width && names[i]._data != nullptr) {
            const auto& name = names[i];
            const std::size_t capacity =
                static_cast<std::size_t>(name._width) * name._height * name._depth * name._spectrum;
            image.name.assign(name._data, strnlen(name._data, capacity));
        }
    }
    std::vector<bool> reused(list._width, false);
    for (unsigned int i = 0; i < list._width; ++i) {
        const auto& source = list[i];
        if (source._data == nullptr || source._depth == 0) {
            continue;
        }
        const std::size_t samples = static_cast<std::size_t>(source._width) * source._height * source._spectrum;
        reused[i] = i < inputs.size() && inputs[i].pixels.size() == samples;
        if (!reused[i]) {
            // Appended plane by plane: each sample is written once, never zeroed first.
            std::vector<float>& pixels = out[i].pixels;
            pixels.reserve(samples);
            take_pages_now(pixels.data(), samples * sizeof(float));
            const std::size_t plane = static_cast<std::size_t>(source._width) * source._height;
            for (unsigned int c = 0; c < source._spectrum; ++c) {
                const float* first = source._data + c * plane * source._depth;
                pixels.insert(pixels.end(), first, first + plane);
            }
        }
    }
    for (unsigned int i = 0; i < list._width; ++i) {
        if (!reused[i]) {
            continue;
        }
        const auto& source = list[i];
        std::vector<float> pixels = std::move(inputs[i].pixels);
        const std::size_t plane = static_cast<std::size_t>(source._width) * source._height;
        if (source._depth == 1) {
            copy_samples(pixels.data(), source._data, pixels.size());
        } else {
            for (unsigned int c = 0; c < source._spectrum; ++c) {
                copy_samples(pixels.data() + c * plane, source._data + c * plane * source._depth, plane);
            }
        }
        out[i].pixels = std::move(pixels);
    }
    return out;
}

}  // namespace

bool engine_available() noexcept {
    return true;
}

std::string engine_version() {
    return std::to_string(gmic_version / 100) + "." + std::to_string(gmic_version / 10 % 10) + "." +
           std::to_string(gmic_version % 10);
}

Image make_image(std::int32_t width, std::int32_t height, std::int32_t channels, float fill) {
    std::int64_t count = 0;
    if (width < 0 || height < 0 || channels < 0 ||
        __builtin_mul_overflow(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), &count) ||
        __builtin_mul_overflow(count, static_cast<std::int64_t>(channels), &count) ||
        static_cast<std::uint64_t>(count) > std::vector<float>().max_size()) {
        throw std::length_error("The G'MIC image size is negative or too large.");
    }
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(static_cast<std::size_t>(count), fill);
    return image;
}

Engine::Engine(std::string standard_library) : standard_library_(std::move(standard_library)) {}

RunResult Engine::run(const std::string& command_line, std::vector<Image>& images, RunControl* control) const {
    RunResult result;
    install_standard_library(standard_library_);
    // The interpreter polls these through plain pointers; every access of
    // ours is atomic, since the watcher thread and the run share them.
    alignas(std::atomic_ref<bool>::required_alignment) bool abort = false;
    alignas(std::atomic_ref<float>::required_alignment) float progress = -1.0f;
    const auto aborted = [&abort] { return std::atomic_ref<bool>(abort).load(std::memory_order_relaxed); };
    const auto current_progress = [&progress] {
        return std::atomic_ref<float>(progress).load(std::memory_order_relaxed);
    };

    Watcher watcher;
    if (control != nullptr) {
        try {
            watcher.thread = std::thread([&watcher, control, &abort, &current_progress] {
                watcher.watch(kWatchPeriod, [&] {
                    if (control->cancel) {
                        std::atomic_ref<bool>(abort).store(true, std::memory_order_relaxed);
                    }
                    control->progress = current_progress();
                });
            });
        } catch (const std::system_error& error) {
            throw std::system_error(error.code(), "thread constructor failed");
        }
    }

    std::function<void()> work = [&] {
        try {
            InterpreterImages list;
            InterpreterNames names;
            to_interpreter(images, list, names);
            if (std::string refused = detail::confine_this_thread(); !refused.empty()) {
                result.error = std::move(refused);
                return;
            }
            ::gmic interpreter("", nullptr, true, &progress, &abort, 0.0f);
            interpreter.run(kRunSettings, list, names, &progress, &abort);
            interpreter.run(command_line.c_str(), list, names, &progress, &abort);
            // The interpreter may end quietly on an abort, with its list half done.
            if (aborted()) {
                result.error = "The G'MIC command was cancelled.";
                return;
            }
            std::vector<Image> output = from_interpreter(list, names, images);
            images = std::move(output);
            if (interpreter.status._data != nullptr && interpreter.status._data[0] != '\0') {
                result.status = interpreter.status._data;
            }
            result.ok = true;
        } catch (const gmic_exception& error) {
            result.error = error.what();
        } catch (const std::exception& error) {
            result.error = error.what();
        } catch (...) {
            result.error = "Unknown G'MIC failure.";
        }
    };
    {
        const NumericLocaleScope locale;
        if (!run_on_own_thread(work)) {
            result.error = "The G'MIC run could not start its thread.";
        }
    }

    if (control != nullptr) {
        control->progress = current_progress();
    }
    result.cancelled = aborted();
    if (result.cancelled) {
        result.ok = false;
    }
    watcher.finish();
    return result;
}

}  // namespace velmor::gmic
