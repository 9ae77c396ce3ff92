/*
 * Paints and drives the widgets of a status bar: a message bar, a zoom field and two text
 * readouts. The bar keeps its highlight state beside Qt's own message, and a timer requests the
 * repaints while paintEvent works out the flash from the elapsed time. The zoom field never
 * changes the zoom itself: typing, dragging, the wheel and the arrow keys end in signals, and the
 * resulting zoom is expected back through set_display_zoom. The readouts split their work in two,
 * with static describe functions that build text from document data and setters that fit, show or
 * hide it.
 */
#include "ui/window/status_bar_widgets.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/color/rgb_profile.h"
#include "core/model/document.h"
#include "ui/shell/locale_number_text.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Looks texts up in the label's translation context, so that this free function and the label
// share one set of translations. The optional comment tells apart source texts that a translator
// could not place alone.
[[nodiscard]] QString bar_text(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("velmor::ui::StatusDocumentInfoLabel", text, comment);
}

// Adds to the caller's running total and calls itself for the children, so nested groups of any
// depth are counted. A layer without a mask adds its pixels only.
void add_layer_bytes(const std::vector<Layer>& layers, std::uint64_t& total) {
    for (const Layer& layer : layers) {
        total += layer.pixels().byte_size();
        if (layer.mask().has_value()) {
            total += layer.mask()->pixels.byte_size();
        }
        add_layer_bytes(layer.children(), total);
    }
}

// The user's number conventions, 2 decimals, trailing zeros dropped.
[[nodiscard]] QString resolution_number(double value) {
    return locale_number_without_trailing_zeros(value, 2, QLocale());
}

}  // namespace

std::uint64_t document_layer_bytes(const Document& document) {
    std::uint64_t total = 0;
    add_layer_bytes(document.layers(), total);
    for (const DocumentChannel& channel : document.channels()) {
        total += channel.pixels().byte_size();
    }
    return total;
}

// ---- ZoomStatusBar.

ZoomStatusBar::ZoomStatusBar(QWidget* parent) : QStatusBar(parent) {
    // About 30 repaints a second for one second. The update after the stop is needed: it paints
    // one more frame with the timer inactive, which leaves the message without the coloured wash.
    flash_timer_.setInterval(33);
    connect(&flash_timer_, &QTimer::timeout, this, [this] {
        if (flash_clock_.isValid() && flash_clock_.elapsed() >= 1000) {
            flash_timer_.stop();
        }
        update();
    });
    // Ends the highlight as soon as another text, or none, takes the message's place. The
    // comparison lets the highlighted message itself pass, since showing it emits this signal too.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (highlight_active_ && text != highlighted_text_) {
            highlight_active_ = false;
            notice_ = false;
            highlighted_text_.clear();
            flash_timer_.stop();
            update();
        }
    });
}

void ZoomStatusBar::set_left_widget(QWidget* widget) {
    if (left_widget_ == widget) {
        return;
    }
    // removeWidget hides the old widget but does not delete it, so it remains a child of the bar.
    if (left_widget_ != nullptr) {
        removeWidget(left_widget_);
    }
    left_widget_ = widget;
    if (widget != nullptr) {
        insertWidget(0, widget);
        // Shown explicitly because a widget that was taken out of a status bar earlier is still
        // hidden.
        widget->show();
        position_left_widget();
    }
    update();
}

void ZoomStatusBar::position_left_widget() {
    if (left_widget_ != nullptr) {
        // Centred vertically: a widget 18 high in a bar 24 high lands at y = 3. The lower bound of
        // 0 keeps the top edge in view when the bar is lower than the widget.
        left_widget_->move(6, std::max(0, (height() - left_widget_->height()) / 2));
    }
}

void ZoomStatusBar::show_error_message(const QString& text) { show_highlighted_message(text, false); }

void ZoomStatusBar::show_notice_message(const QString& text) { show_highlighted_message(text, true); }

