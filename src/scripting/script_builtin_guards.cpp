/*
 * Runs one script program in an engine to replace built-ins whose cost or recursion a script could
 * drive without bound: array walks, joins, text building, JSON, buffer allocation and proxies.
 * Each wrapper is built around the native it finds at install time, checks the size asked for,
 * then hands over to that native or throws an error placed at the script's own line. Date.now is
 * wrapped too, so that waiting loops report to the host. Between calls the program keeps the list
 * of arrays being joined and the time of the last clock report; the function it returns empties
 * the list.
 */
#include "scripting/script_builtin_guards.h"

#include <QJSEngine>
#include <QString>

namespace velmor::ui {

namespace {

// Latin-1 only; the limits are kScriptBuiltinMaxElements and kScriptBuiltinMaxTextUnits.
constexpr const char kGuards[] = R"JS((function (global) {
'use strict';
var maxElements = 67108864;
var maxTextUnits = 268435456;
var apply = Reflect.apply;
var defineProperty = Object.defineProperty;
var isArray = Array.isArray;
var isView = ArrayBuffer.isView;
var trunc = Math.trunc;
var min = Math.min;
var max = Math.max;
var spreadable = Symbol.isConcatSpreadable;
var nativeJoin = Array.prototype.join;
var nativeToLocaleString = Array.prototype.toLocaleString;
var split = String.prototype.split;
var indexOf = String.prototype.indexOf;
var lastIndexOf = String.prototype.lastIndexOf;
var slice = String.prototype.slice;
var toText = String;

// Errors raised in here name the script line that called the built-in,
// the first frame of the current stack outside this program.
function located(error) {
  try {
    var frames = apply(split, toText(new Error().stack), ['\n']);
    for (var i = 0; i < frames.length; ++i) {
      var at = apply(indexOf, frames[i], ['@']);
      var colon = apply(lastIndexOf, frames[i], [':']);
      if (at < 0 || colon <= at) continue;
      var file = apply(slice, frames[i], [at + 1, colon]);
      if (file === '' || apply(indexOf, file, ['velmor-bootstrap']) >= 0) continue;
      error.fileName = file;
      error.lineNumber = +apply(slice, frames[i], [colon + 1]);
      break;
    }
  } catch (ignored) {}
  return error;
}
// An error the engine raised while running code of this program.
function relocated(error) {
  try {
    if (typeof error === 'object' && error !== null &&
        apply(indexOf, toText(error.fileName), ['velmor-bootstrap']) >= 0) {
      located(error);
    }
  } catch (ignored) {}
  return error;
}
function tooManyElements(name) {
  return located(new RangeError(name + ' is limited to ' + maxElements + ' elements.'));
}
function tooLongText(name) {
  return located(new RangeError(name + ' is limited to results of ' + maxTextUnits + ' characters.'));
}
function typeError(message) {
  return located(new TypeError(message));
}
// Calls a built-in as if the script had called it itself.
function callNative(native, self, args) {
  try {
    return apply(native, self, args);
  } catch (error) {
    throw relocated(error);
  }
}
function toLength(value) {
  var n = trunc(+value);
  return n > 0 ? n : 0;
}
function textOf(value) {
  if (typeof value === 'symbol') throw typeError('Type error');
  return toText(value);
}
// Keeps the replaced built-in's name and length.
function replace(owner, name, replacement) {
  var native = owner[name];
  defineProperty(replacement, 'name', { configurable: true, value: name });
  defineProperty(replacement, 'length', { configurable: true, value: native.length });
  defineProperty(owner, name, { configurable: true, writable: true, value: replacement });
}

// The engine's own join calls itself for nested arrays with no stack check.
// An array met again inside itself gives empty text, as other engines do.
var joining = [];
function joinElements(o, separator, locale, name) {
  var length = o.length >>> 0;
  if (length === 0) return '';
  for (var i = 0; i < joining.length; ++i) {
    if (joining[i] === o) return '';
  }
  if (length > maxElements) throw tooManyElements(name);
  // Arrays of primitives cannot recurse: the engine joins them when the
  // text cannot pass the limit. A number's text is at most 25 characters,
  // 512 in a locale's form.
  if (isArray(o)) {
    var bound = (length - 1) * separator.length;
    var flat = true;
    for (var j = 0; j < length && flat; ++j) {
      var v = o[j];
      var kind = typeof v;
      if (kind === 'string') bound += v.length;
      else if (kind === 'number') bound += locale ? 512 : 25;
      else if (kind === 'boolean') bound += 5;
      else flat = v === undefined || v === null;
    }
    if (flat && bound <= maxTextUnits) {
      return locale ? callNative(nativeToLocaleString, o, []) : callNative(nativeJoin, o, [separator]);
    }
  }
  var parts = [];
  var units = 0;
  joining[joining.length] = o;
  try {
    for (var k = 0; k < length; ++k) {
      var e = o[k];
      if (locale && e !== undefined && e !== null) {
        var boxed = Object(e);
        var f = boxed.toLocaleString;
        if (typeof f !== 'function') throw typeError('Type error');
        e = apply(f, boxed, []);
      }
      var type = typeof e;
      if (type === 'symbol') throw typeError('Type error');
      var text = type === 'string' ? e : type === 'number' || type === 'boolean' ? '' + e
          : e === undefined || e === null ? '' : toText(e);
      units += text.length + (k > 0 ? separator.length : 0);
      if (units > maxTextUnits) throw tooLongText(name);
      parts[k] = text;
    }
  } catch (error) {
    // The stack ran out some levels down: the outermost join names the line.
    throw joining.length === 1 ? relocated(error) : error;
  } finally {
    joining.length -= 1;
  }
  return callNative(nativeJoin, parts, [separator]);
}
replace(Array.prototype, 'join', function (separator) {
  if (this === null || this === undefined) {
    throw typeError('Value is ' + this + ' and could not be converted to an object');
  }
  var text = separator === undefined ? ',' : textOf(separator);
  return joinElements(Object(this), text, false, 'Array.prototype.join');
});
replace(Array.prototype, 'toLocaleString', function () {
  if (this === null || (typeof this !== 'object' && typeof this !== 'function')) throw typeError('Type error');
  return joinElements(this, ',', true, 'Array.prototype.toLocaleString');
});

// Walks and copies over the length of `this`: refused past the limit.
function guardLength(owner, label, name, fullLength) {
  var native = owner[name];
  replace(owner, name, function () {
    if (this !== null && this !== undefined) {
      var o = Object(this);
      if ((fullLength ? toLength(o.length) : o.length >>> 0) > maxElements) throw tooManyElements(label + name);
    }
    try {
      return apply(native, this, arguments);
    } catch (error) {
      throw relocated(error);
    }
  });
}
['every', 'filter', 'find', 'findIndex', 'forEach', 'indexOf', 'lastIndexOf', 'reduce', 'reduceRight', 'some',
 'slice'].forEach(function (name) { guardLength(Array.prototype, 'Array.prototype.', name, false); });
['includes', 'map', 'copyWithin', 'splice'].forEach(function (name) {
  guardLength(Array.prototype, 'Array.prototype.', name, true);
});

function spreadLength(e) {
  if (e === null || (typeof e !== 'object' && typeof e !== 'function')) return 1;
  var flag = e[spreadable];
  return (flag !== undefined ? flag : isArray(e)) ? toLength(e.length) : 1;
}
var nativeConcat = Array.prototype.concat;
replace(Array.prototype, 'concat', function () {
  if (this !== null && this !== undefined) {
    var total = spreadLength(Object(this));
    for (var i = 0; i < arguments.length; ++i) total += spreadLength(arguments[i]);
    if (total > maxElements) throw tooManyElements('Array.prototype.concat');
  }
  return callNative(nativeConcat, this, arguments);
});
var nativeFrom = Array.from;
replace(Array, 'from', function (items) {
  if (items !== null && items !== undefined && toLength(Object(items).length) > maxElements) {
    throw tooManyElements('Array.from');
  }
  return callNative(nativeFrom, this, arguments);
});

// The engine's fill never looks at the stop flag, so a fill over a huge
// length could not be stopped before it took all memory: fill in pieces.
var nativeFill = Array.prototype.fill;
var piece = 1048576;
function position(value, length, absent) {
  if (value === undefined) return absent;
  var n = trunc(+value);
  if (n !== n) n = 0;
  return n < 0 ? max(length + n, 0) : min(n, length);
}
replace(Array.prototype, 'fill', function (value) {
  if (this === null || this === undefined) throw typeError('Array.prototype.fill called on null or undefined');
  var o = Object(this);
  var length = min(toLength(o.length), 9007199254740991);
  var k = position(arguments[1], length, 0);
  var end = position(arguments[2], length, length);
  for (; end - k > piece; k += piece) callNative(nativeFill, o, [value, k, k + piece]);
  if (k < end) callNative(nativeFill, o, [value, k, end]);
  return o;
});

// Elements of typed arrays are numbers: only the separator can make the
// text far longer than the array.
var typedPrototype = Object.getPrototypeOf(Uint8Array.prototype);
var nativeTypedJoin = typedPrototype.join;
replace(typedPrototype, 'join', function (separator) {
  if (!isView(this)) return callNative(nativeTypedJoin, this, arguments);
  var text = separator === undefined ? ',' : textOf(separator);
  var n = this.length >>> 0;
  if (n > maxTextUnits || (n > 1 && (n - 1) * text.length > maxTextUnits)) {
    throw tooLongText('TypedArray.prototype.join');
  }
  return callNative(nativeTypedJoin, this, [text]);
});

var nativeRepeat = String.prototype.repeat;
replace(String.prototype, 'repeat', function (count) {
  if (this === null || this === undefined) return callNative(nativeRepeat, this, arguments);
  var s = textOf(this);
  var n = trunc(+count);
  if (n !== n) n = 0;
  if (n > 0 && n !== Infinity) {
    // The engine loops over the count even for empty text.
    if (s.length === 0) return '';
    if (s.length * n > maxTextUnits) throw tooLongText('String.prototype.repeat');
  }
  return callNative(nativeRepeat, s, [n]);
});
function guardPad(name) {
  var native = String.prototype[name];
  replace(String.prototype, name, function (maxLength, fillString) {
    if (this === null || this === undefined) return callNative(native, this, arguments);
    var s = textOf(this);
    var n = toLength(maxLength);
    var fill = fillString === undefined ? ' ' : textOf(fillString);
    if (n > s.length && fill.length > 0 && n > maxTextUnits) throw tooLongText('String.prototype.' + name);
    return callNative(native, s, [n, fill]);
  });
}
guardPad('padStart');
guardPad('padEnd');

// The engine writes a sparse array's holes as null one by one: an array or
// typed array longer than the limit is refused before its text is built.
function checkLength(value) {
  if ((isArray(value) || isView(value)) && value.length > maxElements) throw tooManyElements('JSON.stringify');
}
var nativeStringify = JSON.stringify;
replace(JSON, 'stringify', function (value, replacer, space) {
  var checked = replacer;
  if (typeof replacer === 'function') {
    checked = function (key, v) {
      v = apply(replacer, this, [key, v]);
      checkLength(v);
      return v;
    };
  } else if (!isArray(replacer)) {
    checked = function (key, v) {
      checkLength(v);
      return v;
    };
  }
  return callNative(nativeStringify, JSON, [value, checked, space]);
});

// Array buffers are the script's largest allocations and the engine makes
// them in one piece: one the host would refuse is a RangeError before it is
// made, not a process past its memory limit.
var memoryHost = global.__velmor_host;
var memoryRefusal = memoryHost !== undefined && memoryHost !== null ? memoryHost.scriptMemoryRefusal : undefined;
var construct = Reflect.construct;
function checkBytes(name, bytes) {
  if (typeof memoryRefusal !== 'function' || !(bytes > 0) || bytes === Infinity) return;
  var refusal = apply(memoryRefusal, memoryHost, [bytes]);
  if (refusal !== '') throw located(new RangeError(name + ': ' + refusal));
}
// A plain function stands in for the constructor, not a proxy: the engine
// refuses `instanceof` with a proxy on its right.
function guardAllocation(name, bytesOf) {
  var native = global[name];
  if (typeof native !== 'function') return;
  var guarded = function () {
    // Called without new: the engine's own TypeError.
    if (new.target === undefined) return callNative(native, this, arguments);
    var checked = bytesOf(arguments);
    checkBytes(name, checked.bytes);
    try {
      return construct(native, checked.args, new.target === guarded ? native : new.target);
    } catch (error) {
      throw relocated(error);
    }
  };
  var statics = Reflect.ownKeys(native);
  for (var i = 0; i < statics.length; ++i) {
    var key = statics[i];
    if (key === 'prototype' || key === 'name' || key === 'length' || key === 'caller' || key === 'arguments') {
      continue;
    }
    defineProperty(guarded, key, Object.getOwnPropertyDescriptor(native, key));
  }
  Object.setPrototypeOf(guarded, Object.getPrototypeOf(native));
  defineProperty(guarded, 'prototype', { value: native.prototype, writable: false });
  defineProperty(native.prototype, 'constructor', { configurable: true, writable: true, value: guarded });
  replace(global, name, guarded);
}
// The length converted once, so that a valueOf runs once.
function bufferBytes(args) {
  var copied = apply(Array.prototype.slice, args, []);
  if (copied.length > 0) copied[0] = +copied[0];
  return { bytes: copied.length > 0 ? trunc(copied[0]) : 0, args: copied };
}
var nativeArrayBuffer = global.ArrayBuffer;
var nativeSharedArrayBuffer = global.SharedArrayBuffer;
guardAllocation('ArrayBuffer', bufferBytes);
guardAllocation('SharedArrayBuffer', bufferBytes);
['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array',
 'Float32Array', 'Float64Array'].forEach(function (name) {
  var size = global[name].BYTES_PER_ELEMENT;
  guardAllocation(name, function (args) {
    var copied = apply(Array.prototype.slice, args, []);
    var first = copied[0];
    var count = 0;
    if (first === null || (typeof first !== 'object' && typeof first !== 'function')) {
      if (copied.length > 0) copied[0] = first = +first;
      count = trunc(first);
    } else if (!(first instanceof nativeArrayBuffer) &&
               !(nativeSharedArrayBuffer !== undefined && first instanceof nativeSharedArrayBuffer)) {
      // An array, a typed array or an array-like: one element each; other
      // iterables are counted by the engine as it walks them.
      var length = first.length;
      count = typeof length === 'number' ? trunc(length) : 0;
    }
    return { bytes: count * size, args: copied };
  });
});

// A script that waits in a loop on the clock calls nothing else: its clock
// reads let the host keep the window and its Stop buttons answering, at
// most every 50 ms.
var clockRead = memoryHost !== undefined && memoryHost !== null ? memoryHost.scriptClockRead : undefined;
if (typeof clockRead === 'function') {
  var nativeNow = Date.now;
  var lastClockRead = apply(nativeNow, Date, []);
  replace(Date, 'now', function () {
    var now = apply(nativeNow, Date, []);
    if (now - lastClockRead >= 50 || now < lastClockRead) {
      lastClockRead = now;
      apply(clockRead, memoryHost, []);
    }
    return now;
  });
}

// A proxy forwards what it has no trap for to its target inside the
// engine, with no stack check, and the engine walks prototypes through
// proxies the same way: a prototype chain that ran back through a proxy to
// its target, or ran through many proxies, overflowed the stack or looped
// for good. Every proxy therefore gets get, set, has and getPrototypeOf
// traps written in script, which call the script's own trap, looked up at
// each use as the engine does, or else the Reflect function of the same
// name; the handler's other traps stay its own. Those other operations
// recurse only through a proxy's targets, whose nesting is limited.
var NativeProxy = global.Proxy;
var maxProxyNesting = 1000;
var handlerKey = Symbol('handler');
var proxyKey = Symbol('proxy');
var nestingKey = Symbol('nesting');
var nestingQuery = Symbol('nesting query');
var create = Object.create;
var forwardingTraps = {};
['get', 'set', 'has', 'getPrototypeOf'].forEach(function (name) {
  var fallback = Reflect[name];
  forwardingTraps[name] = function (target, key, receiver) {
    // Answered for the proxy itself only, not for objects that inherit from it.
    if (name === 'get' && key === nestingQuery) return receiver === this[proxyKey] ? this[nestingKey] : undefined;
    var handler = this[handlerKey];
    var trap = handler[name];
    try {
      return trap === undefined || trap === null ? apply(fallback, undefined, arguments)
                                                 : apply(trap, handler, arguments);
    } catch (error) {
      throw relocated(error);
    }
  };
});
function isObject(value) {
  return value !== null && (typeof value === 'object' || typeof value === 'function');
}
// The handler the engine gets for a new proxy, the nesting checked.
function forwarding(target, handler) {
  if (!isObject(target) || !isObject(handler)) return handler;
  var inner = 0;
  try {
    inner = target[nestingQuery];
  } catch (revoked) {}
  var nesting = (typeof inner === 'number' ? inner : 0) + 1;
  if (nesting > maxProxyNesting) {
    throw located(new RangeError('Proxy is limited to ' + maxProxyNesting + ' nested proxies.'));
  }
  var traps = create(handler);
  var own = function (key, value) {
    defineProperty(traps, key, { configurable: true, writable: true, value: value });
  };
  own('get', forwardingTraps.get);
  own('set', forwardingTraps.set);
  own('has', forwardingTraps.has);
  own('getPrototypeOf', forwardingTraps.getPrototypeOf);
  own(handlerKey, handler);
  own(nestingKey, nesting);
  return traps;
}
function ScriptProxy(target, handler) {
  if (new.target === undefined) throw typeError('Type error');
  var traps = forwarding(target, handler);
  try {
    var proxy = new NativeProxy(target, traps);
  } catch (error) {
    throw relocated(error);
  }
  if (traps !== handler) defineProperty(traps, proxyKey, { value: proxy });
  return proxy;
}
var nativeRevocable = NativeProxy.revocable;
defineProperty(ScriptProxy, 'prototype', { value: undefined });
replace(global, 'Proxy', ScriptProxy);
defineProperty(ScriptProxy, 'revocable', { configurable: true, writable: true, value: function revocable(target, handler) {
  var traps = forwarding(target, handler);
  var made = callNative(nativeRevocable, NativeProxy, [target, traps]);
  if (traps !== handler) defineProperty(traps, proxyKey, { value: made.proxy });
  return made;
}});

// What a stopped run may leave behind in here: the arrays being joined.
return function () { joining.length = 0; };
})(this);
)JS";

}  // namespace

// Returns the program's value, a function to call after a stopped run. A stop can leave arrays in
// the joining list, and a later join of such an array would then answer empty text. If the program
// throws, evaluate answers the error value instead, so the caller must tell the two apart. Install
// once per engine and before any script runs: a second run would wrap the wrappers. The global
// __velmor_host must already be set, because its scriptMemoryRefusal and scriptClockRead are read
// only once here; without them allocations go unchecked by the host and Date.now stays native.
QJSValue install_builtin_guards(QJSEngine& engine) {
    return engine.evaluate(QString::fromLatin1(kGuards), QStringLiteral("<velmor-bootstrap>"), 1);
}

}  // namespace velmor::ui
