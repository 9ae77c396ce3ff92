/*
 * Checks how PiPL plug-in properties are read, first from bare byte blobs and then from whole
 * Windows libraries. The blob tests lay out bytes by hand with raw_property and raw_blob, so a
 * count or length can disagree with what follows, and pass them to parse_pipl_blob. The PiplFile
 * tests have a library built in a scratch folder, then read it by path or from memory, in several
 * cases after patching its bytes. Unusable input is expected to come back as a result with found
 * false, and a damaged list keeps the properties read before the damage.
 */
#include "formats/plugins/pipl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/pe_plugin_fixture.h"
#include "support/scratch_folder.h"

namespace velmor::pipl {
namespace {

using test::four_cc;
using test::pascal_bytes;
using test::u32_bytes;

// The count is written as given and not derived from the properties, so a test can claim 5000 and
// supply one. Six fixed bytes and the 4-byte count put the first property at offset 10.
std::vector<std::uint8_t> raw_blob(std::uint32_t count, const std::vector<std::vector<std::uint8_t>>& properties) {
    std::vector<std::uint8_t> blob = {1, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> count_bytes = u32_bytes(count);
    blob.insert(blob.end(), count_bytes.begin(), count_bytes.end());
    for (const auto& property : properties) {
        blob.insert(blob.end(), property.begin(), property.end());
    }
    return blob;
}

std::vector<std::uint8_t> raw_property(std::uint32_t vendor, std::uint32_t key, std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> bytes;
    // The length field holds the size before padding: a 5-byte value says 5 although it takes up 8
    // bytes in the list.
    for (const std::uint32_t value : {vendor, key, 0U, static_cast<std::uint32_t>(data.size())}) {
        const auto part = u32_bytes(value);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Alignment is measured from the property's own start, not from the blob's, whose 10-byte
    // header is no multiple of four. Without the zeros the next property would begin at the wrong
    // place.
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

const std::uint32_t k8BIM = four_cc("8BIM");

// The same valid property follows each count, so the count alone decides between refusal and
// success. With 4096 claimed and one property present, the list simply runs out and found stays
// true.
TEST(PiplBlob, PropertyCountsOutsideTheAcceptedRangeAreNotFound) {
    const auto kind = raw_property(k8BIM, four_cc("kind"), u32_bytes(four_cc("8BFM")));
    EXPECT_FALSE(parse_pipl_blob(raw_blob(0, {kind})).found);
    EXPECT_FALSE(parse_pipl_blob(raw_blob(5000, {kind})).found);
    EXPECT_TRUE(parse_pipl_blob(raw_blob(4096, {kind})).found);
    // Nine bytes are one short of the header, so there is no complete count to read.
    EXPECT_FALSE(parse_pipl_blob(std::vector<std::uint8_t>(9, 0)).found);
}

TEST(PiplBlob, ACutThirdPropertyKeepsTheFirstTwo) {
    auto blob = raw_blob(3, {raw_property(k8BIM, four_cc("kind"), u32_bytes(four_cc("8BFM"))),
                             raw_property(k8BIM, four_cc("name"), pascal_bytes("Blur")),
                             raw_property(k8BIM, four_cc("catg"), pascal_bytes("Stylize"))});
    // "Stylize" with its length byte takes 8 data bytes. Dropping 6 leaves the third property's 16
    // bytes of fields whole and 2 bytes of data, so its stated length reaches past the end and the
    // category stays empty.
    blob.resize(blob.size() - 6);
    const PiplInfo info = parse_pipl_blob(blob);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.kind, 0x3842464Du);
    EXPECT_EQ(info.name, "Blur");
    EXPECT_EQ(info.category, "");
    // A data length that runs past the end stops the list too.
    auto overlong = raw_blob(2, {raw_property(k8BIM, four_cc("name"), pascal_bytes("A")),
                                 raw_property(k8BIM, four_cc("catg"), pascal_bytes("B"))});
    overlong[10 + 8 + 12] = 0xFF;  // the second property's data length
    overlong[10 + 8 + 13] = 0xFF;
    overlong[10 + 8 + 14] = 0xFF;
    overlong[10 + 8 + 15] = 0xFF;
    EXPECT_EQ(parse_pipl_blob(overlong).name, "A");
    EXPECT_EQ(parse_pipl_blob(overlong).category, "");
}

TEST(PiplBlob, InterpretsEachKeyAndSkipsOtherVendors) {
    // Seven filter cases of 4 bytes each. Every byte is its index plus one, except index 12, the
    // first byte of case 4, which is 0 and marks that case as unsupported. Case 7 starts at index
    // 24 and so reads 25, 26, 27, 28.
    std::vector<std::uint8_t> fici(28);
    for (std::size_t index = 0; index < 28; ++index) {
        fici[index] = static_cast<std::uint8_t>(index % 4 == 0 && index / 4 == 3 ? 0 : index + 1);
    }
    // Each value probes one reading rule. The name's 0xE9 must become the two UTF-8 bytes C3 A9,
    // the category's length byte of 200 is held to the 4 characters present, and an entry point
    // ends at a zero byte or at the end of its data. The two-byte mode is too short for a number
    // and leaves the field at 0.
    const PiplInfo info = parse_pipl_blob(raw_blob(
        9, {raw_property(k8BIM, four_cc("kind"), u32_bytes(four_cc("8BFM"))),
            raw_property(k8BIM, four_cc("name"), {5, 'C', 'a', 'f', 0xE9, '!'}),
            raw_property(four_cc("ABCD"), four_cc("catg"), pascal_bytes("Other vendor")),
            raw_property(k8BIM, four_cc("catg"), {200, 'L', 'o', 'n', 'g'}),
            raw_property(k8BIM, four_cc("wx86"), {'E', 'n', 't', 0, 'x'}),
            raw_property(k8BIM, four_cc("8664"), {'E', '6', '4'}),
            raw_property(k8BIM, four_cc("vers"), u32_bytes(0x00010002)),
            raw_property(k8BIM, four_cc("mode"), {1, 2}),
            raw_property(k8BIM, four_cc("fici"), fici)}));
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.name, "Caf\xC3\xA9!");
    EXPECT_EQ(info.category, "Long");
    EXPECT_EQ(info.entry_point_x86, "Ent");
    EXPECT_EQ(info.entry_point_x64, "E64");
    EXPECT_EQ(info.version, 0x00010002u);
    EXPECT_EQ(info.mode, 0u);
    ASSERT_TRUE(info.has_filter_case_info);
    EXPECT_EQ(info.case_info_for(1), (FilterCaseInfo{1, 2, 3, 4}));
    EXPECT_EQ(info.case_info_for(7), (FilterCaseInfo{25, 26, 27, 28}));
    EXPECT_FALSE(info.supports_filter_case(4));
    EXPECT_TRUE(info.supports_filter_case(5));
    // Cases are numbered from 1 to 7; a number on either side gives an empty entry or false, not a
    // read outside the list.
    EXPECT_EQ(info.case_info_for(0), FilterCaseInfo{});
    EXPECT_FALSE(info.supports_filter_case(8));
}

// Twenty bytes would cover five cases, but a list short of the full 28 is dropped whole, not used
// in part.
TEST(PiplBlob, AShortFilterCaseListIsIgnoredAndALaterKeyWins) {
    const PiplInfo info =
        parse_pipl_blob(raw_blob(3, {raw_property(k8BIM, four_cc("fici"), std::vector<std::uint8_t>(20, 9)),
                                     raw_property(k8BIM, four_cc("name"), pascal_bytes("First")),
                                     raw_property(k8BIM, four_cc("name"), pascal_bytes("Second"))}));
    EXPECT_FALSE(info.has_filter_case_info);
    EXPECT_EQ(info.name, "Second");
    // Without a usable list, cases 1 and 2 count as supported with the default {1, 1, 0, 0}, and 3
    // to 7 as unsupported.
    for (int filter_case = 1; filter_case <= 7; ++filter_case) {
        EXPECT_EQ(info.supports_filter_case(filter_case), filter_case <= 2) << filter_case;
        const FilterCaseInfo expected = filter_case <= 2 ? FilterCaseInfo{1, 1, 0, 0} : FilterCaseInfo{};
        EXPECT_EQ(info.case_info_for(filter_case), expected);
    }
}

TEST(PiplBlob, TheWriterPadsDataAndReadsBack) {
    // Numbers are stored low byte first, so the vendor and key appear reversed, and the data bytes
    // 4D 46 42 38 read back as 0x3842464D.
    const std::vector<std::uint8_t> blob = build_pipl_blob({{four_cc("kind"), {0x4D, 0x46, 0x42, 0x38}}});
    const std::vector<std::uint8_t> expected = {1,    0,    0,    0,    0,    0,    1,    0,    0,    0,
                                                0x4D, 0x49, 0x42, 0x38, 'd',  'n',  'i',  'k',  0,    0,
                                                0,    0,    4,    0,    0,    0,    0x4D, 0x46, 0x42, 0x38};
    EXPECT_EQ(blob, expected);
    const PiplInfo info = parse_pipl_blob(blob);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.kind, 0x3842464Du);

    // Five data bytes grow to 8: 10 for the header, 16 for the fields and 8 for the data make 34,
    // the last three being zeros.
    const std::vector<std::uint8_t> padded = build_pipl_blob({{four_cc("name"), {4, 'a', 'b', 'c', 'd'}}});
    ASSERT_EQ(padded.size(), 10u + 16u + 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(padded.end() - 3, padded.end()), std::vector<std::uint8_t>(3, 0));
}

// ---- Program libraries made by the MinGW tools.

class PiplFile : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so tests do not share this member.
    test::ScratchFolder folder{"velmor-pipl"};

