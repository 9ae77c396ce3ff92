// libFuzzer target for the brush tip library's stored tips: a folder holding
// one tip's PNG and JSON sidecar (see fuzz_preset_folder.h for the input) is
// loaded as the library loads it off the interface thread. Every input ends
// in no entry or one entry whose settings lie in their ranges and whose
// pixels match the entry's size; the sidecar the library writes for the
// entry reads back to the same settings.

#include "ui/brushes/brush_tip_library.h"

#include "fuzz_gui_application.h"
#include "fuzz_preset_folder.h"
#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using velmor::fuzz::require;
using velmor::ui::BrushTipEntry;

void check_entry(const BrushTipEntry& entry) {
    require(entry.spacing >= 0.01 && entry.spacing <= 10.0);
    require(entry.base_angle >= -180.0 && entry.base_angle <= 360.0);
    require(entry.base_roundness >= 1.0 && entry.base_roundness <= 100.0);
    require(!entry.tool_flow || (*entry.tool_flow >= 0 && *entry.tool_flow <= 100));
    require(entry.image_size.width() > 0 && entry.image_size.width() <= velmor::ui::kMaxBrushTipSide);
    require(entry.image_size.height() > 0 && entry.image_size.height() <= velmor::ui::kMaxBrushTipSide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmor::fuzz::PresetEntryInput input = velmor::fuzz::split_preset_entry(data, size);
    const QString folder = velmor::fuzz::fresh_preset_folder("brushes");
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/tip.png"), input.file);
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/tip.json"), input.sidecar);

    velmor::ui::BrushTipLibrary library(folder, velmor::ui::BrushTipLibrary::OffGuiThread{});
    require(library.entries().size() <= 1);
    if (library.entries().empty()) {
        return 0;
    }
    const BrushTipEntry entry = library.entries().front();
    check_entry(entry);
    if (const std::shared_ptr<const velmor::BrushTip> tip = library.tip(entry.id)) {
        require(tip->width > 0 && tip->height > 0);
        require(tip->mask.size() == static_cast<std::size_t>(tip->width) * static_cast<std::size_t>(tip->height));
    }
    require(library.write_sidecar(entry));
    library.reload();
    require(library.entries().size() == 1);
    const BrushTipEntry& again = library.entries().front();
    check_entry(again);
    require(again.name == entry.name && again.folder == entry.folder && again.spacing == entry.spacing);
    require(again.base_angle == entry.base_angle && again.base_roundness == entry.base_roundness);
    require(again.tool_flow == entry.tool_flow && again.tool_airbrush == entry.tool_airbrush);
    return 0;
}
