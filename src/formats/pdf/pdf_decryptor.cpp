/*
 * Derives a PDF file key from a password, decrypts strings and streams with it, and builds the
 * matching entries for a new AES-256 file. Creation first settles the cipher for streams and for
 * strings, then tries the password as the user password and after that as the owner password;
 * revisions 2 to 4 use MD5 and RC4 for this, revisions 5 and 6 use SHA-2 and AES. A Decryptor
 * exists only after one of these tests has succeeded. Decryption then turns the file key into a
 * key for each object, except from revision 5 on, where the file key serves directly.
 */
#include "formats/pdf/pdf_decryptor.h"

#include "formats/little_endian_stream.h"
#include "formats/pdf/ciphers.h"
#include "formats/pdf/md5.h"
#include "formats/pdf/sha2.h"

#include <algorithm>
#include <array>

namespace velmor::pdf {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The password padding string of the handler's revisions 2 to 4.
constexpr std::array<std::uint8_t, 32> kPadding{0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                                0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                                0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// A view, not a copy: the text must outlive the returned span.
std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Limits the count to what is there, because first() with a count beyond the span is undefined. It
// cuts passwords to the length their revision uses.
std::span<const std::uint8_t> head(std::span<const std::uint8_t> bytes, std::size_t count) noexcept {
    return bytes.first(std::min(count, bytes.size()));
}

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (const std::span<const std::uint8_t> part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A cipher name is accepted only with a revision it belongs to. No value means an unknown name or
// a mismatch, and create then fails.
std::optional<Decryptor::Method> method_named(std::string_view name, int revision) {
    if (name == "Identity" || name == "None") {
        return Decryptor::Method::identity;
    }
    if (name == "V2" && revision <= 4) {
        return Decryptor::Method::rc4;
    }
    if (name == "AESV2" && revision <= 4) {
        return Decryptor::Method::aes;
    }
    if (name == "AESV3" && revision >= 5) {
        return Decryptor::Method::aes;
    }
    return std::nullopt;
}

// The 50-fold rehash of revisions 3 and 4 hashes only the key's length.
Bytes md5_key(std::span<const std::uint8_t> message, int revision, std::size_t length) {
    // The length must be at most 16, the size of an MD5 digest; legacy_key sees to that. A 40-bit
    // key uses 5 bytes, so each rehash takes in just the first 5 bytes of the digest before it.
    std::array<std::uint8_t, 16> digest = md5(message);
    if (revision >= 3) {
        for (int i = 0; i < 50; ++i) {
            digest = md5(std::span<const std::uint8_t>(digest).first(length));
        }
    }
    return {digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(length)};
}

Bytes xor_key(std::span<const std::uint8_t> key, std::uint8_t value) {
    Bytes out(key.begin(), key.end());
    for (std::uint8_t& byte : out) {
        byte ^= value;
    }
    return out;
}

// The candidate file key of a 32-byte padded password when the user test
// accepts it.
std::optional<Bytes> user_test(const Decryptor::Inputs& in, std::span<const std::uint8_t> padded,
                               std::size_t length) {
    // The order of these fields is part of the key derivation; a changed order or width gives
    // another key and the test below rejects it.
    LittleEndianWriter message;
    message.write_bytes(padded);
    message.write_bytes(bytes_of(in.owner_key));
    message.write_i32(static_cast<std::int32_t>(in.permissions));
    message.write_bytes(bytes_of(in.document_id));
    if (in.revision >= 4 && !in.encrypt_metadata) {
        message.write_u32(0xFFFFFFFF);
    }
    Bytes key = md5_key(message.bytes(), in.revision, length);
    const std::span<const std::uint8_t> user = bytes_of(in.user_key);
    if (in.revision == 2) {
        // Revision 2 stores the padding string encrypted with the file key, so encrypting it again
        // must reproduce the 32 bytes of the user entry.
        const Bytes check = rc4(key, kPadding);
        return std::equal(check.begin(), check.end(), user.begin()) ? std::optional(key) : std::nullopt;
    }
    // Later revisions store a digest of padding and document ID, encrypted 20 times with the key
    // XORed by 0 to 19. Just the first 16 bytes of the user entry are compared.
    const std::array<std::uint8_t, 16> seed = md5(concat({kPadding, bytes_of(in.document_id)}));
    Bytes check(seed.begin(), seed.end());
    for (std::uint8_t i = 0; i < 20; ++i) {
        check = rc4(xor_key(key, i), check);
    }
    return std::equal(check.begin(), check.end(), user.begin()) ? std::optional(key) : std::nullopt;
}

std::optional<Bytes> legacy_key(const Decryptor::Inputs& in, std::string_view password) {
    // These minimum sizes make the later comparisons and the 32-byte copy of the owner entry stay
    // within bounds.
    if (in.owner_key.size() < 32 || in.user_key.size() < (in.revision == 2 ? 32U : 16U)) {
        return std::nullopt;
    }
    // Gives 5 to 16 bytes: 40 bits become 5, 128 become 16, and larger values stay at 16.
    const std::size_t length =
        in.length_bits < 40 ? 5 : static_cast<std::size_t>(std::min(in.length_bits / 8, 16));
    std::array<std::uint8_t, 32> padded{};
    const std::span<const std::uint8_t> given = head(bytes_of(password), 32);
    std::copy(given.begin(), given.end(), padded.begin());
    // A 3-byte password is followed by the first 29 padding bytes; one of 32 bytes or more leaves
    // no room for padding.
    std::copy_n(kPadding.begin(), 32 - given.size(), padded.begin() + static_cast<std::ptrdiff_t>(given.size()));
    if (std::optional<Bytes> key = user_test(in, padded, length)) {
        return key;
    }
    // The owner password unlocks the padded user password stored in /O.
    const Bytes owner = md5_key(padded, in.revision, length);
    Bytes user(in.owner_key.begin(), in.owner_key.begin() + 32);
    if (in.revision == 2) {
        user = rc4(owner, user);
    } else {
        // RC4 with the same key undoes itself, so these passes remove the 20 layers that were
        // applied with the same XORed keys.
        for (int i = 19; i >= 0; --i) {
            user = rc4(xor_key(owner, static_cast<std::uint8_t>(i)), user);
        }
    }
    // A wrong owner password yields meaningless bytes here, which the user test then turns down.
    return user_test(in, user, length);
}

// The strengthened hash of revision 6. Each round encrypts a long message made from the password
// and the current digest, and the ciphertext decides which SHA-2 variant produces the next digest.
// For owner entries the extra data is the 48-byte user entry; for user entries it is empty.
Bytes revision6_hash(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                     std::span<const std::uint8_t> extra) {
    const std::array<std::uint8_t, 32> first = sha256(concat({password, salt, extra}));
    Bytes k(first.begin(), first.end());
    for (int round = 0;; ++round) {
        const Bytes once = concat({password, k, extra});
        Bytes repeated;
        repeated.reserve(once.size() * 64);
        // The 64 copies make the length a multiple of the 16-byte AES block whatever the password
        // length, so the unpadded encryption can take it.
        for (int i = 0; i < 64; ++i) {
            repeated.insert(repeated.end(), once.begin(), once.end());
        }
        const std::span<const std::uint8_t> key(k);
        // The digest is 32, 48 or 64 bytes long, so there is always enough for a 16-byte key and a
        // 16-byte initial vector.
        const Bytes e = aes_cbc_encrypt_no_pad(key.first(16), key.subspan(16, 16), repeated);
        // The choice is the first 16 bytes, read as one big number, modulo 3. Since 256 leaves
        // remainder 1 when divided by 3, the sum of the bytes has the same remainder.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            sum += e[i];
        }
        switch (sum % 3) {
        case 0: {
            const auto d = sha256(e);
            k.assign(d.begin(), d.end());
            break;
        }
        case 1: {
            const auto d = sha384(e);
            k.assign(d.begin(), d.end());
            break;
        }
        default: {
            const auto d = sha512(e);
            k.assign(d.begin(), d.end());
            break;
        }
        }
        // At least 64 rounds run. Round 63 stops if the last ciphertext byte is at most 32, round
        // 64 if at most 33, and by round 286 any byte value passes, so the loop ends.
        if (round >= 63 && static_cast<int>(e.back()) <= round - 31) {
            break;
        }
    }
    // The last round may have left 48 or 64 bytes; the result is the first 32.
    k.resize(32);
    return k;
}

std::optional<Bytes> aes256_key(const Decryptor::Inputs& in, std::string_view password) {
    const std::span<const std::uint8_t> u = bytes_of(in.user_key);
    // The user entry holds a 32-byte hash, an 8-byte salt for checking the password and an 8-byte
    // salt for the key that unwraps the file key. The owner entry has the same layout.
    if (u.size() < 48) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> pass = head(bytes_of(password), 127);
    const auto hash = [&](std::span<const std::uint8_t> salt, std::span<const std::uint8_t> extra) -> Bytes {
        if (in.revision == 5) {
            const auto digest = sha256(concat({pass, salt, extra}));
            return {digest.begin(), digest.end()};
        }
        return revision6_hash(pass, salt, extra);
    };
    const auto unwrap = [](std::span<const std::uint8_t> key, std::span<const std::uint8_t> wrapped)
        -> std::optional<Bytes> {
        Bytes file_key = aes_cbc_decrypt(key, wrapped.first(32), false, false);
        return file_key.size() == 32 ? std::optional(std::move(file_key)) : std::nullopt;
    };
    const std::span<const std::uint8_t> ue = bytes_of(in.user_encrypted_key);
    const Bytes user_check = hash(u.subspan(32, 8), {});
    // A failure here, even after a matching hash, does not end the search: the owner entry is
    // still tried.
    if (std::equal(user_check.begin(), user_check.end(), u.begin()) && ue.size() >= 32) {
        if (std::optional<Bytes> key = unwrap(hash(u.subspan(40, 8), {}), ue)) {
            return key;
        }
    }
    const std::span<const std::uint8_t> o = bytes_of(in.owner_key);
    const std::span<const std::uint8_t> oe = bytes_of(in.owner_encrypted_key);
    if (o.size() < 48 || oe.size() < 32) {
        return std::nullopt;
    }
    // Owner hashes also cover the first 48 bytes of the user entry, so that entry is needed even
    // when the owner password is given.
    const Bytes owner_check = hash(o.subspan(32, 8), u.first(48));
    if (!std::equal(owner_check.begin(), owner_check.end(), o.begin())) {
        return std::nullopt;
    }
    return unwrap(hash(o.subspan(40, 8), u.first(48)), oe);
}

}  // namespace

std::optional<Decryptor> Decryptor::create(const Inputs& inputs, std::string_view password) {
    Decryptor decryptor;
    decryptor.revision_ = inputs.revision;
    // Up to version 3 the cipher is RC4 for both kinds and the method names in the inputs are not
    // looked at.
    if (inputs.version <= 3) {
        decryptor.stream_method_ = Method::rc4;
        decryptor.string_method_ = Method::rc4;
    } else {
        const std::optional<Method> streams = method_named(inputs.stream_method, inputs.revision);
        const std::optional<Method> strings = method_named(inputs.string_method, inputs.revision);
        if (!streams || !strings) {
            return std::nullopt;
        }
        decryptor.stream_method_ = *streams;
        decryptor.string_method_ = *strings;
    }
    // A revision outside 2 to 6 leaves the key unset and fails just like a password that does not
    // match.
    std::optional<Bytes> key;
    if (inputs.revision >= 2 && inputs.revision <= 4) {
        key = legacy_key(inputs, password);
    } else if (inputs.revision == 5 || inputs.revision == 6) {
        key = aes256_key(inputs, password);
    }
    if (!key) {
        return std::nullopt;
    }
    decryptor.key_ = std::move(*key);
    return decryptor;
}

std::vector<std::uint8_t> Decryptor::object_key(std::uint32_t number, std::uint16_t generation, Method method) const {
    if (revision_ >= 5) {
        return key_;
    }
    LittleEndianWriter message;
    message.write_bytes(key_);
    // Three bytes of the object number and two of the generation follow the key, low byte first:
    // object 0x012345 with generation 0 adds 45 23 01 00 00.
    message.write_u8(static_cast<std::uint8_t>(number));
    message.write_u16(static_cast<std::uint16_t>(number >> 8));
    message.write_u16(generation);
    if (method == Method::aes) {
        message.write_bytes(bytes_of("sAlT"));
    }
    const std::array<std::uint8_t, 16> digest = md5(message.bytes());
    // The object key is 5 bytes longer than the file key, up to the 16 bytes of the digest: 5
    // gives 10, while 16 stays 16.
    return {digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(key_.size() + 5, 16))};
}

