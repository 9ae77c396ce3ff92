#include "ui/presets/custom_shape_library.h"

namespace velmor::ui {

const CustomShapeLibraryEntry* CustomShapeLibrary::find_entry_by_shape_id(const QString& shape_id) const noexcept {
    for (const CustomShapeLibraryEntry& entry : entries_) {
        if (entry.shape_id == shape_id) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui
