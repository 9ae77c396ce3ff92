#pragma once

// The standard security handler of PDF files: the unlocked file key, the
// revision and how streams and strings are decrypted (revisions 2 to 6, RC4
// and AES), and the values of an AES-256 encryption dictionary for writing.
// A Decryptor is immutable and may be used from several threads.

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

    [[nodiscard]] const std::vector<std::uint8_t>& key() const noexcept { return key_; }
    [[nodiscard]] int revision() const noexcept { return revision_; }
    [[nodiscard]] Method stream_method() const noexcept { return stream_method_; }
    [[nodiscard]] Method string_method() const noexcept { return string_method_; }

    // The key of one object: the file key salted with the object's number and
    // generation (and "sAlT" for AES) up to revision 4, the file key itself
    // from revision 5.
    [[nodiscard]] std::vector<std::uint8_t> object_key(std::uint32_t number, std::uint16_t generation,
                                                       Method method) const;

    // AES decrypts with the IV at the front of the data and removes the
    // padding (empty when either is wrong), RC4 combines, identity copies.
    [[nodiscard]] std::vector<std::uint8_t> apply(Method method, std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> data) const;

    // The decrypted bytes of a stream or string of the object: empty when
    // AES data is malformed.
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

// The values of an AES-256 (revision 6) encryption dictionary; the strings
// carry raw bytes.
struct Aes256Security {
    std::vector<std::uint8_t> file_key;  // 32 bytes
    std::string o;                       // 48
    std::string u;                       // 48
    std::string oe;                      // 32
    std::string ue;                      // 32
    std::string perms;                   // 16
    std::int32_t permissions = 0;
};

// The dictionary values for the passwords (each cut to 127 bytes) from at
// least 68 random bytes: the file key, four 8-byte salts and the random tail
// of /Perms. No value with fewer bytes. The same inputs give the same values.
[[nodiscard]] std::optional<Aes256Security> make_aes256_security(std::string_view user_password,
                                                                 std::string_view owner_password,
                                                                 std::span<const std::uint8_t> random,
                                                                 std::int32_t permissions);

}  // namespace velmor::pdf
