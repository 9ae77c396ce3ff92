/*
 * A recognition engine that reads nothing from the pixels: it returns scripted lines, placed and
 * filtered as if each band had been recognized, and records what it was asked. The script comes
 * from a config, which can be built from environment variables; the engine hands out recognizers
 * that copy the config at each call and run it through recognize_in_bands. The engine's mutex
 * guards the config and the counters, and recognizers lock it too.
 */
#include "ocr/fake_engine.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <numbers>
#include <span>
#include <stdexcept>
#include <thread>

#include "core/process/atomic_file.h"
#include "core/process/environment.h"
#include "ocr/bands.h"

namespace velmor::ocr {

namespace {

constexpr const char* kNoLanguage = "the scripted test engine has no language";

// strtod in the C locale: the decimal point is "." whatever the process uses.
[[nodiscard]] std::optional<double> parse_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, c_locale);
    // The whole text must be used up: "12px" and "12 " are refused, while leading blanks, "inf"
    // and "nan" pass because strtod takes them. Callers have to deal with values that are not
    // finite.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2; a missing or non-finite value
// gives 0. Clamping comes before the cast because converting a double outside int's range is
// undefined.
[[nodiscard]] int truncated(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(*value), kLow, kHigh));
}

// Empty pieces are kept: "a;;b" gives three pieces and an empty text gives one. The pieces are
// views into the given text and must not outlive it.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// Reads a backslash, "u" and exactly four hex digits at the position, without moving it. The
// length test comes first, so asking at or near the end of the text gives none.
[[nodiscard]] std::optional<unsigned> hex_escape(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Writes one to four bytes by range: 0xE9 becomes C3 A9. It does not check for surrogates;
// unescape replaces them before calling.
void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Tests every channel byte, alpha included, so a half-transparent pixel makes the answer false.
// Only the pixels' bytes are read, not padding up to the stride. An image without data counts as
// bilevel.
[[nodiscard]] bool all_bilevel(const ImageView& image) {
    if (image.data == nullptr) {
        return true;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(std::max(0, image.width)) * channel_count(image.layout);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = image.data + y * image.stride;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            if (row[i] != 0 && row[i] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Rotates the corners about (cx, cy). As y grows downwards, a positive angle turns clockwise on
// screen.
void turn(Quad& quad, double cx, double cy, double cos_t, double sin_t) {
    for (Point& p : quad) {
        const double dx = p.x - cx;
        const double dy = p.y - cy;
        p = Point{cx + dx * cos_t - dy * sin_t, cy + dx * sin_t + dy * cos_t};
    }
}

// Plays the script for one band: waits, then returns the lines whose centres lie in the tile, in
// the tile's own coordinates. It notes the tile's size in the call record first, so a cancelled
// band has already been noted there.
[[nodiscard]] Result fake_band(const FakeEngineConfig& config, const Tile& tile, const Cancel* cancel,
                               FakeEngine::Call& call) {
    call.tile_sizes.emplace_back(tile.image.width, tile.image.height);
    // The delay applies to each band and is slept in slices of at most 5 ms, so a cancel is
    // noticed soon: 12 ms is slept as 5, 5 and 2.
    for (int elapsed = 0; elapsed < config.delay_ms; elapsed += 5) {
        throw_if_cancelled(cancel);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, config.delay_ms - elapsed)));
    }
    Result result;
    result.angle = config.angle;
    const double sx = static_cast<double>(tile.scaled_width) / tile.source_width;
    const double sy = static_cast<double>(tile.scaled_height) / tile.source_height;
    for (const FakeLine& scripted : config.lines) {
        // Scripted boxes are in source coordinates, the reverse of what recognize_in_bands maps
        // back. With a 4000-row source scaled to 2000 and a tile starting at row 875, y = 1800
        // becomes 900 - 875 = 25.
        const Box box{scripted.box.x * sx, scripted.box.y * sy - tile.top, scripted.box.width * sx,
                      scripted.box.height * sy};
        const double cx = box.x + box.width / 2.0;
        const double cy = box.y + box.height / 2.0;
        // A line centred in rows shared by two bands is returned for both; recognize_in_bands
        // keeps one. The negated test also drops centres that are NaN or infinite, which parsed
        // coordinates can produce.
        if (!(cx >= 0.0 && cx < tile.image.width && cy >= 0.0 && cy < tile.image.height)) {
            continue;
        }
        Line line;
        line.text = scripted.text;
        line.vertical = scripted.vertical;
        line.quad = quad_from_box(box);
        const std::string& text = scripted.text;
        // Words get a share of the line's length by bytes, not by characters. In "ab cd" with
        // width 100, "cd" starts at byte 3 of 5, so it begins 60 along and is 40 wide. A
        // multi-byte UTF-8 character therefore takes a larger share.
        const double n = text.empty() ? 1.0 : static_cast<double>(text.size());
        for (std::size_t b = 0; b < text.size();) {
            if (text[b] == ' ') {
                ++b;
                continue;
            }
            std::size_t g = b;
            while (g < text.size() && text[g] != ' ') {
                ++g;
            }
            const auto from = static_cast<double>(b);
            const auto length = static_cast<double>(g - b);
            Word word;
            word.text = text.substr(b, g - b);
            word.box = scripted.vertical ? Box{box.x, box.y + box.height * from / n, box.width, box.height * length / n}
                                         : Box{box.x + box.width * from / n, box.y, box.width * length / n, box.height};
            word.quad = quad_from_box(word.box);
            line.words.push_back(std::move(word));
            b = g;
        }
        // Words turn about the line's centre, not their own, so they stay in place along the
        // turned line.
        if (scripted.rotation != 0.0) {
            const double theta = scripted.rotation * std::numbers::pi / 180.0;
            const double cos_t = std::cos(theta);
            const double sin_t = std::sin(theta);
            turn(line.quad, cx, cy, cos_t, sin_t);
            for (Word& word : line.words) {
                turn(word.quad, cx, cy, cos_t, sin_t);
                word.box = box_from_quad(word.quad);
            }
            line.angle = scripted.rotation;
        }
        // Taken only after the turn, so that box and quad describe the same place.
        line.box = box_from_quad(line.quad);
        result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace

namespace detail {

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<unsigned> code = hex_escape(text, i);
        if (!code) {
            out += text[i];
            ++i;
            continue;
        }
        i += 6;
        unsigned value = *code;
        if (value >= 0xD800 && value <= 0xDBFF) {
            const std::optional<unsigned> low = hex_escape(text, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
                i += 6;
            } else {
                value = 0xFFFD;
            }
        } else if (value >= 0xDC00 && value <= 0xDFFF) {
            value = 0xFFFD;
        }
        append_utf8(out, value);
    }
    return out;
}

}  // namespace detail

FakeEngine::FakeEngine(FakeEngineConfig config) : config_(std::move(config)) {}

std::string_view FakeEngine::id() const {
    // The id is fixed at construction, so the view stays valid without the lock.
    return config_.id;
}

std::string FakeEngine::display_name() const {
    const std::lock_guard lock(mutex_);
    return config_.display_name;
}

std::vector<Language> FakeEngine::languages() const {
    const std::lock_guard lock(mutex_);
    return config_.languages;
}

std::string FakeEngine::default_language() const {
    const std::lock_guard lock(mutex_);
    return config_.languages.empty() ? std::string() : config_.languages.front().tag;
}

Unavailability FakeEngine::unavailable() const {
    const std::lock_guard lock(mutex_);
    // A configured code takes precedence over the check for an empty language list.
    if (config_.unavailable != 0) {
        return static_cast<Unavailability>(config_.unavailable);
    }
    return config_.languages.empty() ? Unavailability::no_language : Unavailability::none;
}

std::string FakeEngine::unavailable_reason() const {
    // unavailable() takes the mutex itself, so it has to return before the lock below; otherwise
    // one thread would lock it twice.
    if (unavailable() == Unavailability::none) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    return config_.unavailable_reason.empty() ? std::string(kNoLanguage) : config_.unavailable_reason;
}

std::unique_ptr<Recognizer> FakeEngine::open(std::string_view language) const {
    if (unavailable() != Unavailability::none) {
        throw std::runtime_error(unavailable_reason());
    }
    const std::lock_guard lock(mutex_);
    for (const Language& offered : config_.languages) {
        // The tag must match exactly, including case. Only a successful open is counted.
        if (offered.tag == language) {
            ++open_count_;
            // The recognizer gets a plain pointer to this engine and uses it in recognize, so the
            // engine must outlive it.
            return std::make_unique<FakeRecognizer>(this, offered.tag);
        }
    }
    throw std::runtime_error(std::string(kNoLanguage) + " \"" + std::string(language) + "\"");
}

std::vector<FakeEngine::Call> FakeEngine::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::uint32_t FakeEngine::open_count() const {
    const std::lock_guard lock(mutex_);
    return open_count_;
}

void FakeEngine::set_lines(std::vector<FakeLine> lines) {
    const std::lock_guard lock(mutex_);
    config_.lines = std::move(lines);
}

FakeRecognizer::FakeRecognizer(const FakeEngine* engine, std::string language)
    : engine_(engine), language_(std::move(language)) {}

// Works on a copy of the config, so the lock is not held during delays, and a set_lines call made
// meanwhile affects only later recognitions.
Result FakeRecognizer::recognize(const ImageView& image, const Cancel* cancel) {
    FakeEngineConfig config;
    {
        const std::lock_guard lock(engine_->mutex_);
        config = engine_->config_;
    }
    if (!config.failure.empty()) {
        throw std::runtime_error(config.failure);
    }
    // Comes after the scripted failure and before any band, so the file's appearance shows that
    // the recognition got past that failure. A failed write throws and ends the call.
    if (!config.started_file.empty()) {
        const std::byte mark{'\n'};
        write_file_bytes_atomically(config.started_file, std::span(&mark, 1), "Cannot create the start file",
                                    "Cannot write the start file");
    }
    // Size, layout and bilevel state describe the image as given, before scaling; the tile sizes
    // are added band by band through the reference passed to fake_band.
    FakeEngine::Call call{language_, image.width, image.height, image.layout, all_bilevel(image), {}};
    Result result = recognize_in_bands(
        image, config.max_dimension, [&](const Tile& tile) { return fake_band(config, tile, cancel, call); }, cancel);
    const std::lock_guard lock(engine_->mutex_);
    // Reached only when all bands succeeded, so a cancelled or failed recognition leaves no entry
    // in calls().
    engine_->calls_.push_back(std::move(call));
    return result;
}

// The variable with the lines decides whether there is a config at all; the others only adjust it,
// and one that is absent leaves the config's default.
std::optional<FakeEngineConfig> fake_engine_config_from_environment() {
    const std::optional<std::string> lines = environment_variable("VELMOR_FAKE_OCR");
    if (!lines) {
        return std::nullopt;
    }
    FakeEngineConfig config;
    config.lines = parse_fake_lines(*lines);
    if (const std::optional<std::string> languages = environment_variable("VELMOR_FAKE_OCR_LANGUAGES")) {
        config.languages = parse_fake_languages(*languages);
    }
    if (const std::optional<std::string> value = environment_variable("VELMOR_FAKE_OCR_MAX_DIMENSION")) {
        // A value that is not a number becomes 0, which plan_bands takes as no limit.
        config.max_dimension = truncated(parse_number(*value));
    }
    if (const std::optional<std::string> value = environment_variable("VELMOR_FAKE_OCR_DELAY_MS")) {
        config.delay_ms = truncated(parse_number(*value));
    }
    if (const std::optional<std::string> value = environment_variable("VELMOR_FAKE_OCR_ANGLE")) {
        // Unlike the whole-number settings, text that does not parse leaves the angle unset rather
        // than 0.
        config.angle = parse_number(*value);
    }
    if (std::optional<std::string> value = environment_variable("VELMOR_FAKE_OCR_STARTED_FILE")) {
        config.started_file = std::move(*value);
    }
    return config;
}

std::shared_ptr<FakeEngine> make_fake_engine(FakeEngineConfig config) {
    return std::make_shared<FakeEngine>(std::move(config));
}

// Reads pieces such as "v:10,20,30,40=Hi": an optional mark for vertical, then x, y, width and
// height, then the text. A malformed piece is skipped silently and the rest are still read.
std::vector<FakeLine> parse_fake_lines(std::string_view text) {
    std::vector<FakeLine> lines;
    for (std::string_view piece : split(text, ';')) {
        if (piece.empty()) {
            continue;
        }
        FakeLine line;
        if (piece.size() >= 2 && piece.substr(0, 2) == "v:") {
            line.vertical = true;
            piece.remove_prefix(2);
        }
        // The first "=" ends the numbers, so the text may contain further "=" signs and commas.
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::vector<std::string_view> fields = split(piece.substr(0, equals), ',');
        if (fields.size() != 4) {
            continue;
        }
        std::optional<double> numbers[4];
        bool usable = true;
        for (std::size_t i = 0; i < 4; ++i) {
            numbers[i] = parse_number(fields[i]);
            usable = usable && numbers[i].has_value();
        }
        // Written as a negated comparison so that NaN sizes are refused along with zero and
        // negative ones.
        if (!usable || !(*numbers[2] > 0.0) || !(*numbers[3] > 0.0)) {
            continue;
        }
        line.box = Box{*numbers[0], *numbers[1], *numbers[2], *numbers[3]};
        line.text = detail::unescape(piece.substr(equals + 1));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Language> parse_fake_languages(std::string_view text) {
    std::vector<Language> languages;
    // Gives an empty list, with which the engine reports no_language unless another code is
    // configured.
    if (text == "none") {
        return languages;
    }
    for (std::string_view piece : split(text, ';')) {
        const std::size_t equals = piece.find('=');
        // A piece needs a tag before its "=", as in "en=English"; the name after it may be empty.
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        languages.push_back(Language{std::string(piece.substr(0, equals)), detail::unescape(piece.substr(equals + 1))});
    }
    return languages;
}

}  // namespace velmor::ocr
