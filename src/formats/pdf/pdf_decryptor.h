#pragma once

// The unlocked security handler of an encrypted PDF file: the file key, the
// revision, and how streams and strings are decrypted. create() is the only
// way to get one; it makes none yet, so an encrypted file opens without a
// decryptor and its readers refuse its content as password protected.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {

class Decryptor {
public:
    enum class Method : std::uint8_t { identity, rc4, aes };

    // What the file's encryption dictionary and trailer say.
    struct Inputs {
        std::int32_t version = 0;       // V
        std::int32_t revision = 0;      // R
        std::int32_t length_bits = 40;  // the key length
        std::string owner_key;          // O
        std::string user_key;           // U
        std::string owner_encrypted_key;  // OE
        std::string user_encrypted_key;   // UE
        std::int64_t permissions = 0;   // P
        bool encrypt_metadata = true;
        std::string document_id;        // the first string of the trailer's ID
        std::string stream_method = "V2";  // crypt-filter method names
        std::string string_method = "V2";
    };

    // A decryptor when the handler is supported and the password (tried as
    // the user password, then as the owner password) unlocks the file; no
    // value otherwise. Reports nothing itself.
    [[nodiscard]] static std::optional<Decryptor> create(const Inputs& inputs, std::string_view password);

    [[nodiscard]] int revision() const noexcept { return revision_; }
    [[nodiscard]] Method stream_method() const noexcept { return stream_method_; }
    [[nodiscard]] Method string_method() const noexcept { return string_method_; }

    // The decrypted bytes of a stream or string of the object; never fails.
    [[nodiscard]] std::vector<std::uint8_t> decrypt_stream(std::uint32_t number, std::uint16_t generation,
                                                           std::span<const std::uint8_t> bytes) const;
    [[nodiscard]] std::string decrypt_string(std::uint32_t number, std::uint16_t generation,
                                             std::string_view bytes) const;

private:
    Decryptor() = default;

    std::vector<std::uint8_t> key_;
    int revision_ = 0;
    Method stream_method_ = Method::identity;
    Method string_method_ = Method::identity;
};

}  // namespace velmor::pdf