std::vector<std::uint8_t> Decryptor::apply(Method method, std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> data) const {
    switch (method) {
    case Method::aes:
        return aes_cbc_decrypt(key, data, true, true);
    case Method::rc4:
        return rc4(key, data);
    case Method::identity:
        break;
    }
    return {data.begin(), data.end()};
}

// The number and generation must be those the data was encrypted under, since before revision 5
// they are part of the key.
std::vector<std::uint8_t> Decryptor::decrypt_stream(std::uint32_t number, std::uint16_t generation,
                                                    std::span<const std::uint8_t> bytes) const {
    return apply(stream_method_, object_key(number, generation, stream_method_), bytes);
}

std::string Decryptor::decrypt_string(std::uint32_t number, std::uint16_t generation, std::string_view bytes) const {
    const Bytes plain = apply(string_method_, object_key(number, generation, string_method_), bytes_of(bytes));
    return {plain.begin(), plain.end()};
}

// Builds the entries that aes256_key accepts for revision 6. The 68 random bytes are split into
// the file key (0 to 31), the user's two salts (32 to 47), the owner's two salts (48 to 63) and
// filler for the permissions block (64 to 67). They must be unpredictable and new for each file,
// because the file key is taken from them unchanged.
std::optional<Aes256Security> make_aes256_security(std::string_view user_password, std::string_view owner_password,
                                                   std::span<const std::uint8_t> random, std::int32_t permissions) {
    if (random.size() < 68) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> user_pass = head(bytes_of(user_password), 127);
    const std::span<const std::uint8_t> owner_pass = head(bytes_of(owner_password), 127);
    const std::span<const std::uint8_t> file_key = random.first(32);
    const std::array<std::uint8_t, 16> zero_iv{};

    const Bytes user_hash = revision6_hash(user_pass, random.subspan(32, 8), {});
    // The user entry must be complete before the owner hashes below, which take it as extra data.
    const Bytes u = concat({user_hash, random.subspan(32, 16)});
    const Bytes user_key = revision6_hash(user_pass, random.subspan(40, 8), {});
    const Bytes ue = aes_cbc_encrypt_no_pad(user_key, zero_iv, file_key);
    const Bytes owner_hash = revision6_hash(owner_pass, random.subspan(48, 8), u);
    const Bytes o = concat({owner_hash, random.subspan(48, 16)});
    const Bytes owner_key = revision6_hash(owner_pass, random.subspan(56, 8), u);
    const Bytes oe = aes_cbc_encrypt_no_pad(owner_key, zero_iv, file_key);

    // Four fields of 4 bytes fill exactly one AES block. For a single block, a zero initial vector
    // gives the same result as encrypting without chaining.
    LittleEndianWriter block;
    block.write_i32(permissions);
    block.write_u32(0xFFFFFFFF);
    block.write_bytes(bytes_of("Tadb"));
    block.write_bytes(random.subspan(64, 4));
    const Bytes perms = aes_cbc_encrypt_no_pad(file_key, zero_iv, block.bytes());

    // A cipher or hash result of another length means a step failed, so no partly filled security
    // data is returned.
    if (user_hash.size() != 32 || user_key.size() != 32 || owner_hash.size() != 32 || owner_key.size() != 32 ||
        ue.size() != 32 || oe.size() != 32 || perms.size() != 16) {
        return std::nullopt;
    }
    const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    Aes256Security security;
    security.file_key.assign(file_key.begin(), file_key.end());
    security.o = text(o);
    security.u = text(u);
    security.oe = text(oe);
    security.ue = text(ue);
    security.perms = text(perms);
    security.permissions = permissions;
    return security;
}

}  // namespace velmor::pdf
