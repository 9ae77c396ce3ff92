/*
 * Chooses how a layered save stores colour and answers questions about that choice. The planner
 * starts from plain RGB and tries the document's kept native colour space first, then a CMYK
 * proof, which needs a working space with a profile and the option to keep the source mode. A plan
 * is marked native or proof after its Smart Filter records have been converted, and a proof must
 * also pass a trial separation of one pixel. DocumentIo reduces the plan to a mode number and a
 * reason, and the separation helper serves both the trial and real pixels.
 */
#include "formats/psd/layered_save_plan.h"

#include "core/color/cmyk_working_space.h"
#include "core/color/icc_transform.h"
#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/filter_effects_block.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/layered_write_services_p.h"
#include "formats/psd/own_resources.h"

#include <cstring>
#include <memory>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kModeCmyk = 4;
// Upper bound on colour channels plus saved channels plus one. With four colour channels, 51 saved
// channels still fit (4 + 51 + 1 = 56) and 52 do not.
constexpr std::size_t kMaxChannels = 56;
constexpr std::uint16_t kIccProfileResource = 1039;

// Replaces every record by its version in `space`; false when one has none.
// Blocks whose previews had to be decoded anew lose their kept bytes.
bool convert_filter_records(std::vector<SmartFilterEffectsBlock>& blocks,
                            const std::shared_ptr<const PsdNativeColorSpace>& space, bool allow_decoded) {
    // Records are replaced in place, so a false return can leave the list half converted. Callers
    // must pass a copy and drop it on failure.
    for (SmartFilterEffectsBlock& block : blocks) {
        for (SmartFilterEffectsRecord& record : block.records) {
            std::optional<SmartFilterEffectsRecord> version = native_filter_effects_cache(record, space);
            if (!version) {
                return false;
            }
            // This comparison has to come before the move below, which overwrites the old record.
            if (version->bytes != record.bytes) {
                if (!allow_decoded) {
                    return false;
                }
                // The block's kept bytes were made from the old record and would no longer agree
                // with its records.
                block.bytes.reset();
            }
            record = std::move(*version);
        }
    }
    return true;
}

// A missing profile resource gives an empty vector, so it compares equal to a native space without
// a profile.
std::vector<std::uint8_t> kept_icc_resource(const Document& document) {
    return find_image_resource_payload(document.metadata().raw_image_resources, kIccProfileResource)
        .value_or(std::vector<std::uint8_t>{});
}

}  // namespace

LayeredSaveColorPlan layered_save_color_plan(const Document& document, const WriteOptions& options) {
    LayeredSaveColorPlan plan;
    const DocumentMetadata& metadata = document.metadata();
    const std::size_t saved_channels = document.channels().size();
    const std::shared_ptr<const PsdNativeColorSpace>& native = metadata.native_color_space;

    // The eligibility test stands before the mode lookup because `native` may be null; the later
    // operands rely on that order.
    if (!document.layers().empty() && native_color_save_eligible(document, options) &&
        composite_color_channel_count(native->mode) + saved_channels + 1 <= kMaxChannels) {
        plan.native_filter_effects = metadata.smart_filter_effects_store.blocks;
        if (convert_filter_records(plan.native_filter_effects, native, true)) {
            plan.kind = LayeredSaveColorKind::native;
            return plan;
        }
        // Conversion may have stopped midway, and the CMYK path below must not return a plan with
        // leftover native records.
        plan.native_filter_effects.clear();
    }

    const std::shared_ptr<const CmykWorkingSpace>& working = options.cmyk_working_space;
    // These cases return RGB without a reason: no CMYK proof was asked for or possible, so there
    // is no fallback to explain.
    if (working == nullptr || !working->has_profile() || !options.keep_source_color_mode) {
        return plan;
    }
    const BitDepth depth = document_bit_depth(document);
    if (depth == BitDepth::f32) {
        plan.rgb_reason = "32-bit documents are saved in RGB.";
        return plan;
    }
    CmykProofPlan proof;
    proof.intent = static_cast<std::uint32_t>(working->intent());
    proof.black_point_compensation = working->black_point_compensation();
    std::shared_ptr<const PsdNativeColorSpace> records_space;
    if (native != nullptr && native->mode == kModeCmyk) {
        // The embedded profile keeps the source's state, even when empty, while the separation
        // needs a real profile and then takes the default one.
        proof.embedded_profile = native->icc_profile;
        proof.separation_profile = native->icc_profile.empty() ? default_cmyk_profile() : native->icc_profile;
        // The native space is handed on when the depth is unchanged, the document has no profile
        // of its own and the kept profile resource equals the native one. If one of these differs,
        // the proof goes on without it.
        if (depth == native->depth && document.color_state().icc_profile.empty() &&
            kept_icc_resource(document) == native->icc_profile) {
            proof.native_space = native;
        }
        records_space = native;
    } else {
        proof.embedded_profile = working->profile_bytes();
        proof.separation_profile = working->profile_bytes();
        // No CMYK source space exists here, so one is built from the working profile at the
        // document's depth to give the filter records a target.
        auto space = std::make_shared<PsdNativeColorSpace>();
        space->mode = kModeCmyk;
        space->depth = depth;
        space->icc_profile = working->profile_bytes();
        records_space = std::move(space);
    }
    if (const char* refusal = cmyk_proof_layer_refusal(document.layers(), proof, metadata.smart_object_store)) {
        plan.rgb_reason = refusal;
        return plan;
    }
    proof.filter_effects = metadata.smart_filter_effects_store.blocks;
    // Previews decoded anew are accepted at 8 bits. At 16 bits a record whose bytes would change
    // refuses the proof.
    if (!convert_filter_records(proof.filter_effects, records_space, depth == BitDepth::u8)) {
        plan.rgb_reason = "Its Smart Filter previews cannot be converted to CMYK.";
        return plan;
    }
    if (composite_color_channel_count(kModeCmyk) + saved_channels + 1 > kMaxChannels) {
        plan.rgb_reason = "It has too many saved channels for a CMYK file.";
        return plan;
    }
    // Separating a single pixel shows now whether the transform can be built, so an unusable
    // profile leads to RGB instead of failing during the write.
    const PixelBuffer probe(1, 1, PixelFormat{ColorMode::rgb, depth, 3});
    if (!separate_for_cmyk_proof(probe, depth, proof)) {
        plan.rgb_reason = "Its CMYK color profile cannot convert colors.";
        return plan;
    }
    // `proof` stays local until here, so the refusals above return a plan without a CMYK proof.
    plan.kind = LayeredSaveColorKind::cmyk_proof;
    plan.cmyk_proof = std::move(proof);
    return plan;
}

