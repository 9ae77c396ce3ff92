/*
 * Tests the conversions between RGB and CMYK, the proof view built on them and the working space
 * shared by the whole program. The ICC profiles are made in memory with Little CMS, so no profile
 * has to be installed. The formula space is checked against exact values, while spaces with a
 * profile get tolerances for the rounding in their lookup tables. Tests that install a shared
 * space put the formula space back by setting null, because a later test may expect to start from
 * it.
 */
#include "core/color/cmyk_working_space.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "formats/psd/write_options.h"
#include "icc_test_profiles.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// The default settings, relative colorimetric with black point compensation, are the same ones
// that the formula space reports.
std::shared_ptr<const CmykWorkingSpace> test_space(RenderingIntent intent = RenderingIntent::relative_colorimetric,
                                                   bool bpc = true) {
    return CmykWorkingSpace::from_icc_profile(test::make_test_cmyk_profile("Proof CMYK"), intent, bpc);
}

// Inks that reach only the middle half of sRGB's range, so saturated colours
// lie outside the gamut and mid tones inside it.
cmsInt32Number narrow_cmyk_to_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const double k = in[3] / 65535.0;
    cmsUInt16Number rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double v = (1.0 - in[i] / 65535.0) * (1.0 - k);
        // Maps 0 to 1 onto 0.25 to 0.75. No ink gives 49151 of 65535 and full black gives 16384,
        // so no ink mix reaches pure white, pure black or a full primary.
        rgb[i] = static_cast<cmsUInt16Number>((0.25 + 0.5 * v) * 65535.0 + 0.5);
    }
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
    return 1;
}

// The way back from Lab to inks, with cargo holding the Lab-to-RGB transform. It undoes the
// squeeze of narrow_cmyk_to_lab and then splits the colour into black and three inks.
cmsInt32Number narrow_lab_to_cmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsUInt16Number rgb16[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, rgb16, 1);
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        // Clamping is what loses a colour outside the gamut. A full red channel gives (1 - 0.25) /
        // 0.5 = 1.5, is cut to 1 and would print as 0.75, so the round trip visibly changes it.
        rgb[i] = std::clamp((rgb16[i] / 65535.0 - 0.25) / 0.5, 0.0, 1.0);
    }
    // The strongest channel decides the black. For 0.5, 0.25, 0 both k and rest are 0.5, and the
    // inks come out as 0, 0.5 and 1.
    const double k = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    const double rest = 1.0 - k;
    for (int i = 0; i < 3; ++i) {
        // At pure black rest is 0, and the test avoids dividing by it. The three inks stay at 0
        // and black alone carries the colour.
        const double ink = rest > 0.0 ? (rest - rgb[i]) / rest : 0.0;
        out[i] = static_cast<cmsUInt16Number>(std::clamp(ink, 0.0, 1.0) * 65535.0 + 0.5);
    }
    out[3] = static_cast<cmsUInt16Number>(std::clamp(k, 0.0, 1.0) * 65535.0 + 0.5);
    return 1;
}