void ZoomStatusBar::show_highlighted_message(const QString& text, bool notice) {
    // Stored before the message is shown so that the message-changed handler keeps it.
    highlighted_text_ = text;
    highlight_active_ = true;
    notice_ = notice;
    // Restarting the clock makes a repeated message flash again from full strength.
    flash_clock_.start();
    flash_timer_.start();
    showMessage(text);
    if (currentMessage() != text) {
        // An empty text clears the message and with it the highlight.
        highlight_active_ = false;
        notice_ = false;
        flash_timer_.stop();
    }
    // Requests the repaint even if the text was already on show and just the style or the flash
    // has changed.
    update();
}

QSize ZoomStatusBar::minimumSizeHint() const {
    QSize hint = QStatusBar::minimumSizeHint();
    if (left_widget_ != nullptr) {
        // Leaves 2 pixels above and below the left widget once position_left_widget has centred
        // it.
        hint.setHeight(std::max(hint.height(), left_widget_->height() + 4));
    }
    return hint;
}

// Draws in fractions of the square, so the sign scales with the font height that paintEvent passes
// in. The painter's state is saved and restored for the caller.
void ZoomStatusBar::paint_warning_icon(QPainter& painter, const QRect& square, bool notice) {
    const ThemePalette& colors = theme();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QRectF area(square.x() + 0.5, square.y() + 0.5, square.width() - 1.0, square.height() - 1.0);
    QPainterPath triangle;
    triangle.moveTo(area.left() + area.width() / 2.0, area.top());
    triangle.lineTo(area.left() + area.width(), area.top() + area.height());
    triangle.lineTo(area.left(), area.top() + area.height());
    triangle.closeSubpath();
    painter.fillPath(triangle, notice ? colors.status_notice_fill : colors.status_warning_fill);
    // The mark is an eighth of the side wide but at least one pixel, so it does not vanish at
    // small sizes. A 14-pixel square has an area of 13 and a mark 1.625 wide, with the stem from
    // 34% to 66% of the height and the dot starting at 80%.
    const double bar = std::max(1.0, 0.125 * area.width());
    const double x = area.left() + area.width() / 2.0 - bar / 2.0;
    painter.setBrush(colors.status_error_mark);
    painter.drawRect(QRectF(x, area.top() + 0.34 * area.height(), bar, 0.32 * area.height()));
    painter.drawRect(QRectF(x, area.top() + 0.8 * area.height(), bar, bar));
    painter.restore();
}

// Replaces the base class painting altogether; calling that as well would draw the message a
// second time in the plain style. The panel comes first, then wash, icon and text on top of it.
void ZoomStatusBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    const QString message = currentMessage();
    if (message.isEmpty()) {
        return;
    }
    // The message may use the span from a to d. It starts beside the left widget if that is
    // visible, otherwise at the same 6-pixel margin.
    int a = 6;
    if (left_widget_ != nullptr && left_widget_->isVisible()) {
        a = left_widget_->x() + left_widget_->width() + 8;
    }
    int d = width() - 12;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // The right end stops 2 pixels before the nearest visible child that starts beyond a.
        // Child windows are skipped because their position is not relative to the bar.
        if (child != nullptr && child != left_widget_ && child->isVisible() && !child->isWindow() && child->x() > a) {
            d = std::min(d, child->x() - 2);
        }
    }
    if (a >= d) {
        return;
    }
    const ThemePalette& colors = theme();
    if (highlight_active_ && flash_timer_.isActive()) {
        // Two cosine waves under a linear fade: alpha is 170 at the start, 0 at 250 ms, 85 at 500
        // ms, 0 at 750 ms and 0 at the end. The clamp holds t at 1 when a repaint comes late, so
        // alpha cannot turn negative.
        const double t = std::clamp(static_cast<double>(flash_clock_.elapsed()) / 1000.0, 0.0, 1.0);
        const long alpha = std::lround((std::cos(4.0 * std::numbers::pi * t) + 1.0) * 0.5 * 170.0 * (1.0 - t));
        if (alpha > 0) {
            QColor wash = notice_ ? colors.status_notice_wash : colors.status_error_wash;
            wash.setAlpha(static_cast<int>(alpha));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(QRectF(a - 4, 1, d - a + 4, height() - 2), 3, 3);
            painter.restore();
        }
    }
    if (highlight_active_) {
        const int ascent = fontMetrics().ascent();
        paint_warning_icon(painter, QRect(a, (height() - ascent - 2) / 2, ascent + 2, ascent + 2), notice_);
        // Moves past the icon (ascent + 2) and a gap of 5: with an ascent of 12 the text starts 19
        // pixels further right. That can use up the room, hence the second check against d.
        a += ascent + 7;
    }
    if (a < d) {
        painter.setPen(highlight_active_ ? (notice_ ? colors.status_notice_text : colors.status_error_text)
                                         : palette().color(QPalette::WindowText));
        painter.drawText(QRect(a, 0, d - a, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         message);
    }
}

void ZoomStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    // Follows the base class's own handling of the new size, and comes before the signal so that
    // receivers find the left widget in its final place.
    position_left_widget();
    emit resized();
}

// ---- ZoomPercentEdit.

ZoomPercentEdit::ZoomPercentEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("statusZoomEdit"));
    setFixedSize(80, 18);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Focus comes by click and not by the Tab key; mouseReleaseEvent hands it over once the press
    // turns out not to be a drag.
    setFocusPolicy(Qt::ClickFocus);
    // Accepts one to six digits, then optionally a point or comma with up to two decimals and a
    // percent sign: "66,67 %" passes, "1234567" does not. The field owns the validator.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*\\d{1,6}([.,]\\d{0,2})?\\s*%?\\s*$")), this));
    // Qt emits this on Return and on loss of focus, provided the validator accepts the text. Text
    // it does not accept is put back by focusOutEvent instead.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit_editor_text(); });
    update_scrub_cursor();
}

QString ZoomPercentEdit::format_zoom_text(double zoom) {
    const double percent = zoom * 100.0;
    // The decimals are chosen before rounding: 0.99999 gives 99.999, is rounded at two decimals to
    // 100.00 and ends up as "100%".
    const int decimals = percent < 100.0 ? 2 : (percent < 1000.0 ? 1 : 0);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(percent * scale) / scale;  // halves away from zero
    char buffer[64];
    // to_chars ignores the locale, so the decimal point is "." everywhere.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // Zeros are dropped only behind a decimal point: "12.50" becomes "12.5" and "50.00" becomes
    // "50", but without this condition "1000" would shrink to "1".
    if (decimals > 0) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return QString::fromStdString(text) + QLatin1Char('%');
}

void ZoomPercentEdit::set_display_zoom(double zoom) {
    // Stored even while the user is typing, so that giving up the edit brings back the latest zoom
    // and not the one from when typing began.
    display_text_ = format_zoom_text(zoom);
    if (!isModified() && text() != display_text_) {
        setText(display_text_);
    }
}

void ZoomPercentEdit::clear_display() {
    display_text_.clear();
    // setText, not clear(): clear() marks the field modified, and a modified
    // field never took the next document's zoom.
    setText(QString());
}

void ZoomPercentEdit::restore_display_text() {
    // Clearing the flag reopens the field to set_display_zoom, which leaves a modified field
    // alone.
    setModified(false);
    if (text() != display_text_) {
        setText(display_text_);
    }
}

// Width taken by the visible actions' icons; each counts as the style's icon size plus its margin
// and 6 pixels. Hidden actions take no room.
int ZoomPercentEdit::trailing_reserve() const {
    int visible = 0;
    for (const QAction* action : actions()) {
        visible += action->isVisible() ? 1 : 0;
    }
    const int icon = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this) +
                     style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, this) + 6;
    return visible * icon;
}

