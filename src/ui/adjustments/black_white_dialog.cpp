/*
 * Builds the Black & White dialog around a shared BlackWhiteState: the tint lives in that state,
 * the six weights live in the spin boxes, and current_settings joins them into one record. A
 * change goes from a control into the state or a spin box, then refresh_from_settings updates the
 * chips, the Custom thumbnail and the checked tile; tint and preset changes also call preview_now.
 * Presets enter through load_weights, which holds back the tile selection until weights and tint
 * are both in place. The lambdas share ownership of the state, so it lives as long as their
 * connections. The thumbnail functions work on plain 8-bit RGB images and need no dialog.
 */
#include "ui/adjustments/black_white_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/adjust/black_white_gradient_map.h"
#include "core/model/sample_access.h"
#include "formats/presets/black_white_preset.h"
#include "ui/adjustments/adjustment_preset_buttons.h"
#include "ui/adjustments/user_adjustment_presets.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// The free functions here have no tr() of their own, so their texts are looked up in the "QObject"
// context.
QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// Index i means the same color here, in kWords, in the row labels and in the weights, so the order
// must change in all of them together.
constexpr std::array<RgbColor, 6> kBlackWhiteSliderHues{{
    {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}}};
// Left untranslated because the words also form object names; the tooltips translate them when
// they are used.
constexpr std::array<const char*, 6> kWords{"Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas"};
// Keeps the tile ids of user presets apart from the built-in ids, which share one id field.
const QString kUserPrefix = QStringLiteral("user:");

QColor opaque(RgbColor c) { return QColor(c.r, c.g, c.b); }
QPen hairline(const QColor& color) { return QPen(QBrush(color), 1.0); }

// Shows a pure hue in its left half and the gray it turns into in its right half.
class BlackWhiteHueChip : public QWidget {
public:
    BlackWhiteHueChip(QWidget* parent, RgbColor color) : QWidget(parent), hue_color(color) {}
    ~BlackWhiteHueChip() override = default;

    // Repaints only on a real change, since refresh_from_settings calls this for each chip on
    // every edit.
    void set_gray(const QColor& value) {
        if (value != gray) {
            gray = value;
            update();
        }
    }

    RgbColor hue_color;
    QColor gray{128, 128, 128};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The half-pixel inset puts the one-pixel border on whole pixels: a width of 34 gives
        // edges at 0.5 and 33.5.
        const QRectF r(0.5, 0.5, width() - 1.0, height() - 1.0);
        QPainterPath path;
        path.addRoundedRect(r, 4.0, 4.0);
        painter.save();
        painter.setClipPath(path);
        painter.fillRect(QRectF(r.left(), r.top(), r.width() / 2.0, r.height()), opaque(hue_color));
        painter.fillRect(QRectF(r.left() + r.width() / 2.0, r.top(), r.width() / 2.0, r.height()), gray);
        // Drops the clip before the border is drawn; with the clip still set, the outer half of
        // the line would be cut off.
        painter.restore();
        painter.setPen(hairline(theme().field_inset_border));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
};

// Prints a share as a percentage of the whole but draws its bar relative to the largest share.
// With a share of 0.2 and a largest of 0.5 the text says 20% and the bar fills 40% of the track.
class BlackWhiteInfluenceMeter : public QWidget {
public:
    BlackWhiteInfluenceMeter(QWidget* parent, RgbColor color, double share, double largest)
        : QWidget(parent), hue_color(color), fraction(share), largest_fraction(largest) {}
    ~BlackWhiteInfluenceMeter() override = default;

    RgbColor hue_color;
    double fraction;
    double largest_fraction;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const int w = width();
        const int h = height();
        painter.setPen(theme().text_secondary);
        painter.drawText(QRect(w - 34, 0, 34, h), Qt::AlignRight | Qt::AlignVCenter,
                         tr_q("%1%").arg(static_cast<long>(std::lround(fraction * 100.0))));
        // At a width of 84 the track is 44 wide and ends at 45.5, which leaves a gap before the
        // text that starts at 50.
        const QRectF track(1.5, h / 2.0 - 3.0, w - 40.0, 6.0);
        painter.setPen(hairline(theme().slider_groove_border));
        painter.setBrush(theme().slider_groove_bg);
        painter.drawRoundedRect(track, 3.0, 3.0);
        // Written as a negated comparison so that NaN stops here as well as zero; the groove then
        // stays empty and nothing is divided by zero.
        if (!(largest_fraction > 0.0)) {
            return;
        }
        double q = fraction / largest_fraction;
        if (q < 0.0) {
            return;
        }
        q = std::min(q, 1.0);
        if (!(q > 0.0)) {
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(opaque(hue_color));
        // At least 6 wide so that both rounded ends of radius 3 fit: a ratio of 0.05 on a 44 wide
        // track would be 2.2 and is drawn as 6.
        painter.drawRoundedRect(QRectF(track.left(), track.top(), std::max(q * (w - 40.0), 6.0), 6.0), 3.0, 3.0);
    }
};

// A slider over a color ramp that runs from 0 to its maximum. The setters are silent; only mouse
// and key input calls on_value, so a spin box can set the slider without an echo.
class BlackWhiteRampSlider : public QWidget {
public:
    enum class Ramp : int { Hue = 0, Saturation = 1 };

