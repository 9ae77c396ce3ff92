#pragma once

// The wall between the script engine and the objects it calls. The engine is
// built without C++ exceptions: one that leaves a member unwinds through the
// engine's frames without cleaning them up, which left the run unfinished for
// good (every later request "busy", the end of input ignored) or ended the
// process. Every object handed to a script is therefore made through
// new_script_object, whose calls and property accesses catch whatever a
// member throws and raise it in the script as an error that names the member:
// "%1 ran out of memory. ..." for a failed allocation, "%1 failed: %2"
// otherwise. GUI thread only, as the objects are.

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <stdexcept>
#include <utility>

namespace velmor::ui {

// Thrown by a member whose nested evaluation failed inside the engine's own
// code: the engine is left without its cleanup, so the barrier lets this
// through to the run's start, and no script code runs in that engine again.
class ScriptEngineFailure : public std::runtime_error {
public:
    explicit ScriptEngineFailure(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    [[nodiscard]] const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// The script error for the exception being handled, thrown in the engine
// that wraps `object`; the member is `id` of the call kind `call`. Call only
// inside a catch block.
void raise_script_member_failure(QObject& object, QMetaObject::Call call, int id) noexcept;

// The text of a failed allocation inside the member or operation `name`.
[[nodiscard]] QString script_out_of_memory_message(const QString& name);

// Called before any member of an object handed to a script runs (a read, a
// write or a call), while the host that set it evaluates: a loop that only
// reads the editor thereby still lets the host keep its window and Stop
// buttons answering. Null when no run evaluates.
struct ScriptMemberEntryHook {
    void (*enter)(void* context) = nullptr;
    void* context = nullptr;
};
inline ScriptMemberEntryHook script_member_entry_hook;

// Sets the hook for its lifetime and puts the one before it back after.
class ScriptMemberEntryScope {
public:
    ScriptMemberEntryScope(void (*enter)(void* context), void* context) noexcept
        : saved_(script_member_entry_hook) {
        script_member_entry_hook = {enter, context};
    }
    ~ScriptMemberEntryScope() { script_member_entry_hook = saved_; }
    ScriptMemberEntryScope(const ScriptMemberEntryScope&) = delete;
    ScriptMemberEntryScope& operator=(const ScriptMemberEntryScope&) = delete;

private:
    ScriptMemberEntryHook saved_;
};

template <typename Object>
class ScriptMemberBarrier final : public Object {
public:
    using Object::Object;

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override {
        try {
            if (script_member_entry_hook.enter != nullptr &&
                (call == QMetaObject::InvokeMetaMethod || call == QMetaObject::ReadProperty ||
                 call == QMetaObject::WriteProperty)) {
                script_member_entry_hook.enter(script_member_entry_hook.context);
            }
            return Object::qt_metacall(call, id, arguments);
        } catch (const ScriptEngineFailure&) {
            throw;
        } catch (...) {
            raise_script_member_failure(*this, call, id);
            return -1;
        }
    }
};

template <typename Object, typename... Arguments>
[[nodiscard]] Object* new_script_object(Arguments&&... arguments) {
    return new ScriptMemberBarrier<Object>(std::forward<Arguments>(arguments)...);
}

}  // namespace velmor::ui
