#pragma once

// Affinity documents (.af, .afphoto, .afdesign, .afpub) read into layered
// documents: the container and its compressed streams, the serialized class
// tree, groups, pixel layers with masks and blend modes, placed images as
// smart objects and placeholders for content not read yet. When the layers
// cannot be built the saved snapshot render or the embedded preview opens
// instead, with a notice saying so. Read only; every read runs on the
// calling thread and several may run at once.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"

namespace velmor::af {

namespace detail {
struct Container;
}

// ".af", ".afphoto", ".afdesign", ".afpub".
[[nodiscard]] const std::vector<std::string>& af_extensions();

// At least 4 bytes starting 00 FF 4B 41.
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// The most bytes one decoded stream may take on this thread while a scope is
// open; the innermost scope counts. 0 is no limit beyond the reader's own.
class ScopedReadBudget {
public:
    explicit ScopedReadBudget(std::uint64_t stream_bytes) noexcept;
    ~ScopedReadBudget();
    ScopedReadBudget(const ScopedReadBudget&) = delete;
    ScopedReadBudget& operator=(const ScopedReadBudget&) = delete;

    [[nodiscard]] static std::uint64_t current() noexcept;

private:
    std::uint64_t bytes_;
    const ScopedReadBudget* previous_;
};

// Budget for the open road: a quarter of the memory allowed for opening,
// at least 64 MiB.
[[nodiscard]] std::uint64_t stream_budget_for_memory(std::uint64_t memory_budget_bytes) noexcept;

struct DocumentIo {
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept { return sniff(bytes); }
    // Throws std::runtime_error with a sentence for the user; notices are
    // appended (when given) only when the read succeeds.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path, std::vector<std::string>* notices);
};

// The read flow; depth is 0 for a file the user opens, the nesting level for
// an embedded document.
[[nodiscard]] Document read_container(std::span<const std::uint8_t> bytes, std::vector<std::string>& notices,
                                      int depth);

// One "Affinity preview" layer from the embedded preview image.
[[nodiscard]] Document read_preview_only(std::span<const std::uint8_t> bytes, const detail::Container& container,
                                         unsigned format_version, std::vector<std::string>& notices);

}  // namespace velmor::af
