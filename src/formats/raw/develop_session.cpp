/*
 * Develops a raw file held in memory into 8-bit RGB with LibRaw. Construction opens the buffer and
 * gathers the file's facts; the sensor data is unpacked only by the first develop. A develop
 * normalizes its settings, takes 16-bit pixels either from the decoder or from the cached draft,
 * and sends them through the tone stage. While the decoder runs, Impl::run leads LibRaw's progress
 * callback to the current develop's state, which carries progress, cancellation and exceptions.
 * Two flags remember whether the next decoder run must unpack or reopen the file first.
 */
#include "formats/raw/camera_raw.h"
#include "formats/raw/camera_raw_p.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::raw {
namespace {

constexpr const char* kCompressionRemark =
    " (lossy- and deflate-compressed DNG variants and a few newest proprietary compressions are not supported)";
constexpr int kDraftLongSide = 1280;
constexpr std::uint64_t kMaxProcessedPixels = std::uint64_t{1} << 36;

[[noreturn]] void throw_libraw_error(int code, const char* stage) {
    throw std::runtime_error(detail::libraw_error_message(code, stage));
}

// The image comes from dcraw_make_mem_image, so it must be freed by LibRaw's own function and not
// by delete. Shared ownership lets the draft cache and a running develop hold the same pixels.
struct ProcessedImageRelease {
    void operator()(libraw_processed_image_t* image) const noexcept { LibRaw::dcraw_clear_mem(image); }
};

using ProcessedImage = std::shared_ptr<libraw_processed_image_t>;

// The metadata fields are fixed-size arrays, so the length search stops at the capacity even if no
// terminating null is found.
std::string bounded_text(const char* text, std::size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

CameraMatrix camera_matrix_of(const LibRaw& raw) noexcept {
    CameraMatrix matrix{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            matrix[row][col] = raw.imgdata.color.cam_xyz[row][col];
        }
    }
    return matrix;
}

// {c0/c1, 1, c2/c1, c3/c1 or 1} when the first three are positive.
std::optional<ChannelMultipliers> green_based(const float (&values)[4]) noexcept {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // For example {2048, 1024, 1536, 0} passes and becomes {2, 1, 1.5, 1}.
    if (!(values[0] > 0.0f) || !(values[1] > 0.0f) || !(values[2] > 0.0f)) {
        return std::nullopt;
    }
    const double green = values[1];
    return ChannelMultipliers{values[0] / green, 1.0, values[2] / green, values[3] > 0.0f ? values[3] / green : 1.0};
}

int libraw_highlight_mode(HighlightRecovery mode) noexcept {
    switch (mode) {
    case HighlightRecovery::clip: return 0;
    case HighlightRecovery::unclip: return 1;
    case HighlightRecovery::blend: return 2;
    case HighlightRecovery::rebuild: return 5;
    }
    // Reached only by a value outside the enumerators, which is treated as clip.
    return 0;
}

// LibRaw's codes are not consecutive, so the enumerators are mapped one by one and not cast. A
// value outside them falls back to AHD.
int libraw_quality(DemosaicMethod method) noexcept {
    switch (method) {
    case DemosaicMethod::linear: return 0;
    case DemosaicMethod::vng: return 1;
    case DemosaicMethod::ppg: return 2;
    case DemosaicMethod::ahd: return 3;
    case DemosaicMethod::dcb: return 4;
    case DemosaicMethod::dht: return 11;
    case DemosaicMethod::aahd: return 12;
    }
    return 3;
}

struct ProgressRange {
    int low;
    int high;
};

// Gives each decoder stage its share of the 0 to 94 percent that precede the tone stage. Stages
// without a case share 15 to 20; when one of them comes late, Run::report drops its lower number,
// so the caller never sees progress go back.
ProgressRange progress_range(int stage) noexcept {
    switch (stage) {
    case LIBRAW_PROGRESS_OPEN:
    case LIBRAW_PROGRESS_IDENTIFY: return {0, 3};
    case LIBRAW_PROGRESS_LOAD_RAW: return {3, 15};
    case LIBRAW_PROGRESS_SCALE_COLORS: return {20, 45};
    case LIBRAW_PROGRESS_PRE_INTERPOLATE: return {45, 50};
    case LIBRAW_PROGRESS_INTERPOLATE: return {50, 80};
    case LIBRAW_PROGRESS_MIX_GREEN:
    case LIBRAW_PROGRESS_MEDIAN_FILTER: return {80, 87};
    case LIBRAW_PROGRESS_HIGHLIGHTS: return {87, 90};
    case LIBRAW_PROGRESS_CONVERT_RGB: return {90, 93};
    case LIBRAW_PROGRESS_STRETCH: return {93, 94};
    default: return {15, 20};
    }
}

// The file's mosaic is one red, two greens and one blue in a 2 × 2 cell,
// repeated over every 8 × 8 block that LibRaw describes.
bool is_regular_bayer(LibRaw& raw) {
    const libraw_iparams_t& idata = raw.imgdata.idata;
    // X-Trans sensors, whose filters value is 9, and files without a mosaic, whose value is 0,
    // both fall below the limit.
    if (idata.is_foveon || idata.filters < 1001 || idata.colors != 3) {
        return false;
    }
    const auto color_at = [&raw](int row, int col) {
        const int color = raw.fcol(row, col);
        // LibRaw may number the second green of a cell 3; folding it into 1 lets an RGGB cell
        // count as one 0, two 1s and one 2.
        return color == 3 ? 1 : color;
    };
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (color_at(row, col) != color_at(row % 2, col % 2)) {
                return false;
            }
        }
    }
    int counts[4] = {0, 0, 0, 0};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const int color = color_at(row, col);
            // The check must come before the increment, since the colour is used as an index into
            // counts.
            if (color < 0 || color > 3) {
                return false;
            }
            ++counts[color];
        }
    }
    return counts[0] == 1 && counts[1] == 2 && counts[2] == 1;
}

