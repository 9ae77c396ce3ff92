#pragma once

namespace velmor::gegl_host {

// Reads one run request and its pixel block from standard input, applies
// the operation to the pixels and writes exactly as many bytes to standard
// output. Refuses, before the pixels are read, an operation GEGL does not
// have and one that is not a filter (see operation_allowed). Failures are
// thrown as HostFailure; nothing is written to standard output before.
void run_operation();

}  // namespace velmor::gegl_host
