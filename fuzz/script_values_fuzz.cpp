// libFuzzer target for the checked conversions of script values and the
// stroke reader: the input is a small stack program that builds a value in
// a script engine set up as a run's (with the built-in replacements) —
// numbers, texts, arrays and objects nested to any depth, values containing
// themselves, sparse arrays of huge lengths, array-likes, getters and
// conversions that throw, proxies, typed arrays, functions, symbols and a
// wrapped Qt object — and hands it to script_value_to_json,
// script_value_within_limits, script_text, script_int, placed at every
// spot of a stroke batch to read_script_strokes, and to the array and JSON
// built-ins the run replaces.
// Every value must end in a result or the conversions' own errors; crashes,
// hangs, sanitizer reports and a converted value deeper than its limit are
// the faults.
//
// Input layout: byte 0 picks the conversion (one per input, as each may
// visit its whole value budget), then a sequence of operations, each one
// byte followed by its operands (see ProgramBuilder::step).

#include "scripting/objects/script_values.h"
#include "scripting/script_brush_arguments.h"
#include "scripting/script_builtin_guards.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/script_stroke.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmor::ui::ScriptValueBudget;
using velmor::ui::ScriptValueError;

// Keys the members read, so that generated objects reach their checks.
constexpr const char* kKeys[] = {
    "x",     "y",       "points",   "size",       "timeMs",  "pressure", "xTilt",   "yTilt",    "rotation",
    "tool",  "color",   "dynamics", "mixer",      "pen",     "tipId",    "spacing", "airbrush", "mode",
    "length", "0",      "1",        "toString",   "valueOf", "__proto__", "width",  "height",   "data",
    "opacity", "flow",  "smoothing", "backgroundColor", "seed", "angle", "roundness", "presetId", "a",
};
// Numbers at the edges of the limits the conversions and members check.
constexpr const char* kNumbers[] = {
    "0",          "-0",         "1",          "-1",         "0.5",         "2147483647", "2147483648",
    "-2147483649", "4294967295", "4294967296", "4294967297", "9007199254740993", "1e300", "-1e300",
    "NaN",        "Infinity",   "-Infinity",  "100000",     "100001",      "1200000",    "67108864",
    "67108865",   "4e9",        "30000",      "30001",      "3600001",     "1e-320",     "2**53",
};

// Turns the input bytes into script source. stack_ holds the names of script variables, not
// values: a step appends statements to source_ and pushes the name of what it made, so later steps
// can nest, share or change earlier values by naming them. The bytes are borrowed and must outlive
// the builder.
class ProgramBuilder {
public:
    ProgramBuilder(const std::uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}

    // The program's completion value is the value on top of the stack.
    std::string build() {
        int operations = 0;
        // An operation takes at least its own byte, so the loop ends with the input; the cap of 64
        // bounds the source of long inputs and leaves their remaining bytes for later byte()
        // calls.
        while (next_ < end_ && operations++ < 64) {
            step(byte());
        }
        source_ += stack_.empty() ? "undefined" : stack_.back();
        source_ += ";\n";
        return source_;
    }

    // Past the end this gives 0, so a program cut off in mid-operation still completes, its
    // missing operands choosing entry 0 of their tables. The driver calls it once more after
    // build() for a member name.
    [[nodiscard]] std::uint8_t byte() { return next_ < end_ ? *next_++ : 0; }

private:
    // Names are never reused, so a value whose name has been popped keeps its variable and stays
    // intact inside the values that refer to it.
    std::string define(const std::string& expression) {
        std::string name = "v" + std::to_string(names_++);
        source_ += "var " + name + " = " + expression + ";\n";
        stack_.push_back(name);
        return name;
    }
    std::string pop() {
        if (stack_.empty()) {
            // The literal stands in for a missing value, so an operation works at any stack depth
            // and no order of input bytes is invalid.
            return "undefined";
        }
        std::string top = stack_.back();
        stack_.pop_back();
        return top;
    }
    // An earlier value, left where it is.
    std::string pick() { return stack_.empty() ? std::string("undefined") : stack_[byte() % stack_.size()]; }
    // Also written unquoted, after "get" and in a stroke batch, so the entries of kKeys must stay
    // plain identifiers or whole numbers.
    std::string key() { return kKeys[byte() % std::size(kKeys)]; }
    std::string quoted_key() { return "'" + key() + "'"; }
    std::string number() { return kNumbers[byte() % std::size(kNumbers)]; }
    // Mostly small, now and then up to the limit: large values are slow to build.
    unsigned count(unsigned limit) {
        // High bytes 0 to 239 give 0 to 99; the other 16 spread over 0 to limit - 1. With high
        // 240, low 0 and limit 70000: 61440 * 7919 = 486543360, and the remainder is 43360. The
        // largest product, 65535 * 7919, still fits 32 bits.
        const unsigned high = byte();
        const unsigned low = byte();
        return high < 240 ? low % 100 : ((high << 8) | low) * 7919u % limit;
    }

