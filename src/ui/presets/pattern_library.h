#pragma once

// The patterns that fills, strokes and scripts may take from the library by
// entry id, with their tiles. The library holds its entries in library
// order; nothing here loads or stores pattern files yet, so the library the
// editor starts with is empty. GUI thread only.

#include <optional>
#include <vector>

#include <QSize>
#include <QString>

#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"

namespace velmor::ui {

struct PatternLibraryEntry {
    QString id;          // the entry's own id
    QString pattern_id;  // the id documents and fills refer to; need not equal `id`
    QString source_id;   // the id its source file gave, when that was taken by other pixels
    QString name;
    QString folder;  // empty for the top level
    QSize size{-1, -1};  // recorded tile size
};

class PatternLibrary {
public:
    [[nodiscard]] const std::vector<PatternLibraryEntry>& entries() const noexcept { return entries_; }
    [[nodiscard]] const PatternLibraryEntry* find_entry(const QString& id) const noexcept;

    // The resource of the entry with that entry id: its pattern id and name
    // (UTF-8), its tile and the library marker 1; none when no entry has the
    // id or its tile is missing.
    [[nodiscard]] std::optional<PatternResource> resource_for_entry(const QString& id) const;

    // The owner's whole list in library order, with the tile of each entry
    // at the same position (an empty buffer where none can be loaded).
    void replace_entries(std::vector<PatternLibraryEntry> entries, std::vector<PixelBuffer> tiles);

private:
    std::vector<PatternLibraryEntry> entries_;
    std::vector<PixelBuffer> tiles_;
};

}  // namespace velmor::ui
