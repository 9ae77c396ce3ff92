/*
 * Formats a number in fixed notation for a locale, then trims needless zeros from the finished
 * text.
 */
#include "ui/shell/locale_number_text.h"

namespace velmor::ui {

QString locale_number_without_trailing_zeros(double value, int decimals, QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    // Without this test a whole number would lose digits: 100 with no decimals would become 1.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}

}  // namespace velmor::ui
