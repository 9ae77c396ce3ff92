/*
 * Turns PDF function objects into PdfFunction instances and runs them on numbers. load_at resolves
 * the object, reads Domain and Range and picks a loader by FunctionType; the stitching loader
 * calls back into load_at, with a depth count that ends reference cycles. Loaders set output_count
 * and their own fields, and load_at adds domain and range last. PdfFunction::evaluate clamps the
 * inputs, sizes and zeroes the outputs, calls the subclass's evaluate_clamped and clamps the
 * results. Unusable entries make loading return null, while evaluation fills gaps with defaults.
 */
#include "formats/pdf/pdf_function.h"

#include "formats/pdf/pdf_lexer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace velmor::pdf {

namespace {

// A program with more tokens than this is refused at load time; exactly this many still loads.
constexpr std::size_t kMaxCalculatorTokens = 100000;
// run() checks this before each token and stops the program once the stack is this high; the
// values on the stack then still supply the outputs.
constexpr std::size_t kMaxCalculatorStack = 1000;
// Level 0 is the program itself, so calls can go 32 procedures deep; a deeper body is skipped
// without an error.
constexpr int kMaxCalculatorNesting = 32;
// evaluate_clamped visits 2^inputs grid corners per output, so 8 inputs already mean 256 corners
// for one output value.
constexpr std::size_t kMaxSampledInputs = 8;

// Maps x from x0..x1 onto y0..y1 along a straight line and does not clamp: x = 3 on 2..4 onto
// 0..10 gives 0 + 1 * 10 / 2 = 5.
double interpolate(double x, double x0, double x1, double y0, double y1) noexcept {
    // A zero-width interval, such as two equal bounds, would divide by zero; it maps to y0.
    if (std::abs(x1 - x0) < 1e-12) {
        return y0;
    }
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Lets the evaluators work with Encode, Decode, C0 and C1 arrays that are missing or too short.
double element(const std::vector<double>& values, std::size_t index, double fallback) noexcept {
    return index < values.size() ? values[index] : fallback;
}

// A table of samples on a grid with one dimension per input. A point between grid points is
// blended from the samples around it. The first input varies fastest in the table, and the values
// of one grid point lie side by side, one per output.
class SampledFunction final : public PdfFunction {
public:
    // Grid points per input, at least 1 after loading. The loader makes the length equal the
    // number of domain pairs, because evaluate_clamped indexes domain with it.
    std::vector<int> size;
    // 1 to 32 after loading; samples are packed with no padding between them.
    int bits_per_sample = 8;
    std::vector<double> encode;
    std::vector<double> decode;
    std::vector<std::uint8_t> samples;

protected:
    void evaluate_clamped(std::span<const double> inputs, std::vector<double>& outputs) const override {
        const std::size_t m = size.size();
        std::vector<std::size_t> low(m);
        std::vector<double> fraction(m);
        std::vector<std::uint64_t> stride(m);
        std::uint64_t step = 1;
        for (std::size_t i = 0; i < m; ++i) {
            const double last = size[i] - 1;
            const double x = i < inputs.size() ? inputs[i] : 0.0;
            double e = interpolate(x, domain[2 * i], domain[2 * i + 1], element(encode, 2 * i, 0),
                                   element(encode, 2 * i + 1, last));
            // Encode can point outside the grid, so the position is pulled back before it becomes
            // an index.
            e = std::clamp(e, 0.0, last);
            // The lower grid point stops one short of the last so that it has an upper neighbour.
            // With size 4 and e = 3, cell is 2 and the fraction 1, which puts the full weight on
            // sample 3. With size 1 the inner max keeps the upper limit at 0.
            const double cell = std::clamp(std::floor(e), 0.0, std::max(0.0, last - 1));
            low[i] = static_cast<std::size_t>(cell);
            fraction[i] = size[i] < 2 ? 0 : e - cell;
            // With sizes 4 and 3 the strides are 1 and 4, so grid point (2, 1) has index 2 + 4 =
            // 6.
            stride[i] = step;
            step *= static_cast<std::uint64_t>(size[i]);
        }
        // The largest sample value, 255 for 8 bits, so that a full sample counts as 1.
        const double scale = std::ldexp(1.0, bits_per_sample) - 1;
        for (std::size_t j = 0; j < outputs.size(); ++j) {
            double sum = 0;
            // Bit k of corner picks the upper or lower neighbour for input k. Two inputs with
            // fractions 0.25 and 0.5 give the weights 0.375, 0.125, 0.375 and 0.125, which add up
            // to 1.
            for (std::size_t corner = 0; corner < (std::size_t{1} << m); ++corner) {
                double weight = 1;
                std::uint64_t index = 0;
                for (std::size_t k = 0; k < m; ++k) {
                    const bool high = ((corner >> k) & 1) != 0;
                    weight *= high ? fraction[k] : 1 - fraction[k];
                    // An input with a single grid point has no upper neighbour; the index stays on
                    // that point, and the weight is 0 there.
                    const std::size_t at = std::min<std::size_t>(low[k] + (high ? 1 : 0), size[k] - 1);
                    index += stride[k] * at;
                }
                if (weight == 0) {
                    continue;
                }
                sum += weight * static_cast<double>(sample_at(j + outputs.size() * index)) / scale;
            }
            // Without Decode the blended value, 0 to 1, is spread over the output's range.
            const double d0 = element(decode, 2 * j, element(range, 2 * j, 0));
            const double d1 = element(decode, 2 * j + 1, element(range, 2 * j + 1, 1));
            outputs[j] = d0 + sum * (d1 - d0);
        }
    }

private:
    // The sample's bits, most significant first; 0 past the data, and only
    // the bits present when the data ends inside it.
    std::uint64_t sample_at(std::uint64_t number) const noexcept {
        const std::uint64_t bits = static_cast<std::uint64_t>(bits_per_sample);
        // With 12 bits, sample 1 starts at bit 12: the low half of byte 1, then byte 2.
        const std::uint64_t first = number * bits;
        const std::uint64_t total = static_cast<std::uint64_t>(samples.size()) * 8;
        if (first >= total) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::uint64_t bit = first; bit < first + bits; ++bit) {
            // The shift also happens past the end of the data, so the bits that are present keep
            // their place value and the missing ones become zeros.
            value <<= 1;
            if (bit < total) {
                value |= (samples[bit / 8] >> (7 - bit % 8)) & 1U;
            }
        }
        return value;
    }
};

// Computes c0 + x^exponent * (c1 - c0) for each output. With c0 = 0.2, c1 = 1, exponent 2 and x =
// 0.5 that is 0.2 + 0.25 * 0.8 = 0.4.
class ExponentialFunction final : public PdfFunction {
public:
    // The initial values here stay in force when the dictionary gives no C0, C1 or N.
    std::vector<double> c0{0};
    std::vector<double> c1{1};
    double exponent = 1;

protected:
    void evaluate_clamped(std::span<const double> inputs, std::vector<double>& outputs) const override {
        // A negative base with a fractional exponent would make pow return NaN, so x is raised to
        // 0 first.
        const double x = std::max(0.0, inputs.empty() ? 0.0 : inputs.front());
        const double power = std::pow(x, exponent);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const double from = element(c0, i, 0);
            outputs[i] = from + power * (element(c1, i, 1) - from);
        }
    }
};

