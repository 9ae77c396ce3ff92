#include "ui/presets/pattern_library.h"

#include <utility>

namespace velmor::ui {

const PatternLibraryEntry* PatternLibrary::find_entry(const QString& id) const noexcept {
    for (const PatternLibraryEntry& entry : entries_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<PatternResource> PatternLibrary::resource_for_entry(const QString& id) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id != id) {
            continue;
        }
        if (i >= tiles_.size() || tiles_[i].empty()) {
            return std::nullopt;
        }
        PatternResource resource;
        resource.id = entries_[i].pattern_id.toStdString();
        resource.name = entries_[i].name.toStdString();
        resource.pixels = tiles_[i];
        resource.marker = 1;
        return resource;
    }
    return std::nullopt;
}

void PatternLibrary::replace_entries(std::vector<PatternLibraryEntry> entries, std::vector<PixelBuffer> tiles) {
    entries_ = std::move(entries);
    tiles_ = std::move(tiles);
}

}  // namespace velmor::ui
