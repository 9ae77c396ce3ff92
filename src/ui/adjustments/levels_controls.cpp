/*
 * Maps widget positions to levels and back for the input graph and the output ramp, which share an
 * 8-pixel margin and the handle drawing. A mouse press picks the nearest handle; the press and
 * each later drag step turn x into a value, keep the handles in order, store the result, repaint
 * and report through a callback. While a drag lasts, the input graph also watches the whole
 * application's events, so Alt can switch the clipping display without a mouse move. The gamma box
 * holds whole hundredths and converts them to and from text.
 */
#include "ui/adjustments/levels_controls_p.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "ui/adjustments/curves_histograms.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// The fills are the same in every theme; only the outline is themed, and it shows which handle is
// being dragged.
const QColor kBlackHandle(28, 28, 28);
const QColor kGrayHandle(154, 154, 154);
const QColor kWhiteHandle(242, 242, 242);

// Halves go away from zero: 2.5 gives 3 and −2.5 gives −3. The value must fit an int, so callers
// bound it first.
int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

// The level 0..255 under widget x for a ramp of `span` + 1 pixels starting at 8.
int level_of(double x, int span) {
    // At the hinted width of 272 the span is 255, one pixel per level: x = 136 gives 128.
    // Positions outside the ramp end at 0 or 255, and the lower bound of 1 avoids a division by
    // zero in a very narrow widget.
    const double ratio = std::min((x - 8.0) / std::max(span, 1), 1.0);
    return std::max(0, round_half_away(std::max(ratio, 0.0) * 255.0));
}

// Inverse of level_of: level 0 sits at x = 8 and level 255 at 8 + span, the centre line of the
// handle.
double x_of(int level, int span) { return 8.0 + std::clamp(level, 0, 255) / 255.0 * span; }

// The tip points up at x, and the base is 10 pixels wide, 9 below the tip. The painter keeps the
// pen and brush set here, so later drawing must set its own.
void draw_triangle(QPainter& painter, double x, double top, const QColor& fill, bool active) {
    const ThemePalette& palette = theme();
    painter.setPen(QPen(active ? palette.levels_handle_active_border : palette.levels_handle_border, 1.0));
    painter.setBrush(fill);
    const QPolygonF triangle{QPointF(x, top), QPointF(x - 5, top + 9), QPointF(x + 5, top + 9)};
    painter.drawPolygon(triangle, Qt::OddEvenFill);
}

// A number with a point as the separator, sign and exponent allowed; the
// whole text must be the number.
std::optional<double> read_number(const QString& text) {
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty()) {
        return std::nullopt;
    }
    const char* first = bytes.data();
    const char* last = bytes.data() + bytes.size();
    // from_chars accepts a minus but no leading plus, so the plus is skipped by hand. It ignores
    // the locale, which keeps the point as separator everywhere.
    if (*first == '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Stopping before the end means trailing text, as in "1.5x". from_chars also reads "inf" and
    // "nan", which the finite test turns away.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::array<std::int32_t, 256> placeholder_levels_histogram() {
    std::array<std::int32_t, 256> bins{};
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // A bell curve that is 1 at its centre and falls to about 0.37 one width away. The three
        // centres lie near levels 46, 128 and 209, above a floor of 50.
        const auto bump = [x](double centre, double width) {
            const double t = (x - centre) / width;
            return std::exp(-t * t);
        };
        bins[static_cast<std::size_t>(i)] =
            round_half_away(1900 * bump(0.18, 0.09) + 3000 * bump(0.5, 0.14) + 3400 * bump(0.82, 0.05) + 50);
    }
    bins[188] += 2400;
    bins[239] += 3800;
    bins[254] += 4200;
    return bins;
}

// ---- Input graph.

LevelsInputGraph::LevelsInputGraph(QWidget* parent) : QWidget(parent), histogram_(placeholder_levels_histogram()) {}

