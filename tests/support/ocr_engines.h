#pragma once

// The engine registry replaced for a test's lifetime by scripted engines.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ocr/fake_engine.h"
#include "ocr/recognition.h"

namespace velmor::test {

// A scripted engine with that id, name, languages and forced unavailability code.
inline std::shared_ptr<ocr::Engine> scripted_engine(std::string id, std::string name,
                                                    std::vector<ocr::Language> languages, int unavailable = 0,
                                                    std::string reason = {}) {
    ocr::FakeEngineConfig config;
    config.id = std::move(id);
    config.display_name = std::move(name);
    config.languages = std::move(languages);
    config.unavailable = unavailable;
    config.unavailable_reason = std::move(reason);
    return std::make_shared<ocr::FakeEngine>(std::move(config));
}

class ScopedEngines {
public:
    explicit ScopedEngines(ocr::EngineList engines) {
        ocr::set_engines_for_testing([engines = std::move(engines)] { return engines; });
    }
    ~ScopedEngines() { ocr::set_engines_for_testing({}); }
    ScopedEngines(const ScopedEngines&) = delete;
    ScopedEngines& operator=(const ScopedEngines&) = delete;
};

// A usable engine with English and German, and one with no language.
inline ocr::EngineList both_engines() {
    return {scripted_engine("fake", "Scripted test engine",
                            {{"en-US", "English (United States)"}, {"de-DE", "German (Germany)"}}),
            scripted_engine("tesseract", "Tesseract", {}, 1, "Tesseract has no language data")};
}

}  // namespace velmor::test
