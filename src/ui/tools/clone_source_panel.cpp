/*
 * Builds every control once in the constructor and then redraws them from one stored State.
 * set_state copies the state and calls refresh, which writes values under signal blockers, so
 * incoming state is not echoed as an edit. A user edit goes the other way: the control's signal
 * becomes one of the panel's own signals, and state_ stays as it was until the next set_state.
 * Fixed texts belong to retranslate and state-dependent texts to refresh, so a language change
 * runs both in that order. refresh ends by comparing size hints and has a hosting menu lay itself
 * out again when the hint changed.
 */
#include "ui/tools/clone_source_panel.h"

#include <QActionEvent>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>

#include "ui/canvas/canvas_tool.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/simple_icons.h"

namespace velmor::ui {

namespace {

constexpr int kSpinWidth = 84;
// Bound of both offset boxes in either direction. QSpinBox clamps to its range, so a state offset
// of 1200000 shows as 1000000.
constexpr int kOffsetLimit = 1000000;

[[nodiscard]] QFrame* divider(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Translates first and fills in the key name afterwards: the lookup needs the literal text with
// %SOURCE_KEY% still in it, so a translation has to keep that token.
[[nodiscard]] QString source_keyed(const char* text) {
    return resolve_tool_modifier_names(CloneSourcePanel::tr(text), CanvasTool::Clone);
}

}  // namespace

// Creates all widgets before the closing calls to retranslate and refresh, because both use the
// members without null checks. Initial values and ranges are set ahead of each connect, so
// building the panel emits none of its signals.
CloneSourcePanel::CloneSourcePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cloneSourcePanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Column 5 holds no widget and takes all spare width, which keeps columns 0 to 4 packed to the
    // left when the panel is wider than it needs.
    grid->setColumnStretch(5, 1);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;

