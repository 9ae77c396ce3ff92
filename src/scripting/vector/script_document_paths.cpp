// The path members of the document object.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <QJSEngine>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_path_object.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"

namespace velmor::ui {

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// Only the id is taken from the pointer, so it need not stay valid after the call. The script sees
// null for no path, distinct from the undefined it gets when no engine runs.
QJSValue path_or_null(ScriptEngineHost& host, std::int64_t session_id, const DocumentPath* path) {
    if (path == nullptr) {
        return QJSValue(QJSValue::NullValue);
    }
    return script_vector::path_value(host, session_id, path->id());
}

}  // namespace

// Builds a new array of new path objects on each read, in the document's list order, so a script
// that edits the array does not change the document.
QJSValue ScriptDocumentObject::paths() const {
    return vector_call(host_, [&]() -> QJSValue {
        const Document& document = script_vector::document(host_, session_id_);
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        const std::vector<DocumentPath>& list = document.paths();
        QJSValue out = engine->newArray(static_cast<quint32>(list.size()));
        for (quint32 i = 0; i < list.size(); ++i) {
            out.setProperty(i, script_vector::path_value(host_, session_id_, list[i].id()));
        }
        return out;
    });
}

QJSValue ScriptDocumentObject::work_path() const {
    return vector_call(host_, [&] {
        return path_or_null(host_, session_id_, script_vector::document(host_, session_id_).work_path());
    });
}

// Answers the first flagged path. set_clipping_path leaves at most one flagged, as it rewrites the
// flags of the whole list.
QJSValue ScriptDocumentObject::clipping_path() const {
    return vector_call(host_, [&] {
        const Document& document = script_vector::document(host_, session_id_);
        for (const DocumentPath& path : document.paths()) {
            if (path.is_clipping_path()) {
                return path_or_null(host_, session_id_, &path);
            }
        }
        return path_or_null(host_, session_id_, nullptr);
    });
}

// Settles the wanted id first, then tests whether a flag would differ, and only then writes. Null
// clears the clipping path; undefined is not null and is refused.
void ScriptDocumentObject::set_clipping_path(const QJSValue& value) {
    vector_call(host_, [&] {
        const Document& document = script_vector::document(host_, session_id_);
        std::optional<std::uint64_t> chosen;
        if (!value.isNull()) {
            const auto* object = value.isQObject() ? qobject_cast<const ScriptPathObject*>(value.toQObject()) : nullptr;
            // Path ids are handed out per document, so the same number can name an unrelated path
            // elsewhere; host and session must both match before the id means anything here.
            if (object == nullptr || &object->host() != &host_ || object->session_id() != session_id_) {
                invalid("clippingPath");
            }
            // The path object keeps only an id, so its path may have been removed since the script
            // obtained it.
            const DocumentPath* path = document.find_path(object->path_id());
            if (path == nullptr) {
                invalid("path.id");
            }
            if (path->kind() != DocumentPathKind::saved) {
                invalid("clippingPath");
            }
            chosen = path->id();
        }
        bool changes = false;
        for (const DocumentPath& path : document.paths()) {
            // An empty optional equals no id, so with null each path is expected to be unflagged.
            // With path 3 flagged and 5 chosen, both differ; with 3 chosen again, nothing does,
            // and no undo step is taken.
            changes = changes || path.is_clipping_path() != (chosen == path.id());
        }
        if (!changes) {
            return;
        }
        // The same pass sets the new flag and clears the old one, so two clipping paths never
        // remain side by side.
        for (DocumentPath& path : script_vector::writable(host_, session_id_).paths()) {
            path.set_clipping_path(chosen == path.id());
        }
        host_.note_vector_changed(session_id_, QRect(), false);
    });
}

// Text is used as it is and other values go through script_text first. Text that is no id and an
// id without a path give the same refusal.
QJSValue ScriptDocumentObject::getPath(const QJSValue& id) const {
    return vector_call(host_, [&] {
        const std::optional<QString> text = id.isString() ? std::optional<QString>(id.toString()) : script_text(id);
        const std::optional<std::uint64_t> path_id = text ? script_id_from_text(*text) : std::nullopt;
        if (!path_id) {
            invalid("path.id");
        }
        // path_value does not look the path up; without this test the script would receive an
        // object that fails only at its first use.
        if (script_vector::document(host_, session_id_).find_path(*path_id) == nullptr) {
            invalid("path.id");
        }
        return script_vector::path_value(host_, session_id_, *path_id);
    });
}

// Geometry and name are both read before writable() is called, so bad input takes no undo step.
// The new path is a saved one, and the work path is left alone.
QJSValue ScriptDocumentObject::addPath(const QJSValue& name, const QJSValue& data) {
    return vector_call(host_, [&] {
        VectorPath geometry = script_vector::parse_path(script_vector::object(data, false), true);
        std::string path_name = script_vector::name_text(name);
        static_cast<void>(script_vector::document(host_, session_id_));
        Document& document = script_vector::writable(host_, session_id_);
        const std::uint64_t id = document.allocate_path_id();
        DocumentPath path(id, std::move(path_name), DocumentPathKind::saved, std::move(geometry));
        path.mark_dirty();
        document.add_path(std::move(path));
        host_.note_vector_changed(session_id_, QRect(), false);
        return script_vector::path_value(host_, session_id_, id);
    });
}

QJSValue ScriptDocumentObject::setWorkPath(const QJSValue& data) {
    return vector_call(host_, [&] {
        VectorPath geometry = script_vector::parse_path(script_vector::object(data, false), true);
        if (const DocumentPath* work = script_vector::document(host_, session_id_).work_path()) {
            // The two numbers are taken over before the comparison, so that a difference in them
            // alone does not count as a change. store_work_path repeats the copy because it
            // compares nothing and trusts no caller to have done it.
            geometry.path_fill_rule = work->path().path_fill_rule;
            geometry.initial_fill_rule = work->path().initial_fill_rule;
            if (geometry == work->path()) {
                return script_vector::path_value(host_, session_id_, work->id());
            }
        }
        // The id is that of the work path already there, or a newly allocated one when the
        // document had none.
        const std::uint64_t id =
            script_vector::store_work_path(script_vector::writable(host_, session_id_), std::move(geometry));
        host_.note_vector_changed(session_id_, QRect(), false);
        return script_vector::path_value(host_, session_id_, id);
    });
}

}  // namespace velmor::ui
