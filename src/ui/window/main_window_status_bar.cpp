// The last construction phase: the status bar's chips, zoom controls and
// readouts, and the window's reactions to them.

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cmath>

#include "core/model/document.h"
#include "ui/panels/panel_column.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/quick_mask_trace.h"
#include "ui/session/document_session.h"
#include "ui/window/mcp_activity.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/window/main_window.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

// Percentages in menu order, largest first. The array size has to match the list: with a larger
// size the spare entries would be 0.0 and show up as 0% presets.
constexpr std::array<double, 7> kZoomPresetsPercent = {800.0, 400.0, 200.0, 100.0, 50.0, 25.0, 12.5};

// Looks the text up in the window class's context by name, since a free function has no tr() of
// its own to supply it.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// A downward chevron in a 12-unit box, in the given colour.
[[nodiscard]] QIcon zoom_presets_chevron(const QColor& color, qreal device_pixel_ratio) {
    // Rounding up keeps the whole box at fractional ratios: at 1.25 the side is 15 device pixels,
    // at 1.1 it is 13.2 and becomes 14.
    const int side = static_cast<int>(std::ceil(12.0 * device_pixel_ratio));
    QPixmap pixmap(side, side);
    // Set before the painter opens, so the pen width and the points below stay in the 12-unit box
    // at any ratio.
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF points[] = {QPointF(2.5, 4.5), QPointF(6.0, 8.0), QPointF(9.5, 4.5)};
    painter.drawPolyline(points, 3);
    painter.end();
    return QIcon(pixmap);
}

