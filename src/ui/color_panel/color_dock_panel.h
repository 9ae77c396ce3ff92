#pragma once

// The Color panel of the panel column: the foreground and background wells
// and one of four views of the foreground (hue cube, RGB, HSB or CMYK
// sliders), with the compact HDR intensity controls under them. It never
// applies a colour: every edit is reported by color_picked and the owner
// sets the colours back with set_colors. GUI thread only.

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "ui/dialogs/color_plane.h"

class QAction;
class QActionGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmor {
class CmykWorkingSpace;
}

namespace velmor::ui {

class BackgroundPickCursor;
class ColorChannelTrack;
class ColorWellGlyphButton;
class ColorWellSwatch;
class HdrColorControls;

class ColorDockPanel : public QWidget, public HsvFieldSource {
    Q_OBJECT

public:
    enum class Channel : int {
        Red = 0,
        Green = 1,
        Blue = 2,
        Hue = 3,
        Saturation = 4,
        Brightness = 5,
        Cyan = 6,
        Magenta = 7,
        Yellow = 8,
        Black = 9,
    };
    static constexpr int kChannelCount = 10;

    enum class View : int { HueCube = 0, RgbSliders = 1, HsbSliders = 2, CmykSliders = 3 };
    Q_ENUM(View)

    ColorDockPanel(QAction* swap_action, QAction* default_action, QWidget* parent = nullptr);
    ~ColorDockPanel() override;

    void set_colors(const QColor& foreground, const QColor& background);
    void set_view(View view);
    [[nodiscard]] View view() const noexcept { return view_; }
    [[nodiscard]] static QString view_token(View view);
    [[nodiscard]] static std::optional<View> view_from_token(const QString& text);
    // 0 in the hue cube, which takes whatever height the dock gives it.
    [[nodiscard]] int fitted_height() const;
    // True when the visibility changed.
    bool set_hdr_controls_visible(bool visible);
    // The ink numbers follow a new CMYK working profile at once.
    void working_cmyk_space_changed();

    [[nodiscard]] int channel_value(Channel channel) const;
    // The colour a channel track shows at position value `v`.
    [[nodiscard]] QColor channel_color(Channel channel, int v) const;
    [[nodiscard]] static int channel_maximum(Channel channel);
    [[nodiscard]] QAction* view_action(View view) const;
    [[nodiscard]] ColorChannelTrack* channel_track(Channel channel) const;
    [[nodiscard]] QSpinBox* channel_spin(Channel channel) const;
    // The hue cube's R, G or B box; null for other channels.
    [[nodiscard]] QSpinBox* cube_rgb_spin(Channel channel) const;
    [[nodiscard]] ColorWellSwatch* foreground_well() const noexcept { return foreground_well_; }
    [[nodiscard]] ColorWellSwatch* background_well() const noexcept { return background_well_; }
    [[nodiscard]] HdrColorControls* hdr_controls() const noexcept { return hdr_controls_; }
    // A child of the panel in none of its layouts: the dock places it.
    [[nodiscard]] QToolButton* settings_button() const noexcept { return settings_button_; }
    [[nodiscard]] QLineEdit* hex_edit() const noexcept { return hex_edit_; }
    [[nodiscard]] ColorPlaneWidget* plane() const noexcept { return plane_; }
    [[nodiscard]] HueSliderWidget* hue_strip() const noexcept { return hue_strip_; }

    // Clamps v to the channel's range; a value the channel already shows changes nothing.
    void set_channel(Channel channel, int v);
    // The flag steps of a track drag.
    void begin_channel_drag();
    void end_channel_drag();

    [[nodiscard]] int hue() const override { return hue_; }
    [[nodiscard]] int saturation() const override { return saturation_; }
    [[nodiscard]] int value() const override { return value_; }
    bool begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) override;
    void end_field_pick() override;
    void set_saturation_value_from_point(const QPoint& point, const QSize& size) override;
    void set_hue_from_point(const QPoint& point, const QSize& size) override;

signals:
    void color_picked(const QColor& color, bool background);
    void pick_finished();
    void view_changed(ColorDockPanel::View view);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* build_hue_cube_page();
    QWidget* build_slider_page(Channel first, int count, const char* object_name);
    void retranslate();
    void take_slider_color(const QColor& color);
    void produce_foreground(const QColor& color);
    void after_edit(const QColor& color, bool hue_may_change);
    void emit_pick(const QColor& color);
    [[nodiscard]] QColor color_from_cmyk(const std::array<int, 4>& values) const;
    void update_cmyk();
    void refresh_channel_views();
    void show_hex(bool force);
    void apply_hex_text(bool commit);
    void adopt_foreground(const QColor& color);

    ColorWellSwatch* foreground_well_ = nullptr;
    ColorWellSwatch* background_well_ = nullptr;
    ColorWellGlyphButton* swap_button_ = nullptr;
    ColorWellGlyphButton* default_button_ = nullptr;
    QVBoxLayout* wells_column_ = nullptr;
    HdrColorControls* hdr_controls_ = nullptr;
    QToolButton* settings_button_ = nullptr;
    QMenu* view_menu_ = nullptr;
    QActionGroup* view_group_ = nullptr;
    std::array<QAction*, 4> view_actions_{};
    QStackedWidget* views_ = nullptr;
    ColorPlaneWidget* plane_ = nullptr;
    HueSliderWidget* hue_strip_ = nullptr;
    BackgroundPickCursor* plane_cursor_ = nullptr;
    BackgroundPickCursor* strip_cursor_ = nullptr;
    std::array<QLabel*, kChannelCount> channel_labels_{};
    std::array<ColorChannelTrack*, kChannelCount> channel_tracks_{};
    std::array<QSpinBox*, kChannelCount> channel_spins_{};
    QLineEdit* hex_edit_ = nullptr;
    QLabel* hex_label_ = nullptr;
    std::array<QLabel*, 3> cube_rgb_labels_{};
    std::array<QSpinBox*, 3> cube_rgb_spins_{};
    QVBoxLayout* main_layout_ = nullptr;

    View view_ = View::HueCube;
    int hue_ = 0;
    int saturation_ = 0;
    int value_ = 0;
    QColor rgb_{0, 0, 0};
    std::array<int, 4> cmyk_{0, 0, 0, 100};
    QColor cmyk_key_color_;
    std::shared_ptr<const CmykWorkingSpace> cmyk_key_space_;
    QColor picked_;
    bool picking_ = false;
    bool pick_background_ = false;
};

// One channel's gradient with a marker at the shown value; a left drag sets the channel.
class ColorChannelTrack : public QWidget {
    Q_OBJECT

public:
    ColorChannelTrack(ColorDockPanel& panel, ColorDockPanel::Channel channel, QWidget* parent);

    [[nodiscard]] ColorDockPanel::Channel channel() const noexcept { return channel_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void set_from_x(double x);

    ColorDockPanel& panel_;
    ColorDockPanel::Channel channel_;
};

}  // namespace velmor::ui