    std::string double_literal() {
        // The first byte becomes the top one, so any bit pattern can arise, subnormals and
        // negative zero included. The bytes 3F F8 followed by zeros, or by the end of the input,
        // give 1.5.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | byte();
        }
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities are handled apart because to_chars writes them as "nan" and
        // "inf", which the script would read as unknown names.
        if (std::isnan(value)) {
            return "NaN";
        }
        if (std::isinf(value)) {
            return value > 0 ? "Infinity" : "-Infinity";
        }
        char text[40];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, at most 24 characters. It adds no terminator, so the string below is cut at
        // written.ptr.
        const auto written = std::to_chars(text, text + sizeof text, value);
        return "(" + std::string(text, written.ptr) + ")";
    }
    std::string string_literal() {
        const unsigned length = byte() % 24;
        std::string literal = "'";
        for (unsigned i = 0; i < length; ++i) {
            const unsigned high = byte();
            const unsigned unit = (high & 0x80) != 0 ? ((high << 8) | byte()) & 0xffff : high;
            char escape[8];
            // Escaping all units keeps quotes, backslashes and line breaks from ending the literal
            // early. The six characters and the terminator fit the eight bytes.
            std::snprintf(escape, sizeof escape, "\\u%04x", unit);
            literal += escape;
        }
        return literal + "'";
    }

    // Apart from case 9, which only changes an existing value, an operation leaves one new name on
    // the stack. The default case is operation 23.
    void step(std::uint8_t operation) {
        switch (operation % 24) {
            case 0: define(double_literal()); break;
            case 1: define(number()); break;
            case 2: define(string_literal()); break;
            case 3: {
                constexpr const char* kConstants[] = {"true", "false", "null", "undefined", "''", "'x'.repeat(100000)"};
                define(kConstants[byte() % std::size(kConstants)]);
                break;
            }
            case 4: {
                const unsigned n = byte() % 6;
                std::string items;
                for (unsigned i = 0; i < n; ++i) {
                    // Prepending restores the order of pushing: with v0, v1, v2 on the stack and n
                    // = 3, the text grows from "v2" to "v1, v2" to "v0, v1, v2".
                    items = pop() + (i == 0 ? "" : ", ") + items;
                }
                define("[" + items + "]");
                break;
            }
            case 5: {
                const unsigned n = byte() % 6;
                std::string members;
                for (unsigned i = 0; i < n; ++i) {
                    // A '__proto__' key in a literal sets the object's prototype when the value is
                    // an object or null, instead of adding a member.
                    members += (i == 0 ? "" : ", ") + quoted_key() + ": " + pop();
                }
                define("{" + members + "}");
                break;
            }
            case 6: {
                // The popped value gets a fresh variable, which the loop then wraps once a round.
                // The right side is evaluated before the assignment, so a round adds one level and
                // not a cycle. Depth comes from running the loop, so the source stays short at
                // tens of thousands of levels.
                const std::string top = define(pop());
                source_ += "for (var i = 0; i < " + std::to_string(count(70000)) + "; ++i) " + top + " = [" + top +
                           "];\n";
                break;
            }
            case 7: {
                const std::string top = define(pop());
                // The key is drawn once for all rounds. If it is '__proto__', the loop grows a
                // prototype chain in place of nested members.
                source_ += "for (var i = 0; i < " + std::to_string(count(70000)) + "; ++i) " + top + " = {" +
                           quoted_key() + ": " + top + "};\n";
                break;
            }
            case 8: {
                const std::string sparse = define("[]");
                // 4294967295 is the largest length an array can have. A number such as -1, 0.5 or
                // 4294967296 throws a RangeError here, which ends the program and makes that error
                // its result.
                source_ += sparse + ".length = " + number() + ";\n";
                break;
            }
            case 9: {
                // A value inside an earlier one, which may be itself.
                const std::string into = pick();
                // The catch keeps the program going when the target is undefined or null, when a
                // '__proto__' assignment would close a prototype cycle, or when a proxy or setter
                // throws.
                source_ += "try { " + into + "[" + quoted_key() + "] = " + pick() + "; } catch (e) {}\n";
                break;
            }
            // The getter names a variable and reads it when called, so it returns what that
            // variable holds by then, including later changes.
            case 10: define("{get " + key() + "() { return " + pick() + "; }}"); break;
            case 11: define("{get " + key() + "() { throw new Error('getter'); }}"); break;
            case 12: {
                // The third entry returns objects from both methods and the last has neither
                // method, so turning either into a primitive throws a TypeError.
                constexpr const char* kConversions[] = {
                    "{toString: function () { throw new Error('toString'); }}",
                    "{valueOf: function () { throw new Error('valueOf'); }}",
                    "{toString: function () { return {}; }, valueOf: function () { return {}; }}",
                    "{toJSON: function () { throw new Error('toJSON'); }}",
                    "Object.create(null)",
                };
                define(kConversions[byte() % std::size(kConversions)]);
                break;
            }
            case 13: {
                constexpr const char* kTraps[] = {
                    "{}",
                    "{ownKeys: function () { throw new Error('ownKeys'); }}",
                    "{get: function () { throw new Error('get'); }}",
                    "{getOwnPropertyDescriptor: function () { throw new Error('descriptor'); }}",
                    "{get: function (t, k) { return k === 'length' ? 4e9 : t[k]; }}",
                };
                // A proxy target must be an object, so Object() wraps primitives and turns
                // undefined or null into an empty object.
                define("new Proxy(Object(" + pop() + "), " + kTraps[byte() % std::size(kTraps)] + ")");
                break;
            }
            case 14: {
                constexpr const char* kTyped[] = {"new Uint8Array(16)", "new Float64Array([1.5, NaN, -0])",
                                                  "new ArrayBuffer(8)", "new Int32Array(100001)",
                                                  "new DataView(new ArrayBuffer(4))"};
                define(kTyped[byte() % std::size(kTyped)]);
                break;
            }
            case 15: define(byte() % 2 == 0 ? "function f(a, b) { return a; }" : "(x) => x"); break;
            case 16: define("Symbol('s')"); break;
            case 17: define("{length: " + number() + ", 0: " + pick() + "}"); break;
            case 18: {
                // "qobject" is a global that the driver must set before it evaluates the program.
                constexpr const char* kObjects[] = {"new Date(0)", "/a+/g", "new Map([[1, 2]])", "new Set([1])",
                                                    "new Error('e')", "new Number(5)", "new String('s')", "qobject"};
                define(kObjects[byte() % std::size(kObjects)]);
                break;
            }
            case 19: {
                const std::string wide = define("{}");
                source_ += "for (var i = 0; i < " + std::to_string(count(30000)) + "; ++i) " + wide +
                           "['k' + i] = i;\n";
                break;
            }
            // All elements are the same value, so a large picked value is met up to 119999 times
            // while taking memory once.
            case 20: define("new Array(" + std::to_string(count(120000)) + ").fill(" + pick() + ")"); break;
            case 21: {
                const std::string array = define("[]");
                // defineProperty makes members non-enumerable by default; without the flag, a walk
                // over enumerable members would pass the getter by. Defining index 0 also raises
                // the length to 1.
                source_ += "Object.defineProperty(" + array + ", '0', {get: function () { throw new Error('index'); }, "
                           "enumerable: true});\n";
                break;
            }
            case 22: {
                const std::string shared = pick();
                // Three references to one value triple the paths to it. Ten such steps, each
                // picking the result before, give 3^10 = 59049 paths to the innermost value, from
                // a few small arrays and objects.
                define("[" + shared + ", " + shared + ", {" + quoted_key() + ": " + shared + "}]");
                break;
            }
            default: {
                const std::string object = define("{}");
                // The getter hands back its own object, so following the member never reaches an
                // end, although no stored value forms a cycle.
                source_ += "Object.defineProperty(" + object + ", " + quoted_key() +
                           ", {get: function () { return " + object + "; }, enumerable: true});\n";
                break;
            }
        }
    }

    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::vector<std::string> stack_;
    std::string source_;
    int names_ = 0;
};

