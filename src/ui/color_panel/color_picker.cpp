/*
 * Edits one opaque colour through a saturation/value plane, a hue slider and HSV, RGB, CMYK and
 * HTML fields that stay in step. The private object holds the state and the handlers, and the
 * public widget forwards to it. A foreground change goes through set_color, which derives HSV from
 * RGB, or apply_hsv_color, which goes the other way; both then let sync_controls rewrite the
 * controls before signals go out. Drags on the plane or slider run between begin_field_pick and
 * end_field_pick, and may feed a background handler instead, leaving the picker's own colour
 * alone.
 */
#include "ui/color_panel/color_picker.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "ui/color_panel/color_plane.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

// Silent still updates the state and the controls; only the signals of emit_change are left out.
enum class ColorChangeNotification { Silent, Notify };

namespace {

// QColor's comparison also looks at the colour spec and alpha, so current_color is kept as opaque
// RGB; otherwise an HSV colour that looks the same would count as a change.
QColor opaque_rgb(const QColor& color) {
    QColor rgb = color.toRgb();
    rgb.setAlpha(255);
    return rgb;
}

// Rounds to whole percent, so neighbouring channel values can share one: 127 and 128 both give 50.
// The exact 0..255 value therefore has to be kept apart from the spin box.
int percent_of_channel(int channel) { return static_cast<int>(std::lround(std::clamp(channel, 0, 255) * 100.0 / 255.0)); }

// Inverse of percent_of_channel for whole percents: 50 gives 127.5, rounded to 128, which shows as
// 50 again. The other direction loses detail, as 127 would return as 128.
int channel_of_percent(int percent) { return static_cast<int>(std::lround(std::clamp(percent, 0, 100) * 255.0 / 100.0)); }

RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

constexpr char kLastTabKey[] = "colorPanel/lastTab";

}  // namespace

// Serves as the HSV source of the plane and the slider, which get a reference to it in build_ui
// and call back into it for picks.
class VelmorColorPickerPrivate final : public HsvFieldSource {
public:
    explicit VelmorColorPickerPrivate(VelmorColorPicker& owner) : q(owner) {}

    [[nodiscard]] int hue() const override { return hue_; }
    [[nodiscard]] int saturation() const override { return saturation_; }
    [[nodiscard]] int value() const override { return value_; }
    bool begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) override;
    void end_field_pick() override;
    void set_saturation_value_from_point(const QPoint& point, const QSize& size) override;
    void set_hue_from_point(const QPoint& point, const QSize& size) override;

    void build_ui();
    void set_color(const QColor& color, ColorChangeNotification notification);
    void apply_hsv_color();
    void set_hue(int hue);
    void sync_controls();
    void set_cmyk_channel(int channel, int value);
    void set_html_color();
    void refresh_gamut_warning();
    void refresh_color_name();

    QSpinBox* create_spin(const char* object_name, int maximum);
    void emit_change(const QColor& previous);

    VelmorColorPicker& q;
    // Kept as opaque RGB. The constructor's initial colour and later edits replace it through
    // set_color or apply_hsv_color.
    QColor current_color = QColor(0, 0, 0);
    // Hue is 0..359, saturation and value are 0..255. They are stored beside current_color because
    // RGB can't hold them all: a grey has no hue, and black has no saturation either.
    int hue_ = 0;
    int saturation_ = 0;
    int value_ = 0;
    // True while sync_controls writes to the controls; the handlers connected in build_ui then do
    // nothing, so a refresh isn't taken for a user's edit.
    bool updating = false;
    QTabWidget* tabs = nullptr;
    ColorPlaneWidget* plane = nullptr;
    HueSliderWidget* hue_slider = nullptr;
    std::vector<QWidget*> field_widgets;
    QFrame* preview = nullptr;
    QPushButton* gamut_button = nullptr;
    // The printable substitute for the current colour, invalid while there is no warning. A click
    // on the gamut button sets it as the colour.
    QColor proof_color;
    QSpinBox* hue_spin = nullptr;
    QSpinBox* saturation_spin = nullptr;
    QSpinBox* value_spin = nullptr;
    QSpinBox* red_spin = nullptr;
    QSpinBox* green_spin = nullptr;
    QSpinBox* blue_spin = nullptr;
    QLineEdit* html_edit = nullptr;
    std::array<QSpinBox*, 4> cmyk_spins{};
    // The inks shown, in whole percent. They belong to the RGB colour in cmyk_color and the space
    // in cmyk_space; sync_controls converts again only when one of those two no longer matches.
    std::array<int, 4> cmyk_values{};
    QColor cmyk_color;
    std::shared_ptr<const CmykWorkingSpace> cmyk_space;
    QLabel* name_label = nullptr;
    // Receives background picks. While it is empty, a right-button pick is refused and Alt has no
    // effect on a left one.
    std::function<void(const QColor&)> background_pick;
    // Target of the pick in progress, set by begin_field_pick and cleared by end_field_pick.
    bool pick_to_background = false;
    // True between color_drag_started and color_drag_finished, so that the two signals come in
    // pairs.
    bool drag_active = false;
};

