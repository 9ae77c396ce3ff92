#pragma once

// What lets one script engine serve run after run as if each had a fresh
// one: the record of the engine as it was made, with the guards, the API
// objects and the bootstrap in place, and the program that puts it back.
//
// Recorded are every object reachable from the global object and the
// built-ins that only values lead to (iterator and generator prototypes),
// each with its prototype, its extensibility and every own property; the
// wrapped C++ objects are recorded by the names of their script members
// only, so that nothing of theirs is read. After a run, `restore` removes
// what the run added, puts back what it changed, and answers false when
// that cannot be done soundly (a built-in frozen, sealed or given a
// property that cannot be removed, a global that cannot be deleted, a
// property removed from a built-in): the engine must then go.
//
// A run's main script is evaluated as global code whose `var` and
// `function` declarations can be removed again (an indirect eval); its
// errors name "eval code" as their file, which the host maps to the run.
// An engine in which a run made a promise or connected a signal is never
// reused, since their callbacks would run after the run ended.
//
// GUI thread; the object must be destroyed before its engine.

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QJSEngine;

namespace velmor::ui {

class ScriptEngineReset {
public:
    // The file name the engine gives errors of the main script.
    static constexpr const char* kMainScriptFileName = "eval code";

    // Records the engine as it is now. `wrappers` holds the wrapped C++
    // objects of its globals; `reset_guards` is called back on restore to
    // put the built-in guards' own state back (may be undefined).
    ScriptEngineReset(QJSEngine& engine, const QJSValueList& wrappers, const QJSValue& reset_guards);

    ScriptEngineReset(const ScriptEngineReset&) = delete;
    ScriptEngineReset& operator=(const ScriptEngineReset&) = delete;

    struct Outcome {
        bool threw = false;
        // The completion value, or what was thrown.
        QJSValue value;
    };
    // The run's main source as removable global code. Interrupted: `value`
    // is an error and the engine reports itself interrupted.
    [[nodiscard]] Outcome evaluate(const QString& source);
    // Calls `function` with `arguments`, telling a throw from a return
    // whatever was thrown.
    [[nodiscard]] Outcome call(const QJSValue& function, const QJSValueList& arguments);
    // Whether no run made a promise or connected a signal in this engine.
    [[nodiscard]] bool reusable() const;
    // Puts the engine back as recorded; false when it cannot be (see above),
    // also when a run deleted one of the wrapped objects the engine owns.
    // With `collect_garbage`, what the runs left is collected at once.
    [[nodiscard]] bool restore(bool collect_garbage);

    // Whether the source declares strict mode in its directive prologue:
    // strict global code keeps its declarations to itself when evaluated
    // the removable way, so such a source is evaluated plainly.
    [[nodiscard]] static bool strict_source(const QString& source);

private:
    QJSEngine& engine_;
    // The wrapped objects the engine owns: a run may have renamed or deleted one.
    QList<QPointer<QObject>> owned_objects_;
    QJSValue evaluate_;
    QJSValue call_;
    QJSValue reusable_;
    QJSValue restore_;
};

}  // namespace velmor::ui
