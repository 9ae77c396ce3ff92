// Encrypted PDF files from independent writers (qpdf's revisions 2 to 6,
// Ghostscript's 40-bit revision 3) unlock with their user and their owner
// password to the file key qpdf reports, and read like qpdf's decrypted
// copies; AES-256 values we make open in qpdf.

#include "formats/pdf/ciphers.h"
#include "formats/pdf/pdf_decryptor.h"
#include "formats/pdf/pdf_file.h"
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

// Compared as the whole warning list, so the wording must match exactly and the warning must come
// once.
constexpr std::string_view kPasswordWarning = "This PDF is password protected and the password did not unlock it.";

// A view of the text's bytes without a copy, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Makes a plain two-page file once and derives the encrypted ones from it or from the same
// program. The folder comes before base because base is initialized from it.
struct Sources {
    velmor::test::ScratchFolder folder{"velmor-pdf-security"};
    std::filesystem::path base = folder / "plain.pdf";

    Sources() {
        const auto gs = run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + shell_quoted(base) +
                                    " -c '" + std::string(kProgram) + "' 2>&1");
        EXPECT_EQ(gs.status, 0) << "gs failed: " << gs.text;
    }

    // Stands between single quotes on the command line, so it must not contain one.
    static constexpr std::string_view kProgram =
        "/Helvetica findfont 20 scalefont setfont 50 700 moveto (Velmor locked page) show "
        "newpath 50 50 moveto 300 80 lineto 200 300 lineto closepath 0.9 0.3 0.1 setrgbcolor fill showpage "
        "/Times-Roman findfont 12 scalefont setfont 40 40 moveto (second page) show showpage";

    // The arguments carry their own closing "--", which ends qpdf's encryption options before the
    // file names. They go to the shell as they are, so '' in them becomes an empty password.
    std::filesystem::path qpdf(const std::string& name, const std::string& arguments) const {
        const std::filesystem::path out = folder / name;
        const auto result =
            run_command("qpdf " + arguments + " " + shell_quoted(base) + " " + shell_quoted(out) + " 2>&1");
        EXPECT_EQ(result.status, 0) << "qpdf " << arguments << ": " << result.text;
        return out;
    }

    // Ghostscript encrypts while it writes, so this file is drawn anew from kProgram and does not
    // come from base.
    std::filesystem::path ghostscript(const std::string& name, const std::string& arguments) const {
        const std::filesystem::path out = folder / name;
        const auto result = run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite " + arguments +
                                        " -sOutputFile=" + shell_quoted(out) + " -c '" + std::string(kProgram) +
                                        "' 2>&1");
        EXPECT_EQ(result.status, 0) << "gs " << arguments << ": " << result.text;
        return out;
    }
};

// The file key as qpdf reports it for the password.
std::string qpdf_key(const std::filesystem::path& path, const std::string& password) {
    // The password goes into the command unquoted; a caller whose password needs quoting for the
    // shell must quote it first.
    const auto result = run_command("qpdf --show-encryption-key --show-encryption --password=" + password + " " +
                                    shell_quoted(path) + " 2>&1");
    const std::string marker = "Encryption key = ";
    const std::size_t at = result.text.find(marker);
    EXPECT_NE(at, std::string::npos) << result.text;
    // EXPECT_NE only records the failure, so the missing marker has to be handled before its
    // position is used.
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + marker.size();
    // Takes the hex digits up to the end of the line. If no newline follows, the length becomes
    // very large and substr cuts it at the end of the text.
    return result.text.substr(start, result.text.find('\n', start) - start);
}

// Strings and streams can be encrypted by different methods, so this reads a string to check what
// the stream comparison cannot.
std::string info_producer(const File& file) {
    return std::string(file.get(file.get(file.trailer, "Info"), "Producer").string());
}