// Cuts the domain at bounds into intervals, maps x from its interval to that interval's encode
// pair and passes it to the matching function. With domain 0..1, bounds {0.25}, encode {0, 1, 1,
// 0} and x = 0.5, the second function receives 1 + 0.25 * -1 / 0.75, about 0.67.
class StitchingFunction final : public PdfFunction {
public:
    std::vector<std::unique_ptr<PdfFunction>> functions;
    std::vector<double> bounds;
    std::vector<double> encode;

protected:
    void evaluate_clamped(std::span<const double> inputs, std::vector<double>& outputs) const override {
        const double x = inputs.empty() ? 0.0 : inputs.front();
        // Counts the bounds not greater than x, so an x equal to a bound belongs to the interval
        // that starts there.
        std::size_t c = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), x) - bounds.begin());
        // Surplus bounds would select past the last function. The loader refuses an empty list, so
        // size() - 1 does not wrap.
        c = std::min(c, functions.size() - 1);
        const double lo = c == 0 ? domain[0] : bounds[c - 1];
        const double hi = c >= bounds.size() ? domain[1] : bounds[c];
        const double t = interpolate(x, lo, hi, element(encode, 2 * c, 0), element(encode, 2 * c + 1, 1));
        std::vector<double> inner;
        functions[c]->evaluate(std::span(&t, 1), inner);
        // The inner function can have another output count; padding with zeros or cutting makes
        // the copy below fit outputs.
        inner.resize(outputs.size(), 0);
        std::copy(inner.begin(), inner.end(), outputs.begin());
    }
};

