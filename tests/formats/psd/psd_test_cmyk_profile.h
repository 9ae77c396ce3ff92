/*
 * Builds an ICC profile in memory with one colour table for each direction between CMYK and Lab,
 * and returns it as bytes. Two sampler callbacks compute the table nodes, and the builder wraps
 * each table in a pipeline, writes it as a tag and then serialises the profile. The tags must be
 * written before the profile is saved, and the handles are released along the way, so the caller
 * owns nothing but the returned vector.
 */
#pragma once

// A small CMYK output profile made with Little CMS for tests that need a
// CMYK colour space: naive separation (CMY from the lightness and the
// colour axes, no black), good enough for structure and round-trip checks.

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmor::psd::testing {

// Inks become r, g and b as (1 - ink) * (1 - k), then a simple lightness and two colour
// differences. No ink gives L 100, a 0, b 0; full k gives L 0. The nonzero return tells Little CMS
// to go on to the next node.
inline cmsInt32Number cmyk_to_lab_sample(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double c = in[0] / 65535.0;
    const double m = in[1] / 65535.0;
    const double y = in[2] / 65535.0;
    const double k = in[3] / 65535.0;
    const double r = (1.0 - c) * (1.0 - k);
    const double g = (1.0 - m) * (1.0 - k);
    const double b = (1.0 - y) * (1.0 - k);
    cmsCIELab lab;
    lab.L = 100.0 * (0.3 * r + 0.59 * g + 0.11 * b);
    lab.a = 100.0 * (r - g);
    lab.b = 100.0 * (g - b);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// Takes g from the lightness alone and undoes the two differences, so neutrals match but colours
// are approximate: full cyan becomes L 70, a -100 and returns as c 1, m 0.3, y 0.3. Clamping keeps
// the casts to 16 bits in range.
inline cmsInt32Number lab_to_cmyk_sample(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    const double g = std::clamp(lab.L / 100.0, 0.0, 1.0);
    const double r = std::clamp(g + lab.a / 100.0, 0.0, 1.0);
    const double b = std::clamp(g - lab.b / 100.0, 0.0, 1.0);
    out[0] = static_cast<cmsUInt16Number>((1.0 - r) * 65535.0);
    out[1] = static_cast<cmsUInt16Number>((1.0 - g) * 65535.0);
    out[2] = static_cast<cmsUInt16Number>((1.0 - b) * 65535.0);
    out[3] = 0;
    return 1;
}

inline std::vector<std::uint8_t> test_cmyk_profile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    // cmsWriteTag keeps its own copy, so the caller still has to free the description, and later
    // both pipelines.
    cmsMLUfree(description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* to_lab = cmsPipelineAlloc(nullptr, 4, 3);
    // Five grid points on four inks make 625 nodes; the reverse table below uses 17 on three
    // channels, 4913 nodes.
    cmsStage* forward = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(forward, cmyk_to_lab_sample, nullptr, 0);
    // Null curves mean identity. They change no values, but the version 4 tag layout stores a grid
    // between two sets of curves.
    cmsPipelineInsertStage(to_lab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(to_lab, cmsAT_END, forward);
    cmsPipelineInsertStage(to_lab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, to_lab);
    // Inserted stages belong to the pipeline, so this also frees forward; freeing it separately
    // would release it twice.
    cmsPipelineFree(to_lab);

    cmsPipeline* to_cmyk = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* backward = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(backward, lab_to_cmyk_sample, nullptr, 0);
    cmsPipelineInsertStage(to_cmyk, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(to_cmyk, cmsAT_END, backward);
    cmsPipelineInsertStage(to_cmyk, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, to_cmyk);
    cmsPipelineFree(to_cmyk);

    cmsUInt32Number size = 0;
    // The first call has no buffer and just reports the size, which the vector needs before the
    // second call fills it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace velmor::psd::testing
