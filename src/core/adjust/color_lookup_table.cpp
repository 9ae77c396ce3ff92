/*
 * Reads 3D lookup tables from cube and 3dl text, names them by their content and applies them to
 * colours. A file goes through the line and token walkers into one of two parsers; both store
 * 16-bit samples with red varying fastest and end in make_color_lookup_table, which checks the
 * size and derives the name. parse_color_lookup_file then adds the format and the original bytes.
 * Parsers report a failure through the `error` string, and the colour lookup relies on the same
 * sample order that they write.
 */
#include "core/adjust/color_lookup_table.h"

#include "core/adjust/adjustment_maths_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmor {

namespace {

constexpr const char* kUnsupportedFormat = "unsupported LUT format";
constexpr const char* kUnexpectedNumber = "unexpected number in the LUT";
constexpr const char* kUnexpectedLine = "unexpected line in the LUT";
constexpr const char* kOneDimensional = "1D LUTs are not supported";
constexpr const char* kUnsupportedSize = "unsupported LUT_3D_SIZE";
constexpr const char* kInputRange = "only the 0..1 input range is supported";
constexpr const char* kDomain = "only the 0..1 domain is supported";
constexpr const char* kWrongCount = "the LUT has the wrong number of entries";

constexpr int kMinSize = 2;
// The upper limit bounds memory: 256³ × 3 samples of two bytes are 96 MiB.
constexpr int kMaxSize = 256;

// The carriage return counts as a separator, so files with CRLF line ends need no other handling.
bool is_separator(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Calls fn(token) for every token of the line; stops early when fn answers false.
template <class Fn>
void for_each_token(std::string_view line, Fn&& fn) {
    // A hash starts a comment anywhere in the line, even within a word: "0 0 1#x" gives three
    // tokens.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_separator(line[i])) {
            ++i;
        }
        if (i > start && !fn(line.substr(start, i - start))) {
            return;
        }
    }
}

// Calls fn(line) for every line; the last may lack its line feed.
template <class Fn>
bool for_each_line(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // The second argument is the number of bytes from the end of this line to the end of the
        // text, from which parse_cube bounds its reservation.
        if (!fn(text.substr(start, end - start), text.size() - end)) {
            return false;
        }
        // After a last line without a line feed this is one past the size, which also ends the
        // loop.
        start = end + 1;
    }
    return true;
}

// At most `Max` tokens of a line, and the count of all of them.
template <std::size_t Max>
struct LineTokens {
    // The views point into the parsed text and hold only while it lives. `count` may exceed `Max`,
    // so compare it before trusting that every token was kept.
    std::array<std::string_view, Max> tokens{};
    std::size_t count = 0;

    explicit LineTokens(std::string_view line) {
        for_each_token(line, [this](std::string_view token) {
            if (count < Max) {
                tokens[count] = token;
            }
            ++count;
            return true;
        });
    }
};

// Values outside 0..1 are limited, not rejected: 1.2 becomes 65535, and 0.5 becomes 32768.
std::uint16_t unit_sample(double v) noexcept {
    return static_cast<std::uint16_t>(std::round(adjust_detail::clamp_finite(v, 0.0, 1.0) * 65535.0));
}

// Exact comparison works because the expected values are 0 and 1: "1.000000" is read as 1000000 /
// 10⁶, which is exactly 1.
bool number_equals(std::string_view token, double expected) noexcept {
    const std::optional<double> v = lut_number(token);
    return v && *v == expected;
}

ColorLookupFileResult failure(const char* message) { return {nullptr, message}; }

