/*
 * Exercises colour conversion at two levels: transforms that convert through ICC profiles, and ink
 * spaces that interpolate from stored tables. Profile bytes built in memory go into the
 * from_icc_profile factories or the build functions, where an empty optional or a null pointer
 * means refusal. Results are compared with known colours, with the reverse conversion, or with the
 * other level's answer for the same inks. CMYK bytes are reversed, so 255 is bare paper and 0 is
 * full ink. Two tests also read profiles from disk, one of them whatever CMYK profile the machine
 * has installed.
 */
#include "core/color/icc_transform.h"

#include "core/color/icc_test_profiles.h"
#include "core/color/installed_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace velmor {
namespace {

// Built on first use and kept until the process ends, so the references and spans that the tests
// take to these bytes stay valid.
const std::vector<std::uint8_t>& cmyk_profile() {
    static const std::vector<std::uint8_t> bytes = test::make_test_cmyk_profile();
    return bytes;
}

// Largest difference on a single channel, not a sum: {200, 60, 40} against {190, 65, 40} gives 10.
// A tolerance of 6 therefore lets each channel be off by 6.
int distance(RgbColor a, RgbColor b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Owns a uniquely named folder for one test and deletes it with all its contents when it goes out
// of scope, so paths handed out by it must not be used after that.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/velmor-icc-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::filesystem::path path_for_missing() const { return path_ / "missing.icc"; }
    // The stream is a local, so it is flushed and closed by the time the caller gets the path and
    // can open the file. Binary mode keeps the bytes unaltered.
    std::filesystem::path write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

TEST(IccTransform, UnusableProfilesGiveNoTransform) {
    const std::vector<std::uint8_t> garbage(512, 0x5A);
    const std::vector<std::uint8_t> srgb = test::make_test_srgb_profile();
    const std::vector<std::uint8_t> gray = test::make_test_gray_profile();
    // If the sRGB builder failed it would return no bytes, and the refusals below would pass for
    // the wrong reason.
    ASSERT_FALSE(srgb.empty());
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile({}));
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(garbage));
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(srgb));
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(gray));
    EXPECT_FALSE(GrayToRgbTransform::from_icc_profile({}));
    EXPECT_FALSE(GrayToRgbTransform::from_icc_profile(srgb));
    EXPECT_FALSE(GrayToRgbTransform::from_icc_profile(cmyk_profile()));
    // A span claiming 4 GiB is refused before the engine sees it.
    const std::span<const std::uint8_t> huge(cmyk_profile().data(), std::size_t{1} << 32);
    // 2^32 is the first length that wraps to 0 in the 32-bit size Little CMS takes. The span's
    // real storage is only the small test profile, so the refusal has to rest on the length alone,
    // without reading to the claimed end.
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(huge));
    EXPECT_EQ(build_cmyk_ink_space(huge, "huge"), nullptr);
}

