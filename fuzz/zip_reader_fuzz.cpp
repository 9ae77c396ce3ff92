// libFuzzer target for the ZIP reader: the directory, every entry's
// extraction under small limits (as the container readers set them), and the
// font extraction. Every input must end in a clean return or a
// std::exception carrying one of the caller's messages.

#include "formats/zip/zip_entry_reader.h"
#include "formats/zip/zip_font_extract.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>

namespace {

constexpr velmor::formats::ZipReaderMessages kMessages{"missing", "too large", "unsupported", "damaged"};

bool is_our_message(const char* text) {
    for (const char* message : {kMessages.missing_directory, kMessages.too_large, kMessages.unsupported,
                                kMessages.damaged_entry}) {
        if (std::strcmp(text, message) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmor::formats::ZipReaderLimits limits{std::uint64_t{1} << 20, std::uint64_t{4} << 20, 64};
    try {
        velmor::formats::ZipEntryReader reader(std::as_bytes(std::span<const std::uint8_t>(data, size)), kMessages,
                                               limits);
        (void)reader.first_entry_name();
        for (const std::string& name : reader.entry_names()) {
            (void)velmor::formats::safe_zip_entry_path(name);
            (void)reader.contains(name);
            try {
                (void)reader.extract(name, std::uint64_t{1} << 20);
            } catch (const std::runtime_error& error) {
                if (!is_our_message(error.what())) {
                    __builtin_trap();
                }
            }
        }
    } catch (const std::runtime_error& error) {
        if (!is_our_message(error.what())) {
            __builtin_trap();
        }
    }
    std::string error;
    const velmor::formats::ZipFontExtractLimits font_limits{std::uint64_t{1} << 20, std::uint64_t{4} << 20, 16};
    (void)velmor::formats::extract_font_files_from_zip(data, size, font_limits, &error);
    return 0;
}
