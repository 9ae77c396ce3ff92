#pragma once

// The container walkers that extract_file_info dispatches to. Each reads the
// whole file span and stops quietly at the first structure that does not fit.

#include "formats/metadata/file_info_builder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmor::metadata {

void walk_png(Builder& builder, std::span<const std::uint8_t> bytes);
void walk_gif(Builder& builder, std::span<const std::uint8_t> bytes);
void walk_webp(Builder& builder, std::span<const std::uint8_t> bytes);
// The marker segments of a JPEG stream that begins with SOI; `embedded`
// (a preview inside another file) leaves data after the image unreported.
void extract_jpeg(std::span<const std::uint8_t> bytes, Builder& builder, bool embedded);
// A camera raw file in the RAF container: its header, and the EXIF, XMP and
// ICC profile of the JPEG preview it embeds.
void extract_raf(std::span<const std::uint8_t> bytes, Builder& builder);
// The two headers of a BMP file and a version 5 header's embedded profile or
// linked profile path.
void extract_bmp(std::span<const std::uint8_t> bytes, Builder& builder);
// A JPEG XL container's top-level boxes (or the bare codestream) and its
// ICC profile, EXIF and XMP.
void extract_jxl(std::span<const std::uint8_t> bytes, Builder& builder);
// A PDF's document information entries as texts and its catalog's XMP
// stream; nothing for a file that needs a password.
void extract_pdf(std::span<const std::uint8_t> bytes, Builder& builder);
// An SVG's title and description, the RDF of its metadata element as XMP,
// and the attributes drawing programs write about the author's machine.
void extract_svg(std::span<const std::uint8_t> bytes, Builder& builder);
// The text of the first element of that name in XML text, found without
// parsing: blanks folded to single spaces, nothing else decoded; empty when
// it has no closing tag.
[[nodiscard]] std::string element_text(std::string_view xml, std::string_view name);
// The header segment, the EXIF and XMP kept in a Paint.NET file's user
// metadata and every other entry; throws as the Paint.NET reader does.
void extract_pdn(std::span<const std::uint8_t> bytes, Builder& builder);

}  // namespace velmor::metadata