// Keywords are tested before data, and whatever is no known keyword must be a row of three
// numbers. Rows are stored in file order, which is already red fastest.
ColorLookupFileResult parse_cube(std::string_view text, std::string& error) {
    int size = 0;
    std::vector<std::uint16_t> samples;
    std::size_t values = 0;
    std::size_t wanted = 0;
    const bool ok = for_each_line(text, [&](std::string_view line, std::size_t remaining) {
        const LineTokens<4> t(line);
        if (t.count == 0) {
            return true;
        }
        const std::string_view key = t.tokens[0];
        if (key == "TITLE") {
            return true;
        }
        if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
            const double expected = key == "DOMAIN_MIN" ? 0.0 : 1.0;
            bool fine = true;
            bool first = true;
            for_each_token(line, [&](std::string_view token) {
                if (!first && !number_equals(token, expected)) {
                    fine = false;
                    return false;
                }
                first = false;
                return true;
            });
            if (!fine) {
                error = kDomain;
            }
            return fine;
        }
        if (key == "LUT_1D_SIZE" || key == "LUT_1D_INPUT_RANGE") {
            error = kOneDimensional;
            return false;
        }
        if (key == "LUT_3D_SIZE") {
            const std::optional<double> n = t.count == 2 ? lut_number(t.tokens[1]) : std::nullopt;
            // The range is tested on the double, before the cast, so the cast cannot overflow. A
            // fraction is cut off: 32.7 gives 32.
            if (!n || !(*n >= kMinSize && *n < kMaxSize + 1)) {
                error = kUnsupportedSize;
                return false;
            }
            size = static_cast<int>(*n);
            const auto side = static_cast<std::size_t>(size);
            // A size of 33 asks for 33³ × 3 = 107,811 values.
            wanted = side * side * side * 3;
            // Room only for what the rest of the file can hold: every value
            // takes at least a digit and a separator.
            samples.reserve(std::min(wanted, remaining / 2 + 1));
            return true;
        }
        if (key == "LUT_3D_INPUT_RANGE") {
            bool fine = true;
            std::size_t k = 0;
            for_each_token(line, [&](std::string_view token) {
                // Token 0 is the keyword itself; the next must be 0 and those after it 1.
                if (k > 0 && !number_equals(token, k == 1 ? 0.0 : 1.0)) {
                    fine = false;
                    return false;
                }
                ++k;
                return true;
            });
            if (!fine) {
                error = kInputRange;
            }
            return fine;
        }
        // The size must come before the first row, since `wanted` is not known until then. An
        // unknown keyword line ends here too, unless it has three tokens after a size; then it
        // fails as a number.
        if (size == 0 || t.count != 3) {
            error = kUnexpectedLine;
            return false;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const std::optional<double> v = lut_number(t.tokens[k]);
            if (!v) {
                error = kUnexpectedNumber;
                return false;
            }
            // Surplus values are counted but not stored, so an overlong file fails the count below
            // without growing the vector.
            if (values < wanted) {
                samples.push_back(unit_sample(*v));
            }
            ++values;
        }
        return true;
    });
    if (!ok) {
        return {};
    }
    // The size needs its own test: in a file without one, both counts are 0 and would match.
    if (size == 0 || values != wanted) {
        error = kWrongCount;
        return {};
    }
    return {make_color_lookup_table(size, std::move(samples)), {}};
}

// Walks the lines of a 3dl file; entry(r, g, b) receives each entry after
// the shaper line. Sets `error` and answers false on the first bad line.
template <class EntryFn>
bool walk_3dl(std::string_view text, std::size_t& shaper_count, std::string& error, EntryFn&& entry) {
    // The first line that is not blank, a comment or a Mesh or LUT line is taken as the shaper
    // line. Only the number of its values matters, as it gives the grid size; the values must be
    // numbers but are otherwise ignored.
    bool shaper_seen = false;
    return for_each_line(text, [&](std::string_view line, std::size_t) {
        bool any = false;
        bool skip = false;
        bool numbers = true;
        std::size_t count = 0;
        std::array<double, 3> v{};
        for_each_token(line, [&](std::string_view token) {
            if (!any) {
                any = true;
                if (token.starts_with("Mesh") || token.starts_with("LUT")) {
                    skip = true;
                    return false;
                }
            }
            const std::optional<double> n = lut_number(token);
            if (!n) {
                numbers = false;
                return false;
            }
            // A shaper line has more than three values, so the surplus is counted but not kept.
            if (count < 3) {
                v[count] = *n;
            }
            ++count;
            return true;
        });
        if (!any || skip) {
            return true;
        }
        if (!numbers) {
            error = kUnexpectedNumber;
            return false;
        }
        if (!shaper_seen) {
            shaper_seen = true;
            shaper_count = count;
            return true;
        }
        if (count != 3) {
            error = kUnexpectedLine;
            return false;
        }
        entry(v);
        return true;
    });
}