// Builds an output profile around the two samplers above and returns it as bytes. The caller gets
// no Little CMS handle to free.
std::vector<std::uint8_t> make_narrow_cmyk_profile() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM rgb_to_lab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_NOCACHE);
    cmsHTRANSFORM lab_to_rgb = cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                                  cmsFLAGS_NOCACHE);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    // These header fields have to agree with the tables below: four inks on the device side and
    // three Lab values on the connection side.
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    test::describe_profile(profile, "Narrow CMYK");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* a_to_b = cmsPipelineAlloc(nullptr, 4, 3);
    // Nine points along each of four inks make 6561 nodes. The null table leaves them empty until
    // the sampler fills them.
    cmsStage* forward = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(forward, narrow_cmyk_to_lab, rgb_to_lab, 0);
    // The stages go in as curves, grid, curves, a form that ICC lookup tags can store. A null
    // curve list means identity curves, so the grid alone sets the colours. The pipeline takes
    // ownership of each stage, which is why no stage is freed by itself.
    cmsPipelineInsertStage(a_to_b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(a_to_b, cmsAT_END, forward);
    cmsPipelineInsertStage(a_to_b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // Tag 0 serves the perceptual intent and tag 1 the relative colorimetric one. Both get the
    // same table, so the choice between these two does not change which table is used.
    cmsWriteTag(profile, cmsSigAToB0Tag, a_to_b);
    cmsWriteTag(profile, cmsSigAToB1Tag, a_to_b);

    cmsPipeline* b_to_a = cmsPipelineAlloc(nullptr, 3, 4);
    // Three inputs allow a finer grid at a similar size: 17 points along each make 4913 nodes.
    cmsStage* backward = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(backward, narrow_lab_to_cmyk, lab_to_rgb, 0);
    cmsPipelineInsertStage(b_to_a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(b_to_a, cmsAT_END, backward);
    cmsPipelineInsertStage(b_to_a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, b_to_a);
    cmsWriteTag(profile, cmsSigBToA1Tag, b_to_a);

    std::vector<std::uint8_t> bytes = test::save_profile(profile);
    // Writing a tag stored a copy in the profile, so the two pipelines still belong to this
    // function. The transforms are deleted after the sampling that used them as cargo.
    cmsPipelineFree(a_to_b);
    cmsPipelineFree(b_to_a);
    cmsCloseProfile(profile);
    cmsDeleteTransform(rgb_to_lab);
    cmsDeleteTransform(lab_to_rgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

TEST(RenderingIntentTokens, RoundTripAndRejectNearMisses) {
    const struct {
        RenderingIntent intent;
        const char* token;
    } cases[] = {
        {RenderingIntent::perceptual, "perceptual"},
        {RenderingIntent::relative_colorimetric, "relative-colorimetric"},
        {RenderingIntent::saturation, "saturation"},
        {RenderingIntent::absolute_colorimetric, "absolute-colorimetric"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendering_intent_token(c.intent), c.token);
        EXPECT_EQ(rendering_intent_from_token(c.token), c.intent);
    }
    // The two directions treat unknown input differently. A number that is no intent falls back to
    // the relative colorimetric token, while an unknown token gives an empty result.
    EXPECT_EQ(rendering_intent_token(static_cast<RenderingIntent>(7)), "relative-colorimetric");
    EXPECT_EQ(rendering_intent_token(static_cast<RenderingIntent>(-1)), "relative-colorimetric");
    // The match is exact: a capital letter, a trailing space, an empty string and a mere prefix
    // are all refused.
    for (const char* bad : {"Perceptual", "perceptual ", "", "relative"}) {
        EXPECT_FALSE(rendering_intent_from_token(bad).has_value()) << bad;
    }
}

TEST(CmykWorkingSpace, RejectsWhatIsNoCmykProfileAndKeepsTheBytes) {
    std::vector<std::uint8_t> rgb = test::make_test_srgb_profile();
    const std::size_t rgb_size = rgb.size();
    EXPECT_EQ(CmykWorkingSpace::from_icc_profile(std::move(rgb), RenderingIntent::perceptual, true), nullptr);
    // A refused call must leave the moved-from vector as it was, so the caller can still use the
    // bytes. A successful call empties it, as the next test checks.
    EXPECT_EQ(rgb.size(), rgb_size);

    std::vector<std::uint8_t> cmyk = test::make_test_cmyk_profile();
    // An ICC header is 128 bytes long, so this is one byte short of it.
    std::vector<std::uint8_t> short_bytes(cmyk.begin(), cmyk.begin() + 127);
    EXPECT_EQ(CmykWorkingSpace::from_icc_profile(std::move(short_bytes), RenderingIntent::perceptual, true), nullptr);
    std::vector<std::uint8_t> bad_signature = cmyk;
    // Bytes 36 to 39 of the header hold the signature that marks a file as an ICC profile.
    bad_signature[36] = 'x';
    EXPECT_EQ(CmykWorkingSpace::from_icc_profile(std::move(bad_signature), RenderingIntent::perceptual, true),
              nullptr);
    // A valid header over a body that does not parse.
    std::vector<std::uint8_t> garbage(cmyk.begin(), cmyk.begin() + 128);
    // The tag count comes right after the header and now reads 0xEEEEEEEE, far more tags than 400
    // bytes could hold.
    garbage.resize(400, 0xEE);
    EXPECT_EQ(CmykWorkingSpace::from_icc_profile(std::move(garbage), RenderingIntent::perceptual, true), nullptr);
}

TEST(CmykWorkingSpace, ProfileSpaceKeepsItsSettingsAndConverts) {
    std::vector<std::uint8_t> bytes = test::make_test_cmyk_profile("Proof CMYK");
    // Taken before the move, since accepting the profile empties bytes.
    const std::vector<std::uint8_t> copy = bytes;
    // Both settings differ from the ones the formula space reports, so a space that ignored its
    // arguments would fail the checks on them.
    const auto space = CmykWorkingSpace::from_icc_profile(std::move(bytes), RenderingIntent::saturation, false);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(space->has_profile());
    EXPECT_EQ(space->profile_description(), "Proof CMYK");
    EXPECT_EQ(space->profile_bytes(), copy);
    EXPECT_EQ(space->intent(), RenderingIntent::saturation);
    EXPECT_FALSE(space->black_point_compensation());

    const CmykPercent white = space->cmyk_from_rgb({255, 255, 255});
    // Paper white may carry a trace of ink from table rounding: under 3 percent for all four inks
    // together.
    EXPECT_LT(white.cyan + white.magenta + white.yellow + white.black, 3.0);
    const CmykPercent red = space->cmyk_from_rgb({255, 0, 0});
    EXPECT_LT(red.cyan, 10.0);
    EXPECT_GT(red.magenta, 80.0);
    EXPECT_GT(red.yellow, 80.0);
    for (const RgbColor c : {RgbColor{255, 255, 255}, RgbColor{200, 60, 30}, RgbColor{40, 120, 200}}) {
        const RgbColor back = space->rgb_from_cmyk(space->cmyk_from_rgb(c));
        EXPECT_NEAR(back.r, c.r, 8);
        EXPECT_NEAR(back.g, c.g, 8);
        EXPECT_NEAR(back.b, c.b, 8);
    }
    // Out-of-range percentages clamp rather than wrap.
    EXPECT_EQ(space->rgb_from_cmyk({-50.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0}),
              space->rgb_from_cmyk({0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(space->rgb_from_cmyk({500.0, 0.0, 0.0, 0.0}), space->rgb_from_cmyk({100.0, 0.0, 0.0, 0.0}));
}

TEST(CmykWorkingSpace, FromProfileFileReadsAndRefuses) {
    const test::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path();
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const auto path = dir / name;
        // The stream is a temporary that is destroyed at the end of this statement. That closes
        // the file, so its bytes are on disk before the path is handed to the reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto good = write("good.icc", test::make_test_cmyk_profile("From file"));
    const auto space = CmykWorkingSpace::from_profile_file(good, RenderingIntent::perceptual, true);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->profile_description(), "From file");
    // A file of 100 bytes is too short for the ICC header. Like the missing file below, it gives
    // null and not an exception.
    EXPECT_EQ(CmykWorkingSpace::from_profile_file(write("tiny.icc", std::vector<std::uint8_t>(100, 0)),
                                                  RenderingIntent::perceptual, true),
              nullptr);
    EXPECT_EQ(CmykWorkingSpace::from_profile_file(dir / "missing.icc", RenderingIntent::perceptual, true), nullptr);
}

TEST(CmykWorkingSpace, FormulaSpaceConversions) {
    const auto space = CmykWorkingSpace::formula();
    ASSERT_NE(space, nullptr);
    // Each call returns the same shared object, so pointers can be compared to see whether the
    // formula space is in use.
    EXPECT_EQ(space, CmykWorkingSpace::formula());
    EXPECT_FALSE(space->has_profile());
    EXPECT_TRUE(space->profile_description().empty());
    EXPECT_TRUE(space->profile_bytes().empty());
    EXPECT_EQ(space->intent(), RenderingIntent::relative_colorimetric);
    EXPECT_TRUE(space->black_point_compensation());

    const struct {
        RgbColor rgb;
        CmykPercent cmyk;
    } to_cmyk[] = {
        {{0, 0, 0}, {0, 0, 0, 100}},
        {{255, 255, 255}, {0, 0, 0, 0}},
        {{255, 0, 0}, {0, 100, 100, 0}},
        {{100, 50, 0}, {0, 50, 100, 155.0 * 100 / 255}},
    };
    for (const auto& c : to_cmyk) {
        const CmykPercent p = space->cmyk_from_rgb(c.rgb);
        EXPECT_DOUBLE_EQ(p.cyan, c.cmyk.cyan);
        EXPECT_DOUBLE_EQ(p.magenta, c.cmyk.magenta);
        EXPECT_DOUBLE_EQ(p.yellow, c.cmyk.yellow);
        EXPECT_DOUBLE_EQ(p.black, c.cmyk.black);
    }
    const struct {
        CmykPercent cmyk;
        RgbColor rgb;
    } to_rgb[] = {
        {{0, 0, 0, 100}, {0, 0, 0}},
        {{150, -3, 0, 0}, {0, 255, 255}},
        {{50, 0, 100, 50}, {64, 128, 0}},
        {{0, 0, 0, std::numeric_limits<double>::quiet_NaN()}, {255, 255, 255}},
    };
    for (const auto& c : to_rgb) {
        EXPECT_EQ(space->rgb_from_cmyk(c.cmyk), c.rgb);
    }
}

TEST(CmykWorkingSpace, SeparationSizesAndFormulaBytes) {
    const auto space = CmykWorkingSpace::formula();
    const std::vector<std::uint8_t> three{1, 2, 3};
    EXPECT_TRUE(space->separate_rgba8(three, {}).empty());
    // One whole pixel and three bytes over. The incomplete pixel is dropped, just as three bytes
    // alone give an empty result.
    const std::vector<std::uint8_t> seven{255, 0, 0, 9, 1, 2, 3};
    const std::vector<std::uint8_t> expected{0, 255, 255, 0};
    EXPECT_EQ(space->separate_rgba8(seven, {}), expected);

    const std::vector<std::uint8_t> pixels{0, 0, 0, 255, 255, 255, 255, 0, 100, 50, 0, 77};
    const std::vector<std::uint8_t> separated = space->separate_rgba8(pixels, {});
    // A byte of 255 is full ink. In the last pixel magenta is 50 percent, or 127.5 rounded up to
    // 128, and black is 255 - 100 = 155. The alpha bytes 255, 0 and 77 play no part, and the
    // fourth output byte is black ink.
    const std::vector<std::uint8_t> want{0, 0, 0, 255, 0, 0, 0, 0, 0, 128, 255, 155};
    EXPECT_EQ(separated, want);
}

TEST(CmykWorkingSpace, ProfileSeparationMatchesSinglePixelConversion) {
    const auto space = test_space();
    ASSERT_NE(space, nullptr);
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 301; ++i) {
        // The casts wrap at 256, which spreads the colours over the cube without a random
        // generator.
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                                     static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i)});
    }
    const std::vector<std::uint8_t> separated = space->separate_rgba8(pixels, {});
    ASSERT_EQ(separated.size(), pixels.size());
    for (std::size_t i = 0; i < 301; ++i) {
        const CmykPercent p = space->cmyk_from_rgb({pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]});
        const double inks[4] = {p.cyan, p.magenta, p.yellow, p.black};
        for (int c = 0; c < 4; ++c) {
            // The factor 2.55 turns percent into bytes, so 100 percent becomes 255. The tolerance
            // of 3 allows the bulk and the single conversion to round differently.
            EXPECT_NEAR(separated[i * 4 + c], inks[c] * 2.55, 3.0) << i << " " << c;
        }
    }
}

TEST(CmykWorkingSpace, BlackInkOnlySendsGraysToBlack) {
    for (const auto& space : {CmykWorkingSpace::formula(), test_space()}) {
        ASSERT_NE(space, nullptr);
        const std::vector<std::uint8_t> pixels{90, 90, 90, 255, 0, 0, 0, 255, 250, 10, 10, 255, 255, 255, 255, 0};
        const std::vector<std::uint8_t> plain = space->separate_rgba8(pixels, {});
        const std::vector<std::uint8_t> black = space->separate_rgba8(pixels, {true});
        // Pixels 0, 1 and 3 are grays. Pixel 2 is the saturated one and is compared with its plain
        // separation further down.
        for (std::size_t i : {0u, 1u, 3u}) {
            EXPECT_EQ(black[i * 4], 0);
            EXPECT_EQ(black[i * 4 + 1], 0);
            EXPECT_EQ(black[i * 4 + 2], 0);
        }
        // In the formula space this gray gives 255 - 90 = 165. The loose bounds leave room for the
        // profile's own black curve.
        EXPECT_GT(black[3], 100);    // 90 gray is mostly ink
        EXPECT_GT(black[7], 200);    // black
        EXPECT_LT(black[15], 5);     // white
        // A saturated colour keeps its separation.
        EXPECT_TRUE(std::equal(plain.begin() + 8, plain.begin() + 12, black.begin() + 8));
    }
}

// A proof needs a space with a real profile and at least one job to do, either simulating colours
// or marking them. Without these, create returns null and not a transform that does nothing.
TEST(CmykProofTransform, RefusesWithoutProfileOrFlags) {
    EXPECT_EQ(CmykProofTransform::create(CmykWorkingSpace::formula(), true, true), nullptr);
    EXPECT_EQ(CmykProofTransform::create(nullptr, true, true), nullptr);
    EXPECT_EQ(CmykProofTransform::create(test_space(), false, false), nullptr);
}

TEST(CmykProofTransform, SimulationKeepsAlphaAndFollowsPrinted) {
    const auto proof = CmykProofTransform::create(test_space(), true, false);
    ASSERT_NE(proof, nullptr);
    EXPECT_TRUE(proof->simulates_colors());
    EXPECT_FALSE(proof->marks_out_of_gamut());
    // Without marking, even a fully saturated green is reported as inside the gamut.
    EXPECT_FALSE(proof->out_of_gamut({0, 255, 0}));
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 1500; ++i) {  // more than one chunk
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                     static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 11)});
    }
    // apply works in place, so the input colours must be kept for the comparison.
    const std::vector<std::uint8_t> before = pixels;
    proof->apply(pixels.data(), 1500);
    for (std::size_t i = 0; i < 1500; ++i) {
        // The bulk and the single conversion must agree exactly here, so a pixel's result may not
        // depend on its place in the row.
        const RgbColor p = proof->printed({before[i * 4], before[i * 4 + 1], before[i * 4 + 2]});
        EXPECT_EQ(pixels[i * 4], p.r);
        EXPECT_EQ(pixels[i * 4 + 1], p.g);
        EXPECT_EQ(pixels[i * 4 + 2], p.b);
        EXPECT_EQ(pixels[i * 4 + 3], before[i * 4 + 3]);
    }
    const RgbColor white = proof->printed({255, 255, 255});
    EXPECT_GE(white.g, 245);
    // A count of zero is allowed and has to return normally.
    proof->apply(pixels.data(), 0);
}

