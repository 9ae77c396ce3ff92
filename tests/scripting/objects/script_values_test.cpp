/*
 * Checks the conversions between script values and the application's own types: mode ids,
 * rectangles, colours, JSON data, text and whole numbers. The common rule is that bad input is
 * refused or clamped in a fixed way, and that a parser which refuses leaves its output argument as
 * it was. For JSON data the tests pin limits on depth, array length and the number of values
 * visited, which together keep a hostile script value from exhausting the converter. Those tests
 * share a fixture that owns a script engine loaded with builders for deeply nested values.
 */
#include "scripting/objects/script_values.h"

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace velmor::ui {
namespace {

// Walks the numeric range of the enum, writes each id and reads it back. The set catches two modes
// sharing an id, which the round trip would show only for one of them.
TEST(ScriptBlendModeIds, TableRoundTripsEveryMode) {
    std::set<std::string> seen;
    for (int value = 0; value < kBlendModeCount; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        const QString id = script_blend_mode_id(mode);
        EXPECT_TRUE(seen.insert(id.toStdString()).second) << "repeated id " << id.toStdString();
        BlendMode parsed = BlendMode::pass_through;
        // Stops the test at the first id that cannot be read. The return value has to be checked
        // because parsed starts as pass_through, so for mode 0 the comparison alone would pass
        // even if nothing had been written.
        ASSERT_TRUE(script_blend_mode_from_id(id, parsed)) << id.toStdString();
        EXPECT_EQ(parsed, mode);
    }
    // Fixes the size of the table, so adding a mode means updating this number along with the ids.
    EXPECT_EQ(seen.size(), 58U);
}

// Pins some ids to their numbers, which the round trip cannot do: two swapped names would still
// read back correctly. The values 58 and -1 lie just outside the range 0 to 57 and must fall back
// to "normal".
TEST(ScriptBlendModeIds, KnownPositionsAndFallbacks) {
    struct Case {
        int value;
        const char* id;
    };
    const Case cases[] = {{0, "pass-through"}, {1, "normal"},  {7, "color-dodge"}, {31, "xor"},
                          {49, "soft-light-svg"}, {57, "easy-dodge"}, {58, "normal"},  {-1, "normal"}};
    for (const Case& c : cases) {
        EXPECT_EQ(script_blend_mode_id(static_cast<BlendMode>(c.value)), QString::fromLatin1(c.id)) << c.value;
    }
}

TEST(ScriptBlendModeIds, LookupIsExactAndLeavesOutputOnFailure) {
    for (const char* text : {"Normal", "normal ", "", "screen\n", "multiply2", "linear_dodge"}) {
        // Starts from a mode that none of the texts name, so any write made during a failed lookup
        // shows up. The texts differ from real ids by case, trailing white space, a suffix or an
        // underscore, so the lookup may neither trim nor fold case.
        BlendMode mode = BlendMode::hue;
        EXPECT_FALSE(script_blend_mode_from_id(QString::fromLatin1(text), mode)) << text;
        EXPECT_EQ(mode, BlendMode::hue);
    }
}

// Paint modes add "clear" and "behind" to the blend modes and leave out "pass-through", which is a
// valid blend mode id but is refused here.
TEST(ScriptPaintModeIds, ParseAndWrite) {
    struct Case {
        const char* text;
        bool ok;
        PaintModeKind kind;
        BlendMode mode;
    };
    const Case cases[] = {
        {"clear", true, PaintModeKind::clear, BlendMode::normal},
        {"behind", true, PaintModeKind::behind, BlendMode::normal},
        {"multiply", true, PaintModeKind::blend, BlendMode::multiply},
        {"normal", true, PaintModeKind::blend, BlendMode::normal},
        {"pass-through", false, PaintModeKind::blend, BlendMode::hue},
        {"Behind", false, PaintModeKind::blend, BlendMode::hue},
    };
    for (const Case& c : cases) {
        // The refused rows expect exactly this starting value, blend with hue, and so prove that a
        // failure writes neither field. For "clear" and "behind" the blend mode must be reset from
        // hue to normal.
        PaintMode mode{PaintModeKind::blend, BlendMode::hue};
        EXPECT_EQ(script_paint_mode_from_id(QString::fromLatin1(c.text), mode), c.ok) << c.text;
        EXPECT_EQ(mode.kind, c.kind) << c.text;
        EXPECT_EQ(mode.blend_mode, c.mode) << c.text;
        if (c.ok) {
            EXPECT_EQ(script_paint_mode_id(mode), QString::fromLatin1(c.text));
        }
    }
    // Writing never fails. A blend mode that painting cannot use, or one outside the table, is
    // written as "normal", and for clear the blend mode plays no part, so multiply leaves no trace
    // in the id.
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::blend, BlendMode::pass_through}), QStringLiteral("normal"));
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::blend, static_cast<BlendMode>(99)}), QStringLiteral("normal"));
    EXPECT_EQ(script_paint_mode_id(PaintMode{PaintModeKind::clear, BlendMode::multiply}), QStringLiteral("clear"));
}

