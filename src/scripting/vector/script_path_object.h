#pragma once

#include <cstdint>

#include <QJSValue>
#include <QObject>
#include <QString>

namespace velmor {
class Document;
struct VectorPath;
}

namespace velmor::ui {

class ScriptEngineHost;

// The script object of one document path, a saved path or the work path.
// It holds the host, the session id and the path id only and looks the path
// up again on every call, so it stays valid while the path is renamed,
// moved, changed or saved, and every member fails with "path.id" once the
// path is gone. Refusals are the script error "Invalid vector option or
// target: %1." raised before any undo step. Made with
// script_vector::path_value; the script engine owns it. GUI thread only.
class ScriptPathObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id)
    // Names are taken as script values so that no engine conversion of a
    // hostile value runs before the checked one.
    Q_PROPERTY(QJSValue name READ name WRITE set_name)
    Q_PROPERTY(QString kind READ kind)

public:
    ScriptPathObject(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t path_id);

    [[nodiscard]] ScriptEngineHost& host() const noexcept { return host_; }
    [[nodiscard]] std::int64_t session_id() const noexcept { return session_id_; }
    [[nodiscard]] std::uint64_t path_id() const noexcept { return path_id_; }

    // The path id in decimal.
    [[nodiscard]] QString id() const;
    [[nodiscard]] QJSValue name() const;
    // A saved path only ("path.kind"); the current name takes no undo step.
    void set_name(const QJSValue& name);
    // "work" or "saved".
    [[nodiscard]] QString kind() const;

    // The geometry in the path form.
    Q_INVOKABLE QJSValue getPath() const;
    // Replaces the geometry; an empty path is allowed, the same geometry
    // changes nothing.
    Q_INVOKABLE void setPath(const QJSValue& data = QJSValue());
    // Maps the geometry through [a, b, c, d, e, f]; the result must stay
    // within the path form's limits.
    Q_INVOKABLE void transform(const QJSValue& matrix = QJSValue());
    // A saved copy at the end of the list, not the clipping path, named
    // `name` or, when that is empty, as the source.
    Q_INVOKABLE QJSValue duplicate(const QJSValue& name = QJSValue());
    Q_INVOKABLE void remove();
    // Moves a saved path to `index` among the saved paths (a whole number);
    // the work path keeps its place in the list.
    Q_INVOKABLE void moveTo(const QJSValue& index = QJSValue());
    // Makes the document active and targets this path; no undo step.
    Q_INVOKABLE void activate();
    // A saved path is renamed; the work path becomes a saved path with the
    // name, keeping its id, at the end of the list.
    Q_INVOKABLE void save(const QJSValue& name);

private:
    ScriptEngineHost& host_;
    std::int64_t session_id_ = 0;
    std::uint64_t path_id_ = 0;
};

namespace script_vector {

// A new path object (owned by the host's engine) for the ids; the path is
// not looked up. Undefined when no engine runs.
[[nodiscard]] QJSValue path_value(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t path_id);

// Gives the document's work path the geometry, which takes the work path's
// two header numbers, keeping its id and name; without one, adds a work path
// named "Work Path". Answers the work path's id.
std::uint64_t store_work_path(Document& document, VectorPath geometry);

}  // namespace script_vector

}  // namespace velmor::ui
