// libFuzzer target for the pattern library's stored patterns: a folder
// holding one pattern's PNG tile and JSON sidecar (see fuzz_preset_folder.h
// for the input) is loaded as the library loads it off the interface thread.
// Every input ends in no entry or one entry whose tile is RGBA 8-bit of the
// entry's size within the library's pixel cap, and whose resource carries
// that tile and the entry's pattern id.

#include "ui/presets/pattern_library.h"

#include "fuzz_gui_application.h"
#include "fuzz_preset_folder.h"
#include "fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    const velmor::fuzz::PresetEntryInput input = velmor::fuzz::split_preset_entry(data, size);
    const QString folder = velmor::fuzz::fresh_preset_folder("patterns");
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/tile.png"), input.file);
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/tile.json"), input.sidecar);

    const velmor::ui::PatternLibrary library(folder, velmor::ui::PatternLibrary::OffGuiThread{});
    require(library.entries().size() <= 1);
    if (library.entries().empty()) {
        return 0;
    }
    const velmor::ui::PatternLibraryEntry& entry = library.entries().front();
    require(!entry.pattern_id.isEmpty());
    const std::optional<velmor::PixelBuffer> tile = library.tile_for_entry(entry);
    require(tile.has_value());
    require(tile->format() == velmor::PixelFormat::rgba8());
    require(tile->width() == entry.size.width() && tile->height() == entry.size.height());
    require(static_cast<qint64>(tile->width()) * tile->height() <= velmor::ui::kMaxLibraryPatternPixels);
    const std::optional<velmor::PatternResource> resource = library.resource(entry.pattern_id);
    require(resource.has_value() && resource->id == entry.pattern_id.toStdString());
    require(resource->pixels.const_bytes() == tile->const_bytes());
    return 0;
}