TEST(ScriptRectValue, KeysInOrderAndEmptySizesPassThrough) {
    QJSEngine engine;
    // A zero width and a negative height reach the script unchanged, so a script has to test for
    // an empty rectangle itself.
    const QJSValue rect = rect_to_js(engine, Rect{-3, 4, 0, -2});
    engine.globalObject().setProperty(QStringLiteral("r"), rect);
    EXPECT_EQ(engine.evaluate(QStringLiteral("Object.keys(r).join(',')")).toString(),
              QStringLiteral("x,y,width,height"));
    EXPECT_EQ(engine.evaluate(QStringLiteral("[r.x, r.y, r.width, r.height].join(',')")).toString(),
              QStringLiteral("-3,4,0,-2"));
}

// Eight hex digits put alpha first: #80ff0000 is red with alpha 128, not a colour with red 128.
// Three digits are doubled, so #f00 means #ff0000. The number columns of refused rows are not
// read.
TEST(ScriptColorText, AcceptedFormsAndRefusals) {
    struct Case {
        const char* text;
        bool ok;
        int r, g, b, a;
    };
    const Case cases[] = {
        {"#f00", true, 255, 0, 0, 255},
        {"#00ff80", true, 0, 255, 128, 255},
        {"#80ff0000", true, 255, 0, 0, 128},
        {"orange", true, 255, 165, 0, 255},
        {"transparent", true, 0, 0, 0, 0},
        {"#ff", false, 0, 0, 0, 0},
        {"not a colour", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // An opaque colour that no row expects, so a refused text which still changed the output
        // would be noticed.
        QColor color(1, 2, 3);
        EXPECT_EQ(parse_color_text(QString::fromLatin1(c.text), color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color.red(), c.r) << c.text;
            EXPECT_EQ(color.green(), c.g) << c.text;
            EXPECT_EQ(color.blue(), c.b) << c.text;
            EXPECT_EQ(color.alpha(), c.a) << c.text;
        } else {
            EXPECT_EQ(color, QColor(1, 2, 3)) << c.text;
        }
    }
    // Each channel takes two lower-case digits: 255, 10 and 171 give ff, 0a and ab. Without the
    // padding zero the text would have only five digits.
    EXPECT_EQ(color_to_script_text(255, 10, 171), QStringLiteral("#ff0aab"));
}

// Builders of hostile values: `nest(n)` is {a: {a: ... 1}} with n levels
// below the top, `nestArray(n)` the same with arrays.
constexpr const char* kBuilders =
    "function nest(n) { var top = {}, o = top; for (var i = 1; i < n; ++i) { o.a = {}; o = o.a; } o.a = 1; return top; }"
    "function nestArray(n) { var top = [], o = top; for (var i = 1; i < n; ++i) { var x = []; o.push(x); o = x; }"
    " o.push(1); return top; }";

// Loads the builders once for each test, since GoogleTest constructs a new fixture every time.
// Values made by the engine must not outlive it, which holds here because they are locals of the
// test bodies.
struct ScriptValueConversion : testing::Test {
    QJSEngine engine;
    ScriptValueConversion() { engine.evaluate(QString::fromLatin1(kBuilders)); }

    QJSValue value(const QString& source) {
        // The parentheses make a source such as {b: 1} an object literal; on its own it would be
        // read as a block.
        const QJSValue result = engine.evaluate(QStringLiteral("(") + source + QStringLiteral(")"));
        EXPECT_FALSE(result.isError()) << source.toStdString();
        return result;
    }
    // The conversion's JSON text, or "error: " with the limit's name and key.
    std::string converted(const QString& source, int max_depth = kScriptValueMaxDepth) {
        try {
            const QJsonValue json = script_value_to_json(value(source), max_depth);
            // A JSON document holds an array or an object at the top, so the value is wrapped in
            // an array to let plain numbers and null be written too. That is why the expected
            // texts have an extra outer pair of brackets.
            return QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).toStdString();
        } catch (const ScriptValueError& error) {
            return std::string("error: ") + error.what() + " at '" + error.key().toStdString() + "'";
        }
    }
};

