#pragma once

// Numbers shown in the user's conventions without needless zeros.

#include <QLocale>
#include <QString>

namespace velmor::ui {

// Fixed with `decimals` decimals and no group separators, then trailing
// zeros and a trailing decimal point dropped: 0.250 gives 0.25, 2.000 gives 2.
[[nodiscard]] QString locale_number_without_trailing_zeros(double value, int decimals, QLocale locale);

}  // namespace velmor::ui
