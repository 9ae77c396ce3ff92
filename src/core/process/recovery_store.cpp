/*
 * Keeps each recovery copy as a pair of files named by its number, and lists the pairs again
 * later. write_entry turns a RecoveryEntry into sidecar text and writes both files;
 * scan_instance_dir looks for document files, reads the sidecar beside each one and decodes it.
 * The document file decides whether a copy exists, while a missing or unusable sidecar only costs
 * the title, path and time. Nothing is remembered between calls: the folder holds all the state.
 */
#include "core/process/recovery_store.h"

#include "core/process/atomic_file.h"
#include "core/process/path_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velmor::recovery {

namespace {

constexpr std::string_view create_message = "Could not create the recovery file";
constexpr std::string_view write_message = "Could not write the recovery file";
// Eighteen decimal digits fit a signed 64-bit integer, whose largest value has nineteen, so
// converting an accepted file name cannot overflow.
constexpr std::size_t max_number_digits = 18;

std::filesystem::path stem_path(const std::filesystem::path& folder, long long n, std::string_view suffix) {
    return folder / (std::to_string(n) + std::string(suffix));
}

// A raw line break in a title would end its sidecar line early. The backslash is escaped too, so
// that a typed backslash followed by "n" comes back as those two characters and not as a line
// break.
std::string escape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

std::string unescape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no partner and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        const char next = value[i + 1];
        if (next == 'n') {
            out.push_back('\n');
        } else if (next == 'r') {
            out.push_back('\r');
        } else if (next == '\\') {
            out.push_back('\\');
        } else {
            // An unknown escape keeps both of its characters, so no text is lost.
            out.push_back('\\');
            out.push_back(next);
        }
        ++i;
    }
    return out;
}

// strtoll semantics; 0 when no number is read or it does not fit.
std::int64_t parse_time(const std::string& text) {
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise be taken for its own.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) {
        return 0;
    }
    return value;
}

bool all_digits(std::string_view text) {
    // all_of is true for an empty range, hence the separate test for empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool numbered_name(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension) {
        return false;
    }
    const std::string_view number = name.substr(0, name.size() - extension.size());
    return number.size() <= max_number_digits && all_digits(number);
}

// A file that cannot be opened reads as empty text, which decode_sidecar answers with nullopt.
std::string read_text_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    write_file_bytes_atomically(target, std::as_bytes(bytes), create_message, write_message);
}

}  // namespace

std::filesystem::path document_path(const std::filesystem::path& folder, long long n) {
    return stem_path(folder, n, ".psb");
}

std::filesystem::path sidecar_path(const std::filesystem::path& folder, long long n) {
    return stem_path(folder, n, ".recovery");
}

std::string encode_sidecar(const RecoveryEntry& entry) {
    return "format=2\ntitle=" + escape_value(entry.title) + "\npath=" + escape_value(entry.path) +
           "\nsavedAt=" + std::to_string(entry.saved_at) + "\n";
}

// Goes through the text line by line and skips unknown keys and lines without "=". The format line
// affects only the values after it, so it has to come first, as encode_sidecar writes it.
std::optional<RecoveryEntry> decode_sidecar(std::string_view text, std::string id) {
    RecoveryEntry entry;
    entry.id = std::move(id);
    bool unescape = false;
    int title_count = 0;
    int path_count = 0;
    int time_count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed is still read; `next` then equals the text size and ends
        // the loop.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = next;
        // This drops the carriage return of a CRLF line end. One that belongs to a version 2 value
        // is stored escaped, so it is not lost here.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The split is at the first "=", so a value may itself contain that character.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view raw = line.substr(equals + 1);
        if (key == "format") {
            unescape = raw == "2";
            continue;
        }
        int* count = key == "title" ? &title_count : key == "path" ? &path_count : key == "savedAt" ? &time_count : nullptr;
        if (count == nullptr) {
            continue;
        }
        // The first value of a key wins, but the counter still rises, so the check after the loop
        // can see the repetition.
        if ((*count)++ > 0) {
            continue;
        }
        std::string value = unescape ? unescape_value(raw) : std::string(raw);
        if (key == "title") {
            entry.title = std::move(value);
        } else if (key == "path") {
            entry.path = std::move(value);
        } else {
            entry.saved_at = parse_time(value);
        }
    }
    if (title_count + path_count + time_count == 0) {
        return std::nullopt;
    }
    if (title_count > 1 || path_count > 1 || time_count > 1) {
        entry.path.clear();
    }
    return entry;
}

