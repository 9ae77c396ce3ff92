#pragma once

#include "core/model/document_palette.h"
#include "core/model/metadata_privacy.h"
#include "core/model/pattern_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/pixel_format.h"

// Records a document holds for other subsystems. The document only holds,
// default-constructs and copies them; their owners fill in the layout.

namespace velmor {

// Where a free text of the file information came from; one byte.
enum class FileInfoTextKind : std::uint8_t {
    png_plain_text = 0,
    png_compressed_text = 1,
    png_international_text = 2,
    comment = 3,
    pdf_info = 4,
    svg_metadata = 5,
};

// One free text: its kind, key or label, value (UTF-8) and language tag.
struct FileInfoText {
    FileInfoTextKind kind = FileInfoTextKind::comment;
    std::string keyword;
    std::string text;
    std::string language;
};

// One structural element of the file the information came from.
struct FileInfoSegment {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One PNG colour chunk kept verbatim for rewriting.
struct FileInfoChunk {
    std::uint32_t type = 0;  // the four type bytes in file order, first letter in the lowest byte
    std::vector<std::uint8_t> data;  // without length, type and CRC
};

// One item noticed in the file besides the metadata blocks.
struct FileInfoObserved {
    std::string source;  // where it sits, such as "JPEG APP1" or "PNG tIME"
    std::string name;    // what it is
    std::string value;   // a short readable value; may be empty
    std::uint64_t size = 0;
    MetadataPrivacy privacy = MetadataPrivacy::none;
    bool is_preview = false;  // `data` holds an encoded preview image
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // null unless the item keeps its bytes
};

// File information saved with a document. The metadata blocks are shared
// immutable byte vectors (null when absent), so copies are cheap and never
// alias mutable data.
struct DocumentFileInfo {
    using Block = std::shared_ptr<const std::vector<std::uint8_t>>;

    std::string format;  // "PSD", "PNG", ...; empty for a new document
    std::uint64_t file_size = 0;  // of the opened file as the file system reports it
    Block xmp;
    Block exif;  // a TIFF stream starting at its byte-order mark
    Block iptc;
    std::optional<std::array<std::uint8_t, 16>> iptc_digest;  // image resource 1061
    std::optional<bool> copyright_flag;                        // image resource 1034
    std::string url;                                           // without trailing zero bytes
    std::vector<FileInfoText> texts;
    // PSD image resources kept verbatim for writing back, by resource id.
    std::vector<std::pair<std::uint16_t, Block>> opaque_resources;
    std::vector<FileInfoChunk> chunks;  // PNG colour chunks in file order
    Block icc_profile;     // shown for reference when the document does not use it
    std::string icc_note;  // the sentence shown with that profile
    std::vector<FileInfoObserved> observed;
    std::vector<FileInfoSegment> segments;
    bool stripped = false;  // the metadata was stripped
};

// The colour space of a non-RGB PSD file; held through a shared pointer to
// const and shared, not copied, by document copies.
struct PsdNativeColorSpace {
    std::uint16_t mode = 0;  // PSD colour mode id: 1 gray, 4 CMYK, 8 duotone, 9 Lab
    BitDepth depth = BitDepth::u8;  // of the kept planes: 8, else 16
    std::vector<std::uint8_t> icc_profile;  // image resource 1039; empty when none
    // Duotone only: the display colour of each ink level (256 RGB triples).
    std::shared_ptr<const std::array<RgbColor, 256>> duotone_table;
};

// The image stream of a PDF page a document or an artboard was made from,
// kept as read, and the stamp of the document it produced, so that an
// unchanged page is written back without encoding it again. Immutable once
// stamped; held through shared pointers to const.
struct PdfSourcePage {
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // the encoded stream as in the file
    std::string filter;       // without the slash; empty for none
    std::string color_space;  // used when there is no ICC profile
    std::string decode;       // Decode array text; empty for none
    int bits_per_component = 8;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> icc_profile;
    int icc_components = 0;
    double page_width = 0.0;  // points
    double page_height = 0.0;
    int rotation = 0;
    std::array<double, 6> placement{};  // the image matrix on the page
    // The stamp: valid when `stamped`.
    int document_width = 0;
    int document_height = 0;
    double resolution_x = 0.0;
    double resolution_y = 0.0;
    std::uint64_t composite_hash = 0;
    bool stamped = false;
};


}  // namespace velmor