TEST(PdfSecurityHandler, EncryptedFilesFromQpdfAndGhostscriptUnlock) {
    const Sources sources;
    // The files are made while this table is being filled. The key length is in bytes: 40 bits are
    // 5, 128 are 16 and 256 are 32. The rows cover revisions 2 to 6, both ciphers, and two files
    // whose user password is empty.
    const struct {
        std::string label;
        std::filesystem::path path;
        std::string user;
        std::string owner;
        int revision;
        std::size_t key_length;
        Decryptor::Method streams;
    } cases[] = {
        {"RC4 40", sources.qpdf("r2.pdf", "--allow-weak-crypto --encrypt user1 owner1 40 --"), "user1", "owner1", 2, 5,
         Decryptor::Method::rc4},
        {"RC4 128, empty user password",
         sources.qpdf("r3.pdf", "--allow-weak-crypto --encrypt '' owner2 128 --use-aes=n --"), "", "owner2", 3, 16,
         Decryptor::Method::rc4},
        {"RC4 128 through crypt filters",
         sources.qpdf("r4rc4.pdf", "--allow-weak-crypto --encrypt user3 owner3 128 --force-V4 --"), "user3", "owner3",
         4, 16, Decryptor::Method::rc4},
        {"AES 128, metadata in the clear",
         sources.qpdf("r4aes.pdf", "--encrypt user4 owner4 128 --use-aes=y --cleartext-metadata --"), "user4",
         "owner4", 4, 16, Decryptor::Method::aes},
        {"AES 256 revision 5", sources.qpdf("r5.pdf", "--encrypt user5 owner5 256 --force-R5 --"), "user5", "owner5",
         5, 32, Decryptor::Method::aes},
        {"AES 256", sources.qpdf("r6.pdf", "--encrypt user6 owner6 256 --"), "user6", "owner6", 6, 32,
         Decryptor::Method::aes},
        {"AES 256, empty user password", sources.qpdf("r6e.pdf", "--encrypt '' owner7 256 --"), "", "owner7", 6, 32,
         Decryptor::Method::aes},
        {"Ghostscript RC4 40 revision 3",
         sources.ghostscript("gs3.pdf", "-sOwnerPassword=owner8 -sUserPassword=user8 -dEncryptionR=3 -dKeyLength=40"),
         "user8", "owner8", 3, 5, Decryptor::Method::rc4},
    };
    for (const auto& c : cases) {
        // Overwritten for each case, which does no harm because the reference is read into memory
        // at once.
        const std::filesystem::path decrypted = sources.folder / "decrypted.pdf";
        const auto plain = run_command("qpdf --decrypt --password=" + shell_quoted(c.owner) + " " +
                                       shell_quoted(c.path) + " " + shell_quoted(decrypted) + " 2>&1");
        ASSERT_EQ(plain.status, 0) << c.label << ": " << plain.text;
        const std::optional<File> reference = File::open(velmor::test::read_bytes(decrypted), nullptr);
        ASSERT_TRUE(reference.has_value()) << c.label;
        // Asked for once, with the owner password. The user password must lead to the same file
        // key, so both rounds of the loop below compare with this value.
        const std::string key = qpdf_key(c.path, shell_quoted(c.owner));

        for (const std::string& password : {c.user, c.owner}) {
            std::vector<std::string> warnings;
            const std::optional<File> file = File::open(velmor::test::read_bytes(c.path), &warnings, password);
            ASSERT_TRUE(file.has_value()) << c.label;
            // The checks below use the decryptor directly, so the test must stop if the password
            // did not unlock the file.
            ASSERT_TRUE(file->decryptor.has_value()) << c.label << " with " << password;
            EXPECT_TRUE(warnings.empty()) << c.label << ": " << warnings.front();
            EXPECT_EQ(file->decryptor->revision(), c.revision) << c.label;
            EXPECT_EQ(file->decryptor->key().size(), c.key_length) << c.label;
            EXPECT_EQ(hex(file->decryptor->key()), key) << c.label << " with " << password;
            EXPECT_EQ(file->decryptor->stream_method(), c.streams) << c.label;
            // Streams are decrypted first and then unfiltered, so a wrong key or method shows up
            // as different data. In the case with metadata in the clear, running the cipher over a
            // metadata stream would make the lists differ too.
            EXPECT_EQ(sample::decoded_streams(*file), sample::decoded_streams(*reference)) << c.label;
            EXPECT_EQ(info_producer(*file), info_producer(*reference)) << c.label;
            // Without this, two missing Producer entries would count as equal.
            EXPECT_FALSE(info_producer(*file).empty()) << c.label;
        }

        std::vector<std::string> warnings;
        // A wrong password still gives a file, but one without a decryptor. For the files with an
        // empty user password this also shows that a wrong password is not quietly replaced by the
        // empty one.
        const std::optional<File> locked = File::open(velmor::test::read_bytes(c.path), &warnings, "wrong");
        ASSERT_TRUE(locked.has_value()) << c.label;
        EXPECT_FALSE(locked->decryptor.has_value()) << c.label;
        EXPECT_EQ(warnings, std::vector<std::string>{std::string(kPasswordWarning)}) << c.label;
    }
}

