#pragma once

#include <string>

namespace velmor::gegl_host {

inline constexpr const char* usage_line = "usage: velmor-gegl-host --gegl <libgegl> --list | --run | --serve";

struct CommandLine {
    std::string library;  // empty when no "--gegl <path>" was given
    bool gpl3 = false;
    std::string mode;     // "--list", "--run", "--serve" or empty
};

// Scans the arguments after the program name: "--gegl" takes the next
// argument verbatim, the last of "--list", "--run" and "--serve" wins,
// anything else is ignored.
[[nodiscard]] CommandLine parse_command_line(int argc, const char* const* argv);

// GEGL's worker threads for a hardware thread count: at least 1, at most 64.
[[nodiscard]] int gegl_thread_count(unsigned hardware_threads) noexcept;

// The folder of GEGL's message catalogue: `variable` when set and not
// empty, else the library's folder (or ".") followed by "/../share/locale".
[[nodiscard]] std::string catalogue_folder(const char* variable, const std::string& library);

// Loads and binds the library, sets the messages locale and "GEGL_THREADS",
// sets the licence, initialises GEGL (with "GEGL_SWAP" removed, so that its
// swap folder is the default one below the run's cache folder, see
// make_run_folder) and then turns swapping off, so that no request writes
// tiles to disk or touches another process's files; binds GEGL's message
// catalogue. Fails with code 3 when the library or a required function is
// missing.
void start_gegl(const CommandLine& command_line);

// Whether start_gegl loaded a GEGL library proper ("libgegl-…"), whose
// modules load the rest of the system's image libraries, rather than a
// stand-in of the tests.
[[nodiscard]] bool system_gegl_started() noexcept;

// Gives GEGL and babl the run's folder as their cache folder ("XDG_CACHE_HOME").
void use_run_folder(const std::string& run_folder);

}  // namespace velmor::gegl_host
