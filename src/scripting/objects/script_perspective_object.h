#pragma once

#include <QJSValue>
#include <QString>

#include "scripting/script_api_placeholders.h"

namespace velmor::ui {

// `velmor.perspective`: Perspective Planes without the workspace. Checks a
// quadrilateral, reads and replaces a document's planes (kept with its
// session: neither saved nor undone), and pastes a layer onto a plane,
// places a layer's own content on one, or paints or clones along points in
// perspective, each edit in the run's undo step and only on the active
// document. A plane is four [x, y] corners (or {corners}) or an index into
// the document's planes. Failures raise script errors and change nothing.
class ScriptPerspectiveObject : public ScriptApiObjectBase {
    Q_OBJECT
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    // "" for a usable plane, else "tooSmall", "crossing" or "concave".
    Q_INVOKABLE QString checkPlane(const QJSValue& corners);
    // [{corners: [[x, y] x 4], grid}], in list order.
    Q_INVOKABLE QJSValue getPlanes(const QJSValue& document);
    Q_INVOKABLE void setPlanes(const QJSValue& document, const QJSValue& planes);
    // Each answers the layer that received the edit, or null when nothing changed.
    Q_INVOKABLE QJSValue paste(const QJSValue& layer, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue placeLayer(const QJSValue& layer, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue clone(const QJSValue& layer, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue paint(const QJSValue& layer, const QJSValue& options = QJSValue());

private:
    QJSValue stroke(const QJSValue& layer, const QJSValue& options, bool clone);
};

}  // namespace velmor::ui