    std::filesystem::path build(const std::string& name, const std::vector<test::PeResource>& resources,
                                test::PeMachine machine = test::PeMachine::x64) {
        const std::filesystem::path path = folder / name;
        test::build_pe_plugin(path, resources, machine);
        return path;
    }
};

// Collects standard output only and ignores the exit status. If the pipe cannot be opened the
// result is empty, and the caller's search for expected text then fails.
std::string command_output(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        output += buffer;
    }
    return output;
}

TEST_F(PiplFile, ReadsTheFilterOfBothArchitectures) {
    for (const test::PeMachine machine : {test::PeMachine::x64, test::PeMachine::x86}) {
        const auto path = build(machine == test::PeMachine::x64 ? "Blur64.8bf" : "Blur32.8bf",
                                {{"PIPL", test::filter_pipl("Gaussian \xE9", "Blur")}}, machine);
        const std::string dump = command_output("objdump -p '" + path.string() + "'");
        EXPECT_NE(dump.find("Resource Directory [.rsrc]"), std::string::npos) << dump;
        // The closing bracket matters: "(PE32)" cannot match inside "(PE32+)", so the two
        // architectures are told apart.
        EXPECT_NE(dump.find(machine == test::PeMachine::x64 ? "(PE32+)" : "(PE32)"), std::string::npos);
        const PiplInfo info = read_pipl_from_pe_file(path);
        ASSERT_TRUE(info.found);
        EXPECT_EQ(info.kind, kFilterModuleKind);
        EXPECT_EQ(info.name, "Gaussian \xC3\xA9");
        EXPECT_EQ(info.category, "Blur");
        EXPECT_EQ(info.entry_point_x86, "PluginMain32");
        EXPECT_EQ(info.entry_point_x64, "PluginMain64");
        // Reading from memory must agree with reading by path.
        const auto bytes = test::read_file_bytes(path);
        EXPECT_EQ(read_pipl_from_pe_bytes(bytes).name, info.name);
    }
}