// Reads a colour name or hex digits with or without '#'; "f80" is no name, so it becomes "#f80".
// Returns an invalid colour for text it can't read, including empty text.
QColor parse_panel_color(const QString& input) {
    QString text = input.trimmed();
    if (!text.startsWith(QLatin1Char('#'))) {
        const QColor named = QColor::fromString(text);
        if (named.isValid()) {
            return named;
        }
        text.prepend(QLatin1Char('#'));
    }
    // Four digits are RGBA shorthand. Each is doubled, so "#1234" becomes "#11223344" and goes on
    // to the eight-digit case below.
    if (text.size() == 5) {
        QString doubled(QStringLiteral("#"));
        for (qsizetype i = 1; i < text.size(); ++i) {
            doubled += text[i];
            doubled += text[i];
        }
        text = doubled;
    }
    // Eight digits are read here with alpha last, because QColor would take the first pair as
    // alpha. "#11223344" gives red 0x11, green 0x22, blue 0x33 and alpha 0x44.
    if (text.size() == 9) {
        bool ok = false;
        const uint rgba = text.mid(1).toUInt(&ok, 16);
        if (!ok) {
            return {};
        }
        return QColor(static_cast<int>((rgba >> 24) & 0xff), static_cast<int>((rgba >> 16) & 0xff),
                      static_cast<int>((rgba >> 8) & 0xff), static_cast<int>(rgba & 0xff));
    }
    return QColor::fromString(text);
}

QSpinBox* VelmorColorPickerPrivate::create_spin(const char* object_name, int maximum) {
    auto* spin = new QSpinBox(&q);
    spin->setObjectName(QString::fromLatin1(object_name));
    spin->setRange(0, maximum);
    configure_dialog_spinbox(spin, 44);
    spin->setStyleSheet(QStringLiteral("QSpinBox { padding-left: 2px; padding-right: 2px; }"));
    return spin;
}

