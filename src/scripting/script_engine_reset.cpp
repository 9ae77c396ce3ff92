/*
 * Runs an embedded script inside a QJSEngine that walks and records the engine's objects, then
 * uses that record to undo what later scripts changed. The constructor evaluates the script and
 * calls it once, and four script functions come back and are held as QJSValues: two that run code,
 * one that tells whether reuse is possible and one that restores. The calls that run code pass
 * through a script-side try/catch, whose answer is turned into an Outcome here. Globals must be in
 * place before construction, and a restore belongs between one run and the next. The strict-mode
 * check at the end stands apart: it scans source text and touches no engine.
 */
#include "scripting/script_engine_reset.h"

#include <QJSEngine>

namespace velmor::ui {

namespace {

// Latin-1 only. Evaluated once per engine, after everything else of the
// engine's fixed parts, under the bootstrap's file name. Everything it uses
// later is captured now: a run may replace or change any built-in, and
// nothing it changed may run while the engine is put back. Objects it makes
// for its own use have no prototype, so that no property a run gave
// Object.prototype is found on them.
constexpr const char kReset[] = R"JS((function (global, wrappers, resetGuards) {
'use strict';
var apply = Reflect.apply;
var construct = Reflect.construct;
var ownKeys = Reflect.ownKeys;
var describe = Reflect.getOwnPropertyDescriptor;
var define = Reflect.defineProperty;
var remove = Reflect.deleteProperty;
var protoOf = Reflect.getPrototypeOf;
var setProto = Reflect.setPrototypeOf;
var extensible = Reflect.isExtensible;
var same = Object.is;
var create = Object.create;
var enumerableKeys = Object.keys;
var hasOwn = Object.prototype.hasOwnProperty;
var NativeMap = Map;
var mapGet = Map.prototype.get;
var mapSet = Map.prototype.set;
var indirectEval = global.eval;
var regExpExec = RegExp.prototype.exec;
var emptyPattern = new RegExp('');
var promisesMade = false;
var connected = false;
// Whether the run called anything that can change a property's attributes,
// an object's prototype or its extensibility; without such a call every
// change shows in an object's keys, in how many of them are enumerable and
// in the values of its writable properties, which are cheap to compare.
var shapeChanged = false;

function blank() { return create(null); }
function descriptor(fields) {
  var d = blank();
  var names = ownKeys(fields);
  for (var i = 0; i < names.length; ++i) d[names[i]] = fields[names[i]];
  return d;
}
// Keeps the replaced built-in's name and length.
function replace(owner, name, replacement) {
  var native = owner[name];
  define(replacement, 'name', descriptor({ configurable: true, value: name }));
  define(replacement, 'length', descriptor({ configurable: true, value: native.length }));
  define(owner, name, descriptor({ configurable: true, writable: true, value: replacement }));
}

// A signal connected to a script function calls it whenever the C++ side
// emits, after the run too.
var nativeConnect = Function.prototype.connect;
if (typeof nativeConnect === 'function') {
  replace(Function.prototype, 'connect', function () {
    connected = true;
    return apply(nativeConnect, this, arguments);
  });
}

function flagging(owner, name) {
  var native = owner[name];
  if (typeof native !== 'function') return;
  replace(owner, name, function () {
    shapeChanged = true;
    return apply(native, this, arguments);
  });
}
['defineProperty', 'defineProperties', 'setPrototypeOf', 'freeze', 'seal', 'preventExtensions'].forEach(
  function (name) { flagging(Object, name); });
['defineProperty', 'setPrototypeOf', 'preventExtensions'].forEach(function (name) { flagging(Reflect, name); });
['__defineGetter__', '__defineSetter__'].forEach(function (name) { flagging(Object.prototype, name); });
var protoAccessor = describe(Object.prototype, '__proto__');
if (protoAccessor !== undefined && typeof protoAccessor.set === 'function') {
  var nativeSetProto = protoAccessor.set;
  define(Object.prototype, '__proto__', descriptor({
    get: protoAccessor.get,
    set: function (value) {
      shapeChanged = true;
      return apply(nativeSetProto, this, [value]);
    },
    enumerable: protoAccessor.enumerable,
    configurable: true
  }));
}

// A promise's reactions run from the event loop, after the run too.
var NativePromise = global.Promise;
if (typeof NativePromise === 'function') {
  var StandIn = function (executor) {
    if (new.target === undefined) return apply(NativePromise, this, arguments);
    promisesMade = true;
    return construct(NativePromise, arguments, new.target === StandIn ? NativePromise : new.target);
  };
  var statics = ownKeys(NativePromise);
  for (var s = 0; s < statics.length; ++s) {
    var key = statics[s];
    if (key === 'prototype' || key === 'name' || key === 'length') continue;
    define(StandIn, key, describe(NativePromise, key));
  }
  ['resolve', 'reject', 'all', 'allSettled', 'any', 'race'].forEach(function (name) {
    var native = NativePromise[name];
    if (typeof native !== 'function') return;
    replace(StandIn, name, function () {
      promisesMade = true;
      return apply(native, this === StandIn ? NativePromise : this, arguments);
    });
  });
  setProto(StandIn, protoOf(NativePromise));
  define(StandIn, 'prototype', descriptor({ value: NativePromise.prototype, writable: false }));
  define(NativePromise.prototype, 'constructor', descriptor({ configurable: true, writable: true, value: StandIn }));
  define(StandIn, 'name', descriptor({ configurable: true, value: 'Promise' }));
  define(StandIn, 'length', descriptor({ configurable: true, value: 1 }));
  define(global, 'Promise', descriptor({ configurable: true, writable: true, value: StandIn }));
}

function isObject(value) {
  return value !== null && (typeof value === 'object' || typeof value === 'function');
}

// The record: every object reachable now, in the order first met.
var records = blank();
var count = 0;
var met = new NativeMap();
var wrapped = new NativeMap();
for (var w = 0; w < wrappers.length; ++w) apply(mapSet, wrapped, [wrappers[w], true]);
function meet(value) {
  if (!isObject(value) || apply(mapGet, met, [value]) !== undefined) return;
  apply(mapSet, met, [value, count]);
  records[count++] = value;
}
meet(global);
meet([][Symbol.iterator]());
meet(''[Symbol.iterator]());
meet(new Map().entries());
meet(new Set().values());
var generator = function* () {};
meet(generator);
meet(generator());
for (var i = 0; i < count; ++i) {
  var o = records[i];
  var r = blank();
  r.o = o;
  r.proto = protoOf(o);
  r.ext = extensible(o);
  var keys = ownKeys(o);
  r.n = keys.length;
  r.keys = blank();
  r.at = blank();
  meet(r.proto);
  if (apply(mapGet, wrapped, [o]) === true) {
    // A wrapped C++ object: its members are its own, read never; only the
    // names count.
    r.wrapper = true;
    for (var k = 0; k < keys.length; ++k) {
      r.keys[k] = keys[k];
      r.at[keys[k]] = k + 1;
    }
    records[i] = r;
    continue;
  }
  r.wrapper = false;
  r.enumerables = enumerableKeys(o).length;
  r.writables = 0;
  r.writableAt = blank();
  r.data = blank();
  r.value = blank();
  r.get = blank();
  r.set = blank();
  r.writable = blank();
  r.enumerable = blank();
  r.configurable = blank();
  for (var j = 0; j < keys.length; ++j) {
    var d = describe(o, keys[j]);
    r.keys[j] = keys[j];
    r.at[keys[j]] = j + 1;
    r.data[j] = apply(hasOwn, d, ['value']);
    r.enumerable[j] = d.enumerable;
    r.configurable[j] = d.configurable;
    if (r.data[j]) {
      r.value[j] = d.value;
      r.writable[j] = d.writable;
      if (d.writable) r.writableAt[r.writables++] = j;
      meet(d.value);
    } else {
      r.get[j] = d.get;
      r.set[j] = d.set;
      meet(d.get);
      meet(d.set);
    }
  }
  records[i] = r;
}
met = undefined;

function unchanged(d, r, j) {
  if (d.enumerable !== r.enumerable[j] || d.configurable !== r.configurable[j]) return false;
  if (r.data[j]) {
    return apply(hasOwn, d, ['value']) && d.writable === r.writable[j] && same(d.value, r.value[j]);
  }
  return !apply(hasOwn, d, ['value']) && d.get === r.get[j] && d.set === r.set[j];
}
function recorded(r, j) {
  var d = blank();
  d.enumerable = r.enumerable[j];
  d.configurable = r.configurable[j];
  if (r.data[j]) {
    d.value = r.value[j];
    d.writable = r.writable[j];
  } else {
    d.get = r.get[j];
    d.set = r.set[j];
  }
  return d;
}
function sameKeys(keys, r) {
  if (keys.length !== r.n) return false;
  for (var k = 0; k < keys.length; ++k) {
    if (keys[k] !== r.keys[k]) return false;
  }
  return true;
}
// Without a call that changes attributes, prototypes or extensibility.
function unchangedShape(r) {
  var o = r.o;
  if (protoOf(o) !== r.proto || extensible(o) !== r.ext || !sameKeys(ownKeys(o), r)) return false;
  if (r.wrapper) return true;
  if (enumerableKeys(o).length !== r.enumerables) return false;
  for (var k = 0; k < r.writables; ++k) {
    var j = r.writableAt[k];
    if (!same(o[r.keys[j]], r.value[j])) return false;
  }
  return true;
}
function restoreObject(r) {
  var o = r.o;
  if (protoOf(o) !== r.proto && !setProto(o, r.proto)) return false;
  if (extensible(o) !== r.ext) return false;
  var keys = ownKeys(o);
  var kept = sameKeys(keys, r);
  if (!kept) {
    for (var k = 0; k < keys.length; ++k) {
      if (r.at[keys[k]] === undefined && !remove(o, keys[k])) return false;
    }
  }
  if (r.wrapper) return kept || sameKeys(ownKeys(o), r);
  var changed = false;
  for (var j = 0; j < r.n; ++j) {
    var d = describe(o, r.keys[j]);
    // A removed property would come back last, out of its place.
    if (d === undefined) return false;
    if (!unchanged(d, r, j)) {
      if (!define(o, r.keys[j], recorded(r, j))) return false;
      changed = true;
    }
  }
  return (kept && !changed) || sameKeys(ownKeys(o), r);
}

function evaluate(source) {
  try {
    return { ok: true, value: indirectEval(source) };
  } catch (error) {
    return { ok: false, value: error };
  }
}
function call(f, args) {
  try {
    return { ok: true, value: apply(f, undefined, args) };
  } catch (error) {
    return { ok: false, value: error };
  }
}
function reusable() { return !promisesMade && !connected; }
function restore() {
  if (!reusable()) return false;
  var full = shapeChanged;
  shapeChanged = false;
  for (var i = 0; i < count; ++i) {
    if (!full && unchangedShape(records[i])) continue;
    if (!restoreObject(records[i])) return false;
  }
  if (typeof resetGuards === 'function') resetGuards();
  // The legacy RegExp statics hold the last match.
  apply(regExpExec, emptyPattern, ['']);
  return true;
}
return { evaluate: evaluate, call: call, reusable: reusable, restore: restore };
}))JS";

}  // namespace