// LibRaw's own report of a data error goes to standard error; the failure
// reaches the caller as an exception instead.
void ignore_data_error(void*, const char*, int) {}

}  // namespace

namespace detail {

std::string libraw_error_message(int code, std::string_view stage) {
    std::string text = "Camera raw ";
    text += stage;
    text += " failed: ";
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED: text += "this is not a supported camera raw file"; break;
    case LIBRAW_UNSUFFICIENT_MEMORY: text += "not enough memory to decode the sensor data"; break;
    case LIBRAW_DATA_ERROR:
    case LIBRAW_IO_ERROR: text += "the file appears damaged or truncated"; break;
    case LIBRAW_TOO_BIG: text += "the sensor data is larger than the decoder supports"; break;
    default: text += libraw_strerror(code); break;
    }
    // The thumbnail code has no case above, so its message is LibRaw's own text followed by the
    // remark.
    if (code == LIBRAW_FILE_UNSUPPORTED || code == LIBRAW_UNSUPPORTED_THUMBNAIL) {
        text += kCompressionRemark;
    }
    return text;
}

}  // namespace detail

struct DevelopSession::Impl {
    // What the progress handler needs while one develop runs.
    struct Run {
        // Points to the caller's options, so a Run must not outlive the develop call that made it.
        const DevelopOptions* options = nullptr;
        bool draft = false;
        bool sensor_reduced = false;
        // Starts below 0 so that the first report of 0 percent gets through.
        int last_report = -1;
        std::exception_ptr failure;  // thrown by a callback inside LibRaw

        // Passes on only values above the last one, which keeps progress rising although decoder
        // stages may repeat or overlap. An exception from the callback leaves through here: inside
        // LibRaw the progress handler catches it, elsewhere it goes straight to the caller.
        void report(int percent) {
            if (percent <= last_report) {
                return;
            }
            last_report = percent;
            if (options->progress) {
                options->progress(percent);
            }
        }
        // The function is tested first because calling an empty std::function throws.
        [[nodiscard]] bool is_cancelled() const { return options->cancelled && options->cancelled(); }
    };