// The top value has depth 0, so the 1 inside nest(64) sits at depth 64 and passes, while in
// nest(65) it sits one level too deep. The error carries the key under which the refused value was
// found, or an empty key for the top value. Cycles run into the same limit: in the array that
// holds {b: a}, objects lie at odd depths under key '1', and depth 65 is odd.
TEST_F(ScriptValueConversion, DepthLimitsCyclesAndArrayLengths) {
    struct Case {
        const char* source;
        int max_depth;
        const char* expected;
    };
    const Case cases[] = {
        {"nest(32)", 32, R"([{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":1}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}])"},
        {"nest(33)", 32, "error: data.length at 'a'"},
        {"nestArray(33)", 32, "error: data.length at '0'"},
        {"nest(64)", kScriptValueMaxDepth, nullptr},
        {"nest(65)", kScriptValueMaxDepth, "error: data.length at 'a'"},
        {"nest(20000)", kScriptValueMaxDepth, "error: data.length at 'a'"},
        {"nestArray(20000)", kScriptValueMaxDepth, "error: data.length at '0'"},
        {"(function () { var o = {k: 1}; o.self = o; return o; })()", kScriptValueMaxDepth,
         "error: data.length at 'self'"},
        {"(function () { var a = [1]; a.push({b: a}); return a; })()", kScriptValueMaxDepth,
         "error: data.length at '1'"},
        // A part reached twice is no cycle.
        {"(function () { var s = {v: 2}; return {x: s, y: [s]}; })()", kScriptValueMaxDepth,
         R"([{"x":{"v":2},"y":[{"v":2}]}])"},
        {"(function () { var a = []; a.length = 100000; return {list: a}; })()", kScriptValueMaxDepth, nullptr},
        {"(function () { var a = []; a.length = 100001; return {list: a}; })()", kScriptValueMaxDepth,
         "error: array.length at 'list'"},
        {"(function () { var a = []; a.length = 4294967295; return a; })()", kScriptValueMaxDepth,
         "error: array.length at ''"},
    };
    for (const Case& c : cases) {
        const std::string result = converted(QString::fromLatin1(c.source), c.max_depth);
        // A null expectation stands for success without comparing the long output. Converted text
        // begins with a bracket, so the prefix "error" cannot come from a successful conversion.
        if (c.expected == nullptr) {
            EXPECT_EQ(result.rfind("error", 0), std::string::npos) << c.source << ": " << result;
        } else {
            EXPECT_EQ(result, c.expected) << c.source;
        }
    }
}