    BlackWhiteRampSlider(QWidget* parent, Ramp kind, int max) : QWidget(parent), ramp(kind), maximum(max) {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumWidth(120);
        setFixedHeight(20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    ~BlackWhiteRampSlider() override = default;

    // Clamping against max(maximum, 0) keeps the bounds in order even for a negative maximum,
    // which std::clamp requires.
    void set_value(int v) {
        v = std::clamp(v, 0, std::max(maximum, 0));
        if (v != value) {
            value = v;
            update();
        }
    }
    // Only the Saturation ramp paints with this hue; the Hue ramp runs through all hues itself.
    void set_hue(int h) {
        if (h != hue) {
            hue = h;
            update();
        }
    }

    Ramp ramp;
    std::int32_t maximum;
    std::int32_t value = 0;
    std::int32_t hue = 0;
    std::function<void(int)> on_value;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        take_position(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Ignores moves made with another button held, so only a left drag changes the value.
        if ((event->buttons() & Qt::LeftButton) == 0) {
            return;
        }
        take_position(event->position().x());
    }
    void keyPressEvent(QKeyEvent* event) override {
        int step = 0;
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Down:
                step = -1;
                break;
            case Qt::Key_Right:
            case Qt::Key_Up:
                step = 1;
                break;
            case Qt::Key_PageUp:
                step = 10;
                break;
            case Qt::Key_PageDown:
                step = -10;
                break;
            default:
                // The base class ignores the event, which lets the dialog handle keys such as
                // Escape.
                QWidget::keyPressEvent(event);
                return;
        }
        // Steps stop at the ends and don't wrap: Page Up at hue 355 asks for 365 and gets 359.
        // on_value runs even when the value stayed the same.
        set_value(value + step);
        if (on_value) {
            on_value(value);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!isEnabled()) {
            painter.setOpacity(0.35);
        }
        const double gw = groove_width();
        QLinearGradient gradient(5.5, 4.5, 5.5 + gw, 4.5);
        if (ramp == Ramp::Hue) {
            // Seven stops, 60 degrees apart; i % 6 turns the last one back into hue 0, so both
            // ends of the ramp have the same color.
            for (int i = 0; i <= 6; ++i) {
                gradient.setColorAt(i / 6.0, opaque(black_white_tint_color((i % 6) * 60, 100)));
            }
        } else {
            gradient.setColorAt(0.0, opaque(black_white_tint_color(hue, 0)));
            gradient.setColorAt(1.0, opaque(black_white_tint_color(hue, 100)));
        }
        painter.setPen(hairline(theme().slider_groove_border));
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(5.5, 4.5, gw, height() - 9.0), 3.0, 3.0);
        // Puts the middle of the 8 wide handle on the value. At a width of 120 the groove is 109,
        // so hue 180 of 359 gives 54.65 + 5.5 - 4 = 56.15. The lower bound of 1 avoids a division
        // by zero.
        const double x = value * gw / std::max(maximum, 1) + 5.5 - 4.0;
        painter.setPen(hairline(hasFocus() ? theme().accent : theme().slider_handle_border));
        painter.setBrush(theme().slider_handle_bg);
        painter.drawRoundedRect(QRectF(x, 1.5, 8.0, height() - 3.0), 2.0, 2.0);
    }

private:
    // Leaves 5.5 free on either side, and never drops below 1 because take_position divides by it.
    [[nodiscard]] double groove_width() const { return std::max(width() - 11.0, 1.0); }
    // The inverse of the mapping in paintEvent: at a width of 120, x = 60 gives 54.5 / 109 = 0.5,
    // which is 50 on a maximum of 100. Positions outside the groove count as its ends.
    void take_position(double x) {
        const double t = std::clamp((x - 5.5) / groove_width(), 0.0, 1.0);
        set_value(static_cast<int>(std::lround(t * maximum)));
        if (on_value) {
            on_value(value);
        }
    }
};

// A checkable button with a thumbnail in a 64 by 48 area above a wrapped label. Its id is empty
// for Custom, a built-in preset's id, or the user prefix followed by a name.
class BlackWhitePresetTile : public QAbstractButton {
public:
    BlackWhitePresetTile(const QString& id, const QString& label, QSize size, QWidget* parent)
        : QAbstractButton(parent), preset_id(id), tile_size(size) {
        setText(label);
        setToolTip(label);
        setAccessibleName(label);
        setCheckable(true);
        setFixedSize(size);
        setFocusPolicy(Qt::StrongFocus);
        setProperty("velmor.presetId", QVariant(id));
    }
    ~BlackWhitePresetTile() override = default;

    void set_thumbnail(QImage image) {
        thumbnail = std::move(image);
        update();
    }