// During a drag this widget is a filter on the application object, so it takes itself off when
// destroyed midway. The application object may already be gone by then.
LevelsInputGraph::~LevelsInputGraph() {
    if (active_handle_ != InputHandle::none && qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

// A width of 272 less the two 8-pixel margins leaves 256 columns, one for each histogram bin.
QSize LevelsInputGraph::sizeHint() const { return {272, 116}; }

void LevelsInputGraph::set_histogram(const std::array<std::int32_t, 256>& histogram) {
    histogram_ = histogram;
    update();
}

void LevelsInputGraph::set_channel(LevelsChannel channel) {
    if (channel != channel_) {
        channel_ = channel;
        update();
    }
}

void LevelsInputGraph::set_levels(int black, int white, int gamma) {
    black_ = black;
    white_ = white;
    gamma_ = gamma;
    update();
}

double LevelsInputGraph::level_x(int level) const { return x_of(level, width() - 17); }

// The gray handle sits at the fraction 2^−gamma of the way from black to white: gamma 100 (1.00)
// is halfway, 200 a quarter of the way. It therefore moves along when black or white moves, though
// gamma stays the same.
double LevelsInputGraph::gray_x() const {
    const double g = std::clamp(gamma_ / 100.0, 0.1, 9.99);
    const double t = std::pow(2.0, -g);
    return level_x(black_) + (level_x(white_) - level_x(black_)) * t;
}

// Alt counts only with the black or white handle; gray or no drag asks for no display. This runs
// on every mouse move, so the comparison with the last request keeps the callback to real changes.
void LevelsInputGraph::apply_clipping_rule() {
    std::optional<CurvesClippingMode> wanted;
    if (alt_held_ && active_handle_ == InputHandle::black) {
        wanted = CurvesClippingMode::shadows;
    } else if (alt_held_ && active_handle_ == InputHandle::white) {
        wanted = CurvesClippingMode::highlights;
    }
    if (wanted == clipping_) {
        return;
    }
    clipping_ = wanted;
    if (on_clipping_changed) {
        on_clipping_changed(clipping_);
    }
}

void LevelsInputGraph::update_from_position(double x) {
    const int level = level_of(x, width() - 17);
    switch (active_handle_) {
        case InputHandle::black:
            // Black stays at least one level below white: with white at 100 it stops at 99. The
            // white case mirrors this, so the input range never closes during a drag.
            black_ = std::min({level, white_ - 1, 255});
            break;
        case InputHandle::white:
            white_ = std::max(std::min(level, 255), black_ + 1);
            break;
        case InputHandle::gray: {
            // The inverse of gray_x: gamma is −log2 of the fraction, so a quarter of the way gives
            // 2.0, stored as 200. The lower bound of 1 pixel covers handles that lie closer than
            // that.
            const double r = (x - level_x(black_)) / std::max(level_x(white_) - level_x(black_), 1.0);
            // The constants are −log2(0.001) and −ln 2. Limiting the fraction avoids the logarithm
            // of zero or less at the left end, where a drag gives 997; at the right end the result
            // rounds to 0 and is raised to 10.
            const double value =
                r < 0.001 ? 9.965784284662087 : std::log(std::min(r, 0.999)) / -0.6931471805599453;
            if (std::isfinite(value)) {
                gamma_ = std::clamp(round_half_away(value * 100.0), 10, 999);
            }
            break;
        }
        case InputHandle::none:
            break;
    }
    update();
    // The values are stored before the report, and set_levels makes no callback, so the owner can
    // push corrected values back from inside it without a loop.
    if (on_levels_changed) {
        on_levels_changed(black_, white_, gamma_);
    }
}

void LevelsInputGraph::mousePressEvent(QMouseEvent* event) {
    // A second button pressed during a drag finds the filter already installed and only picks the
    // handle anew.
    if (active_handle_ == InputHandle::none) {
        qApp->installEventFilter(this);
    }
    const double x = event->position().x();
    const double d_black = std::abs(x - level_x(black_));
    const double d_gray = std::abs(x - gray_x());
    const double d_white = std::abs(x - level_x(white_));
    // White wins only when strictly nearer than both others, and gray only when strictly nearer
    // than black, so black takes a tie.
    if (std::min(d_black, d_gray) > d_white) {
        active_handle_ = InputHandle::white;
    } else if (d_black > d_gray) {
        active_handle_ = InputHandle::gray;
    } else {
        active_handle_ = InputHandle::black;
    }
    alt_held_ = (event->modifiers() & Qt::AltModifier) != 0;
    // The handle and Alt state must be set first, since the rule reads both. The press then moves
    // the handle to the pointer at once, without waiting for a drag step.
    apply_clipping_rule();
    update_from_position(x);
}

void LevelsInputGraph::mouseMoveEvent(QMouseEvent* event) {
    // Hiding the widget ends the drag while the button may still be down; moves that follow must
    // not change the levels.
    if (active_handle_ == InputHandle::none) {
        return;
    }
    // Reading Alt from each move also corrects the state if a key event was missed.
    alt_held_ = (event->modifiers() & Qt::AltModifier) != 0;
    apply_clipping_rule();
    update_from_position(event->position().x());
}

// Leaves no filter, active handle or clipping display behind. Both release and hide come here, and
// a call without a drag only repaints. The owner hears of the end only if a clipping display was
// on.
void LevelsInputGraph::end_drag() {
    if (active_handle_ != InputHandle::none) {
        qApp->removeEventFilter(this);
    }
    active_handle_ = InputHandle::none;
    alt_held_ = false;
    if (clipping_) {
        clipping_.reset();
        if (on_clipping_changed) {
            on_clipping_changed(std::nullopt);
        }
    }
    update();
}

void LevelsInputGraph::mouseReleaseEvent(QMouseEvent* /*event*/) { end_drag(); }

void LevelsInputGraph::hideEvent(QHideEvent* event) {
    // A hidden widget may get no release event, and the application filter would otherwise stay
    // installed.
    end_drag();
    QWidget::hideEvent(event);
}

bool LevelsInputGraph::eventFilter(QObject* watched, QEvent* event) {
    if (active_handle_ != InputHandle::none) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keyboard focus can be in another widget, so Alt is caught here for the whole
            // application. Auto-repeat brings no change of state and is skipped.
            if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
                alt_held_ = event->type() == QEvent::KeyPress;
                apply_clipping_rule();
            }
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // After a switch to another application the release of Alt may never arrive, so it
            // counts as released now. The drag itself goes on.
            alt_held_ = false;
            if (clipping_) {
                clipping_.reset();
                if (on_clipping_changed) {
                    on_clipping_changed(std::nullopt);
                }
            }
        }
    }
    // The base filter returns false, so watched events still reach their targets.
    return QObject::eventFilter(watched, event);
}

