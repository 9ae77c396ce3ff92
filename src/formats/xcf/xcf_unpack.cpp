// Choosing a wrapper's decoder and running one to the end.

#include "formats/xcf/xcf_unpack_p.h"

#include "core/process/work_cancel.h"

#include <algorithm>
#include <cstring>

namespace velmor::xcf::detail {

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint8_t kXzMagic[6] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};

}  // namespace

std::unique_ptr<Unpacker> wrapper_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        return gzip_unpacker(bytes, limit);
    }
    if (bytes.size() >= 3 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h') {
        return bzip2_unpacker(bytes, limit);
    }
    // The size test comes first because memcmp reads six bytes whatever the span holds.
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), kXzMagic, 6) == 0) {
        return xz_unpacker(bytes, limit);
    }
    return nullptr;
}

std::vector<std::uint8_t> unpack_all(Unpacker& unpacker, std::uint64_t limit, std::size_t packed_size,
                                     bool prefix_survives_damage) {
    const bool prefix = limit < kMiB;
    std::vector<std::uint8_t> out;
    // The smallest of the three bounds wins, so a large limit alone cannot cause a large
    // allocation: 1,000 packed bytes under a 1 GiB limit reserve 4,000. This is only a starting
    // capacity, and `out` still grows when the data expands further.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({limit, 4 * std::uint64_t{packed_size}, 1ULL << 30})));
    try {
        while (unpacker.step(out)) {
            throw_if_cancelled();
        }
    } catch (const SizeLimitError&) {
        if (prefix) {
            return out;
        }
        throw;
    } catch (const ImportError&) {
        // Pieces are appended to `out` as they are decoded, so what came out before the throw is
        // still here. With 8 bytes or fewer the error goes on to the caller.
        if (prefix && prefix_survives_damage && out.size() >= 9) {
            return out;
        }
        throw;
    }
    return out;
}

}  // namespace velmor::xcf::detail
