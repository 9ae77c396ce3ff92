#pragma once

// PDF dates, and the Photoshop layer data that a one-page PDF can keep in its
// page's private data ("PieceInfo" / "AdobePhotoshop" / "Private"): detected
// cheaply, rebuilt into the bytes of a PSD file and opened as a layered
// document. Ordinary PDFs never come this way. Pure functions; any thread.

#include "core/model/document.h"
#include "formats/psd/document_reader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {

// Seconds since 1970-01-01 00:00:00 UTC of a PDF date ("D:YYYYMMDDHHmmSS"
// with optional fields and zone); none when the text is no valid date. Days
// past a month's end count on into the next month.
[[nodiscard]] std::optional<std::int64_t> parse_pdf_date(std::string_view text);

// More than 60 seconds later when both are dates; otherwise any difference.
[[nodiscard]] bool page_changed_after_photoshop_save(std::string_view page_date, std::string_view photoshop_date);

// The file is a one-page PDF whose layer data starts with a layer record of
// at least one layer. Never throws.
[[nodiscard]] bool has_photoshop_layers(std::span<const std::uint8_t> file) noexcept;

// The complete PSD file rebuilt from the layer data. `warnings` (may be null)
// gets the note that the page was changed after Photoshop's save, and the
// document data's notes. Throws std::runtime_error with a sentence for the user.
[[nodiscard]] std::vector<std::uint8_t> photoshop_document_from_pdf(std::span<const std::uint8_t> file,
                                                                    std::vector<std::string>* warnings);

// The layered document, its metadata "pdf.layers" set to "photoshop". The
// warnings go to the options' notices.
[[nodiscard]] Document read_photoshop_layers(std::span<const std::uint8_t> file, psd::ReadOptions options);
[[nodiscard]] Document read_photoshop_layers_file(const std::filesystem::path& path, psd::ReadOptions options);

}  // namespace velmor::pdf
