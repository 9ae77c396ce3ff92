/*
 * Finds the pixel memory blocks of a parsed .pdn object graph, decodes them and converts them to
 * RGBA surfaces. scan_blocks walks the graph and either copies a block's inline bytes or lets
 * DeferredSection record where its chunks lie. decode_block later turns such an entry into bytes,
 * and it must get the same payload, because chunks are kept as offsets into it. Damaged blocks are
 * counted and filled with zeros where possible, while exceeding a size limit throws.
 * run_in_parallel spreads chunks and bands of rows over threads.
 */
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "formats/pdn/pdn_document_p.h"

namespace velmor::pdn::detail {

namespace {

// Upper bound on output bytes per compressed byte. Deflate reaches about 1032 to 1, so an honest
// chunk stays below it.
constexpr std::uint64_t kCompressedRatio = 1100;

// The caller must have checked that four bytes exist at `at`.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Little-endian, as the gzip trailer stores its numbers; it also needs four bytes at `at`.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

// Reads deferred blocks one after another from the section after MessageEnd.
class DeferredSection {
public:
    // Clamping the start keeps pos_ within the payload, so the subtractions payload_.size() - pos_
    // cannot wrap.
    DeferredSection(std::span<const std::uint8_t> payload, std::uint64_t start)
        : payload_(payload), pos_(std::min<std::uint64_t>(start, payload.size())) {}

    // The entry, or nothing when the block makes none.
    std::optional<BlockData> read(std::uint64_t length, ImportStats& stats) {
        // After a stop the start of the next block is unknown, so later blocks are counted as
        // damaged without reading.
        if (stopped_) {
            ++stats.damaged_blocks;
            return std::nullopt;
        }
        const std::uint64_t left = payload_.size() - pos_;
        // A block header is one format byte and a four-byte chunk size.
        if (left < 5) {
            return stop(stats, "deferred data ends before a block header");
        }
        BlockData block;
        block.length = length;
        block.format = payload_[pos_];
        block.chunk_size = be32(payload_, pos_ + 1);
        // Format 0 is gzip and 1 is raw. A zero chunk size must be refused for a block with
        // content, because the count below divides by it.
        if (block.format >= 2 || (block.chunk_size == 0 && length != 0)) {
            return stop(stats, "a deferred block header is invalid");
        }
        pos_ += 5;
        // Rounds up: 100000 bytes in chunks of 40000 need 3 chunks.
        const std::uint64_t count = length == 0 ? 0 : (length + block.chunk_size - 1) / block.chunk_size;
        // A chunk takes at least its 8-byte header, so the bytes left bound the count. This has to
        // come before the two tables are sized from it.
        if (count > (payload_.size() - pos_) / 8 + 1) {
            return stop(stats, "a deferred block claims more chunks than the file holds");
        }
        block.chunks.assign(static_cast<std::size_t>(count), Chunk{});
        std::vector<bool> seen(static_cast<std::size_t>(count), false);
        bool truncated = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (payload_.size() - pos_ < 8) {
                truncated = true;
                break;
            }
            const std::uint32_t index = be32(payload_, pos_);
            const std::uint32_t size = be32(payload_, pos_ + 4);
            // The check above guarantees 8 bytes, so this subtraction cannot wrap.
            if (size > payload_.size() - pos_ - 8) {
                truncated = true;
                break;
            }
            const std::uint64_t data_at = pos_ + 8;
            // The position moves past the chunk before its index is judged, so a bad index loses
            // one chunk and the reading stays in step.
            pos_ = data_at + size;
            // The first chunk with an index wins. A rejected one still uses up a turn of the loop,
            // which leaves some slot unfilled and the block incomplete.
            if (index >= count || seen[index]) {
                trace("a deferred chunk index is out of range or repeated");
                continue;
            }
            seen[index] = true;
            block.chunks[index] = Chunk{data_at, size};
        }
        // The chunks read so far stay usable, but no later block can be located.
        if (truncated) {
            stopped_ = true;
        }
        block.complete = !truncated && std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
        std::uint64_t capacity = 0;
        for (std::size_t i = 0; i < block.chunks.size(); ++i) {
            if (seen[i]) {
                capacity += block.chunks[i].size;
            }
        }
        // Raw chunks hold their own size. For gzip the bound is multiplied, so 200 compressed
        // bytes may claim up to 220064, and the sum sticks at the maximum instead of overflowing.
        if (block.format == 0) {
            capacity = capacity > (std::numeric_limits<std::uint64_t>::max() - 64) / kCompressedRatio
                           ? std::numeric_limits<std::uint64_t>::max()
                           : capacity * kCompressedRatio + 64;
        }
        // Dropping the length to 0 keeps decode_block from allocating memory for pixels that the
        // chunks cannot contain.
        if (length > capacity) {
            trace("a deferred block claims more pixels than its chunks can hold");
            block.complete = false;
            block.chunks.clear();
            block.length = 0;
        }
        if (!block.complete) {
            ++stats.damaged_blocks;
        }
        return block;
    }

private:
    // Returns the empty optional itself, so read() can count, trace and leave in one statement.
    std::optional<BlockData> stop(ImportStats& stats, const char* message) {
        ++stats.damaged_blocks;
        trace(message);
        stopped_ = true;
        return std::nullopt;
    }