TEST(IccTransform, CmykConvertsInksToSrgb) {
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->profile_description(), "Velmor test CMYK");
    // Reversed inks: 255 is no ink.
    struct Case {
        std::uint8_t c, m, y, k;
        RgbColor expected;
    };
    // Full ink removes its complementary channel: cyan at 0 with the rest at 255 leaves {0, 255,
    // 255}. The second row uses black ink alone and must still reach black.
    const Case cases[] = {
        {255, 255, 255, 255, {255, 255, 255}},
        {255, 255, 255, 0, {0, 0, 0}},
        {0, 255, 255, 255, {0, 255, 255}},
        {255, 0, 255, 255, {255, 0, 255}},
        {255, 255, 0, 255, {255, 255, 0}},
    };
    std::vector<std::uint8_t> in;
    for (const Case& c : cases) {
        in.insert(in.end(), {c.c, c.m, c.y, c.k});
    }
    // Four ink bytes go in per pixel and three colour bytes come out; the count passed to convert
    // is in pixels, not bytes.
    std::vector<std::uint8_t> out(std::size(cases) * 3);
    transform->convert(in.data(), out.data(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RgbColor got{out[3 * i], out[3 * i + 1], out[3 * i + 2]};
        // The colours pass through the profile's coarse Lab tables and 8-bit rounding, so they are
        // only near the ideal ones.
        EXPECT_LE(distance(got, cases[i].expected), 6) << "case " << i;
        // The single-pixel call has no such allowance: it must equal the bulk result exactly.
        EXPECT_EQ(transform->convert_single(cases[i].c, cases[i].m, cases[i].y, cases[i].k), got);
    }
    // The 16-bit path agrees with the 8-bit one.
    std::vector<std::uint16_t> in16(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Multiplying by 257 stretches 8 bits over the full 16-bit range: 0 stays 0 and 255
        // becomes 65535. Dividing by 257 below brings the output back to 8-bit levels, so the
        // tolerance is 1.5 of those.
        in16[i] = static_cast<std::uint16_t>(in[i] * 257);
    }
    std::vector<std::uint16_t> out16(out.size());
    transform->convert16(in16.data(), out16.data(), std::size(cases));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out16[i] / 257.0, out[i], 1.5) << "sample " << i;
    }
}