void LevelsInputGraph::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    const int w = width();
    const int h = height();
    // The well has 8 pixels of margin at the left, top and right, and 28 below it for the handles.
    const int pw = w - 16;
    const int ph = h - 36;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), palette.levels_graph_bg);
    painter.fillRect(QRect(8, 8, pw, ph), palette.levels_graph_well_bg);
    painter.setPen(QPen(palette.levels_graph_border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(8, 8, pw - 1, ph - 1));

    std::uint64_t total = 0;
    std::uint64_t non_empty = 0;
    for (const std::int32_t count : histogram_) {
        if (count > 0) {
            // The sum is 64 bits wide because 256 large counts can exceed 32. Negative counts are
            // left out, as the cast would turn them into huge numbers.
            total += static_cast<std::uint64_t>(count);
            ++non_empty;
        }
    }
    const double ceiling = histogram_display_ceiling(total, non_empty);
    QColor bar_colour;
    switch (channel_) {
        case LevelsChannel::red:
            bar_colour = channel_histogram_color(CurvesChannel::red);
            break;
        case LevelsChannel::green:
            bar_colour = channel_histogram_color(CurvesChannel::green);
            break;
        case LevelsChannel::blue:
            bar_colour = channel_histogram_color(CurvesChannel::blue);
            break;
        case LevelsChannel::composite:
            bar_colour = palette.levels_graph_ink;
            break;
        default:
            bar_colour = channel_histogram_color(CurvesChannel::composite);
            break;
    }
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < pw; ++i) {
        // Each column covers bins lo up to but not including hi. At 128 columns, column 5 takes
        // bins 10 and 11; at 512, column 4 would get an empty range from 2 to 2, so it is widened
        // to bin 2.
        const int lo = std::min(256 * i / pw, 255);
        int hi = 256 * (i + 1) / pw;
        hi = hi <= lo ? lo + 1 : std::min(hi, 256);
        std::int32_t largest = 0;
        for (int bin = lo; bin < hi; ++bin) {
            // The largest bin stands for the column, so a narrow spike stays visible when several
            // bins share one pixel.
            largest = std::max(largest, histogram_[static_cast<std::size_t>(bin)]);
        }
        const double fraction = histogram_display_fraction(static_cast<std::uint64_t>(largest), ceiling);
        const int bar = round_half_away(fraction * (ph - 8));
        // Even an empty column shows one pixel, which draws a base line. The cap leaves room under
        // the top border and stays at least 1 in a very low widget.
        const int height = bar <= 0 ? 1 : std::min(bar, std::max(ph, 5) - 4);
        painter.fillRect(QRect(8 + i, (h - 29) - height, 1, height), bar_colour);
    }

    painter.setPen(QPen(palette.levels_graph_marker, 1.0));
    for (const double x : {level_x(black_), gray_x(), level_x(white_)}) {
        painter.drawLine(QPointF(x, 8), QPointF(x, h - 29));
    }
    draw_triangle(painter, level_x(black_), h - 25, kBlackHandle, active_handle_ == InputHandle::black);
    draw_triangle(painter, gray_x(), h - 25, kGrayHandle, active_handle_ == InputHandle::gray);
    draw_triangle(painter, level_x(white_), h - 25, kWhiteHandle, active_handle_ == InputHandle::white);
}

