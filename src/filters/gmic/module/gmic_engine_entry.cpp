// The table of the interpreter's module: its own runner behind the entries
// the program's loader calls.
#include "filters/gmic/gmic_engine_module.h"

extern "C" __attribute__((visibility("default"))) const velmor::gmic::EngineModule* velmor_gmic_engine_module() {
    static const velmor::gmic::EngineModule module{
        velmor::gmic::kEngineModuleAbi,
        [] { return velmor::gmic::engine_version(); },
        [](std::int32_t width, std::int32_t height, std::int32_t channels, float fill) {
            return velmor::gmic::make_image(width, height, channels, fill);
        },
        [](const velmor::gmic::Engine& engine, const std::string& command_line,
           std::vector<velmor::gmic::Image>& images, velmor::gmic::RunControl* control) {
            return engine.run(command_line, images, control);
        },
    };
    return &module;
}
