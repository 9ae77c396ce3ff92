/*
 * Lets scripts read and edit a single document path, which is found again by its ids on each call
 * instead of through a kept pointer. Readers take it from stored_path. Editors first check their
 * input and, where a call can turn out to change nothing, compare against the stored state; only
 * then do they call writable(), which takes the undo step, and finish with note_changed.
 * References obtained before writable() belong to the earlier state and must not be used for the
 * edit. The script_vector helpers also serve the path members of the document object.
 */
#include "scripting/vector/script_path_object.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QJSEngine>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_member_barrier.h"
#include "scripting/vector/script_vector_call_p.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace script_vector {

// An omitted name becomes an empty string, which duplicate reads as "use the source's name".
// invalid() raises the script error and does not return, so the text is dereferenced only when
// there is one.
std::string name_text(const QJSValue& value) {
    if (value.isUndefined()) {
        return std::string();
    }
    const std::optional<QString> text = script_text(value);
    if (!text) {
        invalid("name");
    }
    return plain_utf8(*text);
}

// Takes no undo step and reports no change itself: the caller passes a document from writable()
// and notes the change afterwards.
std::uint64_t store_work_path(Document& document, VectorPath geometry) {
    if (DocumentPath* work = document.work_path()) {
        geometry.path_fill_rule = work->path().path_fill_rule;
        geometry.initial_fill_rule = work->path().initial_fill_rule;
        work->set_path(std::move(geometry));
        return work->id();
    }
    // Without a work path there are no header numbers to take over, so the geometry keeps its own.
    // The name is translated into the interface language.
    const std::uint64_t id = document.allocate_path_id();
    DocumentPath path(id, plain_utf8(ScriptEngineHost::tr("Work Path")), DocumentPathKind::work, std::move(geometry));
    path.mark_dirty();
    document.add_path(std::move(path));
    return id;
}

// Makes a separate object on each call, so two reads of the same path do not compare equal in a
// script; their `id` values do.
QJSValue path_value(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t path_id) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    return engine->newQObject(new_script_object<ScriptPathObject>(host, session_id, path_id));
}

}  // namespace script_vector

namespace {

using script_vector::invalid;
using script_vector::vector_call;

// Checked before the number is converted to an index, which keeps that conversion in range.
constexpr double kMaxMoveIndex = 100000.0;

// The reference points into the document as it is now. It serves for checks and comparisons, while
// edits go through writable_path.
const DocumentPath& stored_path(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t path_id) {
    const DocumentPath* path = script_vector::document(host, session_id).find_path(path_id);
    if (path == nullptr) {
        invalid("path.id");
    }
    return *path;
}

// The undo step taken; the path looked up again in the changed document.
DocumentPath& writable_path(Document& document, std::uint64_t path_id) {
    DocumentPath* path = document.find_path(path_id);
    if (path == nullptr) {
        invalid("path.id");
    }
    return *path;
}

void note_changed(ScriptEngineHost& host, std::int64_t session_id) {
    host.note_vector_changed(session_id, QRect(), false);
}

}  // namespace

// Created without a parent so that the script engine can take ownership. The ids are not checked
// here; a wrong one shows at the first member call.
ScriptPathObject::ScriptPathObject(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t path_id)
    : QObject(nullptr), host_(host), session_id_(session_id), path_id_(path_id) {}

// Goes through the lookup although the number is already held, so that a removed path fails here
// as it does in the other members.
QString ScriptPathObject::id() const {
    return vector_call(host_, [&] {
        return QString::number(stored_path(host_, session_id_, path_id_).id());
    });
}

QJSValue ScriptPathObject::name() const {
    return vector_call(host_, [&] {
        return QJSValue(QString::fromStdString(stored_path(host_, session_id_, path_id_).name()));
    });
}

// The work path is refused before the name is even read. An undefined name is stored as an empty
// one.
void ScriptPathObject::set_name(const QJSValue& name) {
    vector_call(host_, [&] {
        const DocumentPath& path = stored_path(host_, session_id_, path_id_);
        if (path.kind() == DocumentPathKind::work) {
            invalid("path.kind");
        }
        // Compared without direction-isolate marks, as it would be stored.
        std::string wanted = script_vector::name_text(name);
        if (wanted == path.name()) {
            return;
        }
        writable_path(script_vector::writable(host_, session_id_), path_id_).set_name(std::move(wanted));
        note_changed(host_, session_id_);
    });
}

QString ScriptPathObject::kind() const {
    return vector_call(host_, [&] {
        return stored_path(host_, session_id_, path_id_).kind() == DocumentPathKind::work ? QStringLiteral("work")
                                                                                        : QStringLiteral("saved");
    });
}

// The script gets a converted copy; changing it has no effect on the path until it is handed to
// setPath.
QJSValue ScriptPathObject::getPath() const {
    return vector_call(host_, [&] {
        return script_vector::to_js(host_, script_vector::path_json(stored_path(host_, session_id_, path_id_).path()));
    });
}

void ScriptPathObject::setPath(const QJSValue& data) {
    vector_call(host_, [&] {
        const DocumentPath& path = stored_path(host_, session_id_, path_id_);
        VectorPath geometry = script_vector::parse_path(script_vector::object(data, false), true);
        // The parsed geometry's own two numbers are overwritten with the stored ones, so they can
        // neither change the path nor make equal geometry look different.
        geometry.path_fill_rule = path.path().path_fill_rule;
        geometry.initial_fill_rule = path.path().initial_fill_rule;
        if (geometry == path.path()) {
            return;
        }
        writable_path(script_vector::writable(host_, session_id_), path_id_).set_path(std::move(geometry));
        note_changed(host_, session_id_);
    });
}

