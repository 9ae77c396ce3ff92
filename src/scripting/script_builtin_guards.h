#pragma once

// Replacements for built-ins of the script engine that run as one native
// call which checks neither the stop flag nor the stack, so that a script
// reaching them with a huge length or a deeply nested array crashed the
// process or could not be stopped.
//
// - Array join and toLocaleString (and so toString, String(array), array
//   text conversions of member arguments) recurse through script calls,
//   which the engine checks: nesting beyond its call depth is a RangeError;
//   an array met again inside itself gives empty text. Results are the
//   engine's own otherwise.
// - The Array methods that walk or copy over a length (concat, copyWithin,
//   every, filter, find, findIndex, forEach, includes, indexOf, lastIndexOf,
//   map, reduce, reduceRight, slice, some, splice), Array.from and
//   JSON.stringify refuse arrays of more than kScriptBuiltinMaxElements
//   elements with a RangeError "<name> is limited to 67108864 elements.".
// - Text built from a count (String repeat, padStart, padEnd, the separators
//   of a join) is refused past kScriptBuiltinMaxTextUnits UTF-16 units:
//   "<name> is limited to results of 268435456 characters.".
// - Array fill works in pieces so that the stop flag is looked at between them.
// - Every Proxy reads, writes, answers `in` and gives its prototype through
//   traps written in script, so that lookups running through proxies in a
//   prototype cycle or a long chain are a RangeError rather than a stack
//   overflow or an endless native loop; proxies nest at most 1000 deep
//   ("Proxy is limited to 1000 nested proxies."). A trap of the script's
//   handler is used as before, looked up at each use.
// - ArrayBuffer, SharedArrayBuffer and the typed-array constructors ask the
//   host's scriptMemoryRefusal (when the engine has a `__velmor_host`) before
//   they allocate: a refused size is a RangeError "<name>: <refusal>".
// - Date.now calls the host's scriptClockRead at most every 50 ms, so that a
//   loop waiting on the clock leaves the window and its Stop buttons working.

#include <QJSValue>

#include <cstdint>

class QJSEngine;

namespace velmor::ui {

inline constexpr std::int64_t kScriptBuiltinMaxElements = 67108864;
inline constexpr std::int64_t kScriptBuiltinMaxTextUnits = 268435456;

// Evaluates the replacements in a new engine, before anything else runs in
// it, under the file name "<velmor-bootstrap>". Answers the function that
// puts the replacements' own state back after a run (ScriptEngineReset).
QJSValue install_builtin_guards(QJSEngine& engine);

}  // namespace velmor::ui
