#pragma once

// TIFF files that carry the layers of a Photoshop document in tag 37724
// (ImageSourceData) beside their flat image: recognised cheaply, turned into
// the bytes of the equivalent PSD and read by the PSD reader, so that a
// layered TIFF and its PSD open as the same document. The TIFF's own strips
// are not used. Pure functions; any thread.

#include "core/model/document.h"
#include "formats/psd/document_data.h"
#include "formats/psd/document_reader.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

extern const DocumentDataMessages kTiffMessages;

// The first directory's first tag 37724 is BYTE or UNDEFINED, begins with a
// document data signature and its blocks hold layers, or claim them and are
// damaged (the reader then says why). Never throws.
[[nodiscard]] bool tiff_has_photoshop_layers(std::span<const std::uint8_t> file) noexcept;

// The PSD bytes. Throws std::runtime_error with a sentence for the user;
// `notes` (may be null) receives what was left out.
[[nodiscard]] std::vector<std::uint8_t> photoshop_document_from_tiff(std::span<const std::uint8_t> file,
                                                                   std::vector<std::string>* notes);

// The document, marked with the metadata text "tiff.layers" = "photoshop".
// The composite flags of the options are cleared; notes go to the options'
// list. Throws std::runtime_error.
[[nodiscard]] Document read_layered_tiff(std::span<const std::uint8_t> file, ReadOptions options);
[[nodiscard]] Document read_layered_tiff_file(const std::filesystem::path& path, ReadOptions options);

}  // namespace velmor::psd
