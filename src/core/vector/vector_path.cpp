/*
 * Writes vector paths as text, reads them back, and maps or measures their points. The serializer
 * and the parser share one field order and one rule, counts ahead of the lists they size, so a
 * change to either must be made in both. The parser pulls all its input through one forward-only
 * cursor and gives up at the first field that does not fit. The transforms share a single walk
 * over anchors and handles and edit the path in place.
 */
#include "core/vector/vector_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace velmor {

namespace {

// Plain comparisons keep the test independent of the locale and valid for negative char values,
// which the C library's classifiers do not accept.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether an out-of-range number overflowed (rather than underflowed), from
// the position of its first significant digit and its exponent. `first`
// points at the mantissa without sign or "0x".
bool out_of_range_is_overflow(const char* first, const char* last, bool hex) noexcept {
    const auto digit = [hex](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
    // Estimates the order of magnitude only, which is enough because an out-of-range double lies
    // hundreds of powers of ten from 1. "12e-400" has two integer digits, so its order is 1 - 400
    // = -399, an underflow; "0.001e400" has two fraction zeros, so its order is -3 + 400 = 397, an
    // overflow.
    const char* p = first;
    std::int64_t integer_digits = 0;
    bool leading = true;
    for (; p != last && digit(*p); ++p) {
        if (leading && *p == '0') {
            continue;
        }
        leading = false;
        ++integer_digits;
    }
    std::int64_t fraction_zeros = 0;
    if (p != last && *p == '.') {
        for (++p; p != last && digit(*p); ++p) {
            // Fraction digits matter only while no significant digit has been seen; after that
            // they cannot move the leading digit, and the loop merely walks on to the exponent.
            if (integer_digits == 0 && leading) {
                if (*p == '0') {
                    ++fraction_zeros;
                } else {
                    leading = false;
                }
            }
        }
    }
    std::int64_t exponent = 0;
    if (p != last && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'))) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        // The cap keeps exponent * 10 + 9 far inside 64 bits, so an exponent with any number of
        // digits cannot overflow the accumulator.
        constexpr std::int64_t kLimit = std::int64_t{1} << 40;
        for (; p != last && is_digit(*p); ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), kLimit);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    // A hexadecimal digit is worth four powers of two and the "p" exponent counts powers of two,
    // so digits are scaled by 4 before the two are added. Decimal digits and the "e" exponent
    // already share a unit.
    const std::int64_t scale = hex ? 4 : 1;
    const std::int64_t order =
        (integer_digits > 0 ? (integer_digits - 1) * scale : -(fraction_zeros + 1) * scale) + exponent;
    return order >= 0;
}

// A cursor over the text up to its first NUL.
class TextReader {
public:
    // Borrows the text: both pointers must stay valid for as long as the reader is used.
    TextReader(const char* first, const char* last) noexcept : p_(first), end_(last) {}

    // The reader's own skipping before a record letter or the end.
    void skip_record_space() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }

    [[nodiscard]] bool at_end() const noexcept { return p_ == end_; }

    // Skips no space itself and leaves the cursor in place on a mismatch. Two calls in a row
    // therefore demand adjacent characters: "v1" passes, "v 1" does not.
    [[nodiscard]] bool expect(char c) noexcept {
        if (p_ == end_ || *p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }

    // Decimal with an optional sign; values beyond 64 bits saturate.
    [[nodiscard]] bool read_integer(std::int64_t& out) noexcept {
        skip_number_space();
        const char* q = p_;
        // std::from_chars takes a minus sign but no plus, so the plus is stepped over here.
        // Requiring a digit behind it keeps "+-5" from being read as -5.
        if (q != end_ && *q == '+') {
            ++q;
            if (q == end_ || !is_digit(*q)) {
                return false;
            }
        }
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(q, end_, value);
        if (ec == std::errc::invalid_argument) {
            return false;
        }
        // std::from_chars leaves the value untouched when it is out of range but still points past
        // all the digits. The sign picks the end to saturate at, and the cursor then skips the
        // whole number. A saturated count fails the parser's limits later.
        if (ec == std::errc::result_out_of_range) {
            value = *q == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
        p_ = ptr;
        out = value;
        return true;
    }

    // Decimal or "0x" hexadecimal floating point with an optional sign. Only
    // finite values are accepted: an infinity, a NaN or an overflow fails;
    // an underflow reads as zero.
    [[nodiscard]] bool read_real(double& out) noexcept {
        skip_number_space();
        const char* q = p_;
        bool negative = false;
        if (q != end_ && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
        }
        double value = 0.0;
        const char* mantissa = q;
        bool hex = false;
        std::from_chars_result result{q, std::errc::invalid_argument};
        // std::from_chars does not accept the "0x" prefix, so it is recognised and stepped over
        // here. A hexadecimal digit must follow; otherwise "0x" falls to the decimal branch, which
        // reads the 0 and leaves the "x" for the next read to refuse.
        if (end_ - q >= 3 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') &&
            (is_hex_digit(q[2]) || (q[2] == '.' && end_ - q >= 4 && is_hex_digit(q[3])))) {
            hex = true;
            mantissa = q + 2;
            result = std::from_chars(mantissa, end_, value, std::chars_format::hex);
        } else if (q != end_ && *q != '+' && *q != '-') {
            result = std::from_chars(q, end_, value, std::chars_format::general);
        }
        if (result.ec == std::errc::invalid_argument) {
            return false;
        }
        if (result.ec == std::errc::result_out_of_range) {
            if (out_of_range_is_overflow(mantissa, result.ptr, hex)) {
                return false;
            }
            value = 0.0;
        }
        // Needed because std::from_chars also accepts the words "inf" and "nan" without an error.
        if (!std::isfinite(value)) {
            return false;
        }
        p_ = result.ptr;
        // The sign is applied last, so "-0" and a negative underflow both become negative zero,
        // which still compares equal to zero.
        out = negative ? -value : value;
        return true;
    }

private:
    // Numbers may be preceded by any C white space, vertical tab and form
    // feed included, unlike the record skipping above.
    void skip_number_space() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r' || *p_ == '\v' || *p_ == '\f')) {
            ++p_;
        }
    }

    const char* p_;
    const char* end_;
};

// The longest 64-bit value, the minimum, takes 20 characters, so the buffer cannot run out and the
// error code can be ignored.
void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, ptr);
}