// One program token: value carries a number, with booleans stored as 1 or 0, and name carries an
// operator or brace.
struct CalculatorToken {
    enum Kind { number = 0, op = 1, open = 2, close = 3 };
    int kind = number;
    double value = 0;
    std::string name;
};

// Runs a PostScript-style program on a stack of doubles. A procedure in braces is not executed
// where it stands: run() notes its position in procedures_, and a later "if" or "ifelse" takes it
// from there and calls it. There are no loop operators, so the tokens are worked through once.
class CalculatorFunction final : public PdfFunction {
public:
    std::vector<CalculatorToken> tokens;

protected:
    void evaluate_clamped(std::span<const double> inputs, std::vector<double>& outputs) const override {
        // A procedure left over from the previous evaluation could otherwise be taken by an "if"
        // of this one.
        procedures_.clear();
        // The first input lies deepest and the last on top.
        std::vector<double> stack(inputs.begin(), inputs.end());
        stack.reserve(100);
        // The program's own braces: the opening one is stepped over, the
        // closing one is skipped like any stray "}".
        const std::size_t start = !tokens.empty() && tokens.front().kind == CalculatorToken::open ? 1 : 0;
        run(start, tokens.size(), stack, 0);
        // A stack of 1 2 3 with two outputs gives at = 1 and 2, so the outputs are 2 and 3. A
        // stack holding just 5 gives at = -1 and 0, so they are 0 and 5.
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const std::size_t count = outputs.size();
            // The top output_count values in stack order; missing ones stay 0.
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(stack.size()) - static_cast<std::ptrdiff_t>(count) +
                                      static_cast<std::ptrdiff_t>(i);
            if (at >= 0) {
                outputs[i] = stack[static_cast<std::size_t>(at)];
            }
        }
    }

