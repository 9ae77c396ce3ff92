#pragma once

// The floating colour window of the foreground, background and text colours:
// a non-modal "velmorColorDialog" holding the advanced picker
// "velmorAdvancedColorPicker". The picker here is the framework's colour
// chooser embedded without its own buttons. GUI thread only.

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QWidget>

#include <functional>

class QColorDialog;

namespace velmor::ui {

class VelmorColorPicker : public QWidget {
    Q_OBJECT

public:
    explicit VelmorColorPicker(const QColor& initial, QWidget* parent = nullptr);

    [[nodiscard]] QColor current_color() const;
    // Emits color_changed unless the picker's signals are blocked.
    void set_current_color(const QColor& color);
    // The alternate gesture that picks the background colour; none by default.
    void set_background_pick_handler(std::function<void(const QColor&)> handler) {
        background_pick_ = std::move(handler);
    }
    void pick_background(const QColor& color) const {
        if (background_pick_) {
            background_pick_(color);
        }
    }

signals:
    void color_changed(const QColor& color);
    void color_drag_started();
    void color_drag_finished();

private:
    QColorDialog* chooser_ = nullptr;
    std::function<void(const QColor&)> background_pick_;
};

// A non-modal window, deleted when closed, titled `title`, that calls
// `on_pick` for every colour change of its picker; `buttons` close it.
[[nodiscard]] QDialog* create_velmor_color_panel(QWidget* parent, const QColor& initial, const QString& title,
                                                 std::function<void(const QColor&)> on_pick,
                                                 QDialogButtonBox::StandardButtons buttons);

}  // namespace velmor::ui
