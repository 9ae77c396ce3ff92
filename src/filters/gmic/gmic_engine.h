#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The one place that runs the G'MIC interpreter. A command line runs over a list
// of planar float images on a thread of its own with a 32 MiB stack; a watcher
// thread passes cancel requests in and progress out every 15 ms. Interpreter
// failures come back in RunResult and are never thrown. Every run first turns
// the interpreter's network access off, so no filter downloads anything, and
// points its data folder at one that holds nothing. The kernel confines the
// run's thread (and the threads it starts): whatever the command line asks,
// it starts no program, creates, writes, renames or removes no file and opens
// no connection; a run
// that cannot be confined does not start. While runs are in progress the
// process's numeric locale is "C" (the interpreter sets it); the program's own
// comes back when the last run ends.
namespace velmor::gmic {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    // Planes one after another: channel n, column x, row y at (n * height + y) * width + x.
    std::vector<float> pixels;
    // Output images carry their layer items here.
    std::string name;
};

// Shared between a run and its requester; it must outlive the run.
struct RunControl {
    std::atomic<bool> cancel{false};
    // -1 while the interpreter gives no estimate, else 0 to 100.
    std::atomic<float> progress{-1.0f};
};

struct RunResult {
    // Finished without an error and not cancelled.
    bool ok = false;
    // A cancel request reached the interpreter.
    bool cancelled = false;
    std::string error;
    std::string status;
};

// The interpreter is loaded on first use (a run, the version, an image):
// until then this only says that its module is there; once a load failed it
// is false.
[[nodiscard]] bool engine_available() noexcept;
// "major.minor.patch" of the interpreter; empty when it cannot be loaded.
[[nodiscard]] std::string engine_version();

// width x height x channels copies of fill, counted in 64 bits; throws
// std::length_error when the count is negative or too large, and
// std::runtime_error when the interpreter cannot be loaded.
[[nodiscard]] Image make_image(std::int32_t width, std::int32_t height, std::int32_t channels, float fill);

// An immutable engine over one standard-library text; runs may proceed at once
// on several threads.
class Engine {
public:
    explicit Engine(std::string standard_library);

    [[nodiscard]] const std::string& standard_library() const noexcept { return standard_library_; }

    // Blocks until the command has finished; an interpreter that cannot be
    // loaded, a run thread that cannot be made or confined answer with an
    // error. On success images is replaced by the interpreter's output list
    // (first depth slice of each image); on failure it is left as it was, also
    // when a cancel stops it. A cancelled run is never ok. Throws
    // std::system_error only when the watcher thread cannot start, before
    // anything runs.
    [[nodiscard]] RunResult run(const std::string& command_line, std::vector<Image>& images,
                                RunControl* control) const;

private:
    std::string standard_library_;
};

}  // namespace velmor::gmic
