#pragma once

#include <string>

namespace velmor::gegl_host {

// The run's own folder below the temporary folder ("TMPDIR" or /tmp), named
// "velmor-gegl-<pid>-XXXXXX"; GEGL and babl keep their cache files in it
// ("XDG_CACHE_HOME"), so nothing is written elsewhere. Folders of that name
// whose process has ended (a run killed by its caller) are removed first.
// Empty when no folder could be made.
[[nodiscard]] std::string make_run_folder();

// Runs the rest of the program in a child process and waits for it here, so
// that whatever ends the child (GLib's abort when an allocation fails, the
// kernel's out-of-memory killer, a crash) the run's folder is removed and
// the failure is named. Returns true in the child, whose standard error the
// parent passes on when it ends; the parent never returns: it exits with
// the child's code, or writes why the child died as the first line of
// standard error and exits with exit_memory or exit_crashed; a child that
// fails silently gets `exit_cause` written. A termination signal the parent
// receives goes to the child, and the parent then ends by it too. Returns false, with nothing started, when no child can be made:
// the run then goes on in this process and removes the folder at exit.
[[nodiscard]] bool supervise_run(const std::string& run_folder);

// The line a child that exits with a failing code but wrote nothing gets,
// naming the code; empty when the code is 0 or the child gave its reason.
[[nodiscard]] std::string exit_cause(int exit_code, const std::string& child_errors);

// The line a child's death gets: its signal and what it wrote before.
[[nodiscard]] std::string death_cause(int signal_number, const std::string& child_errors);

}  // namespace velmor::gegl_host
