/*
 * Checks what LegacyPhotoshopAdapter::probe reports for plug-in files, without loading a plug-in.
 * Each test writes small files into the fixture's scratch folder, probes them by path and compares
 * kind, architecture, reason and PIPL data with a table of expected values. The tables run from a
 * wrong extension, through missing, truncated or foreign binaries, to complete PE files with a
 * PIPL resource. No probe here is expected to find usable support: even a well-formed library ends
 * with a reason text.
 */
#include "formats/plugins/legacy_photoshop_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pe_plugin_fixture.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// Compared for exact equality, so a change to the adapter's wording, even in punctuation, has to
// be made here too.
const std::string kWindowsReason =
    "Legacy Photoshop plug-ins are Windows binaries; they require the Windows build of Velmor.";

// GoogleTest builds a new fixture for each test, so every test gets its own folder member and
// adapter.
class LegacyProbe : public ::testing::Test {
protected:
    test::ScratchFolder folder{"velmor-probe"};
    LegacyPhotoshopAdapter adapter;

    // Returning the path lets a table row create its file and name it in one expression.
    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        test::write_file_bytes(folder / name, bytes);
        return folder / name;
    }
};

// A file shorter than 64 bytes holds only the start of the PE offset.
std::vector<std::uint8_t> mz_head(std::size_t size, std::uint32_t pe_offset) {
    // The size must be at least 2, because the two signature bytes are stored without a bounds
    // check.
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    const auto offset = test::u32_bytes(pe_offset);
    // The offset field occupies bytes 60 to 63. With size 63 the loop stops after three of its
    // four bytes; with size 3 it writes none.
    for (std::size_t i = 0; i < offset.size() && 60 + i < size; ++i) {
        bytes[60 + i] = offset[i];
    }
    return bytes;
}

TEST_F(LegacyProbe, TheExtensionGivesTheKind) {
    struct Case {
        const char* name;
        VelmorPluginKind kind;
    };
    for (const Case& item : {Case{"a.8bf", VelmorPluginKindFilter}, Case{"B.8BF", VelmorPluginKindFilter},
                             Case{"c.8bi", VelmorPluginKindFileFormat}, Case{"d.8Li", VelmorPluginKindAutomation},
                             Case{"e.dll", VelmorPluginKindUnknown}, Case{"noext", VelmorPluginKindUnknown}}) {
        // Every file gets the same ELF bytes, so differences in the result come from the name
        // alone.
        const auto probe = adapter.probe(write(item.name, {0x7F, 'E', 'L', 'F', 2}));
        EXPECT_EQ(probe.kind, item.kind) << item.name;
        EXPECT_FALSE(probe.supported);
        // An unknown extension is reported ahead of the content: e.dll gets the extension message
        // although its bytes are not a Windows binary either.
        EXPECT_EQ(probe.reason, item.kind == VelmorPluginKindUnknown ? "Unsupported legacy Photoshop plug-in extension."
                                                                     : "Not a Windows plug-in binary.")
            << item.name;
    }
}