// What JSON cannot express becomes null and keeps its key: undefined, functions and the holes of
// an array. A Date has no enumerable properties of its own and so ends up as an empty object.
TEST_F(ScriptValueConversion, FormsOfTheValues) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"null", "[null]"},
        {"undefined", "[null]"},
        {"'text'", R"(["text"])"},
        {"[true, 2.5, -0, 'x']", R"([[true,2.5,0,"x"]])"},
        // Keys in ascending order whatever the script's order.
        {"{b: 1, a: 2, B: 3}", R"([{"B":3,"a":2,"b":1}])"},
        {"{f: function () {}, u: undefined, n: null}", R"([{"f":null,"n":null,"u":null}])"},
        {"[1, , 3]", "[[1,null,3]]"},
        {"{d: new Date(0)}", R"([{"d":{}}])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(converted(QString::fromLatin1(c.source)), c.expected) << c.source;
    }
    // Numbers that are not finite stay numbers, for the readers' range checks.
    const QJsonObject numbers = script_value_to_json(value(QStringLiteral("{n: NaN, i: -Infinity}"))).toObject();
    EXPECT_TRUE(numbers.value("n").isDouble());
    EXPECT_TRUE(std::isnan(numbers.value("n").toDouble()));
    EXPECT_EQ(numbers.value("i").toDouble(), -std::numeric_limits<double>::infinity());
    // A wrapped Qt object is not walked.
    engine.globalObject().setProperty(QStringLiteral("wrapped"), engine.newQObject(new QObject()));
    EXPECT_EQ(converted(QStringLiteral("{w: wrapped}")), R"([{"w":null}])");
}

TEST_F(ScriptValueConversion, PropertiesAreReadOnceAndSkippedKeysNotAtAll) {
    // Both getters count their own calls, which makes each read visible to the test. A converter
    // that checked a property and then fetched it again would leave reads at 2, and a script could
    // answer differently each time.
    const QJSValue counted = value(QStringLiteral(
        "(function () { var o = {reads: 0, skipped: 0};"
        " Object.defineProperty(o, 'v', {enumerable: true, get: function () { ++o.reads; return 1; }});"
        " Object.defineProperty(o, 'points', {enumerable: true, get: function () { ++o.skipped; return 1; }});"
        " return o; })()"));
    ScriptValueBudget budget;
    const QJsonObject object = script_value_to_json(counted, budget, kScriptValueMaxDepth, {QStringLiteral("points")})
                                   .toObject();
    EXPECT_FALSE(object.contains("points"));
    EXPECT_EQ(object.value("v"), 1);
    EXPECT_EQ(counted.property(QStringLiteral("reads")).toInt(), 1);
    EXPECT_EQ(counted.property(QStringLiteral("skipped")).toInt(), 0);
    // An array too long is refused before any element is read.
    const QJSValue long_array = value(QStringLiteral(
        "(function () { var a = []; a.length = 100001; a.touched = false;"
        " Object.defineProperty(a, 0, {get: function () { a.touched = true; return 1; }}); return a; })()"));
    EXPECT_THROW(static_cast<void>(script_value_to_json(long_array)), ScriptValueError);
    EXPECT_FALSE(long_array.property(QStringLiteral("touched")).toBool());
}

