/*
 * Reads the outer container of an Affinity document: parse_container walks a linked chain of
 * stream tables into a map from stream name to StreamRecord, and extract_stream turns one such
 * record back into bytes. Extraction runs in a fixed order: size and range checks, decompression,
 * delta filter, checksum. ScopedReadBudget sets a per-thread size limit that extract_stream
 * consults, so the guard must be alive on the extracting thread for the limit to apply. Structural
 * damage throws std::runtime_error, while a checksum mismatch just adds a notice.
 */
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formats/af/af_reader_p.h"
#include "formats/little_endian_stream.h"

namespace velmor::af {

namespace {

thread_local const ScopedReadBudget* t_budget = nullptr;
thread_local std::uint64_t t_budget_bytes = 0;

constexpr std::uint64_t kMaxStreamSize = 536870912;
constexpr std::uint32_t kMaxEntries = 1048576;
constexpr std::uint16_t kMaxNameLength = 4096;
constexpr int kMaxTables = 64;

bool magic_at(std::span<const std::uint8_t> bytes, std::uint64_t offset, const char* text) {
    return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, text, 4) == 0;
}

// An entry waits here until the whole chain is read, because its name may sit in a different
// table.
struct PendingStream {
    std::uint32_t id = 0;
    detail::StreamRecord record;
};

// Maps the entry code of the #FAT and #FT2 layouts onto the flag bits extract_stream decodes: bits
// 0-1 compression, bits 6-7 filter. Code 3 gives 0x81, which is compression 1 with filter 2; an
// unknown code gives 0, raw bytes without a filter.
std::uint8_t translate_code(std::uint8_t code) {
    switch (code) {
        case 1: return 0x01;
        case 2: return 0x41;
        case 3: return 0x81;
        case 4: return 0xC1;
        default: return 0x00;
    }
}

}  // namespace

ScopedReadBudget::ScopedReadBudget(std::uint64_t stream_bytes) noexcept : bytes_(stream_bytes), previous_(t_budget) {
    t_budget = this;
    t_budget_bytes = bytes_;
}

// Guards must end in reverse order of creation on the thread that made them, since each one puts
// back the guard it saw at construction.
ScopedReadBudget::~ScopedReadBudget() {
    t_budget = previous_;
    t_budget_bytes = previous_ != nullptr ? previous_->bytes_ : 0;
}

// Returns 0 when no guard is active, and extract_stream reads 0 as no limit; a guard built with 0
// therefore lifts the limit too.
std::uint64_t ScopedReadBudget::current() noexcept { return t_budget != nullptr ? t_budget_bytes : 0; }

// Grants one stream a quarter of the memory budget but at least 64 MiB: 1 GiB yields 256 MiB,
// while 100 MiB would yield 25 and is raised to 64.
std::uint64_t stream_budget_for_memory(std::uint64_t memory_budget_bytes) noexcept {
    return std::max<std::uint64_t>(memory_budget_bytes / 4, std::uint64_t{64} << 20);
}