// Measures the three shapes format_zoom_text produces, filled with the font's widest digit. Digits
// may differ in width, so a sample such as "100%" could come out too narrow.
int ZoomPercentEdit::widest_display_width() const {
    const QFontMetrics metrics(font());
    QChar widest = QLatin1Char('0');
    int widest_advance = metrics.horizontalAdvance(widest);
    for (char digit = '1'; digit <= '9'; ++digit) {
        const int advance = metrics.horizontalAdvance(QLatin1Char(digit));
        if (advance > widest_advance) {
            widest_advance = advance;
            widest = QLatin1Char(digit);
        }
    }
    int largest = 0;
    for (const char* pattern : {"#####%", "##.##%", "###.#%"}) {
        QString sample = QString::fromLatin1(pattern);
        sample.replace(QLatin1Char('#'), widest);
        largest = std::max(largest, metrics.horizontalAdvance(sample));
    }
    return largest + 2;
}

void ZoomPercentEdit::refit_to_font() {
    // Drops calls that arrive while the margins and the width are being set, so that resulting
    // events cannot start the fitting over again.
    if (refitting_) {
        return;
    }
    refitting_ = true;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // A negative right margin that cancels the style's inset and 2 pixels more: with a width of 80
    // and contents ending at 77 it is 77 - 79 - 2 = -4.
    setTextMargins(0, 0, contents.right() - (width() - 1) - 2, 0);
    setFixedWidth(contents.left() + widest_display_width() + trailing_reserve() + 2);
    refitting_ = false;
}

// The cursor shows what a press will do: drag the zoom without focus, edit text with it.
void ZoomPercentEdit::update_scrub_cursor() { setCursor(hasFocus() ? Qt::IBeamCursor : Qt::SizeHorCursor); }

void ZoomPercentEdit::commit_editor_text() {
    // An unchanged text sends no signal. This also covers Return, where keyPressEvent drops the
    // focus after the commit and editing may be reported finished a second time.
    if (text() == display_text_) {
        setModified(false);
        return;
    }
    QString typed = text();
    typed.remove(QLatin1Char('%'));
    // from_chars knows only the point, so "66,67 %" is turned into "66.67" first.
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray bytes = typed.trimmed().toUtf8();
    double percent = 0.0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), percent);
    // The whole text must be one finite number above zero; a leftover character or "0" sends no
    // signal.
    if (!bytes.isEmpty() && error == std::errc() && end == bytes.constData() + bytes.size() &&
        std::isfinite(percent) && percent > 0.0) {
        // Cleared before the signal so that a receiver calling set_display_zoom can replace the
        // typed text at once.
        setModified(false);
        emit zoom_percent_committed(percent);
    }
    // Runs after success and failure alike: the field ends up showing the stored zoom, not the
    // text as typed.
    restore_display_text();
}

bool ZoomPercentEdit::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved: {
        // The base class goes first so that the new font, style or action is in effect when the
        // field is measured.
        const bool handled = QLineEdit::event(event);
        refit_to_font();
        return handled;
    }
    default: return QLineEdit::event(event);
    }
}