// A long password is judged by its first 32 bytes up to revision 4 and by
// its first 127 from revision 5 (qpdf itself cannot reopen a file it wrote
// with a longer one, so the file's password is 127 bytes long).
TEST(PdfSecurityHandler, LongPasswordsAreCutToTheirRevisionsLength) {
    const Sources sources;
    const std::string p40(40, 'k');
    const std::string p127(127, 'm');
    // The 128-bit AES file has revision 4, where only the first 32 of the 40 letters take part in
    // the key.
    const std::filesystem::path legacy = sources.qpdf("long3.pdf", "--encrypt " + p40 + " o 128 --use-aes=y --");
    const std::filesystem::path modern = sources.qpdf("long6.pdf", "--encrypt " + p127 + " o 256 --");
    // Relies on File::open returning a file whether or not the password fits; the decryptor's
    // presence is the answer.
    const auto unlocks = [](const std::filesystem::path& path, const std::string& password) {
        return File::open(velmor::test::read_bytes(path), nullptr, password)->decryptor.has_value();
    };
    EXPECT_TRUE(unlocks(legacy, std::string(32, 'k')));
    // Bytes 33 to 37 differ from the file's password but lie beyond the cut, so they change
    // nothing.
    EXPECT_TRUE(unlocks(legacy, std::string(32, 'k') + "other"));
    // A short password is filled up to 32 bytes with a fixed padding whose first byte is not 'k',
    // so 31 letters give another key.
    EXPECT_FALSE(unlocks(legacy, std::string(31, 'k')));
    EXPECT_TRUE(unlocks(modern, std::string(127, 'm')));
    EXPECT_TRUE(unlocks(modern, std::string(127, 'm') + "x"));
    // From revision 5 the password is not padded, so one letter less is simply a different
    // password.
    EXPECT_FALSE(unlocks(modern, std::string(126, 'm')));
}

// The handler's inputs read back from a file's encryption dictionary.
Decryptor::Inputs inputs_of(const File& file) {
    // Collects what the revisions up to 4 need. The stream and string methods are left for the
    // caller to set, and the encrypted keys of AES-256 are not read. The file must have an Encrypt
    // dictionary and a non-empty ID.
    const Object& dictionary = file.get(file.trailer, "Encrypt");
    Decryptor::Inputs inputs;
    inputs.version = static_cast<std::int32_t>(file.get(dictionary, "V").integer());
    inputs.revision = static_cast<std::int32_t>(file.get(dictionary, "R").integer());
    // PDF gives Length in bits, with 40 as the value when the entry is missing.
    inputs.length_bits = static_cast<std::int32_t>(file.get(dictionary, "Length").integer(40));
    inputs.owner_key = std::string(file.get(dictionary, "O").string());
    inputs.user_key = std::string(file.get(dictionary, "U").string());
    inputs.permissions = file.get(dictionary, "P").integer();
    // The first part of the ID is mixed into the key up to revision 4, so without it the right
    // password would yield a wrong key.
    inputs.document_id = std::string(file.resolve(file.get(file.trailer, "ID").array()->front()).string());
    return inputs;
}