    sources_label_ = new QLabel(this);
    grid->addWidget(sources_label_, 0, 0);
    auto* slot_row = new QHBoxLayout;
    slot_row->setSpacing(4);
    slot_row->setContentsMargins(0, 0, 0, 4);
    slot_group_ = new QButtonGroup(this);
    slot_group_->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("cloneSourceSlotButton%1").arg(i + 1));
        button->setProperty("cloneSourceSlot", true);
        button->setText(QString::number(i + 1));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::NoFocus);
        // The group id is the zero-based slot number that slot_picked carries, while the text and
        // object name count from 1: the button marked 3 has id 2.
        slot_group_->addButton(button, i);
        slot_row->addWidget(button);
        slot_buttons_[static_cast<std::size_t>(i)] = button;
    }
    slot_row->addStretch(1);
    grid->addLayout(slot_row, 0, 2, 1, 3);
    // idClicked follows clicks and not setChecked, so refresh can move the check mark without
    // reporting a pick. Clicking the slot that is already checked still emits.
    connect(slot_group_, &QButtonGroup::idClicked, this, [this](int id) { emit slot_picked(id); });

    point_title_ = new QLabel(this);
    grid->addWidget(point_title_, 1, 0);
    point_label_ = new QLabel(this);
    point_label_->setObjectName(QStringLiteral("cloneSourcePointLabel"));
    grid->addWidget(point_label_, 1, 2, 1, 2);
    clear_button_ = new QPushButton(this);
    clear_button_->setObjectName(QStringLiteral("cloneSourceClearButton"));
    // Inside a dialog an auto-default button can be pressed by Enter typed in a spin box;
    // switching that off keeps Enter from clearing the source. The Reset button does the same.
    clear_button_->setAutoDefault(false);
    grid->addWidget(clear_button_, 1, 4);
    // active_slot is read when the click happens, so the signal names the slot of the latest
    // set_state.
    connect(clear_button_, &QPushButton::clicked, this, [this] { emit clear_source_requested(state_.active_slot); });
    grid->addWidget(divider(this, "cloneSourcePointDivider"), 2, 0, 1, 5);

    offset_label_ = new QLabel(this);
    grid->addWidget(offset_label_, 3, 0);
    x_label_ = new QLabel(this);
    grid->addWidget(x_label_, 3, 1, right);
    const auto offset_spin = [this](const char* name) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(-kOffsetLimit, kOffsetLimit);
        configure_dialog_spinbox(spin, kSpinWidth);
        return spin;
    };
    offset_x_ = offset_spin("cloneSourceOffsetXSpin");
    offset_y_ = offset_spin("cloneSourceOffsetYSpin");
    x_label_->setBuddy(offset_x_);
    grid->addWidget(offset_x_, 3, 2);
    auto* y_cell = new QHBoxLayout;
    y_cell->setContentsMargins(0, 0, 0, 0);
    y_cell->setSpacing(4);
    info_button_ = new QToolButton(this);
    info_button_->setObjectName(QStringLiteral("cloneSourceOffsetInfoButton"));
    info_button_->setIcon(info_mark_icon());
    info_button_->setFixedSize(18, 18);
    info_button_->setIconSize(QSize(16, 16));
    info_button_->setAutoRaise(true);
    info_button_->setFocusPolicy(Qt::NoFocus);
    y_cell->addWidget(info_button_, 0, Qt::AlignVCenter);
    y_cell->addStretch(1);
    y_label_ = new QLabel(this);
    y_label_->setBuddy(offset_y_);
    y_cell->addWidget(y_label_, 0, right);
    grid->addLayout(y_cell, 3, 3);
    grid->addWidget(offset_y_, 3, 4);
    // A click shows the button's own tool tip at once, below its lower left corner. refresh keeps
    // the wording in that tool tip, so hover and click give the same text.
    connect(info_button_, &QToolButton::clicked, this, [this] {
        QToolTip::showText(info_button_->mapToGlobal(info_button_->rect().bottomLeft()), info_button_->toolTip(),
                           info_button_);
    });
    // Either box sends the whole offset: changing X from 10 to 12 while Y is -5 emits (12, -5).
    const auto offset_changed = [this] { emit offset_edited(QPoint(offset_x_->value(), offset_y_->value())); };
    connect(offset_x_, &QSpinBox::valueChanged, this, offset_changed);
    connect(offset_y_, &QSpinBox::valueChanged, this, offset_changed);
    grid->addWidget(divider(this, "cloneSourceOffsetDivider"), 4, 0, 1, 5);

    scale_label_ = new QLabel(this);
    grid->addWidget(scale_label_, 5, 0);
    scale_ = new QDoubleSpinBox(this);
    scale_->setObjectName(QStringLiteral("cloneSourceScaleSpin"));
    scale_->setRange(CloneSourceTransform::kMinScalePercent, CloneSourceTransform::kMaxScalePercent);
    scale_->setDecimals(1);
    scale_->setSingleStep(1.0);
    scale_->setValue(100.0);
    configure_dialog_spinbox(scale_, kSpinWidth);
    grid->addWidget(scale_, 5, 2);
    rotation_label_ = new QLabel(this);
    grid->addWidget(rotation_label_, 5, 3, right);
    rotation_ = new QDoubleSpinBox(this);
    rotation_->setObjectName(QStringLiteral("cloneSourceRotationSpin"));
    rotation_->setRange(-180.0, 180.0);
    rotation_->setDecimals(1);
    rotation_->setSingleStep(1.0);
    // With wrapping on, a step up from 180.0 continues at -180.0, so the angle can be turned past
    // the half circle without stopping.
    rotation_->setWrapping(true);
    configure_dialog_spinbox(rotation_, kSpinWidth);
    grid->addWidget(rotation_, 5, 4);

    flip_label_ = new QLabel(this);
    grid->addWidget(flip_label_, 6, 0, Qt::AlignVCenter);
    auto* flips = new QHBoxLayout;
    flips->setSpacing(4);
    flips->setContentsMargins(0, 0, 0, 0);
    const auto flip_button = [this, flips](const char* name, const char* icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(simple_icon(QString::fromLatin1(icon)));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFixedSize(24, 24);
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        flips->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    flip_horizontal_ = flip_button("cloneSourceFlipHorizontalButton", "FH");
    flip_vertical_ = flip_button("cloneSourceFlipVerticalButton", "FV");
    flips->addStretch(1);
    grid->addLayout(flips, 6, 2);
    reset_button_ = new QPushButton(this);
    reset_button_->setObjectName(QStringLiteral("cloneSourceResetButton"));
    reset_button_->setAutoDefault(false);
    grid->addWidget(reset_button_, 6, 4);
    // All four transform controls lead to emit_transform, so a receiver gets a complete transform
    // whichever of them changed.
    connect(scale_, &QDoubleSpinBox::valueChanged, this, [this] { emit_transform(); });
    connect(rotation_, &QDoubleSpinBox::valueChanged, this, [this] { emit_transform(); });
    connect(flip_horizontal_, &QToolButton::toggled, this, [this] { emit_transform(); });
    connect(flip_vertical_, &QToolButton::toggled, this, [this] { emit_transform(); });
    // Reset sends a default-built transform and leaves the controls alone; they change when a
    // set_state brings the new transform back.
    connect(reset_button_, &QPushButton::clicked, this, [this] { emit transform_edited(CloneSourceTransform{}); });
    // Kept as a member, unlike the two dividers above, because refresh hides it together with the
    // transform controls.
    transform_divider_ = divider(this, "cloneSourceTransformDivider");
    grid->addWidget(transform_divider_, 7, 0, 1, 5);

    overlay_check_ = new QCheckBox(this);
    overlay_check_->setObjectName(QStringLiteral("cloneSourceOverlayCheck"));
    grid->addWidget(overlay_check_, 8, 0, 1, 3);
    opacity_label_ = new QLabel(this);
    grid->addWidget(opacity_label_, 8, 3, right);
    overlay_opacity_ = new QSpinBox(this);
    overlay_opacity_->setObjectName(QStringLiteral("cloneSourceOverlayOpacitySpin"));
    // The lowest opacity is 1, not 0; hiding the overlay altogether is the check box's job.
    overlay_opacity_->setRange(1, 100);
    configure_dialog_spinbox(overlay_opacity_, kSpinWidth);
    grid->addWidget(overlay_opacity_, 8, 4);
    const auto overlay_changed = [this] { emit overlay_edited(overlay_check_->isChecked(), overlay_opacity_->value()); };
    connect(overlay_check_, &QCheckBox::toggled, this, overlay_changed);
    connect(overlay_opacity_, &QSpinBox::valueChanged, this, overlay_changed);

    // refresh measures the size hint at its end, so the fixed texts have to be in place before it
    // runs.
    retranslate();
    refresh();
    install_scrub_labels_in(this);
}

