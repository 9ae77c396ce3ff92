/*
 * Edits the foreground colour through a hue plane, a hex field and sliders for RGB, HSB and CMYK.
 * The colour is held three ways side by side, as rgb_, as hue_/saturation_/value_ and as cmyk_,
 * because hue, saturation and typed inks cannot always be recovered from RGB. An edit first
 * updates the hue, saturation and value it affects, then goes through after_edit(), which
 * refreshes the widgets and emits color_picked. Colours from outside arrive through set_colors()
 * and are adopted without a signal. The tracks hold no value of their own: they read the panel
 * when painting and write to it when dragged, with begin and end calls around the drag.
 */
#include "ui/color_panel/color_dock_panel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/color/cmyk_working_space.h"
#include "ui/color_panel/hdr_color_controls.h"
#include "ui/dialogs/background_pick_cursor.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/color_well.h"

namespace velmor::ui {

namespace {

using Channel = ColorDockPanel::Channel;
using View = ColorDockPanel::View;

// The token goes into object names and is not translated; the other texts go through tr_panel() in
// retranslate().
struct ChannelText {
    const char* token;
    const char* short_label;
    // Translation context for the short label, needed because "B" stands for both Blue and
    // Brightness.
    const char* context;
    const char* full_name;
};

// Indexed by the numeric value of Channel, so the order must match the enum: RGB at 0 to 2, HSB at
// 3 to 5 and the inks at 6 to 9. Other code relies on these positions, such as the subtraction of
// 6 that turns an ink channel into an index of cmyk_.
constexpr std::array<ChannelText, ColorDockPanel::kChannelCount> kChannels{{
    {"Red", "R", "Red channel", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Red")},
    {"Green", "G", "Green channel", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Green")},
    {"Blue", "B", "Blue channel", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Blue")},
    {"Hue", "H", "Hue", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Hue")},
    {"Saturation", "S", "Saturation", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Saturation")},
    {"Brightness", "B", "Brightness", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Brightness")},
    {"Cyan", "C", "Cyan ink", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Cyan")},
    {"Magenta", "M", "Magenta ink", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Magenta")},
    {"Yellow", "Y", "Yellow ink", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Yellow")},
    {"Black", "K", "Black ink", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Black")},
}};

struct ViewText {
    const char* token;
    const char* action_name;
    const char* text;
};

// Indexed by the numeric value of View; the stacked pages must be added in the same order.
constexpr std::array<ViewText, 4> kViews{{
    {"hueCube", "colorPanelViewHueCubeAction", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "Hue Cube")},
    {"rgbSliders", "colorPanelViewRgbSlidersAction", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "RGB Sliders")},
    {"hsbSliders", "colorPanelViewHsbSlidersAction", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "HSB Sliders")},
    {"cmykSliders", "colorPanelViewCmykSlidersAction", QT_TRANSLATE_NOOP("velmor::ui::ColorDockPanel", "CMYK Sliders")},
}};

// The lookup names the class explicitly, matching the context under which QT_TRANSLATE_NOOP marks
// the table texts.
[[nodiscard]] QString tr_panel(const char* text, const char* context = nullptr) {
    return QCoreApplication::translate("velmor::ui::ColorDockPanel", text, context);
}

[[nodiscard]] std::size_t at(Channel channel) { return static_cast<std::size_t>(channel); }

[[nodiscard]] QColor opaque_rgb(const QColor& color) {
    QColor rgb = color.toRgb();
    rgb.setAlpha(255);
    return rgb;
}

// Percent to byte and back returns the same percent, because rounding to a byte shifts it by at
// most about 0.2: 33 becomes 84, which reads as 32.9 and rounds to 33.
[[nodiscard]] int percent_to_byte(int percent) { return static_cast<int>(std::lround(percent * 2.55)); }

// Several bytes share one percent: 99 and 100 both read as 39. Going from byte to percent and back
// can therefore change the byte, which is why the panel stores bytes.
[[nodiscard]] int byte_to_percent(int byte) { return static_cast<int>(std::lround(byte * 100.0 / 255.0)); }

[[nodiscard]] bool is_rgb_channel(Channel channel) {
    return channel == Channel::Red || channel == Channel::Green || channel == Channel::Blue;
}

// Decides when text is complete enough to apply while the user is still typing; apply_hex_text()
// leaves other forms until the edit is committed.
[[nodiscard]] bool six_hex_digits(const QString& text) {
    if (text.size() != 6) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

}  // namespace

// Builds the widgets first and fills them last. The slider pages between them must create a label,
// track and spin box for each channel, because retranslate() uses those pointers without a null
// check.
ColorDockPanel::ColorDockPanel(QAction* swap_action, QAction* default_action, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colorPanel"));
    // A click beside the fields moves the focus to the panel, so the hex field loses it and
    // commits its text through editingFinished.
    setFocusPolicy(Qt::ClickFocus);

    main_layout_ = new QVBoxLayout(this);
    main_layout_->setContentsMargins(8, 8, 8, 8);
    main_layout_->setSpacing(6);
    auto* top_row = new QHBoxLayout;
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->setSpacing(8);
    main_layout_->addLayout(top_row, 1);

    wells_column_ = new QVBoxLayout;
    wells_column_->setContentsMargins(0, 0, 0, 0);
    wells_column_->setSpacing(4);
    auto* well_area = new QWidget(this);
    well_area->setObjectName(QStringLiteral("colorPanelWell"));
    well_area->setFixedSize(42, 44);
    background_well_ = new ColorWellSwatch(well_area);
    background_well_->setObjectName(QStringLiteral("colorPanelBackgroundChip"));
    background_well_->setText(QStringLiteral("BG"));
    background_well_->move(16, 18);
    foreground_well_ = new ColorWellSwatch(well_area);
    foreground_well_->setObjectName(QStringLiteral("colorPanelForegroundChip"));
    foreground_well_->setText(QStringLiteral("FG"));
    foreground_well_->move(2, 4);
    // Keeps the foreground well above the background one. The two glyph buttons are created later
    // and so stack above both wells.
    foreground_well_->raise();
    swap_button_ = new ColorWellGlyphButton(ColorWellGlyphButton::Glyph::Swap, well_area);
    swap_button_->setObjectName(QStringLiteral("colorPanelSwapButton"));
    // The button takes its tooltip, enabled state and click from the action, so retranslate() does
    // not touch it. Without an action the button is still shown.
    if (swap_action != nullptr) {
        swap_button_->setDefaultAction(swap_action);
    }
    swap_button_->move(26, 2);
    default_button_ = new ColorWellGlyphButton(ColorWellGlyphButton::Glyph::Default, well_area);
    default_button_->setObjectName(QStringLiteral("colorPanelDefaultButton"));
    if (default_action != nullptr) {
        default_button_->setDefaultAction(default_action);
    }
    default_button_->move(0, 28);
    wells_column_->addWidget(well_area);
    wells_column_->addStretch();
    top_row->addLayout(wells_column_, 0);

    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("colorPanelViews"));
    top_row->addWidget(views_, 1);

    settings_button_ = new QToolButton(this);
    settings_button_->setObjectName(QStringLiteral("colorPanelSettingsButton"));
    settings_button_->setIcon(simple_icon(QStringLiteral("gear")));
    settings_button_->setIconSize(QSize(14, 14));
    settings_button_->setFixedSize(18, 18);
    settings_button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    settings_button_->setPopupMode(QToolButton::InstantPopup);
    settings_button_->setFocusPolicy(Qt::NoFocus);
    view_menu_ = new QMenu(settings_button_);
    view_menu_->setObjectName(QStringLiteral("colorPanelViewMenu"));
    view_group_ = new QActionGroup(view_menu_);
    view_group_->setExclusive(true);
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        QAction* action = view_menu_->addAction(QString());
        action->setObjectName(QString::fromLatin1(kViews[i].action_name));
        action->setCheckable(true);
        // Stops Qt on macOS from moving an entry into the application menu because of its text.
        action->setMenuRole(QAction::NoRole);
        view_group_->addAction(action);
        const auto view = static_cast<View>(i);
        // triggered fires on user activation but not on setChecked(), so set_view() can check the
        // action without calling itself again.
        connect(action, &QAction::triggered, this, [this, view] { set_view(view); });
        view_actions_[i] = action;
    }
    view_actions_[0]->setChecked(true);
    settings_button_->setMenu(view_menu_);

    // Pages are added in View order, since set_view() passes the enum value straight to
    // setCurrentIndex(). The three slider pages cover channels 0 to 2, 3 to 5 and 6 to 9, which
    // fills the label, track and spin arrays completely.
    views_->addWidget(build_hue_cube_page());
    views_->addWidget(build_slider_page(Channel::Red, 3, "colorPanelRgbSlidersView"));
    views_->addWidget(build_slider_page(Channel::Hue, 3, "colorPanelHsbSlidersView"));
    views_->addWidget(build_slider_page(Channel::Cyan, 4, "colorPanelCmykSlidersView"));
    views_->setCurrentIndex(0);

    hdr_controls_ = new HdrColorControls(HdrColorControls::Form::Compact, this);
    hdr_controls_->setObjectName(QStringLiteral("colorPanelHdrControls"));
    hdr_controls_->hide();
    main_layout_->addWidget(hdr_controls_);

    // The inks must be computed before the refresh, which copies them into the CMYK spin boxes.
    update_cmyk();
    refresh_channel_views();
    retranslate();
}

ColorDockPanel::~ColorDockPanel() = default;

QWidget* ColorDockPanel::build_hue_cube_page() {
    auto* page = new QWidget(views_);
    page->setObjectName(QStringLiteral("colorPanelHueCubeView"));
    // This page is current at the start, so it is the one whose size counts in the stack; the
    // slider pages begin as Ignored. set_view() swaps the policies later.
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* plane_row = new QHBoxLayout;
    plane_row->setContentsMargins(0, 0, 0, 0);
    plane_row->setSpacing(8);
    plane_ = new ColorPlaneWidget(*this, page);
    plane_->setObjectName(QStringLiteral("colorPanelField"));
    plane_->setMinimumSize(72, 40);
    plane_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plane_->setFocusPolicy(Qt::NoFocus);
    plane_row->addWidget(plane_, 1);
    hue_strip_ = new HueSliderWidget(*this, page);
    hue_strip_->setObjectName(QStringLiteral("colorPanelHueStrip"));
    hue_strip_->setMinimumSize(16, 40);
    hue_strip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    hue_strip_->setFocusPolicy(Qt::NoFocus);
    plane_row->addWidget(hue_strip_);
    plane_cursor_ = new BackgroundPickCursor(plane_, true);
    strip_cursor_ = new BackgroundPickCursor(hue_strip_, true);
    layout->addLayout(plane_row, 1);

    auto* hex_row = new QHBoxLayout;
    hex_row->setContentsMargins(0, 0, 0, 0);
    hex_row->setSpacing(4);
    hex_label_ = new QLabel(QStringLiteral("#"), page);
    hex_label_->setObjectName(QStringLiteral("colorPanelHexLabel"));
    hex_edit_ = new QLineEdit(page);
    hex_edit_->setObjectName(QStringLiteral("colorPanelHexEdit"));
    // Leaves room for six wide hex digits plus 12 pixels.
    hex_edit_->setMinimumWidth(QFontMetrics(hex_edit_->font()).horizontalAdvance(QStringLiteral("DDDDDD")) + 12);
    select_all_on_focus(*hex_edit_);
    hex_label_->setBuddy(hex_edit_);
    hex_row->addWidget(hex_label_);
    hex_row->addWidget(hex_edit_, 1);
    // textEdited reports typing but not setText(), so the panel's own updates of the field do not
    // come back as edits. editingFinished, on Enter or loss of focus, is the commit.
    connect(hex_edit_, &QLineEdit::textEdited, this, [this] { apply_hex_text(false); });
    connect(hex_edit_, &QLineEdit::editingFinished, this, [this] { apply_hex_text(true); });
    for (std::size_t i = 0; i < 3; ++i) {
        hex_row->addSpacing(i == 0 ? 4 : 2);
        const QString token = QString::fromLatin1(kChannels[i].token);
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("colorPanelCube%1Label").arg(token));
        auto* spin = new QSpinBox(page);
        spin->setObjectName(QStringLiteral("colorPanelCube%1Spin").arg(token));
        spin->setRange(0, 255);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Holds valueChanged back until the number is finished; typing 128 would otherwise also
        // apply 1 and 12.
        spin->setKeyboardTracking(false);
        select_all_on_focus(*spin);
        const auto channel = static_cast<Channel>(i);
        connect(spin, &QSpinBox::valueChanged, this, [this, channel](int v) { set_channel(channel, v); });
        hex_row->addWidget(label);
        hex_row->addWidget(spin);
        cube_rgb_labels_[i] = label;
        cube_rgb_spins_[i] = spin;
    }
    layout->addLayout(hex_row);
    return page;
}

// Builds one row for each of count consecutive channels starting at first: Cyan with 4 gives
// channels 6 to 9. The widgets are stored under the channel's own index, not the row, so the pages
// share the arrays without overlapping.
QWidget* ColorDockPanel::build_slider_page(Channel first, int count, const char* object_name) {
    auto* page = new QWidget(views_);
    page->setObjectName(QString::fromLatin1(object_name));
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    for (int row = 0; row < count; ++row) {
        const auto channel = static_cast<Channel>(static_cast<int>(first) + row);
        const std::size_t index = at(channel);
        const QString token = QString::fromLatin1(kChannels[index].token);
        auto* label = new QLabel(page);
        label->setObjectName(QStringLiteral("colorPanel%1Label").arg(token));
        auto* track = new ColorChannelTrack(*this, channel, page);
        track->setObjectName(QStringLiteral("colorPanel%1Track").arg(token));
        QSpinBox* spin = nullptr;
        // RGB values are plain numbers from 0 to 255; hue is shown in degrees, saturation,
        // brightness and inks in percent.
        if (is_rgb_channel(channel)) {
            spin = new QSpinBox(page);
        } else {
            spin = new UnitIntSpinBox(channel == Channel::Hue ? SpinUnit::Degrees : SpinUnit::Percent, page);
        }
        spin->setObjectName(QStringLiteral("colorPanel%1Spin").arg(token));
        spin->setRange(0, channel_maximum(channel));
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(spin, &QSpinBox::valueChanged, this, [this, channel](int v) { set_channel(channel, v); });
        grid->addWidget(label, row, 0);
        grid->addWidget(track, row, 1);
        grid->addWidget(spin, row, 2);
        channel_labels_[index] = label;
        channel_tracks_[index] = track;
        channel_spins_[index] = spin;
    }
    // Row count is the empty one below the last channel; it takes the spare height and keeps the
    // sliders together at the top.
    grid->setRowStretch(count, 1);
    return page;
}

// Sets the translated texts in one place for both the constructor and a language change, so a new
// translated widget needs its text set here rather than where it is built.
void ColorDockPanel::retranslate() {
    const QString field_tip = resolve_modifier_names(
        tr_panel("Click or drag to set the foreground color. Right-click, right-drag, %ALT%-click or %ALT%-drag to "
                 "set the background color."));
    plane_->setToolTip(field_tip);
    hue_strip_->setToolTip(field_tip);
    settings_button_->setToolTip(tr_panel("Color panel settings"));
    settings_button_->setAccessibleName(tr_panel("Color panel settings"));
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        const QString text = tr_panel(kViews[i].text);
        view_actions_[i]->setText(text);
        view_actions_[i]->setToolTip(text);
    }
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        const QString short_label = tr_panel(kChannels[i].short_label, kChannels[i].context);
        const QString full_name = tr_panel(kChannels[i].full_name);
        channel_labels_[i]->setText(short_label);
        channel_labels_[i]->setToolTip(full_name);
        channel_tracks_[i]->setToolTip(full_name);
        channel_spins_[i]->setToolTip(full_name);
        channel_spins_[i]->setAccessibleName(full_name);
        // The first three channels have a second label and spin box on the hue cube page.
        if (i < 3) {
            cube_rgb_labels_[i]->setText(short_label);
            cube_rgb_labels_[i]->setToolTip(full_name);
            cube_rgb_spins_[i]->setToolTip(full_name);
            cube_rgb_spins_[i]->setAccessibleName(full_name);
        }
    }
    hex_edit_->setToolTip(
        tr_panel("Foreground color as hexadecimal (#RRGGBB). Type or paste a value or a color name."));
    hex_edit_->setAccessibleName(tr_panel("Foreground color hex value"));
}

void ColorDockPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

// The top of a channel's scale in the units its spin box shows. Hue stops at 359 because 360
// degrees is 0 again; values 4 to 9 are Saturation to Black, in percent.
int ColorDockPanel::channel_maximum(Channel channel) {
    if (channel == Channel::Hue) {
        return 359;
    }
    const int value = static_cast<int>(channel);
    return value >= 4 && value <= 9 ? 100 : 255;
}

// Returns the value in the same units as channel_maximum(). Saturation and brightness are stored
// as bytes and converted here, so a stored 102 reads as 40.
int ColorDockPanel::channel_value(Channel channel) const {
    switch (channel) {
        case Channel::Red:
            return rgb_.red();
        case Channel::Green:
            return rgb_.green();
        case Channel::Blue:
            return rgb_.blue();
        case Channel::Hue:
            return hue_;
        case Channel::Saturation:
            return byte_to_percent(saturation_);
        case Channel::Brightness:
            return byte_to_percent(value_);
        case Channel::Cyan:
        case Channel::Magenta:
        case Channel::Yellow:
        case Channel::Black:
            return cmyk_[static_cast<std::size_t>(channel) - 6];
    }
    return 0;
}

// The colour that results if this one channel had the value v and the others stayed as they are.
// It changes no state, which lets a track call it for each pixel column. RGB values out of range
// give an invalid colour, while the other channels clamp.
QColor ColorDockPanel::channel_color(Channel channel, int v) const {
    switch (channel) {
        case Channel::Red:
        case Channel::Green:
        case Channel::Blue: {
            if (v < 0 || v > 255) {
                return {};
            }
            QColor color = rgb_;
            if (channel == Channel::Red) {
                color.setRed(v);
            } else if (channel == Channel::Green) {
                color.setGreen(v);
            } else {
                color.setBlue(v);
            }
            return color;
        }
        case Channel::Hue:
            return QColor::fromHsv(std::clamp(v, 0, 359), saturation_, value_);
        case Channel::Saturation:
            return QColor::fromHsv(hue_, percent_to_byte(std::clamp(v, 0, 100)), value_);
        case Channel::Brightness:
            return QColor::fromHsv(hue_, saturation_, percent_to_byte(std::clamp(v, 0, 100)));
        case Channel::Cyan:
        case Channel::Magenta:
        case Channel::Yellow:
        case Channel::Black: {
            std::array<int, 4> values = cmyk_;
            values[static_cast<std::size_t>(channel) - 6] = std::clamp(v, 0, 100);
            return color_from_cmyk(values);
        }
    }
    return rgb_;
}

QAction* ColorDockPanel::view_action(View view) const {
    const auto index = static_cast<std::size_t>(view);
    return index < view_actions_.size() ? view_actions_[index] : nullptr;
}

ColorChannelTrack* ColorDockPanel::channel_track(Channel channel) const {
    const std::size_t index = at(channel);
    return index < channel_tracks_.size() ? channel_tracks_[index] : nullptr;
}

QSpinBox* ColorDockPanel::channel_spin(Channel channel) const {
    const std::size_t index = at(channel);
    return index < channel_spins_.size() ? channel_spins_[index] : nullptr;
}

// Non-null for the three RGB channels only, whose enum values are also the indices of this array.
QSpinBox* ColorDockPanel::cube_rgb_spin(Channel channel) const {
    return is_rgb_channel(channel) ? cube_rgb_spins_[at(channel)] : nullptr;
}

// Derives hue, saturation and value from a colour but keeps what the colour cannot express. A gray
// has no hue (getHsv gives -1), so the old hue stays; black has no meaningful saturation, so that
// stays too. Dragging RGB down to black and then raising Brightness thus brings back the earlier
// hue and saturation.
void ColorDockPanel::take_slider_color(const QColor& color) {
    int h = 0;
    int s = 0;
    int v = 0;
    color.getHsv(&h, &s, &v);
    if (h != -1) {
        hue_ = std::min(h, 359);
    }
    if (v > 0) {
        saturation_ = std::clamp(s, 0, 255);
    }
    value_ = std::clamp(v, 0, 255);
}

// Stores the colour as the panel's own pick; set_colors() later compares against picked_ to
// recognise it coming back. rgb_ must be set before update_cmyk() and the refresh, since both read
// it.
void ColorDockPanel::produce_foreground(const QColor& color) {
    picked_ = color;
    rgb_ = opaque_rgb(color);
    update_cmyk();
    refresh_channel_views();
}

// The common end of a foreground edit. Callers must have updated hue_, saturation_ and value_
// already, because the refresh reads them. The signal comes last, so a receiver that calls
// set_colors() at once meets a panel that is already up to date.
void ColorDockPanel::after_edit(const QColor& color, bool hue_may_change) {
    produce_foreground(color);
    plane_->update();
    if (hue_may_change) {
        hue_strip_->update();
    }
    emit_pick(color);
}

// The second argument is true only during a pick for the background.
void ColorDockPanel::emit_pick(const QColor& color) { emit color_picked(color, picking_ && pick_background_); }

// Entry point for spin boxes and tracks, with v in display units. The comparison is made in those
// units too, so setting a value that is already shown does nothing: a saturation byte of 100 shows
// as 39, and entering 39 keeps 100 instead of moving it to 99.
void ColorDockPanel::set_channel(Channel channel, int v) {
    v = std::clamp(v, 0, channel_maximum(channel));
    if (v == channel_value(channel)) {
        return;
    }
    QColor color;
    switch (channel) {
        case Channel::Red:
        case Channel::Green:
        case Channel::Blue:
            color = channel_color(channel, v);
            take_slider_color(color);
            break;
        case Channel::Hue:
            // The HSB cases store the new value directly rather than reading it back from the
            // colour, which for black or gray would lose it.
            hue_ = v;
            color = QColor::fromHsv(hue_, saturation_, value_);
            break;
        case Channel::Saturation:
            saturation_ = percent_to_byte(v);
            color = QColor::fromHsv(hue_, saturation_, value_);
            break;
        case Channel::Brightness:
            value_ = percent_to_byte(v);
            color = QColor::fromHsv(hue_, saturation_, value_);
            break;
        case Channel::Cyan:
        case Channel::Magenta:
        case Channel::Yellow:
        case Channel::Black:
            // The new ink must be in cmyk_ before the colour is computed from all four.
            cmyk_[static_cast<std::size_t>(channel) - 6] = v;
            color = color_from_cmyk(cmyk_);
            // The typed inks stay as typed instead of being recomputed from the colour.
            cmyk_key_color_ = color;
            if (!cmyk_key_space_) {
                cmyk_key_space_ = working_cmyk_space();
            }
            take_slider_color(color);
            break;
    }
    after_edit(color, true);
}

// Uses the space in which cmyk_ was last computed, since the same percentages give another colour
// in another space. The local shared pointer keeps that space alive during the conversion.
QColor ColorDockPanel::color_from_cmyk(const std::array<int, 4>& values) const {
    const std::shared_ptr<const CmykWorkingSpace> space = cmyk_key_space_ ? cmyk_key_space_ : working_cmyk_space();
    const RgbColor rgb =
        space->rgb_from_cmyk(CmykPercent{static_cast<double>(values[0]), static_cast<double>(values[1]),
                                         static_cast<double>(values[2]), static_cast<double>(values[3])});
    return QColor(rgb.r, rgb.g, rgb.b);
}

// Recomputes the inks from rgb_ only if the colour or the working space differs from the pair they
// belong to. The early return is what preserves typed inks: set_channel() records their colour as
// the key, so the call from after_edit() finds nothing to do.
void ColorDockPanel::update_cmyk() {
    std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    if (space == cmyk_key_space_ && cmyk_key_color_.isValid() && cmyk_key_color_.rgb() == rgb_.rgb()) {
        return;
    }
    const CmykPercent inks =
        space->cmyk_from_rgb(RgbColor{static_cast<std::uint8_t>(rgb_.red()), static_cast<std::uint8_t>(rgb_.green()),
                                      static_cast<std::uint8_t>(rgb_.blue())});
    // Inks are kept as whole percents, so converting them back may give a slightly different
    // colour; rgb_ stays the reference.
    cmyk_ = {static_cast<int>(std::lround(inks.cyan)), static_cast<int>(std::lround(inks.magenta)),
             static_cast<int>(std::lround(inks.yellow)), static_cast<int>(std::lround(inks.black))};
    cmyk_key_color_ = rgb_;
    cmyk_key_space_ = std::move(space);
}

// Clearing the key colour forces a recomputation even if the space pointer compares equal. The
// colour itself is unchanged, so no pick is emitted.
void ColorDockPanel::working_cmyk_space_changed() {
    cmyk_key_color_ = QColor();
    update_cmyk();
    refresh_channel_views();
}

// Copies the stored state into the widgets, including those on hidden pages, so a page is current
// when it is shown. Signals are blocked because valueChanged stands for a user edit here and would
// lead back into set_channel().
void ColorDockPanel::refresh_channel_views() {
    for (int i = 0; i < kChannelCount; ++i) {
        const auto channel = static_cast<Channel>(i);
        if (QSpinBox* spin = channel_spins_[static_cast<std::size_t>(i)]) {
            const QSignalBlocker quiet(spin);
            spin->setValue(channel_value(channel));
        }
        // Hidden tracks are skipped; they paint from the panel's state once their page appears.
        if (ColorChannelTrack* track = channel_tracks_[static_cast<std::size_t>(i)]; track && track->isVisible()) {
            track->update();
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const QSignalBlocker quiet(cube_rgb_spins_[i]);
        cube_rgb_spins_[i]->setValue(channel_value(static_cast<Channel>(i)));
    }
    show_hex(false);
}

// Without force, a focused field whose text already means the current colour is left alone. Typing
// ff8000 would otherwise turn into FF8000 under the user's hands and send the cursor to the end.
void ColorDockPanel::show_hex(bool force) {
    if (!force && hex_edit_->hasFocus()) {
        const QColor typed = parse_panel_color(hex_edit_->text());
        if (typed.isValid() && opaque_rgb(typed).rgb() == rgb_.rgb()) {
            return;
        }
    }
    const QSignalBlocker quiet(hex_edit_);
    hex_edit_->setText(rgb_.name(QColor::HexRgb).mid(1).toUpper());
}

// Runs on each keystroke with commit false and at the end of the edit with commit true.
void ColorDockPanel::apply_hex_text(bool commit) {
    QString text = hex_edit_->text();
    if (text.contains(u'#')) {
        const int cursor = hex_edit_->cursorPosition();
        // Only the signs before the cursor shift it: for "#12" with the cursor at 3, one is
        // removed and the cursor goes to 2.
        const auto before = static_cast<int>(text.left(cursor).count(u'#'));
        text.remove(u'#');
        const QSignalBlocker quiet(hex_edit_);
        hex_edit_->setText(text);
        hex_edit_->setCursorPosition(std::max(0, cursor - before));
    }
    // Six digits apply at once; anything else waits for the commit, so half-typed text does not
    // change the colour.
    if (commit || six_hex_digits(text.trimmed())) {
        const QColor parsed = parse_panel_color(text);
        if (parsed.isValid()) {
            const QColor color = opaque_rgb(parsed);
            // An unchanged colour is not picked again, since editingFinished also arrives when the
            // field merely loses the focus.
            if (color.rgb() != rgb_.rgb()) {
                take_slider_color(color);
                after_edit(color, true);
            }
        }
    }
    if (commit) {
        // Rewrites the field in its standard form, which also replaces text that could not be
        // parsed with the current colour.
        show_hex(true);
    }
}

// The wells are updated in any case. While a foreground pick runs, the panel is the source of the
// colour, so what comes in does not alter its sliders.
void ColorDockPanel::set_colors(const QColor& foreground, const QColor& background) {
    foreground_well_->set_color(foreground);
    background_well_->set_color(background);
    if (picking_ && !pick_background_) {
        return;
    }
    // Skips the panel's own pick on its way back. Black picked with saturation 255 would otherwise
    // be adopted with saturation 0, and the slider would jump. The comparison ignores alpha.
    if (!picked_.isValid() || opaque_rgb(foreground).rgb() != opaque_rgb(picked_).rgb()) {
        adopt_foreground(foreground);
    }
}

// Takes over a colour set elsewhere; an invalid one is ignored. Unlike take_slider_color() it
// accepts the saturation of black, but a gray still keeps the old hue. It emits nothing, so the
// change does not echo back to the sender.
void ColorDockPanel::adopt_foreground(const QColor& color) {
    if (!color.isValid()) {
        return;
    }
    int h = 0;
    int s = 0;
    int v = 0;
    color.getHsv(&h, &s, &v);
    const int new_hue = h == -1 ? hue_ : std::min(h, 359);
    const int new_saturation = std::clamp(s, 0, 255);
    const int new_value = std::clamp(v, 0, 255);
    picked_ = color;
    rgb_ = opaque_rgb(color);
    update_cmyk();
    // Needed before the early return: two RGB colours can share the same rounded hue, saturation
    // and value, and the RGB, ink and hex fields must still follow.
    refresh_channel_views();
    if (new_hue == hue_ && new_saturation == saturation_ && new_value == value_) {
        return;
    }
    const bool hue_changed = new_hue != hue_;
    hue_ = new_hue;
    saturation_ = new_saturation;
    value_ = new_value;
    plane_->update();
    if (hue_changed) {
        hue_strip_->update();
    }
    // A second pass, because the HSB fields read members that were only just assigned.
    refresh_channel_views();
}

// Checks the menu entry even if the view is already current, then switches the page and emits
// view_changed on a real change only.
void ColorDockPanel::set_view(View view) {
    if (QAction* action = view_action(view)) {
        action->setChecked(true);
    }
    if (view == view_) {
        return;
    }
    view_ = view;
    const int current = static_cast<int>(view);
    views_->setCurrentIndex(current);
    // The stack's size hint covers its pages, but an Ignored one adds nothing. Giving the current
    // page alone a Preferred policy lets the stack shrink to it, for example from four CMYK rows
    // to three RGB rows.
    for (int i = 0; i < views_->count(); ++i) {
        if (i == current) {
            views_->widget(i)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        } else {
            views_->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
    }
    refresh_channel_views();
    emit view_changed(view);
}

// A value outside the enum gives the first view's token, so the result can always be read back by
// view_from_token().
QString ColorDockPanel::view_token(View view) {
    const auto index = static_cast<int>(view);
    return QString::fromLatin1(index >= 1 && index <= 3 ? kViews[static_cast<std::size_t>(index)].token
                                                        : kViews[0].token);
}

// The match is exact, including case; an unknown token gives nullopt and leaves the fallback to
// the caller.
std::optional<ColorDockPanel::View> ColorDockPanel::view_from_token(const QString& text) {
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        if (text == QLatin1String(kViews[i].token)) {
            return static_cast<View>(i);
        }
    }
    return std::nullopt;
}

// The height at which the slider rows fit without spare room. The hue cube gives 0, as its plane
// stretches and has no such height. Otherwise it is the margins (8 + 8), the HDR controls with
// their spacing if not hidden, and the taller of the wells column and the page, which stand side
// by side.
int ColorDockPanel::fitted_height() const {
    if (view_ == View::HueCube) {
        return 0;
    }
    const QMargins margins = main_layout_->contentsMargins();
    int height = margins.top() + margins.bottom();
    // isHidden() reflects an explicit hide, so the sum is also right before the panel itself is on
    // screen.
    if (!hdr_controls_->isHidden()) {
        height += hdr_controls_->sizeHint().height() + main_layout_->spacing();
    }
    int page_height = 0;
    if (QWidget* page = views_->currentWidget(); page != nullptr && page->layout() != nullptr) {
        page_height = page->layout()->sizeHint().height();
    }
    return height + std::max(wells_column_->sizeHint().height(), page_height);
}

// Returns true only if the state changed. isVisibleTo() asks whether the controls would show along
// with the panel, so the answer holds while the panel is hidden.
bool ColorDockPanel::set_hdr_controls_visible(bool visible) {
    if (hdr_controls_->isVisibleTo(this) == visible) {
        return false;
    }
    hdr_controls_->setVisible(visible);
    return true;
}

// Starts a pick and fixes its destination until end_field_pick(): the right button, or Alt with
// the left, means the background. Other buttons are refused and leave the state as it was.
bool ColorDockPanel::begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        return false;
    }
    picking_ = true;
    pick_background_ = button == Qt::RightButton || modifiers.testFlag(Qt::AltModifier);
    return true;
}

// Clears both flags before the signal, so receivers see the pick as over. A call without a running
// pick emits nothing.
void ColorDockPanel::end_field_pick() {
    const bool was_picking = picking_;
    picking_ = false;
    pick_background_ = false;
    if (was_picking) {
        emit pick_finished();
    }
}

void ColorDockPanel::set_saturation_value_from_point(const QPoint& point, const QSize& size) {
    const int s = plane_saturation_at(point.x(), size.width());
    const int v = plane_value_at(point.y(), size.height());
    const QColor color = QColor::fromHsv(hue_, s, v);
    // A background pick reports the colour and returns early, so the plane and sliders keep
    // showing the foreground.
    if (picking_ && pick_background_) {
        emit color_picked(color, true);
        return;
    }
    saturation_ = s;
    value_ = v;
    // The hue is the same across the plane, so the strip needs no repaint.
    after_edit(color, false);
}

void ColorDockPanel::set_hue_from_point(const QPoint& point, const QSize& size) {
    const int h = slider_hue_at(point.y(), size.height());
    if (picking_ && pick_background_) {
        // For the background the strip gives the pure hue at full saturation and value; for the
        // foreground it keeps the current saturation and value.
        emit color_picked(QColor::fromHsv(h, 255, 255), true);
        return;
    }
    hue_ = h;
    after_edit(QColor::fromHsv(hue_, saturation_, value_), true);
}

// Marks a pick so that set_colors() does not adopt colours during the drag. Tracks edit the
// foreground whatever modifiers are held.
void ColorDockPanel::begin_channel_drag() {
    picking_ = true;
    pick_background_ = false;
}

void ColorDockPanel::end_channel_drag() { end_field_pick(); }

// Keeps a plain reference to the panel, which must outlive the track; tracks built by
// build_slider_page() are descendants of the panel.
ColorChannelTrack::ColorChannelTrack(ColorDockPanel& panel, ColorDockPanel::Channel channel, QWidget* parent)
    : QWidget(parent), panel_(panel), channel_(channel) {
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(48, 14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize ColorChannelTrack::sizeHint() const { return {120, 14}; }

// Clamping keeps a drag beyond either end at the limit. The scaling is the same as in
// paintEvent(), so the value set is the one whose colour lies under the pointer.
void ColorChannelTrack::set_from_x(double x) {
    const int span = std::max(width() - 1, 0);
    const int position = std::clamp(static_cast<int>(std::lround(x)), 0, span);
    panel_.set_channel(channel_, rounded_scaled_channel(position, span, ColorDockPanel::channel_maximum(channel_)));
}

void ColorChannelTrack::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The drag must begin before the first value is set, because that already emits color_picked
    // and may bring a set_colors() call.
    panel_.begin_channel_drag();
    set_from_x(event->position().x());
    event->accept();
}

void ColorChannelTrack::mouseMoveEvent(QMouseEvent* event) {
    // Move events carry no single button, so the held buttons are tested instead.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    set_from_x(event->position().x());
    event->accept();
}

void ColorChannelTrack::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    panel_.end_channel_drag();
    event->accept();
}

// Paints the colours the channel would give along its range, then a marker at the current value.
// The other channels affect each column, which is why a refresh repaints the visible tracks and
// not just the edited one.
void ColorChannelTrack::paintEvent(QPaintEvent* /*event*/) {
    const int n = std::max(width(), 1);
    const int maximum = ColorDockPanel::channel_maximum(channel_);
    // One row of pixels is enough, as the colours vary only horizontally; drawImage() stretches it
    // over the height.
    QImage strip(n, 1, QImage::Format_RGB32);
    auto* pixels = reinterpret_cast<QRgb*>(strip.scanLine(0));
    for (int i = 0; i < n; ++i) {
        const QColor color = panel_.channel_color(channel_, rounded_scaled_channel(i, n - 1, maximum));
        pixels[i] = color.isValid() ? color.rgb() : qRgb(0, 0, 0);
    }
    QPainter painter(this);
    painter.drawImage(rect(), strip);
    painter.setPen(QPen(theme().field_border, 1));
    // A one-pixel outline extends one pixel past the rectangle's size, hence width and height less
    // 1.
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
    // The position may be fractional: red 51 in a track 120 wide gives 119 × 0.2 = 23.8, so the
    // lines are drawn with antialiasing.
    const double x = (n - 1) * (static_cast<double>(panel_.channel_value(channel_)) / maximum);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A light line over a wider black one stays visible on both dark and bright colours.
    painter.setPen(QPen(QColor(0, 0, 0), 3));
    painter.drawLine(QPointF(x, 0), QPointF(x, height() - 1));
    painter.setPen(QPen(QColor(245, 245, 245), 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, height() - 1));
}

}  // namespace velmor::ui