ColorLookupFileResult parse_3dl(std::string_view text, std::string& error) {
    // Two walks: the first finds the size and the largest value (which
    // decides the output depth), the second stores the scaled samples.
    std::size_t shaper = 0;
    std::size_t entries = 0;
    double largest = 0.0;
    if (!walk_3dl(text, shaper, error, [&](const std::array<double, 3>& v) {
            ++entries;
            largest = std::max({largest, v[0], v[1], v[2]});
        })) {
        return {};
    }
    const std::size_t side = shaper;
    // The range is checked before the cube is compared, which keeps side³ from overflowing on a
    // very long shaper line.
    if (side < kMinSize || side > kMaxSize || entries != side * side * side) {
        error = kWrongCount;
        return {};
    }
    // The file does not state its output depth, so the smallest of the four full scales that holds
    // the largest value is used: a largest value of 4000 selects 4095.
    const double full = largest <= 1023.0 ? 1023.0 : largest <= 4095.0 ? 4095.0 : largest <= 16383.0 ? 16383.0 : 65535.0;
    // The entry count equals side³ by now, so the second walk over the same text fills every slot
    // exactly once and cannot fail.
    std::vector<std::uint16_t> samples(entries * 3);
    std::size_t k = 0;
    (void)walk_3dl(text, shaper, error, [&](const std::array<double, 3>& v) {
        // Blue varies fastest in the file, red in the table.
        const std::size_t r = k / (side * side);
        // With side 17, entry 18 is r = 0, g = 1, b = 1 and goes to sample (0 + 17 + 289) × 3 =
        // 918.
        const std::size_t g = (k / side) % side;
        const std::size_t b = k % side;
        const std::size_t at = (r + side * g + side * side * b) * 3;
        for (std::size_t c = 0; c < 3; ++c) {
            samples[at + c] = unit_sample(v[c] / full);
        }
        ++k;
    });
    return {make_color_lookup_table(static_cast<int>(side), std::move(samples)), {}};
}

}  // namespace

bool ColorLookupTable::valid() const noexcept {
    // Tested first, so that a negative size is never converted to a huge unsigned one.
    if (size < kMinSize || size > kMaxSize) {
        return false;
    }
    const auto n = static_cast<std::size_t>(size);
    return samples.size() == n * n * n * 3;
}

