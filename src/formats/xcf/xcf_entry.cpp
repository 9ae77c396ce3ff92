/*
 * Recognises GIMP files, plain or compressed, unpacks them and hands the bytes to the document
 * reader. A read checks for the plain signature first, sets up a streaming unpacker if that is
 * missing, then parses from whichever source applies. Failures from either stage pass through one
 * translator, which traces the technical detail and throws a sentence meant for the user. The byte
 * ceilings, the per-thread read limits and the trace switch that the reader consults are also kept
 * here.
 */
#include "formats/xcf/xcf_reader.h"

#include "core/process/environment.h"
#include "core/process/work_cancel.h"
#include "formats/file_bytes.h"
#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_unpack_p.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace velmor::xcf {

namespace {

constexpr std::uint8_t kSignature[9] = {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' '};
constexpr std::uint8_t kXzMagic[6] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};
constexpr std::uint64_t kUnwrapCeiling = 17179869184ULL;  // 16 GiB
constexpr std::uint64_t kDecodeCeiling = 25769803776ULL;  // 24 GiB

// Points at the innermost live ScopedReadLimits on this thread, or null. It owns nothing, and
// other threads do not see it.
thread_local const ScopedReadLimits* t_read_limits = nullptr;
// A negative value leaves the choice to the environment, 0 turns tracing off, and a positive value
// turns it on.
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

// Gives 0 when the system reports no usable figure, which narrowed_to_memory takes as unknown and
// not as an empty machine.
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
    // Measured on the first call and kept for the life of the process. With 8 GiB of memory, both
    // the 16 and the 24 GiB ceilings come down to 8.
    static const std::uint64_t memory = physical_memory_bytes();
    return memory == 0 ? ceiling : std::min(ceiling, memory);
}

constexpr const char* kDamaged = "This GIMP file is damaged and could not be opened.";
constexpr const char* kCompressedDamaged = "This compressed GIMP file is damaged and could not be opened.";

// Rethrows the exception in flight as the sentence the user reads: a limit,
// the file's damage (`damaged`), the wrapper's damage, a lack of memory.
// A cancel passes; so does any other exception unless `others_are_damage`.
[[noreturn]] void throw_for_user(const char* damaged, bool others_are_damage) {
    try {
        // Works only inside a catch block: with no exception in flight, a bare throw ends the
        // process. The handlers below go from particular to general, since std::exception placed
        // earlier would swallow the others.
        throw;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const detail::SizeLimitError& error) {
        detail::trace(error.what());
        throw std::runtime_error("This GIMP image is too large for Velmor to open.");
    } catch (const detail::ImportError& error) {
        detail::trace(error.what());
        throw std::runtime_error(damaged);
    } catch (const detail::WrapperDamage& error) {
        detail::trace(error.what());
        throw std::runtime_error(kCompressedDamaged);
    } catch (const std::bad_alloc&) {
        detail::trace("out of memory");
        throw std::runtime_error("There is not enough memory available to open this file.");
    } catch (const std::exception& error) {
        if (!others_are_damage) {
            throw;
        }
        detail::trace(error.what());
        throw std::runtime_error(damaged);
    }
}

}  // namespace

// The previous pointer is saved before the body replaces it, so scopes nest. They have to end in
// reverse order on the thread that made them, or the pointer would be restored to the wrong scope.
ScopedReadLimits::ScopedReadLimits(ReadLimits limits) noexcept : limits_(limits), previous_(t_read_limits) {
    t_read_limits = this;
}

ScopedReadLimits::~ScopedReadLimits() { t_read_limits = previous_; }

const ScopedReadLimits* ScopedReadLimits::current() noexcept { return t_read_limits; }

namespace detail {

void set_trace_override(std::int32_t value) noexcept { g_trace_override.store(value); }

// The override is looked up on each call and can change at run time, but the environment variable
// is read once, so later changes to it have no effect.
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

}  // namespace detail

// Tells whether the bytes are a GIMP file, looking through a gzip, bzip2 or xz wrapper if there is
// one. Only 64 bytes are asked of the decompressor, which is plenty for the nine-byte signature.
bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    if (has_signature(bytes)) {
        return true;
    }
    // Protects the three byte reads in the gzip test below.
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
        // Damaged wrapper data simply means "not ours". Catching here also keeps the noexcept
        // promise, since an exception that escaped would end the process.
        return false;
    }
}

const std::vector<std::string>& xcf_extensions() {
    static const std::vector<std::string> extensions = {".xcf", ".xcfgz", ".xcfbz2", ".xcfxz"};
    return extensions;
}

// Returns a buffer of its own in both cases: the unpacked data, or a copy of the input when no
// wrapper is recognised. Unlike DocumentIo::read, it unpacks the whole stream before returning.
std::vector<std::uint8_t> unwrap(std::span<const std::uint8_t> bytes) {
    try {
        const std::unique_ptr<detail::Unpacker> unpacker =
            detail::wrapper_unpacker(bytes, detail::unwrapped_byte_limit());
        if (!unpacker) {
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        return detail::unpack_all(*unpacker, detail::unwrapped_byte_limit(), bytes.size(), false);
    } catch (...) {
        throw_for_user(kCompressedDamaged, true);
    }
}

const char* painted_text_layers_notice() noexcept {
    return "Some text layers were painted on in GIMP after their text was set, so they opened as pixel layers.";
}

// The caller puts the list of effect names between this and the suffix, which closes the
// parenthesis opened here.
const char* skipped_effects_notice_prefix() noexcept {
    return "Some GIMP layer effects Velmor cannot reproduce were left out (";
}

const char* skipped_effects_notice_suffix() noexcept { return "); those layers show their pixels without them."; }

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    // A wrapped file is unpacked as the structure is read, so that damage or
    // a claim the stream cannot back ends the read early.
    std::optional<detail::ByteSource> streamed;
    // A plain file skips the wrapper search. If there is no signature and no wrapper either, the
    // bytes still go to the reader as they are, and it decides their fate.
    if (!has_signature(bytes)) {
        try {
            if (std::unique_ptr<detail::Unpacker> unpacker =
                    detail::wrapper_unpacker(bytes, detail::unwrapped_byte_limit())) {
                // As much as a whole-stream decoder reserves: four times the packed size, at most 1 GiB.
                const std::uint64_t expected = std::min<std::uint64_t>(4 * std::uint64_t{bytes.size()}, 1ULL << 30);
                // The size is only a starting reservation: 10 MiB packed expects 40 MiB, while 300
                // MiB stops at 1 GiB. Widening to 64 bits before multiplying keeps the product
                // from overflowing.
                streamed.emplace(std::move(unpacker), static_cast<std::size_t>(expected));
            }
        } catch (...) {
            throw_for_user(kCompressedDamaged, true);
        }
    }
    const detail::ByteSource in_place(bytes);
    // Notices are gathered here and moved to the caller only after success, so a failed read adds
    // nothing to the caller's list.
    std::vector<std::string> local;
    Document document;
    try {
        document = detail::read_document(streamed ? *streamed : in_place, local);
    } catch (...) {
        // Damage found in the stream while parsing still gets the compressed-file sentence,
        // through its own exception type. Unrelated exceptions pass unchanged here, unlike during
        // the unpacker's setup above.
        throw_for_user(kDamaged, false);
    }
    if (notices != nullptr) {
        for (std::string& text : local) {
            notices->push_back(std::move(text));
        }
    }
    return document;
}

// The buffer stays alive for the whole call because read works on a view of it. Errors from
// loading the file are not translated here.
Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "GIMP");
    return read(bytes, notices);
}

}  // namespace velmor::xcf
