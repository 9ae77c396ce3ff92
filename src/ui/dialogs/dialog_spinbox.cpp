// The number fields of the small option dialogs.

#include <QAbstractSpinBox>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

void configure_dialog_spinbox(QAbstractSpinBox& spin, int width) {
    spin.setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin.setMinimumWidth(ui_text_length(width));
    spin.setMinimumHeight(ui_text_length(24));
}

}  // namespace velmor::ui
