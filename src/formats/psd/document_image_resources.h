#pragma once

// The image resource section of a PSD or PSB file being written. It starts
// from the resources preserved when the document was read, so that every
// resource the program does not interpret is written back unchanged and in
// place, and replaces, adds or removes the ones that the document's current
// state determines; new records follow the preserved ones. The document is
// only read.

#include "core/model/document.h"
#include "formats/psd/document_resources.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::psd {

// The section's bytes without its length.
// - channels: the merged image's extra channels in file order (may be empty);
// - color_mode: the PSD colour mode being written (3 for the flat writer);
// - icc_profile: the profile the writer chose (empty removes every profile),
//   or null to embed the document's own profile in RGB files and keep a
//   preserved one otherwise;
// - thumbnail: a complete thumbnail payload replacing any preserved one; null
//   or empty keeps the thumbnail carried by the file information;
// - layered: true for the layered writer (link groups, recognised text and
//   live stars are written only then).
// A preserved section that cannot be parsed is dropped. Throws the payload
// builders' std::runtime_error ("PSD field is too large: ...", "PSD alpha
// channel identifiers are exhausted", "Palette color name is too long").
[[nodiscard]] std::vector<std::uint8_t> image_resources_for_document(
    const Document& document, std::span<const CompositeChannelInfo> channels, std::uint16_t color_mode,
    const std::vector<std::uint8_t>* icc_profile, const std::vector<std::uint8_t>* thumbnail, bool layered);

}  // namespace velmor::psd