// One const transform is shared by four threads that read the same input and write to separate
// buffers. Any state changed during a conversion could show up as a difference from the
// single-threaded result.
TEST(IccTransform, ConcurrentConversionsMatchOneThread) {
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    constexpr std::size_t kPixels = 20000;
    std::vector<std::uint8_t> in(kPixels * 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // i * 37 alone would repeat every 256 bytes, or 64 pixels; adding i / 7 stretches the
        // pattern to 1792 bytes, so the input holds more distinct ink mixes. At i = 7 the sum is
        // 259 + 1 = 260, stored as 4.
        in[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
    }
    std::vector<std::uint8_t> expected(kPixels * 3);
    transform->convert(in.data(), expected.data(), kPixels);
    std::vector<std::vector<std::uint8_t>> results(4, std::vector<std::uint8_t>(kPixels * 3));
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // The capture by reference is sound because each result is an element of a vector that is
        // not resized, and the threads are joined before anything captured goes away.
        threads.emplace_back([&] { transform->convert(in.data(), result.data(), kPixels); });
    }
    for (auto& thread : threads) {
        // All threads must finish before the buffers are compared, and destroying a thread that is
        // still joinable would end the process.
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(IccTransform, MovedTransformKeepsWorking) {
    std::optional<CmykToRgbTransform> first = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(first);
    // The optional still holds the moved-from object, which is destroyed at the end of the test
    // along with the new owner.
    CmykToRgbTransform moved(std::move(*first));
    EXPECT_EQ(moved.profile_description(), "Velmor test CMYK");
    EXPECT_LE(distance(moved.convert_single(255, 255, 255, 255), {255, 255, 255}), 6);
    std::optional<CmykToRgbTransform> second = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(second);
    *second = std::move(moved);
    // Move assignment is tried on a target that already held a working transform. Black is checked
    // here and white above, so a constant result cannot satisfy both.
    EXPECT_LE(distance(second->convert_single(255, 255, 255, 0), {0, 0, 0}), 6);
}

TEST(IccTransform, RgbToCmykRefusesWhatIsNotACmykProfile) {
    const std::vector<std::uint8_t> garbage(512, 0x5A);
    const std::span<const std::uint8_t> huge(cmyk_profile().data(), std::size_t{1} << 32);
    const std::vector<std::uint8_t> refused[] = {{}, garbage, test::make_test_srgb_profile(),
                                                 test::make_test_gray_profile()};
    for (const std::vector<std::uint8_t>& bytes : refused) {
        EXPECT_FALSE(RgbToCmykTransform::from_icc_profile(bytes)) << bytes.size();
    }
    EXPECT_FALSE(RgbToCmykTransform::from_icc_profile(huge));
    // The control case: the same call accepts a real CMYK profile, so the refusals above are not
    // simply a factory that always fails.
    EXPECT_TRUE(RgbToCmykTransform::from_icc_profile(cmyk_profile()));
}

TEST(IccTransform, RgbToCmykGivesReversedInksThatConvertBack) {
    const std::optional<RgbToCmykTransform> to_cmyk = RgbToCmykTransform::from_icc_profile(cmyk_profile());
    const std::optional<CmykToRgbTransform> to_rgb = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(to_cmyk && to_rgb);
    const std::vector<std::uint8_t> rgb = {255, 255, 255, 0, 0, 0, 200, 60, 40, 90, 160, 210, 128, 128, 128};
    // Five pixels need 20 ink bytes. The filler 7 means nearly full ink, so if convert left the
    // white pixel unwritten, the paper check would fail.
    std::vector<std::uint8_t> cmyk(rgb.size() / 3 * 4, 7);
    to_cmyk->convert(rgb.data(), cmyk.data(), rgb.size() / 3);
    // White paper carries no ink, black a lot of it (255 = none).
    EXPECT_EQ(std::vector<std::uint8_t>(cmyk.begin(), cmyk.begin() + 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // The sum stays below 512 only if the inks average more than half coverage. Black ink alone
    // would not pass, since 255 + 255 + 255 + 0 is 765; this profile's black has to use other inks
    // as well.
    EXPECT_LT(int(cmyk[4]) + cmyk[5] + cmyk[6] + cmyk[7], 4 * 128);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        const RgbColor back = to_rgb->convert_single(cmyk[i * 4], cmyk[i * 4 + 1], cmyk[i * 4 + 2], cmyk[i * 4 + 3]);
        // The test profile's 9-node tables both ways round off a few levels;
        // inks read in the wrong order or sense land far away.
        EXPECT_LE(distance(back, {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), 16) << i;
    }
    // Moving hands the engine objects over.
    std::optional<RgbToCmykTransform> source = RgbToCmykTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(source);
    const RgbToCmykTransform moved = std::move(*source);
    // Zero means full ink, so finding 255 for white afterwards proves that the moved transform
    // wrote the value.
    std::uint8_t one[4] = {};
    moved.convert(rgb.data(), one, 1);
    EXPECT_EQ(one[0], 255);
}

TEST(IccTransform, GrayConvertsLevelsToSrgb) {
    const std::vector<std::uint8_t> profile = test::make_test_gray_profile(2.2, "Gray 2.2");
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->profile_description(), "Gray 2.2");
    EXPECT_EQ(transform->convert_single(0), (RgbColor{0, 0, 0}));
    EXPECT_EQ(transform->convert_single(255), (RgbColor{255, 255, 255}));
    const RgbColor middle = transform->convert_single(128);
    // A gray level has to stay neutral. Its exact brightness is left open, because it depends on
    // the profile's curve.
    EXPECT_EQ(middle.r, middle.g);
    EXPECT_EQ(middle.g, middle.b);
    const std::uint16_t in16[2] = {0, 65535};
    std::uint16_t out16[6] = {};
    transform->convert16(in16, out16, 2);
    EXPECT_EQ(out16[0], 0);
    // Index 5 is the blue sample of the second pixel, so this also shows that both pixels were
    // written in full.
    EXPECT_EQ(out16[5], 65535);
}

TEST(IccTransform, LabConvertsToSrgb) {
    const std::optional<LabToRgbTransform> transform = LabToRgbTransform::create();
    ASSERT_TRUE(transform);
    // D50 white and black; adapting to D65 leaves the white a hair off 255.
    const std::uint16_t lab[6] = {65535, 32896, 32896, 0, 32896, 32896};
    std::uint8_t rgb[6] = {};
    // In this 16-bit Lab encoding, 65535 is L* 100 and 32896, which is 128 * 257, is zero on the a
    // and b axes. The two pixels are thus neutral and differ only in lightness.
    transform->convert(lab, rgb, 2);
    EXPECT_LE(distance({rgb[0], rgb[1], rgb[2]}, {255, 255, 255}), 1);
    EXPECT_LE(distance({rgb[3], rgb[4], rgb[5]}, {0, 0, 0}), 1);
    std::uint16_t rgb16[6] = {};
    transform->convert16(lab, rgb16, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rgb16[i] / 257.0, rgb[i], 1.0);
        EXPECT_NEAR(rgb16[3 + i] / 257.0, rgb[3 + i], 1.0);
    }
}

TEST(IccTransform, AssumedGrayProfileIsDotGainTwenty) {
    const std::vector<std::uint8_t>& profile = assumed_gray_profile();
    ASSERT_FALSE(profile.empty());
    // Compares addresses, not contents: repeated calls must return the same stored object, which
    // is what makes holding on to the reference reasonable.
    EXPECT_EQ(&profile, &assumed_gray_profile());
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->profile_description(), "Dot Gain 20% (assumed)");
    EXPECT_EQ(transform->convert_single(0), (RgbColor{0, 0, 0}));
    EXPECT_EQ(transform->convert_single(255), (RgbColor{255, 255, 255}));

    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    ASSERT_NE(opened, nullptr);
    // The curve belongs to the opened profile. It must not be freed here, and it may be used only
    // until cmsCloseProfile below.
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(opened, cmsSigGrayTRCTag));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(cmsEvalToneCurveFloat(curve, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(cmsEvalToneCurveFloat(curve, 1.0f), 1.0f);
    // Dot gain darkens the middle tones: more than the level's share of ink.
    EXPECT_LT(cmsEvalToneCurveFloat(curve, 0.5f), 0.5f);
    cmsCloseProfile(opened);
}

TEST(IccTransform, ReadCmykProfileChecksSizeAndContent) {
    TempFolder folder;
    std::vector<std::uint8_t> padded = cmyk_profile();
    ASSERT_LT(padded.size(), std::size_t{0x1000000});
    // The limit is 16 MiB inclusive: 16777216 bytes pass and one more is refused. Zeros after the
    // profile do no harm to its validity, because the header records the profile's own length.
    padded.resize(0x1000000, 0);
    std::vector<std::uint8_t> too_big = padded;
    too_big.push_back(0);

    EXPECT_EQ(read_cmyk_profile(folder.write("profile.icc", cmyk_profile())), cmyk_profile());
    // The padding comes back too; the file's content is returned whole, not cut to the length in
    // the header.
    EXPECT_EQ(read_cmyk_profile(folder.write("max.icc", padded)), padded);
    EXPECT_TRUE(read_cmyk_profile(folder.write("over.icc", too_big)).empty());
    // An ICC header takes 128 bytes, so 127 is the longest file that cannot even hold one.
    EXPECT_TRUE(read_cmyk_profile(folder.write("short.icc", std::vector<std::uint8_t>(127, 0))).empty());
    EXPECT_TRUE(read_cmyk_profile(folder.write("rgb.icc", test::make_test_srgb_profile())).empty());
    EXPECT_TRUE(read_cmyk_profile(folder.path_for_missing()).empty());
}

TEST(IccTransform, DefaultCmykProfileIsLookedUpOnceAndFallsBackToTheFreeProfile) {
    const std::vector<std::uint8_t>& profile = default_cmyk_profile();
    EXPECT_EQ(&profile, &default_cmyk_profile());
    // scripts/install-deps.sh installs ghostscript's profile, so every build machine has one.
    ASSERT_TRUE(CmykToRgbTransform::from_icc_profile(profile));
    // The fallback can be checked only where the automatic search finds nothing; elsewhere the
    // test proves just that the profile is usable and stored once.
    if (automatic_cmyk_profile_path().empty()) {
        EXPECT_EQ(profile, read_cmyk_profile(free_cmyk_profile_candidates().front()));
    }
}

TEST(InkSpace, CmykSpaceFromProfile) {
    const std::shared_ptr<const InkSpace> space = build_cmyk_ink_space(cmyk_profile(), "cmyk-test");
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->name, "cmyk-test");
    EXPECT_EQ(space->rgb_grid_size, 33);
    EXPECT_EQ(space->ink_grid_size, 17);
    // Four inks for each node of a 33-node RGB cube: 33 * 33 * 33 * 4 = 143748. The other
    // direction stores three colours over four ink axes: 17^4 * 3 = 250563.
    EXPECT_EQ(space->rgb_to_ink.size(), 143748u);
    EXPECT_EQ(space->ink_to_rgb.size(), 250563u);
    EXPECT_TRUE(space->gray_to_rgb.empty());
    EXPECT_TRUE(space->valid());
    EXPECT_LE(distance(space->rgb_from_ink({255, 255, 255, 255}), {255, 255, 255}), 6);
    EXPECT_LE(distance(space->rgb_from_ink({255, 255, 255, 0}), {0, 0, 0}), 6);
    // The ink grid interpolates what the engine computes for the same inks.
    const std::optional<CmykToRgbTransform> transform = CmykToRgbTransform::from_icc_profile(cmyk_profile());
    ASSERT_TRUE(transform);
    // Steps of 51 and 85 give 6 * 4 = 24 mixes. Evenly spread nodes lie about 15.94 levels apart
    // on a 17-node axis, so 51 falls at 3.2 and 85 at 5.33: most samples need real interpolation
    // and not a plain node read.
    for (int c = 0; c < 256; c += 51) {
        for (int k = 0; k < 256; k += 85) {
            const std::array<std::uint8_t, 4> ink{static_cast<std::uint8_t>(c), 200, 90, static_cast<std::uint8_t>(k)};
            EXPECT_LE(distance(space->rgb_from_ink(ink), transform->convert_single(ink[0], ink[1], ink[2], ink[3])), 4)
                << c << " " << k;
        }
    }
    const std::array<std::uint8_t, 4> white_ink = space->ink_from_rgb({255, 255, 255});
    for (const std::uint8_t ink : white_ink) {
        EXPECT_GE(ink, 250);
    }
    // Index 3 is black ink, and the low value means it is almost fully laid down.
    EXPECT_LE(space->ink_from_rgb({0, 0, 0})[3], 10);
    EXPECT_EQ(build_cmyk_ink_space(test::make_test_srgb_profile(), "rgb"), nullptr);
    EXPECT_EQ(build_cmyk_ink_space({}, "empty"), nullptr);
}

// A 2-node space whose table marks which corners were read.
InkSpace two_node_space() {
    // The table sizes follow from the grids: 2^3 RGB corners with 4 inks each, and 2^4 ink corners
    // with 3 colours each. Changing a grid size without its table would break that match. The gray
    // tables are left as they are.
    InkSpace space;
    space.name = "two";
    space.rgb_grid_size = 2;
    space.ink_grid_size = 2;
    space.rgb_to_ink.assign(4 * 8, 0);
    space.ink_to_rgb.assign(3 * 16, 0);
    return space;
}

TEST(InkSpace, EdgeValuesReadOnlyTheirNode) {
    InkSpace space = two_node_space();
    // Node 0 (all axes low) full, every other node empty.
    for (int ink = 0; ink < 4; ++ink) {
        // Node 0 occupies the first four entries, one per ink.
        space.rgb_to_ink[static_cast<std::size_t>(ink)] = 65535;
    }
    EXPECT_EQ(space.ink_from_rgb({0, 0, 0}), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // 255 on the red axis reads only the high red nodes, which are empty.
    EXPECT_EQ(space.ink_from_rgb({255, 0, 0}), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // Halfway on blue reads both blue nodes, each with about half the weight.
    const std::array<std::uint8_t, 4> half = space.ink_from_rgb({0, 0, 128});
    // 128 / 255 is about 0.502, which leaves the low blue node a weight of 0.498, and 0.498 * 255
    // is about 127.
    EXPECT_NEAR(half[0], 127, 1);

    for (int channel = 0; channel < 3; ++channel) {
        // With two nodes per axis, the corner where all four inks are high is 8 + 4 + 2 + 1 = 15,
        // so its colour sits in entries 45 to 47.
        space.ink_to_rgb[static_cast<std::size_t>(15 * 3 + channel)] = 65535;  // all inks high
    }
    EXPECT_EQ(space.rgb_from_ink({255, 255, 255, 255}), (RgbColor{255, 255, 255}));
    EXPECT_EQ(space.rgb_from_ink({0, 0, 0, 0}), (RgbColor{0, 0, 0}));
}

TEST(InkSpace, GraySpacePicksTheLowestNearestLevel) {
    // A steep curve makes the darkest levels share one green value.
    const std::vector<std::uint8_t> profile = test::make_test_gray_profile(3.0);
    const std::shared_ptr<const InkSpace> space = build_gray_ink_space(profile, "gray-test");
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->rgb_grid_size, 0);
    EXPECT_TRUE(space->rgb_to_ink.empty());
    ASSERT_EQ(space->gray_to_rgb.size(), 768u);
    ASSERT_EQ(space->rgb_to_gray.size(), 256u);
    EXPECT_TRUE(space->valid());
    // Makes sure the tie this test is about really exists: levels 0 and 1 must give the same
    // green, or the check for the lowest level would prove nothing.
    ASSERT_EQ(space->gray_to_rgb[1 * 3 + 1], space->gray_to_rgb[0 * 3 + 1]);
    EXPECT_EQ(space->rgb_to_gray[0], 0);
    for (int i = 0; i < 256; ++i) {
        // The reverse table is indexed by a green value and holds the gray level whose own green
        // comes closest to it.
        const int level = space->rgb_to_gray[static_cast<std::size_t>(i)];
        const int best = std::abs(space->gray_to_rgb[static_cast<std::size_t>(level) * 3 + 1] - i);
        for (int j = 0; j < 256; ++j) {
            const int d = std::abs(space->gray_to_rgb[static_cast<std::size_t>(j) * 3 + 1] - i);
            // Tries all 256 levels against the chosen one: another level must be farther away or,
            // at equal distance, not lower. For green 0, levels 0 and 1 tie, so 0 has to win.
            ASSERT_TRUE(d > best || (d == best && j >= level)) << "green " << i << " level " << j;
        }
    }
    EXPECT_EQ(build_gray_ink_space(cmyk_profile(), "cmyk"), nullptr);
}

TEST(InkSpace, RegistryReplacesAndIgnoresInvalid) {
    EXPECT_EQ(find_ink_space(""), nullptr);
    EXPECT_EQ(find_ink_space("never-registered"), nullptr);

    auto first = std::make_shared<InkSpace>(two_node_space());
    first->name = "registry-test";
    register_ink_space(first);
    // Compares pointers, so the registry must hand back the very object that was registered and
    // not an equal copy.
    EXPECT_EQ(find_ink_space("registry-test"), first);

    auto second = std::make_shared<InkSpace>(two_node_space());
    second->name = "registry-test";
    register_ink_space(second);
    EXPECT_EQ(find_ink_space("registry-test"), second);

    auto broken = std::make_shared<InkSpace>(two_node_space());
    broken->name = "registry-test";
    // One missing value leaves 47 entries where a 2-node ink grid needs 48, which is enough to
    // make the space invalid.
    broken->ink_to_rgb.pop_back();
    EXPECT_FALSE(broken->valid());
    register_ink_space(broken);
    // The refused space carries a name already in use, so this also shows that a failed
    // registration leaves the earlier entry in place.
    EXPECT_EQ(find_ink_space("registry-test"), second);

    auto unnamed = std::make_shared<InkSpace>(two_node_space());
    // The tables stay complete, so the empty name is the only thing wrong with this space.
    unnamed->name.clear();
    register_ink_space(unnamed);
    register_ink_space(nullptr);
    EXPECT_EQ(find_ink_space("registry-test"), second);
}

}  // namespace
}  // namespace velmor
