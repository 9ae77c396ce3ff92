// libFuzzer target for the colour lookup files: byte 0 picks the form (even:
// ".cube", odd: ".3dl"), the rest is the file. Every input ends in a valid
// table or one of the reader's messages, never an exception; a table gives
// finite colours, and the same samples make a table of the same name.

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/color_lookup_table.h"

#include "fuzz_round_trip.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmor::fuzz::require;
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const velmor::ColorLookupFileResult result =
        velmor::parse_color_lookup_file(file, (data[0] & 1) == 0 ? ".cube" : "3DL");
    require((result.table != nullptr) == result.error.empty());
    if (!result.table) {
        return 0;
    }
    const velmor::ColorLookupTable& table = *result.table;
    require(table.valid());
    require(table.source.size() == file.size());
    for (const std::array<double, 3> color :
         {std::array<double, 3>{0, 0, 0}, std::array<double, 3>{255, 255, 255}, std::array<double, 3>{12.5, 200, 99},
          std::array<double, 3>{-4, NAN, 300}}) {
        const std::array<double, 3> out = table.apply(color[0], color[1], color[2]);
        require(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]));
    }
    const std::shared_ptr<const velmor::ColorLookupTable> made =
        velmor::make_color_lookup_table(table.size, table.samples);
    require(made != nullptr && made->name == table.name);
    return 0;
}