// The record is taken during construction, so a global installed afterwards counts as something a
// run added, and the next restore removes it.
ScriptEngineReset::ScriptEngineReset(QJSEngine& engine, const QJSValueList& wrappers, const QJSValue& reset_guards)
    : engine_(engine) {
    // The source is one parenthesised function expression, so evaluating it only yields that
    // function; nothing is replaced or recorded until it is called below.
    const QJSValue make = engine.evaluate(QString::fromLatin1(kReset), QStringLiteral("<velmor-bootstrap>"), 1);
    QJSValue list = engine.newArray(static_cast<quint32>(wrappers.size()));
    for (qsizetype i = 0; i < wrappers.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), wrappers[i]);
        // Only objects parented to the engine are tracked; the null test comes first because a
        // list entry need not wrap a QObject.
        if (QObject* object = wrappers[i].toQObject(); object != nullptr && object->parent() == &engine) {
            owned_objects_.push_back(object);
        }
    }
    // Before recording, the script swaps in its own versions of connect, Promise and the calls
    // that change attributes or prototypes, so the record holds these and a restore puts these
    // back, not the native ones. Recording works through a growing list: each object gets a number
    // when first met, its prototype, values and accessors are appended, and the walk ends when
    // nothing new turns up, so cycles do no harm. Entries of `list` are matched by identity, so
    // they must be the very wrappers the globals refer to.
    const QJSValue parts = make.call({engine.globalObject(), list, reset_guards});
    // If the bootstrap failed, these four come out undefined instead of callable, which the
    // isCallable tests in reusable() and restore() turn into false. Held here, the functions also
    // keep the record in their closure alive across garbage collections.
    evaluate_ = parts.property(QStringLiteral("evaluate"));
    call_ = parts.property(QStringLiteral("call"));
    reusable_ = parts.property(QStringLiteral("reusable"));
    restore_ = parts.property(QStringLiteral("restore"));
}

