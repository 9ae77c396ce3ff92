/*
 * Reads the command line and starts GEGL in a fixed order: environment variables and licence
 * before gegl_init, the swap setting after it, the message catalogue last. use_run_folder belongs
 * before start_gegl, because the cache folder is taken from the environment. start_gegl also
 * records, from the library's file name, the answer that system_gegl_started gives later.
 */
#include "gegl_host/host_startup.h"

#include "gegl_host/gegl_api.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace velmor::gegl_host {

namespace {

constexpr int max_gegl_threads = 64;
constexpr const char* gegl_domain = "gegl-0.4";

// Only the messages category changes, so numbers keep their decimal point.
void set_messages_locale() {
    // The empty name takes the locale from the environment and yields null when that locale is not
    // installed. In the C locale gettext returns texts untranslated and ignores LANGUAGE, so a
    // named UTF-8 locale is tried instead.
    const char* chosen = std::setlocale(LC_MESSAGES, "");
    if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0) {
        if (std::setlocale(LC_MESSAGES, "en_US.UTF-8") == nullptr) {
            std::setlocale(LC_MESSAGES, "C.UTF-8");
        }
    }
}

// GEGL swaps tiles to disk only into the folder "swap" names; none keeps them in memory. A folder of the
// caller's would also be searched for swap files GEGL believes abandoned, which would be other programs'.
void keep_tiles_in_memory() {
    // The first null is the new value of "swap"; the second ends the argument list.
    api.g_object_set(api.gegl_config(), "swap", static_cast<const char*>(nullptr), nullptr);
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--gegl") {
            // A trailing "--gegl" leaves the library empty, which main answers with the usage
            // line. Stepping over the path keeps it from being read as an option.
            if (i + 1 < argc) {
                result.library = argv[++i];
            }
        } else if (argument == "--gpl3") {
            result.gpl3 = true;
        } else if (argument == "--list" || argument == "--run" || argument == "--serve") {
            result.mode = argument;
        }
    }
    return result;
}

int gegl_thread_count(unsigned hardware_threads) noexcept {
    // hardware_concurrency returns 0 when the count is unknown, which becomes one thread here.
    if (hardware_threads < 1) {
        return 1;
    }
    return hardware_threads > static_cast<unsigned>(max_gegl_threads) ? max_gegl_threads
                                                                        : static_cast<int>(hardware_threads);
}

std::string catalogue_folder(const char* variable, const std::string& library) {
    if (variable != nullptr && *variable != '\0') {
        return variable;
    }
    // "/opt/lib/libgegl-0.4.so" gives "/opt/lib/../share/locale", and a bare "libgegl-0.4.so"
    // gives "./../share/locale".
    const std::size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
    return folder + "/../share/locale";
}

void use_run_folder(const std::string& run_folder) {
    if (!run_folder.empty()) {
        setenv("XDG_CACHE_HOME", run_folder.c_str(), 1);
    }
}

namespace {

bool system_gegl = false;

}  // namespace

bool system_gegl_started() noexcept { return system_gegl; }

void start_gegl(const CommandLine& command_line) {
    load_library(command_line.library);
    const std::size_t slash = command_line.library.rfind('/');
    // Tests the start of the file name only: in "/usr/lib/libgegl-0.4.so" the last slash is at 8,
    // so the eight characters from 9 on are compared and match.
    system_gegl = command_line.library.compare(slash == std::string::npos ? 0 : slash + 1, 8, "libgegl-") == 0;
    bind_api();
    set_messages_locale();
    const std::string threads = std::to_string(gegl_thread_count(std::thread::hardware_concurrency()));
    // The final 0 keeps a GEGL_THREADS the caller has already set, unlike the cache folder above,
    // which is overwritten.
    setenv("GEGL_THREADS", threads.c_str(), 0);
    unsetenv("GEGL_SWAP");
    if (command_line.gpl3) {
        api.g_object_set(api.gegl_config(), "application-license", "GPL3", nullptr);
    }
    api.gegl_init(nullptr, nullptr);
    keep_tiles_in_memory();
    if (api.bindtextdomain != nullptr) {
        const std::string folder = catalogue_folder(std::getenv("VELMOR_GEGL_LOCALE_DIR"), command_line.library);
        api.bindtextdomain(gegl_domain, folder.c_str());
    }
    if (api.bind_textdomain_codeset != nullptr) {
        api.bind_textdomain_codeset(gegl_domain, "UTF-8");
    }
}

}  // namespace velmor::gegl_host