void ZoomPercentEdit::mousePressEvent(QMouseEvent* event) {
    // Focus that this very press brought counts as none. The exchange uses the flag up, so the
    // next press in a focused field reaches the line edit.
    const bool unfocused = !hasFocus() || std::exchange(focus_from_press_, false);
    if (event->button() == Qt::LeftButton && unfocused) {
        if (hasFocus()) {
            // Gives back the focus the press has just taken; a drag must not leave the field in
            // editing mode.
            clearFocus();
        }
        scrub_pressed_ = true;
        scrubbing_ = false;
        press_x_ = last_x_ = static_cast<int>(std::lround(event->position().x()));
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void ZoomPercentEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!scrub_pressed_) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const int x = static_cast<int>(std::lround(event->position().x()));
    if (!scrubbing_) {
        // Small movements still count as a click, so an unsteady hand can open the field for
        // typing.
        if (std::abs(x - press_x_) < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        scrubbing_ = true;
        // Starts from the press position, so the distance covered below the threshold is not lost.
        last_x_ = press_x_;
    }
    if (x != last_x_) {
        // Each pixel multiplies the zoom by 1.01: 10 pixels right give about 1.105, 10 left about
        // 0.905. The exponents add up, so the total depends on the distance and not on how many
        // move events report it.
        emit zoom_scrub_requested(std::pow(1.01, x - last_x_));
        last_x_ = x;
    }
    event->accept();
}

void ZoomPercentEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && scrub_pressed_) {
        const bool scrubbed = scrubbing_;
        scrub_pressed_ = false;
        scrubbing_ = false;
        event->accept();
        if (!scrubbed) {
            // A press without a drag is a click, and only now takes the focus. The reason given is
            // not the mouse, so focusInEvent leaves focus_from_press_ false and the next press
            // places the text cursor.
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void ZoomPercentEdit::wheelEvent(QWheelEvent* event) {
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // Collects fine-grained deltas until they make a full notch of 120: three events of 50 give
    // one step and leave 30. Horizontal movement counts when there is no vertical one.
    wheel_remainder_ += delta.y() != 0 ? delta.y() : delta.x();
    while (wheel_remainder_ >= 120) {
        wheel_remainder_ -= 120;
        emit zoom_step_requested(true);
    }
    while (wheel_remainder_ <= -120) {
        wheel_remainder_ += 120;
        emit zoom_step_requested(false);
    }
    event->accept();
}

void ZoomPercentEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Must precede clearFocus: the loss of focus can finish the edit, and the typed text would
        // then be committed instead of dropped.
        restore_display_text();
        clearFocus();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Lets the receiver's new zoom replace half-typed text while the signal is being handled.
        // The restore afterwards drops that text even if the zoom did not change.
        setModified(false);
        emit zoom_step_requested(event->key() == Qt::Key_Up);
        restore_display_text();
        selectAll();
        return;
    default: break;
    }
    // The base class commits valid input on Return; the focus is released after that.
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        clearFocus();
    }
}

void ZoomPercentEdit::focusInEvent(QFocusEvent* event) {
    focus_from_press_ = event->reason() == Qt::MouseFocusReason && !scrub_pressed_ &&
                        (QApplication::mouseButtons() & Qt::LeftButton) != 0;
    QLineEdit::focusInEvent(event);
    update_scrub_cursor();
    // After the line edit's own click handling.
    QMetaObject::invokeMethod(this, [this] { selectAll(); }, Qt::QueuedConnection);
}

void ZoomPercentEdit::focusOutEvent(QFocusEvent* event) {
    focus_from_press_ = false;
    QLineEdit::focusOutEvent(event);
    // The base class has already had its chance to commit acceptable text, so what remains here is
    // empty or incomplete and gives way to the stored zoom.
    if (!hasAcceptableInput()) {
        restore_display_text();
    }
    setModified(false);
    update_scrub_cursor();
}

// ---- StatusDocumentInfoLabel.

StatusDocumentInfoLabel::StatusDocumentInfoLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusDocumentInfoLabel"));
    // Plain text keeps characters such as "<" from being read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    hide();
}

QString StatusDocumentInfoLabel::separator() { return QStringLiteral(" \u00B7 "); }