// Takes and returns colours on a 0..255 scale. An invalid table leaves the colour unchanged, which
// also keeps the indexing below within the samples.
std::array<double, 3> ColorLookupTable::apply(double r, double g, double b) const noexcept {
    if (!valid()) {
        return {r, g, b};
    }
    const int n = size;
    std::array<int, 3> cell{};
    std::array<double, 3> f{};
    const std::array<double, 3> in{r, g, b};
    for (std::size_t k = 0; k < 3; ++k) {
        const double x = adjust_detail::clamp_finite(in[k], 0.0, 255.0) * (n - 1) / 255.0;
        // The cell stops at n − 2 so that its upper neighbour exists. With n = 33 an input of 255
        // gives x = 32, cell 31 and fraction 1, which lands exactly on the last grid point.
        cell[k] = std::min(static_cast<int>(x), n - 2);
        f[k] = x - cell[k];
    }
    const auto side = static_cast<std::size_t>(n);
    // Sample value c of grid point cell + (dr, dg, db), on 0..1.
    auto at = [&](int dr, int dg, int db, std::size_t c) {
        const std::size_t i = static_cast<std::size_t>(cell[0] + dr) +
                              side * (static_cast<std::size_t>(cell[1] + dg) +
                                      side * static_cast<std::size_t>(cell[2] + db));
        return samples[i * 3 + c] / 65535.0;
    };
    std::array<double, 3> out{};
    // A grid of two points has a single cell and is blended trilinearly over its eight corners.
    // The bits of `corner` select the upper neighbour for red, green and blue, so corner 5 is red
    // and blue up, green down; the eight weights sum to 1.
    if (n == 2) {
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int corner = 0; corner < 8; ++corner) {
                const int dr = corner & 1;
                const int dg = (corner >> 1) & 1;
                const int db = (corner >> 2) & 1;
                const double w = (dr ? f[0] : 1.0 - f[0]) * (dg ? f[1] : 1.0 - f[1]) * (db ? f[2] : 1.0 - f[2]);
                sum += at(dr, dg, db, c) * w;
            }
            out[c] = sum * 255.0;
        }
        return out;
    }
    // Tetrahedral: the axes ordered by fraction, largest first.
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b2) { return f[static_cast<std::size_t>(a)] > f[static_cast<std::size_t>(b2)]; });
    // Fractions (0.2, 0.7, 0.5) order the axes green, blue, red. The path from the low to the high
    // corner then steps along green, blue and red, and its four points weigh 0.3, 0.2, 0.3 and
    // 0.2. Equal fractions may sort either way, because the point between them gets weight 0.
    const double fa = f[static_cast<std::size_t>(order[0])];
    const double fb = f[static_cast<std::size_t>(order[1])];
    const double fc = f[static_cast<std::size_t>(order[2])];
    std::array<int, 3> step_a{};
    step_a[static_cast<std::size_t>(order[0])] = 1;
    std::array<int, 3> step_ab = step_a;
    step_ab[static_cast<std::size_t>(order[1])] = 1;
    for (std::size_t c = 0; c < 3; ++c) {
        const double v = (1.0 - fa) * at(0, 0, 0, c) + (fa - fb) * at(step_a[0], step_a[1], step_a[2], c) +
                         (fb - fc) * at(step_ab[0], step_ab[1], step_ab[2], c) + fc * at(1, 1, 1, c);
        out[c] = v * 255.0;
    }
    return out;
}

// The name is a hash of the size and samples, so equal tables get equal names in every run. Saved
// layer metadata refers to tables by name, so a change to the hash would keep old names from being
// found.
std::shared_ptr<const ColorLookupTable> make_color_lookup_table(int size, std::vector<std::uint16_t> samples) {
    if (size < kMinSize || size > kMaxSize) {
        return nullptr;
    }
    const auto n = static_cast<std::size_t>(size);
    if (samples.size() != n * n * n * 3) {
        return nullptr;
    }
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h = 14695981039346656037ull;
    h = (h ^ static_cast<std::uint64_t>(size)) * kPrime;
    for (const std::uint16_t s : samples) {
        // Low byte first, then high byte, by arithmetic and not by memory layout, so the name does
        // not depend on the machine's byte order.
        h = (h ^ (s & 0xffu)) * kPrime;
        h = (h ^ (s >> 8)) * kPrime;
    }
    auto table = std::make_shared<ColorLookupTable>();
    constexpr char kHex[] = "0123456789abcdef";
    table->name = "lut";
    // Highest digit first and leading zeros kept, so the name always has "lut" and 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4) {
        table->name.push_back(kHex[(h >> shift) & 0xf]);
    }
    table->size = size;
    table->samples = std::move(samples);
    return table;
}

