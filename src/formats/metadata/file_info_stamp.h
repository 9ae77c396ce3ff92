#pragma once

// What a save records in the file information of the document it writes:
// save dates, the creating application, document and instance ids and one
// history event in the XMP packet; the software name, save date and, when
// the written document is described, its pixel size and resolution in the
// EXIF block (a minimal one when the file has none). Functions of their
// inputs, any thread; nothing throws but std::bad_alloc.

#include "core/model/document_neighbours.h"

#include <array>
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
    bool is_srgb = false;  // RGB without a profile or with an sRGB one
};

// The EXIF version of a minimal EXIF block.
inline constexpr std::array<std::uint8_t, 4> kStampExifVersion{'0', '2', '3', '1'};

// The moment in local time with its offset, such as
// "2024-05-06T14:03:09+02:00"; a zero offset is "+00:00". Numbers are
// zero-padded (4 digits for the year, 2 for the others) with a minus sign
// before the padding.
[[nodiscard]] std::string xmp_date(std::int64_t seconds_since_epoch, int offset_minutes);

// Replaces `exif` and `xmp` with stamped versions; `document` may be null. A
// block that does not parse stays as it was (the other is still stamped); a
// MakerNote, whose inner offsets a rewritten block would break, is left out.
void stamp_file_info_for_save(DocumentFileInfo& info, const SaveStamp& stamp, const SaveStampDocument* document);

// What a save or export says when it leaves a camera maker note out.
inline constexpr char kMakerNoteLeftOutNotice[] =
    "The camera maker note was left out: it cannot be moved within the EXIF data.";
// Whether stamping leaves a maker note out: the EXIF block parses and its
// Exif directory holds one.
[[nodiscard]] bool stamp_leaves_out_maker_note(const DocumentFileInfo& info);

}  // namespace velmor::metadata
