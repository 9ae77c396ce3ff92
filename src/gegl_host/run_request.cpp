/*
 * Turns the request text on a stream into a RunRequest, checks it and gives access to its pixels.
 * read_run_request must run first, since it leaves the stream at the first pixel byte.
 * pixel_block_size then checks the fields together and yields the length that read_pixel_block or
 * SharedBlock takes. Setting values stay text until setting_value converts them. Failures leave
 * through bad_request, so callers see one exception type with one exit code.
 */
#include "gegl_host/run_request.h"

#include "gegl_host/host_failure.h"

#include <climits>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace velmor::gegl_host {

namespace {

// Numbers of the request are read in the C locale whatever the process uses.
locale_t c_locale() {
    // Made on the first call and kept for the life of the process. Under a locale with a decimal
    // comma, plain strtod would stop at the point and read "0.5" as 0.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

long read_long(const char* text, char** end = nullptr) {
    return strtol_l(text, end, 10, c_locale());
}

int clamp_to_int(long value) {
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Sizes outside 1 to INT_MAX count as missing.
int read_side(const char* text, char** end) {
    // strtol saturates on overflow, so a huge number also fails the upper test and becomes 0,
    // which pixel_block_size later refuses.
    const long value = read_long(text, end);
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

[[noreturn]] void bad_request(const std::string& message) {
    throw HostFailure(exit_bad_request, message);
}

// One line without its LF and trailing CR; false at the end of input with
// nothing read.
bool read_line(std::FILE* in, std::string& line, std::size_t& budget) {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::getc(in)) != EOF) {
        any = true;
        // The budget is shared by all lines of a request and counts line ends too. The check comes
        // before the subtraction, because an unsigned zero would wrap to a huge allowance.
        if (budget == 0) {
            bad_request("Run request too long");
        }
        --budget;
        if (c == '\n') {
            break;
        }
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // An empty line returns true because its LF was read, so blank lines do not end the request.
    return any;
}

int read_descriptor(const std::string& line, std::string_view rest) {
    long value = 0;
    bool digits = !rest.empty();
    for (const char c : rest) {
        // Tests for overflow before multiplying. With value 214748364, the digit 7 passes because
        // (2147483647 - 7) / 10 is 214748364, while the digit 8 gives 214748363 and is refused.
        if (c < '0' || c > '9' || value > (INT_MAX - (c - '0')) / 10) {
            digits = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!digits) {
        bad_request("Bad shared line: " + line);
    }
    return static_cast<int>(value);
}

void read_setting(const std::string& line, std::string_view rest, RunRequest& request) {
    if (rest.size() < 3) {
        return;
    }
    // The kind is at index 0 and the name starts at index 2. For "d radius 2.5" the space is found
    // at 8, so the name is the 6 characters "radius" and the value "2.5". Later spaces stay in the
    // value.
    const std::size_t space = rest.find(' ', 2);
    if (space == std::string_view::npos) {
        bad_request("Bad set line: " + line);
    }
    Setting setting;
    setting.kind = rest[0];
    setting.name = std::string(rest.substr(2, space - 2));
    setting.value = std::string(rest.substr(space + 1));
    setting.line = line;
    request.settings.push_back(std::move(setting));
}

}  // namespace

RunRequest read_run_request(std::FILE* in) {
    RunRequest request;
    std::string line;
    std::size_t budget = max_request_text;
    while (read_line(in, line, budget)) {
        if (line == "end") {
            break;
        }
        const std::size_t space = line.find(' ');
        // Both views point into line, which the next read_line overwrites, so what is kept of them
        // has to be copied within this pass. Without a space the key is the whole line. Unknown
        // keys are skipped.
        const std::string_view key = std::string_view(line).substr(0, space);
        const std::string_view rest =
            space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1);
        if (key == "op") {
            request.operation = rest;
        } else if (key == "format") {
            request.format = rest;
        } else if (key == "size") {
            const std::string text(rest);
            char* end = nullptr;
            request.width = read_side(text.c_str(), &end);
            // Continues where the width stopped: for "640 480" the first call leaves end at the
            // space, which strtol skips. If no number was found, end has not moved and the height
            // is 0 as well.
            request.height = read_side(end, &end);
        } else if (key == "set") {
            read_setting(line, rest, request);
        } else if (key == "shared") {
            request.shared_block = read_descriptor(line, rest);
        }
    }
    return request;
}

int bytes_per_pixel(std::string_view format) noexcept {
    struct Format {
        std::string_view name;
        int bytes;
    };
    static constexpr Format formats[] = {
        {"R'G'B'A u8", 4}, {"R'G'B'A u16", 8}, {"RGBA float", 16},
        {"R'G'B' u8", 3},  {"R'G'B' u16", 6},  {"RGB float", 12},
    };
    for (const Format& entry : formats) {
        // The match is exact, including case and the primes. The sizes are channels times bytes
        // per channel, such as 4 x 2 = 8 for "R'G'B'A u16".
        if (entry.name == format) {
            return entry.bytes;
        }
    }
    return 0;
}

std::size_t pixel_block_size(const RunRequest& request) {
    const int pixel_bytes = bytes_per_pixel(request.format);
    if (request.operation.empty() || request.width <= 0 || request.height <= 0 || pixel_bytes == 0) {
        bad_request("Incomplete run request");
    }
    // Each side is below 2^31 and a pixel at most 16 bytes, so the row fits
    // 64 bits; the product is tested against the limit before it is formed.
    const std::uint64_t row = static_cast<std::uint64_t>(request.width) * static_cast<std::uint64_t>(pixel_bytes);
    // For 1920 x 1080 in "RGBA float" a row is 30720 bytes, so up to 69905 rows pass and the
    // result is 33177600. Dividing is possible because the checks above leave row at least 1.
    if (row > static_cast<std::uint64_t>(INT_MAX) || static_cast<std::uint64_t>(request.height) > max_pixel_bytes / row) {
        bad_request("Run request too large");
    }
    return static_cast<std::size_t>(row * static_cast<std::uint64_t>(request.height));
}

PixelBlock read_pixel_block(std::FILE* in, std::size_t size) {
    PixelBlock block(static_cast<unsigned char*>(std::calloc(size, 1)));
    if (!block) {
        bad_request("Not enough memory for the pixels");
    }
    if (std::fread(block.get(), 1, size, in) != size) {
        bad_request("The pixels ended early");
    }
    return block;
}

SharedBlock::SharedBlock(int descriptor, std::size_t size) : size_(size) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        bad_request("The shared pixel block cannot be mapped");
    }
    // Checked before mapping, because touching mapped pages beyond the end of a file raises SIGBUS
    // instead of returning an error.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) < size) {
        bad_request("The shared pixel block is too small");
    }
    // MAP_SHARED makes writes reach the file, where the caller finds the answer; a private mapping
    // would lose them. The descriptor is left open. If the constructor throws, the destructor does
    // not run, so munmap sees just successful mappings.
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, descriptor, 0);
    if (mapped == MAP_FAILED) {
        bad_request("The shared pixel block cannot be mapped");
    }
    data_ = static_cast<unsigned char*>(mapped);
}

SharedBlock::~SharedBlock() { munmap(data_, size_); }

SettingValue setting_value(const Setting& setting) {
    const char* text = setting.value.c_str();
    switch (setting.kind) {
    case 'b': return read_long(text) != 0 ? 1 : 0;
    case 'e':
    // Out-of-range numbers are clamped, so 3000000000 becomes 2147483647. Text without a leading
    // number reads as 0.
    case 'i': return clamp_to_int(read_long(text));
    case 'u': {
        const unsigned long value = strtoul_l(text, nullptr, 10, c_locale());
        return value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
    }
    case 'd':
    case 'f': return strtod_l(text, nullptr, c_locale());
    case 's': return setting.value;
    case 'c': {
        SettingColor color;
        const char* at = text;
        for (double& component : color.rgba) {
            char* end = nullptr;
            component = strtod_l(at, &end, c_locale());
            // strtod leaves end at its start when it finds no number, so "1 0.5 0" fails at the
            // fourth component. Text after the fourth number is ignored.
            if (end == at) {
                bad_request("Bad color for " + setting.name);
            }
            at = end;
        }
        return color;
    }
    default: bad_request("Unknown setting kind for " + setting.name);
    }
}

}  // namespace velmor::gegl_host