// ---- Gamma spin box.

LevelsGammaSpinBox::LevelsGammaSpinBox(QWidget* parent) : QSpinBox(parent) {
    // A typed 0.05 or 12 becomes the nearest allowed gamma, not the old one.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

LevelsGammaSpinBox::~LevelsGammaSpinBox() = default;

QString LevelsGammaSpinBox::textFromValue(int value) const {
    // QString::number ignores the locale, so 100 always shows as "1.00", a form that read_number
    // takes back.
    return QString::number(value / 100.0, 'f', 2);
}

int LevelsGammaSpinBox::valueFromText(const QString& text) const {
    const std::optional<double> number = read_number(text);
    if (!number) {
        // Unreadable text keeps the current value.
        return value();
    }
    // Bounding before the rounding keeps a huge entry such as 1e300 within int. The box's own
    // limits then apply, so 12 becomes 1200 and then the maximum.
    const double scaled = std::clamp(*number * 100.0, -2.0e9, 2.0e9);
    return std::clamp(round_half_away(scaled), minimum(), maximum());
}

QValidator::State LevelsGammaSpinBox::validate(QString& text, int& /*position*/) const {
    static const QRegularExpression partial(QStringLiteral("^\\d*\\.?\\d*$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QValidator::Intermediate;
    }
    if (const std::optional<double> number = read_number(trimmed)) {
        // Numbers outside 0.1 to 9.99 are only intermediate, so they can still be typed and are
        // corrected afterwards.
        return *number >= 0.1 && *number <= 9.99 ? QValidator::Acceptable : QValidator::Intermediate;
    }
    // Catches the beginnings of a number that do not parse yet, such as a lone point. "1,5"
    // matches neither test and is refused.
    return partial.match(trimmed).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

// ---- Output range.

LevelsOutputRange::LevelsOutputRange(QWidget* parent) : QWidget(parent) {}

LevelsOutputRange::~LevelsOutputRange() = default;

QSize LevelsOutputRange::sizeHint() const { return {272, 48}; }

void LevelsOutputRange::set_range(int black, int white) {
    black_ = black;
    white_ = white;
    update();
}

double LevelsOutputRange::level_x(int level) const { return x_of(level, width() - 17); }

void LevelsOutputRange::update_from_position(double x) {
    const int level = level_of(x, width() - 17);
    if (active_handle_ == OutputHandle::black) {
        // Unlike the input handles, these two may meet: with white at 100, black can reach 100 and
        // the ramp becomes a single gray.
        black_ = std::min({level, white_, 255});
    } else if (active_handle_ == OutputHandle::white) {
        white_ = std::max(std::min(level, 255), black_);
    }
    update();
    if (on_range_changed) {
        on_range_changed(black_, white_);
    }
}

void LevelsOutputRange::mousePressEvent(QMouseEvent* event) {
    const double x = event->position().x();
    active_handle_ = std::abs(x - level_x(white_)) < std::abs(x - level_x(black_)) ? OutputHandle::white
                                                                                    : OutputHandle::black;
    update_from_position(x);
}

void LevelsOutputRange::mouseMoveEvent(QMouseEvent* event) {
    if (active_handle_ != OutputHandle::none) {
        update_from_position(event->position().x());
    }
}

void LevelsOutputRange::mouseReleaseEvent(QMouseEvent* /*event*/) {
    active_handle_ = OutputHandle::none;
    update();
}

void LevelsOutputRange::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), palette.levels_graph_bg);
    // Both corners belong to the rectangle, so it is w − 16 wide and its last column, w − 9, is
    // where level 255 sits.
    const QRect ramp(QPoint(8, 8), QPoint(w - 9, h - 23));
    QLinearGradient gradient(QPointF(8, 8), QPointF(w - 9, 8));
    for (int k = 0; k <= 8; ++k) {
        // Nine evenly spaced stops run from black to white: with 50 and 250 the middle one is 150.
        // The clamp keeps the colour valid, since set_range stores what it is given.
        const int v = std::clamp(round_half_away(black_ + (white_ - black_) * k / 8.0), 0, 255);
        gradient.setColorAt(k / 8.0, QColor(v, v, v));
    }
    painter.fillRect(ramp, gradient);
    painter.setPen(QPen(palette.levels_graph_border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(8, 8, ramp.width() - 1, ramp.height() - 1));
    draw_triangle(painter, level_x(black_), h - 19, kBlackHandle, active_handle_ == OutputHandle::black);
    draw_triangle(painter, level_x(white_), h - 19, kWhiteHandle, active_handle_ == OutputHandle::white);
}

}  // namespace velmor::ui
