#pragma once

namespace velmor::gegl_host {

// Reads one run request and its pixel block from standard input, applies
// the operation to the pixels and writes exactly as many bytes to standard
// output. Refuses, before the pixels are read, an operation GEGL does not
// have and one that is not a filter (see operation_allowed). Failures are
// thrown as HostFailure; nothing is written to standard output before.
void run_operation();

// The served mode: run requests one after another until standard input
// ends, each naming a "shared" block, which is filtered in place. Each
// request is answered by one line on standard output: "ok", or "fail
// <code> <message>" with the code and message the run mode would exit with,
// after which the next request is read. A request that cannot be read
// (too long) is thrown as a HostFailure and ends the program; a run that
// crashes ends it as in the run mode.
void serve_requests();

}  // namespace velmor::gegl_host