namespace {

// Unpacks the { ok, value } object that the script side's evaluate and call build. A script that
// throws 42 gives ok false and value 42, so threw is true; one that merely returns an Error object
// gives ok true, so threw is false. The bare result of a QJSValue call could not tell these cases
// apart.
ScriptEngineReset::Outcome outcome_of(const QJSValue& result) {
    // An interrupt passes the script's catch blocks and ours alike.
    if (result.isError() || !result.isObject()) {
        // No { ok, value } pair arrived, so the result itself is handed on as what was thrown.
        return {true, result};
    }
    return {!result.property(QStringLiteral("ok")).toBool(), result.property(QStringLiteral("value"))};
}

}  // namespace

ScriptEngineReset::Outcome ScriptEngineReset::evaluate(const QString& source) {
    return outcome_of(evaluate_.call({QJSValue(source)}));
}

// The function runs with `this` undefined, through the Reflect.apply captured at construction.
// That reads the array by length and index, so an Array iterator replaced by a run plays no part;
// an empty list means a call without arguments.
ScriptEngineReset::Outcome ScriptEngineReset::call(const QJSValue& function, const QJSValueList& arguments) {
    QJSValue list = engine_.newArray(static_cast<quint32>(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), arguments[i]);
    }
    return outcome_of(call_.call({function, list}));
}