// Crypt filters of revision 4: AES streams with strings in the clear, and
// the methods each revision accepts.
TEST(PdfSecurityHandler, RevisionFourCryptFilterMethods) {
    const Sources sources;
    const std::filesystem::path path = sources.qpdf("r4aes.pdf", "--encrypt user o 128 --use-aes=y --");
    const std::optional<File> file = File::open(velmor::test::read_bytes(path), nullptr, "user");
    ASSERT_TRUE(file && file->decryptor);
    Decryptor::Inputs inputs = inputs_of(*file);
    inputs.stream_method = "AESV2";
    inputs.string_method = "Identity";
    const std::optional<Decryptor> clear_strings = Decryptor::create(inputs, "user");
    ASSERT_TRUE(clear_strings.has_value());
    // The file key comes from the password and the dictionary's values, not from the crypt filter
    // methods, so changing the string method must leave it alone.
    EXPECT_EQ(clear_strings->key(), file->decryptor->key());
    EXPECT_EQ(clear_strings->stream_method(), Decryptor::Method::aes);
    EXPECT_EQ(clear_strings->string_method(), Decryptor::Method::identity);
    // With the identity method the object number plays no part, so 9 is arbitrary.
    EXPECT_EQ(clear_strings->decrypt_string(9, 0, "in the clear"), "in the clear");
    const Object& contents = file->get(file->pages.front().dictionary, "Contents");
    const RawStream& raw = *contents.stream();
    // Up to revision 4 each object has a key of its own, made from the file key and the object's
    // number and generation. Both calls must therefore pass the numbers of the stream itself.
    EXPECT_EQ(clear_strings->decrypt_stream(raw.object_number, raw.generation, file->raw_stream_bytes(contents)),
              file->decryptor->decrypt_stream(raw.object_number, raw.generation, file->raw_stream_bytes(contents)));

    // At revision 4, V2 (RC4) and AESV2 (128-bit AES) are accepted, and Identity and None leave
    // data as stored. AESV3 belongs to the 256-bit revisions, so it is refused, like an unknown
    // name. One bad method is enough to refuse the pair.
    const struct {
        const char* streams;
        const char* strings;
        bool unlocks;
    } methods[] = {
        {"V2", "V2", true},      {"AESV2", "None", true}, {"AESV3", "AESV2", false},
        {"AESV2", "Rot13", false}, {"Identity", "Identity", true},
    };
    for (const auto& m : methods) {
        inputs.stream_method = m.streams;
        inputs.string_method = m.strings;
        EXPECT_EQ(Decryptor::create(inputs, "user").has_value(), m.unlocks) << m.streams << " " << m.strings;
    }
    // Crypt filters exist only from version 4. At version 2 the method names must be ignored and
    // RC4 used, and "Rot13" proves it because the table above shows version 4 refusing that name.
    inputs.version = 2;
    inputs.stream_method = "Rot13";
    const std::optional<Decryptor> legacy = Decryptor::create(inputs, "user");
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->stream_method(), Decryptor::Method::rc4);
    // Version and stream method return to values that were accepted above, so only the revision
    // can cause the refusal.
    inputs.version = 4;
    inputs.stream_method = "AESV2";
    inputs.revision = 7;
    EXPECT_FALSE(Decryptor::create(inputs, "user").has_value());
}

// Fills in a complete, valid set of inputs and then lets the caller change it, so that a failing
// case has one known cause. The document ID stays unset because the AES-256 key does not depend on
// it.
std::optional<Decryptor> aes256_decryptor(const Aes256Security& security, std::string_view password,
                                          const auto& change) {
    Decryptor::Inputs inputs;
    inputs.version = 5;
    inputs.revision = 6;
    inputs.length_bits = 256;
    inputs.owner_key = security.o;
    inputs.user_key = security.u;
    inputs.owner_encrypted_key = security.oe;
    inputs.user_encrypted_key = security.ue;
    inputs.permissions = security.permissions;
    inputs.stream_method = "AESV3";
    inputs.string_method = "AESV3";
    change(inputs);
    return Decryptor::create(inputs, password);
}

