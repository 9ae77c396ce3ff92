#pragma once

// The picking cursor over a widget while its background pick is possible:
// with Alt held, during a right press when right presses pick, and while Alt
// is held over it. It only watches: the widget's owner does the pick. A
// child of the widget it serves. GUI thread only.

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velmor::ui {

class BackgroundPickCursor : public QObject {
    Q_OBJECT

public:
    BackgroundPickCursor(QWidget* target, bool right_press_picks);
    ~BackgroundPickCursor() override;

    [[nodiscard]] bool showing() const noexcept { return showing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_hovered(bool hovered);
    void show_background_cursor(bool show);

    QPointer<QWidget> target_;
    QCursor own_cursor_;
    bool hovered_ = false;
    int pressed_button_ = 0;
    bool right_press_picks_;
    bool showing_ = false;
};

}  // namespace velmor::ui
