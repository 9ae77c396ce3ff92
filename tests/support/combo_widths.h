#pragma once

// Combo boxes that cut an entry off: a shown box that does not elide on
// purpose must be wide enough for its widest entry, not only the current one.

#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::test {

// "objectName: entry (needs N, has M)" for each shown box under `root` whose
// text room is narrower than one of its entries.
inline QStringList combos_cutting_entries(QWidget& root) {
    QStringList cut;
    for (QComboBox* box : root.findChildren<QComboBox*>()) {
        if (!box->isVisible() || box->isEditable() ||
            box->sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon) {
            continue;
        }
        const int room = ui::combo_box_text_room(*box, -1);
        for (int row = 0; row < box->count(); ++row) {
            const int needed = ui::combo_box_entry_width(*box, row);
            if (needed > room) {
                cut.push_back(QStringLiteral("%1: %2 (needs %3, has %4)")
                                  .arg(box->objectName(), box->itemText(row))
                                  .arg(needed)
                                  .arg(room));
                break;
            }
        }
    }
    return cut;
}

}  // namespace velmor::test
