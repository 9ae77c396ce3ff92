#pragma once

#include <cstdint>

#include <QJSValue>
#include <QObject>
#include <QString>

namespace velmor::ui {

class ScriptEngineHost;

// The script object of one document's selection. The selection lives on the
// session's canvas, so these members change no pixels and, apart from
// fromPath, take no undo step; when the session or its canvas is gone they
// report no selection and the changing members do nothing (the path members
// refuse instead). Holds the host and the session id only; the
// script engine owns it.
class ScriptSelectionObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool exists READ exists)
    Q_PROPERTY(QJSValue bounds READ bounds)
    Q_PROPERTY(bool automaticSelectionAvailable READ automaticSelectionAvailable)
    Q_PROPERTY(bool subjectSelectionAvailable READ subjectSelectionAvailable)
    Q_PROPERTY(QString objectSelectionModel READ objectSelectionModel)

public:
    ScriptSelectionObject(ScriptEngineHost& host, std::int64_t session_id);

    [[nodiscard]] std::int64_t session_id() const noexcept { return session_id_; }

    [[nodiscard]] bool exists() const;
    // The bounding rectangle object, or undefined without a selection.
    [[nodiscard]] QJSValue bounds() const;

    Q_INVOKABLE void selectAll();

    // ---- automatic selection (script_automatic_selection.cpp) ----
    [[nodiscard]] bool automaticSelectionAvailable() const;
    [[nodiscard]] bool subjectSelectionAvailable() const;
    // "highQuality" or "standard".
    [[nodiscard]] QString objectSelectionModel() const;
    Q_INVOKABLE void selectSubject(const QJSValue& options = QJSValue());
    Q_INVOKABLE void selectBackground(const QJSValue& options = QJSValue());
    Q_INVOKABLE void objectSelect(const QJSValue& options = QJSValue());
    Q_INVOKABLE void deselect();
    // Numbers rather than ints, so that values an int cannot hold are refused
    // instead of wrapping.
    Q_INVOKABLE void selectRect(double x, double y, double width, double height);
    // Anti-aliased unless the options say {antiAlias: false}.
    Q_INVOKABLE void selectEllipse(double x, double y, double width, double height,
                                   const QJSValue& options = QJSValue());
    Q_INVOKABLE void smooth(double radius);
    Q_INVOKABLE void feather(double radius);

    // The selection's coverage as a gray block over the rectangle (clipped to
    // the canvas), or over the selection's bounds without one; null when
    // nothing is selected there.
    Q_INVOKABLE QJSValue getMask(const QJSValue& rect = QJSValue());
    // Makes the selection from a gray block, combined with the current one
    // by options.operation: "replace" (default), "add", "subtract", "intersect".
    Q_INVOKABLE void setMask(const QJSValue& mask, const QJSValue& options = QJSValue());

    // The path form's area becomes the selection, combined by
    // options.operation ("replace", "add", "subtract", "intersect"),
    // feathered by options.feather (0..1000) and anti-aliased unless
    // options.antialias is false; in the run's undo step.
    Q_INVOKABLE void fromPath(const QJSValue& path, const QJSValue& options = QJSValue());
    // The selection's outlines in the path form, fitted within
    // options.tolerance (0.5..10, default 2); changes nothing.
    Q_INVOKABLE QJSValue toPath(const QJSValue& options = QJSValue());

    // Selects pixels by colour as Select > Color Range does: sampled colours
    // with a fuzziness, or a fixed range, of the composite or the active
    // layer, combined by options.operation; in the run's undo step.
    Q_INVOKABLE void selectColorRange(const QJSValue& options = QJSValue());

private:
    void select_shape(const char* method, double x, double y, double width, double height, bool ellipse,
                      bool antialias);

    ScriptEngineHost& host_;
    std::int64_t session_id_ = 0;
};

}  // namespace velmor::ui