// Creates the controls first and connects them at the end. sync_controls uses these pointers
// unchecked, so this has to run before the first set_color.
void VelmorColorPickerPrivate::build_ui() {
    q.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    q.setMinimumSize(470, 360);
    auto* outer = new QHBoxLayout(&q);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);

    auto* column = new QWidget(&q);
    column->setObjectName(QStringLiteral("velmorColorPickerColumn"));
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(12);
    outer->addWidget(column, 1);

    tabs = new QTabWidget(column);
    tabs->setObjectName(QStringLiteral("velmorColorPickerTabs"));
    auto* square = new QWidget(tabs);
    auto* square_layout = new QHBoxLayout(square);
    square_layout->setContentsMargins(2, 6, 2, 2);
    square_layout->setSpacing(10);
    plane = new ColorPlaneWidget(*this, square);
    hue_slider = new HueSliderWidget(*this, square);
    square_layout->addWidget(plane);
    square_layout->addWidget(hue_slider);
    square_layout->addStretch();
    tabs->addTab(square, VelmorColorPicker::tr("Square"));
    set_themed_style(*tabs->tabBar(),
                     QStringLiteral("QTabBar::tab { background: @picker_tab_bg; color: @dlg_neutral_border_bright; "
                                    "border: 1px solid @picker_tab_border; padding: 5px 14px; min-height: 20px; } "
                                    "QTabBar::tab:hover:!selected { background: @picker_tab_hover_bg; } "
                                    "QTabBar::tab:selected { background: @picker_tab_selected_bg; "
                                    "color: @text_on_raised; border-bottom-color: @picker_tab_selected_bg; }"));
    const int stored_tab = app_settings().value(QString::fromLatin1(kLastTabKey), 0).toInt();
    // The stored index may not fit the tabs that exist: with one tab, a stored 3 becomes 0.
    tabs->setCurrentIndex(std::clamp(stored_tab, 0, tabs->count() - 1));
    // Connected only after the stored tab is restored, so that adding and selecting tabs during
    // setup doesn't overwrite the setting.
    QObject::connect(tabs, &QTabWidget::currentChanged, &q,
                     [](int index) { app_settings().setValue(QString::fromLatin1(kLastTabKey), index); });
    column_layout->addWidget(tabs, 1);

    auto* field_row = new QHBoxLayout;
    field_row->setContentsMargins(0, 0, 0, 0);
    field_row->setSpacing(10);
    column_layout->addLayout(field_row);
    auto* preview_column = new QVBoxLayout;
    preview_column->setContentsMargins(0, 0, 0, 0);
    preview_column->setSpacing(4);
    preview = new QFrame(&q);
    preview->setObjectName(QStringLiteral("velmorColorPreview"));
    preview->setFixedSize(52, 90);
    preview->setFocusPolicy(Qt::ClickFocus);
    preview->setToolTip(VelmorColorPicker::tr("Current color: drag it to a custom color slot, or drop a color here"));
    preview_column->addWidget(preview);

    gamut_button = new QPushButton(&q);
    gamut_button->setObjectName(QStringLiteral("velmorColorGamutWarningButton"));
    gamut_button->setFixedSize(52, 22);
    gamut_button->setIconSize(QSize(16, 16));
    // Return in a field of a colour window must not take the printable colour.
    gamut_button->setAutoDefault(false);
    gamut_button->setAccessibleName(VelmorColorPicker::tr("Use the closest printable color"));
    QSizePolicy keep = gamut_button->sizePolicy();
    // The button comes and goes with the colour; keeping its space stops the preview column from
    // shifting during a drag.
    keep.setRetainSizeWhenHidden(true);
    gamut_button->setSizePolicy(keep);
    gamut_button->setIcon(themed_glyph_icon(
        QStringLiteral("cmyk-gamut-warning"), 16, &ThemePalette::warning_banner_text,
        [](QPainter& painter, const QColor& color) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            const QPointF triangle[] = {{8, 2}, {15, 14.5}, {1, 14.5}};
            painter.drawPolygon(triangle, 3);
            painter.drawLine(QPointF(8, 6.5), QPointF(8, 10));
            painter.drawPoint(QPointF(8, 12.3));
        }));
    gamut_button->hide();
    preview_column->addWidget(gamut_button);
    preview_column->addStretch();
    field_row->addLayout(preview_column);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Columns 2 and 5 hold no widgets and serve as gaps between the HSV (0, 1), RGB (3, 4) and
    // CMYK (6, 7) groups.
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnMinimumWidth(5, 12);
    const auto label = [this](const char* text) { return new QLabel(VelmorColorPicker::tr(text), &q); };
    hue_spin = create_spin("velmorColorHueSpin", 359);
    saturation_spin = create_spin("velmorColorSaturationSpin", 100);
    value_spin = create_spin("velmorColorValueSpin", 100);
    saturation_spin->setSuffix(QStringLiteral("%"));
    value_spin->setSuffix(QStringLiteral("%"));
    red_spin = create_spin("velmorColorRedSpin", 255);
    green_spin = create_spin("velmorColorGreenSpin", 255);
    blue_spin = create_spin("velmorColorBlueSpin", 255);
    const char* const cmyk_names[] = {"velmorColorCyanSpin", "velmorColorMagentaSpin", "velmorColorYellowSpin",
                                      "velmorColorBlackSpin"};
    const char* const cmyk_accessible[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const char* const cmyk_labels[] = {"C:", "M:", "Y:", "K:"};
    for (int k = 0; k < 4; ++k) {
        cmyk_spins[k] = create_spin(cmyk_names[k], 100);
        cmyk_spins[k]->setAccessibleName(VelmorColorPicker::tr(cmyk_accessible[k]));
        grid->addWidget(label(cmyk_labels[k]), k, 6);
        grid->addWidget(cmyk_spins[k], k, 7);
    }
    grid->addWidget(label("Hue:"), 0, 0);
    grid->addWidget(hue_spin, 0, 1);
    grid->addWidget(label("Sat:"), 1, 0);
    grid->addWidget(saturation_spin, 1, 1);
    grid->addWidget(label("Val:"), 2, 0);
    grid->addWidget(value_spin, 2, 1);
    grid->addWidget(label("Red:"), 0, 3);
    grid->addWidget(red_spin, 0, 4);
    grid->addWidget(label("Green:"), 1, 3);
    grid->addWidget(green_spin, 1, 4);
    grid->addWidget(label("Blue:"), 2, 3);
    grid->addWidget(blue_spin, 2, 4);
    grid->addWidget(label("HTML:"), 3, 0);
    html_edit = new QLineEdit(&q);
    html_edit->setObjectName(QStringLiteral("velmorColorHtmlEdit"));
    html_edit->setMinimumWidth(90);
    select_all_on_focus(*html_edit);
    grid->addWidget(html_edit, 3, 1, 1, 4);
    name_label = new QLabel(&q);
    name_label->setObjectName(QStringLiteral("velmorColorNameLabel"));
    name_label->setTextFormat(Qt::PlainText);
    name_label->setWordWrap(true);
    // The width of the text is ignored, so a long name wraps instead of widening the picker.
    name_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(name_label, 4, 0, 1, 5);
    field_row->addLayout(grid);
    field_row->addStretch();

    field_widgets = {plane, hue_slider};

    // Wraps a handler so that it runs only for edits by the user. Using q as the context object
    // matters too: the destructor finds and cuts these connections by it.
    const auto connect_spin = [this](QSpinBox* spin, auto handler) {
        QObject::connect(spin, &QSpinBox::valueChanged, &q, [this, handler](int v) {
            if (!updating) {
                handler(v);
            }
        });
    };
    // Writes hue_ directly instead of calling set_hue, which could send the value to the
    // background handler. A typed hue is meant for the picker's own colour.
    connect_spin(hue_spin, [this](int v) {
        hue_ = std::clamp(v, 0, 359);
        apply_hsv_color();
    });
    // The percent field is coarser than the stored channel, so saturation_ takes a rounded value
    // only when the user edits this field: 50 stores 128.
    connect_spin(saturation_spin, [this](int v) {
        saturation_ = channel_of_percent(v);
        apply_hsv_color();
    });
    connect_spin(value_spin, [this](int v) {
        value_ = channel_of_percent(v);
        apply_hsv_color();
    });
    // The RGB fields replace one component of the current colour and let set_color work out the
    // HSV values again.
    connect_spin(red_spin, [this](int v) {
        QColor c = current_color;
        c.setRed(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    connect_spin(green_spin, [this](int v) {
        QColor c = current_color;
        c.setGreen(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    connect_spin(blue_spin, [this](int v) {
        QColor c = current_color;
        c.setBlue(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    for (int k = 0; k < 4; ++k) {
        connect_spin(cmyk_spins[k], [this, k](int v) { set_cmyk_channel(k, v); });
    }
    // Waits for Return or for the field to lose focus, so half-typed text is never parsed or
    // replaced.
    QObject::connect(html_edit, &QLineEdit::editingFinished, &q, [this] {
        if (!updating) {
            set_html_color();
        }
    });
    QObject::connect(gamut_button, &QPushButton::clicked, &q, [this] {
        if (proof_color.isValid()) {
            set_color(proof_color, ColorChangeNotification::Notify);
        }
    });
}

// Expects the state and controls to be up to date already. currentColorChanged needs a real
// difference from the previous colour; colorSelected follows even when the colour stayed the same.
void VelmorColorPickerPrivate::emit_change(const QColor& previous) {
    if (current_color != previous) {
        emit q.currentColorChanged(current_color);
    }
    emit q.colorSelected(current_color);
}

// Entry for colours given as RGB, CMYK or text. An invalid colour changes nothing, and alpha is
// dropped.
void VelmorColorPickerPrivate::set_color(const QColor& color, ColorChangeNotification notification) {
    if (!color.isValid()) {
        return;
    }
    const QColor rgb = opaque_rgb(color);
    int h = 0;
    int s = 0;
    int v = 0;
    rgb.getHsv(&h, &s, &v);
    // getHsv reports hue -1 for greys. The old hue is kept then, so going from hue 200 to grey 128
    // leaves the slider at 200 with saturation 0 and value 128.
    if (h != -1) {
        hue_ = std::min(h, 359);
    }
    saturation_ = std::clamp(s, 0, 255);
    value_ = std::clamp(v, 0, 255);
    const QColor previous = current_color;
    current_color = rgb;
    sync_controls();
    if (notification == ColorChangeNotification::Notify) {
        emit_change(previous);
    }
}

// Here the HSV fields lead and are not read back from the RGB result. With hue 120, saturation 255
// and value 0 the colour is black, yet hue and saturation survive, so raising the value brings
// green back.
void VelmorColorPickerPrivate::apply_hsv_color() {
    const QColor previous = current_color;
    current_color = QColor::fromHsv(std::clamp(hue_, 0, 359), std::clamp(saturation_, 0, 255),
                                    std::clamp(value_, 0, 255), 255)
                        .toRgb();
    sync_controls();
    emit_change(previous);
}

void VelmorColorPickerPrivate::set_hue(int hue) {
    hue = std::clamp(hue, 0, 359);
    // A background pick from the slider reports the pure hue, e.g. 240 gives (0, 0, 255), and
    // leaves hue_ untouched. The handler is tested again because it can be replaced during a drag.
    if (pick_to_background) {
        if (background_pick) {
            background_pick(QColor::fromHsv(hue, 255, 255).toRgb());
        }
        return;
    }
    hue_ = hue;
    apply_hsv_color();
}

// Rewrites the controls from the stored state and emits none of the picker's own signals; callers
// do that afterwards.
void VelmorColorPickerPrivate::sync_controls() {
    updating = true;
    // Without blocked signals, writing a rounded percent could feed back into the state: a
    // saturation of 127 shows as 50 and would return as 128.
    const QSignalBlocker blockers[] = {QSignalBlocker(hue_spin),   QSignalBlocker(saturation_spin),
                                       QSignalBlocker(value_spin), QSignalBlocker(red_spin),
                                       QSignalBlocker(green_spin), QSignalBlocker(blue_spin),
                                       QSignalBlocker(html_edit)};
    std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    bool recompute = current_color != cmyk_color;
    // Compares the objects, not their contents: a different working space object renews the
    // tooltips and forces the inks to be converted again, even for an unchanged colour.
    if (space != cmyk_space) {
        cmyk_space = space;
        const QString description = space != nullptr && space->has_profile() && !space->profile_description().empty()
                                        ? QString::fromStdString(space->profile_description())
                                        : VelmorColorPicker::tr("no profile (approximate)");
        for (QSpinBox* spin : cmyk_spins) {
            spin->setToolTip(
                VelmorColorPicker::tr("Ink percentages in the working CMYK space: %1. Choose the profile in Preferences.")
                    .arg(description));
        }
        recompute = true;
    }
    if (recompute && cmyk_space != nullptr) {
        const CmykPercent inks = cmyk_space->cmyk_from_rgb(rgb_of(current_color));
        const double values[] = {inks.cyan, inks.magenta, inks.yellow, inks.black};
        for (int k = 0; k < 4; ++k) {
            cmyk_values[k] = static_cast<int>(std::lround(values[k]));
        }
        cmyk_color = current_color;
    }
    for (int k = 0; k < 4; ++k) {
        const QSignalBlocker blocker(cmyk_spins[k]);
        cmyk_spins[k]->setValue(cmyk_values[k]);
    }
    // Must follow the cmyk_space update above, because the warning's tooltip names that space's
    // profile.
    refresh_gamut_warning();
    hue_spin->setValue(hue_);
    saturation_spin->setValue(percent_of_channel(saturation_));
    value_spin->setValue(percent_of_channel(value_));
    red_spin->setValue(current_color.red());
    green_spin->setValue(current_color.green());
    blue_spin->setValue(current_color.blue());
    html_edit->setText(current_color.name(QColor::HexRgb).toUpper());
    refresh_color_name();
    set_themed_style(*preview, QStringLiteral("QFrame { background: rgb(%1, %2, %3); border: 1px solid @swatch_border; }")
                                   .arg(current_color.red())
                                   .arg(current_color.green())
                                   .arg(current_color.blue()));
    // The plane and slider are given no values here; they are only asked to repaint from their HSV
    // source.
    for (QWidget* widget : field_widgets) {
        widget->update();
    }
    updating = false;
}

// Changes one ink and converts all four together, starting from the whole percents on show. A
// channel outside 0..3 is ignored.
void VelmorColorPickerPrivate::set_cmyk_channel(int channel, int value) {
    if (channel < 0 || channel > 3) {
        return;
    }
    cmyk_values[channel] = std::clamp(value, 0, 100);
    if (cmyk_space == nullptr) {
        cmyk_space = working_cmyk_space();
    }
    const RgbColor rgb = cmyk_space->rgb_from_cmyk(
        {static_cast<double>(cmyk_values[0]), static_cast<double>(cmyk_values[1]),
         static_cast<double>(cmyk_values[2]), static_cast<double>(cmyk_values[3])});
    const QColor color(rgb.r, rgb.g, rgb.b);
    // Stored first, so that the fields keep the typed inks instead of the rounded RGB's.
    cmyk_color = color;
    set_color(color, ColorChangeNotification::Notify);
}

void VelmorColorPickerPrivate::set_html_color() {
    const QColor parsed = parse_panel_color(html_edit->text());
    if (parsed.isValid()) {
        set_color(parsed, ColorChangeNotification::Notify);
    } else {
        // Unreadable text is replaced by the hex of the current colour, and no signal is sent.
        sync_controls();
    }
}

// Shows the button, painted in the printed colour, when a proof transform exists and the current
// colour is outside its gamut. Otherwise the button hides and proof_color becomes invalid.
void VelmorColorPickerPrivate::refresh_gamut_warning() {
    const std::shared_ptr<const CmykProofTransform> proof = cmyk_gamut_check();
    if (proof != nullptr && proof->out_of_gamut(rgb_of(current_color))) {
        const RgbColor printed = proof->printed(rgb_of(current_color));
        proof_color = QColor(printed.r, printed.g, printed.b);
        set_themed_style(*gamut_button,
                         QStringLiteral("QPushButton#velmorColorGamutWarningButton { background: rgb(%1, %2, %3); "
                                        "border: 1px solid @warning_banner_border; border-radius: 3px; padding: 0; }")
                             .arg(printed.r)
                             .arg(printed.g)
                             .arg(printed.b));
        const QString description =
            cmyk_space != nullptr ? QString::fromStdString(cmyk_space->profile_description()) : QString();
        gamut_button->setToolTip(
            VelmorColorPicker::tr("This color is outside the gamut of %1 and prints as the color shown here. "
                                  "Click to use it.")
                .arg(description));
        gamut_button->show();
        return;
    }
    proof_color = QColor();
    gamut_button->hide();
}

void VelmorColorPickerPrivate::refresh_color_name() {
    // Palette entry names come with the picker's palettes; without them no colour is named.
    name_label->clear();
}

// Returns false to refuse the pick. The right button needs a background handler; Alt with the left
// button falls back to the picker's own colour when there is none.
bool VelmorColorPickerPrivate::begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    bool to_background = false;
    if (button == Qt::RightButton) {
        if (!background_pick) {
            return false;
        }
        to_background = true;
    } else if (button == Qt::LeftButton) {
        to_background = modifiers.testFlag(Qt::AltModifier) && background_pick;
    } else {
        return false;
    }
    pick_to_background = to_background;
    // A second button pressed during a drag may switch the target, but doesn't announce another
    // start.
    if (!drag_active) {
        drag_active = true;
        emit q.color_drag_started();
    }
    return true;
}

// May be called without a drag, as hideEvent does, and then sends nothing. The flag is cleared
// before the signal, so a slot already sees color_drag_active() as false.
void VelmorColorPickerPrivate::end_field_pick() {
    pick_to_background = false;
    if (drag_active) {
        drag_active = false;
        emit q.color_drag_finished();
    }
}

void VelmorColorPickerPrivate::set_saturation_value_from_point(const QPoint& point, const QSize& size) {
    const int s = plane_saturation_at(point.x(), size.width());
    const int v = plane_value_at(point.y(), size.height());
    // A background pick combines the point with the picker's current hue and leaves its saturation
    // and value unchanged.
    if (pick_to_background) {
        if (background_pick) {
            background_pick(QColor::fromHsv(std::clamp(hue_, 0, 359), s, v, 255).toRgb());
        }
        return;
    }
    saturation_ = s;
    value_ = v;
    apply_hsv_color();
}

void VelmorColorPickerPrivate::set_hue_from_point(const QPoint& point, const QSize& size) {
    set_hue(slider_hue_at(point.y(), size.height()));
}

VelmorColorPicker::VelmorColorPicker(const QColor& initial, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<VelmorColorPickerPrivate>(*this)) {
    setObjectName(QStringLiteral("velmorAdvancedColorPicker"));
    d_->build_ui();
    if (initial.isValid()) {
        d_->set_color(opaque_rgb(initial), ColorChangeNotification::Silent);
    }
}

VelmorColorPicker::~VelmorColorPicker() {
    // Children outlive the private part by a moment; none may call into it then.
    for (QObject* child : findChildren<QObject*>()) {
        // d_ is destroyed before the QWidget base deletes the children. A late signal, such as the
        // HTML field finishing on focus loss, would otherwise reach handlers that use the private
        // object.
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

QColor VelmorColorPicker::currentColor() const { return d_->current_color; }

// Sends colorSelected even for the colour already set, so a slot on that signal must not call this
// unconditionally, or it would recurse.
void VelmorColorPicker::setCurrentColor(const QColor& color) {
    if (color.isValid()) {
        d_->set_color(opaque_rgb(color), ColorChangeNotification::Notify);
    }
}

void VelmorColorPicker::focus_hex_field() {
    d_->html_edit->setFocus(Qt::OtherFocusReason);
    d_->html_edit->selectAll();
}

// An empty function turns background picking off.
void VelmorColorPicker::set_background_pick_handler(std::function<void(const QColor&)> handler) {
    d_->background_pick = std::move(handler);
}

bool VelmorColorPicker::color_drag_active() const { return d_->drag_active; }

void VelmorColorPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Queued until control returns to the event loop, so the hex field takes the focus after the
    // current show handling. With this as context, the call is dropped if the picker is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { focus_hex_field(); });
}

void VelmorColorPicker::hideEvent(QHideEvent* event) {
    // The mouse release may not arrive once the widget is hidden, so an open drag is closed here
    // and its listeners still get color_drag_finished.
    d_->end_field_pick();
    QWidget::hideEvent(event);
}

}  // namespace velmor::ui
