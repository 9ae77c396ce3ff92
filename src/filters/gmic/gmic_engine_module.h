#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/gmic/gmic_engine.h"

// The interpreter lives in a module of its own that links libgmic, loaded
// with dlopen on first use, so that the program starts without the couple of
// hundred libraries libgmic brings in. The module hands the program this
// table; program and module are built together, so the table passes C++
// values as they are.
namespace velmor::gmic {

inline constexpr std::int32_t kEngineModuleAbi = 1;

struct EngineModule {
    std::int32_t abi = kEngineModuleAbi;
    std::string (*version)() = nullptr;
    Image (*make_image)(std::int32_t width, std::int32_t height, std::int32_t channels, float fill) = nullptr;
    // The module's own Engine::run on the program's engine (one class layout for both).
    RunResult (*run)(const Engine& engine, const std::string& command_line, std::vector<Image>& images,
                     RunControl* control) = nullptr;
};

// The module's one exported symbol.
inline constexpr const char* kEngineModuleEntry = "velmor_gmic_engine_module";

}  // namespace velmor::gmic

extern "C" const velmor::gmic::EngineModule* velmor_gmic_engine_module();