QToolButton* CloneSourcePanel::slot_button(int i) const {
    return i >= 0 && i < 4 ? slot_buttons_[static_cast<std::size_t>(i)] : nullptr;
}

// Replaces the whole State, so a caller that wants to change one field starts from a copy of
// state().
void CloneSourcePanel::set_state(const State& state) {
    state_ = state;
    refresh();
}

// When the layout holds an item whose height depends on its width, the plain hint can be too low
// for the hinted width; the larger of the two heights is used.
QSize CloneSourcePanel::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (layout() != nullptr && layout()->hasHeightForWidth()) {
        hint.setHeight(std::max(hint.height(), layout()->totalHeightForWidth(hint.width())));
    }
    return hint;
}

// Reads the controls and not state_, because state_ still holds the values from before the edit.
// With rotation at 30 and the scale just changed to 150, the signal carries 150, 30 and both flips
// as shown.
void CloneSourcePanel::emit_transform() {
    CloneSourceTransform transform;
    transform.scale_percent = scale_->value();
    transform.rotation_degrees = rotation_->value();
    transform.flip_horizontal = flip_horizontal_->isChecked();
    transform.flip_vertical = flip_vertical_->isChecked();
    emit transform_edited(transform);
}

void CloneSourcePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Both calls are needed: the slot tool tips, the point label and the offset hint are
        // translated inside refresh.
        retranslate();
        refresh();
    }
}

