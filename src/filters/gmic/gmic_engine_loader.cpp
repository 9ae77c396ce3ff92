// The program's side of the interpreter: finds the module, loads it with
// dlopen the first time the interpreter is needed and forwards the runner's
// entry points to it. Until then only the module's file is looked for.
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_engine_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::gmic {

namespace {

// The bare file name that find_module appends to the program's own folder and to the installed
// library folder.
constexpr const char* kModuleName = "velmor_gmic_engine.so";

// stat follows symbolic links, so a link to a regular file counts too. An empty path, a folder or
// a path that cannot be read gives false.
bool regular_file(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string program_folder() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminating null, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return {};
    }
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// VELMOR_GMIC_ENGINE_MODULE names the module (empty: none); otherwise beside
// the program, in the installed library folder, then where the build put it.
std::string find_module() {
    // A variable that is set decides alone: when it names no regular file the result is empty and
    // the folders below are not tried.
    if (const char* given = std::getenv("VELMOR_GMIC_ENGINE_MODULE")) {
        return regular_file(given) ? std::string(given) : std::string();
    }
    std::vector<std::string> candidates;
    if (const std::string folder = program_folder(); !folder.empty()) {
        candidates.push_back(folder + "/" + kModuleName);
        candidates.push_back(folder + "/../lib/velmor/" + kModuleName);
    }
    candidates.emplace_back(VELMOR_GMIC_ENGINE_BUILD_PATH);
    for (const std::string& candidate : candidates) {
        if (regular_file(candidate)) {
            return candidate;
        }
    }
    return {};
}

// The search runs once, on the first call that completes. Later changes to the environment or the
// folders are not seen; if the search throws, the next call repeats it.
const std::string& module_path() {
    static const std::string path = find_module();
    return path;
}

// Either table is set, or error tells why it is not.
struct LoadedModule {
    const EngineModule* table = nullptr;
    std::string error;
};

// 0 not tried, 1 loaded, 2 failed.
std::atomic<int> load_state{0};

// Initialising the static makes concurrent first callers wait for one load. A failed load is kept
// like a good one, so it is not tried again.
const LoadedModule& loaded_module() {
    static const LoadedModule loaded = [] {
        LoadedModule result;
        const std::string& path = module_path();
        if (path.empty()) {
            result.error = "The G'MIC interpreter module was not found.";
        } else if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            // The module stays loaded for the life of the process.
            using Entry = const EngineModule* (*)();
            const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kEngineModuleEntry));
            const EngineModule* table = entry != nullptr ? entry() : nullptr;
            // The tests run left to right: the abi number is compared before the entries behind it
            // are looked at, and an entry point missing from the table rejects the module.
            if (table != nullptr && table->abi == kEngineModuleAbi && table->version != nullptr &&
                table->make_image != nullptr && table->run != nullptr) {
                result.table = table;
            } else {
                result.error = "The G'MIC interpreter module does not fit this program.";
            }
        } else {
            // dlerror may return null, which must not reach the std::string concatenation.
            const char* reason = ::dlerror();
            result.error = std::string("The G'MIC interpreter could not be loaded: ") +
                           (reason != nullptr ? reason : "unknown error");
        }
        // Set once the outcome is known, so that engine_available can answer without starting a
        // load or waiting for one.
        load_state = result.table != nullptr ? 1 : 2;
        return result;
    }();
    return loaded;
}

// Turns a failed load into an exception for make_image, which has no error field to return;
// Engine::run and engine_version report it through their results.
const EngineModule& required_module() {
    const LoadedModule& loaded = loaded_module();
    if (loaded.table == nullptr) {
        throw std::runtime_error(loaded.error);
    }
    return *loaded.table;
}

}  // namespace

bool engine_available() noexcept {
    const int state = load_state.load();
    if (state != 0) {
        return state == 1;
    }
    // Building the paths allocates and may throw; an exception leaving a noexcept function would
    // end the process.
    try {
        return !module_path().empty();
    } catch (...) {
        return false;
    }
}

std::string engine_version() {
    const LoadedModule& loaded = loaded_module();
    return loaded.table != nullptr ? loaded.table->version() : std::string();
}

Image make_image(std::int32_t width, std::int32_t height, std::int32_t channels, float fill) {
    return required_module().make_image(width, height, channels, fill);
}

Engine::Engine(std::string standard_library) : standard_library_(std::move(standard_library)) {}

RunResult Engine::run(const std::string& command_line, std::vector<Image>& images, RunControl* control) const {
    const LoadedModule& loaded = loaded_module();
    if (loaded.table == nullptr) {
        RunResult result;
        result.error = loaded.error;
        return result;
    }
    return loaded.table->run(*this, command_line, images, control);
}

}  // namespace velmor::gmic
