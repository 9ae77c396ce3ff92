// The globals of a run and the bootstrap program that builds the browser-like
// globals and the `velmor` namespace on top of them.

#include <QJSEngine>
#include <QJSValue>

#include <memory>

#include "scripting/objects/script_app_object.h"
#include "scripting/objects/script_ocr_object.h"
#include "scripting/objects/script_perspective_object.h"
#include "scripting/objects/script_ui_object.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_builtin_guards.h"
#include "scripting/script_engine_reset.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_member_barrier.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

// Evaluated under "<velmor-bootstrap>" in every new engine; Latin-1 only.
constexpr const char kBootstrap[] = R"JS((function () {
var g = this;
var host = g.__velmor_host;
function format(value) {
  if (typeof value === 'string') return value;
  if (value === undefined) return 'undefined';
  if (value === null) return 'null';
  try {
    var json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch (e) {}
  return String(value);
}
function join(args) {
  var parts = [];
  for (var i = 0; i < args.length; ++i) parts.push(format(args[i]));
  return parts.join(' ');
}
g.console = {
  log: function () { host.consoleEmit(0, join(arguments)); },
  info: function () { host.consoleEmit(0, join(arguments)); },
  warn: function () { host.consoleEmit(1, join(arguments)); },
  error: function () { host.consoleEmit(2, join(arguments)); }
};
g.setTimeout = function (fn, ms) { return host.scriptSetTimer(fn, ms | 0, false); };
g.setInterval = function (fn, ms) { return host.scriptSetTimer(fn, ms | 0, true); };
g.clearTimeout = function (id) { host.scriptClearTimer(id | 0); };
g.clearInterval = function (id) { host.scriptClearTimer(id | 0); };
g.requestAnimationFrame = function (fn) { return host.scriptSetTimer(fn, 16, false); };
g.include = function (path) { host.includeScript(String(path)); };
g.velmor = {
  app: g.app,
  io: g.__velmor_io,
  ui: g.__velmor_ui,
  recovery: g.__velmor_recovery,
  plugins: g.__velmor_plugins,
  gegl: g.__velmor_gegl,
  gmic: g.__velmor_gmic,
  ocr: g.__velmor_ocr,
  perspective: g.__velmor_perspective,
  scripts: g.__velmor_scripts,
  apiVersion: g.app.apiVersion,
  version: g.app.version,
  args: g.__velmor_args,
  setResult: function (value) { host.scriptSetResult(JSON.stringify([value])); },
  isMainScript: function () { return !host.scriptIsIncluded(); }
};
g.velmor.brushes = {};
['listTips', 'getTip', 'listPresets', 'getPreset', 'getCurrent', 'resolve', 'renderPreview',
 'createTip', 'importAbr', 'savePreset', 'updatePreset', 'duplicatePreset', 'removePreset',
 'activate'].forEach(function (name) {
  g.velmor.brushes[name] = function () {
    return host.scriptBrushCall(name, Array.prototype.slice.call(arguments));
  };
});
}).call(this);
)JS";

// Parents the script object to the engine before wrapping it: newQObject lets the garbage
// collector own an object that has no parent, and a collection could then delete it. With the
// parent set it lives as long as the engine. The wrapper is handed back so that the caller can
// list it for the reset record.
template <typename Object>
QJSValue install_object(QJSEngine& engine, ScriptEngineHost& host, const char* name) {
    auto* object = new_script_object<Object>(host);
    object->setParent(&engine);
    QJSValue wrapped = engine.newQObject(object);
    engine.globalObject().setProperty(QString::fromLatin1(name), wrapped);
    return wrapped;
}

}  // namespace

ScriptEngineHost::BoundEngine::~BoundEngine() {
    // The record holds values of the engine: it goes first.
    reset.reset();
    engine.reset();
}

