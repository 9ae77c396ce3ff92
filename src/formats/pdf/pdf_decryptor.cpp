#include "formats/pdf/pdf_decryptor.h"

namespace velmor::pdf {

std::optional<Decryptor> Decryptor::create(const Inputs& /*inputs*/, std::string_view /*password*/) {
    // No security handler unlocks files yet.
    return std::nullopt;
}

std::vector<std::uint8_t> Decryptor::decrypt_stream(std::uint32_t /*number*/, std::uint16_t /*generation*/,
                                                    std::span<const std::uint8_t> bytes) const {
    // Only the identity method can be in force while create() makes no decryptor.
    return {bytes.begin(), bytes.end()};
}

std::string Decryptor::decrypt_string(std::uint32_t /*number*/, std::uint16_t /*generation*/,
                                      std::string_view bytes) const {
    return std::string(bytes);
}

}  // namespace velmor::pdf
