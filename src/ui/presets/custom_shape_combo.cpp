#include "ui/presets/custom_shape_combo.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "ui/presets/custom_shape_library.h"

namespace velmor::ui {

void populate_custom_shape_combo(QComboBox& combo, const CustomShapeLibrary& library) {
    const QSignalBlocker block(&combo);
    const QVariant previous = combo.currentData();
    combo.setIconSize(QSize(24, 24));
    combo.clear();
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        combo.addItem(entry.name, entry.id);
    }
    const int index = previous.isValid() ? combo.findData(previous) : -1;
    if (index >= 0) {
        combo.setCurrentIndex(index);
    }
}

}  // namespace velmor::ui
