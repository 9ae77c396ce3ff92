#pragma once

// The gzip, bzip2 and xz wrappers of GIMP files unpacked a piece at a time,
// so that a read takes only as much of the stream as the file's structure
// asks for, and the whole-wrapper decoders built on them.

#include "formats/xcf/xcf_reader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmor::xcf::detail {

// One wrapper's decoder over compressed bytes that outlive it. Limits of
// 1 MiB and more are hard; smaller ones ask for a prefix, as the
// decompress_* functions of xcf_reader.h describe.
class Unpacker {
public:
    virtual ~Unpacker() = default;
    // Appends the next piece of the unpacked stream to `out`, which holds
    // everything unpacked so far (a piece may be empty when it held only
    // framing); false once the stream has ended, also when a prefix is
    // complete. Throws ImportError for damage and SizeLimitError past a hard
    // limit; after a throw the unpacker is not used again.
    virtual bool step(std::vector<std::uint8_t>& out) = 0;
};

[[nodiscard]] std::unique_ptr<Unpacker> gzip_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] std::unique_ptr<Unpacker> bzip2_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit);
[[nodiscard]] std::unique_ptr<Unpacker> xz_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit);

// The decoder of the wrapper the bytes start with (gzip 1F 8B, bzip2 "BZh",
// xz FD 37 7A 58 5A 00); null for bytes in none of them.
[[nodiscard]] std::unique_ptr<Unpacker> wrapper_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit);

// Everything the unpacker gives, asking the calling thread's cancel check
// between pieces. Under a prefix limit, reaching the limit ends it without
// error, and so does damage once a recognisable start (9 bytes) is out when
// `prefix_survives_damage`.
[[nodiscard]] std::vector<std::uint8_t> unpack_all(Unpacker& unpacker, std::uint64_t limit, std::size_t packed_size,
                                                   bool prefix_survives_damage);

}  // namespace velmor::xcf::detail