// The two flags behind this are set by a run and cleared by nothing, not even restore, so once the
// answer is false it stays false for this object.
bool ScriptEngineReset::reusable() const { return reusable_.isCallable() && reusable_.call().toBool(); }

// False can come halfway, with some objects put back and others not. Do not try again on the same
// engine: the note that attributes or prototypes may have changed is cleared before the walk, so a
// second call could settle for the cheaper comparison.
bool ScriptEngineReset::restore(bool collect_garbage) {
    if (!restore_.isCallable()) {
        return false;
    }
    for (const QPointer<QObject>& object : owned_objects_) {
        // QPointer becomes null when its object is destroyed, and nothing here could make that
        // object anew.
        if (object == nullptr) {
            return false;
        }
        // The script side compares only the member names of wrapped objects, not their values, so
        // a changed objectName would go unnoticed there. The name is emptied, not put back, so one
        // set before construction is lost at the first restore.
        object->setObjectName(QString());
    }
    // Must come before the call below: while the engine is marked interrupted, any script it runs
    // is aborted at once, the restoring one included.
    engine_.setInterrupted(false);
    // Refuses first if a promise was made or a signal connected. Then each object is compared with
    // its record: cheaply by keys and writable values, or by full property descriptors if a run
    // called something that alters attributes or prototypes. After `var x = 1` the global object
    // has one key too many; x has no recorded place, so it is deleted. After `delete Math.max` the
    // recorded key is gone and the answer is false. The guards' own state is reset after all
    // objects are back.
    const QJSValue restored = restore_.call();
    // The isError test is needed because an Error is an object and toBool() gives true for it.
    if (restored.isError() || !restored.toBool()) {
        return false;
    }
    // What the run left is garbage now; a new engine would not hold it either.
    if (collect_garbage) {
        // Collecting before the restore would gain little, since the run's globals would still
        // hold their objects.
        engine_.collectGarbage();
    }
    return true;
}

