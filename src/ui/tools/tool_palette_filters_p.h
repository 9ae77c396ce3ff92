#pragma once

// The small objects that keep the palette's bottom edge and its expanded
// state in order, and the two filters that give tool buttons their extra
// mouse gestures. Each holds its widgets through guarded pointers and does
// nothing once one is gone. GUI thread only.

#include <QObject>
#include <QPointer>

#include <functional>

class QToolBar;
class QToolButton;

namespace velmor::ui {

class ToolPaletteFooter;
class ToolPaletteLayout;

// The palette's collapsed width, 43 when the property is missing or invalid.
[[nodiscard]] int tool_palette_collapsed_width_of(const QToolBar* toolbar);

// Seats the footer at the palette's bottom, reserves its room in the tool
// bar's layout and keeps the extension button right above footer and band.
class ToolPaletteFooterPlacer : public QObject {
    Q_OBJECT

public:
    ToolPaletteFooterPlacer(QToolBar* toolbar, ToolPaletteFooter* footer, QToolButton* extension_button,
                            ToolPaletteLayout* layout);

    void apply();
    void seat_extension();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QToolBar> toolbar_;
    QPointer<ToolPaletteFooter> footer_;
    QPointer<QToolButton> extension_button_;
    QPointer<ToolPaletteLayout> layout_;
    bool seating_ = false;
};

// Keeps an expanded palette open when the pointer leaves it.
class ToolPaletteExpansionLock : public QObject {
    Q_OBJECT

public:
    ToolPaletteExpansionLock(QToolBar* toolbar, QToolButton* extension_button);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QToolButton> extension_button_;
};

// Makes the window reserve the expanded bands' width, switches the chevron
// and collapses an expansion that turns out to be unneeded.
class ToolPaletteExpansionReservation : public QObject {
    Q_OBJECT

public:
    ToolPaletteExpansionReservation(QToolBar* toolbar, QToolButton* extension_button);

    void toggled(bool checked);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void suspend_window_animation();
    void schedule_reservation();
    void apply_reservation();

    QPointer<QToolBar> toolbar_;
    QPointer<QToolButton> extension_button_;
    bool scheduled_ = false;
    bool applying_ = false;
};

// "chevron-left" while the button is checked, "chevron-right" otherwise.
void apply_extension_chevron(QToolButton* button);

// A right press (always swallowed) and optionally a left double-click on a
// tool button become callbacks; its context-menu event is swallowed.
class ToolButtonPressFilter : public QObject {
    Q_OBJECT

public:
    explicit ToolButtonPressFilter(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<void()> on_right_press;
    std::function<void()> on_double_click;
};

// A left double-click becomes a callback and is swallowed.
class MouseDoubleClickFilter : public QObject {
    Q_OBJECT

public:
    explicit MouseDoubleClickFilter(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<void()> on_double_click;
};

}  // namespace velmor::ui
