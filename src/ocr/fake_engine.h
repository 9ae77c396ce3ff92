#pragma once

// The scripted test engine: it "finds" lines written in advance wherever they
// lie in the image, through the same band machinery as real engines, can be
// slowed down and cancelled, and records every finished recognition.
// "VELMOR_FAKE_OCR" switches it on for the whole process (see engines()).
//
// Thread-safe: configuration, calls and open count sit under one mutex; a
// recognition works on its own copy of the configuration.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ocr/recognition.h"

namespace velmor::ocr {

struct FakeLine {
    Box box;  // upright, in pixels of the image given to recognize
    std::string text;
    bool vertical = false;
    double rotation = 0.0;  // degrees about the box's centre
};

struct FakeEngineConfig {
    std::string id = "fake";
    std::string display_name = "Scripted test engine";
    std::vector<Language> languages{Language{"en-US", "English (United States)"}};
    std::vector<FakeLine> lines;
    int max_dimension = 0;  // 0: no scaling, one band
    int delay_ms = 0;       // waited in every band
    std::optional<double> angle;
    int unavailable = 0;  // a forced Unavailability code
    std::string unavailable_reason;
    std::string failure;  // when set, every recognition throws it
    // When set, a file made as each recognition starts, so that a test in
    // another process can act while the engine works.
    std::string started_file;
};

class FakeEngine : public Engine {
public:
    struct Call {
        std::string language;
        int width = 0;
        int height = 0;
        PixelLayout layout = PixelLayout::bgra8;
        bool bilevel = false;  // every byte is 0 or 255
        std::vector<std::pair<int, int>> tile_sizes;
    };

    explicit FakeEngine(FakeEngineConfig config);

    [[nodiscard]] std::string_view id() const override;
    [[nodiscard]] std::string display_name() const override;
    [[nodiscard]] std::vector<Language> languages() const override;
    [[nodiscard]] std::string default_language() const override;
    [[nodiscard]] Unavailability unavailable() const override;
    [[nodiscard]] std::string unavailable_reason() const override;
    [[nodiscard]] std::unique_ptr<Recognizer> open(std::string_view language) const override;

    [[nodiscard]] std::vector<Call> calls() const;
    [[nodiscard]] std::uint32_t open_count() const;
    void set_lines(std::vector<FakeLine> lines);

private:
    friend class FakeRecognizer;

    FakeEngineConfig config_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
    mutable std::uint32_t open_count_ = 0;
};

class FakeRecognizer : public Recognizer {
public:
    FakeRecognizer(const FakeEngine* engine, std::string language);
    [[nodiscard]] Result recognize(const ImageView& image, const Cancel* cancel) override;

private:
    const FakeEngine* engine_;
    std::string language_;
};

// Empty unless "VELMOR_FAKE_OCR" is set; then the defaults changed by the
// "VELMOR_FAKE_OCR_*" variables.
[[nodiscard]] std::optional<FakeEngineConfig> fake_engine_config_from_environment();
[[nodiscard]] std::shared_ptr<FakeEngine> make_fake_engine(FakeEngineConfig config);
// "x,y,w,h=text" pieces separated by ";", "v:" before a vertical one, \uXXXX
// escapes in the text; pieces that do not fit are ignored.
[[nodiscard]] std::vector<FakeLine> parse_fake_lines(std::string_view text);
// "tag=name" pieces separated by ";"; "none" is no language.
[[nodiscard]] std::vector<Language> parse_fake_languages(std::string_view text);

namespace detail {
// \uXXXX escapes to UTF-8; a surrogate pair becomes one code point, a lone
// surrogate U+FFFD.
[[nodiscard]] std::string unescape(std::string_view text);
}  // namespace detail

}  // namespace velmor::ocr