// The filter is placed second on purpose, so that taking the first resource would give "Format".
// With no filter present, file order decides.
TEST_F(PiplFile, TheFirstFilterModuleWinsElseTheFirstPipl) {
    const auto mixed = build("mixed.8bf", {{"PIPL", test::filter_pipl("Format", "", four_cc("8BIF"))},
                                           {"PIPL", test::filter_pipl("Filter", "")}});
    EXPECT_EQ(read_pipl_from_pe_file(mixed).name, "Filter");
    const auto neither = build("neither.8bf", {{"PIPL", test::filter_pipl("One", "", four_cc("8BIF"))},
                                               {"PIPL", test::filter_pipl("Two", "", four_cc("8LIZ"))}});
    EXPECT_EQ(read_pipl_from_pe_file(neither).name, "One");
}

TEST_F(PiplFile, TypeNamesCompareWithoutCaseAndNumberedTypesAreNeverRead) {
    const auto lower = build("lower.8bf", {{"PIPL", test::filter_pipl("Lower", "")}});
    // Resource type names are stored as UTF-16, so the name is patched in the built file; both
    // spellings have the same length and no offset moves.
    test::replace_utf16_text(lower, "PIPL", "pipl");
    EXPECT_EQ(read_pipl_from_pe_file(lower).name, "Lower");
    const auto numbered = build("numbered.8bf", {{"256", test::filter_pipl("Numbered", "")}});
    EXPECT_FALSE(read_pipl_from_pe_file(numbered).found);
    const auto other = build("other.8bf", {{"PIPX", test::filter_pipl("Other", "")}});
    EXPECT_FALSE(read_pipl_from_pe_file(other).found);
}

