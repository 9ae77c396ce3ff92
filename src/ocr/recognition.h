#pragma once

// Text recognition values, the engine and recognizer interfaces and the
// process-wide engine registry. Geometry is in pixels of the image handed to
// the recognizer, y downwards; quads list top-left, top-right, bottom-right,
// bottom-left in the text's own frame.
//
// Engines are shared and must outlive the recognizers they open; their const
// operations may run on any thread. The registry functions may be called from
// any thread; providers run outside its lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ocr {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Box {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

using Quad = std::array<Point, 4>;

struct Word {
    std::string text;  // UTF-8
    Box box;           // bounding box of quad
    Quad quad{};
};

struct Line {
    std::string text;  // UTF-8
    Box box;           // bounding box of quad
    Quad quad{};
    double angle = 0.0;  // degrees, positive turns clockwise on screen
    bool vertical = false;
    std::vector<Word> words;  // reading order
};

struct Result {
    std::vector<Line> lines;
    std::optional<double> angle;  // rotation of the whole image, when the engine reports one

    // The lines' texts, each after a "\n" once some text has been gathered.
    [[nodiscard]] std::string text() const;
};

struct Language {
    std::string tag;   // passed to Engine::open, such as "en-US"
    std::string name;  // display name
};

enum class PixelLayout : int {
    gray8 = 0,
    rgb8 = 1,
    rgba8 = 2,  // straight alpha
    bgra8 = 3,  // straight alpha
};

// Non-owning and read-only; the caller keeps the bytes alive for the call.
struct ImageView {
    const unsigned char* data = nullptr;  // null means no image
    int width = 0;
    int height = 0;
    std::int64_t stride = 0;
    PixelLayout layout = PixelLayout::bgra8;
};

// Tightly packed bgra8 rows.
struct BgraImage {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;

    [[nodiscard]] ImageView view() const;
};

// Set by the asking thread, read by engines at their checkpoints.
struct Cancel {
    std::atomic<bool> requested{false};

    [[nodiscard]] bool is_set() const noexcept { return requested.load(std::memory_order_relaxed); }
};

class RecognitionCancelled : public std::runtime_error {
public:
    RecognitionCancelled();
};

enum class Unavailability : int {
    none = 0,
    no_language = 1,
    models_missing = 2,
    runtime_missing = 3,
};

class Recognizer;

class Engine {
public:
    virtual ~Engine() = default;
    // Stable, stored in preferences; valid while the engine lives.
    [[nodiscard]] virtual std::string_view id() const = 0;
    [[nodiscard]] virtual std::string display_name() const = 0;
    [[nodiscard]] virtual std::vector<Language> languages() const = 0;
    // A tag, or empty.
    [[nodiscard]] virtual std::string default_language() const = 0;
    [[nodiscard]] virtual Unavailability unavailable() const = 0;
    // Empty when the engine can run, else a sentence for the user.
    [[nodiscard]] virtual std::string unavailable_reason() const = 0;
    // Throws std::runtime_error when the engine cannot run or lacks the language.
    [[nodiscard]] virtual std::unique_ptr<Recognizer> open(std::string_view language) const = 0;
};

class Recognizer {
public:
    virtual ~Recognizer() = default;
    // Throws RecognitionCancelled, std::invalid_argument for an empty image,
    // std::runtime_error for engine failures.
    [[nodiscard]] virtual Result recognize(const ImageView& image, const Cancel* cancel) = 0;
};

using EngineList = std::vector<std::shared_ptr<Engine>>;
using EngineProvider = std::function<EngineList()>;

// 1 for gray8, 3 for rgb8, 4 for anything else.
[[nodiscard]] int channel_count(PixelLayout layout) noexcept;
[[nodiscard]] Quad quad_from_box(const Box& box) noexcept;
[[nodiscard]] Box box_from_quad(const Quad& quad) noexcept;

// Throws RecognitionCancelled when `cancel` is set.
void throw_if_cancelled(const Cancel* cancel);

// A replacement list wins; else the scripted test engine alone when the
// environment asked for it (read on the first call); else the platform's
// engines, then every provider's in registration order. Providers are asked
// on every call and their exceptions reach the caller.
[[nodiscard]] EngineList engines();
// The first engine of engines() with exactly this id, or null.
[[nodiscard]] std::shared_ptr<Engine> find_engine(std::string_view id);
// An empty function is ignored.
void add_engine_provider(EngineProvider provider);
// An empty function removes the replacement.
void set_engines_for_testing(EngineProvider replacement);

namespace detail {
// The operating system's engines, fetched once by the registry.
[[nodiscard]] EngineList platform_engines();
}  // namespace detail

}  // namespace velmor::ocr