namespace {

// Past blanks, line ends and comments from `at`.
qsizetype skip_blank(const QString& text, qsizetype at) {
    while (at < text.size()) {
        const QChar c = text.at(at);
        // U+FEFF is white space in ECMAScript, but QChar::isSpace() does not count it.
        if (c.isSpace() || c == QChar(0xFEFF)) {
            ++at;
        } else if (c == u'/' && at + 1 < text.size() && text.at(at + 1) == u'/') {
            // Stops in front of the line end, which the next pass skips as a blank.
            while (at < text.size() && text.at(at) != u'\n' && text.at(at) != u'\r') {
                ++at;
            }
        } else if (c == u'/' && at + 1 < text.size() && text.at(at + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), at + 2);
            at = end < 0 ? text.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

}  // namespace

// Walks the string literals that open the source, one per round, until one is `use strict` or
// something else comes up. `'a'; "use strict"; f()` gives true in the second round; `f(); "use
// strict"` gives false at once, since f is no quote. Every round moves past a literal, so the loop
// ends.
bool ScriptEngineReset::strict_source(const QString& source) {
    qsizetype at = 0;
    for (;;) {
        at = skip_blank(source, at);
        if (at >= source.size() || (source.at(at) != u'\'' && source.at(at) != u'"')) {
            return false;
        }
        const QChar quote = source.at(at);
        const qsizetype start = ++at;
        while (at < source.size() && source.at(at) != quote && source.at(at) != u'\n') {
            // Stepping over the character after a backslash keeps an escaped quote from closing
            // the literal. If the backslash is the last character, `at` lands one past the size,
            // which is why the next test uses >=.
            at += source.at(at) == u'\\' ? 2 : 1;
        }
        if (at >= source.size() || source.at(at) != quote) {
            return false;
        }
        // Taken while `at` is still on the closing quote. For `'use strict';` start is 1 and at is
        // 11, so the 10 characters between are compared as written.
        const bool use_strict = QStringView(source).mid(start, at - start) == u"use strict";
        ++at;
        // A directive is a statement of the literal alone, its exact text
        // without escapes; another may follow it.
        qsizetype next = at;
        // skip_blank would not do here: it would swallow the line end, which counts below as the
        // end of the statement.
        while (next < source.size() && (source.at(next) == u' ' || source.at(next) == u'\t')) {
            ++next;
        }
        // Tells a comment from a division: in `'a' / 2` a space follows the slash, so the literal
        // is part of an expression and the prologue is over. A real comment is left for skip_blank
        // in the next round.
        const bool comment = next + 1 < source.size() && source.at(next) == u'/' &&
                             (source.at(next + 1) == u'/' || source.at(next + 1) == u'*');
        if (next < source.size() && source.at(next) == u';') {
            at = next + 1;
        } else if (next < source.size() && source.at(next) != u'\n' && source.at(next) != u'\r' && !comment) {
            // The literal only begins a longer expression, as in `'use strict' + x`, and so is no
            // directive. For this reason use_strict is acted on only after this test.
            return false;
        }
        if (use_strict) {
            return true;
        }
    }
}

}  // namespace velmor::ui