    std::shared_ptr<const std::vector<std::uint8_t>> file;  // shared with other sessions, never written
    // LibRaw reads from the buffer in `file` without copying it. Being declared after `file`, the
    // decoder is destroyed before the session gives up its share of the buffer.
    std::unique_ptr<LibRaw> raw;
    // The decoder parameters as they were before the first open, put back whenever the file is
    // reopened.
    libraw_output_params_t initial_params{};
    RawFileInfo info;
    // Starts true because the constructor opens the file without unpacking it. It goes false after
    // a successful unpack, so later develops reuse the sensor data, and true again when a decoder
    // run fails.
    bool needs_unpack = true;
    // Read only when needs_unpack is set: false means that the file is freshly opened, true that
    // LibRaw must be recycled first.
    bool needs_reopen = false;
    // Normalized settings of the cached draft with those that don't affect its decoder output set
    // to fixed values. Key, header and image are replaced together.
    std::optional<DevelopParams> draft_key;
    DevelopedImage draft_header;  // without pixels
    ProcessedImage draft_image;
    // Set only while the decoder branch of develop runs; it points to a local variable there, so
    // it must be cleared before that branch is left.
    Run* run = nullptr;

    explicit Impl(std::shared_ptr<const std::vector<std::uint8_t>> file_bytes) : file(std::move(file_bytes)) {
        if (!file || file->empty()) {
            throw std::runtime_error("Camera raw open failed: the file is empty");
        }
        raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        raw->set_dataerror_handler(&ignore_data_error, nullptr);
        initial_params = raw->imgdata.params;
        const int code = open_buffer();
        if (code != LIBRAW_SUCCESS) {
            throw_libraw_error(code, "open");
        }
        gather_info();
    }

    // LibRaw's open_buffer takes a writable pointer but only reads the buffer.
    int open_buffer() { return raw->open_buffer(const_cast<std::uint8_t*>(file->data()), file->size()); }

    // Needs an opened file but no unpacked sensor data. It runs once, during construction, so the
    // facts stay the same through later reopens and develops.
    void gather_info() {
        const libraw_data_t& data = raw->imgdata;
        const std::string normalized_make = bounded_text(data.idata.normalized_make, sizeof data.idata.normalized_make);
        const std::string normalized_model =
            bounded_text(data.idata.normalized_model, sizeof data.idata.normalized_model);
        info.make = normalized_make.empty() ? bounded_text(data.idata.make, sizeof data.idata.make) : normalized_make;
        info.model =
            normalized_model.empty() ? bounded_text(data.idata.model, sizeof data.idata.model) : normalized_model;
        info.lens = bounded_text(data.lens.Lens, sizeof data.lens.Lens);
        info.iso = data.other.iso_speed;
        info.shutter = data.other.shutter;
        info.aperture = data.other.aperture;
        info.focal_length = data.other.focal_len;
        info.timestamp = static_cast<std::int64_t>(data.other.timestamp);
        info.flip = data.sizes.flip;
        // These codes are quarter turns: a 6000 × 4000 sensor with flip 6 is reported as 4000 ×
        // 6000.
        const bool swapped = info.flip == 5 || info.flip == 6;
        info.width = swapped ? data.sizes.height : data.sizes.width;
        info.height = swapped ? data.sizes.width : data.sizes.height;
        info.xtrans = data.idata.filters == 9;
        info.foveon = data.idata.is_foveon != 0;
        info.regular_bayer = is_regular_bayer(*raw);
        if (const std::optional<ChannelMultipliers> camera = green_based(data.color.cam_mul)) {
            info.as_shot = white_balance_for_multipliers(*camera, camera_matrix_of(*raw));
        }
        // A missing, unreadable or non-JPEG preview is no error; embedded_jpeg just stays empty.
        // The bytes are copied because LibRaw owns the thumbnail memory.
        if (raw->unpack_thumb() == LIBRAW_SUCCESS && raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
            raw->imgdata.thumbnail.thumb != nullptr && raw->imgdata.thumbnail.tlength > 0) {
            const auto* thumb = reinterpret_cast<const std::uint8_t*>(raw->imgdata.thumbnail.thumb);
            info.embedded_jpeg.assign(thumb, thumb + raw->imgdata.thumbnail.tlength);
        }
    }