    [[nodiscard]] QSize sizeHint() const override { return tile_size; }
    // The text loses 4 on each side. The added 60 is the space around it: 56 above, where the
    // thumbnail sits, and 4 below. The huge height leaves the wrapping to the width alone.
    [[nodiscard]] int heightForWidth(int tw) const override {
        return fontMetrics()
                   .boundingRect(QRect(0, 0, tw - 8, 100000), Qt::AlignHCenter | Qt::TextWordWrap, text())
                   .height() +
               60;
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

    QString preset_id;
    QSize tile_size;
    QImage thumbnail;

protected:
    // Hover is read from underMouse() while painting, so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const int w = width();
        const int h = height();
        const QRectF r(0.5, 0.5, w - 1.0, h - 1.0);
        // The selection look wins over hover and focus, which are drawn only on an unchecked tile.
        if (isChecked()) {
            painter.setPen(hairline(theme().list_selection_border));
            painter.setBrush(theme().list_selection_bg);
            painter.drawRoundedRect(r, 4.0, 4.0);
        } else if (underMouse() || hasFocus()) {
            painter.setPen(hasFocus() ? hairline(theme().accent) : QPen(Qt::NoPen));
            painter.setBrush(theme().button_hover_bg);
            painter.drawRoundedRect(r, 4.0, 4.0);
        }
        if (!thumbnail.isNull()) {
            // Centers the image in the 64 by 48 area and that area in the tile: a 48 by 48 image
            // in a tile 100 wide lands at x = 8 + 18 = 26, y = 4.
            painter.drawImage(QPoint((64 - thumbnail.width()) / 2 + (w - 64) / 2, (48 - thumbnail.height()) / 2 + 4),
                              thumbnail);
        }
        painter.setPen(isChecked() ? theme().list_selection_text : theme().text_primary);
        painter.drawText(QRect(4, 56, w - 8, h - 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }
};

// What the dialog's lambdas share. The widget pointers don't own anything, since the widgets
// belong to their Qt parents. tiles holds every tile with Custom first; user_tiles holds the
// user's tiles again, in the same order as user_presets.
struct BlackWhiteState {
    // Its tint and tint color are kept current while the dialog is open; its weights are the
    // starting ones, so read the present weights through current_settings.
    BlackWhiteAdjustment state;
    QImage source_thumbnail;
    std::array<double, 6> influence{};
    // Stays false without a usable source image, and the rows are then built without meters.
    bool has_influence = false;
    std::vector<BlackWhiteHueChip*> chips;
    // True while load_weights is filling the spin boxes, when the settings are a mix of old and
    // new.
    bool applying_preset = false;

    std::vector<BlackWhitePresetTile*> tiles;
    std::vector<BlackWhitePresetTile*> user_tiles;
    std::vector<std::pair<QString, BlackWhiteAdjustment>> user_presets;
    AdjustmentPresetButtons* preset_buttons = nullptr;
};

// Starts from the stored tint and replaces the weights with the spin box values; the result is
// clamped again before anyone sees it.
BlackWhiteAdjustment current_settings(const BlackWhiteState& s, const RowSpinBoxes& spins) {
    BlackWhiteAdjustment cur = s.state;
    for (std::size_t i = 0; i < spins.size() && i < cur.weights.size(); ++i) {
        cur.weights[i] = spins[i]->value();
    }
    return clamp_black_white(cur);
}

// Two untinted records are equal even when their tint colors differ, because the color has no
// effect without the tint.
bool same_record(const BlackWhiteAdjustment& a, const BlackWhiteAdjustment& b) {
    return a.weights == b.weights && a.tint == b.tint && (!a.tint || a.tint_color == b.tint_color);
}

// Gives the bare name without the prefix. The button group is exclusive, so at most one tile can
// match.
std::optional<QString> checked_user_preset(const BlackWhiteState& s) {
    for (const BlackWhitePresetTile* tile : s.tiles) {
        if (tile->isChecked() && tile->preset_id.startsWith(kUserPrefix, Qt::CaseSensitive)) {
            return tile->preset_id.mid(kUserPrefix.size());
        }
    }
    return std::nullopt;
}

// Checks the tile that fits the settings. A user tile that is checked and still equal stays, then
// a built-in match is tried, then the first equal user preset. So when presets A and B hold the
// same values, a click on B is not moved to A.
void sync_preset_selection(BlackWhiteState& s, const BlackWhiteAdjustment& cur) {
    const auto builtin_key = [&cur]() -> QString {
        const BlackWhitePreset* match = matching_black_white_preset(cur);
        return match != nullptr ? QString::fromLatin1(match->id.data(), static_cast<qsizetype>(match->id.size()))
                                : QString();
    };
    // Left empty when nothing matches, and the empty string is the id of the Custom tile.
    QString key;
    if (s.user_presets.empty()) {
        key = builtin_key();
    } else {
        const std::optional<QString> kept = checked_user_preset(s);
        bool kept_equal = false;
        std::optional<QString> first;
        for (const auto& [name, record] : s.user_presets) {
            if (same_record(record, cur)) {
                kept_equal = kept_equal || (kept && *kept == name);
                if (!first) {
                    first = name;
                }
            }
        }
        if (kept_equal) {
            key = kUserPrefix + *kept;
        } else if (const QString b = builtin_key(); !b.isEmpty()) {
            key = b;
        } else if (first) {
            key = kUserPrefix + *first;
        }
    }
    for (BlackWhitePresetTile* tile : s.tiles) {
        if (tile->preset_id == key) {
            // setChecked emits no clicked signal, so selecting a tile here doesn't load its preset
            // again. The exclusive group unchecks the previous tile.
            tile->setChecked(true);
            return;
        }
    }
}

}  // namespace

// Gives an RGB888 image of at most 64 by 48. With no source, an empty one or fewer than three
// channels it is a color chart instead, so the presets still have colors to show their effect on.
QImage black_white_source_thumbnail(const PixelBuffer* source) {
    if (source == nullptr || source->width() <= 0 || source->height() <= 0 || source->format().channel_count <= 2) {
        QImage chart(64, 48, QImage::Format_RGB888);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Hue runs from left to right, and brightness falls from 1 in the top row to 1 -
                // 0.65 = 0.35 in the bottom row.
                chart.setPixelColor(x, y, QColor::fromHsvF(x / 64.0f, 0.85f, 1.0f - 0.65f * y / 47.0f));
            }
        }
        return chart;
    }
    const int width = source->width();
    const int height = source->height();
    // The smaller ratio keeps the proportions: 1000 by 100 scales by 0.064 to 64 by 6. Small
    // sources are enlarged, so 16 by 16 becomes 48 by 48. The lower clamp keeps a very thin image
    // at least one pixel high or wide.
    const double scale = std::min(64.0 / width, 48.0 / height);
    const int tw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, 64);
    const int th = std::clamp(static_cast<int>(std::lround(height * scale)), 1, 48);
    QImage thumbnail(tw, th, QImage::Format_RGB888);
    for (int y = 0; y < th; ++y) {
        // Takes the source pixel at the middle of each thumbnail cell: with 100 rows shown in 48,
        // row 0 reads 100 * 0.5 / 48 = 1.04, so row 1.
        const int sy = std::clamp(static_cast<int>(height * (y + 0.5) / th), 0, height - 1);
        uchar* row = thumbnail.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            const int sx = std::clamp(static_cast<int>(width * (x + 0.5) / tw), 0, width - 1);
            const std::array<std::uint8_t, 4> p = display_rgba8_at(*source, sx, sy);
            for (int c = 0; c < 3; ++c) {
                // Lays the pixel over white by its alpha, rounded: black at alpha 128 gives (127 *
                // 255 + 127) / 255 = 127, and a fully transparent pixel gives 255.
                row[x * 3 + c] = static_cast<uchar>((p[c] * p[3] + (255 - p[3]) * 255 + 127) / 255);
            }
        }
    }
    return thumbnail;
}