ColorLookupFileResult parse_color_lookup_file(std::span<const std::uint8_t> bytes, std::string_view extension) {
    std::string ext;
    for (const char c : extension) {
        // Only ASCII letters are lowered, independent of the locale; ".CUBE" ends up as "cube".
        ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (!ext.empty() && ext.front() == '.') {
        ext.erase(0, 1);
    }
    const bool cube = ext == "cube";
    if ((!cube && ext != "3dl") || bytes.size() > kMaxColorLookupFileBytes) {
        return failure(kUnsupportedFormat);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string error;
    ColorLookupFileResult result = cube ? parse_cube(text, error) : parse_3dl(text, error);
    if (!error.empty() || result.table == nullptr) {
        // A parser can return no table without setting a text, and the caller still needs a
        // reason.
        return {nullptr, error.empty() ? std::string(kWrongCount) : error};
    }
    // The parsed table is shared as const, so a copy takes the format and the bytes. Neither is
    // part of the hash: the same samples from a cube and a 3dl file share one name.
    auto table = std::make_shared<ColorLookupTable>(*result.table);
    table->format = ext;
    table->source.assign(bytes.begin(), bytes.end());
    return {std::move(table), {}};
}

// The views refer to the caller's line, which must outlive them.
std::vector<std::string_view> lut_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    for_each_token(line, [&](std::string_view token) {
        tokens.push_back(token);
        return true;
    });
    return tokens;
}

// Reads a decimal number by hand, so the locale's decimal sign plays no part. The whole token must
// match: ".5", "5." and "1e-3" are numbers; ".", "1e", "nan" and "1.0x" are not. Digits are
// gathered as an integer with a power of ten, which is applied at the end.
std::optional<double> lut_number(std::string_view token) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
        if (i >= token.size()) {
            return std::nullopt;
        }
    }
    // Eighteen digits always fit in 64 bits.
    constexpr int kKeptDigits = 18;
    std::uint64_t digits = 0;
    int kept = 0;
    long exponent = 0;
    bool any_digit = false;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < token.size() && is_digit(token[i])) {
        any_digit = true;
        const int d = token[i] - '0';
        if (kept < kKeptDigits) {
            // Leading zeros use up none of the kept digits.
            if (digits != 0 || d != 0) {
                digits = digits * 10 + static_cast<std::uint64_t>(d);
                ++kept;
            }
        } else {
            // An integer digit too many is dropped but still counts as a factor of ten.
            ++exponent;
        }
        ++i;
    }
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && is_digit(token[i])) {
            any_digit = true;
            const int d = token[i] - '0';
            if (kept < kKeptDigits) {
                if (digits != 0 || d != 0) {
                    digits = digits * 10 + static_cast<std::uint64_t>(d);
                    ++kept;
                }
                // Every kept decimal place lowers the exponent, zeros included: "0.0012" gives
                // digits 12 and exponent −4. Places beyond the kept digits change nothing.
                --exponent;
            }
            ++i;
        }
    }
    if (!any_digit) {
        return std::nullopt;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            exp_negative = token[i] == '-';
            ++i;
        }
        if (i >= token.size() || !is_digit(token[i])) {
            return std::nullopt;
        }
        long e = 0;
        while (i < token.size() && is_digit(token[i])) {
            // Capped at each step, so a long run of exponent digits cannot overflow.
            e = std::min<long>(e * 10 + (token[i] - '0'), 400);
            ++i;
        }
        exponent += exp_negative ? -e : e;
    }
    if (i != token.size()) {
        return std::nullopt;
    }
    // 10²² is the largest power of ten that a double holds exactly, so larger exponents are
    // applied in steps of 22.
    static constexpr std::array<double, 23> kPowers{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(digits);
    if (digits != 0) {
        // Past these powers every double is infinite or zero.
        long e = std::clamp<long>(exponent, -800, 800);
        while (e > 22) {
            value *= 1e22;
            e -= 22;
        }
        while (e < -22) {
            value /= 1e22;
            e += 22;
        }
        // Negative powers divide by an exact value instead of multiplying by an inexact fraction,
        // so "0.1" is 1 / 10, correctly rounded.
        value = e >= 0 ? value * kPowers[static_cast<std::size_t>(e)] : value / kPowers[static_cast<std::size_t>(-e)];
    }
    // Too large a number, such as 1e400, is rejected, while too small a one becomes 0.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace velmor