TEST_F(LegacyProbe, FilesThatCannotBeUsedSayWhy) {
    // A directory with a plug-in extension must be reported like a missing file.
    std::filesystem::create_directories(folder / "x.8bf");
    struct Case {
        std::filesystem::path path;
        const char* architecture;
        std::string reason;
    };
    std::vector<std::uint8_t> macho = {0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1};
    std::vector<std::uint8_t> macho_be = {0xFE, 0xED, 0xFA, 0xCF, 7, 0, 0, 1};
    // The rows call write while the vector is built, so all files exist before the first probe.
    // The 63-byte file stays "unknown", while 200 bytes with offset 64 give "pe-unknown": the
    // header is complete, but zeros stand where the PE signature belongs. The same holds for
    // offset 4200 in 5000 bytes.
    const std::vector<Case> cases = {
        {folder / "x.8bf", "unknown", "Plug-in file does not exist."},
        {folder / "gone.8bf", "unknown", "Plug-in file does not exist."},
        {write("empty.8bf", {}), "unknown", "Plug-in file could not be read."},
        {write("short.8bf", mz_head(63, 64)), "unknown", "Not a Windows plug-in binary."},
        {write("tiny.8bf", {'M', 'Z', 0}), "unknown", "Not a Windows plug-in binary."},
        {write("mac.8bf", macho), "mach-o", "Not a Windows plug-in binary."},
        {write("macbe.8bf", macho_be), "mach-o", "Not a Windows plug-in binary."},
        {write("elf.8bf", {0x7F, 'E', 'L', 'F'}), "elf", "Not a Windows plug-in binary."},
        {write("far.8bf", mz_head(5000, 4200)), "pe-unknown", kWindowsReason},
        {write("nosig.8bf", mz_head(200, 64)), "pe-unknown", kWindowsReason},
    };
    for (const Case& item : cases) {
        const auto probe = adapter.probe(item.path);
        EXPECT_EQ(probe.architecture, item.architecture) << item.path;
        EXPECT_EQ(probe.reason, item.reason) << item.path;
        EXPECT_FALSE(probe.pipl.found);
        // Without a PIPL the display name falls back to the file name without its extension, as
        // "gone" for gone.8bf.
        EXPECT_EQ(probe.display_name, item.path.stem().string());
        EXPECT_TRUE(probe.category.empty());
    }
}

TEST_F(LegacyProbe, WindowsLibrariesGiveTheirArchitectureAndPipl) {
    test::build_pe_plugin(folder / "Blur64.8bf", {{"PIPL", test::filter_pipl("Soft Blur", "Blur")}});
    test::build_pe_plugin(folder / "Blur32.8bf", {{"PIPL", test::filter_pipl("Soft Blur", "Blur")}},
                          test::PeMachine::x86);
    test::build_pe_plugin(folder / "Arm.8bf", {{"PIPL", test::filter_pipl("Arm Blur", "Blur")}});
    // Changes the machine field of the finished file, so it has to follow the build. The rest
    // stays as built, which is why the arm64 row still expects PluginMain64.
    test::set_pe_machine(folder / "Arm.8bf", 0xAA64);
    test::build_pe_plugin(folder / "Odd.8bf", {{"PIPL", test::filter_pipl("Odd", "Blur")}});
    test::set_pe_machine(folder / "Odd.8bf", 0x01C4);
    // An empty PIPL name also falls back to the file stem, though the PIPL itself counts as found.
    test::build_pe_plugin(folder / "Nameless.8bf", {{"PIPL", test::filter_pipl("", "Noise")}});
    struct Case {
        const char* file;
        const char* architecture;
        const char* name;
        const char* entry;
    };
    for (const Case& item : {Case{"Blur64.8bf", "x64", "Soft Blur", "PluginMain64"},
                             Case{"Blur32.8bf", "x86", "Soft Blur", "PluginMain32"},
                             Case{"Arm.8bf", "arm64", "Arm Blur", "PluginMain64"},
                             Case{"Nameless.8bf", "x64", "Nameless", "PluginMain64"}}) {
        const auto probe = adapter.probe(folder / item.file);
        EXPECT_EQ(probe.architecture, item.architecture) << item.file;
        EXPECT_EQ(probe.reason, kWindowsReason);
        EXPECT_FALSE(probe.supported);
        EXPECT_TRUE(probe.pipl.found);
        EXPECT_EQ(probe.display_name, item.name);
        EXPECT_EQ(probe.entry_point, item.entry);
    }
    // An unrecognised machine value gives "unknown" rather than "pe-unknown", and the PIPL built
    // into the file is not reported.
    const auto odd = adapter.probe(folder / "Odd.8bf");
    EXPECT_EQ(odd.architecture, "unknown");
    EXPECT_EQ(odd.reason, "Not a Windows plug-in binary.");
    EXPECT_FALSE(odd.pipl.found);
    EXPECT_EQ(odd.display_name, "Odd");
}

}  // namespace
}  // namespace velmor