    std::span<const std::uint8_t> payload_;
    std::uint64_t pos_;
    bool stopped_ = false;
};

// One gzip member inflated into exactly `out`; false on any fault. Sets
// `crc_failed` when the trailer is short or its CRC-32 differs.
bool inflate_chunk(std::span<const std::uint8_t> member, std::span<std::uint8_t> out, bool& crc_failed) {
    std::size_t body = 0;
    // A bad header must cost one chunk and not the whole import, so the exception becomes false.
    try {
        body = gzip_body_offset(member);
    } catch (const ImportError&) {
        return false;
    }
    const std::span<const std::uint8_t> data = member.subspan(body);
    // zlib counts its buffers in uInt; a larger size would be cut by the casts below.
    constexpr std::uint64_t kMax = std::numeric_limits<uInt>::max();
    if (data.size() > kMax || out.size() > kMax) {
        return false;
    }
    z_stream stream{};
    // Negative window bits select raw deflate, since the gzip header is already skipped and the
    // trailer is checked by hand below.
    if (inflateInit2(&stream, -15) != Z_OK) {
        return false;
    }
    // One more output byte than expected tells a longer stream from an exact one.
    std::uint8_t spare = 0;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&stream, Z_FINISH);
    // The buffer can be full before zlib has read the end of the stream. A second call with the
    // spare byte lets an exact stream finish, while a longer one raises total_out above out.size()
    // and fails.
    if (result != Z_STREAM_END && stream.avail_out == 0) {
        stream.next_out = &spare;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
    }
    const std::uint64_t produced = stream.total_out;
    const std::size_t consumed = data.size() - stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced != out.size()) {
        return false;
    }
    const std::span<const std::uint8_t> trailer = data.subspan(consumed);
    // The pixels already have the right length, so a short trailer is reported through crc_failed
    // and they are kept.
    if (trailer.size() < 8) {
        crc_failed = true;
        return true;
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32_z(crc32_z(0L, Z_NULL, 0), out.data(), out.size()));
    if (le32(trailer, 0) != crc) {
        crc_failed = true;
    }
    return true;
}

}  // namespace

// Builds the table by object id. Deferred blocks lie in the section in the order in which the
// graph lists their objects, so this loop must keep that order.
BlockTable scan_blocks(const nrbf::Graph& graph, std::span<const std::uint8_t> payload, ImportStats& stats,
                       Allowance& allowance) {
    BlockTable table;
    DeferredSection section(payload, graph.end_offset);
    std::uint64_t total = 0;
    for (const nrbf::Object& object : graph.objects) {
        if (object.kind != nrbf::ObjectKind::class_instance || object.class_name() != "PaintDotNet.MemoryBlock") {
            continue;
        }
        const std::optional<std::int64_t> length = graph.member_integer(object, "length64");
        const bool deferred = graph.member_bool(object, "deferred").value_or(false);
        const bool has_parent = graph.member_bool(object, "hasParent").value_or(false);
        if (!length || *length < 0 || has_parent) {
            ++stats.damaged_blocks;
            continue;
        }
        const auto bytes = static_cast<std::uint64_t>(*length);
        // Compared by subtraction, so a huge length cannot overflow the sum; total stays at or
        // below the limit.
        if (bytes > kMaxTotalBlockBytes - total) {
            throw SizeLimitError("the layers are larger than the total pixel limit");
        }
        total += bytes;
        if (deferred) {
            std::optional<BlockData> block = section.read(bytes, stats);
            if (block) {
                table.try_emplace(object.id, std::move(*block));
            }
            continue;
        }
        BlockData block;
        block.length = bytes;
        // Takes the first byte array that is long enough, whatever member holds it.
        for (const nrbf::Value& value : graph.values_of(object)) {
            const nrbf::Object* array = graph.object(&value);
            if (array == nullptr || array->kind != nrbf::ObjectKind::primitive_array ||
                array->element_type != nrbf::PrimitiveType::byte || array->element_count < bytes) {
                continue;
            }
            // Charged before the copy, so an excessive block throws before its memory is taken.
            allowance.charge(bytes);
            const auto* first = payload.data() + array->data_offset;
            block.data.assign(first, first + bytes);
            block.complete = true;
            break;
        }
        // The entry is still stored with its length, and decode_block turns it into zeros and
        // reports damage.
        if (!block.complete) {
            ++stats.damaged_blocks;
        }
        table.try_emplace(object.id, std::move(block));
    }
    return table;
}

