#pragma once

// What a save records in the file information of the document it writes.

#include <cstdint>
#include <string>

namespace velmor::metadata {

// Three UTF-8 strings.
struct SaveStamp {
    std::string when;          // the moment of the save as an XMP date with its UTC offset
    std::string creator_tool;  // "Velmor 1.55"
    std::string id;            // a fresh random UUID, 36 characters without braces
};

// The document as it will be written.
struct SaveStampDocument {
    std::string format = "application/vnd.adobe.photoshop";  // MIME type
    std::int32_t color_mode = 3;  // Photoshop numbering: 3 RGB, 4 CMYK
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double x_resolution = 72.0;  // pixels per inch
    double y_resolution = 72.0;
    bool is_srgb = false;
};

// The moment in local time with its offset, such as
// "2024-05-06T14:03:09+02:00"; a zero offset is "+00:00". Numbers are
// zero-padded (4 digits for the year, 2 for the others) with a minus sign
// before the padding.
[[nodiscard]] std::string xmp_date(std::int64_t seconds_since_epoch, int offset_minutes);

}  // namespace velmor::metadata

namespace velmor::ui {

// The stamp of this moment: local time with the local offset in whole
// minutes, the creator tool and a new UUID. Any thread.
[[nodiscard]] metadata::SaveStamp save_stamp_now();

}  // namespace velmor::ui
