/*
 * Finds marker-coloured fills in a decoded PDF content stream and swaps each for the invocation of
 * a group. The scan is a small interpreter: it tracks the matrix, the fill colour and the q/Q
 * stack, and copies the other bytes through unchanged. A colour operator sets the current marker,
 * path operators record where the path began, and a fill under a marker cuts the source from that
 * point. The name helpers give the resource names that the inserted text refers to, so resource
 * dictionaries must use the same ones.
 */
#include "formats/pdf/pdf_transparency_markers.h"

#include <cmath>
#include <string_view>

#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_serializer.h"

namespace velmor::pdf {

namespace {

constexpr std::uint16_t kMarkerRed = 0x5A3D;

// The 16-bit value a colour component stands for, when it is within a
// quarter step of one.
std::optional<std::uint32_t> channel_value(double component) noexcept {
    // The tolerance absorbs decimal rounding in the written colour: 0.3525 gives 23101.09 and is
    // read as 23101 (0x5A3D), while 0.352 gives 23068.32 and is rejected. The negated comparisons
    // also turn NaN away before the cast.
    const double x = component * 65535.0;
    const double r = std::round(x);
    if (!(r >= 0.0 && r <= 65535.0) || !(std::fabs(x - r) <= 0.25)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(r);
}

std::optional<std::uint32_t> marker_of(const std::vector<double>& operands, bool valid) noexcept {
    if (!valid || operands.size() != 3) {
        return std::nullopt;
    }
    const auto red = channel_value(operands[0]);
    const auto green = channel_value(operands[1]);
    const auto blue = channel_value(operands[2]);
    if (!red || !green || !blue || *red != kMarkerRed) {
        return std::nullopt;
    }
    // Undoes the split in transparency_marker_color: green 1 and blue 2 give 65538. The largest
    // channels give 4294967295, so the sum cannot overflow 32 bits.
    return *green * 65536u + *blue;
}

// Applies m first and current second, the order cm needs. With a current scale of 2, a translation
// by 10, 20 yields e = 20 and f = 40.
Matrix multiplied(const Matrix& m, const Matrix& current) noexcept {
    const auto& [a, b, c, d, e, f] = current;
    return {m[0] * a + m[1] * c, m[0] * b + m[1] * d,     m[2] * a + m[3] * c,
            m[2] * b + m[3] * d, m[4] * a + m[5] * c + e, m[4] * b + m[5] * d + f};
}

bool is_any(std::string_view op, std::initializer_list<std::string_view> names) noexcept {
    for (const std::string_view name : names) {
        if (op == name) {
            return true;
        }
    }
    return false;
}

// What q saves and Q restores. The marker belongs here because the fill colour is part of the
// graphics state; without it a fill after Q would be judged by a colour set inside the pair.
struct State {
    Matrix ctm = kIdentityMatrix;
    std::optional<std::uint32_t> marker;
};

}  // namespace

MarkerColor transparency_marker_color(std::uint32_t group) noexcept {
    return {kMarkerRed, static_cast<std::uint16_t>(group >> 16), static_cast<std::uint16_t>(group & 0xFFFF)};
}

std::string group_state_name(std::uint32_t group) { return "PGS" + std::to_string(group); }

std::string group_form_name(std::uint32_t group) { return "PFm" + std::to_string(group); }

std::string matrix_text(const Matrix& matrix) {
    std::string text;
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += pdf_real_text(matrix[i]);
    }
    return text;
}

std::optional<Matrix> inverted(const Matrix& m) noexcept {
    const auto& [a, b, c, d, e, f] = m;
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    // For 2 0 0 2 10 20 the determinant is 4 and the result is 0.5 0 0 0.5 -5 -10.
    return Matrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

RewrittenContent rewrite_markers(std::span<const std::uint8_t> bytes) {
    RewrittenContent result;
    Lexer lexer;
    lexer.data = bytes.data();
    lexer.size = bytes.size();
    const auto copy = [&](std::size_t from, std::size_t to) {
        result.content.append(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
    };
    Matrix ctm = kIdentityMatrix;
    std::optional<std::uint32_t> marker;
    std::vector<State> stack;
    bool seen_q = false;
    std::vector<double> operands;
    bool operands_valid = true;
    bool operands_pending = false;
    std::size_t operands_start = 0;
    bool path_open = false;
    std::size_t path_start = 0;
    // Source bytes before this offset are already written out or cut; it moves only when a fill is
    // replaced.
    std::size_t copied = 0;
    while (true) {
        lexer.skip_whitespace_and_comments();
        const std::size_t token_start = lexer.pos;
        std::optional<Lexer::Token> token = lexer.next();
        if (!token) {
            copy(copied, bytes.size());
            result.ok = true;
            return result;
        }
        if (token->keyword.empty()) {
            if (!operands_pending) {
                operands_start = token_start;
                operands_pending = true;
            }
            if (token->value.is_number()) {
                operands.push_back(token->value.number());
            } else {
                // A name, string or other non-number spoils the whole operand list, so a pattern
                // name given to scn clears the marker and cm fails.
                operands_valid = false;
            }
            continue;
        }
        const std::string_view op = token->keyword;
        const std::size_t end = lexer.pos;
        // An operator begins at its first operand. Cutting 0 0 1 1 re from the operator alone
        // would leave four stray numbers in the output.
        const std::size_t start = operands_pending ? operands_start : token_start;
        if (op == "q") {
            if (!seen_q) {
                // Taken before anything is pushed, so it holds the cm operators that precede the
                // first q; without a q it stays the identity.
                result.base_matrix = ctm;
                seen_q = true;
            }
            stack.push_back({ctm, marker});
        } else if (op == "Q") {
            if (stack.empty()) {
                return result;
            }
            ctm = stack.back().ctm;
            marker = stack.back().marker;
            stack.pop_back();
        } else if (op == "cm") {
            if (!operands_valid || operands.size() != 6) {
                return result;
            }
            ctm = multiplied({operands[0], operands[1], operands[2], operands[3], operands[4], operands[5]}, ctm);
        } else if (is_any(op, {"rg", "sc", "scn"})) {
            marker = marker_of(operands, operands_valid);
        } else if (is_any(op, {"g", "k", "cs"})) {
            marker.reset();
        } else if (is_any(op, {"m", "re", "l", "c", "v", "y", "h"})) {
            if (!path_open) {
                path_start = start;
                path_open = true;
            }
        } else if (is_any(op, {"f", "F", "f*", "B", "B*", "b", "b*"})) {
            if (path_open && marker) {
                const std::optional<Matrix> inverse = inverted(ctm);
                if (!inverse) {
                    return result;
                }
                // The text before the path is kept, including the colour operator, and the path
                // and its paint operator are dropped. The inverse matrix cancels the one in force,
                // so the form is drawn in the stream's initial space wherever the marker stood.
                copy(copied, path_start);
                result.content += "q " + matrix_text(*inverse) + " cm /" + group_state_name(*marker) + " gs /" +
                                  group_form_name(*marker) + " Do Q\n";
                result.group_numbers.push_back(*marker);
                copied = end;
            }
            path_open = false;
        } else if (is_any(op, {"S", "s", "n"})) {
            path_open = false;
        } else if (op == "BI") {
            // Raw image data follows, and its bytes could be taken for operators.
            return result;
        }
        operands.clear();
        operands_valid = true;
        operands_pending = false;
    }
}

}  // namespace velmor::pdf