// The budget is passed by reference and carries over from one conversion to the next, so several
// arguments of one call can share a single allowance.
TEST_F(ScriptValueConversion, OneBudgetCountsEveryValueOfACall) {
    ScriptValueBudget budget;
    budget.remaining = 5;
    // The top object, its two members and the shared part reached twice.
    const QJSValue shared = value(QStringLiteral("(function () { var s = 1; return {a: s, b: s}; })()"));
    // Three values are charged, the object and its two members, leaving 2 of 5. The array [1] then
    // costs 2, itself and its element, and leaves 0, so even a plain number is refused after that.
    static_cast<void>(script_value_to_json(shared, budget));
    EXPECT_EQ(budget.remaining, 2);
    static_cast<void>(script_value_to_json(value(QStringLiteral("[1]")), budget));
    EXPECT_EQ(budget.remaining, 0);
    EXPECT_THROW(static_cast<void>(script_value_to_json(value(QStringLiteral("1")), budget)), ScriptValueError);
    // A wide value made of one part shared at every level costs every visit.
    const QJSValue doubling = value(QStringLiteral(
        "(function () { var v = 1; for (var i = 0; i < 30; ++i) v = [v, v]; return v; })()"));
    try {
        static_cast<void>(script_value_to_json(doubling));
        ADD_FAILURE() << "2^31 visits were allowed";
    } catch (const ScriptValueError& error) {
        EXPECT_STREQ(error.what(), "data.length");
    }
}

// Gives the text a script would see, but no value at all when the limits are exceeded. The limits
// come first: nest(20000) would print as the short "[object Object]" and is refused all the same.
TEST_F(ScriptValueConversion, TextOnlyOfValuesWithinTheLimits) {
    struct Case {
        const char* source;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"'name'", QStringLiteral("name")},
        {"42.5", QStringLiteral("42.5")},
        {"[1, [2, 3]]", QStringLiteral("1,2,3")},
        {"({})", QStringLiteral("[object Object]")},
        {"nestArray(20000)", std::nullopt},
        {"nest(20000)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_text(value(QString::fromLatin1(c.source))), c.expected) << c.source;
    }
    // Text conversion and JSON conversion stop at the same depth, with 64 levels accepted and 65
    // refused.
    EXPECT_TRUE(script_value_within_limits(value(QStringLiteral("nestArray(64)"))));
    EXPECT_FALSE(script_value_within_limits(value(QStringLiteral("nestArray(65)"))));
}

// Compares two ways of turning a script number into an int. Both cut the fraction towards zero, so
// -2.9 gives -2 and 2147483647.5 still fits. Beyond the range script_int returns nothing while the
// saturated form gives the nearest bound, and NaN gives 0 there. The row 4294967297 is 2^32 + 1,
// which would come out as a plausible 1 if the value wrapped.
TEST(ScriptWholeNumbers, RefusedInsteadOfWrapped) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double number;
        std::optional<int> whole;
        int saturated;
    };
    const Case cases[] = {
        {0.0, 0, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {2147483647.0, 2147483647, 2147483647},
        {2147483647.5, 2147483647, 2147483647},
        {-2147483648.0, std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
        {2147483648.0, std::nullopt, 2147483647},
        {-2147483649.0, std::nullopt, std::numeric_limits<int>::min()},
        {4294967297.0, std::nullopt, 2147483647},
        {1e300, std::nullopt, 2147483647},
        {-1e300, std::nullopt, std::numeric_limits<int>::min()},
        {kInfinity, std::nullopt, 2147483647},
        {-kInfinity, std::nullopt, std::numeric_limits<int>::min()},
        {kNaN, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_int(c.number), c.whole) << c.number;
        EXPECT_EQ(script_int_saturated(c.number), c.saturated) << c.number;
    }
    QJSEngine engine;
    // This test has no fixture, so it loads the builders into its own engine before calling
    // nestArray.
    engine.evaluate(QString::fromLatin1(kBuilders));
    // Script values follow the script's number conversion, so the text '12' is accepted. An
    // undefined value has no number, and a value nested too deep is refused instead of being
    // converted.
    EXPECT_EQ(script_int(engine.evaluate(QStringLiteral("'12'"))), 12);
    EXPECT_EQ(script_int(QJSValue()), std::nullopt);
    EXPECT_EQ(script_int(engine.evaluate(QStringLiteral("nestArray(20000)"))), std::nullopt);
}

}  // namespace
}  // namespace velmor::ui