// Works on a copy of the geometry, after the limits were checked for the result. A matrix that
// leaves it as it was, such as [1, 0, 0, 1, 0, 0], takes no undo step.
void ScriptPathObject::transform(const QJSValue& matrix) {
    vector_call(host_, [&] {
        const DocumentPath& path = stored_path(host_, session_id_, path_id_);
        const script_vector::Matrix m = script_vector::matrix(matrix);
        script_vector::validate_transformed_path(path.path(), m);
        VectorPath geometry = path.path();
        transform_vector_path(geometry, m);
        if (geometry == path.path()) {
            return;
        }
        writable_path(script_vector::writable(host_, session_id_), path_id_).set_path(std::move(geometry));
        note_changed(host_, session_id_);
    });
}

QJSValue ScriptPathObject::duplicate(const QJSValue& name) {
    return vector_call(host_, [&] {
        const DocumentPath& source = stored_path(host_, session_id_, path_id_);
        std::string given = script_vector::name_text(name);
        // Name and geometry are copied out before writable() is called, because `source` refers to
        // the document as it was before that. The clipping flag is not among the copied values.
        std::string copy_name = given.empty() ? source.name() : std::move(given);
        VectorPath geometry = source.path();
        Document& document = script_vector::writable(host_, session_id_);
        const std::uint64_t id = document.allocate_path_id();
        DocumentPath copy(id, std::move(copy_name), DocumentPathKind::saved, std::move(geometry));
        copy.mark_dirty();
        document.add_path(std::move(copy));
        note_changed(host_, session_id_);
        return script_vector::path_value(host_, session_id_, id);
    });
}

void ScriptPathObject::remove() {
    vector_call(host_, [&] {
        // Looked up only for its refusal, so a path that is already gone takes no undo step. The
        // work path can be removed too.
        static_cast<void>(stored_path(host_, session_id_, path_id_));
        script_vector::writable(host_, session_id_).remove_path(path_id_);
        note_changed(host_, session_id_);
    });
}

void ScriptPathObject::moveTo(const QJSValue& index) {
    vector_call(host_, [&] {
        const DocumentPath& path = stored_path(host_, session_id_, path_id_);
        // Anything that is not a number, including text such as "2", becomes -1 and fails the
        // range check below.
        const double wanted = index.isNumber() ? index.toNumber() : -1.0;
        if (!std::isfinite(wanted) || wanted < 0.0 || wanted > kMaxMoveIndex || wanted != std::floor(wanted)) {
            invalid("index");
        }
        if (path.kind() == DocumentPathKind::work) {
            invalid("path.kind");
        }
        const std::vector<DocumentPath>& list = script_vector::document(host_, session_id_).paths();
        // The saved paths are pulled out, reordered on their own and put back into the same slots.
        // For [S1, W, S2, S3], with W the work path, `places` is 0, 2, 3; moving S3 to 0 gives
        // [S3, W, S1, S2].
        std::vector<std::size_t> places;  // where the saved paths stand in the full list
        std::vector<DocumentPath> saved;
        std::size_t current = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].kind() == DocumentPathKind::work) {
                continue;
            }
            if (list[i].id() == path_id_) {
                current = saved.size();
            }
            places.push_back(i);
            saved.push_back(list[i]);
        }
        const auto target = static_cast<std::size_t>(wanted);
        // The last valid target is one less than the number of saved paths; the work path does not
        // count.
        if (target >= saved.size()) {
            invalid("path.index");
        }
        if (target == current) {
            return;
        }
        DocumentPath moving = std::move(saved[current]);
        // Erased before the insertion, so `target` is the final position: S1 of [S1, S2, S3] moved
        // to 2 leaves [S2, S3] and ends as [S2, S3, S1].
        saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(current));
        saved.insert(saved.begin() + static_cast<std::ptrdiff_t>(target), std::move(moving));
        // Starts as the full list, so the work path's slot, which is not in `places`, keeps its
        // entry.
        std::vector<DocumentPath> reordered = list;
        for (std::size_t i = 0; i < places.size(); ++i) {
            reordered[places[i]] = std::move(saved[i]);
        }
        script_vector::writable(host_, session_id_).paths() = std::move(reordered);
        note_changed(host_, session_id_);
    });
}

void ScriptPathObject::activate() {
    vector_call(host_, [&] {
        // The lookup makes a missing path fail before the host is asked to switch to it.
        static_cast<void>(stored_path(host_, session_id_, path_id_));
        host_.activate_document_path(session_id_, path_id_);
    });
}

void ScriptPathObject::save(const QJSValue& name) {
    vector_call(host_, [&] {
        const DocumentPath& path = stored_path(host_, session_id_, path_id_);
        if (path.kind() != DocumentPathKind::work) {
            set_name(name);
            return;
        }
        const std::string new_name = script_vector::name_text(name);
        std::vector<DocumentPath> list = script_vector::document(host_, session_id_).paths();
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const DocumentPath& entry) { return entry.id() == path_id_; });
        // Moved out before the erase, which invalidates `found`. The entry itself is kept and only
        // its kind and name change, so its id lives on and this object still finds it.
        DocumentPath saved = std::move(*found);
        list.erase(found);
        saved.set_kind(DocumentPathKind::saved);
        saved.set_name(new_name);
        list.push_back(std::move(saved));
        // The list was changed on a copy, so the document goes in one step from [W, S1] to [S1,
        // W], with W now saved. It then has no work path, and the next setWorkPath adds a new one.
        script_vector::writable(host_, session_id_).paths() = std::move(list);
        note_changed(host_, session_id_);
    });
}

}  // namespace velmor::ui