// Seventeen significant digits identify every finite double, which the exact round trip rests on.
// The longest such text has 24 characters, well within the buffer.
void append_real(std::string& out, double value) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    (void)ec;
    out.append(buffer, ptr);
}

// Hands out references, so `map` edits the path in place, and it sees a handle exactly as it sees
// an anchor. Being noexcept, the walk would end the program if `map` threw.
template <typename F>
void for_each_point(VectorPath& path, F&& map) noexcept {
    for (PathSubpath& subpath : path.subpaths) {
        for (PathAnchor& anchor : subpath.anchors) {
            map(anchor.x, anchor.y);
            map(anchor.in_x, anchor.in_y);
            map(anchor.out_x, anchor.out_y);
        }
    }
}

}  // namespace

bool VectorPath::empty() const noexcept {
    return std::all_of(subpaths.begin(), subpaths.end(),
                       [](const PathSubpath& subpath) { return subpath.anchors.empty(); });
}

std::optional<VectorPathBounds> VectorPath::bounds() const noexcept {
    std::optional<VectorPathBounds> result;
    // The first point seeds the box, so no sentinel values are needed and a path without anchors
    // yields none. As a Bézier curve stays within the hull of its control points, the box contains
    // the curve but may be larger than it.
    const auto include = [&result](double x, double y) {
        if (!result) {
            result = VectorPathBounds{x, y, x, y};
            return;
        }
        result->min_x = std::min(result->min_x, x);
        result->min_y = std::min(result->min_y, y);
        result->max_x = std::max(result->max_x, x);
        result->max_y = std::max(result->max_y, y);
    };
    for (const PathSubpath& subpath : subpaths) {
        for (const PathAnchor& anchor : subpath.anchors) {
            include(anchor.x, anchor.y);
            include(anchor.in_x, anchor.in_y);
            include(anchor.out_x, anchor.out_y);
        }
    }
    return result;
}

