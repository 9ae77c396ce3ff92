// The digests and ciphers of the PDF security handler against OpenSSL's
// command-line tool on the same inputs, and their failure cases.

#include "formats/pdf/ciphers.h"
#include "formats/pdf/sha2.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::hex;
using velmor::test::Bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// Makes repeatable test bytes from a length and a seed, so that our digests and ciphers and the
// openssl command can be given identical input, keys and IVs. With seed 7 the bytes start 3, 10,
// 17, and byte 7 is 49 + 3 + 1 = 53. The tests below run both sides and compare the results as
// hexadecimal text, then check by hand what a comparison cannot show, such as failures.
Bytes pattern(std::size_t length, unsigned seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * seed + 3 + i / 7) & 0xFF);
    }
    return bytes;
}

// What the openssl command writes for the input bytes.
Bytes openssl(const velmor::test::ScratchFolder& folder, const std::string& arguments, const Bytes& input) {
    // Both file names are reused by every call on the same folder, so the output is returned as
    // bytes rather than as a path.
    const std::filesystem::path in = folder / "in.bin";
    const std::filesystem::path out = folder / "out.bin";
    velmor::test::write_bytes(in, input);
    const auto result = run_command("openssl " + arguments + " < " + shell_quoted(in) + " > " +
                                    shell_quoted(out) + " 2>&1");
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_EQ(result.status, 0) << "openssl " << arguments << ": " << result.text;
    return velmor::test::read_bytes(out);
}

// Lengths around the 64- and 128-byte blocks and their length fields.
constexpr std::size_t kLengths[] = {0, 1, 3, 55, 56, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 1000, 4099};

TEST(PdfDigests, Sha2MatchesOpenssl) {
    const velmor::test::ScratchFolder folder("velmor-pdf-digests");
    // SHA-256 ends a 64-byte block with an 8-byte length, so the padding spills over between 55
    // and 56. SHA-384 and SHA-512 use 128-byte blocks with a 16-byte length, which moves that step
    // to 111 and 112.
    for (const std::size_t length : kLengths) {
        const Bytes data = pattern(length, 7);
        EXPECT_EQ(hex(sha256(data)), hex(openssl(folder, "dgst -sha256 -binary", data))) << length;
        EXPECT_EQ(hex(sha384(data)), hex(openssl(folder, "dgst -sha384 -binary", data))) << length;
        EXPECT_EQ(hex(sha512(data)), hex(openssl(folder, "dgst -sha512 -binary", data))) << length;
    }
}

TEST(PdfCiphers, Rc4MatchesOpenssl) {
    const velmor::test::ScratchFolder folder("velmor-pdf-rc4");
    // The key lengths have to fit the cipher names: 16 bytes for rc4 and 5 bytes, or 40 bits, for
    // rc4-40.
    const struct {
        std::string cipher;
        Bytes key;
    } keys[] = {{"rc4", pattern(16, 13)}, {"rc4-40", pattern(5, 29)}};
    for (const auto& k : keys) {
        // Lengths over 256 make the index into the 256-byte state wrap round.
        for (const std::size_t length : {std::size_t{1}, std::size_t{32}, std::size_t{300}, std::size_t{4099}}) {
            const Bytes data = pattern(length, 5);
            // OpenSSL 3 keeps RC4 in its legacy provider, and naming one provider stops the
            // default one from loading by itself, so both are named.
            const Bytes theirs = openssl(folder,
                                         "enc -" + k.cipher + " -nosalt -provider legacy -provider default -K " +
                                             hex(k.key),
                                         data);
            EXPECT_EQ(hex(rc4(k.key, data)), hex(theirs)) << k.cipher << " " << length;
        }
    }
    EXPECT_TRUE(rc4(pattern(16, 13), {}).empty());
}

TEST(PdfCiphers, Rc4WithAnEmptyKeyUsesTheIdentityPermutation) {
    const Bytes data = pattern(40, 3);
    // RC4 XORs a key stream into the data, so a second pass with the same key restores the input.
    const Bytes once = rc4({}, data);
    ASSERT_EQ(once.size(), data.size());
    EXPECT_NE(once, data);
    EXPECT_EQ(rc4({}, once), data);
    // The first key-stream bytes of the unscheduled state: S[2], then S[5] after one swap.
    const Bytes zeros(2, 0);
    // Zeros let the key stream through unchanged. Step one has i = j = 1 and outputs S[1 + 1] = 2;
    // step two has i = 2, j = 3, swaps the two entries and outputs S[3 + 2] = 5.
    EXPECT_EQ(hex(rc4({}, zeros)), "0205");
}