// Levels below the value, looking no deeper than `limit` + 1.
int depth_of(const QJsonValue& value, int limit) {
    // The limit bounds this function's own recursion too, so a converted value far too deep is
    // reported and does not overflow the stack here. Scalars and empty containers count 0, [1]
    // counts 1 and [[1]] counts 2.
    if (limit < 0 || (!value.isArray() && !value.isObject())) {
        return 0;
    }
    int deepest = 0;
    const auto visit = [&](const QJsonValue& child) { deepest = std::max(deepest, 1 + depth_of(child, limit - 1)); };
    if (value.isArray()) {
        for (const QJsonValue& child : value.toArray()) {
            visit(child);
        }
    } else {
        for (const QJsonValue& child : value.toObject()) {
            visit(child);
        }
    }
    return deepest;
}

void convert(const QJSValue& value, int max_depth) {
    // A fresh budget for each conversion, so nothing spent on one input counts against the next.
    ScriptValueBudget budget;
    try {
        const QJsonValue json = velmor::ui::script_value_to_json(value, budget, max_depth);
        // Searching with max_depth + 1 looks far enough to tell a value one level too deep from
        // one exactly at the limit.
        if (depth_of(json, max_depth + 1) > max_depth) {
            __builtin_trap();
        }
        // What members build from it serialises.
        static_cast<void>(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
    } catch (const ScriptValueError&) {
    }
}

void read_strokes(QJSEngine& engine, const char* batch) {
    // The batch text refers to the global V, which must be set on this engine first.
    const QJSValue strokes = engine.evaluate(QString::fromLatin1(batch));
    // Presets and tips from an empty folder: the built-in presets only.
    static const QTemporaryDir folder;
    // The statics are built on the first call, after the application exists, and serve all later
    // inputs. They are destroyed in reverse order, so the library goes before the tips and the
    // tips before the folder.
    static velmor::ui::BrushTipLibrary tips(folder.path() + QStringLiteral("/brushes"));
    static const velmor::ui::BrushAutomationLibrary library(tips);
    try {
        static_cast<void>(velmor::ui::read_script_strokes(strokes, library));
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt needs an application object before a QJSEngine is made. Being static, it lasts until the
    // process exits.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t conversion = data[0];
    ProgramBuilder builder(data + 1, size - 1);
    const std::string source = builder.build();
    // The program an input stands for, to keep a finding as a script.
    if (std::getenv("VELMOR_FUZZ_PRINT_PROGRAM") != nullptr) {
        std::fprintf(stderr, "%s", source.c_str());
    }

    // A new engine for each input keeps variables and changed built-ins of one program from
    // reaching the next, so a finding repeats from its input alone.
    QJSEngine engine;
    // Must come before the program runs, so that the program itself already uses the replacements.
    velmor::ui::install_builtin_guards(engine);
    QObject wrapped;
    wrapped.setObjectName(QStringLiteral("wrapped"));
    // The object lives on this function's stack. Without explicit C++ ownership, newQObject would
    // give a parentless object to the engine, whose garbage collector could delete it.
    QJSEngine::setObjectOwnership(&wrapped, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("qobject"), engine.newQObject(&wrapped));

    // If the program throws, evaluate returns the thrown value, and that becomes the value under
    // test.
    const QJSValue value = engine.evaluate(QString::fromStdString(source));
    engine.globalObject().setProperty(QStringLiteral("V"), value);

    // Drawn after build(), from the bytes it left over. When none are left this is entry 0, "x".
    const std::string key = kKeys[builder.byte() % std::size(kKeys)];
    const std::string batches[] = {
        "V",
        "[V]",
        "[{points: V}]",
        "[{points: [V]}]",
        "[{points: [{x: 1, y: 1}], " + key + ": V}]",
        "[{points: [{x: 1, y: 1, " + key + ": V}]}]",
        "[{points: [{x: V, y: 1, timeMs: 0}, {x: 2, y: 2, timeMs: V}], airbrush: true}]",
        "[{tool: 'mixer', mixer: V, points: [{x: 1, y: 1}]}]",
        "[{dynamics: V, pen: V, points: [{x: 1, y: 1}]}]",
    };
    // What the run's own globals and the built-in replacements do with it.
    constexpr const char* kTextForms[] = {
        "JSON.stringify([V])",  "String(V)", "[V, [V]].join('-')", "[V].toLocaleString()", "'' + V",
        "Array.prototype.join.call(V)", "Array.prototype.concat.call(V, V).length",
        "Array.prototype.slice.call(V, 0, 3)", "Array.from(V).length", "Array.prototype.indexOf.call(V, 1)",
    };
    const unsigned forms = static_cast<unsigned>(std::size(kTextForms));
    // With 9 batches and 10 text forms there are 24 choices: 0 to 4 are direct conversions, 5 to
    // 13 batches, 14 to 23 text forms. A first byte of 30 gives 6, which is batches[1], "[V]". New
    // entries shift what existing inputs select.
    const unsigned choice = conversion % (5 + std::size(batches) + forms);
    if (choice >= 5 + std::size(batches)) {
        // A script error comes back as the result and not as a C++ exception, so it can be dropped
        // here.
        static_cast<void>(engine.evaluate(QString::fromLatin1(kTextForms[choice - 5 - std::size(batches)])));
        return 0;
    }
    switch (choice) {
        case 0: convert(value, velmor::ui::kScriptValueMaxDepth); break;
        case 1: convert(value, velmor::ui::kScriptVectorValueMaxDepth); break;
        case 2: static_cast<void>(velmor::ui::script_value_within_limits(value)); break;
        case 3: static_cast<void>(velmor::ui::script_text(value)); break;
        case 4:
            static_cast<void>(velmor::ui::script_int(value));
            // The saturating form takes a double, so values that are not numbers are tried as 0.
            static_cast<void>(velmor::ui::script_int_saturated(value.isNumber() ? value.toNumber() : 0.0));
            break;
        default: read_strokes(engine, batches[choice - 5].c_str()); break;
    }
    return 0;
}