StatusDocumentInfoLabel::Info StatusDocumentInfoLabel::describe(const Document& document, const ColorContext& context) {
    const DocumentPrintSettings& print = document.print_settings();
    const bool per_cm = print.horizontal_resolution_unit == 2;
    // The stored value is treated as pixels per inch whatever the unit: 300 is shown as 300 / 2.54
    // = 118.11 px/cm.
    const double divisor = per_cm ? 2.54 : 1.0;
    const QString horizontal = resolution_number(print.horizontal_resolution / divisor);
    const QString vertical = resolution_number(print.vertical_resolution / divisor);
    QString resolution;
    // Compares the formatted texts, so resolutions that differ only beyond the second decimal
    // appear as a single number.
    if (horizontal == vertical) {
        resolution = per_cm ? bar_text("%1 px/cm").arg(horizontal) : bar_text("%1 ppi").arg(horizontal);
    } else {
        resolution = per_cm ? bar_text("%1 \u00D7 %2 px/cm").arg(horizontal, vertical)
                            : bar_text("%1 \u00D7 %2 ppi").arg(horizontal, vertical);
    }
    const bool indexed = document.indexed_palette().has_value();
    // An indexed document is named as such even while proofing; the profile below follows the same
    // precedence.
    const QString mode = indexed ? bar_text("Indexed") : (context.cmyk_proof ? bar_text("CMYK Proof") : bar_text("RGB"));
    QString depth;
    switch (document.color_state().depth) {
    case BitDepth::u8: depth = bar_text("8-bit"); break;
    case BitDepth::u16: depth = bar_text("16-bit"); break;
    case BitDepth::f32: depth = bar_text("32-bit float"); break;
    }
    Info info;
    info.parts << bar_text("%1 \u00D7 %2 px").arg(QString::number(document.width()), QString::number(document.height()))
               << resolution << bar_text("%1 %2", "status bar: color mode, then bit depth").arg(mode, depth);
    QString profile = context.cmyk_proof && !indexed
                          ? context.proof_profile_description.trimmed()
                          : QString::fromStdString(rgb_profile_description(document.color_state().icc_profile)).trimmed();
    if (profile.isEmpty()) {
        profile = bar_text("None");
    }
    // The traditional format divides by 1024 but uses the usual labels: 1536 bytes read "1.5 kB"
    // in an English locale.
    const QString memory = QLocale().formattedDataSize(static_cast<qint64>(document_layer_bytes(document)), 1,
                                                       QLocale::DataSizeTraditionalFormat);
    // Repeats all parts, so whatever the label drops or elides can still be read in the tooltip.
    info.tooltip = info.parts.join(separator()) + QLatin1Char('\n') + bar_text("Color profile: %1").arg(profile) +
                   QLatin1Char('\n') + bar_text("Memory: %1").arg(memory);
    return info;
}

void StatusDocumentInfoLabel::set_info(const Info& info) {
    const bool shown = !info.parts.isEmpty();
    // Uses isHidden, the label's own state, because isVisible would also be false while the parent
    // window is not on show.
    if (info.parts == items_ && info.tooltip == toolTip() && !isHidden() == shown) {
        return;
    }
    items_ = info.parts;
    setToolTip(info.tooltip);
    update_shown_text();
    apply_visibility(shown);
}

void StatusDocumentInfoLabel::set_width_budget(int pixels) {
    if (pixels == width_budget_) {
        return;
    }
    width_budget_ = pixels;
    update_shown_text();
}

void StatusDocumentInfoLabel::set_separators(QWidget* left, QWidget* right) {
    left_separator_ = left;
    right_separator_ = right;
    // Brings newly set separators in line with the label's present state.
    apply_visibility(!isHidden());
}

void StatusDocumentInfoLabel::apply_visibility(bool visible) {
    setVisible(visible);
    // The pointers turn null when a separator is destroyed, so separators may go before the label
    // does.
    if (left_separator_ != nullptr) {
        left_separator_->setVisible(visible);
    }
    if (right_separator_ != nullptr) {
        right_separator_->setVisible(visible);
    }
}

// Width of a generous sample in the current language and font. It serves as a common width, so the
// label does not resize with every document.
int StatusDocumentInfoLabel::reserved_text_width() const {
    const QString sample = QStringList{bar_text("%1 \u00D7 %2 px").arg(QStringLiteral("10000"), QStringLiteral("10000")),
                                       bar_text("%1 ppi").arg(QStringLiteral("300")),
                                       bar_text("%1 %2", "status bar: color mode, then bit depth")
                                           .arg(bar_text("CMYK Proof"), bar_text("16-bit"))}
                               .join(separator());
    return fontMetrics().horizontalAdvance(sample);
}

