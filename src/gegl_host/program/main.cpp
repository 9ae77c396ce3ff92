// velmor-gegl-host: lists GEGL's operations, runs one filter over pixels or
// serves runs one after another for the editor, so that GEGL never loads
// into the editor itself.

#include "gegl_host/host_failure.h"
#include "gegl_host/host_startup.h"
#include "gegl_host/operation_listing.h"
#include "gegl_host/run_operation.h"
#include "gegl_host/run_supervision.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

// LeakSanitizer's hook (unused in other builds). Debian's GEGL and the
// modules it loads (text through Pango and Fontconfig, the constructors of
// the libraries they pull in) keep allocations for the life of the process,
// which the check at exit would report as this program's; the host's own
// code is leak-checked against the tests' stand-in libraries.
extern "C" int __lsan_is_turned_off() { return velmor::gegl_host::system_gegl_started() ? 1 : 0; }

int main(int argc, char** argv) {
    using namespace velmor::gegl_host;
    try {
        const CommandLine command_line = parse_command_line(argc, argv);
        if (command_line.library.empty() || command_line.mode.empty()) {
            fail(exit_bad_request, usage_line);
        }
        // GEGL runs in a child; this process removes the run's folder whatever ends it.
        static const std::string run_folder = make_run_folder();
        use_run_folder(run_folder);
        if (!run_folder.empty() && !supervise_run(run_folder)) {
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(run_folder, ignored);
            });
        }
        start_gegl(command_line);
        if (command_line.mode == "--list") {
            list_operations();
        } else if (command_line.mode == "--serve") {
            serve_requests();
        } else {
            run_operation();
        }
    } catch (const HostFailure& failure) {
        fail(failure.code(), failure.what());
    } catch (const std::bad_alloc&) {
        fail(exit_bad_request, "Not enough memory");
    }
    return 0;
}