std::optional<PixelBuffer> separate_for_cmyk_proof(const PixelBuffer& pixels, BitDepth depth,
                                                   const CmykProofPlan& plan) {
    const PixelBuffer converted =
        pixels.format().depth == depth ? pixels : convert_pixel_buffer_depth(pixels, depth, SampleKind::color);
    const std::uint16_t channels = converted.format().channel_count;
    if (channels < 3) {
        return std::nullopt;
    }
    // Bytes per sample. The depth must be 8 or 16 bits; the planner turns 32-bit documents away
    // before it gets here.
    const std::size_t sample = depth == BitDepth::u8 ? 1 : 2;
    PixelBuffer rgb(converted.width(), converted.height(), PixelFormat{ColorMode::rgb, depth, 3});
    const std::uint8_t* in = converted.data().data();
    std::uint8_t* out = rgb.data().data();
    const std::size_t count =
        static_cast<std::size_t>(converted.width()) * static_cast<std::size_t>(converted.height());
    for (std::size_t i = 0; i < count; ++i) {
        // Copies the first three samples of a pixel and skips the rest. For 8-bit RGBA, pixel 2 is
        // read from byte 8 and written to byte 6.
        std::memcpy(out + i * 3 * sample, in + i * channels * sample, 3 * sample);
    }
    return detail::rgb_to_native_color_space(rgb, kModeCmyk, plan.separation_profile, plan.intent,
                                             plan.black_point_compensation);
}

LayeredSaveColorMode DocumentIo::layered_save_color_mode(const Document& document, WriteOptions options) {
    // The prepared document is the one to plan for, since its layers may be judged differently
    // from those passed in.
    if (const std::optional<Document> prepared = prepare_compound_vector_psd(document)) {
        return layered_save_color_mode(*prepared, std::move(options));
    }
    const LayeredSaveColorPlan plan = layered_save_color_plan(document, options);
    switch (plan.kind) {
    case LayeredSaveColorKind::native:
        // A native plan is made after the native space has been read through this pointer, so it
        // is not null here.
        return LayeredSaveColorMode{document.metadata().native_color_space->mode, nullptr};
    case LayeredSaveColorKind::cmyk_proof:
        return LayeredSaveColorMode{kModeCmyk, nullptr};
    default:
        return LayeredSaveColorMode{kModeRgb, plan.rgb_reason};
    }
}

bool DocumentIo::layered_save_keeps_source_color_mode(const Document& document, WriteOptions options) {
    // This is also true for a CMYK proof, so an RGB document with a CMYK working space can answer
    // true.
    return layered_save_color_mode(document, std::move(options)).color_mode != kModeRgb;
}

}  // namespace velmor::psd