TEST(PdfSecurityHandler, Aes256ValuesUnlockBothPasswordsAndFailOnBadDictionaries) {
    // The checks below show how the 68 bytes are used: the first 32 become the file key and the
    // last 4 end the Perms block. The 32 between them match the four 8-byte salts that U and O
    // hold.
    Bytes random(68);
    for (std::size_t i = 0; i < random.size(); ++i) {
        // A fixed pattern (5, 42, 79 and so on) makes the results repeatable. The odd factor 37
        // keeps the 68 bytes distinct, so a value taken from the wrong place would be noticed.
        random[i] = static_cast<std::uint8_t>(i * 37 + 5);
    }
    // One byte too few must be refused, not filled up.
    EXPECT_FALSE(make_aes256_security("u", "o", std::span(random).first(67), -4).has_value());
    const std::optional<Aes256Security> security = make_aes256_security("u", "o", random, -4);
    ASSERT_TRUE(security.has_value());
    EXPECT_EQ(security->file_key, Bytes(random.begin(), random.begin() + 32));
    // O and U each hold a 32-byte hash and two 8-byte salts, 48 bytes in all. OE and UE are the
    // 32-byte file key in encrypted form, and Perms is a single 16-byte AES block.
    EXPECT_EQ(security->o.size(), 48u);
    EXPECT_EQ(security->u.size(), 48u);
    EXPECT_EQ(security->oe.size(), 32u);
    EXPECT_EQ(security->ue.size(), 32u);
    EXPECT_EQ(security->perms.size(), 16u);
    // All randomness comes in through the argument, so the same bytes must give the same values.
    const std::optional<Aes256Security> again = make_aes256_security("u", "o", random, -4);
    EXPECT_EQ(hex(again->o + again->u + again->oe + again->ue + again->perms),
              hex(security->o + security->u + security->oe + security->ue + security->perms));

    // The Perms block decrypts with the file key to P, FF FF FF FF and "Tadb".
    const Bytes perms = aes_cbc_decrypt(security->file_key, bytes_of(security->perms), false, false);
    // -4 stored with its low byte first is fc ff ff ff, and four more ff bytes follow. "T" says
    // that metadata is encrypted, "adb" is the fixed marker, and random bytes 64 to 67 fill up the
    // 16.
    EXPECT_EQ(hex(perms), "fcffffffffffffff" + hex(std::string_view("Tadb")) + hex(std::span(random).subspan(64)));

    const auto same = [](Decryptor::Inputs&) {};
    // Each refused row spoils one thing. The owner password's check also hashes all 48 bytes of U,
    // so a U of 47 bytes must fail there, and a UE of 31 bytes is not a whole number of AES
    // blocks. V2 and AESV2 are real methods, but not for 256-bit keys.
    const struct {
        const char* label;
        std::optional<Decryptor> decryptor;
        bool unlocks;
    } cases[] = {
        {"user password", aes256_decryptor(*security, "u", same), true},
        {"owner password", aes256_decryptor(*security, "o", same), true},
        {"wrong password", aes256_decryptor(*security, "x", same), false},
        {"a 47-byte U with the owner password",
         aes256_decryptor(*security, "o", [](Decryptor::Inputs& in) { in.user_key.resize(47); }), false},
        {"a 31-byte UE with the user password",
         aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.user_encrypted_key.resize(31); }), false},
        {"streams through V2",
         aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.stream_method = "V2"; }), false},
        {"strings through AESV2",
         aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.string_method = "AESV2"; }), false},
        {"an unknown method",
         aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.stream_method = "Rot13"; }), false},
        {"revision 7", aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.revision = 7; }), false},
        {"strings in the clear",
         aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.string_method = "Identity"; }), true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.decryptor.has_value(), c.unlocks) << c.label;
        if (c.decryptor) {
            EXPECT_EQ(c.decryptor->key(), security->file_key) << c.label;
            // AES-256 uses the file key for every object, unlike the earlier revisions, so the
            // object number 12 must make no difference.
            EXPECT_EQ(c.decryptor->object_key(12, 0, Decryptor::Method::aes), security->file_key) << c.label;
        }
    }
    // "None" must behave like "Identity" for strings while the streams stay encrypted.
    const std::optional<Decryptor> clear_strings =
        aes256_decryptor(*security, "u", [](Decryptor::Inputs& in) { in.string_method = "None"; });
    ASSERT_TRUE(clear_strings.has_value());
    EXPECT_EQ(clear_strings->string_method(), Decryptor::Method::identity);
    EXPECT_EQ(clear_strings->stream_method(), Decryptor::Method::aes);
    EXPECT_EQ(clear_strings->decrypt_string(3, 0, "as stored"), "as stored");

    // Malformed AES data decrypts to nothing: an IV alone, wrong padding.
    const std::optional<Decryptor>& user = cases[0].decryptor;
    // The first 16 bytes are taken as the IV, so nothing is left to decrypt.
    EXPECT_EQ(user->decrypt_string(3, 0, std::string(16, 'a')), "");
    // After the 16-byte IV, 24 bytes remain, one and a half AES blocks, which cannot be valid
    // data.
    EXPECT_TRUE(user->decrypt_stream(3, 0, Bytes(40, 1)).empty());
    // The counterpart to the two failures above: well-formed data does come back. The IV has to
    // lead the sealed bytes, since decrypt_string is given nothing else to find it by.
    const Bytes sealed = aes_cbc_encrypt(security->file_key, Bytes(16, 9), bytes_of("secret"));
    EXPECT_EQ(user->decrypt_string(3, 0, std::string(sealed.begin(), sealed.end())), "secret");
}

