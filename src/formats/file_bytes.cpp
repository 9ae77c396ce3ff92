#include "formats/file_bytes.h"

#include "core/model/document.h"
#include "core/process/atomic_file.h"
#include "core/process/path_text.h"

#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>

namespace velmor::formats {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file, std::string_view label) {
    // A folder opens as a stream on this system but is no file.
    std::error_code ignored;
    std::ifstream in;
    if (!std::filesystem::is_directory(file, ignored)) {
        in.open(file, std::ios::binary);
    }
    if (!in.is_open()) {
        throw std::runtime_error("Could not open " + std::string(label) + " file");
    }
    std::vector<std::uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Whatever a stream without a known size still holds.
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

void write_file_bytes(const std::filesystem::path& target, const std::vector<std::uint8_t>& content,
                      std::string_view label) {
    const std::string name(label);
    write_file_bytes_atomically(target, std::as_bytes(std::span(content.data(), content.size())),
                                "Could not open " + name + " file for writing", "Could not write " + name + " file");
}

void rename_first_layer_to_stem(Document& document, const std::filesystem::path& file) {
    const std::string stem = path_to_utf8(file.stem());
    if (stem.empty() || document.layers().empty()) {
        return;
    }
    document.layers()[0].set_name(stem);
}

}  // namespace velmor::formats
