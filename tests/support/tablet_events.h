#pragma once

// Tablet input for window tests: the offscreen platform has no tablet, so a
// test builds the pen (its pointer kind and what it reports) and sends each
// QTabletEvent to the widget with QApplication::sendEvent, as the platform
// would deliver it.

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

#include <memory>

namespace velmor::test {

struct PenReading {
    double pressure = 1.0;
    float x_tilt = 0.0f;
    float y_tilt = 0.0f;
    float tangential_pressure = 0.0f;
    double rotation = 0.0;
    float z = 0.0f;
};

class TabletPen {
public:
    static constexpr QInputDevice::Capabilities full_capabilities() {
        using C = QInputDevice::Capability;
        return C::Position | C::Pressure | C::XTilt | C::YTilt | C::TangentialPressure | C::Rotation | C::ZPosition;
    }

    explicit TabletPen(QPointingDevice::PointerType pointer = QPointingDevice::PointerType::Pen,
                       QInputDevice::Capabilities capabilities = full_capabilities(), qint64 unique_id = 4711)
        : device_(std::make_unique<QPointingDevice>(QStringLiteral("test pen"), unique_id,
                                                    QInputDevice::DeviceType::Stylus, pointer, capabilities, 1, 3,
                                                    QString(), QPointingDeviceUniqueId::fromNumericId(unique_id))) {}

    [[nodiscard]] const QPointingDevice* device() const { return device_.get(); }

    // Sends one event at the widget point; true when the widget accepted it.
    bool send(QWidget& widget, QEvent::Type type, QPointF at, const PenReading& reading = {},
              Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTabletEvent event(type, device_.get(), at, widget.mapToGlobal(at), reading.pressure, reading.x_tilt,
                           reading.y_tilt, reading.tangential_pressure, reading.rotation, reading.z, modifiers, button,
                           buttons);
        QApplication::sendEvent(&widget, &event);
        return event.isAccepted();
    }

    bool press(QWidget& widget, QPointF at, const PenReading& reading = {}, Qt::MouseButton button = Qt::LeftButton) const {
        return send(widget, QEvent::TabletPress, at, reading, button, button);
    }
    bool move(QWidget& widget, QPointF at, const PenReading& reading = {}, Qt::MouseButtons buttons = Qt::LeftButton) const {
        return send(widget, QEvent::TabletMove, at, reading, Qt::NoButton, buttons);
    }
    bool release(QWidget& widget, QPointF at, const PenReading& reading = {},
                 Qt::MouseButton button = Qt::LeftButton) const {
        return send(widget, QEvent::TabletRelease, at, reading, button, Qt::NoButton);
    }

private:
    std::unique_ptr<QPointingDevice> device_;
};

}  // namespace velmor::test