private:
    // The position of the "}" closing the "{" at `open`, or the end.
    std::size_t matching_end(std::size_t open) const noexcept {
        // Depth is 1 after the opening brace itself and returns to 0 at its partner. In "{ a { b }
        // c }" the inner "}" takes it from 2 to 1, so the scan goes on.
        int depth = 0;
        for (std::size_t i = open; i < tokens.size(); ++i) {
            if (tokens[i].kind == CalculatorToken::open) {
                ++depth;
            } else if (tokens[i].kind == CalculatorToken::close && --depth == 0) {
                return i;
            }
        }
        return tokens.size();
    }

    // Executes the tokens from begin up to, not including, end. Nested bodies share the same
    // stack, so a procedure leaves its results for the code after it.
    void run(std::size_t begin, std::size_t end, std::vector<double>& stack, int level) const {
        if (level > kMaxCalculatorNesting) {
            return;
        }
        for (std::size_t i = begin; i < end && stack.size() < kMaxCalculatorStack; ++i) {
            const CalculatorToken& token = tokens[i];
            switch (token.kind) {
            case CalculatorToken::number:
                stack.push_back(token.value);
                break;
            case CalculatorToken::open: {
                procedures_.push_back(i);
                // Lands on the closing brace, and the loop's ++i steps past it. Without a closing
                // brace the loop ends here.
                i = matching_end(i);
                break;
            }
            case CalculatorToken::close:
                break;
            default:
                // Operators arrive here; a name that execute() does not know leaves the stack as
                // it is.
                execute(token.name, stack, level);
                break;
            }
        }
    }

    // The body of the procedure starting at `open`.
    void call(std::size_t open, std::vector<double>& stack, int level) const {
        // Starting after the brace matters: run() would otherwise record the procedure again
        // instead of executing it.
        run(open + 1, std::min(matching_end(open), tokens.size()), stack, level + 1);
    }

    // An empty stack yields 0 instead of an error, so most operators need no operand check of
    // their own.
    static double pop(std::vector<double>& stack) noexcept {
        if (stack.empty()) {
            return 0;
        }
        const double value = stack.back();
        stack.pop_back();
        return value;
    }

    static std::int64_t whole(double value) noexcept {
        // The negated comparison also catches NaN. Converting NaN or a value beyond int64 would be
        // undefined, so both become 0; other values are cut towards zero, -2.7 to -2.
        if (!(std::abs(value) < 9.2e18)) {
            return 0;
        }
        return static_cast<std::int64_t>(value);
    }

    void execute(const std::string& op, std::vector<double>& s, int level) const {
        constexpr double kDegrees = 180 / std::numbers::pi;
        // The top of the stack is the second operand: "5 3 sub" pops b = 3, then a = 5, and pushes
        // 2.
        const auto binary = [&](auto fn) {
            const double b = pop(s);
            const double a = pop(s);
            s.push_back(fn(a, b));
        };
        const auto unary = [&](auto fn) { s.push_back(fn(pop(s))); };
        // Fractions are cut before fn sees the operands, so "7.9 2 idiv" divides 7 by 2 and gives
        // 3.
        const auto integers = [&](auto fn) {
            const std::int64_t b = whole(pop(s));
            const std::int64_t a = whole(pop(s));
            s.push_back(static_cast<double>(fn(a, b)));
        };
        if (op == "add") {
            binary([](double a, double b) { return a + b; });
        } else if (op == "sub") {
            binary([](double a, double b) { return a - b; });
        } else if (op == "mul") {
            binary([](double a, double b) { return a * b; });
        } else if (op == "div") {
            binary([](double a, double b) { return std::abs(b) < 1e-12 ? 0.0 : a / b; });
        } else if (op == "idiv") {
            // Integer division by zero is undefined in C++, so it gives 0 here. Other quotients
            // are cut towards zero: "-7 2 idiv" gives -3 and "-7 2 mod" gives -1.
            integers([](std::int64_t a, std::int64_t b) { return b == 0 || (a == INT64_MIN && b == -1) ? 0 : a / b; });
        } else if (op == "mod") {
            integers([](std::int64_t a, std::int64_t b) { return b == 0 || (a == INT64_MIN && b == -1) ? 0 : a % b; });
        } else if (op == "neg") {
            unary([](double a) { return -a; });
        } else if (op == "abs") {
            unary([](double a) { return std::abs(a); });
        } else if (op == "sqrt") {
            // Like ln and log below, an argument outside the function's domain gives 0 instead of
            // NaN or minus infinity.
            unary([](double a) { return std::sqrt(std::max(0.0, a)); });
        } else if (op == "sin") {
            // Angles on the stack are in degrees; dividing by kDegrees gives the radians that
            // std::sin takes.
            unary([&](double a) { return std::sin(a / kDegrees); });
        } else if (op == "cos") {
            unary([&](double a) { return std::cos(a / kDegrees); });
        } else if (op == "atan") {
            binary([&](double num, double den) {
                double angle = std::atan2(num, den) * kDegrees;
                // atan2 covers -180 to 180, while results here run from 0 up to but not including
                // 360: "-1 0 atan" gives -90, then 270.
                if (angle < 0) {
                    angle += 360;
                }
                // Adding 360 to a tiny negative angle can round to exactly 360, which is the same
                // direction as 0.
                return angle >= 360 ? 0.0 : angle;
            });
        } else if (op == "exp") {
            binary([](double base, double exponent) { return std::pow(base, exponent); });
        } else if (op == "ln") {
            unary([](double a) { return a > 0 ? std::log(a) : 0.0; });
        } else if (op == "log") {
            unary([](double a) { return a > 0 ? std::log10(a) : 0.0; });
        } else if (op == "cvi" || op == "truncate") {
            unary([](double a) { return std::trunc(a); });
        } else if (op == "cvr") {
            unary([](double a) { return a; });
        } else if (op == "floor") {
            unary([](double a) { return std::floor(a); });
        } else if (op == "ceiling") {
            unary([](double a) { return std::ceil(a); });
        } else if (op == "round") {
            unary([](double a) { return std::round(a); });
        } else if (op == "dup") {
            const double a = pop(s);
            s.push_back(a);
            s.push_back(a);
        } else if (op == "pop") {
            pop(s);
        } else if (op == "exch") {
            const double b = pop(s);
            const double a = pop(s);
            s.push_back(b);
            s.push_back(a);
        } else if (op == "copy") {
            // The count is popped first and is not copied itself: "4 5 2 copy" leaves 4 5 4 5. A
            // count outside 1 to 99 or above the stack's height copies nothing.
            const std::int64_t n = whole(pop(s));
            if (n >= 1 && n <= 99 && s.size() >= static_cast<std::size_t>(n)) {
                const std::size_t from = s.size() - static_cast<std::size_t>(n);
                for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                    s.push_back(s[from + i]);
                }
            }
        } else if (op == "index") {
            // Position 0 is the value on top once n is popped; a position outside the stack pushes
            // 0, so one result replaces the operand either way.
            const std::int64_t n = whole(pop(s));
            s.push_back(n >= 0 && static_cast<std::size_t>(n) < s.size() ? s[s.size() - 1 - static_cast<std::size_t>(n)]
                                                                        : 0.0);
        } else if (op == "roll") {
            const std::int64_t j = whole(pop(s));
            const std::int64_t n = whole(pop(s));
            // Fewer than two values leave nothing to move, and the test also keeps the % n below
            // away from zero.
            if (n >= 2 && s.size() >= static_cast<std::size_t>(n)) {
                const auto first = s.end() - static_cast<std::ptrdiff_t>(n);
                // Brings j into 0..n-1 even when it is negative: with n = 3, j = -1 becomes 2. The
                // rotation moves the top shift values below the others, so "1 2 3 3 1 roll" gives
                // 3 1 2 and "1 2 3 3 -1 roll" gives 2 3 1.
                const std::int64_t shift = ((j % n) + n) % n;
                std::rotate(first, s.end() - static_cast<std::ptrdiff_t>(shift), s.end());
            }
        } else if (op == "eq") {
            binary([](double a, double b) { return a == b ? 1.0 : 0.0; });
        } else if (op == "ne") {
            binary([](double a, double b) { return a != b ? 1.0 : 0.0; });
        } else if (op == "gt") {
            binary([](double a, double b) { return a > b ? 1.0 : 0.0; });
        } else if (op == "ge") {
            binary([](double a, double b) { return a >= b ? 1.0 : 0.0; });
        } else if (op == "lt") {
            binary([](double a, double b) { return a < b ? 1.0 : 0.0; });
        } else if (op == "le") {
            binary([](double a, double b) { return a <= b ? 1.0 : 0.0; });
        } else if (op == "and" || op == "or" || op == "xor") {
            // With one operand "or" and "xor" give it back, "and" gives 0:
            // the missing operand counts as 0.
            integers([&](std::int64_t a, std::int64_t b) {
                return op == "and" ? (a & b) : op == "or" ? (a | b) : (a ^ b);
            });
        } else if (op == "not") {
            const double a = pop(s);
            // Booleans are plain numbers here, so 0 and 1 are taken as truth values; another
            // operand is inverted bit by bit, 5 to -6.
            s.push_back(a == 0 ? 1.0 : a == 1 ? 0.0 : static_cast<double>(~whole(a)));
        } else if (op == "bitshift") {
            integers([](std::int64_t value, std::int64_t shift) -> std::int64_t {
                if (shift >= 0) {
                    // A shift by 64 or more is undefined in C++ and is handled apart. Shifting as
                    // unsigned lets bits fall off the top without signed overflow.
                    return shift >= 64 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << shift);
                }
                // A negative count shifts right and keeps the sign: -8 by -1 gives -4, and far
                // shifts end at -1 or 0.
                return shift <= -64 ? (value < 0 ? -1 : 0) : value >> -shift;
            });
        } else if (op == "true") {
            s.push_back(1);
        } else if (op == "false") {
            s.push_back(0);
        } else if (op == "if") {
            // Procedures have their own stack, so the condition is on top of the number stack
            // although it was written before the braces. It is popped even when there is no
            // procedure to call.
            const std::optional<std::size_t> body = take_procedure();
            const double condition = pop(s);
            if (body && condition != 0) {
                call(*body, s, level);
            }
        } else if (op == "ifelse") {
            // The "else" part is written last, so it comes off first.
            const std::optional<std::size_t> otherwise = take_procedure();
            const std::optional<std::size_t> then = take_procedure();
            const double condition = pop(s);
            const std::optional<std::size_t> chosen = condition != 0 ? then : otherwise;
            if (chosen) {
                call(*chosen, s, level);
            }
        }
    }

    std::optional<std::size_t> take_procedure() const {
        if (procedures_.empty()) {
            return std::nullopt;
        }
        const std::size_t at = procedures_.back();
        procedures_.pop_back();
        return at;
    }

    // Token positions of procedures that no operator has taken yet, latest last. Mutable because
    // evaluation is const.
    mutable std::vector<std::size_t> procedures_;
};

