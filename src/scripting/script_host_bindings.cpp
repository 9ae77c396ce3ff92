// The globals of a run and the bootstrap program that builds the browser-like
// globals and the `velmor` namespace on top of them.

#include <QJSEngine>
#include <QJSValue>

#include <memory>

#include "scripting/objects/script_app_object.h"
#include "scripting/objects/script_ui_object.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_builtin_guards.h"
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

template <typename Object>
void install_object(QJSEngine& engine, ScriptEngineHost& host, const char* name) {
    auto* object = new_script_object<Object>(host);
    object->setParent(&engine);
    engine.globalObject().setProperty(QString::fromLatin1(name), engine.newQObject(object));
}

}  // namespace

std::unique_ptr<QJSEngine> ScriptEngineHost::new_bound_engine() {
    const ScriptEngineRoom room;
    if (!room.available()) {
        return nullptr;
    }
    auto engine = std::make_unique<QJSEngine>();
    QJSValue global = engine->globalObject();
    // Filled with the run's arguments when a run takes the engine.
    global.setProperty(QStringLiteral("__velmor_args"), engine->newObject());
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    global.setProperty(QStringLiteral("__velmor_host"), engine->newQObject(this));
    install_object<ScriptAppObject>(*engine, *this, "app");
    install_object<ScriptIoObject>(*engine, *this, "__velmor_io");
    install_object<ScriptUiObject>(*engine, *this, "__velmor_ui");
    install_object<ScriptRecoveryObject>(*engine, *this, "__velmor_recovery");
    install_object<ScriptPluginsObject>(*engine, *this, "__velmor_plugins");
    install_object<ScriptGeglObject>(*engine, *this, "__velmor_gegl");
    install_object<ScriptGmicObject>(*engine, *this, "__velmor_gmic");
    install_object<ScriptOcrObject>(*engine, *this, "__velmor_ocr");
    install_object<ScriptPerspectiveObject>(*engine, *this, "__velmor_perspective");
    install_object<ScriptLibraryObject>(*engine, *this, "__velmor_scripts");
    install_builtin_guards(*engine);
    engine->evaluate(QString::fromLatin1(kBootstrap), QStringLiteral("<velmor-bootstrap>"), 1);
    return engine;
}

void ScriptEngineHost::prepare_engine() {
    // Only while idle: an engine that wraps the host must not meet a run's.
    if (prepared_engine_ == nullptr && run_ == nullptr && engine_ == nullptr) {
        prepared_engine_ = new_bound_engine();
    }
}

std::unique_ptr<QJSEngine> ScriptEngineHost::take_bound_engine() {
    std::unique_ptr<QJSEngine> engine = std::move(prepared_engine_);
    return engine != nullptr ? std::move(engine) : new_bound_engine();
}

void ScriptEngineHost::install_bindings(const RunOptions& /*options*/) {
    if (run_ == nullptr) {
        return;
    }
    QJSValue arguments = engine_->globalObject().property(QStringLiteral("__velmor_args"));
    for (const auto& [key, value] : run_->arguments) {
        arguments.setProperty(key, value);
    }
}

}  // namespace velmor::ui
