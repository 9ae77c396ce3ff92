#pragma once

// Keeps the keyboard modifiers of the last mouse press and release on the
// watched button in its "velmorLastClickModifiers" property (an int), for
// the click handler that follows to read; the event goes on. Made a child of
// the button it watches. GUI thread only.

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

namespace velmor::ui {

class ClickModifierRecorder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            const auto modifiers = static_cast<QMouseEvent*>(event)->modifiers();
            watched->setProperty("velmorLastClickModifiers", static_cast<int>(modifiers.toInt()));
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace velmor::ui
