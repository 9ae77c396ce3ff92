#pragma once

// The gradient presets that fills, strokes and scripts may name by id, and
// the resolution of foreground and background stops. The library holds its
// entries in library order; nothing here loads or stores preset files yet,
// so the library the editor starts with is empty. GUI thread only.

#include <utility>
#include <vector>

#include <QString>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"

namespace velmor::ui {

struct GradientLibraryEntry {
    QString id;
    QString name;
    QString folder;  // empty for the top level
    GradientDefinition definition;
};

class GradientLibrary {
public:
    [[nodiscard]] const std::vector<GradientLibraryEntry>& entries() const noexcept { return entries_; }
    // The entry whose id equals `id` exactly, or null.
    [[nodiscard]] const GradientLibraryEntry* find_entry(const QString& id) const noexcept;
    // The owner's whole list, in library order.
    void replace_entries(std::vector<GradientLibraryEntry> entries) { entries_ = std::move(entries); }

private:
    std::vector<GradientLibraryEntry> entries_;
};

// The definition with every foreground stop given `foreground`, every
// background stop `background`, and every stop's kind made a fixed colour.
[[nodiscard]] GradientDefinition resolve_gradient_definition(GradientDefinition definition, RgbColor foreground,
                                                             RgbColor background);

}  // namespace velmor::ui