// Returns true when something was missing or damaged. checksum_failed is set but not cleared here,
// so one flag can collect the outcome of several blocks.
bool decode_block(const BlockData& block, std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out,
                  bool& checksum_failed) {
    if (!block.data.empty() || (block.complete && block.chunks.empty())) {
        out = block.data;
        out.resize(static_cast<std::size_t>(block.length), 0);
        return false;
    }
    // Starts from zeros, which is what missing chunks leave behind.
    out.assign(static_cast<std::size_t>(block.length), 0);
    std::atomic<bool> damaged{!block.complete};
    std::atomic<bool> crc_failed{false};
    const std::size_t count = block.chunks.size();
    run_in_parallel(count, [&](std::size_t i) {
        // Chunk i owns the bytes from i * chunk_size, so the threads write to separate ranges and
        // need no lock. For 100000 bytes in chunks of 40000, chunk 2 starts at 80000 and expects
        // 20000.
        const std::uint64_t begin = i * block.chunk_size;
        if (begin >= block.length) {
            return;
        }
        const std::uint64_t expected = std::min(block.length - begin, block.chunk_size);
        const std::span<std::uint8_t> target(out.data() + begin, static_cast<std::size_t>(expected));
        const Chunk& chunk = block.chunks[i];
        // A chunk that was read lies behind a 5-byte block header and an 8-byte chunk header, so
        // offset 0 marks a slot nobody filled.
        if (chunk.offset == 0 && chunk.size == 0) {
            damaged.exchange(true);
            return;
        }
        const std::span<const std::uint8_t> data = payload.subspan(chunk.offset, chunk.size);
        if (block.format == 1) {
            // Copies the shorter of the two lengths; surplus bytes are dropped and absent ones
            // stay zero.
            std::memcpy(target.data(), data.data(), static_cast<std::size_t>(std::min<std::uint64_t>(expected, data.size())));
            if (data.size() != expected) {
                damaged.exchange(true);
            }
            return;
        }
        bool chunk_crc_failed = false;
        if (!inflate_chunk(data, target, chunk_crc_failed)) {
            // A failed inflate may have written part of the chunk, so the range is cleared again.
            std::fill(target.begin(), target.end(), std::uint8_t{0});
            damaged.exchange(true);
            return;
        }
        if (chunk_crc_failed) {
            crc_failed.exchange(true);
        }
    });
    if (crc_failed.load()) {
        checksum_failed = true;
    }
    return damaged.load();
}

// Cuts the surface to the canvas and swaps the first and third byte of the pixels, BGRA to RGBA.
// Negative sizes count as 0.
PixelBuffer convert_surface(std::span<const std::uint8_t> bytes, int surface_width, int surface_height,
                            std::uint64_t stride, int canvas_width, int canvas_height) {
    const int width = std::max(0, std::min(surface_width, canvas_width));
    const int height = std::max(0, std::min(surface_height, canvas_height));
    PixelBuffer out(width, height, PixelFormat::rgba8());
    if (width == 0 || height == 0) {
        return out;
    }
    constexpr int kBand = 64;
    // Rounds up: 150 rows make 3 bands, the last with 22 rows.
    const std::size_t bands = (static_cast<std::size_t>(height) + kBand - 1) / kBand;
    std::uint8_t* const base = out.data().data();
    const std::size_t out_stride = out.stride_bytes();
    run_in_parallel(bands, [&](std::size_t band) {
        const int y0 = static_cast<int>(band) * kBand;
        const int y1 = std::min(height, y0 + kBand);
        for (int y = y0; y < y1; ++y) {
            const std::uint64_t start = static_cast<std::uint64_t>(y) * stride;
            // Later rows start further on still, so the band can end here.
            if (start >= bytes.size()) {
                return;
            }
            // Counts whole pixels only, so data that ends inside a row is not read past its end.
            const std::uint64_t whole = (bytes.size() - start) / 4;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(width), whole));
            const std::uint8_t* src = bytes.data() + start;
            std::uint8_t* dst = base + static_cast<std::size_t>(y) * out_stride;
            for (std::size_t x = 0; x < n; ++x) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
                src += 4;
                dst += 4;
            }
        }
    });
    return out;
}

// Calls fn once for each index below count unless a call throws or a thread cannot start. fn must
// accept concurrent calls, in no fixed order.
void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) {
        return;
    }
    const std::size_t wanted = std::min<std::size_t>({static_cast<std::size_t>(std::max(1, hardware_worker_threads())),
                                                      16, count});
    const int workers = band_thread_workers(static_cast<int>(wanted));
    if (workers < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            fn(i);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add hands an index to one worker alone, so fast workers simply take more of them.
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            fn(i);
        }
    };
    std::vector<std::future<void>> futures;
    // Reserved first, so that storing the future of a running task needs no new memory and cannot
    // fail.
    futures.reserve(static_cast<std::size_t>(workers));
    std::exception_ptr pending;
    try {
        for (int i = 0; i < workers; ++i) {
            futures.push_back(start_band_thread(work));
        }
    } catch (...) {
        pending = std::current_exception();
        // The started tasks must not outlive the counter; stop them handing out more.
        next.store(count);
    }
    // The stored exception travels with the futures, because throwing it here would unwind `next`
    // while tasks may still use it.
    collect_band_threads(futures, pending, [](auto&&...) {});
}

}  // namespace velmor::pdn::detail
