#pragma once

// The custom shapes that the shape tools and scripts may name by shape id,
// each an outline in the unit box. The library holds its entries in library
// order; nothing here loads shape files or the shipped shapes yet, so the
// library the editor starts with is empty. GUI thread only.

#include <utility>
#include <vector>

#include <QString>

#include "core/vector/vector_path.h"

namespace velmor::ui {

struct CustomShapeLibraryEntry {
    QString id;        // the library's own id
    QString shape_id;  // what tools, stored settings and scripts refer to
    QString name;
    QString folder;  // empty for the top level
    VectorPath path;  // the outline, kept as given
};

class CustomShapeLibrary {
public:
    [[nodiscard]] const std::vector<CustomShapeLibraryEntry>& entries() const noexcept { return entries_; }
    // The entry whose shape id equals `shape_id` exactly, or null.
    [[nodiscard]] const CustomShapeLibraryEntry* find_entry_by_shape_id(const QString& shape_id) const noexcept;
    // The owner's whole list, in library order.
    void replace_entries(std::vector<CustomShapeLibraryEntry> entries) { entries_ = std::move(entries); }

private:
    std::vector<CustomShapeLibraryEntry> entries_;
};

}  // namespace velmor::ui