std::vector<double> numbers_of(const File& file, const Object& dictionary, std::string_view key) {
    return file.numbers(file.get(dictionary, key));
}

// Declared ahead because load_at and load_stitching call each other.
std::unique_ptr<PdfFunction> load_at(const File& file, const Object& given, int depth);

std::unique_ptr<PdfFunction> load_sampled(const File& file, const Object& object, const std::vector<double>& range,
                                          std::size_t inputs) {
    // The output count of a sampled function comes from Range alone, so it needs at least one
    // pair.
    if (object.stream() == nullptr || range.size() < 2) {
        return nullptr;
    }
    auto function = std::make_unique<SampledFunction>();
    function->output_count = static_cast<int>(range.size() / 2);
    for (const double side : numbers_of(file, object, "Size")) {
        const double whole = std::trunc(side);
        // A side below 2 becomes a single grid point, which keeps size - 1 from going negative;
        // the cap keeps large values within int.
        function->size.push_back(whole < 2 ? 1 : whole > 1e9 ? 1000000000 : static_cast<int>(whole));
    }
    if (function->size.empty() || function->size.size() > kMaxSampledInputs || function->size.size() != inputs) {
        return nullptr;
    }
    const Object& bits = file.get(object, "BitsPerSample");
    // Clamping to just outside the valid widths before the narrowing cast stops a huge number from
    // wrapping into a valid one.
    function->bits_per_sample = bits.is_null() ? 8 : static_cast<int>(std::clamp<std::int64_t>(bits.integer(-1), -1, 33));
    if (function->bits_per_sample < 1 || function->bits_per_sample > 32) {
        return nullptr;
    }
    function->encode = numbers_of(file, object, "Encode");
    function->decode = numbers_of(file, object, "Decode");
    function->samples = file.stream_data(object).data;
    // Short data is accepted, since sample_at supplies zeros for the rest, but a table with no
    // bytes is refused.
    if (function->samples.empty()) {
        return nullptr;
    }
    return function;
}