TEST(CmykProofTransform, MarksColoursOutsideANarrowGamut) {
    const auto space =
        CmykWorkingSpace::from_icc_profile(make_narrow_cmyk_profile(), RenderingIntent::relative_colorimetric, false);
    ASSERT_NE(space, nullptr);
    const auto mark_only = CmykProofTransform::create(space, false, true);
    ASSERT_NE(mark_only, nullptr);
    EXPECT_FALSE(mark_only->simulates_colors());
    EXPECT_TRUE(mark_only->marks_out_of_gamut());
    // A proof that only marks does not simulate, so printed hands the colour back unchanged.
    EXPECT_EQ(mark_only->printed({12, 34, 56}), (RgbColor{12, 34, 56}));
    EXPECT_TRUE(mark_only->out_of_gamut({255, 0, 0}));
    EXPECT_TRUE(mark_only->out_of_gamut({0, 0, 255}));
    // Mid gray, at 128 / 255 or about 0.5, lies well within the 0.25 to 0.75 that the narrow inks
    // reach. The full red and blue above do not.
    EXPECT_FALSE(mark_only->out_of_gamut({128, 128, 128}));

    const auto both = CmykProofTransform::create(space, true, true);
    ASSERT_NE(both, nullptr);
    // With both jobs on, marking wins over simulation: the out-of-gamut pixels get the flat mark
    // and not their printed colour.
    for (const auto& proof : {mark_only, both}) {
        std::uint8_t pixels[] = {255, 0, 0, 40, 0, 0, 255, 200, 128, 128, 128, 90};
        proof->apply(pixels, 3);
        // The mark is mid gray, 128 in each channel, and the pixel's alpha stays as it was. The
        // third pixel is that same gray to begin with, so its alpha is the part checked.
        EXPECT_EQ(pixels[0], 128);
        EXPECT_EQ(pixels[1], 128);
        EXPECT_EQ(pixels[2], 128);
        EXPECT_EQ(pixels[3], 40);
        EXPECT_EQ(pixels[4], 128);
        EXPECT_EQ(pixels[7], 200);
        EXPECT_EQ(pixels[11], 90);
    }
}

