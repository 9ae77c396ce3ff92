#pragma once

// Small ICC profiles built in memory with Little CMS for tests: a CMYK
// output profile whose inks follow the plain subtractive formula, a gamma
// gray profile, sRGB, a wide matrix RGB profile and an RGB profile made of
// tables only. No profile file ships with the tests.

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::test {

inline std::vector<std::uint8_t> save_profile(cmsHPROFILE profile) {
    std::vector<std::uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
            bytes.clear();
        }
    }
    // Little CMS stamps the creation time into the header; a fixed date keeps
    // two profiles built from the same description byte for byte equal.
    if (bytes.size() >= 36) {
        const std::uint8_t date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        std::copy(std::begin(date), std::end(date), bytes.begin() + 24);
    }
    return bytes;
}

inline void describe_profile(cmsHPROFILE profile, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

namespace detail {

// Device CMYK (0 = no ink) to PCS Lab through the naive formula and sRGB.
inline cmsInt32Number cmyk_to_lab_sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const double c = in[0] / 65535.0;
    const double m = in[1] / 65535.0;
    const double y = in[2] / 65535.0;
    const double k = in[3] / 65535.0;
    const cmsUInt16Number rgb[3] = {
        static_cast<cmsUInt16Number>((1.0 - c) * (1.0 - k) * 65535.0 + 0.5),
        static_cast<cmsUInt16Number>((1.0 - m) * (1.0 - k) * 65535.0 + 0.5),
        static_cast<cmsUInt16Number>((1.0 - y) * (1.0 - k) * 65535.0 + 0.5),
    };
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
    return 1;
}

inline cmsInt32Number lab_to_cmyk_sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsUInt16Number rgb[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, rgb, 1);
    const double r = rgb[0] / 65535.0;
    const double g = rgb[1] / 65535.0;
    const double b = rgb[2] / 65535.0;
    const double k = 1.0 - std::max({r, g, b});
    const double rest = 1.0 - k;
    const double c = rest > 0.0 ? (rest - r) / rest : 0.0;
    const double m = rest > 0.0 ? (rest - g) / rest : 0.0;
    const double yv = rest > 0.0 ? (rest - b) / rest : 0.0;
    out[0] = static_cast<cmsUInt16Number>(std::clamp(c, 0.0, 1.0) * 65535.0 + 0.5);
    out[1] = static_cast<cmsUInt16Number>(std::clamp(m, 0.0, 1.0) * 65535.0 + 0.5);
    out[2] = static_cast<cmsUInt16Number>(std::clamp(yv, 0.0, 1.0) * 65535.0 + 0.5);
    out[3] = static_cast<cmsUInt16Number>(std::clamp(k, 0.0, 1.0) * 65535.0 + 0.5);
    return 1;
}

// RGB through sRGB to PCS Lab, and back; the cargo is the transform.
inline cmsInt32Number transform_sampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, out, 1);
    return 1;
}

}  // namespace detail

// A version 4 profile of the class and colour space with a Lab PCS and
// tables of `nodes` a side both ways, sampled through sRGB: `to_lab` gets
// the sRGB-to-Lab transform, `from_lab` the Lab-to-sRGB one. With
// `relative_too` the tables also stand for the colorimetric intent.
struct LabTableProfile {
    cmsProfileClassSignature device_class;
    cmsColorSpaceSignature space;
    int channels;
    int nodes;
    cmsSAMPLER16 to_lab;
    cmsSAMPLER16 from_lab;
    bool relative_too;
    const char* description;
};

inline std::vector<std::uint8_t> make_lab_table_profile(const LabTableProfile& table) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM rgb_to_lab =
        cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsHTRANSFORM lab_to_rgb =
        cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, table.device_class);
    cmsSetColorSpace(profile, table.space);
    cmsSetPCS(profile, cmsSigLabData);
    describe_profile(profile, table.description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    const auto channels = static_cast<cmsUInt32Number>(table.channels);
    const auto nodes = static_cast<cmsUInt32Number>(table.nodes);
    cmsPipeline* a_to_b = cmsPipelineAlloc(nullptr, channels, 3);
    cmsStage* forward = cmsStageAllocCLut16bit(nullptr, nodes, channels, 3, nullptr);
    cmsStageSampleCLut16bit(forward, table.to_lab, rgb_to_lab, 0);
    // The version 4 table types want their curve sets around the table.
    cmsPipelineInsertStage(a_to_b, cmsAT_END, cmsStageAllocToneCurves(nullptr, channels, nullptr));
    cmsPipelineInsertStage(a_to_b, cmsAT_END, forward);
    cmsPipelineInsertStage(a_to_b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, a_to_b);
    if (table.relative_too) {
        cmsWriteTag(profile, cmsSigAToB1Tag, a_to_b);
    }

    cmsPipeline* b_to_a = cmsPipelineAlloc(nullptr, 3, channels);
    cmsStage* backward = cmsStageAllocCLut16bit(nullptr, nodes, 3, channels, nullptr);
    cmsStageSampleCLut16bit(backward, table.from_lab, lab_to_rgb, 0);
    cmsPipelineInsertStage(b_to_a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(b_to_a, cmsAT_END, backward);
    cmsPipelineInsertStage(b_to_a, cmsAT_END, cmsStageAllocToneCurves(nullptr, channels, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, b_to_a);
    if (table.relative_too) {
        cmsWriteTag(profile, cmsSigBToA1Tag, b_to_a);
    }

    std::vector<std::uint8_t> bytes = save_profile(profile);
    cmsPipelineFree(a_to_b);
    cmsPipelineFree(b_to_a);
    cmsCloseProfile(profile);
    cmsDeleteTransform(rgb_to_lab);
    cmsDeleteTransform(lab_to_rgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// A CMYK output profile (version 4, Lab PCS, 9-node tables both ways).
inline std::vector<std::uint8_t> make_test_cmyk_profile(const char* description = "Velmor test CMYK") {
    return make_lab_table_profile({cmsSigOutputClass, cmsSigCmykData, 4, 9, detail::cmyk_to_lab_sampler,
                                   detail::lab_to_cmyk_sampler, true, description});
}

// A gray profile with a pure gamma response and a D50 white.
inline std::vector<std::uint8_t> make_test_gray_profile(double gamma = 2.2,
                                                        const char* description = "Velmor test gray") {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    if (description != nullptr) {
        describe_profile(profile, description);
    }
    std::vector<std::uint8_t> bytes = save_profile(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

// A matrix RGB profile with wider primaries than sRGB (D65 white, gamma 2.2):
// colours away from the gamut edge change when converted to sRGB.
inline std::vector<std::uint8_t> make_test_wide_rgb_profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    describe_profile(profile, "Wide test RGB");
    std::vector<std::uint8_t> bytes = save_profile(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// A display RGB profile (version 4, Lab PCS) that describes sRGB with
// 17-node tables both ways and no colorants or curves, so that nothing can
// treat it as a matrix profile.
inline std::vector<std::uint8_t> make_test_table_rgb_profile(const char* description = "Velmor test table RGB") {
    return make_lab_table_profile({cmsSigDisplayClass, cmsSigRgbData, 3, 17, detail::transform_sampler,
                                   detail::transform_sampler, false, description});
}

inline std::vector<std::uint8_t> make_test_srgb_profile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    std::vector<std::uint8_t> bytes = save_profile(profile);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace velmor::test