// The .rsrc section header of a library the linker made.
std::size_t resource_section_header(const std::vector<std::uint8_t>& bytes) {
    const std::size_t pe = test::pe_header_offset(bytes);
    // Header fields are little-endian: the section count is at offset 6 from the PE signature and
    // the optional header's size at offset 20.
    const std::size_t optional_size = bytes[pe + 20] | (bytes[pe + 21] << 8);
    const std::size_t count = bytes[pe + 6] | (bytes[pe + 7] << 8);
    for (std::size_t index = 0; index < count; ++index) {
        // The signature and file header take 24 bytes, the optional header follows, and then come
        // section headers of 40 bytes each.
        const std::size_t header = pe + 24 + optional_size + index * 40;
        if (std::string(reinterpret_cast<const char*>(&bytes[header])) == ".rsrc") {
            return header;
        }
    }
    throw std::runtime_error("no .rsrc section");
}

TEST_F(PiplFile, AResourceSectionOfNoSizeOrAbove64MiBGivesNothing) {
    const auto path = build("sized.8bf", {{"PIPL", test::filter_pipl("Sized", "")}});
    const auto original = test::read_file_bytes(path);
    const std::size_t header = resource_section_header(original);
    // The second size is 67108865, one byte above 64 MiB. Each round patches a fresh copy, so the
    // sizes do not mix.
    for (const std::uint32_t raw_size : {0U, 64U * 1024U * 1024U + 1U}) {
        auto bytes = original;
        const auto size_bytes = u32_bytes(raw_size);
        // Offset 16 in a section header holds the size of its data in the file; offset 20, used
        // below, holds the position of that data.
        std::copy(size_bytes.begin(), size_bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header + 16));
        test::write_file_bytes(path, bytes);
        EXPECT_FALSE(read_pipl_from_pe_file(path).found) << raw_size;
    }
    // A raw offset beyond the file's end reads nothing.
    auto far = original;
    const auto offset_bytes = u32_bytes(0x7FFFFFF0U);
    std::copy(offset_bytes.begin(), offset_bytes.end(), far.begin() + static_cast<std::ptrdiff_t>(header + 20));
    test::write_file_bytes(path, far);
    EXPECT_FALSE(read_pipl_from_pe_file(path).found);
}

TEST_F(PiplFile, EveryCutOfTheFileIsReadWithoutFault) {
    const auto path = build("cut.8bf", {{"PIPL", test::filter_pipl("Cut", "Blur")}});
    const auto bytes = test::read_file_bytes(path);
    int found = 0;
    // Runs from the empty input up to and including the full length. Cut inputs may or may not
    // yield a result; what matters is that each call returns.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const PiplInfo info = read_pipl_from_pe_bytes(std::span(bytes.data(), length));
        found += info.found ? 1 : 0;
    }
    EXPECT_GT(found, 0);
    EXPECT_TRUE(read_pipl_from_pe_bytes(bytes).found);
    EXPECT_FALSE(read_pipl_from_pe_file(folder / "missing.8bf").found);
}

TEST_F(PiplFile, AResourceDirectoryThatPointsAtItselfEnds) {
    const auto path = build("loop.8bf", {{"PIPL", test::filter_pipl("Loop", "")}});
    auto bytes = test::read_file_bytes(path);
    const std::size_t header = resource_section_header(bytes);
    // Three bytes of the little-endian file position are enough for a library under 16 MiB.
    const std::size_t root = bytes[header + 20] | (bytes[header + 21] << 8) | (bytes[header + 22] << 16);
    // The PIPL type entry now leads back to the root, and the root claims 4096 entries.
    const auto self = u32_bytes(0x80000000U);
    // A directory has a 16-byte header, then 8-byte entries whose second half is an offset. Its
    // high bit marks a subdirectory and the rest counts from the root, so 0x80000000 means the
    // root itself.
    std::copy(self.begin(), self.end(), bytes.begin() + static_cast<std::ptrdiff_t>(root + 16 + 4));
    // Bytes 12 and 13 hold the number of named entries, low byte first: 00 10 is 0x1000.
    bytes[root + 12] = 0x00;
    bytes[root + 13] = 0x10;
    EXPECT_FALSE(read_pipl_from_pe_bytes(bytes).found);
}

}  // namespace
}  // namespace velmor::pipl