// Expects no profile to be installed at the start, so any test that installs one has to set null
// again before it ends.
TEST(WorkingCmykSpace, InstallAndReplace) {
    const auto before = working_cmyk_space();
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(before->has_profile());

    const auto installed = test_space(RenderingIntent::perceptual);
    ASSERT_NE(installed, nullptr);
    set_working_cmyk_space(installed);
    const auto held = working_cmyk_space();
    EXPECT_EQ(held, installed);

    // Null does not leave the program without a space. It brings back the shared formula space.
    set_working_cmyk_space(nullptr);
    EXPECT_EQ(working_cmyk_space(), CmykWorkingSpace::formula());
    // A reference taken before the change still describes the old space.
    EXPECT_TRUE(held->has_profile());
    EXPECT_EQ(held->intent(), RenderingIntent::perceptual);
}

// One thread keeps switching between the profile and null while three others fetch the space and
// convert with it. A reader holds its own reference, so a switch in the middle of a conversion
// cannot destroy the space it is using.
TEST(WorkingCmykSpace, ConcurrentReadersAndWriters) {
    const auto profiled = test_space();
    ASSERT_NE(profiled, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it. profiled can be a reference, as the
        // joins below come before it goes out of scope.
        threads.emplace_back([t, &profiled] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0) {
                    set_working_cmyk_space(i % 2 == 0 ? profiled : nullptr);
                } else {
                    const auto space = working_cmyk_space();
                    // A failed ASSERT returns from this lambda only, so the other threads run on
                    // and the joins still happen.
                    ASSERT_NE(space, nullptr);
                    (void)space->cmyk_from_rgb({10, 20, 30});
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Puts the formula space back for later tests in the same process.
    set_working_cmyk_space(nullptr);
}

TEST(WorkingCmykSpace, PsdWriteOptionsHoldASpace) {
    psd::WriteOptions options;
    options.cmyk_working_space = CmykWorkingSpace::formula();
    EXPECT_FALSE(options.cmyk_working_space->has_profile());
}

}  // namespace
}  // namespace velmor