// Returns null when there is no room for another engine, so callers must test the result.
// Otherwise the steps depend on their order: the host and the objects become globals, the guards
// go in, the bootstrap runs on top of them, and the reset record is made last, once all of that
// exists.
std::unique_ptr<ScriptEngineHost::BoundEngine> ScriptEngineHost::new_bound_engine() {
    // Held until the function returns, so it spans the whole construction and not just the test
    // below.
    const ScriptEngineRoom room;
    if (!room.available()) {
        return nullptr;
    }
    auto bound = std::make_unique<BoundEngine>();
    bound->engine = std::make_unique<QJSEngine>();
    QJSEngine& engine = *bound->engine;
    QJSValue global = engine.globalObject();
    // Filled with the run's arguments when a run takes the engine.
    global.setProperty(QStringLiteral("__velmor_args"), engine.newObject());
    // The host has to be marked as owned by C++ before it is wrapped; otherwise a host without a
    // parent would pass to the collector of this engine.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSValueList wrappers{engine.newQObject(this)};
    global.setProperty(QStringLiteral("__velmor_host"), wrappers.front());
    wrappers.push_back(install_object<ScriptAppObject>(engine, *this, "app"));
    wrappers.push_back(install_object<ScriptIoObject>(engine, *this, "__velmor_io"));
    wrappers.push_back(install_object<ScriptUiObject>(engine, *this, "__velmor_ui"));
    wrappers.push_back(install_object<ScriptRecoveryObject>(engine, *this, "__velmor_recovery"));
    wrappers.push_back(install_object<ScriptPluginsObject>(engine, *this, "__velmor_plugins"));
    wrappers.push_back(install_object<ScriptGeglObject>(engine, *this, "__velmor_gegl"));
    wrappers.push_back(install_object<ScriptGmicObject>(engine, *this, "__velmor_gmic"));
    wrappers.push_back(install_object<ScriptOcrObject>(engine, *this, "__velmor_ocr"));
    wrappers.push_back(install_object<ScriptPerspectiveObject>(engine, *this, "__velmor_perspective"));
    wrappers.push_back(install_object<ScriptLibraryObject>(engine, *this, "__velmor_scripts"));
    const QJSValue reset_guards = install_builtin_guards(engine);
    // The bootstrap reads `app` and the `__velmor_` globals once, while it runs, and copies them
    // into `velmor`. An object installed after this line would be undefined there, and a missing
    // `app` would stop the program at `g.app.apiVersion`.
    engine.evaluate(QString::fromLatin1(kBootstrap), QStringLiteral("<velmor-bootstrap>"), 1);
    bound->reset = std::make_unique<ScriptEngineReset>(engine, wrappers, reset_guards);
    return bound;
}

// Leaves a ready engine in idle_engine_ where it can: a used one is restored, and one that cannot
// be restored is dropped and replaced by a new one. idle_engine_ may still be null afterwards,
// when new_bound_engine finds no room.
void ScriptEngineHost::prepare_engine() {
    // Only while idle: an engine that wraps the host must not meet a run's.
    if (run_ != nullptr || engine_ != nullptr) {
        return;
    }
    if (idle_engine_ != nullptr && idle_engine_dirty_) {
        // Cleared before the restore because it is settled either way: the engine is restored, or
        // it is thrown away and its successor starts unused.
        idle_engine_dirty_ = false;
        if (!idle_engine_->reset->restore(idle_engine_collect_)) {
            idle_engine_.reset();
        }
    }
    if (idle_engine_ == nullptr) {
        idle_engine_ = new_bound_engine();
    }
}

// Hands the idle engine to the caller and leaves idle_engine_ null. Call it before run_ or engine_
// is set, as prepare_engine does nothing after that. The result can be null.
std::unique_ptr<ScriptEngineHost::BoundEngine> ScriptEngineHost::take_bound_engine() {
    prepare_engine();
    return std::move(idle_engine_);
}

void ScriptEngineHost::install_bindings(const RunOptions& /*options*/) {
    if (run_ == nullptr) {
        return;
    }
    // The bootstrap stored this very object as `velmor.args`, so the arguments are added to it in
    // place. Putting a new object under `__velmor_args` would leave `velmor.args` pointing at the
    // old one.
    QJSValue arguments = engine_->globalObject().property(QStringLiteral("__velmor_args"));
    for (const auto& [key, value] : run_->arguments) {
        arguments.setProperty(key, value);
    }
}

}  // namespace velmor::ui