    // Sets every field it controls on each call, since LibRaw keeps its parameters between
    // develops and a value from an earlier one would otherwise carry over. The output is 16-bit
    // sRGB with the sRGB curve; the tone stage later reduces it to 8 bits.
    void apply_params(const DevelopParams& params, DevelopQuality quality) {
        libraw_output_params_t& out = raw->imgdata.params;
        out.output_bps = 16;
        out.output_color = 1;
        out.gamm[0] = 1.0 / 2.4;
        out.gamm[1] = 12.92;
        out.user_flip = -1;
        out.use_auto_wb = 0;
        out.use_camera_wb = 0;
        // Clears the multipliers of an earlier custom white balance before the mode decides which
        // source is used.
        std::fill(std::begin(out.user_mul), std::end(out.user_mul), 0.0f);
        switch (params.white_balance_mode) {
        case WhiteBalanceMode::as_shot: out.use_camera_wb = 1; break;
        case WhiteBalanceMode::automatic: out.use_auto_wb = 1; break;
        case WhiteBalanceMode::custom: {
            const ChannelMultipliers mul = multipliers_for_white_balance(params.white_balance, camera_matrix_of(*raw));
            for (int c = 0; c < 4; ++c) {
                out.user_mul[c] = static_cast<float>(mul[c]);
            }
            break;
        }
        }
        // Exposure is given in stops and LibRaw wants a linear factor: +1 becomes 2.0 and -1
        // becomes 0.5. The clamp limits the effect to -2 to +3 stops, and a value within 0.001 of
        // zero turns the correction off.
        out.exp_correc = std::abs(params.exposure) > 0.001 ? 1 : 0;
        out.exp_shift = static_cast<float>(std::clamp(std::pow(2.0, params.exposure), 0.25, 8.0));
        out.exp_preser = 0.8f;
        out.highlight = libraw_highlight_mode(params.highlight_recovery);
        out.no_auto_bright = params.auto_brighten ? 0 : 1;
        out.bright = static_cast<float>(std::clamp(params.brightness, 0.25, 4.0));
        out.user_qual = libraw_quality(params.demosaic);
        if (quality == DevelopQuality::full) {
            const EffectiveNoiseReduction noise = effective_noise_reduction(params, info);
            out.threshold = static_cast<float>(noise.wavelet_threshold);
            out.fbdd_noiserd = std::clamp(noise.fbdd, 0, 2);
            out.med_passes = noise.color_passes;
        } else {
            out.threshold = 0.0f;
            out.fbdd_noiserd = 0;
            out.med_passes = 0;
        }
        // Only drafts use the decoder's half-size mode. The half_size setting of a full develop is
        // met afterwards, by averaging the fully decoded image in 2 × 2 blocks.
        out.half_size = quality == DevelopQuality::draft ? 1 : 0;
    }

    // Called by LibRaw at points within its stages; a nonzero result makes it stop with
    // LIBRAW_CANCELLED_BY_CALLBACK. Such a stop has two causes, a cancellation or an exception
    // kept in run->failure, and run_decoder tells them apart.
    static int progress_handler(void* data, LibRaw_progress stage, int iteration, int expected) {
        Impl& self = *static_cast<Impl*>(data);
        Run* run = self.run;
        if (run == nullptr) {
            return 0;
        }
        try {
            if (run->is_cancelled()) {
                return 1;
            }
            // The image is shrunk as colour scaling begins, so the stages from there on work on
            // fewer pixels. The sensor_reduced flag keeps a repeated callback from shrinking it
            // twice.
            if (run->draft && stage == LIBRAW_PROGRESS_SCALE_COLORS && iteration == 0 && !run->sensor_reduced) {
                run->sensor_reduced = true;
                if (!self.reduce_draft_sensor()) {
                    return 1;
                }
            }
            const ProgressRange range = progress_range(stage);
            // The last iteration is expected - 1, so that number of steps spans the range. With
            // the range 50 to 80 and expected = 4, iteration 1 reports 60 and iteration 3 reports
            // 80. Using at least one step avoids a division by zero.
            const int steps = expected < 3 ? 1 : expected - 1;
            run->report(range.low + std::min(std::max(iteration, 0), steps) * (range.high - range.low) / steps);
        } catch (...) {
            // Exceptions must not cross LibRaw; the develop rethrows it.
            run->failure = std::current_exception();
            return 1;
        }
        return 0;
    }