// The object name ties the line to the style sheet's statusInfoSeparator rule, which colours it.
[[nodiscard]] QFrame* make_separator(QWidget* parent) {
    auto* separator = new QFrame(parent);
    separator->setObjectName(QStringLiteral("statusInfoSeparator"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedSize(7, 15);
    return separator;
}

}  // namespace

// Permanent widgets line up in the order they are added: mask chip, palette chip, point count,
// exposure field. These four start hidden, so an idle bar shows only the zoom controls and the
// message.
void MainWindow::create_status_bar() {
    edit_target_chip_ = new QToolButton(zoom_status_bar_);
    edit_target_chip_->setObjectName(QStringLiteral("maskEditModeChip"));
    edit_target_chip_->setCursor(Qt::PointingHandCursor);
    edit_target_chip_->setFocusPolicy(Qt::NoFocus);
    edit_target_chip_->setText(translated("Editing layer mask (click to exit)"));
    edit_target_chip_->setToolTip(
        translated("Paint tools are editing the layer mask. Click to edit the layer pixels again."));
    connect(edit_target_chip_, &QToolButton::clicked, this, [this] { exit_edit_target_from_chip(); });
    zoom_status_bar_->addPermanentWidget(edit_target_chip_, 0);
    edit_target_chip_->hide();

    palette_mode_chip_ = new QToolButton(zoom_status_bar_);
    palette_mode_chip_->setObjectName(QStringLiteral("paletteModeChip"));
    palette_mode_chip_->setCursor(Qt::PointingHandCursor);
    palette_mode_chip_->setFocusPolicy(Qt::NoFocus);
    zoom_status_bar_->addPermanentWidget(palette_mode_chip_, 0);
    palette_mode_chip_->hide();
    // The panel is made visible before it is brought to the front, because raising a hidden panel
    // would not show it. Without a panel column, or without that panel in it, the click does
    // nothing.
    connect(palette_mode_chip_, &QToolButton::clicked, this, [this] {
        if (panel_column_ != nullptr && panel_column_->has_panel(QStringLiteral("paletteDock"))) {
            panel_column_->set_panel_visible(QStringLiteral("paletteDock"), true);
            panel_column_->bring_to_front(QStringLiteral("paletteDock"));
        }
    });

    path_point_count_chip_ = new QLabel(zoom_status_bar_);
    path_point_count_chip_->setObjectName(QStringLiteral("pathPointCountChip"));
    zoom_status_bar_->addPermanentWidget(path_point_count_chip_, 0);
    path_point_count_chip_->hide();

    hdr_exposure_field_ = new QDoubleSpinBox(zoom_status_bar_);
    hdr_exposure_field_->setObjectName(QStringLiteral("hdrPreviewExposureSpin"));
    // One stop doubles the brightness, so the limits are factors of about a million either way,
    // and four steps of 0.25 make one stop.
    hdr_exposure_field_->setRange(-20.0, 20.0);
    hdr_exposure_field_->setDecimals(2);
    hdr_exposure_field_->setSingleStep(0.25);
    hdr_exposure_field_->setToolTip(
        translated("32-bit preview exposure in stops. It changes the display, not the pixels."));
    // Connected after the range and decimals are set, so the setup itself cannot reach
    // apply_hdr_exposure. The signal also comes when code sets the value, and the comparison there
    // drops a value the document already holds.
    connect(hdr_exposure_field_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { apply_hdr_exposure(value); });
    zoom_status_bar_->addPermanentWidget(hdr_exposure_field_, 0);
    hdr_exposure_field_->hide();

    palette_compliance_timer_ = new QTimer(this);
    // Starting a running single-shot timer restarts it, so a burst of starts leads to one check,
    // 400 ms after the last of them.
    palette_compliance_timer_->setSingleShot(true);
    palette_compliance_timer_->setInterval(400);
    connect(palette_compliance_timer_, &QTimer::timeout, this, [this] { run_palette_compliance_check(); });

    // Creates zoom_controls_, which the next line hands to the bar.
    create_zoom_controls();
    zoom_status_bar_->set_left_widget(zoom_controls_);
    zoom_status_bar_->showMessage(translated("Ready"));
}

void MainWindow::create_zoom_controls() {
    zoom_controls_ = new QWidget(zoom_status_bar_);
    zoom_controls_->setObjectName(QStringLiteral("statusZoomControls"));
    auto* layout = new QHBoxLayout(zoom_controls_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Holds the container at its layout's size hint, so it grows and shrinks with the readouts'
    // text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    zoom_field_ = new ZoomPercentEdit(zoom_controls_);
    zoom_field_->setToolTip(translated(
        "Zoom percentage. Type a new value and press Enter, scroll the wheel over it, or drag sideways to zoom."));
    layout->addWidget(zoom_field_);

    auto* presets_menu = new QMenu(zoom_field_);
    presets_menu->setObjectName(QStringLiteral("statusZoomPresetsMenu"));
    auto* presets_group = new QActionGroup(presets_menu);
    presets_group->setExclusive(true);
    // The list keeps plain pointers that check_zoom_preset_for_current_zoom walks later, so it is
    // refilled from empty with the actions of this menu.
    zoom_preset_actions_.clear();
    for (const double percent : kZoomPresetsPercent) {
        // The formatter takes a zoom factor, not a percentage: 12.5 is passed as 0.125. The
        // action's data below keeps the percentage.
        QAction* action = presets_menu->addAction(ZoomPercentEdit::format_zoom_text(percent / 100.0));
        action->setCheckable(true);
        action->setData(percent);
        action->setProperty(kViewNavigationActionProperty, true);
        presets_group->addAction(action);
        // Picking an entry emits triggered, while setChecked emits only toggled. Ticking the entry
        // for the current zoom therefore cannot change the zoom.
        connect(action, &QAction::triggered, this, [this, percent] { apply_zoom_percent(percent); });
        zoom_preset_actions_.append(action);
    }
    // The tick is worked out each time the menu opens, so zoom changes in between need not update
    // the actions.
    connect(presets_menu, &QMenu::aboutToShow, this, [this] { check_zoom_preset_for_current_zoom(); });

    QAction* presets_action =
        zoom_field_->addAction(zoom_presets_chevron(palette().color(QPalette::ButtonText), devicePixelRatioF()),
                               QLineEdit::TrailingPosition);
    presets_action->setObjectName(QStringLiteral("statusZoomPresetsAction"));
    register_retranslation([this, presets_action] { presets_action->setToolTip(tr("Zoom presets")); });
    connect(presets_action, &QAction::triggered, this, [this, presets_menu] {
        // The menu opens above the field.
        QPoint origin = zoom_field_->mapToGlobal(QPoint(0, 0));
        // With the field's top at y 900 and a menu 200 high, the menu starts at 700 and ends at
        // the field. The position is taken at each opening, so it follows a moved window.
        origin.ry() -= presets_menu->sizeHint().height();
        presets_menu->popup(origin);
    });

    auto* fit_button = new QToolButton(zoom_controls_);
    fit_button->setObjectName(QStringLiteral("statusZoomFitButton"));
    fit_button->setAutoRaise(true);
    fit_button->setFocusPolicy(Qt::NoFocus);
    fit_button->setText(translated("Fit"));
    fit_button->setToolTip(translated("Fit on Screen"));
    layout->addWidget(fit_button);

    connect(zoom_field_, &ZoomPercentEdit::zoom_percent_committed, this,
            [this](double percent) { apply_zoom_percent(percent); });
    connect(zoom_field_, &ZoomPercentEdit::zoom_step_requested, this, [this](bool up) { step_zoom(up); });
    connect(zoom_field_, &ZoomPercentEdit::zoom_scrub_requested, this,
            [this](double factor) { scrub_zoom(factor); });
    connect(fit_button, &QToolButton::clicked, this, [this] { fit_zoom(); });

    QFrame* first_separator = make_separator(zoom_controls_);
    layout->addWidget(first_separator);
    document_readout_ = new StatusDocumentInfoLabel(zoom_controls_);
    layout->addWidget(document_readout_);
    QFrame* second_separator = make_separator(zoom_controls_);
    layout->addWidget(second_separator);
    document_readout_->set_separators(first_separator, second_separator);

    selection_readout_ = new StatusSelectionInfoLabel(zoom_controls_);
    layout->addWidget(selection_readout_);
    register_retranslation(
        [this] { selection_readout_->setToolTip(StatusSelectionInfoLabel::tooltip_text()); });
}

// ---- Reactions.

bool MainWindow::zoom_target_available() const { return active_canvas_ != nullptr && has_active_document(); }

// The three sources speak different units: this one takes a percentage, step_zoom a direction and
// scrub_zoom a factor. The canvas gets a zoom factor from each, here 50 as 0.5.
void MainWindow::apply_zoom_percent(double percent) {
    if (zoom_target_available()) {
        active_canvas_->set_view_zoom_centered(percent / 100.0);
    }
}

void MainWindow::step_zoom(bool up) {
    if (zoom_target_available()) {
        active_canvas_->set_view_zoom_centered(next_zoom_ladder_step(active_canvas_->view_zoom(), up));
    }
}

void MainWindow::scrub_zoom(double factor) {
    if (zoom_target_available()) {
        // The factor multiplies the zoom of this moment: 1.1 at 200% gives 220%, and 1.0 changes
        // nothing.
        active_canvas_->set_view_zoom_centered(active_canvas_->view_zoom() * factor);
    }
}

void MainWindow::fit_zoom() {
    if (zoom_target_available()) {
        active_canvas_->fit_to_view();
    }
}

void MainWindow::check_zoom_preset_for_current_zoom() {
    // Without a document the value is 0, which no preset matches, so the menu opens with no tick.
    const double current = zoom_target_available() ? active_canvas_->view_zoom() * 100.0 : 0.0;
    for (QAction* action : std::as_const(zoom_preset_actions_)) {
        // The tolerance absorbs rounding in the zoom factor: 100.004 still ticks 100%, 100.01
        // ticks nothing.
        action->setChecked(std::abs(action->data().toDouble() - current) < 0.005);
    }
}

void MainWindow::apply_hdr_exposure(double value) {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    DocumentColorState& color = document().color_state();
    // The exposure applies to 32-bit documents only; at other depths the field's value is dropped
    // and the stored one stays.
    if (color.depth != BitDepth::f32) {
        return;
    }
    // Narrowed before comparing, because the stored value is a float: 0.1 as a double differs from
    // 0.1 as a float and would look like a change each time.
    const auto exposure = static_cast<float>(value);
    // A NaN on either side counts as a change, so a stored NaN gets replaced by the next value.
    if (color.display_exposure != exposure || std::isnan(color.display_exposure) || std::isnan(exposure)) {
        color.display_exposure = exposure;
        active_canvas_->document_changed();
    }
}

}  // namespace velmor::ui