std::int32_t VectorPath::next_shape_group() const noexcept {
    // Counting in 64 bits lets the largest 32-bit group be incremented without overflow. Groups 0,
    // 0 and 5 give 6; a lone group -7 gives -6, which loses to the starting 0.
    std::int64_t next = 0;
    for (const PathSubpath& subpath : subpaths) {
        next = std::max(next, std::int64_t{subpath.shape_group} + 1);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

std::string serialize_vector_path(const VectorPath& path) {
    std::string out = "v1 ";
    append_integer(out, path.path_fill_rule);
    out += ' ';
    append_integer(out, path.initial_fill_rule);
    out += ' ';
    append_integer(out, static_cast<std::int64_t>(path.subpaths.size()));
    for (const PathSubpath& subpath : path.subpaths) {
        out += "\nS ";
        out += subpath.closed ? '1' : '0';
        out += ' ';
        append_integer(out, static_cast<std::uint8_t>(subpath.operation));
        out += ' ';
        append_integer(out, subpath.shape_group);
        out += ' ';
        append_integer(out, static_cast<std::int64_t>(subpath.anchors.size()));
        for (const PathAnchor& anchor : subpath.anchors) {
            out += "\nA ";
            out += anchor.smooth ? '1' : '0';
            // This order is the one in which the parser fills the anchor; swapping two values here
            // would silently exchange coordinates on reading.
            for (const double value : {anchor.x, anchor.y, anchor.in_x, anchor.in_y, anchor.out_x, anchor.out_y}) {
                out += ' ';
                append_real(out, value);
            }
        }
    }
    return out;
}

std::optional<VectorPath> parse_vector_path(std::string_view text) {
    // The count limits use the whole length, so that no list is reserved
    // beyond what the text could hold.
    const auto length = static_cast<std::int64_t>(text.size());
    const std::size_t nul = text.find('\0');
    const std::string_view readable = nul == std::string_view::npos ? text : text.substr(0, nul);
    TextReader reader(readable.data(), readable.data() + readable.size());

    reader.skip_record_space();
    if (!reader.expect('v') || !reader.expect('1')) {
        return std::nullopt;
    }
    std::int64_t path_fill_rule = 0;
    std::int64_t initial_fill_rule = 0;
    std::int64_t subpath_count = 0;
    if (!reader.read_integer(path_fill_rule) || !reader.read_integer(initial_fill_rule) ||
        !reader.read_integer(subpath_count)) {
        return std::nullopt;
    }
    // The shortest subpath record written, "\nS 1 1 0 0", has 10 characters, so a text of 200
    // characters can claim at most 20 subpaths. The check comes before the reserve so that a huge
    // count allocates nothing.
    if (subpath_count < 0 || subpath_count > length / 10) {
        return std::nullopt;
    }

    VectorPath path;
    // Fill rules are not range-checked: the low 16 bits are kept, so 65537 reads as 1.
    path.path_fill_rule = static_cast<std::uint16_t>(path_fill_rule);
    path.initial_fill_rule = static_cast<std::uint16_t>(initial_fill_rule);
    path.subpaths.reserve(static_cast<std::size_t>(subpath_count));
    for (std::int64_t s = 0; s < subpath_count; ++s) {
        reader.skip_record_space();
        if (!reader.expect('S')) {
            return std::nullopt;
        }
        std::int64_t closed = 0;
        std::int64_t operation = 0;
        std::int64_t shape_group = 0;
        std::int64_t anchor_count = 0;
        if (!reader.read_integer(closed) || !reader.read_integer(operation) || !reader.read_integer(shape_group) ||
            !reader.read_integer(anchor_count)) {
            return std::nullopt;
        }
        // The operation is checked before its cast so that only the four declared enumerators can
        // result. The shortest anchor record, "\nA 0 0 0 0 0 0 0", has 16 characters, hence the
        // divisor.
        if (operation < 0 || operation > 3 || anchor_count < 0 || anchor_count > length / 16) {
            return std::nullopt;
        }
        PathSubpath& subpath = path.subpaths.emplace_back();
        subpath.closed = closed != 0;
        subpath.operation = static_cast<PathCombineOp>(operation);
        // Wraps modulo 2^32 instead of refusing, so 4294967295 becomes group -1.
        subpath.shape_group = static_cast<std::int32_t>(static_cast<std::uint32_t>(shape_group));
        subpath.anchors.reserve(static_cast<std::size_t>(anchor_count));
        for (std::int64_t a = 0; a < anchor_count; ++a) {
            reader.skip_record_space();
            if (!reader.expect('A')) {
                return std::nullopt;
            }
            std::int64_t smooth = 0;
            PathAnchor& anchor = subpath.anchors.emplace_back();
            if (!reader.read_integer(smooth) || !reader.read_real(anchor.x) || !reader.read_real(anchor.y) ||
                !reader.read_real(anchor.in_x) || !reader.read_real(anchor.in_y) || !reader.read_real(anchor.out_x) ||
                !reader.read_real(anchor.out_y)) {
                return std::nullopt;
            }
            anchor.smooth = smooth != 0;
        }
    }
    // Trailing white space is fine, but anything else fails, including records beyond the
    // announced counts.
    reader.skip_record_space();
    if (!reader.at_end()) {
        return std::nullopt;
    }
    return path;
}

std::int32_t path_coordinate_to_fixed(double value, std::int32_t extent) noexcept {
    // Not-a-number must be caught here: it would pass both clamping tests below and reach an
    // integer cast that is undefined for it. Infinities are left to the clamps.
    if (extent <= 0 || std::isnan(value)) {
        return 0;
    }
    // With an extent of 200, a value of 50 gives 50 * 2^24 / 200 = 4194304, a quarter of 2^24. The
    // clamps take effect at about 128 times the extent on either side.
    const double scaled = std::round(value * 16777216.0 / static_cast<double>(extent));
    if (scaled <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (scaled >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(scaled);
}

double path_coordinate_from_fixed(std::int32_t fixed, std::int32_t extent) noexcept {
    // Scaling by 2^-24 is exact in a double, so only the product with the extent can round.
    // 4194304 with an extent of 200 gives 50 again.
    return static_cast<double>(fixed) * (1.0 / 16777216.0) * static_cast<double>(extent);
}

void transform_vector_path(VectorPath& path, const std::array<double, 6>& m) noexcept {
    for_each_point(path, [&m](double& x, double& y) {
        // Both results are computed before either is stored, because the second still needs the
        // old x. With m = {0, 1, -1, 0, 0, 0}, the point (1, 0) becomes (0, 1).
        const double nx = m[0] * x + m[2] * y + m[4];
        const double ny = m[1] * x + m[3] * y + m[5];
        x = nx;
        y = ny;
    });
}

void transform_vector_path_projective(VectorPath& path, const std::array<double, 9>& h) noexcept {
    for_each_point(path, [&h](double& x, double& y) {
        // With h6 = 0.01, h7 = 0 and h8 = 1, a point at x = 100 gets w = 2 and both its mapped
        // coordinates are halved.
        const double w = h[6] * x + h[7] * y + h[8];
        if (std::abs(w) < 1e-12) {
            // Leaves only the lambda: this point is kept and the walk goes on, so an anchor may
            // stay while its handles move.
            return;
        }
        const double nx = (h[0] * x + h[1] * y + h[2]) / w;
        const double ny = (h[3] * x + h[4] * y + h[5]) / w;
        x = nx;
        y = ny;
    });
}

void translate_vector_path(VectorPath& path, double dx, double dy) noexcept {
    for_each_point(path, [dx, dy](double& x, double& y) {
        x += dx;
        y += dy;
    });
}

}  // namespace velmor
