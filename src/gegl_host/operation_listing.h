#pragma once

namespace velmor::gegl_host {

// Writes the catalogue of GEGL's operations as one JSON line,
// {"version":"M.m.u","operations":[...]}, with one write. Operations GEGL
// cannot instantiate are left out; missing keys are empty strings.
void list_operations();

}  // namespace velmor::gegl_host
