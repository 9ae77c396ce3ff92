// The engine's own error texts about script objects, as the person or the
// agent reads them: script names and kinds of values instead of C++
// classes, addresses and type names, the member named when the failing line
// leaves no doubt.

#include <gtest/gtest.h>

#include <QString>

#include "scripting/script_error_text.h"
#include "support/qt_print.h"

namespace velmor::ui {
namespace {

TEST(ScriptErrorText, EngineTextsAreSaidInScriptTerms) {
    struct Case {
        const char* text;
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"TypeError: Property 'addAdjustmentLayer' of object velmor::ui::ScriptDocumentObject(0x55e9ff77d670) is "
         "not a function",
         "d.addAdjustmentLayer('curves');", "TypeError: document has no member 'addAdjustmentLayer'"},
        {"TypeError: Property 'opacity' of object velmor::ui::ScriptLayerObject(0x1) is not a function", "",
         "TypeError: layer has no method 'opacity': it is a property"},
        {"TypeError: Property 'x' of object velmor::ui::ScriptIoObject(0xABC) is not a function", "",
         "TypeError: velmor.io has no member 'x'"},
        {"TypeError: Property 'x' of object velmor::ui::ScriptBrandNewThing(0x2) is not a function", "",
         "TypeError: brand new thing has no member 'x'"},
        // The one assignment on the line, a literal value.
        {"Error: Cannot assign QString to double", "layer.opacity = 'abc';",
         "Error: opacity takes a number, not the string 'abc'"},
        {"Error: Cannot assign QJSValue to double", "  l.opacity = {a: 1};", "Error: opacity takes a number, not an object"},
        {"Error: Cannot assign std::nullptr_t to double", "l.opacity = null", "Error: opacity takes a number, not null"},
        {"Error: Cannot assign QJSValue to QString", "l.name = [1, 2]", "Error: name takes a string, not an array"},
        // Not a literal: the kind of the value the engine saw.
        {"Error: Cannot assign QString to double", "l.opacity = text;", "Error: opacity takes a number, not a string"},
        // Another assignment on the line cannot be the one: its property holds text.
        {"Error: Cannot assign QString to double", "l.name = 'x'; l.opacity = 'y';",
         "Error: opacity takes a number, not the string 'y'"},
        // Two candidates, or none: the member is not named.
        {"Error: Cannot assign QString to double", "l.opacity = 'x'; l.x = 'y';",
         "Error: The property takes a number, not a string"},
        {"Error: Cannot assign QString to int", "", "Error: The property takes a number, not a string"},
        {"Error: Cannot assign [undefined] to bool", "x = y;", "Error: The property takes true or false, not undefined"},
        {"Error: Insufficient arguments", "d.resizeImage();", "Error: resizeImage needs more arguments than it was given"},
        {"Error: Insufficient arguments", "", "Error: A method was called with fewer arguments than it needs"},
        {"TypeError: Passing incompatible arguments to C++ functions from JavaScript is not allowed.", "",
         "TypeError: A method was given an argument of a kind it does not take."},
        {"TypeError: velmor::ui::ScriptDocumentObject(0x55e9ff77d670) is not a constructor", "",
         "TypeError: document is not a constructor"},
        // Anything else is the engine's text as it was.
        {"TypeError: Cannot read property 'x' of null", "null.x", "TypeError: Cannot read property 'x' of null"},
        {"Error: boom", "", "Error: boom"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_error_text(QString::fromUtf8(c.text), QString::fromUtf8(c.line)), QString::fromUtf8(c.expected))
            << c.text << " | " << c.line;
    }
}

}  // namespace
}  // namespace velmor::ui