void StatusDocumentInfoLabel::update_shown_text() {
    if (items_.isEmpty()) {
        if (!text().isEmpty()) {
            setText(QString());
        }
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    const int reserved = reserved_text_width();
    const int chrome = width() - contentsRect().width();
    // The budget covers the whole label, so the frame and margins are taken off before the text is
    // measured. Without a budget the reserved width applies.
    const int available = width_budget_ < 1 ? reserved : std::max(0, width_budget_ - chrome);
    const int limit = std::min(reserved, available);
    // The first part is kept whatever its width; the limit governs the parts after it.
    QString shown = items_.front();
    for (qsizetype index = 1; index < items_.size(); ++index) {
        const QString candidate = shown + separator() + items_[index];
        if (metrics.horizontalAdvance(candidate) <= limit) {
            shown = candidate;
            continue;
        }
        // With full room the overlong text is elided, while under a tight budget the part is left
        // out whole. Say 260 is reserved, 200 available and the texts grow 100, 160, 250: two
        // parts remain and the label is 200 wide plus its margins.
        if (available >= reserved) {
            shown = metrics.elidedText(candidate, Qt::ElideRight, limit);
        }
        break;
    }
    // Short texts are padded up to the limit, and a first part wider than the limit widens the
    // label.
    const int wanted = std::max(metrics.horizontalAdvance(shown), limit) + chrome;
    // Unequal minimum and maximum mean the width was never fixed. Skipping the call otherwise
    // avoids needless layout passes.
    if (width() != wanted || minimumWidth() != maximumWidth()) {
        setFixedWidth(wanted);
    }
    if (text() != shown) {
        setText(shown);
    }
}

void StatusDocumentInfoLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Both changes alter the text measurements, so the parts are chosen and the width is set anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        update_shown_text();
    }
}

// ---- StatusSelectionInfoLabel.

StatusSelectionInfoLabel::StatusSelectionInfoLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusSelectionInfoLabel"));
    setTextFormat(Qt::PlainText);
    hide();
}

QString StatusSelectionInfoLabel::describe(const QRect& selection, MeasurementUnit unit, int document_width,
                                           int document_height, double horizontal_ppi, double vertical_ppi) {
    const int decimals = measurement_unit_decimals(unit);
    const double h_ppi = sanitized_document_ppi(horizontal_ppi);
    const double v_ppi = sanitized_document_ppi(vertical_ppi);
    // Reference lengths for the unit conversion, kept at 1 or more even for a document without
    // extent.
    const double h_reference = std::max(1, document_width);
    const double v_reference = std::max(1, document_height);
    // QRect's right edge is the last pixel inside: 10 to 19 gives 19 - 10 + 1 = 10. Working in
    // double keeps extreme coordinates from overflowing an int.
    const double width = static_cast<double>(selection.right()) - selection.left() + 1.0;
    const double height = static_cast<double>(selection.bottom()) - selection.top() + 1.0;
    const QString x = format_readout_number(pixels_to_measurement_unit(selection.left(), unit, h_ppi, h_reference),
                                            decimals, false);
    const QString y = format_readout_number(pixels_to_measurement_unit(selection.top(), unit, v_ppi, v_reference),
                                            decimals, false);
    const QString w = format_readout_number(pixels_to_measurement_unit(width, unit, h_ppi, h_reference), decimals, false);
    // Only the height's formatter is handed the unit, as this is the last value in the line.
    const QString h = format_measurement(pixels_to_measurement_unit(height, unit, v_ppi, v_reference), unit, decimals,
                                         false);
    return QCoreApplication::translate("velmor::ui::StatusSelectionInfoLabel", "X: %1  Y: %2  W: %3  H: %4")
        .arg(x, y, w, h);
}

QString StatusSelectionInfoLabel::tooltip_text() {
    return QCoreApplication::translate(
        "velmor::ui::StatusSelectionInfoLabel",
        "Selection bounds: left edge (X), top edge (Y), width (W) and height (H), in the ruler unit");
}

void StatusSelectionInfoLabel::set_readout(const QString& text) {
    if (text.isEmpty()) {
        if (!isHidden()) {
            hide();
            clear();
            // Drops the width built up so far, so the next selection starts from its own size.
            setMinimumWidth(0);
        }
        return;
    }
    if (this->text() != text) {
        setText(text);
    }
    // The minimum width only grows while the readout is shown: after a text 180 wide, one of 170
    // leaves it at 180. This keeps neighbouring widgets from shifting as digits change during a
    // drag.
    if (sizeHint().width() > minimumWidth()) {
        setMinimumWidth(sizeHint().width());
    }
    if (isHidden()) {
        show();
    }
}

}  // namespace velmor::ui
