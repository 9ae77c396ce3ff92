/*
 * Converts between script values and the editor's own types: JSON, integers, colours, opacity, ids
 * and mode names. Its core is `ScriptValueWalk`, which visits a value under limits of depth, count
 * and array length, and either builds JSON or just reports whether the limits hold. The text and
 * integer readers run that check on objects before they let the engine convert them. JSON
 * conversions report a fault by throwing `ScriptValueError`; the other readers answer an empty
 * optional or false, and `parse_color` raises a script error as well.
 */
#include "scripting/objects/script_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include "core/edit/paint_mode.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_member_barrier.h"

namespace velmor::ui {

namespace {

// The position of a name is the numeric value of its `BlendMode`: one lookup indexes with the
// value, the other casts the index back. A new mode therefore needs its name at exactly its own
// value, and moving a name changes what scripts get. Should the count outgrow the list, the
// missing entries would be empty names, not a compile error.
constexpr std::array<std::string_view, kBlendModeCount> kBlendModeIds = {
    "pass-through",   "normal",           "multiply",          "screen",         "overlay",
    "darken",         "lighten",          "color-dodge",       "color-burn",     "hard-light",
    "soft-light",     "difference",       "linear-burn",       "pin-light",      "saturation",
    "luminosity",     "exclusion",        "hue",               "color",          "linear-dodge",
    "subtract",       "divide",           "vivid-light",       "linear-light",   "hard-mix",
    "darker-color",   "lighter-color",    "dissolve",          "reflect",        "glow",
    "negation",       "xor",              "grain-extract",     "grain-merge",    "hsv-hue",
    "hsv-saturation", "hsl-color",        "hsv-value",         "lch-hue",        "lch-chroma",
    "lch-color",      "lch-lightness",    "luminance",         "luma-darken-only", "luma-lighten-only",
    "linear-multiply", "linear-addition", "linear-subtract",   "linear-divide",  "soft-light-svg",
    "additive-subtractive", "arc-tangent", "geometric-mean",   "allanon",        "parallel",
    "hard-overlay",   "interpolation",    "easy-dodge",
};

// The size is passed along because a string view need not end in a NUL.
QString id_text(std::string_view id) {
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

// One array or object on the walk's stack, with what was read of it so far.
struct WalkFrame {
    // Kept for reading array elements by index and for the identity test against values found
    // deeper down.
    QJSValue value;
    QString key;  // under which it is stored in its parent
    bool array = false;
    // Read once when the array is entered, so elements added during the walk are not visited. An
    // object's frame leaves it at 0.
    quint32 length = 0;
    quint32 next_index = 0;
    // Set for objects only; an array is read through its index. Holding it by pointer lets the
    // frame move when the stack grows.
    std::unique_ptr<QJSValueIterator> members;
    QJsonArray items;
    // Collected in script order and sorted when the object is finished.
    std::vector<std::pair<QString, QJsonValue>> fields;
};

// The walk behind script_value_to_json and script_value_within_limits: an
// explicit stack instead of recursion, the path on it doubling as the guard
// against a value that contains itself.
class ScriptValueWalk {
public:
    // The budget and the skipped keys are held by reference, so both must outlive the walk. The
    // budget is counted down in place, which lets a caller spread one allowance over several
    // values.
    ScriptValueWalk(ScriptValueBudget& budget, int max_depth, bool build, const QStringList& skipped_keys,
                    bool plain = false)
        : budget_(budget), max_depth_(max_depth), build_(build), plain_(plain), skipped_keys_(skipped_keys) {}

    // Walks depth first. For {a: [1, 2]} the object is pushed, then the array; 1 and 2 are
    // attached to the array, which is finished, popped and attached to the object as "a". The
    // object is then finished and returned. That takes 4 from the budget: two containers and two
    // numbers.
    QJsonValue run(const QJSValue& root) {
        if (std::optional<QJsonValue> leaf = enter(root, QString())) {
            return *leaf;
        }
        while (true) {
            QString key;
            QJSValue child;
            if (!next_child(key, child)) {
                // The result and the key have to be moved out before the pop destroys their frame.
                // After it, the top of the stack is the parent that `attach` expects.
                QJsonValue done = finish(stack_.back());
                key = std::move(stack_.back().key);
                stack_.pop_back();
                if (stack_.empty()) {
                    return done;
                }
                attach(std::move(key), std::move(done));
                continue;
            }
            // Only the root's own children set this, so a fault deep inside is still reported
            // under the top-level key that leads to it.
            if (stack_.size() == 1) {
                top_key_ = key;
            }
            // The key is copied here because it is needed again if the child is a leaf. A
            // container returns nothing yet and is attached when it is finished.
            if (std::optional<QJsonValue> leaf = enter(child, key)) {
                attach(std::move(key), std::move(*leaf));
            }
        }
    }

private:
    [[noreturn]] void fail(const char* name) const { throw ScriptValueError(name, top_key_); }

    // A leaf's JSON value, or nothing after pushing an array or object.
    std::optional<QJsonValue> enter(const QJSValue& value, QString key) {
        // Depth is the number of open containers. With a limit of 1, [[]] passes but [[5]] fails,
        // because 5 is reached with two arrays open. The budget is tested before it is reduced, so
        // a budget of n admits exactly n values.
        if (static_cast<int>(stack_.size()) > max_depth_ || budget_.remaining <= 0) {
            fail("data.length");
        }
        --budget_.remaining;
        if (value.isBool()) {
            return QJsonValue(value.toBool());
        }
        if (value.isNumber()) {
            const double number = value.toNumber();
            // Only a plain walk refuses NaN and the infinities; otherwise they go into the JSON
            // value as they are.
            if (plain_ && !std::isfinite(number)) {
                fail("number");
            }
            return QJsonValue(number);
        }
        if (value.isString()) {
            // When only the limits are checked, the text is not copied, so a long string costs
            // nothing extra.
            return build_ ? QJsonValue(value.toString()) : QJsonValue();
        }
        const bool array = value.isArray();
        // Null, undefined, functions and wrapped C++ objects are not descended into. They become
        // JSON null, except in a plain walk, where null alone is accepted and the rest fail.
        if (!array && (!value.isObject() || value.isCallable() || value.isQObject() || value.isQMetaObject() ||
                       value.isVariant())) {
            if (plain_ && !value.isNull()) {
                fail("object");
            }
            return QJsonValue();
        }
        // Only the open path is compared, so an object holding itself fails, while one object used
        // by two siblings is allowed. It is then walked twice and charged to the budget twice.
        for (const WalkFrame& frame : stack_) {
            if (frame.value.strictlyEquals(value)) {
                fail("data.length");
            }
        }
        WalkFrame frame;
        frame.value = value;
        frame.key = std::move(key);
        frame.array = array;
        if (array) {
            // Converting anything but a number could recurse in the engine.
            const QJSValue length = value.property(QStringLiteral("length"));
            // A length that is not a number is turned into one past the limit, so the next test
            // refuses it. Holes count towards the length and are read as undefined.
            frame.length = length.isNumber() ? length.toUInt() : kScriptArrayMaxLength + 1;
            if (frame.length > kScriptArrayMaxLength) {
                fail("array.length");
            }
        } else {
            frame.members = std::make_unique<QJSValueIterator>(value);
        }
        stack_.push_back(std::move(frame));
        return std::nullopt;
    }

    bool next_child(QString& key, QJSValue& child) {
        WalkFrame& frame = stack_.back();
        if (frame.array) {
            if (frame.next_index >= frame.length) {
                return false;
            }
            const quint32 index = frame.next_index++;
            // Array items are stored by order, not by key, so the index is turned into text only
            // at the root, where it may be needed for an error.
            if (stack_.size() == 1) {
                key = QString::number(index);
            }
            child = frame.value.property(index);
            return true;
        }
        while (frame.members->hasNext()) {
            frame.members->next();
            key = frame.members->name();
            // Keys are skipped at the root only; the same name deeper down is kept. A skipped
            // member takes nothing from the budget.
            if (stack_.size() == 1 && skipped_keys_.contains(key)) {
                continue;
            }
            child = frame.members->value();
            return true;
        }
        return false;
    }

    void attach(QString key, QJsonValue value) {
        if (!build_) {
            return;
        }
        WalkFrame& parent = stack_.back();
        if (parent.array) {
            parent.items.append(std::move(value));
        } else {
            parent.fields.emplace_back(std::move(key), std::move(value));
        }
    }

    // Empties the frame by moving its contents out, so it may be called only once for each frame,
    // right before the pop.
    QJsonValue finish(WalkFrame& frame) const {
        if (!build_) {
            return QJsonValue();
        }
        if (frame.array) {
            return QJsonValue(std::move(frame.items));
        }
        // In key order each insertion appends, where script order would move
        // the stored keys on every insertion.
        std::sort(frame.fields.begin(), frame.fields.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QJsonObject object;
        for (auto& [key, value] : frame.fields) {
            object.insert(key, std::move(value));
        }
        return QJsonValue(std::move(object));
    }

    ScriptValueBudget& budget_;
    const int max_depth_;
    const bool build_;
    const bool plain_;
    const QStringList& skipped_keys_;
    std::vector<WalkFrame> stack_;
    // Empty until the first child of the root is read, so a fault in the root itself carries no
    // key.
    QString top_key_;
};

}  // namespace

// The caller's budget is reduced by what this value used, even if the walk throws halfway.
QJsonValue script_value_to_json(const QJSValue& value, ScriptValueBudget& budget, int max_depth,
                                const QStringList& skipped_keys) {
    return ScriptValueWalk(budget, max_depth, true, skipped_keys).run(value);
}

// Each call starts with a fresh budget, so the count limit applies to this value alone.
QJsonValue script_value_to_json(const QJSValue& value, int max_depth) {
    ScriptValueBudget budget;
    return script_value_to_json(value, budget, max_depth);
}

QJsonValue script_value_to_plain_json(const QJSValue& value, ScriptValueBudget& budget, int max_depth) {
    const QStringList none;
    return ScriptValueWalk(budget, max_depth, true, none, true).run(value);
}

// Runs the same walk without building JSON, so its answer agrees with what `script_value_to_json`
// would accept under a fresh budget and the same depth. Only `ScriptValueError` is turned into
// false; other exceptions pass through.
bool script_value_within_limits(const QJSValue& value, int max_depth) {
    ScriptValueBudget budget;
    const QStringList none;
    try {
        static_cast<void>(ScriptValueWalk(budget, max_depth, false, none).run(value));
    } catch (const ScriptValueError&) {
        return false;
    }
    return true;
}

// Turning nested arrays into text makes the engine recurse through them, and a deep enough nesting
// could exhaust its stack, so objects are measured first. Other values convert directly: 5 gives
// "5" and undefined gives "undefined".
std::optional<QString> script_text(const QJSValue& value) {
    if (value.isObject() && !script_value_within_limits(value)) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<int> script_int(double number) noexcept {
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    // The fraction goes before the range test, so 2147483647.9 is still accepted as 2147483647
    // while 2147483648 is not. The test is made on doubles because an out-of-range cast would be
    // undefined.
    const double whole = std::trunc(number);
    if (whole < static_cast<double>(std::numeric_limits<int>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

QString script_number_text(double number) {
    if (std::isnan(number)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(number)) {
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // As JavaScript writes it: whole numbers below 1e21 in full, others
    // shortest, with an exponent of no leading zeros.
    if (number == 0) {
        return QStringLiteral("0");
    }
    // The largest doubles in this range are written out digit by digit: 1e20 becomes 1 followed by
    // twenty zeros, while 1e21 falls through to the exponent form.
    if (std::trunc(number) == number && std::fabs(number) < 1e21) {
        return QString::number(number, 'f', 0);
    }
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    const qsizetype exponent = text.indexOf(QLatin1Char('e'));
    if (exponent >= 0) {
        // Starts past the "e" and its sign and strips zeros while a digit would remain, so "1e-07"
        // becomes "1e-7".
        qsizetype digits = exponent + 2;
        while (digits < text.size() - 1 && text.at(digits) == QLatin1Char('0')) {
            text.remove(digits, 1);
        }
    }
    return text;
}

int script_int_saturated(double number) noexcept {
    if (std::isnan(number)) {
        return 0;
    }
    // NaN is already dealt with, so an empty result means too large or infinite, and the sign
    // picks the end: 3e9 gives the largest int, minus infinity the smallest.
    if (const std::optional<int> whole = script_int(number)) {
        return *whole;
    }
    return number > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

// An object becomes a number by way of its text, so it needs the same check as in `script_text`.
// Script conversion applies otherwise: "12" gives 12 and null gives 0, while undefined gives NaN
// and so nothing.
std::optional<int> script_int(const QJSValue& value) {
    if (value.isObject() && !script_value_within_limits(value)) {
        return std::nullopt;
    }
    return script_int(value.toNumber());
}

// The engine is tested first so that no wrapper object is created that nothing could hold; the
// answer is then undefined.
QJSValue make_document_value(ScriptEngineHost& host, std::int64_t session_id) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    return engine->newQObject(new_script_object<ScriptDocumentObject>(host, session_id));
}

QJSValue make_layer_value(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    return engine->newQObject(new_script_object<ScriptLayerObject>(host, session_id, layer_id));
}

// The script gets a copy of the four numbers; changing them does not change the rectangle they
// came from.
QJSValue rect_to_js(QJSEngine& engine, const Rect& rect) {
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("x"), rect.x);
    object.setProperty(QStringLiteral("y"), rect.y);
    object.setProperty(QStringLiteral("width"), rect.width);
    object.setProperty(QStringLiteral("height"), rect.height);
    return object;
}

// `out` is written only on success, so a caller's default survives a bad text.
bool parse_color_text(const QString& text, QColor& out) {
    const QColor color = QColor::fromString(text);
    if (!color.isValid()) {
        return false;
    }
    out = color;
    return true;
}

// On false the script error has already been raised, so the caller should only return.
bool parse_color(ScriptEngineHost& host, const QString& text, QColor& out) {
    if (parse_color_text(text, out)) {
        return true;
    }
    host.throw_js_error(
        ScriptEngineHost::tr("Invalid color: %1 (use \"#rrggbb\" or a named color)").arg(text));
    return false;
}

QString color_to_script_text(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte gives two digits, high half first: 255, 128 and 10 make "#ff800a". The array has
    // no closing NUL, hence the explicit size below.
    const std::array<char, 7> text = {'#',          kHex[r >> 4], kHex[r & 15], kHex[g >> 4],
                                      kHex[g & 15], kHex[b >> 4], kHex[b & 15]};
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Moves the decimal point in the text instead of multiplying. The float nearest 0.92 times 100
// would be about 92.0000017; its shortest text is "9.2e-01", which becomes "9.2e1" and reads back
// as exactly 92.
double script_opacity_percent(float fraction) noexcept {
    const float stored = std::clamp(fraction, 0.0f, 1.0f);
    // Scientific shortest form, e.g. "9.2e-01"; two more in the exponent
    // multiply by 100 without the rounding error of a binary multiply.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), stored,
                                       std::chars_format::scientific);
    if (written.ec != std::errc{}) {
        return static_cast<double>(stored) * 100.0;
    }
    const std::string_view digits(text.data(), static_cast<std::size_t>(written.ptr - text.data()));
    const std::size_t e = digits.find('e');
    int exponent = 0;
    // `from_chars` accepts a minus but not a plus, so the plus of a form such as "1e+00" has to be
    // stepped over.
    std::from_chars(digits.data() + e + 1 + (digits[e + 1] == '+' ? 1 : 0),
                    digits.data() + digits.size(), exponent);
    std::array<char, 40> shifted{};
    const auto mantissa_end = std::copy(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(e),
                                        shifted.begin());
    *mantissa_end = 'e';
    const auto shifted_end =
        std::to_chars(mantissa_end + 1, shifted.data() + shifted.size(), exponent + 2).ptr;
    // Holds the plain product in case the text cannot be read back, since `from_chars` leaves its
    // target alone on failure.
    double percent = static_cast<double>(stored) * 100.0;
    std::from_chars(shifted.data(), shifted_end, percent);
    return percent;
}

// Divides as a double and narrows last, so 92 gives the float nearest 0.92, which
// `script_opacity_percent` turns back into 92. Out-of-range input is clamped: -5 gives 0 and 250
// gives 1.
float script_opacity_fraction(double percent) noexcept {
    return static_cast<float>(std::clamp(percent, 0.0, 100.0) / 100.0);
}

std::optional<std::uint64_t> script_id_from_text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::uint64_t id = 0;
    const char* end = bytes.constData() + bytes.size();
    // The number must use up the whole text. "12a", " 12", "+12" and "-1" are refused, and so is a
    // value too large for 64 bits; "007" is read as 7.
    const auto [stop, error] = std::from_chars(bytes.constData(), end, id, 10);
    if (bytes.isEmpty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return id;
}

// The pointer leads to `kBlendModeCount` entries with static lifetime; the count is not passed
// along, so the caller must use that constant.
const std::string_view* script_blend_mode_ids() noexcept { return kBlendModeIds.data(); }

QString script_blend_mode_id(BlendMode mode) {
    const auto value = blend_mode_value(mode);
    // A value outside the table is reported as "normal", the entry at index 1, instead of being
    // read past the end.
    if (value < 0 || value >= kBlendModeCount) {
        return id_text(kBlendModeIds[1]);
    }
    return id_text(kBlendModeIds[static_cast<std::size_t>(value)]);
}

bool script_blend_mode_from_id(const QString& text, BlendMode& out) {
    // The bytes need a named owner because the view below only points into them.
    const QByteArray bytes = text.toUtf8();
    const std::string_view wanted(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t i = 0; i < kBlendModeIds.size(); ++i) {
        // The match is exact, case included: "multiply" is found at index 2 and becomes the mode
        // of value 2, while "Multiply" is not found and leaves `out` as it was.
        if (kBlendModeIds[i] == wanted) {
            out = static_cast<BlendMode>(static_cast<std::int32_t>(i));
            return true;
        }
    }
    return false;
}

QString script_paint_mode_id(PaintMode mode) {
    const std::string_view id = paint_mode_script_id(mode);
    return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
}

// Same contract as the blend mode reader, with the lookup left to the core's own names: an unknown
// text answers false and `out` keeps its value.
bool script_paint_mode_from_id(const QString& text, PaintMode& out) {
    const QByteArray bytes = text.toUtf8();
    const std::optional<PaintMode> mode =
        paint_mode_from_script_id(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!mode.has_value()) {
        return false;
    }
    out = *mode;
    return true;
}

}  // namespace velmor::ui