// Sets the texts that do not depend on the state. A new suffix leaves a spin box's value alone, so
// no signal blockers are needed here.
void CloneSourcePanel::retranslate() {
    sources_label_->setText(tr("Sources:"));
    point_title_->setText(tr("Point:"));
    clear_button_->setText(tr("Clear"));
    clear_button_->setAccessibleName(tr("Clear Source"));
    offset_label_->setText(tr("Offset:"));
    x_label_->setText(tr("X:"));
    y_label_->setText(tr("Y:"));
    offset_x_->setSuffix(pixel_suffix());
    offset_y_->setSuffix(pixel_suffix());
    offset_x_->setToolTip(tr("How far right of the brush the source is sampled"));
    offset_y_->setToolTip(tr("How far below the brush the source is sampled"));
    scale_label_->setText(tr("Scale:"));
    scale_->setSuffix(percent_suffix());
    scale_->setToolTip(tr("Size of the cloned content"));
    rotation_label_->setText(tr("Rotation:"));
    rotation_->setSuffix(degree_suffix());
    rotation_->setToolTip(tr("Turns the cloned content clockwise"));
    flip_label_->setText(tr("Flip:"));
    flip_horizontal_->setToolTip(tr("Flip Horizontal: mirror the cloned content left to right"));
    flip_horizontal_->setAccessibleName(tr("Flip Horizontal"));
    flip_vertical_->setToolTip(tr("Flip Vertical: mirror the cloned content top to bottom"));
    flip_vertical_->setAccessibleName(tr("Flip Vertical"));
    reset_button_->setText(tr("Reset"));
    reset_button_->setToolTip(tr("Back to 100%, 0 degrees and no flip; the source point stays"));
    overlay_check_->setText(tr("Show overlay"));
    overlay_check_->setToolTip(tr("Preview the source under the brush before you paint"));
    opacity_label_->setText(tr("Opacity:"));
    overlay_opacity_->setSuffix(percent_suffix());
    overlay_opacity_->setToolTip(tr("Opacity of the source overlay"));
}