std::unique_ptr<PdfFunction> load_exponential(const File& file, const Object& object, const std::vector<double>& range) {
    auto function = std::make_unique<ExponentialFunction>();
    if (std::vector<double> c0 = numbers_of(file, object, "C0"); !c0.empty()) {
        function->c0 = std::move(c0);
    }
    if (std::vector<double> c1 = numbers_of(file, object, "C1"); !c1.empty()) {
        function->c1 = std::move(c1);
    }
    function->exponent = file.get(object, "N").number(1);
    // Without Range the longer of the two lists sets the count, and evaluate_clamped fills in the
    // shorter one.
    function->output_count = static_cast<int>(range.size() >= 2 ? range.size() / 2
                                                                 : std::max(function->c0.size(), function->c1.size()));
    return function;
}

std::unique_ptr<PdfFunction> load_stitching(const File& file, const Object& object, const std::vector<double>& range,
                                            int depth) {
    auto function = std::make_unique<StitchingFunction>();
    function->bounds = numbers_of(file, object, "Bounds");
    function->encode = numbers_of(file, object, "Encode");
    const Array* list = file.get(object, "Functions").array();
    if (list == nullptr || list->empty()) {
        return nullptr;
    }
    for (const Object& element : *list) {
        std::unique_ptr<PdfFunction> inner = load_at(file, element, depth + 1);
        // Leaving out one part would shift the later ones against bounds and encode, so the whole
        // function is refused.
        if (!inner) {
            return nullptr;
        }
        function->functions.push_back(std::move(inner));
    }
    function->output_count =
        range.size() >= 2 ? static_cast<int>(range.size() / 2) : function->functions.front()->output_count;
    return function;
}

std::unique_ptr<PdfFunction> load_calculator(const File& file, const Object& object, const std::vector<double>& range) {
    if (object.stream() == nullptr) {
        return nullptr;
    }
    const std::vector<std::uint8_t> program = file.stream_data(object).data;
    auto function = std::make_unique<CalculatorFunction>();
    Lexer lexer;
    // The lexer reads through this pointer, so program has to outlive the loop.
    lexer.data = program.data();
    lexer.size = program.size();
    while (std::optional<Lexer::Token> token = lexer.next()) {
        CalculatorToken out;
        if (!token->keyword.empty()) {
            // The kind is worked out before the keyword is moved into the token.
            out.kind = token->keyword == "{"   ? CalculatorToken::open
                       : token->keyword == "}" ? CalculatorToken::close
                                               : CalculatorToken::op;
            out.name = std::move(token->keyword);
        } else if (token->value.is_number()) {
            out.value = token->value.number();
        } else if (const std::optional<bool> flag = token->value.boolean()) {
            out.value = *flag ? 1 : 0;
        } else {
            continue;
        }
        if (function->tokens.size() == kMaxCalculatorTokens) {
            return nullptr;
        }
        function->tokens.push_back(std::move(out));
    }
    if (function->tokens.empty()) {
        return nullptr;
    }
    function->output_count = range.size() >= 2 ? static_cast<int>(range.size() / 2) : 1;
    return function;
}