    // Averages LibRaw's half-size four-channel image in place down to at
    // most 1280 pixels on the longer side; false when cancelled.
    bool reduce_draft_sensor() {
        libraw_image_sizes_t& sizes = raw->imgdata.sizes;
        ushort(*image)[4] = raw->imgdata.image;
        const int width = sizes.iwidth;
        const int height = sizes.iheight;
        const int longer = std::max(width, height);
        // Images that are not regular Bayer keep their size here; develop averages them down after
        // decoding instead.
        if (!info.regular_bayer || longer <= kDraftLongSide || image == nullptr) {
            return true;
        }
        // Rounding the factor up keeps the result within the limit: 3000 × 2000 gives factor 3 and
        // a 1000 × 667 image, whose last row averages only the two source rows left.
        const int factor = detail::reduced_size(longer, kDraftLongSide);
        const int new_width = detail::reduced_size(width, factor);
        const int new_height = detail::reduced_size(height, factor);
        // Each new pixel lies at or before the first source pixel of its
        // block, so writing in row order never overwrites unread data.
        for (int ny = 0; ny < new_height; ++ny) {
            if (run->is_cancelled()) {
                return false;
            }
            const int y0 = ny * factor;
            const int y1 = std::min(height, y0 + factor);
            for (int nx = 0; nx < new_width; ++nx) {
                const int x0 = nx * factor;
                const int x1 = std::min(width, x0 + factor);
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        const ushort* px = image[static_cast<std::size_t>(y) * width + x];
                        for (int c = 0; c < 4; ++c) {
                            sum[c] += px[c];
                        }
                    }
                }
                // Blocks at the right and bottom edges may be smaller, so the divisor is the real
                // pixel count. It is at least 1, because the new size is rounded up only when
                // source pixels remain.
                const auto count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
                ushort* target = image[static_cast<std::size_t>(ny) * new_width + nx];
                for (int c = 0; c < 4; ++c) {
                    // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels
                    // gives 3.
                    target[c] = static_cast<ushort>((sum[c] + count / 2) / count);
                }
            }
        }
        // The decoder's later stages take the image size from these fields, so they must match the
        // packed rows just written. The nominal size is kept at twice the half-size image.
        sizes.iwidth = static_cast<ushort>(new_width);
        sizes.iheight = static_cast<ushort>(new_height);
        sizes.width = static_cast<ushort>(new_width * 2);
        sizes.height = static_cast<ushort>(new_height * 2);
        return true;
    }

    // Steps that talk to LibRaw; a failure here makes the next develop
    // reopen and unpack the file.
    void run_decoder(const DevelopParams& params, DevelopQuality quality, Run& current) {
        int code = LIBRAW_SUCCESS;
        const char* stage = "develop";
        if (needs_unpack) {
            if (needs_reopen) {
                raw->recycle();
                // Puts back the original parameters so that reopening doesn't start with the
                // settings of the failed develop. The handler is registered again as well, which
                // keeps opening and unpacking cancellable.
                raw->imgdata.params = initial_params;
                raw->set_progress_handler(&Impl::progress_handler, this);
                stage = "open";
                code = open_buffer();
            }
            if (code == LIBRAW_SUCCESS) {
                stage = "decode";
                code = raw->unpack();
            }
            if (code == LIBRAW_SUCCESS) {
                needs_unpack = false;
                needs_reopen = false;
            }
        }
        if (code == LIBRAW_SUCCESS) {
            // Must follow the reopening above, which resets the parameters, and needs an open file
            // because a custom white balance uses its camera matrix.
            apply_params(params, quality);
            stage = "develop";
            code = raw->dcraw_process();
        }
        if (code != LIBRAW_SUCCESS || current.failure) {
            needs_unpack = true;
            needs_reopen = true;
            // An exception from a callback goes first: LibRaw reports it as a plain cancellation,
            // and checking the code first would hide the real cause.
            if (current.failure) {
                std::rethrow_exception(current.failure);
            }
            if (code == LIBRAW_CANCELLED_BY_CALLBACK) {
                throw DevelopCancelled();
            }
            throw_libraw_error(code, stage);
        }
    }

    DevelopedImage develop(const DevelopParams& requested, const DevelopOptions& options) {
        if (requested.processing_version < 1 || requested.processing_version > 3) {
            throw std::invalid_argument("Unsupported RAW processing version");
        }
        Run current;
        current.options = &options;
        current.draft = options.quality == DevelopQuality::draft;
        // Checked before any progress is reported or the decoder is touched, so a develop
        // cancelled in advance leaves the session's state as it was.
        if (current.is_cancelled()) {
            throw DevelopCancelled();
        }
        current.report(0);

        const DevelopParams params = normalize_develop_params(requested);
        // Settings that don't change a draft's decoder output are set to fixed values, so they
        // can't cause a mismatch. A new contrast therefore reuses the draft, while a new exposure
        // or white balance decodes again. A setting that starts to affect draft decoding must no
        // longer be overwritten here.
        DevelopParams key = params;
        key.processing_version = 3;
        key.profile = RenderingProfile::neutral;
        key.contrast = key.highlights = key.shadows = key.saturation = key.vibrance = 0.0;
        key.demosaic = DemosaicMethod::ahd;
        key.noise_reduction = NoiseReductionMode::off;
        key.wavelet_denoise = 0;
        key.fbdd = FbddLevel::off;
        key.color_denoise_passes = 0;
        key.half_size = false;

        DevelopedImage header;
        ProcessedImage processed;
        if (current.draft && draft_image && draft_key && *draft_key == key) {
            // The cached header still describes the decoder output; only the version and profile
            // can differ under an equal key and need refreshing. The sizes are set again further
            // down.
            header = draft_header;
            header.processing_version = params.processing_version;
            header.profile = params.profile;
            header.reused = true;
            processed = draft_image;
        } else {
            run = &current;
            raw->set_progress_handler(&Impl::progress_handler, this);
            // Clears the handler and the run pointer on every way out of this branch, exceptions
            // included, before `current` goes out of scope.
            struct HandlerReset {
                Impl& self;
                ~HandlerReset() {
                    self.raw->set_progress_handler(nullptr, nullptr);
                    self.run = nullptr;
                }
            } reset{*this};
            run_decoder(params, options.quality, current);

            current.report(94);
            int error = LIBRAW_SUCCESS;
            // Makes a separate copy of the decoder's result, so a cached draft stays valid when
            // LibRaw processes or recycles the file later.
            libraw_processed_image_t* made = raw->dcraw_make_mem_image(&error);
            if (made == nullptr) {
                throw_libraw_error(error, "develop");
            }
            // Ownership is taken before the format check, so the image is freed when that check
            // throws.
            processed = ProcessedImage(made, ProcessedImageRelease{});
            if (made->type != LIBRAW_IMAGE_BITMAP || made->bits != 16 || (made->colors != 1 && made->colors != 3)) {
                throw std::runtime_error("Camera raw develop failed: unexpected decoder output format");
            }
            header = make_header(params, options.quality, *made);
            if (current.draft) {
                // Stored before the tone stage runs: a draft cancelled while rendering still
                // leaves its decoder output for the next one.
                draft_key = key;
                draft_header = header;
                draft_image = processed;
            }
        }

        current.report(95);
        const libraw_processed_image_t& image = *processed;
        const int width = image.width;
        const int height = image.height;
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        // The tone stage reads width × height × colors samples of two bytes, so a shorter buffer
        // must be refused before the span is made. The pixel limit keeps the byte count far below
        // the 64-bit range.
        if (width < 0 || height < 0 || pixels > kMaxProcessedPixels ||
            image.data_size < pixels * static_cast<std::uint64_t>(image.colors) * 2) {
            throw std::runtime_error("Camera raw develop failed: decoder returned a short image");
        }

        const detail::ToneStage tone = detail::prepare_tone_stage(params, image.colors);
        int factor = 1;
        if (current.draft) {
            // Brings down drafts that were not reduced at the sensor stage: a longer side of 4000
            // gives factor 4, and one already within 1280 gives 1. The lower bound of 1 covers an
            // empty image, for which reduced_size returns 0.
            factor = std::max(1, detail::reduced_size(std::max(width, height), kDraftLongSide));
        } else if (params.half_size) {
            factor = 2;
        }
        header.width = detail::reduced_size(width, factor);
        header.height = detail::reduced_size(height, factor);
        if (current.draft) {
            // A draft can't measure the full size from its own pixels, so it is computed from the
            // file's displayed size, with the same rounding up that a half-size full develop uses.
            header.full_width = params.half_size ? detail::reduced_size(info.width, 2) : info.width;
            header.full_height = params.half_size ? detail::reduced_size(info.height, 2) : info.height;
        } else {
            header.full_width = header.width;
            header.full_height = header.height;
        }
        header.rgb = detail::render_tone_stage(
            std::span<const std::uint8_t>(image.data, static_cast<std::size_t>(pixels) * image.colors * 2), width,
            height, image.colors, factor, tone, [&current](int row, int rows) {
                if (current.is_cancelled()) {
                    throw DevelopCancelled();
                }
                // Rows advance progress from 95 to at most 98, leaving 100 for the finished image.
                current.report(95 + row * 4 / rows);
            });
        current.report(100);
        return header;
    }

    // Must run right after the decoder, while LibRaw still holds the multipliers and matrix of
    // this develop. Width and height are those of the decoder output until develop replaces them.
    DevelopedImage make_header(const DevelopParams& params, DevelopQuality quality,
                               const libraw_processed_image_t& image) const {
        DevelopedImage header;
        header.width = image.width;
        header.height = image.height;
        header.quality = quality;
        header.processing_version = params.processing_version;
        header.profile = params.profile;
        header.draft = quality == DevelopQuality::draft;
        // Drafts decode at half size without the chosen demosaic method, so none is reported for
        // them.
        if (info.regular_bayer && !header.draft) {
            header.demosaic = params.demosaic;
        }
        // The same function feeds apply_params, so the header shows what the decoder was given.
        // The values are then zeroed for drafts, while iso_known is kept.
        header.noise_reduction = effective_noise_reduction(params, info);
        if (header.draft) {
            header.noise_reduction.wavelet_threshold = 0;
            header.noise_reduction.fbdd = 0;
            header.noise_reduction.color_passes = 0;
        }
        if (!info.regular_bayer) {
            header.noise_reduction.fbdd = 0;
        }
        header.multipliers = green_based(raw->imgdata.color.pre_mul);
        if (header.multipliers) {
            header.white_balance = white_balance_for_multipliers(*header.multipliers, camera_matrix_of(*raw));
        }
        return header;
    }
};

DevelopSession::DevelopSession(std::vector<std::uint8_t> file_bytes)
    : DevelopSession(std::make_shared<const std::vector<std::uint8_t>>(std::move(file_bytes))) {}

DevelopSession::DevelopSession(std::shared_ptr<const std::vector<std::uint8_t>> file_bytes)
    : impl_(std::make_unique<Impl>(std::move(file_bytes))) {}

// Defaulted here, where Impl is complete, because std::unique_ptr needs the full type to delete
// it.
DevelopSession::~DevelopSession() = default;

// The reference stays valid as long as the session lives.
const RawFileInfo& DevelopSession::info() const noexcept {
    return impl_->info;
}

DevelopSession::DevelopedImage DevelopSession::develop(const DevelopParams& params, const DevelopOptions& options) {
    return impl_->develop(params, options);
}

}  // namespace velmor::raw