// Shows state_ on every control. Values, enabled flags and visibility come first and the size
// check last, since the point text, the info button and the hidden transform rows all change how
// much room the panel needs.
void CloneSourcePanel::refresh() {
    const State& s = state_;
    const QSignalBlocker group_blocker(slot_group_);
    for (int i = 0; i < 4; ++i) {
        QToolButton* button = slot_buttons_[static_cast<std::size_t>(i)];
        const QSignalBlocker blocker(button);
        // An exclusive group refuses to uncheck its checked button. Going from slot 0 to slot 2,
        // the false for button 0 is ignored, and checking button 2 then unchecks button 0.
        button->setChecked(i == s.active_slot);
        button->setEnabled(s.enabled);
        const auto slot = static_cast<std::size_t>(i);
        button->setToolTip(s.slot_set[slot]
                               ? tr("Source %1: %2, %3").arg(i + 1).arg(s.slot_point[slot].x()).arg(s.slot_point[slot].y())
                               : tr("Source %1: not set").arg(i + 1));
    }
    if (s.active_slot < 0 || s.active_slot > 3) {
        // No slot shows checked; an exclusive group keeps one, so it is lifted for a moment.
        slot_group_->setExclusive(false);
        for (QToolButton* button : slot_buttons_) {
            const QSignalBlocker blocker(button);
            button->setChecked(false);
        }
        slot_group_->setExclusive(true);
    }
    // Clamped because it indexes the four-entry arrays: -1 reads entry 0 and 7 reads entry 3.
    const auto k = static_cast<std::size_t>(std::clamp(s.active_slot, 0, 3));
    // True when the panel is enabled and this slot has a point. It decides between the coordinates
    // and the hint text, and gates the Clear button and the offset boxes.
    const bool p = s.enabled && s.slot_set[k];
    point_label_->setText(p ? tr("%1, %2").arg(s.slot_point[k].x()).arg(s.slot_point[k].y())
                            : source_keyed("Not set: %SOURCE_KEY%-click the canvas"));
    clear_button_->setToolTip(source_keyed("Clear this source point; %SOURCE_KEY%-click the canvas to set a new one"));
    clear_button_->setEnabled(p);
    for (QSpinBox* spin : {offset_x_, offset_y_}) {
        const QSignalBlocker blocker(spin);
        // Without alignment each stroke starts at the source point, so the offset is shown but
        // cannot be edited.
        spin->setEnabled(p && s.aligned);
    }
    {
        // Each box's handler sends both values. Unblocked, going from (3, 4) to (10, 20) would
        // first emit (10, 4), an offset that is in neither state.
        const QSignalBlocker bx(offset_x_);
        const QSignalBlocker by(offset_y_);
        offset_x_->setValue(p ? s.offset.x() : 0);
        offset_y_->setValue(p ? s.offset.y() : 0);
    }
    QString info;
    // Aligned being off is tested first and wins when the offset is unset too. With no point, or
    // with an aligned offset already set, the text stays empty and the button is hidden.
    if (p && !s.aligned) {
        info = tr("Aligned is off: every stroke starts at the source point.");
    } else if (p && !s.offset_set) {
        info = tr("Your next stroke sets the offset.");
    }
    info_button_->setToolTip(info);
    info_button_->setAccessibleName(info);
    info_button_->setVisible(!info.isEmpty());
    {
        // All four are blocked together because emit_transform reads all four; a single unblocked
        // write would send a mix of old and new values.
        const QSignalBlocker bs(scale_);
        const QSignalBlocker br(rotation_);
        const QSignalBlocker bh(flip_horizontal_);
        const QSignalBlocker bv(flip_vertical_);
        // An edit in these boxes emits transform_edited, and the answering set_state can arrive
        // while the user is still typing, hence the helper in place of a plain setValue.
        set_spin_value_unless_typing(scale_, s.transform.scale_percent);
        set_spin_value_unless_typing(rotation_, s.transform.rotation_degrees);
        flip_horizontal_->setChecked(s.transform.flip_horizontal);
        flip_vertical_->setChecked(s.transform.flip_vertical);
    }
    // A disabled panel greys the transform controls, while transform_enabled being false also
    // hides them below, which makes the panel shorter.
    const bool t = s.enabled && s.transform_enabled;
    for (QWidget* widget : std::initializer_list<QWidget*>{scale_, rotation_, flip_horizontal_, flip_vertical_}) {
        widget->setEnabled(t);
    }
    // With an identity transform there is nothing to reset, so the button is greyed.
    reset_button_->setEnabled(t && !s.transform.is_identity());
    for (QWidget* widget : std::initializer_list<QWidget*>{scale_label_, scale_, rotation_label_, rotation_, flip_label_,
                                                           flip_horizontal_, flip_vertical_, reset_button_,
                                                           transform_divider_}) {
        widget->setVisible(s.transform_enabled);
    }
    {
        // The overlay controls do not look at s.enabled; the opacity box follows the check box
        // alone.
        const QSignalBlocker bc(overlay_check_);
        const QSignalBlocker bo(overlay_opacity_);
        overlay_check_->setChecked(s.overlay_shown);
        overlay_opacity_->setValue(s.overlay_opacity);
        overlay_opacity_->setEnabled(s.overlay_shown);
    }
    // Recomputes the layout now instead of at the next layout event, so that sizeHint below
    // already counts the new texts and hidden rows.
    layout()->invalidate();
    layout()->activate();
    const QSize hint = sizeHint();
    // last_size_hint_ starts at (-1, -1), so the first refresh always passes. Later updates that
    // change only numbers of the same width skip the menu work.
    if (hint != last_size_hint_) {
        last_size_hint_ = hint;
        relayout_popup();
    }
}

// A QMenu places its actions itself and keeps their measured sizes, so updateGeometry alone does
// not make it grow or shrink. When the parent is not a menu, updateGeometry is all that is needed.
void CloneSourcePanel::relayout_popup() {
    updateGeometry();
    auto* menu = qobject_cast<QMenu*>(parentWidget());
    if (menu == nullptr) {
        return;
    }
    for (QAction* action : menu->actions()) {
        auto* widget_action = qobject_cast<QWidgetAction*>(action);
        if (widget_action != nullptr && widget_action->defaultWidget() == this) {
            // Tells the menu that the action holding this panel changed, which makes it measure
            // its items again. sendEvent delivers before it returns, so an event on the stack is
            // enough and the new sizes are ready for the resize below.
            QActionEvent changed(QEvent::ActionChanged, action);
            QApplication::sendEvent(menu, &changed);
        }
    }
    // A hidden menu needs no resize here, as it works out its size when it pops up.
    if (menu->isVisible()) {
        menu->resize(menu->sizeHint());
    }
}

}  // namespace velmor::ui
