#pragma once

// The GEGL filters a script can list (`velmor.gegl.filters()`).

#include <QJSValue>

namespace velmor::ui {

class ScriptEngineHost;

// [{id, name, category, description, parameters}] in the scan's order, after
// a scan of the host's window when none has finished yet; [] without GEGL.
// Interface thread only.
[[nodiscard]] QJSValue gegl_filter_list(ScriptEngineHost& host);

}  // namespace velmor::ui