TEST(PdfCiphers, AesCbcMatchesOpenssl) {
    const velmor::test::ScratchFolder folder("velmor-pdf-aes");
    const Bytes iv = pattern(16, 91);
    for (const std::size_t key_length : {std::size_t{16}, std::size_t{24}, std::size_t{32}}) {
        const Bytes key = pattern(key_length, 17);
        const std::string cipher = "enc -aes-" + std::to_string(key_length * 8) + "-cbc -nosalt -K " + hex(key) +
                                   " -iv " + hex(iv);
        for (const std::size_t length : {0, 1, 15, 16, 17, 32, 33, 1000}) {
            const Bytes data = pattern(length, 11);
            const Bytes ours = aes_cbc_encrypt(key, iv, data);
            // The result is the IV followed by the padded data. Padding is always added, so 15
            // bytes give 16 + 16 = 32 and 16 bytes give 16 + 32 = 48.
            ASSERT_EQ(ours.size(), 16 + (length / 16 + 1) * 16) << key_length << " " << length;
            EXPECT_EQ(hex(std::span(ours).subspan(0, 16)), hex(iv));
            EXPECT_EQ(hex(std::span(ours).subspan(16)), hex(openssl(folder, cipher, data)))
                << key_length << " " << length;
            // The two flags say that the data starts with its IV and that the padding is to be
            // removed.
            EXPECT_EQ(aes_cbc_decrypt(key, ours, true, true), data) << key_length << " " << length;
            // Without padding the input must be whole blocks, here three. The openssl output
            // carries no IV, so it is put in front before decrypting.
            const Bytes stored = openssl(folder, cipher + " -nopad", pattern(48, 3));
            EXPECT_EQ(aes_cbc_encrypt_no_pad(key, iv, pattern(48, 3)), stored);
            Bytes with_iv = iv;
            with_iv.insert(with_iv.end(), stored.begin(), stored.end());
            EXPECT_EQ(aes_cbc_decrypt(key, with_iv, true, false), pattern(48, 3));
        }
    }
}

TEST(PdfCiphers, AesFailures) {
    const Bytes key = pattern(16, 17);
    // The IV is zero because decrypting data that carries no IV starts from zeros too; otherwise
    // the last plain byte would not come back as set.
    const Bytes iv(16, 0);
    // One block whose last plain byte is the given value, zero IV.
    const auto block_ending_with = [&](std::uint8_t last) {
        Bytes plain(16, 1);
        plain.back() = last;
        return aes_cbc_encrypt_no_pad(key, iv, plain);
    };
    // Failure is reported as an empty result, so comparing sizes is enough. A padding byte must
    // lie in 1 to 16 and be repeated that many times: a 2 after a 1 fails, a single 1 leaves 15
    // bytes. With padding kept, the same block ending in 0 returns all 16. The 33-byte case is an
    // IV plus 17 bytes, one more than a block.
    const struct {
        const char* label;
        Bytes result;
        std::size_t size;
    } cases[] = {
        {"32 bytes encrypt to IV, two blocks and a padding block", aes_cbc_encrypt(key, iv, pattern(32, 1)), 64},
        {"a 15-byte IV", aes_cbc_encrypt(key, pattern(15, 1), pattern(32, 1)), 0},
        {"a 15-byte key", aes_cbc_encrypt(pattern(15, 1), iv, pattern(32, 1)), 0},
        {"a 20-byte key decrypting", aes_cbc_decrypt(pattern(20, 1), pattern(32, 1), false, false), 0},
        {"data of an IV alone", aes_cbc_decrypt(key, pattern(16, 1), true, true), 0},
        {"data shorter than an IV", aes_cbc_decrypt(key, pattern(15, 1), true, false), 0},
        {"a partial block", aes_cbc_decrypt(key, pattern(33, 1), true, false), 0},
        {"no data without an IV", aes_cbc_decrypt(key, {}, false, false), 0},
        {"padding byte 0", aes_cbc_decrypt(key, block_ending_with(0), false, true), 0},
        {"padding byte 17", aes_cbc_decrypt(key, block_ending_with(17), false, true), 0},
        {"padding byte 2 after a 1", aes_cbc_decrypt(key, block_ending_with(2), false, true), 0},
        {"padding byte 1", aes_cbc_decrypt(key, block_ending_with(1), false, true), 15},
        {"padding kept", aes_cbc_decrypt(key, block_ending_with(0), false, false), 16},
        {"unpadded data of part of a block", aes_cbc_encrypt_no_pad(key, iv, pattern(20, 1)), 0},
        {"unpadded empty data", aes_cbc_encrypt_no_pad(key, iv, {}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.size(), c.size) << c.label;
    }
}

}  // namespace
}  // namespace velmor::pdf
