/*
 * Checks the Curves (.acv) and Levels (.alv) preset readers and writers against bytes that the
 * tests put together themselves with u16, points and levels_file. Each format is compared byte for
 * byte, sent through a file on disk and back, and then given damaged, oversized and missing files.
 * Failures are exceptions here, and message_of turns them into text so that the exact message can
 * be compared. Each test works in its own scratch folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/presets/curves_preset.h"
#include "formats/presets/levels_preset.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<CurveControlPoint>;

// Stores the high byte first, as both formats do: 250 becomes 0x00 0xfa.
void u16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
}

// A point list as the format publishes it: count, then output and input of each point.
void points(Bytes& bytes, const Points& list) {
    u16(bytes, static_cast<int>(list.size()));
    for (const CurveControlPoint& point : list) {
        // The order is the reverse of the initialisers in these tests, which give input first. The
        // point {0, 10} is stored as 10, then 0.
        u16(bytes, point.output);
        u16(bytes, point.input);
    }
}

void save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty list and not an error, so a missing file shows up as
// a mismatch in the comparison.
Bytes load(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Runs the call and returns the text of its exception, or "no error" if nothing was thrown, so an
// unexpected success also fails the comparison with a readable message.
std::string message_of(const auto& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

TEST(CurvesPresetFile, WritesVersionFourWithTheIdentityAsBlack) {
    CurvesAdjustment curves;
    curves.rgb = {{0, 10}, {128, 140}, {255, 250}};
    curves.blue = {{0, 0}, {200, 255}};
    // Black gets a curve of its own to prove that it is not written: the fifth curve in the
    // expected bytes is still the straight line.
    curves.black = {{0, 40}, {255, 255}};
    Bytes expected;
    u16(expected, 4);
    u16(expected, 5);
    points(expected, curves.rgb);
    // Red and green were never set, so they are written as straight lines from 0 to 255. The order
    // is composite, red, green, blue, black.
    points(expected, {{0, 0}, {255, 255}});
    points(expected, {{0, 0}, {255, 255}});
    points(expected, curves.blue);
    points(expected, {{0, 0}, {255, 255}});
    EXPECT_EQ(acv::write(curves), expected);

    test::ScratchFolder folder;
    const auto path = folder.path() / "tone.acv";
    acv::write_file(path, curves);
    EXPECT_EQ(load(path), expected);
    CurvesAdjustment back = acv::read_file(path);
    EXPECT_EQ(back.black, (Points{{0, 0}, {255, 255}}));
    // Black is the one curve that does not survive the file. It is put back by hand so that a
    // single comparison can cover all the others.
    back.black = curves.black;
    EXPECT_EQ(back, curves);
    EXPECT_EQ(acv::write(back), expected) << "written, read and written again";
}

TEST(CurvesPresetFile, ReadsAndWritesRefuseBadData) {
    test::ScratchFolder folder;
    struct FileCase {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    Bytes trailing;
    u16(trailing, 4);
    u16(trailing, 1);
    points(trailing, {{0, 0}, {255, 255}});
    // The header announces one curve and that curve is complete, so these four zero bytes belong
    // to nothing and the file is refused.
    trailing.insert(trailing.end(), {0, 0, 0, 0});
    Bytes one_point;
    u16(one_point, 4);
    u16(one_point, 1);
    points(one_point, {{0, 0}});
    // A curve needs at least two points, so the file with one is refused. The file of 4097 zero
    // bytes must be reported for its size and not for its contents.
    for (const FileCase& c : std::vector<FileCase>{
             {"empty.acv", {}, "Unexpected end of PSD data"},
             {"trailing.acv", trailing, "Curves preset has trailing data"},
             {"point.acv", one_point, "Curves preset has an invalid point count"},
             {"large.acv", Bytes(4097, 0), "Curves preset is too large"},
         }) {
        save(folder.path() / c.name, c.bytes);
        EXPECT_EQ(message_of([&] { (void)acv::read_file(folder.path() / c.name); }), c.message) << c.name;
    }
    EXPECT_EQ(message_of([&] { (void)acv::read_file(folder.path() / "missing.acv"); }),
              "Could not open Curves preset");

    struct WriteCase {
        Points composite;
        const char* message;
    };
    // The 20 equal points also break the rule on increasing inputs, but the count is what gets
    // reported. An output of -1 and an input of 256 lie just outside the range on either side, and
    // two points with input 9 show that equal inputs are refused as well.
    for (const WriteCase& c : std::vector<WriteCase>{
             {{{0, 0}}, "Curves preset has an invalid point count"},
             {Points(20, {0, 0}), "Curves preset has an invalid point count"},
             {{{0, -1}, {255, 255}}, "Curves preset point values must be between 0 and 255"},
             {{{0, 0}, {256, 255}}, "Curves preset point values must be between 0 and 255"},
             {{{9, 0}, {9, 255}}, "Curves preset inputs must be strictly increasing"},
         }) {
        CurvesAdjustment curves;
        // The points go into green and not the composite curve, which shows that the checks reach
        // the single channels too.
        curves.green = c.composite;
        EXPECT_EQ(message_of([&] { (void)acv::write(curves); }), c.message);
    }
    // A failed write leaves an existing file as it was.
    const auto kept = folder.path() / "kept.acv";
    save(kept, {1, 2, 3});
    CurvesAdjustment bad;
    bad.rgb = {{0, 0}};
    EXPECT_NE(message_of([&] { acv::write_file(kept, bad); }), "no error");
    EXPECT_EQ(load(kept), (Bytes{1, 2, 3}));
}

// The levels payload as published: version 2, then 29 records of black
// input, white input, black output, white output and gamma × 100.
Bytes levels_file(const std::vector<LevelsRecord>& records) {
    Bytes bytes;
    u16(bytes, 2);
    for (std::size_t index = 0; index < 29; ++index) {
        // Records that the caller leaves out are filled with default ones, so the file has its
        // full length even for an empty list.
        const LevelsRecord record = index < records.size() ? records[index] : LevelsRecord{};
        u16(bytes, record.black_input);
        u16(bytes, record.white_input);
        u16(bytes, record.black_output);
        u16(bytes, record.white_output);
        u16(bytes, record.gamma_percent);
    }
    return bytes;
}

TEST(LevelsPresetFile, ReadsThePublishedLayoutAndWritesItBack) {
    // The five master values all differ, so two fields read in the wrong order would be noticed.
    const LevelsRecord master{12, 243, 130, 5, 250};
    const LevelsRecord red{0, 200, 100, 0, 255};
    const Bytes file = levels_file({master, red});
    // Two bytes of version and 29 records of five 2-byte values: 2 + 29 × 10 = 292.
    ASSERT_EQ(file.size(), 292U);
    test::ScratchFolder folder;
    save(folder.path() / "contrast.alv", file);
    const LevelsAdjustment levels = alv::read_file(folder.path() / "contrast.alv");
    EXPECT_EQ(levels.master, master);
    EXPECT_EQ(levels.red, red);
    EXPECT_EQ(levels.green, LevelsRecord{});
    EXPECT_EQ(levels.channel, LevelsChannel::composite);
    EXPECT_EQ(alv::write(levels), file);

    alv::write_file(folder.path() / "again.alv", levels);
    EXPECT_EQ(load(folder.path() / "again.alv"), file);
    // The selected channel is a matter of the dialog state and is not stored. Whatever was
    // selected when writing, reading gives composite.
    LevelsAdjustment shown = levels;
    shown.channel = LevelsChannel::green;
    EXPECT_EQ(alv::read(alv::write(shown)).channel, LevelsChannel::composite);
}

TEST(LevelsPresetFile, RefusesDamagedAndLargeFiles) {
    test::ScratchFolder folder;
    Bytes version_three = levels_file({});
    // Byte 1 is the low byte of the version, so the file now says 3 instead of 2.
    version_three[1] = 3;
    Bytes cut = levels_file({});
    cut.resize(100);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // A short file and a wrong version share one message; only the size limit has its own. One
    // byte over 65536 is enough to reach it.
    for (const Case& c : std::vector<Case>{
             {"empty.alv", {}, "The preset file is damaged or unsupported"},
             {"short.alv", cut, "The preset file is damaged or unsupported"},
             {"version.alv", version_three, "The preset file is damaged or unsupported"},
             {"large.alv", Bytes(65537, 0), "The preset file is too large"},
         }) {
        save(folder.path() / c.name, c.bytes);
        EXPECT_EQ(message_of([&] { (void)alv::read_file(folder.path() / c.name); }), c.message) << c.name;
    }
    EXPECT_EQ(message_of([&] { (void)alv::read_file(folder.path() / "missing.alv"); }),
              "Could not open the preset file");
    Bytes exact = levels_file({});
    // A file of exactly 65536 bytes is accepted, and the zero bytes after the 292 that matter are
    // ignored. The Curves reader, in contrast, refuses trailing data.
    exact.resize(65536, 0);
    save(folder.path() / "exact.alv", exact);
    EXPECT_EQ(alv::read_file(folder.path() / "exact.alv").master, LevelsRecord{});
}

}  // namespace
}  // namespace velmor
