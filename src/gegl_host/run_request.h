#pragma once

// The run request as the editor writes it: text lines ("op", "format",
// "size", "set", "shared", "end"), then the raw pixel block. Nothing here
// calls GEGL; every failure is a HostFailure with the exit code and message
// the editor shows.
//
// The pixel block travels one of two ways. Without a "shared" line it follows
// "end" on standard input and the answer is written to standard output. With
// "shared <descriptor>" the block is the start of the file open as that
// descriptor, which the caller created (an anonymous memory file or a
// temporary file) and left open across the start of the program: it is
// mapped, filtered in place, and nothing is read after "end" or written to
// standard output; exit code 0 means the file holds the answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor::gegl_host {

// The request's lines together may hold this many bytes.
inline constexpr std::size_t max_request_text = std::size_t{1} << 20;
// The largest pixel block a run accepts.
inline constexpr std::uint64_t max_pixel_bytes = std::uint64_t{1} << 31;

struct Setting {
    char kind = 0;
    std::string name;
    std::string value;  // may be empty or hold spaces
    std::string line;   // the whole line, for the error message
};

struct RunRequest {
    std::string operation;
    std::string format;
    int width = 0;   // 0 when missing or not a positive int
    int height = 0;
    std::vector<Setting> settings;  // in request order
    int shared_block = -1;          // the "shared" descriptor; -1 for the pixel stream
};

// Reads lines (LF, one trailing CR removed) up to the line "end" or the end
// of input; the pixel block starts right after. Throws "Bad set line: ..."
// for a setting without a value, "Bad shared line: ..." for a "shared" line
// whose rest is not a descriptor number (decimal digits, at most INT_MAX)
// and "Run request too long" past max_request_text.
[[nodiscard]] RunRequest read_run_request(std::FILE* in);

// Bytes per pixel of the six formats the editor sends; 0 for any other name.
[[nodiscard]] int bytes_per_pixel(std::string_view format) noexcept;

// The pixel block's length, checked: "Incomplete run request" when the
// operation, the size or the format is missing, "Run request too large"
// above max_pixel_bytes or when a row would not fit GEGL's int stride.
[[nodiscard]] std::size_t pixel_block_size(const RunRequest& request);

struct FreeBytes {
    void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
};
using PixelBlock = std::unique_ptr<unsigned char[], FreeBytes>;

// Allocates the zero-filled block and fills it with one read. Throws "Not
// enough memory for the pixels" and "The pixels ended early".
[[nodiscard]] PixelBlock read_pixel_block(std::FILE* in, std::size_t size);

// The block of a "shared" request, mapped for reading and writing; unmapped
// when it ends. Throws "The shared pixel block cannot be mapped" when the
// descriptor names no file that can be mapped and "The shared pixel block is
// too small" when the file holds fewer than `size` bytes.
class SharedBlock {
public:
    SharedBlock(int descriptor, std::size_t size);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    [[nodiscard]] unsigned char* data() const noexcept { return data_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

struct SettingColor {
    std::array<double, 4> rgba{};
};
using SettingValue = std::variant<int, unsigned, double, std::string, SettingColor>;

// The value as GEGL receives it, by the kind letter: b, e, i as int (b as 0
// or 1), u as unsigned, d and f as double, s as the text, c as four numbers.
// Throws "Unknown setting kind for <name>" and "Bad color for <name>".
[[nodiscard]] SettingValue setting_value(const Setting& setting);

}  // namespace velmor::gegl_host
