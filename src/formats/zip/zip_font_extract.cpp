/*
 * Collects the fonts of an archive for a caller that wants whatever can be read. Each entry passes
 * cheap tests on its path, name and declared size first, then is unpacked, and on success gets a
 * unique file name. The set of used names, the running total and the result change together after
 * a successful unpack, so a skipped entry uses up neither a name nor part of a limit.
 */
#include "formats/zip/zip_font_extract.h"

#include "formats/zip/zip_archive_p.h"

#include <cctype>
#include <set>
#include <span>

namespace velmor::formats {

namespace {

std::string lowercase(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, hence the unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Both kinds of separator are cut at, and control bytes and characters Windows forbids become
// underscores: "fonts\a:b.ttf" gives "a_b.ttf". A path ending in a separator gives an empty name,
// which is_font_name rejects.
std::string cleaned_base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|') {
            c = '_';
        }
    }
    return name;
}

bool is_font_name(const std::string& name) {
    // A leading dot also drops the "._" companion files that macOS adds.
    if (name.empty() || name.front() == '.') {
        return false;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = lowercase(name.substr(dot + 1));
    return extension == "ttf" || extension == "otf" || extension == "ttc";
}

bool in_resource_fork_folder(const std::string& path) {
    // rfind with position 0 is a prefix test.
    return path.rfind("__MACOSX/", 0) == 0 || path.find("/__MACOSX/") != std::string::npos;
}

// used holds lowercase names, so "A.ttf" followed by "a.ttf" gives "a (2).ttf". Candidates are
// looked up too, as the archive may already have supplied that very name.
std::string deduplicated_name(const std::string& name, const std::set<std::string>& used) {
    if (used.count(lowercase(name)) == 0) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (unsigned n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (used.count(lowercase(candidate)) == 0) {
            return candidate;
        }
    }
}

}  // namespace

std::vector<ZipFontEntry> extract_font_files_from_zip(const std::uint8_t* data, std::size_t size,
                                                      const ZipFontExtractLimits& limits, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    std::vector<ZipFontEntry> result;
    if (data == nullptr || size == 0) {
        if (error != nullptr) {
            *error = "empty archive";
        }
        return result;
    }
    const auto bytes = std::as_bytes(std::span(data, size));
    const auto location = zip::Archive::locate_directory(bytes);
    const auto archive = location ? zip::Archive::open(bytes, *location) : std::nullopt;
    if (!archive) {
        if (error != nullptr) {
            *error = "not a zip archive";
        }
        return result;
    }
    std::set<std::string> used;
    std::uint64_t total = 0;
    // total is captured by reference, so each call sees the budget still left. Empty files are
    // refused as well.
    auto acceptable_size = [&](std::uint64_t bytes_in_file) {
        return bytes_in_file != 0 && bytes_in_file <= limits.max_file_bytes &&
               bytes_in_file <= limits.max_total_bytes - std::min(total, limits.max_total_bytes);
    };
    // max_files counts fonts kept, not entries looked at.
    for (std::size_t i = 0; i < archive->size() && result.size() < limits.max_files; ++i) {
        const zip::CentralEntry& entry = archive->entry(i);
        if (entry.is_directory || in_resource_fork_folder(entry.name)) {
            continue;
        }
        const std::string name = cleaned_base_name(entry.name);
        if (!is_font_name(name) || !acceptable_size(entry.uncompressed_size)) {
            continue;
        }
        std::vector<std::uint8_t> content(static_cast<std::size_t>(entry.uncompressed_size));
        if (archive->extract(entry, content) != zip::ExtractStatus::ok) {
            continue;
        }
        const std::string file_name = deduplicated_name(name, used);
        used.insert(lowercase(file_name));
        total += content.size();
        result.push_back({file_name, std::move(content)});
    }
    return result;
}

}  // namespace velmor::formats
