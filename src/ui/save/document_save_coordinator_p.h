#pragma once

// The coordinator's table of layered and vector writers, and where the save
// stamp goes. The Photoshop kind starts with the layered PSD writer; a kind
// without a writer makes its saves fail with
// "<format> files cannot be saved in this version of Velmor yet."; the
// stamp is handed to the observer, when one is set, and changes nothing in
// the file information yet. Both are process-wide and unsynchronised: set
// them before saves run.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/save/save_stamp.h"

namespace velmor::ui::save_detail {

enum class LayeredWriterKind : std::uint8_t {
    photoshop = 0,   // psd, psb, psdt
    aseprite = 1,    // ase, aseprite
    openraster = 2,  // ora
    svg = 3,
};

struct LayeredWriteJob {
    const Document& document;  // the private copy (8-bit for Aseprite and SVG)
    const QString& path;
    bool psb;         // Photoshop: the large-document form ("psdt" is a PSD)
    bool cmyk_proof;  // Photoshop: written through the CMYK working space
    std::vector<std::string>& notes;
};

using LayeredWriter = std::function<void(const LayeredWriteJob& job)>;

// An empty function removes the kind's writer.
void set_layered_writer(LayeredWriterKind kind, LayeredWriter writer);
// The kind's writer now; empty when it has none.
[[nodiscard]] LayeredWriter layered_writer(LayeredWriterKind kind);

// The writer the table starts with for the Photoshop kind: the layered PSD
// writer (PSB for the psb extension), through the process-wide CMYK working
// space for a CMYK proof save, with a JPEG thumbnail; its notices go to the
// save's notes.
[[nodiscard]] LayeredWriter photoshop_layered_writer();

using SaveStampObserver =
    std::function<void(const metadata::SaveStamp& stamp, const metadata::SaveStampDocument& document)>;

void set_save_stamp_observer(SaveStampObserver observer);

}  // namespace velmor::ui::save_detail
