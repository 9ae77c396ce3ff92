/*
 * Reads the metadata of a JPEG XL file once and gives the builder one segment per container box,
 * or a single one over a bare codestream, followed by whichever of the ICC, EXIF and XMP blocks
 * are not empty.
 */
#include <string>

#include "formats/jxl/jxl_codec.h"
#include "formats/metadata/file_info_walkers_p.h"

namespace velmor::metadata {

void extract_jxl(std::span<const std::uint8_t> bytes, Builder& builder) {
    const jxl::FileMetadata metadata = jxl::read_metadata(bytes);
    if (metadata.container) {
        for (const jxl::FileMetadata::Box& box : metadata.boxes) {
            builder.segment(box.type + " box", box.offset, box.size);
        }
    } else {
        builder.segment("JPEG XL codestream", 0, bytes.size());
    }
    if (!metadata.icc.empty()) {
        builder.set_icc(metadata.icc);
    }
    if (!metadata.exif.empty()) {
        builder.set_exif(metadata.exif);
    }
    if (!metadata.xmp.empty()) {
        builder.set_xmp(metadata.xmp);
    }
}

}  // namespace velmor::metadata
