/*
 * Holds the text size percentage and applies it to pixel sizes, point sizes, fonts and style text.
 * The functions read the percentage when they are called and nothing is recomputed later, so it
 * has to be set before fonts and sheets are built from it. Pixel values are scaled in ui_text_px;
 * ui_text_length and the "@tx(N)" markers add the input as a lower bound.
 */
#include "ui/shell/ui_text_size.h"

#include "ui/shell/preferences.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmor::ui {

namespace {

int text_size_percent_storage = 100;

// Lives as the label's child and keeps its minimum height at the height its
// wrapped text needs for the present width.
class WrappedLabelHeight final : public QObject {
public:
    explicit WrappedLabelHeight(QLabel& label) : QObject(&label), label_(&label) {}

    // Returns false in every case so that the label still handles the event itself. A new minimum
    // can resize the label and bring another Resize here; comparing with the present minimum ends
    // that cycle once the height fits.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
            const int height = label_->heightForWidth(label_->width());
            if (height > 0 && height != label_->minimumHeight()) {
                label_->setMinimumHeight(height);
            }
        }
        return false;
    }

private:
    QLabel* label_;
};

// A number that does not fit an int counts as 0.
[[nodiscard]] int captured_int(QStringView digits) {
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

void set_ui_text_size_percent(int percent) {
    text_size_percent_storage = normalize_ui_text_size_percent(percent);
}

int ui_text_size_percent() {
    return text_size_percent_storage;
}

double ui_text_size_factor() {
    return text_size_percent_storage / 100.0;
}

int ui_text_px(int pixels) {
    if (pixels <= 0 || text_size_percent_storage == 100) {
        return pixels;
    }
    // The product needs 64 bits, as a large int times 125 overflows 32. At 125 %, 10 px gives 1250
    // / 100 = 12.5 and so 13, while 13 px gives 16.25 and so 16.
    const auto product = static_cast<std::int64_t>(pixels) * text_size_percent_storage;
    const long scaled = std::lround(static_cast<double>(product) / 100.0);
    return static_cast<int>(std::clamp<long>(scaled, 1, INT_MAX));
}

// At 80 %, 10 px would scale to 8, so the result stays 10; at 125 % it becomes 13.
int ui_text_length(int pixels) {
    return std::max(pixels, ui_text_px(pixels));
}

double ui_text_pt(double points) {
    if (text_size_percent_storage == 100) {
        return points;
    }
    return points * text_size_percent_storage / 100.0;
}

QFont ui_text_scaled_font(QFont font) {
    if (text_size_percent_storage == 100) {
        return font;
    }
    // A font sized in points reports a pixelSize() of -1; QFontInfo then supplies the pixel size
    // of the font Qt matched.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    if (pixels > 0) {
        font.setPixelSize(ui_text_px(pixels));
    } else if (font.pointSizeF() > 0) {
        font.setPointSizeF(ui_text_pt(font.pointSizeF()));
    }
    return font;
}

void keep_wrapped_label_height(QLabel& label) {
    if (text_size_percent_storage == 100) {
        return;
    }
    label.installEventFilter(new WrappedLabelHeight(label));
}

QString resolve_ui_text_sizes(const QString& style) {
    if (!style.contains(QLatin1String("font-size")) && !style.contains(QLatin1String("@tx("))) {
        return style;
    }
    // Group 4 is set for "@tx(N)" alone, and group 3 only when the "scaled" comment follows. At
    // 125 %, "font-size: 12px" becomes "font-size: 15px" and "@tx(12)" becomes "15"; at 80 % they
    // give "font-size: 10px" and "12".
    static const QRegularExpression pattern(
        QStringLiteral(R"((font-size:\s*)(\d+)px(\s*/\*\s*scaled\s*\*/)?|@tx\((\d+)\))"));
    QString result;
    result.reserve(style.size());
    qsizetype last = 0;
    auto matches = pattern.globalMatch(style);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(style).mid(last, match.capturedStart() - last);
        if (match.capturedStart(4) >= 0) {
            const int size = captured_int(match.capturedView(4));
            result += QString::number(text_size_percent_storage == 100 ? size : std::max(size, ui_text_px(size)));
        } else if (match.capturedStart(3) >= 0) {
            result += match.capturedView(1);
            result += match.capturedView(2);
            result += QLatin1String("px");
        } else {
            result += match.capturedView(1);
            result += QString::number(ui_text_px(captured_int(match.capturedView(2))));
            result += QLatin1String("px");
        }
        last = match.capturedEnd();
    }
    result += QStringView(style).mid(last);
    return result;
}

}  // namespace velmor::ui