// A revision 6 file we encrypt with our own values opens in qpdf with either
// password, and its stream and string decrypt there to what we sealed.
TEST(PdfSecurityHandler, QpdfOpensAFileSealedWithOurAes256Values) {
    const velmor::test::ScratchFolder folder("velmor-pdf-sealed");
    Bytes random(68);
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<std::uint8_t>(i * 101 + 17);
    }
    const std::optional<Aes256Security> security = make_aes256_security("reader", "author", random, -4);
    ASSERT_TRUE(security.has_value());
    // Each value is sealed with an IV of one repeated byte, a different byte for each, so the test
    // file is the same on every run.
    const auto sealed = [&](std::string_view plain, std::uint8_t iv_byte) {
        const Bytes out = aes_cbc_encrypt(security->file_key, Bytes(16, iv_byte), bytes_of(plain));
        return std::string(out.begin(), out.end());
    };
    const std::string content = "0 0 1 rg 10 10 80 80 re f";
    const std::string content_sealed = sealed(content, 3);
    // Encrypted bytes may include parentheses and backslashes, which a literal PDF string would
    // have to escape; hex digits need no escaping.
    const auto hex_string = [](std::string_view bytes) { return "<" + hex(bytes) + ">"; };

    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
    // Length must count the sealed bytes, not the plain ones: the 25 bytes of content are padded
    // to 32, and the IV makes that 48.
    pdf.add(4, "<< /Length " + std::to_string(content_sealed.size()) + " >>\nstream\n" + content_sealed +
                   "\nendstream");
    pdf.add(5, "<< /Title " + hex_string(sealed("Sealed by Velmor", 7)) + " >>");
    // The strings of the encryption dictionary itself are never encrypted, so they go in as they
    // are. The outer Length is in bits (256), the one in the crypt filter in bytes (32).
    pdf.add(6, "<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 "
               "/Length 32 >> >> /StmF /StdCF /StrF /StdCF /O " +
                   hex_string(security->o) + " /U " + hex_string(security->u) + " /OE " + hex_string(security->oe) +
                   " /UE " + hex_string(security->ue) + " /Perms " + hex_string(security->perms) + " >>");
    // Size is one more than the highest object number, 6, because entry 0 counts as well.
    pdf.table("/Size 7 /Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<00112233445566778899aabbccddeeff> "
              "<00112233445566778899aabbccddeeff>]");
    const std::filesystem::path path = folder / "sealed.pdf";
    velmor::test::write_bytes(path, pdf.bytes());

    for (const std::string password : {"reader", "author"}) {
        const auto check = run_command("qpdf --check --password=" + password + " " + shell_quoted(path) + " 2>&1");
        EXPECT_EQ(check.status, 0) << password << ": " << check.text;
        // The output is searched as well as the status, so that a warning in the text cannot pass
        // unnoticed.
        EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
        const auto stream = run_command("qpdf --show-object=4 --filtered-stream-data --password=" + password + " " +
                                        shell_quoted(path) + " 2>&1");
        // Error output is merged into the text, so this equality also requires that qpdf printed
        // no message beside the stream.
        EXPECT_EQ(stream.text, content) << password;
        const auto info =
            run_command("qpdf --show-object=5 --password=" + password + " " + shell_quoted(path) + " 2>&1");
        // qpdf prints strings in PDF syntax, hence the parentheses around the decrypted title.
        EXPECT_NE(info.text.find("(Sealed by Velmor)"), std::string::npos) << info.text;
        // The key went in as the first 32 random bytes, and qpdf must recover it through either
        // password.
        EXPECT_EQ(qpdf_key(path, password), hex(security->file_key)) << password;

        // The same bytes are read with File too, so both readers are held to the same stream and
        // title.
        const std::optional<File> ours = File::open(pdf.bytes(), nullptr, password);
        ASSERT_TRUE(ours && ours->decryptor) << password;
        EXPECT_EQ(sample::text_of(ours->stream_data(ours->object({4, 0})).data), content);
        EXPECT_EQ(ours->get(ours->object({5, 0}), "Title").string(), "Sealed by Velmor");
    }
    // Shows that the successes above depend on the password and not on qpdf accepting whatever it
    // is given.
    const auto refused = run_command("qpdf --check --password=other " + shell_quoted(path) + " 2>&1");
    EXPECT_NE(refused.status, 0);
}

}  // namespace
}  // namespace velmor::pdf
