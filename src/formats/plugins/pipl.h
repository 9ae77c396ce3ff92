#pragma once

// Reads the plug-in property list (PiPL) that a classic Photoshop plug-in
// carries as a resource of its Windows program library, and writes such a
// list. Only the file's head and its resource section are read; malformed
// input gives an empty answer, never an exception.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::pipl {

// One filter-case record: a handling value of 0 means the case cannot be filtered.
struct FilterCaseInfo {
    std::uint8_t input_handling = 0;
    std::uint8_t output_handling = 0;
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;

    friend bool operator==(const FilterCaseInfo&, const FilterCaseInfo&) = default;
};

struct PiplInfo {
    bool found = false;
    std::uint32_t kind = 0;
    std::string name;
    std::string category;
    std::string entry_point_x86;
    std::string entry_point_x64;
    std::uint32_t version = 0;
    std::uint32_t mode = 0;
    bool has_filter_case_info = false;
    std::array<FilterCaseInfo, 7> filter_case_info{};

    // Cases are numbered 1 to 7; without stored records only cases 1 and 2 work.
    [[nodiscard]] FilterCaseInfo case_info_for(int filter_case) const;
    [[nodiscard]] bool supports_filter_case(int filter_case) const;
};

struct PiplProperty {
    std::uint32_t key = 0;
    std::vector<std::uint8_t> data;
};

// The kind of a filter module, "8BFM".
inline constexpr std::uint32_t kFilterModuleKind = 0x3842464D;

[[nodiscard]] PiplInfo read_pipl_from_pe_file(const std::filesystem::path& path);
[[nodiscard]] PiplInfo read_pipl_from_pe_bytes(std::span<const std::uint8_t> bytes);
[[nodiscard]] PiplInfo parse_pipl_blob(std::span<const std::uint8_t> blob);
[[nodiscard]] std::vector<std::uint8_t> build_pipl_blob(const std::vector<PiplProperty>& properties);

}  // namespace velmor::pipl
