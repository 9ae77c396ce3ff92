#pragma once

// Scoped owners of what tinyexr allocates.

#include <tinyexr.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace velmor::exr::detail {

struct ErrorMessageDeleter {
    void operator()(const char* message) const noexcept { FreeEXRErrorMessage(message); }
};
struct OutputMemoryDeleter {
    void operator()(unsigned char* memory) const noexcept { std::free(memory); }
};
using OutputMemory = std::unique_ptr<unsigned char, OutputMemoryDeleter>;

// tinyexr's error text, owned as soon as a call returns.
using ErrorText = std::unique_ptr<const char, ErrorMessageDeleter>;

// "<sentence>" or "<sentence>: <tinyexr's message>".
[[nodiscard]] inline std::string with_detail(const char* sentence, const ErrorText& detail) {
    std::string text = sentence;
    if (detail && *detail != '\0') {
        text += ": ";
        text += detail.get();
    }
    return text;
}

struct Header {
    EXRHeader value;
    Header() noexcept { InitEXRHeader(&value); }
    ~Header() { FreeEXRHeader(&value); }
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;
};

// tinyexr releases a partly loaded image itself when loading fails (leaving
// its pointers dangling), so only a loaded image is freed here.
struct Image {
    EXRImage value;
    bool loaded = false;
    Image() noexcept { InitEXRImage(&value); }
    ~Image() {
        if (loaded) {
            FreeEXRImage(&value);
        }
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

}  // namespace velmor::exr::detail
