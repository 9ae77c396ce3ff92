// The inference seam of this build: cancellation tokens, out-of-memory
// recognition, the model folders and the High Quality switch, and the
// answers of every availability query and entry point without a runtime.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "ai/inference.h"

namespace velmor::ai {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this process's own, removed at the end.
class ScratchFolder {
public:
    // The name and the process id both go into the path, so "shipped" and "downloaded" can exist
    // side by side in one test and parallel runs of the program do not share a folder.
    explicit ScratchFolder(const char* name)
        : path_(fs::temp_directory_path() /
                (std::string("velmor-ai-") + name + "-" + std::to_string(::getpid()))) {
        // Process ids come round again. Files left by an earlier process that died before its
        // destructor would otherwise count as present here.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload with an error code reports a failed delete through its argument; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }
    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // holds its one byte when the call returns.
    void touch(const char* name) const { std::ofstream(path_ / name) << "x"; }

private:
    fs::path path_;
};

// Leaves the process-wide folders and switch as it found them.
struct ModelFolders : testing::Test {
    // Runs after the test body's own folders are gone, also when an assertion fails. It writes
    // fixed values, empty folders and the switch on, not values saved at the start.
    ~ModelFolders() override {
        set_model_directory({});
        set_downloaded_model_directory({});
        set_high_quality_model_enabled(true);
    }
};

TEST(InferenceCancel, ARequestReachesTheHookAttachedLastAndNoneAfterDetach) {
    struct Step {
        const char* what;
        // Gets a fresh token and the two counters by reference. A step that uses one hook leaves
        // the second counter at 0.
        std::function<void(InferenceCancel&, int&, int&)> run;
        int first_calls;
        int second_calls;
    };
    // The inner lambda captures the caller's counter itself, not the parameter, so the hook still
    // works after this factory has returned.
    const auto hook = [](int& calls) { return [&calls] { ++calls; }; };
    const Step steps[] = {
        {"request, then attach: once at the attach",
         [&](InferenceCancel& c, int& a, int&) {
             // The token remembers a request made before any hook exists, and attach then calls
             // the hook at once. Without that, work that starts just after a cancel would run to
             // its end.
             c.request();
             c.attach(hook(a));
         },
         1, 0},
        {"a second request calls it again",
         [&](InferenceCancel& c, int& a, int&) {
             c.request();
             c.attach(hook(a));
             // The hook stays attached after it has run: one call from the attach and one from
             // this request make 2.
             c.request();
         },
         2, 0},
        {"only the last hook runs",
         [&](InferenceCancel& c, int& a, int& b) {
             c.attach(hook(a));
             // The second attach replaces the first hook, so the counts are 0 and 1, not 1 and 1.
             c.attach(hook(b));
             c.request();
         },
         0, 1},
        {"after detach a request calls nothing",
         [&](InferenceCancel& c, int& a, int&) {
             c.attach(hook(a));
             c.detach();
             c.request();
         },
         0, 0},
        {"an empty hook on a requested token",
         [&](InferenceCancel& c, int&, int&) {
             c.request();
             // Calling an empty std::function throws std::bad_function_call, so both the attach
             // and the later request have to test for one.
             c.attach({});
             c.request();
         },
         0, 0},
    };
    for (const Step& step : steps) {
        InferenceCancel cancel;
        int first = 0;
        int second = 0;
        EXPECT_FALSE(cancel.requested());
        step.run(cancel, first, second);
        EXPECT_EQ(first, step.first_calls) << step.what;
        EXPECT_EQ(second, step.second_calls) << step.what;
    }
}

TEST(InferenceCancel, AHookMayTakeTheTokenAgainAndAnotherThreadMayRequest) {
    auto cancel = std::make_shared<InferenceCancel>();
    int calls = 0;
    // The hook runs outside the token's lock: attaching from inside it must not deadlock.
    cancel->attach([&] {
        // Counts before detaching. The hook removes itself here, which is why the second request
        // further down leaves the count at 1.
        ++calls;
        cancel->detach();
    });
    std::thread other([cancel] { cancel->request(); });
    // The join orders the other thread's increment before the reads below; that is what lets calls
    // be a plain int.
    other.join();
    EXPECT_TRUE(cancel->requested());
    EXPECT_EQ(calls, 1);
    cancel->request();
    EXPECT_EQ(calls, 1);
}

TEST(OutOfMemory, TypesAndRuntimeMessages) {
    EXPECT_TRUE(is_out_of_memory(std::bad_alloc()));
    EXPECT_TRUE(is_out_of_memory(std::bad_array_new_length()));
    EXPECT_TRUE(is_out_of_memory(InferenceOutOfMemory()));
    EXPECT_FALSE(is_out_of_memory(InferenceCancelled()));
    // The type decides here, not the text: a runtime_error that says "out of memory" does not
    // count. Texts are judged by is_out_of_memory_message alone.
    EXPECT_FALSE(is_out_of_memory(std::runtime_error("out of memory")));
    EXPECT_STREQ(InferenceOutOfMemory().what(), "automatic selection ran out of memory");
    EXPECT_STREQ(InferenceCancelled().what(), "automatic selection was cancelled");

    struct Case {
        const char* text;
        bool out_of_memory;
    };
    // Case is ignored, but the phrase has to be complete. "bad alloc" with a space is neither
    // "bad_alloc" nor "bad allocation", the word "allocation" alone is not enough, and a line
    // break does not stand in for the space in "out of memory".
    const Case cases[] = {
        {"onnxruntime: Failed to allocate memory for requested buffer of size 4194304", true},
        {"CUDA OUT OF MEMORY", true},
        {"exception: std::bad_alloc", true},
        {"Bad Allocation", true},
        {"", false},
        {"bad alloc", false},
        {"the allocation of the arena grew", false},
        {"out of\nmemory", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_out_of_memory_message(c.text), c.out_of_memory) << c.text;
    }
}

// The steps build on each other: each adds or removes one file and asks again, so their order
// matters. Nothing is reloaded in between, which shows that the folders are looked at on every
// call.
TEST_F(ModelFolders, TheDownloadedHighQualityFilesWinAndTheSwitchChoosesTheModel) {
    const ScratchFolder shipped("shipped");
    const ScratchFolder downloaded("downloaded");
    set_model_directory(shipped.path());
    set_downloaded_model_directory(downloaded.path());
    EXPECT_EQ(model_directory(), shipped.path());
    EXPECT_EQ(downloaded_model_directory(), downloaded.path());

    // Neither folder holds it: the shipped path, untested.
    EXPECT_EQ(high_quality_model_path(kHighQualityEncoderFile), shipped.path() / kHighQualityEncoderFile);
    EXPECT_FALSE(high_quality_model_available());
    shipped.touch(kHighQualityEncoderFile);
    // The same path as before the file existed, so a caller cannot tell from the path alone
    // whether the file is there.
    EXPECT_EQ(high_quality_model_path(kHighQualityEncoderFile), shipped.path() / kHighQualityEncoderFile);
    downloaded.touch(kHighQualityEncoderFile);
    EXPECT_EQ(high_quality_model_path(kHighQualityEncoderFile), downloaded.path() / kHighQualityEncoderFile);
    // The decoder is missing.
    EXPECT_FALSE(high_quality_model_available());
    // The switch is on at this point; the standard model is chosen because only one file of the
    // pair was found.
    EXPECT_EQ(active_sam_model(), SamModel::standard);

    // A plain test for existence would accept this folder and report the pair as complete.
    fs::create_directory(shipped.path() / kHighQualityDecoderFile);  // a folder is no model file
    EXPECT_FALSE(high_quality_model_available());
    downloaded.touch(kHighQualityDecoderFile);
    EXPECT_TRUE(high_quality_model_available());
    EXPECT_EQ(active_sam_model(), SamModel::high_quality);
    // Both files are still in place, so the change to the standard model comes from the switch
    // alone.
    set_high_quality_model_enabled(false);
    EXPECT_FALSE(high_quality_model_enabled());
    EXPECT_EQ(active_sam_model(), SamModel::standard);
    set_high_quality_model_enabled(true);
    // Deleting a file falls back at the next call.
    fs::remove(downloaded.path() / kHighQualityDecoderFile);
    // With the download gone the lookup returns to the shipped path, where a folder has the
    // decoder's name, so the pair is incomplete again.
    EXPECT_EQ(active_sam_model(), SamModel::standard);

    set_model_directory({});
    set_downloaded_model_directory({});
    // Joining an empty folder with a file name gives the bare name, a relative path.
    EXPECT_EQ(high_quality_model_path(kHighQualityDecoderFile), fs::path(kHighQualityDecoderFile));
}

TEST(InferenceEntryPoints, WithoutARuntimeEveryFeatureSaysWhy) {
    const std::string selection = "this build of Velmor does not include automatic selection";
    const std::string watermarks = "this build of Velmor cannot run the watermark models";
    const std::string text = "this build of Velmor cannot run the text recognition models";
    EXPECT_FALSE(segmentation_available());
    EXPECT_FALSE(subject_selection_available());
    EXPECT_FALSE(trustmark_runtime_available());
    EXPECT_FALSE(trustmark_models_available());
    EXPECT_FALSE(ocr_models_supported());
    EXPECT_EQ(segmentation_unavailable_reason(), selection);
    EXPECT_EQ(trustmark_unavailable_reason(), watermarks);
    EXPECT_EQ(ocr_runtime_unavailable_reason(), text);
    // -1 lies outside the 0 to 1000 of a permille figure, so it cannot be mistaken for progress.
    EXPECT_EQ(model_download_permille(), -1);
    EXPECT_TRUE(ocr_model_path("ppocr_v6_small_det.onnx").empty());

    // The region {-2, -5, 10, 10} used below overlaps this 8 by 8 image in 8 by 5 pixels. It
    // therefore passes the crop check and reaches the missing runtime.
    const PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    const SamEmbedding embedding;
    struct Call {
        const char* name;
        std::function<void()> run;
        std::string message;
    };
    const Call calls[] = {
        {"encode_frame", [&] { (void)encode_frame(pixels, nullptr); }, selection},
        {"sam_encode", [&] { (void)sam_encode(pixels, nullptr); }, selection},
        {"sam_encode_region", [&] { (void)sam_encode_region(pixels, Rect{-2, -5, 10, 10}, nullptr); }, selection},
        {"decode_prompt", [&] { (void)decode_prompt(embedding, SamDecoderPrompt{}); }, selection},
        {"sam_select_point", [&] { (void)sam_select_point(embedding, 1.0, 1.0); }, selection},
        {"sam_select_box", [&] { (void)sam_select_box(embedding, Rect{0, 0, 2, 2}); }, selection},
        // Before looking at its arguments.
        {"subject_matte", [&] { (void)subject_matte(PixelBuffer(), nullptr); }, selection},
        {"trustmark_decode_logits", [&] { (void)trustmark_decode_logits(TrustMarkVariant::p, {}, nullptr); },
         watermarks},
        {"trustmark_encode_q", [&] { (void)trustmark_encode_q({}, {}, nullptr); }, watermarks},
        {"run_ocr_model", [&] { (void)run_ocr_model("ppocr_v6_small_det.onnx", {}, {1, 3, 32, 32}); }, text},
    };
    // Only runtime_error is caught. An invalid_argument is a logic_error, so an entry point that
    // complained about its arguments first would escape the handler and fail the test.
    for (const Call& call : calls) {
        try {
            call.run();
            ADD_FAILURE() << call.name << " did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), call.message) << call.name;
        }
    }
    // The crop is checked before the encoder is asked.
    try {
        (void)sam_encode_region(pixels, Rect{9, 0, 4, 4}, nullptr);
        // Reached only when nothing was thrown. The region covers x from 9 to 13 and the image
        // ends at 8, so no pixel is left to encode.
        ADD_FAILURE() << "a region right of the image";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "automatic selection: the region is outside the image");
    }
    // Nothing was ever loaded here; the releases have to return without throwing all the same.
    release_models();
    release_subject_model();
    release_high_quality_model();
    release_trustmark_models();
    release_ocr_models();
}

// A scripted runtime: the whole frame selected.
class WholeFrame : public SegmentationService {
public:
    // The embedding goes back with its default transform. The origin, width and scale the test
    // reads later are filled in by the functions that call this one.
    std::shared_ptr<SamEmbedding> encode_frame(const PixelBuffer& rgba, InferenceCancel* /*cancel*/) override {
        // The width of the buffer that arrives shows whether the caller cropped the image first.
        frame_width = rgba.width();
        return std::make_shared<SamEmbedding>();
    }
    AiMask decode_prompt(const SamEmbedding& embedding, const SamDecoderPrompt& prompt) override {
        last = prompt;
        AiMask mask;
        // Bounds start at 0,0, in the frame's own pixels; moving them into the document is left to
        // the selection functions under test.
        mask.bounds = Rect{0, 0, embedding.transform.width, embedding.transform.height};
        mask.pixels = PixelBuffer(mask.bounds.width, mask.bounds.height, PixelFormat::gray8());
        mask.pixels.clear(255);
        return mask;
    }
    int frame_width = 0;
    SamDecoderPrompt last;
};

TEST(InferenceSelection, ARegionIsEncodedAsACropAndItsMasksComeBackInDocumentPixels) {
    auto runtime = std::make_shared<WholeFrame>();
    (void)install_segmentation_service_for_testing(runtime);
    const PixelBuffer pixels(100, 80, PixelFormat::rgba8());
    struct Case {
        Rect region;
        int origin_x;
        int origin_y;
        int frame_width;
    };
    // Regions are cut to the 100 by 80 image. The first spans x from -20 to 20, which leaves 0 to
    // 20, so 20 wide; the second starts at 30 and stops at the edge, so 100 - 30 = 70. The third
    // lies inside and stays 20.
    const Case cases[] = {
        {{-20, -5, 40, 30}, 0, 0, 20},
        {{30, 40, 500, 500}, 30, 40, 70},
        {{10, 10, 20, 20}, 10, 10, 20},
    };
    for (const Case& c : cases) {
        const auto embedding = sam_encode_region(pixels, c.region, nullptr);
        EXPECT_EQ(embedding->transform.origin_x, c.origin_x);
        EXPECT_EQ(embedding->transform.origin_y, c.origin_y);
        EXPECT_EQ(runtime->frame_width, c.frame_width);
        EXPECT_EQ(embedding->transform.width, c.frame_width);
        // The whole frame, moved into the document, cut to the box.
        const AiMask box = sam_select_box(*embedding, Rect{c.origin_x + 2, c.origin_y + 3, 5, 4});
        EXPECT_EQ(box.bounds, (Rect{c.origin_x + 2, c.origin_y + 3, 5, 4}));
        // The prompt's first value is the box's left edge in encoder units: the document x less
        // the crop's origin leaves 2, which is then scaled.
        EXPECT_EQ(runtime->last.points[0], static_cast<float>(2 * embedding->transform.scale));
        const AiMask point = sam_select_point(*embedding, c.origin_x + 1.5, c.origin_y + 1.5);
        // A point's mask is not cut to a box, so it begins at the crop's own corner.
        EXPECT_EQ(point.bounds.x, c.origin_x);
        EXPECT_EQ(point.bounds.y, c.origin_y);
        EXPECT_TRUE(runtime->last.point_prompt);
    }
    const auto whole = sam_encode(pixels, nullptr);
    EXPECT_EQ(whole->transform.width, 100);
    // 10.24 times 100 is 1024, so the longer side sets the scale; the height of 80 would have
    // given 12.8.
    EXPECT_DOUBLE_EQ(whole->transform.scale, 10.24);
    (void)install_segmentation_service_for_testing(nullptr);
    // The service is shared by the whole process. Left installed, it would break the test that
    // expects no runtime, should that run later.
    EXPECT_FALSE(segmentation_available());
}

}  // namespace
}  // namespace velmor::ai