// Needs an RGB888 source, as it steps three bytes per pixel, and returns an image of the same
// size. Going through scanLine for each row respects the padding at the end of rows.
QImage black_white_thumbnail(const QImage& source, const BlackWhiteAdjustment& settings) {
    QImage result(source.size(), QImage::Format_RGB888);
    for (int y = 0; y < source.height(); ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const std::array<double, 3> v =
                black_white_transfer(settings, in[x * 3], in[x * 3 + 1], in[x * 3 + 2], BitDepth::u8);
            for (int c = 0; c < 3; ++c) {
                // Rounded and limited before the narrowing, because a value of 256 cast straight
                // to a byte would become 0.
                out[x * 3 + c] = static_cast<uchar>(std::clamp<long>(std::lround(v[static_cast<std::size_t>(c)]), 0, 255));
            }
        }
    }
    return result;
}

// Prepares the state and the six rows, then hands the shared settings dialog two callbacks: one
// that reads a record from the spin boxes and one that adds the controls special to this
// adjustment.
std::optional<BlackWhiteAdjustment> request_black_white_settings(
    QWidget* parent, const AdjustmentPreview<BlackWhiteAdjustment>& on_preview, BlackWhiteAdjustment initial,
    const PixelBuffer* source) {
    const auto shared = std::make_shared<BlackWhiteState>();
    // Clamped first, so the rows start from weights in range and the thumbnails and tint controls
    // from a valid record.
    shared->state = clamp_black_white(initial);
    shared->source_thumbnail = black_white_source_thumbnail(source);
    if (source != nullptr && source->width() > 0 && source->height() > 0) {
        shared->influence = black_white_weight_influence(*source, 40000);
        shared->has_influence = true;
    }
    std::vector<SliderRowSetup> rows;
    const std::array<const char*, 6> labels{"Reds:", "Yellows:", "Greens:", "Cyans:", "Blues:", "Magentas:"};
    for (std::size_t i = 0; i < 6; ++i) {
        // The rows go in weight order, because the spin boxes are later matched to weights by
        // index.
        rows.push_back({tr_q(labels[i]), QStringLiteral("blackWhite") + QLatin1String(kWords[i]), -200, 300,
                        shared->state.weights[i], QStringLiteral(" %"), false});
    }
    const std::function<BlackWhiteAdjustment(const RowSpinBoxes&)> read_settings =
        [shared](const RowSpinBoxes& spins) { return current_settings(*shared, spins); };

    // Adds chips, meters, tint rows and the preset strip to the dialog. Lambdas that outlive this
    // call capture the spin boxes and widgets by value; a reference to a local here would dangle
    // once it returns.
    const auto build_extra = [shared](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                                      const std::function<void()>& preview_now) {
        BlackWhiteState& s = *shared;
        double largest = 0.0;
        // The largest share is the full length of a meter, so it must be known before the first
        // meter is made.
        for (const double share : s.influence) {
            largest = std::max(largest, share);
        }
        for (std::size_t i = 0; i < spins.size() && i < 6; ++i) {
            QWidget* container = spins[i]->parentWidget();
            auto* row_layout = container != nullptr ? qobject_cast<QHBoxLayout*>(container->layout()) : nullptr;
            // A row without a horizontal layout is left as it is, with neither chip nor meter.
            if (row_layout == nullptr) {
                continue;
            }
            const QString word = QLatin1String(kWords[i]);
            auto* chip = new BlackWhiteHueChip(container, kBlackWhiteSliderHues[i]);
            chip->setFixedSize(34, 18);
            chip->setObjectName(QStringLiteral("blackWhite") + word + QStringLiteral("Chip"));
            chip->setToolTip(tr_q("%1 and the gray they become").arg(tr_q(kWords[i])));
            // Index 0 puts the chip before the row's own widgets, while the meter is appended
            // after them.
            row_layout->insertWidget(0, chip);
            s.chips.push_back(chip);
            if (s.has_influence) {
                auto* meter = new BlackWhiteInfluenceMeter(container, kBlackWhiteSliderHues[i], s.influence[i], largest);
                meter->setFixedSize(84, 18);
                meter->setObjectName(QStringLiteral("blackWhite") + word + QStringLiteral("Influence"));
                const QString tip = tr_q("The bar shows how much of this image the slider acts on: %1% of its color")
                                        .arg(static_cast<long>(std::lround(s.influence[i] * 100.0)));
                meter->setToolTip(tip);
                meter->setAccessibleName(tip);
                row_layout->addWidget(meter);
            }
        }

        auto* tint_row = new QWidget(&dialog);
        auto* tint_layout = new QHBoxLayout(tint_row);
        tint_layout->setContentsMargins(0, 0, 0, 0);
        auto* tint_check = new QCheckBox(tr_q("Tint"), tint_row);
        tint_check->setObjectName(QStringLiteral("blackWhiteTintCheck"));
        tint_check->setChecked(s.state.tint);
        auto* color_button = new QPushButton(tint_row);
        color_button->setObjectName(QStringLiteral("blackWhiteTintColorButton"));
        color_button->setAccessibleName(tr_q("Tint color"));
        color_button->setAutoDefault(false);
        tint_layout->addWidget(tint_check);
        tint_layout->addWidget(color_button);
        tint_layout->addStretch(1);
        form->addRow(QString(), tint_row);

        // Builds one form row with a slider and a spin box over the same range. The form's field
        // is the container and not the spin box, which matters when the row's label is looked up.
        const auto add_ramp_row = [&](const QString& label, const QString& accessible,
                                      BlackWhiteRampSlider::Ramp ramp, int maximum, const QString& name,
                                      const QString& suffix) {
            auto* container = new QWidget(&dialog);
            auto* layout = new QHBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* slider = new BlackWhiteRampSlider(container, ramp, maximum);
            slider->setObjectName(name + QStringLiteral("Slider"));
            slider->setAccessibleName(accessible);
            auto* spin = new QSpinBox(container);
            spin->setObjectName(name + QStringLiteral("Spin"));
            spin->setRange(0, maximum);
            spin->setSuffix(suffix);
            spin->setAccessibleName(accessible);
            configure_dialog_spinbox(spin, 92);
            layout->addWidget(slider, 1);
            layout->addWidget(spin, 0);
            form->addRow(label, container);
            return std::pair{slider, spin};
        };
        // Plain variables, not structured bindings: lambdas below capture them.
        const auto hue_row = add_ramp_row(tr_q("Hue:"), tr_q("Hue"), BlackWhiteRampSlider::Ramp::Hue, 359,
                                          QStringLiteral("blackWhiteTintHue"), QString(QChar(0x00B0)));
        const auto hue_slider = hue_row.first;
        const auto hue_spin = hue_row.second;
        const auto saturation_row =
            add_ramp_row(tr_q("Saturation:"), tr_q("Saturation"), BlackWhiteRampSlider::Ramp::Saturation, 100,
                         QStringLiteral("blackWhiteTintSaturation"), QStringLiteral(" %"));
        const auto saturation_slider = saturation_row.first;
        const auto saturation_spin = saturation_row.second;

        // Reads the color from the state when called, so the state has to be updated first.
        const auto style_button = [shared, color_button] {
            set_themed_style(*color_button, color_button_style(opaque(shared->state.tint_color)));
        };
        // Carries the state to the tint controls, the opposite direction to apply_tint_from_spins.
        // Call it after changing the tint or its color in the state.
        const auto sync_tint_controls = [shared, tint_check, color_button, hue_slider, hue_spin, saturation_slider,
                                         saturation_spin, form, style_button] {
            BlackWhiteState& st = *shared;
            // Without the blockers, setting the spin boxes would run apply_tint_from_spins, which
            // would replace the exact color in the state with one rebuilt from whole hue and
            // saturation numbers.
            const QSignalBlocker b1(tint_check);
            const QSignalBlocker b2(hue_spin);
            const QSignalBlocker b3(saturation_spin);
            tint_check->setChecked(st.state.tint);
            const bool on = st.state.tint;
            // The labels are found through each spin box's parent, the container that was given to
            // the form; a missing label is skipped.
            for (QWidget* w : std::initializer_list<QWidget*>{color_button, hue_slider, hue_spin, saturation_slider,
                                                               saturation_spin, form->labelForField(hue_spin->parentWidget()),
                                                               form->labelForField(saturation_spin->parentWidget())}) {
                if (w != nullptr) {
                    w->setEnabled(on);
                }
            }
            // The hue on display goes in with the color, since a gray has no hue of its own.
            const TintHueSaturation hs = black_white_tint_hue_saturation(st.state.tint_color, hue_spin->value());
            hue_spin->setValue(hs.hue);
            saturation_spin->setValue(hs.saturation);
            hue_slider->set_value(hs.hue);
            saturation_slider->set_value(hs.saturation);
            saturation_slider->set_hue(hs.hue);
            style_button();
        };
        sync_tint_controls();

        // The preset strip above the form.
        auto* strip = new QScrollArea(&dialog);
        strip->setObjectName(QStringLiteral("blackWhitePresetStrip"));
        strip->setAccessibleName(tr_q("Black & White presets"));
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the width left for the tiles constant, which the
        // minimum width below counts on.
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        strip->setWidgetResizable(true);
        auto* content = new QWidget(strip);
        content->setObjectName(QStringLiteral("blackWhitePresetContent"));
        auto* content_layout = new QVBoxLayout(content);
        content_layout->setContentsMargins(4, 2, 4, 4);
        content_layout->setSpacing(2);

        // The labels that decide the tile width: Custom and the built-in presets. User preset
        // names take no part in it.
        QStringList tile_labels{tr_q("Custom")};
        for (const BlackWhitePreset& preset : builtin_black_white_presets()) {
            tile_labels.append(tr_q(std::string(preset.name).c_str()));
        }
        // Applies the style to the widget first, so that the metrics belong to the font really
        // used.
        content->ensurePolished();
        const QFontMetrics metrics = content->fontMetrics();
        // A width fits when each label wraps into at most two lines and no single word sticks out
        // over the text area.
        const auto fits = [&](int tw) {
            for (const QString& label : tile_labels) {
                const QRect box =
                    metrics.boundingRect(QRect(0, 0, tw - 8, 100000), Qt::AlignHCenter | Qt::TextWordWrap, label);
                if (box.width() > tw - 8 || box.height() > 2 * metrics.lineSpacing()) {
                    return false;
                }
            }
            return true;
        };
        // Tries 72, 74, 76 and so on, and keeps the first width that fits. If even 398 fails, the
        // tiles are 400 wide.
        int tw = 72;
        while (tw <= 398 && !fits(tw)) {
            tw += 2;
        }
        if (tw > 398) {
            tw = 400;
        }
        // Room for two text lines plus the same 60 around the label that the tile uses in
        // heightForWidth.
        const QSize tile_size(tw, 2 * metrics.lineSpacing() + 60);
        auto* group = new QButtonGroup(&dialog);
        group->setExclusive(true);
        QLabel* neutral_header = nullptr;
        // The caller's counter n places the tile, five to a row, and moves on: n = 6 is row 1,
        // column 1.
        const auto add_tile = [&, shared](const QString& id, const QString& label, QGridLayout* grid, int& n) {
            auto* tile = new BlackWhitePresetTile(id, label, tile_size, content);
            tile->setObjectName(QStringLiteral("blackWhitePreset_") + (id.isEmpty() ? QStringLiteral("custom") : id));
            group->addButton(tile);
            grid->addWidget(tile, n / 5, n % 5);
            shared->tiles.push_back(tile);
            ++n;
        };
        const auto header = [&](const QString& text, const QString& name) {
            auto* label = new QLabel(text, content);
            label->setObjectName(name);
            QFont font = label->font();
            font.setWeight(QFont::Bold);
            label->setFont(font);
            content_layout->addWidget(label);
            return label;
        };
        const auto new_grid = [] {
            auto* grid = new QGridLayout;
            grid->setContentsMargins(0, 0, 0, 4);
            grid->setHorizontalSpacing(2);
            grid->setVerticalSpacing(2);
            // The empty sixth column takes the spare width, so the five tile columns stay together
            // on the left.
            grid->setColumnStretch(5, 1);
            return grid;
        };
        // Neutral comes first and starts with Custom, which makes Custom the front of the tile
        // list; the tooltip and the live thumbnail rely on that.
        for (const bool tinted : {false, true}) {
            QLabel* h = header(tinted ? tr_q("Tinted") : tr_q("Neutral"),
                               tinted ? QStringLiteral("blackWhitePresetTintedHeader")
                                      : QStringLiteral("blackWhitePresetNeutralHeader"));
            if (!tinted) {
                neutral_header = h;
            }
            QGridLayout* grid = new_grid();
            int n = 0;
            if (!tinted) {
                add_tile(QString(), tr_q("Custom"), grid, n);
            }
            for (const BlackWhitePreset& preset : builtin_black_white_presets()) {
                if (preset.tint == tinted) {
                    add_tile(QString::fromLatin1(preset.id.data(), static_cast<qsizetype>(preset.id.size())),
                             tr_q(std::string(preset.name).c_str()), grid, n);
                }
            }
            content_layout->addLayout(grid);
        }
        QLabel* user_header = header(tr_q("My Presets"), QStringLiteral("blackWhitePresetUserHeader"));
        QGridLayout* user_grid = new_grid();
        content_layout->addLayout(user_grid);
        content_layout->addStretch(1);
        s.tiles.front()->setToolTip(tr_q("The current slider settings"));
        strip->setWidget(content);
        // Five tiles side by side without horizontal scrolling. The 18 covers the content's side
        // margins, 4 + 4, and four gaps of 2, which makes 16, with 2 to spare.
        strip->setMinimumWidth(strip->verticalScrollBar()->sizeHint().width() + 2 * strip->frameWidth() + 5 * tw +
                               18);
        // Built-in thumbnails are drawn once, from the settings at opening. Custom matches no
        // preset id and gets its image from refresh_from_settings.
        for (BlackWhitePresetTile* tile : s.tiles) {
            for (const BlackWhitePreset& preset : builtin_black_white_presets()) {
                if (tile->preset_id == QString::fromLatin1(preset.id.data(), static_cast<qsizetype>(preset.id.size()))) {
                    tile->set_thumbnail(black_white_thumbnail(s.source_thumbnail, black_white_with_preset(s.state, preset)));
                }
            }
        }
        auto* preset_row = new QWidget(&dialog);
        preset_row->setObjectName(QStringLiteral("blackWhitePresetRow"));
        auto* preset_row_layout = new QHBoxLayout(preset_row);
        preset_row_layout->setContentsMargins(0, 0, 0, 0);
        preset_row_layout->setSpacing(6);
        preset_row_layout->addWidget(strip, 1);
        if (auto* dialog_layout = qobject_cast<QVBoxLayout*>(dialog.layout())) {
            dialog_layout->insertWidget(0, preset_row);
        }

        // Updates what is shown from the settings in force and changes no setting itself, so it
        // can run from any handler.
        const auto refresh_from_settings = [shared, spins] {
            BlackWhiteState& st = *shared;
            const BlackWhiteAdjustment cur = current_settings(st, spins);
            for (std::size_t i = 0; i < st.chips.size() && i < 6; ++i) {
                const RgbColor c = kBlackWhiteSliderHues[i];
                // Each chip sends its own pure hue through the adjustment, so the red chip shows
                // what 255, 0, 0 becomes.
                const std::array<double, 3> out = black_white_transfer(cur, c.r, c.g, c.b, BitDepth::u8);
                const int g = static_cast<int>(std::clamp(out[0], 0.0, 255.0));
                st.chips[i]->set_gray(QColor(g, g, g));
            }
            if (!st.tiles.empty()) {
                st.tiles.front()->set_thumbnail(black_white_thumbnail(st.source_thumbnail, cur));
            }
            // Skipped during a preset load: a half-loaded mix would match Custom or some other
            // preset and lose which tile was clicked. The Delete button is refreshed last, as it
            // depends on the tile just checked.
            if (!st.applying_preset) {
                sync_preset_selection(st, cur);
                if (st.preset_buttons != nullptr) {
                    st.preset_buttons->refresh();
                }
            }
        };
        // The way in for every preset, built-in or from the user. Each spin box that changes runs
        // refresh_from_settings at once; the flag keeps those runs away from the tiles.
        const auto load_weights = [shared, spins, sync_tint_controls, refresh_from_settings, preview_now](
                                      const std::array<std::int32_t, 6>& weights, bool tint, RgbColor color) {
            BlackWhiteState& st = *shared;
            st.applying_preset = true;
            for (std::size_t i = 0; i < spins.size() && i < 6; ++i) {
                spins[i]->setValue(weights[i]);
            }
            st.state.tint = tint;
            st.state.tint_color = color;
            sync_tint_controls();
            // Cleared before the last refresh, which picks the tile for the complete record. The
            // explicit call is also needed when no weight changed and no spin box sent a signal.
            st.applying_preset = false;
            refresh_from_settings();
            preview_now();
        };
        const auto apply_user_preset = [load_weights](const BlackWhiteAdjustment& record) {
            load_weights(record.weights, record.tint, record.tint_color);
        };
        // Covers the tiles made so far. A click on Custom finds no preset and leaves the settings
        // alone; user tiles are connected where they are made.
        for (BlackWhitePresetTile* tile : s.tiles) {
            QObject::connect(tile, &QAbstractButton::clicked, &dialog, [shared, tile, load_weights] {
                for (const BlackWhitePreset& preset : builtin_black_white_presets()) {
                    if (tile->preset_id ==
                        QString::fromLatin1(preset.id.data(), static_cast<qsizetype>(preset.id.size()))) {
                        const BlackWhiteAdjustment with = black_white_with_preset(shared->state, preset);
                        load_weights(preset.weights, with.tint, with.tint_color);
                        return;
                    }
                }
            });
        }
        // Replaces the user's tiles with those on disk. It runs at opening and from the buttons'
        // hook, not from a tile's own click, so no tile is deleted inside its own signal.
        const auto rebuild_user_tiles = [shared, group, user_grid, user_header, content, tile_size, &dialog,
                                         apply_user_preset] {
            BlackWhiteState& st = *shared;
            for (BlackWhitePresetTile* tile : st.user_tiles) {
                // A tile must leave the group and the tile list before it is deleted, or the next
                // selection pass would touch a dead widget.
                group->removeButton(tile);
                st.tiles.erase(std::remove(st.tiles.begin(), st.tiles.end(), tile), st.tiles.end());
                delete tile;
            }
            st.user_tiles.clear();
            st.user_presets.clear();
            for (const UserAdjustmentPreset& preset : user_adjustment_presets(AdjustmentPresetKind::black_white)) {
                // One try per file, so an unreadable preset costs only itself. Tiles are then made
                // from the loaded records, which keeps both lists on the same index.
                try {
                    st.user_presets.emplace_back(preset.name, blw::read_file(to_filesystem_path(preset.path)));
                } catch (const std::exception&) {
                    // Left out; the others keep their order.
                }
            }
            for (std::size_t n = 0; n < st.user_presets.size(); ++n) {
                const auto& [name, record] = st.user_presets[n];
                auto* tile = new BlackWhitePresetTile(kUserPrefix + name, name, tile_size, content);
                tile->setObjectName(QStringLiteral("blackWhiteUserPreset_") + name);
                tile->set_thumbnail(black_white_thumbnail(st.source_thumbnail, record));
                group->addButton(tile);
                user_grid->addWidget(tile, static_cast<int>(n / 5), static_cast<int>(n % 5));
                st.tiles.push_back(tile);
                st.user_tiles.push_back(tile);
                // The record is copied into the handler because the list it comes from is cleared
                // on the next rebuild.
                QObject::connect(tile, &QAbstractButton::clicked, &dialog,
                                 [apply_user_preset, record = record] { apply_user_preset(record); });
            }
            user_header->setVisible(!st.user_presets.empty());
        };

        for (QSpinBox* spin : spins) {
            // Weight edits only refresh the display here; this handler doesn't call preview_now.
            QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [refresh_from_settings](int) {
                refresh_from_settings();
            });
        }
        QObject::connect(tint_check, &QCheckBox::toggled, &dialog,
                         [shared, sync_tint_controls, refresh_from_settings, preview_now](bool on) {
                             // The state is set first because both calls after it read it.
                             // sync_tint_controls blocks the check box, so this handler isn't
                             // entered again.
                             shared->state.tint = on;
                             sync_tint_controls();
                             refresh_from_settings();
                             preview_now();
                         });
        // Carries hue and saturation from the spin boxes to the sliders and the state. It doesn't
        // go through sync_tint_controls, since the way to an 8-bit color and back could shift the
        // numbers while the user is changing them.
        const auto apply_tint_from_spins = [shared, hue_slider, hue_spin, saturation_slider, saturation_spin,
                                            style_button, refresh_from_settings, preview_now] {
            const int h = hue_spin->value();
            const int sat = saturation_spin->value();
            hue_slider->set_value(h);
            saturation_slider->set_value(sat);
            saturation_slider->set_hue(h);
            shared->state.tint_color = black_white_tint_color(h, sat);
            style_button();
            refresh_from_settings();
            preview_now();
        };
        QObject::connect(hue_spin, &QSpinBox::valueChanged, &dialog, [apply_tint_from_spins](int) {
            apply_tint_from_spins();
        });
        QObject::connect(saturation_spin, &QSpinBox::valueChanged, &dialog, [apply_tint_from_spins](int) {
            apply_tint_from_spins();
        });
        // A slider only sets its spin box, whose signal does the work. The handler then sets the
        // slider silently, so the circle ends there.
        hue_slider->on_value = [hue_spin](int v) { hue_spin->setValue(v); };
        saturation_slider->on_value = [saturation_spin](int v) { saturation_spin->setValue(v); };
        QObject::connect(color_button, &QPushButton::clicked, &dialog,
                         [shared, &dialog, sync_tint_controls, refresh_from_settings, preview_now] {
                             const RgbColor before = shared->state.tint_color;
                             // The color dialog runs while this one stays open. If this dialog is
                             // destroyed meanwhile, its widgets are gone too, so both uses of take
                             // check the pointer first.
                             QPointer<QDialog> alive(&dialog);
                             const auto take = [&](const QColor& color) {
                                 shared->state.tint_color = RgbColor{static_cast<std::uint8_t>(color.red()),
                                                                     static_cast<std::uint8_t>(color.green()),
                                                                     static_cast<std::uint8_t>(color.blue())};
                                 sync_tint_controls();
                                 refresh_from_settings();
                                 preview_now();
                             };
                             const std::optional<QColor> chosen = request_velmor_color(
                                 &dialog, opaque(before), tr_q("Tint Color"), [&](const QColor& color) {
                                     if (alive) {
                                         take(color);
                                     }
                                 });
                             if (alive) {
                                 // Without a chosen color the one from before comes back, which
                                 // undoes the colors tried out along the way.
                                 take(chosen.value_or(opaque(before)));
                             }
                         });

        rebuild_user_tiles();
        AdjustmentPresetButtons::Hooks hooks;
        hooks.write_preset = [shared, spins](const QString& path) {
            blw::write_file(to_filesystem_path(path), current_settings(*shared, spins));
        };
        // The record is dropped; reading it serves to throw on a bad file, which the import flow
        // needs before it copies anything.
        hooks.read_preset = [](const QString& path) { (void)blw::read_file(to_filesystem_path(path)); };
        hooks.selected_user_preset = [shared] { return checked_user_preset(*shared); };
        // Runs after a save, delete or import. The tiles are rebuilt first so that the new name
        // can be found among the loaded presets.
        hooks.user_presets_changed = [shared, spins, rebuild_user_tiles, apply_user_preset, refresh_from_settings,
                                      strip](const QString& name) {
            rebuild_user_tiles();
            BlackWhiteState& st = *shared;
            if (!name.isEmpty()) {
                for (std::size_t i = 0; i < st.user_presets.size(); ++i) {
                    if (st.user_presets[i].first != name) {
                        continue;
                    }
                    const BlackWhiteAdjustment record = st.user_presets[i].second;
                    const BlackWhiteAdjustment cur = current_settings(st, spins);
                    // After a save the record normally equals the settings, so nothing is loaded;
                    // an import usually differs and becomes current. Unlike same_record, this also
                    // compares the colors of untinted records.
                    if (record.weights != cur.weights || record.tint != cur.tint ||
                        record.tint_color != cur.tint_color) {
                        apply_user_preset(record);
                    }
                    // The new tile has no final position until the layout has run, so scrolling
                    // waits for the event loop. With strip as context the call is dropped if the
                    // strip is gone, and the index is checked again in case the tiles changed.
                    QTimer::singleShot(0, strip, [shared, strip, i] {
                        if (i < shared->user_tiles.size()) {
                            strip->ensureWidgetVisible(shared->user_tiles[i], 50, 50);
                        }
                    });
                    break;
                }
            }
            // Needed after a delete too, when no name is given and the checked tile has just been
            // removed.
            refresh_from_settings();
        };
        auto* buttons = new AdjustmentPresetButtons(AdjustmentPresetKind::black_white, QStringLiteral("blackWhite"),
                                                    AdjustmentPresetButtons::Arrangement::column, std::move(hooks),
                                                    preset_row);
        // Set only after construction, which itself asks for the selection; refresh_from_settings
        // checks for null until then.
        s.preset_buttons = buttons;
        preset_row_layout->addWidget(buttons, 0);

        // The size hints below depend on the style, so it has to be applied first.
        dialog.ensurePolished();
        // Height a shows one header and one full row of tiles; height b holds the four buttons and
        // their three gaps. The strip takes the larger.
        const int a = 2 * strip->frameWidth() + content_layout->spacing() +
                      (neutral_header != nullptr ? neutral_header->sizeHint().height() : 0) + tile_size.height() + 4;
        int heights = 0;
        std::vector<QPushButton*> button_list;
        for (const char* key : {"Save", "Delete", "Import", "Export"}) {
            QPushButton* b =
                buttons->findChild<QPushButton*>(QStringLiteral("blackWhite%1PresetButton").arg(QLatin1String(key)));
            button_list.push_back(b);
            heights += b != nullptr ? b->sizeHint().height() : 0;
        }
        const int spacing = buttons->layout() != nullptr ? buttons->layout()->spacing() : 0;
        const int b = heights + 3 * spacing;
        strip->setFixedHeight(std::max(a, b));
        // Spreads the buttons over a taller strip: with a = 150 and buttons of 24 each, the
        // spacing becomes (150 - 96) / 3 = 18.
        if (a > b && buttons->layout() != nullptr) {
            buttons->layout()->setSpacing((a - heights) / 3);
        }
        // Tab goes from the last tile to Save, Delete, Import and Export. The list is never empty,
        // since Custom is in it.
        QWidget* previous = s.tiles.back();
        for (QPushButton* button : button_list) {
            if (button != nullptr) {
                QWidget::setTabOrder(previous, button);
                previous = button;
            }
        }
        // The first full refresh: it colors the chips, draws the Custom thumbnail, checks the tile
        // that fits the opening settings and sets the Delete button.
        refresh_from_settings();
    };
    return request_adjustment_settings_dialog<BlackWhiteAdjustment>(
        parent, QStringLiteral("velmorBlackWhiteDialog"), tr_q("Black & White"),
        QStringLiteral("blackWhitePreviewCheck"), rows, read_settings, on_preview, build_extra);
}

}  // namespace velmor::ui
