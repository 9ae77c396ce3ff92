/*
 * Turns the C++ exception being handled into an error in the script engine, worded by the
 * exception's type and the member that threw it. ScriptMemberBarrier::qt_metacall calls in from
 * its catch block; the member's name is worked out first, then the exception is rethrown and
 * sorted, and the text goes to the engine that wraps the object. Nothing thrown on the way gets
 * out.
 */
#include "scripting/script_member_barrier.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaMethod>
#include <QMetaProperty>

#include <exception>
#include <new>
#include <system_error>

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::ScriptEngineHost", text);
}

// Methods and properties are numbered separately, so the call kind picks the table; an id outside
// it falls back to the class name.
[[nodiscard]] QString member_name(const QObject& object, QMetaObject::Call call, int id) {
    const QMetaObject* meta = object.metaObject();
    if (call == QMetaObject::InvokeMetaMethod && id >= 0 && id < meta->methodCount()) {
        return QString::fromLatin1(meta->method(id).name());
    }
    if (call != QMetaObject::InvokeMetaMethod && id >= 0 && id < meta->propertyCount()) {
        return QString::fromLatin1(meta->property(id).name());
    }
    return QString::fromLatin1(meta->className());
}

}  // namespace

QString script_out_of_memory_message(const QString& name) {
    return translated("%1 ran out of memory. Close other programs or documents to free some memory, then try "
                      "again.")
        .arg(name);
}

void raise_script_member_failure(QObject& object, QMetaObject::Call call, int id) noexcept {
    try {
        const QString name = member_name(object, call, id);
        QString text;
        try {
            // Rethrows the caller's exception to sort it by type; with none being handled this
            // would call std::terminate.
            throw;
        } catch (const std::bad_alloc&) {
            text = script_out_of_memory_message(name);
        } catch (const std::system_error& error) {
            // Caught ahead of std::exception, its base. The std::thread constructor reports a
            // thread it cannot start with this code.
            text = error.code() == std::errc::resource_unavailable_try_again
                       ? translated("%1 could not start a worker thread (%2). Close other programs or documents "
                                    "to free some memory, then try again.")
                             .arg(name, QString::fromUtf8(error.code().message()))
                       : translated("%1 failed: %2").arg(name, QString::fromUtf8(error.what()));
        } catch (const std::exception& error) {
            // The two-argument arg() fills both places in one pass, so a %1 inside the message
            // stays as it is.
            text = translated("%1 failed: %2").arg(name, QString::fromUtf8(error.what()));
        } catch (...) {
            text = translated("%1 failed.").arg(name);
        }
        if (QJSEngine* engine = qjsEngine(&object)) {
            engine->throwError(text);
        }
    } catch (...) {
        // Even the message could not be built: the member answers its empty result.
    }
}

}  // namespace velmor::ui
