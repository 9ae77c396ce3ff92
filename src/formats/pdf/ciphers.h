#pragma once

// The ciphers of the PDF standard security handler: RC4 and AES (FIPS 197)
// in CBC mode with PKCS#7 padding. An empty result means failure wherever a
// non-empty one was possible; nothing throws but allocation.

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::pdf {

// The data combined with the RC4 key stream, as long as the data. An empty
// key leaves the state the identity permutation.
[[nodiscard]] std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// The plaintext of a ciphertext of whole 16-byte blocks under a 16-, 24- or
// 32-byte key. The IV is the first 16 bytes of the data when data_has_iv,
// else 16 zero bytes; with remove_padding a wrong PKCS#7 tail fails.
[[nodiscard]] std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key,
                                                        std::span<const std::uint8_t> data, bool data_has_iv,
                                                        bool remove_padding);

// The 16-byte IV followed by the ciphertext of the PKCS#7-padded data.
[[nodiscard]] std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key,
                                                        std::span<const std::uint8_t> iv,
                                                        std::span<const std::uint8_t> data);

// The ciphertext alone of data of whole blocks, without padding.
[[nodiscard]] std::vector<std::uint8_t> aes_cbc_encrypt_no_pad(std::span<const std::uint8_t> key,
                                                               std::span<const std::uint8_t> iv,
                                                               std::span<const std::uint8_t> data);

}  // namespace velmor::pdf