namespace detail {

// Packs four characters with the first in the top byte, so "Opac" becomes 0x4F706163. Any other
// length gives 0.
std::uint32_t tag_of(const std::string& text) noexcept {
    if (text.size() != 4) {
        return 0;
    }
    return (std::uint32_t{static_cast<unsigned char>(text[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(text[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(text[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(text[3])};
}

Container parse_container(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        throw std::runtime_error("Affinity document is truncated");
    }
    if (bytes[0] != 0x00 || bytes[1] != 0xFF || bytes[2] != 0x4B || bytes[3] != 0x41) {
        throw std::runtime_error("Not an Affinity document");
    }
    LittleEndianReader in(bytes, "Affinity document is truncated");
    in.skip(4);
    Container container;
    container.version = in.read_u16();
    container.header_word = in.read_u16();
    container.header_dword = in.read_u32();
    in.require(4);
    if (!magic_at(bytes, in.offset, "#Inf")) {
        throw std::runtime_error("Affinity document info block is missing");
    }
    in.skip(4);
    std::uint64_t table = in.read_u64();
    container.preview_offset = in.read_u64();
    in.skip(32);
    if (container.version >= 8) {
        in.require(4);
        if (!magic_at(bytes, in.offset, "Prot")) {
            throw std::runtime_error("Affinity document protocol block is missing");
        }
        in.skip(4);
        container.protocol = in.read_u32();
    }

    std::vector<std::vector<PendingStream>> tables;
    std::unordered_map<std::uint32_t, std::string> names;
    int read_tables = 0;
    while (table != 0) {
        if (table > bytes.size()) {
            throw std::runtime_error("Affinity document stream table is out of range");
        }
        in.offset = table;
        in.require(4);
        // The matched index selects the entry layout below: 0 and 1 use coded flags, 1 and up
        // carry 4 more bytes, and 3 another 4 on top.
        static constexpr const char* kFatTags[] = {"#FAT", "#FT2", "#FT3", "#FT4"};
        int kind = -1;
        for (int i = 0; i < 4; ++i) {
            if (magic_at(bytes, table, kFatTags[i])) {
                kind = i;
            }
        }
        if (kind < 0) {
            throw std::runtime_error("Affinity document stream table is corrupt");
        }
        in.skip(4);
        const std::uint64_t next = in.read_u64();
        in.skip(32);
        const std::uint32_t entries = in.read_u32();
        if (entries > kMaxEntries) {
            throw std::runtime_error("Affinity document stream table is implausible");
        }
        in.skip(8);
        const std::uint16_t directories = in.read_u16();
        in.skip(1);
        std::vector<PendingStream>& pending = tables.emplace_back();
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint32_t id = in.read_u32();
            const std::uint8_t entry_kind = in.read_u8();
            if (entry_kind >= 3) {
                throw std::runtime_error("Affinity document stream entry is corrupt");
            }
            // Kind 2 consists of the id and kind alone, so nothing more may be consumed before the
            // next entry.
            if (entry_kind == 2) {
                continue;
            }
            PendingStream stream;
            stream.id = id;
            stream.record.offset = in.read_u64();
            stream.record.size = in.read_u64();
            stream.record.stored_size = in.read_u64();
            stream.record.crc32 = in.read_u32();
            const std::uint8_t flag = in.read_u8();
            stream.record.flags = kind <= 1 ? translate_code(flag) : flag;
            if (kind >= 1) {
                in.skip(4);
            }
            if (kind == 3) {
                in.skip(4);
            }
            if (entry_kind == 0) {
                const std::uint16_t length = in.read_u16();
                if (length > kMaxNameLength) {
                    throw std::runtime_error("Affinity document stream name is implausible");
                }
                in.require(length);
                std::string name(reinterpret_cast<const char*>(bytes.data() + in.offset), length);
                in.offset += length;
                // emplace keeps the first name seen for an id, so a table nearer the chain's start
                // wins. Kind 1 entries bring no name and depend on this map.
                names.emplace(id, std::move(name));
            }
            pending.push_back(stream);
        }
        for (std::uint16_t d = 0; d < directories; ++d) {
            const std::uint16_t length = in.read_u16();
            if (length > kMaxNameLength) {
                throw std::runtime_error("Affinity document directory name is implausible");
            }
            in.skip(2);
            in.skip(8);
            in.skip(length);
        }
        ++read_tables;
        // Bounds a chain that loops back on itself: 64 tables are accepted, and a link to a 65th
        // throws.
        if (next != 0 && read_tables >= kMaxTables) {
            throw std::runtime_error("Affinity document stream table recurses");
        }
        table = next;
    }
    // Walking the chain backwards lets records from earlier tables overwrite those from later ones
    // under the same name. Ids without a name are dropped.
    for (auto list = tables.rbegin(); list != tables.rend(); ++list) {
        for (const PendingStream& stream : *list) {
            const auto name = names.find(stream.id);
            if (name != names.end()) {
                container.streams[name->second] = stream.record;
            }
        }
    }
    return container;
}

std::vector<std::uint8_t> extract_stream(std::span<const std::uint8_t> file, const StreamRecord& record,
                                         const std::string& name, std::vector<std::string>* notices) {
    const std::string prefix = "Affinity stream '" + name + "' ";
    if (record.size == 0 || record.size > kMaxStreamSize) {
        throw std::runtime_error(prefix + "has an implausible size");
    }
    const std::uint64_t budget = ScopedReadBudget::current();
    if (budget != 0 && record.size > budget) {
        throw std::runtime_error(prefix + "is larger than the memory allowed for opening");
    }
    // Testing the offset first keeps the subtraction from wrapping.
    if (record.offset > file.size() || file.size() - record.offset < 4) {
        throw std::runtime_error(prefix + "is out of range");
    }
    if (std::memcmp(file.data() + record.offset, "#Fil", 4) != 0) {
        throw std::runtime_error(prefix + "is corrupt");
    }
    const int compression = record.flags & 3;
    const std::uint64_t length = compression == 0 ? record.size : record.stored_size;
    const std::uint64_t available = file.size() - record.offset - 4;
    if (length > available) {
        throw std::runtime_error(prefix + "is truncated");
    }
    const std::uint8_t* stored = file.data() + record.offset + 4;
    std::vector<std::uint8_t> out(record.size, 0);
    if (compression == 2) {
        const std::size_t written = ZSTD_decompress(out.data(), out.size(), stored, length);
        if (ZSTD_isError(written) || written != record.size) {
            throw std::runtime_error(prefix + "failed to decompress");
        }
    } else if (compression == 1) {
        uLongf written = static_cast<uLongf>(out.size());
        // uLong is 32 bits wide on some platforms, so a longer length is refused before the cast
        // could cut it. Output shorter than the recorded size also counts as failure.
        if (length > 0xFFFFFFFFull || uncompress(out.data(), &written, stored, static_cast<uLong>(length)) != Z_OK ||
            written != record.size) {
            throw std::runtime_error(prefix + "failed to decompress");
        }
    } else if (compression == 0) {
        std::memcpy(out.data(), stored, record.size);
    } else {
        // Never past the buffer of `size` bytes.
        std::memcpy(out.data(), stored, std::min(record.stored_size, record.size));
    }
    const int filter = (record.flags >> 6) & 3;
    const bool variant = (record.flags & 0x20) != 0;
    // Undoes byte differences with a running sum modulo 256: 10, 5, 250 becomes 10, 15, 9.
    const auto byte_delta = [&] {
        for (std::size_t i = 1; i < out.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(out[i] + out[i - 1]);
        }
    };
    if (filter == 1) {
        byte_delta();
    } else if (filter == 2 && !variant) {
        std::uint16_t previous = 0;
        // The same running sum over little-endian 16-bit words: bytes 00 01 02 00 become 00 01 02
        // 01. An odd last byte stays as it is.
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            const std::uint16_t value = static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
            previous = static_cast<std::uint16_t>(value + previous);
            out[i] = static_cast<std::uint8_t>(previous);
            out[i + 1] = static_cast<std::uint8_t>(previous >> 8);
        }
    } else if (filter == 2) {
        byte_delta();
        // At exactly 65536 bytes the data is two 32768-byte planes; the first supplies the odd
        // output bytes and the second the even ones. The copy is needed because the interleave
        // writes over its own input.
        if (out.size() == 65536) {
            std::vector<std::uint8_t> planes = out;
            for (std::size_t k = 0; k < 32768; ++k) {
                out[2 * k] = planes[32768 + k];
                out[2 * k + 1] = planes[k];
            }
        }
    }
    // The checksum covers the bytes after the filter is undone, so it has to run last. Without a
    // notices list it is skipped.
    if (notices != nullptr) {
        std::uint64_t crc = 0;
        std::size_t done = 0;
        while (done < out.size()) {
            const std::size_t chunk = std::min<std::size_t>(out.size() - done, 1u << 30);
            crc = crc32(static_cast<uLong>(crc), out.data() + done, static_cast<uInt>(chunk));
            done += chunk;
        }
        if (static_cast<std::uint32_t>(crc) != record.crc32) {
            notices->push_back(prefix + "failed its checksum; the file may be damaged");
        }
    }
    return out;
}

}  // namespace detail

}  // namespace velmor::af