// Stitching functions nest; a chain of them deeper than this is refused
// rather than followed through a reference cycle.
constexpr int kMaxFunctionNesting = 32;

std::unique_ptr<PdfFunction> load_at(const File& file, const Object& given, int depth) {
    const Object& object = file.resolve(given);
    if (depth > kMaxFunctionNesting || (object.dictionary() == nullptr && object.stream() == nullptr)) {
        return nullptr;
    }
    std::vector<double> domain = numbers_of(file, object, "Domain");
    // StitchingFunction reads domain[0] and domain[1] without a check, so at least one pair has to
    // exist from here on.
    if (domain.size() < 2) {
        domain = {0, 1};
    }
    // Drops an unpaired last number: 0 1 5 becomes 0 1.
    domain.resize(domain.size() / 2 * 2);
    std::vector<double> range = numbers_of(file, object, "Range");
    range.resize(range.size() / 2 * 2);
    std::unique_ptr<PdfFunction> function;
    switch (file.get(object, "FunctionType").integer(-1)) {
    case 0:
        function = load_sampled(file, object, range, domain.size() / 2);
        break;
    case 2:
        function = load_exponential(file, object, range);
        break;
    case 3:
        function = load_stitching(file, object, range, depth);
        break;
    case 4:
        function = load_calculator(file, object, range);
        break;
    default:
        break;
    }
    // Set after loading, because the loaders still read range while they run.
    if (function) {
        function->domain = std::move(domain);
        function->range = std::move(range);
    }
    return function;
}

}  // namespace

void PdfFunction::evaluate(std::span<const double> inputs, std::vector<double>& outputs) const {
    std::vector<double> clamped(domain.size() / 2);
    for (std::size_t i = 0; i < clamped.size(); ++i) {
        const double x = i < inputs.size() ? inputs[i] : 0.0;
        // std::clamp would pass NaN through, so the first domain value replaces it. The min and
        // max put a reversed pair in order, as clamp requires low <= high.
        clamped[i] = std::clamp(std::isnan(x) ? domain[2 * i] : x, std::min(domain[2 * i], domain[2 * i + 1]),
                                std::max(domain[2 * i], domain[2 * i + 1]));
    }
    // Also wipes what a reused vector held from an earlier call. The inputs have been copied to
    // clamped by now.
    outputs.assign(static_cast<std::size_t>(std::max(0, output_count)), 0.0);
    evaluate_clamped(clamped, outputs);
    for (std::size_t j = 0; j < outputs.size() && 2 * j + 1 < range.size(); ++j) {
        outputs[j] = std::clamp(outputs[j], std::min(range[2 * j], range[2 * j + 1]),
                                std::max(range[2 * j], range[2 * j + 1]));
    }
}

std::unique_ptr<PdfFunction> load_function(const File& file, const Object& object) { return load_at(file, object, 0); }

FunctionSet FunctionSet::load(const File& file, const Object& object) {
    FunctionSet set;
    const Object& resolved = file.resolve(object);
    if (const Array* list = resolved.array()) {
        for (const Object& element : *list) {
            std::unique_ptr<PdfFunction> function = load_function(file, element);
            // A gap would move the outputs of later functions to wrong positions in evaluate(), so
            // one failure empties the set.
            if (!function) {
                set.functions.clear();
                return set;
            }
            set.functions.push_back(std::move(function));
        }
        return set;
    }
    if (std::unique_ptr<PdfFunction> function = load_function(file, resolved)) {
        set.functions.push_back(std::move(function));
    }
    return set;
}

std::vector<double> FunctionSet::evaluate(double input) const {
    std::vector<double> joined;
    std::vector<double> outputs;
    for (const std::unique_ptr<PdfFunction>& function : functions) {
        function->evaluate(std::span(&input, 1), outputs);
        joined.insert(joined.end(), outputs.begin(), outputs.end());
    }
    return joined;
}

}  // namespace velmor::pdf