std::vector<RecoveryEntry> scan_instance_dir(const std::filesystem::path& folder) {
    std::vector<RecoveryEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return entries;
    }
    // The error_code form of increment is used because ++ would throw. Entries gathered before a
    // failure are still returned.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code type_error;
        if (!it->is_regular_file(type_error) || type_error) {
            continue;
        }
        const std::filesystem::path& file = it->path();
        const std::string stem = path_to_utf8(file.stem());
        if (path_to_utf8(file.extension()) != ".psb" || stem.size() > max_number_digits || !all_digits(stem)) {
            continue;
        }
        std::filesystem::path sidecar = file;
        sidecar.replace_extension(".recovery");
        std::optional<RecoveryEntry> decoded;
        std::error_code sidecar_error;
        if (std::filesystem::is_regular_file(sidecar, sidecar_error)) {
            decoded = decode_sidecar(read_text_file(sidecar), stem);
        }
        // A document without a usable sidecar is still listed, with its number as the only
        // information.
        if (!decoded) {
            decoded = RecoveryEntry{stem, {}, {}, 0};
        }
        entries.push_back(std::move(*decoded));
    }
    // Ids are compared as numbers, since as text "10" would come before "9".
    std::sort(entries.begin(), entries.end(), [](const RecoveryEntry& a, const RecoveryEntry& b) {
        return std::strtoll(a.id.c_str(), nullptr, 10) < std::strtoll(b.id.c_str(), nullptr, 10);
    });
    return entries;
}

// A temporary name is reduced to the name it stands for: "12.psb.x.velmor-tmp" loses the suffix,
// then everything from the last remaining dot, and "12.psb" is tested.
bool is_store_file_name(std::string_view name) {
    constexpr std::string_view temporary_suffix = ".velmor-tmp";
    if (name.size() >= temporary_suffix.size() &&
        name.substr(name.size() - temporary_suffix.size()) == temporary_suffix) {
        const std::string_view before = name.substr(0, name.size() - temporary_suffix.size());
        const std::size_t dot = before.rfind('.');
        if (dot == std::string_view::npos || dot < 4) {
            return false;
        }
        name = before.substr(0, dot);
    }
    return numbered_name(name, ".psb") || numbered_name(name, ".recovery");
}

void write_sidecar(const std::filesystem::path& folder, long long n, const RecoveryEntry& entry) {
    const std::string text = encode_sidecar(entry);
    write_text_atomically(sidecar_path(folder, n),
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void write_entry(const std::filesystem::path& folder, long long n, std::span<const std::uint8_t> psb_bytes,
                 const RecoveryEntry& entry) {
    // A failure to create the folder is not reported here; the sidecar write below throws when it
    // cannot create its file.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The record first: a listing taken between the two writes, or after a
    // failed second one, must not show a new copy without its title and time.
    write_sidecar(folder, n, entry);
    write_text_atomically(document_path(folder, n), psb_bytes);
}

// The document goes first: if the second removal fails, the sidecar left behind is not listed,
// because scan_instance_dir goes by document files.
void remove_entry(const std::filesystem::path& folder, long long n) noexcept {
    std::error_code ignored;
    std::filesystem::remove(document_path(folder, n), ignored);
    std::filesystem::remove(sidecar_path(folder, n), ignored);
}

}  // namespace velmor::recovery
