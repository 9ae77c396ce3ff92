#include "formats/xcf/xcf_reader.h"

#include "core/process/environment.h"
#include "formats/file_bytes.h"
#include "formats/xcf/xcf_document_p.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace velmor::xcf {

namespace {

constexpr std::uint8_t kSignature[9] = {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' '};
constexpr std::uint8_t kXzMagic[6] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kUnwrapCeiling = 17179869184ULL;  // 16 GiB
constexpr std::uint64_t kDecodeCeiling = 25769803776ULL;  // 24 GiB

thread_local const ScopedReadLimits* t_read_limits = nullptr;
std::atomic<std::int32_t> g_trace_override{-1};

bool has_signature(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 9 && std::memcmp(bytes.data(), kSignature, 9) == 0;
}

bool is_bzip2(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 3 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h';
}

bool is_xz(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), kXzMagic, 6) == 0;
}

std::uint64_t physical_memory_bytes() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The ceiling, or the machine's memory when that is smaller (and known):
// a file cannot usefully decode to more than the machine holds.
std::uint64_t narrowed_to_memory(std::uint64_t ceiling) noexcept {
    static const std::uint64_t memory = physical_memory_bytes();
    return memory == 0 ? ceiling : std::min(ceiling, memory);
}

[[noreturn]] void throw_too_large() { throw std::runtime_error("This GIMP image is too large for Velmor to open."); }

}  // namespace

ScopedReadLimits::ScopedReadLimits(ReadLimits limits) noexcept : limits_(limits), previous_(t_read_limits) {
    t_read_limits = this;
}

ScopedReadLimits::~ScopedReadLimits() { t_read_limits = previous_; }

const ScopedReadLimits* ScopedReadLimits::current() noexcept { return t_read_limits; }

namespace detail {

void set_trace_override(std::int32_t value) noexcept { g_trace_override.store(value); }

bool trace_enabled() noexcept {
    const std::int32_t value = g_trace_override.load();
    if (value < 0) {
        static const bool from_environment = environment_variable_is_set("VELMOR_XCF_TRACE");
        return from_environment;
    }
    return value != 0;
}

void trace(const std::string& message) {
    if (trace_enabled()) {
        std::fprintf(stderr, "[xcf] %s\n", message.c_str());
    }
}

std::uint64_t unwrapped_byte_limit() noexcept { return narrowed_to_memory(kUnwrapCeiling); }

std::uint64_t decoded_drawable_byte_limit() noexcept { return narrowed_to_memory(kDecodeCeiling); }

std::vector<std::uint8_t> decompress_gzip(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    const bool prefix = limit < kMiB;
    z_stream stream{};
    if (inflateInit2(&stream, 31) != Z_OK) {
        throw ImportError("gzip data cannot be decoded");
    }
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    std::size_t used = 0;
    while (true) {
        const std::size_t left = bytes.size() - used;
        stream.next_in = const_cast<Bytef*>(bytes.data() + used);
        stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        const uInt given = stream.avail_in;
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        used += given - stream.avail_in;
        const std::size_t produced = sizeof chunk - stream.avail_out;
        if (out.size() + produced > limit) {
            if (prefix) {
                out.insert(out.end(), chunk, chunk + (limit - out.size()));
                return out;
            }
            throw SizeLimitError("gzip data expands past the limit");
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (status == Z_STREAM_END) {
            // A further member follows when the next bytes open one; anything
            // else after the last member is ignored.
            if (bytes.size() - used >= 2 && bytes[used] == 0x1F && bytes[used + 1] == 0x8B) {
                inflateReset(&stream);
                continue;
            }
            return out;
        }
        if (status == Z_OK) {
            continue;
        }
        if (status == Z_BUF_ERROR && used >= bytes.size() && prefix) {
            return out;
        }
        if (status == Z_BUF_ERROR && used >= bytes.size()) {
            throw ImportError("gzip data ends early");
        }
        if (prefix && !out.empty() && status == Z_DATA_ERROR) {
            return out;
        }
        throw ImportError("gzip data is damaged");
    }
}

}  // namespace detail

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    if (has_signature(bytes)) {
        return true;
    }
    if (bytes.size() < 3) {
        return false;
    }
    try {
        std::vector<std::uint8_t> start;
        if (bytes[0] == 0x1F && bytes[1] == 0x8B && bytes[2] == 0x08) {
            start = detail::decompress_gzip(bytes, 64);
        } else if (bytes.size() >= 4 && is_bzip2(bytes)) {
            start = detail::decompress_bzip2(bytes, 64);
        } else if (is_xz(bytes)) {
            start = detail::decompress_xz(bytes, 64);
        } else {
            return false;
        }
        return has_signature(start);
    } catch (const std::exception&) {
        return false;
    }
}

const std::vector<std::string>& xcf_extensions() {
    static const std::vector<std::string> extensions = {".xcf", ".xcfgz", ".xcfbz2", ".xcfxz"};
    return extensions;
}

std::vector<std::uint8_t> unwrap(std::span<const std::uint8_t> bytes) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    if (bytes.size() < 2) {
        return copy;
    }
    const std::uint64_t limit = detail::unwrapped_byte_limit();
    try {
        if (bytes[0] == 0x1F && bytes[1] == 0x8B) {
            return detail::decompress_gzip(bytes, limit);
        }
        if (bytes.size() == 2) {
            return copy;
        }
        if (is_bzip2(bytes)) {
            return detail::decompress_bzip2(bytes, limit);
        }
        if (is_xz(bytes)) {
            return detail::decompress_xz(bytes, limit);
        }
    } catch (const detail::SizeLimitError& error) {
        detail::trace(error.what());
        throw_too_large();
    } catch (const std::exception& error) {
        detail::trace(error.what());
        throw std::runtime_error("This compressed GIMP file is damaged and could not be opened.");
    }
    return copy;
}

const char* painted_text_layers_notice() noexcept {
    return "Some text layers were painted on in GIMP after their text was set, so they opened as pixel layers.";
}

const char* skipped_effects_notice_prefix() noexcept {
    return "Some GIMP layer effects Velmor cannot reproduce were left out (";
}

const char* skipped_effects_notice_suffix() noexcept { return "); those layers show their pixels without them."; }

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    std::vector<std::uint8_t> unwrapped;
    std::span<const std::uint8_t> plain = bytes;
    if (!has_signature(bytes)) {
        unwrapped = unwrap(bytes);
        plain = unwrapped;
    }
    std::vector<std::string> local;
    Document document;
    try {
        document = detail::read_document(plain, local);
    } catch (const detail::SizeLimitError& error) {
        detail::trace(error.what());
        throw_too_large();
    } catch (const detail::ImportError& error) {
        detail::trace(error.what());
        throw std::runtime_error("This GIMP file is damaged and could not be opened.");
    }
    if (notices != nullptr) {
        for (std::string& text : local) {
            notices->push_back(std::move(text));
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "GIMP");
    return read(bytes, notices);
}

}  // namespace velmor::xcf
