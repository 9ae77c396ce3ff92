// selectSubject, selectBackground, objectSelect and removeBackground with
// scripted segmentation engines installed in the process, through the script
// host velmor-mcp runs: the engine's masks become the selection or the layer
// mask where they belong, combined, feathered and hardened as asked, in the
// run's one undo step; refusals and failed or cancelled engine runs change
// nothing.

#include "scripting/objects/script_objects_fixture.h"

#include <QRect>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ai/inference.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/selection/path_selection_coverage.h"

namespace velmor::ui::test {
namespace {

// What the scripted selection model gives at a document pixel for a box: a
// pattern that a mask put at the wrong place, or read from the wrong frame,
// does not reproduce.
std::uint8_t pattern(int x, int y) { return static_cast<std::uint8_t>(1 + (x * 7 + y * 3) % 254); }

// The subject of every image: 200 inside (10, 8, 30, 20), 100 on its rim.
const Rect kSubject{10, 8, 30, 20};

// The bounds are in document pixels while the buffer starts at its own (0, 0), so document pixel
// (10, 8) is buffer pixel (0, 0). The two levels lie on either side of half, which lets the tests
// with antialias off tell rim from inside.
ai::AiMask subject_matte() {
    ai::AiMask matte;
    matte.bounds = kSubject;
    matte.pixels = PixelBuffer(kSubject.width, kSubject.height, PixelFormat::gray8());
    for (int y = 0; y < kSubject.height; ++y) {
        for (int x = 0; x < kSubject.width; ++x) {
            const bool rim = x == 0 || y == 0 || x == kSubject.width - 1 || y == kSubject.height - 1;
            matte.pixels.row(y)[static_cast<std::size_t>(x)] = rim ? 100 : 200;
        }
    }
    return matte;
}

// Boxes answer the whole frame in `pattern` (the box then clips it); points
// a 9 × 5 block of 200 around the point. Records each encoded frame's size.
class ScriptedSegmentation : public ai::SegmentationService {
public:
    // The size is noted before a failure can be thrown, so failed runs are counted too. The
    // embedding is returned without a transform of its own; decode_prompt reads that transform, so
    // the caller has to fill it in between the two calls.
    std::shared_ptr<ai::SamEmbedding> encode_frame(const PixelBuffer& rgba, ai::InferenceCancel* /*cancel*/) override {
        frames.emplace_back(rgba.width(), rgba.height());
        if (fail_encode) {
            fail_encode();
        }
        return std::make_shared<ai::SamEmbedding>();
    }
    ai::AiMask decode_prompt(const ai::SamEmbedding& embedding, const ai::SamDecoderPrompt& prompt) override {
        if (fail_decode) {
            fail_decode();
        }
        const ai::SamTransform& frame = embedding.transform;
        ai::AiMask mask;
        if (prompt.point_prompt) {
            // Prompt points arrive in the model's scale, and dividing by it gives frame pixels.
            // The cast drops the fraction: 300.5 becomes 300, so the block spans x 296 to 304 and
            // y 198 to 202.
            const int x = static_cast<int>(prompt.points[0] / frame.scale);
            const int y = static_cast<int>(prompt.points[1] / frame.scale);
            mask.bounds = Rect{x - 4, y - 2, 9, 5};
            mask.pixels = PixelBuffer(9, 5, PixelFormat::gray8());
            mask.pixels.clear(200);
            return mask;
        }
        mask.bounds = Rect{0, 0, frame.width, frame.height};
        mask.pixels = PixelBuffer(frame.width, frame.height, PixelFormat::gray8());
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                // Adding the frame's origin makes the value depend on the document pixel even when
                // the frame is a crop. Values run from 1 to 254, so they differ from both
                // unselected 0 and fully selected 255.
                mask.pixels.row(y)[static_cast<std::size_t>(x)] = pattern(x + frame.origin_x, y + frame.origin_y);
            }
        }
        return mask;
    }

    std::vector<QSize> frames;
    // Both hooks are meant to throw, standing in for an engine that fails in that step. Left empty
    // they do nothing, and a test that sets one must clear it before it expects success again.
    std::function<void()> fail_encode;
    std::function<void()> fail_decode;
};

// The model folders and the model choice as they were before the window set
// them up: a base made before the window, so later tests of the process set
// them up again with their own environment.
struct ModelSetupBefore {
    ModelSetupBefore() = default;
    // Runs after the window's teardown, because a base listed first is constructed first and
    // destroyed last. The values it puts back were read by the member initialisers, before the
    // window existed.
    ~ModelSetupBefore() {
        ai::set_downloaded_model_directory(previous_downloaded_);
        ai::set_high_quality_model_enabled(previous_high_quality_);
    }
    // A copy would put the saved settings back a second time, possibly over newer ones, so copying
    // is ruled out.
    ModelSetupBefore(const ModelSetupBefore&) = delete;
    ModelSetupBefore& operator=(const ModelSetupBefore&) = delete;

private:
    std::filesystem::path previous_downloaded_ = ai::downloaded_model_directory();
    bool previous_high_quality_ = ai::high_quality_model_enabled();
};

// The order of the bases is part of the contract: ModelSetupBefore has to read the model settings
// before ScriptObjectsTest builds the window.
struct ScriptAutomaticSelection : ModelSetupBefore, ScriptObjectsTest {
    // Shared with the installed service, so a test can set the hooks and read the frames of the
    // very object the host calls.
    std::shared_ptr<ScriptedSegmentation> segmentation = std::make_shared<ScriptedSegmentation>();
    // What the subject model answers; the image it was given at (1, 1).
    std::function<ai::AiMask()> subject = [] { return subject_matte(); };
    // The four RGBA bytes of one pixel; a test clears them before a run so that an old value
    // cannot pass for a new one.
    std::vector<std::uint8_t> subject_saw;

    // Each install call returns the service that was there, which is kept for the destructor. The
    // saved members are declared last, so segmentation and subject are already built when the
    // initialisers use them.
    ScriptAutomaticSelection()
        : previous_segmentation_(ai::install_segmentation_service_for_testing(segmentation)),
          previous_subject_(ai::install_subject_matte_service_for_testing(subject_service())) {}
    // Puts the earlier services back. This must happen before the fixture is gone, since the
    // installed subject service holds a plain pointer to it.
    ~ScriptAutomaticSelection() override {
        (void)ai::install_segmentation_service_for_testing(std::move(previous_segmentation_));
        (void)ai::install_subject_matte_service_for_testing(std::move(previous_subject_));
    }
    // The installed service captures this, so a copy would share engines that write to the first
    // object.
    ScriptAutomaticSelection(const ScriptAutomaticSelection&) = delete;
    ScriptAutomaticSelection& operator=(const ScriptAutomaticSelection&) = delete;

    // A "Paper" layer (id 1, every byte 128) over the whole document, and
    // with `ink` an opaque blue "Ink" layer (id 2) over (0, 0, 8, 8) above it.
    std::int64_t add_paper(int width, int height, bool ink = false) {
        Document made(width, height, PixelFormat::rgba8());
        made.add_layer(filled_layer(1, "Paper", Rect{0, 0, width, height}, PixelFormat::rgba8(), 128));
        if (ink) {
            // Filled with 255 in all four channels; clearing red and green in the loop leaves
            // opaque blue (0, 0, 255, 255).
            Layer blue = filled_layer(2, "Ink", Rect{0, 0, 8, 8}, PixelFormat::rgba8(), 255);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    blue.pixels().row(y)[static_cast<std::size_t>(x * 4)] = 0;
                    blue.pixels().row(y)[static_cast<std::size_t>(x * 4 + 1)] = 0;
                }
            }
            made.add_layer(std::move(blue));
        }
        // Paper is made active even when Ink lies above it, so sampling a single layer for a
        // selection has a known source that differs from the composite.
        made.set_active_layer(1);
        return add_document(std::move(made));
    }

    ai::SubjectMatteService subject_service() {
        return [this](const PixelBuffer& rgba, ai::InferenceCancel* /*cancel*/) {
            // Row 1 and four bytes starting at byte 4 are the pixel (1, 1) in RGBA.
            const auto pixel = rgba.row(1).subspan(4, 4);
            subject_saw.assign(pixel.begin(), pixel.end());
            // Looks up subject at the time of the call, so a test can swap the model's answer
            // without installing the service again.
            return subject();
        };
    }

    // Puts the scripted engines back after a test has removed one. The returned services are
    // dropped on purpose: keeping them would overwrite the ones the destructor has to restore.
    void install_engines() {
        (void)ai::install_segmentation_service_for_testing(segmentation);
        (void)ai::install_subject_matte_service_for_testing(subject_service());
    }

    PixelBuffer selection(std::int64_t id) {
        const Document& shown = document(id);
        // Reads the whole document area, so rows and columns of the result are document pixels and
        // can be compared with the expected coordinates directly.
        return selection_mask_pixels(*session(id).canvas, QRect(0, 0, shown.width(), shown.height()));
    }

    // The layer mask's value at a document pixel; -1 without a mask.
    int mask_at(std::int64_t id, std::uint64_t layer_id, int x, int y) {
        // std::as_const picks the read-only lookup. The layer must exist, since the result is used
        // without a null check; a missing mask, on the other hand, is a normal answer.
        const std::optional<LayerMask>& mask = std::as_const(document(id)).find_layer(layer_id)->mask();
        if (!mask) {
            return -1;
        }
        const Rect& b = mask->bounds;
        // Outside its stored bounds a mask has one value throughout. The buffer must not be read
        // there, because its rows start at the bounds' corner.
        if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) {
            return mask->default_color;
        }
        return mask->pixels.row(y - b.y)[static_cast<std::size_t>(x - b.x)];
    }

private:
    std::shared_ptr<ai::SegmentationService> previous_segmentation_;
    ai::SubjectMatteService previous_subject_;
};

// Scripts find their layers by name: `named('Paper')`.
const QString kNamed = QStringLiteral(
    "function named(n) { return doc.layers.filter(function (x) { return x.name === n; })[0]; } ");

struct Expected {
    int x;
    int y;
    // An int and not a byte, so that -1 can mark the points where the value comes from pattern().
    int value;  // -1: the box pattern there
};

TEST_F(ScriptAutomaticSelection, ObjectSelectMakesTheEnginesMaskTheSelection) {
    struct Case {
        const char* options;
        QSize frame;  // what the encoder was given
        std::vector<Expected> expected;
    };
    // Most points sit on either side of an edge. For the box at (500, 400) of 10 × 10, (509, 409)
    // is the last pixel inside and (510, 405) the first outside. The box at (-20, -10) of 40 × 30
    // is cut to (0, 0, 20, 20), so (20, 5) is already out.
    const Case cases[] = {
        // A small box is encoded as a padded crop of its own.
        {"{rect: {x: 500, y: 400, width: 10, height: 10}}",
         {384, 384},
         {{500, 400, -1}, {509, 409, -1}, {504, 407, -1}, {499, 405, 0}, {510, 405, 0}, {505, 410, 0}}},
        {"{rect: {x: 100, y: 50, width: 800, height: 700}}",
         {1000, 800},
         {{100, 50, -1}, {899, 749, -1}, {99, 50, 0}, {900, 749, 0}, {500, 750, 0}}},
        // The box is cut to the canvas first.
        {"{rect: {x: -20, y: -10, width: 40, height: 30}}",
         {202, 202},
         {{0, 0, -1}, {19, 19, -1}, {20, 5, 0}, {5, 20, 0}}},
        {"{point: {x: 300.5, y: 200.25}}",
         {1000, 800},
         {{300, 200, 200}, {296, 198, 200}, {304, 202, 200}, {295, 200, 0}, {305, 200, 0}, {300, 203, 0}}},
        {"{point: {x: 300.5, y: 200.25}, antialias: false}", {1000, 800}, {{300, 200, 255}, {295, 200, 0}}},
        // The engine's block reaches past the corner: only its part inside is taken.
        {"{point: {x: 0.5, y: 0.5}}", {1000, 800}, {{0, 0, 200}, {4, 2, 200}, {5, 0, 0}, {0, 3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::int64_t id = add_paper(1000, 800);
        // One engine object serves every case, so sizes left from the case before would break the
        // count of one frame per run.
        segmentation->frames.clear();
        EXPECT_EQ(text(id, QStringLiteral("doc.selection.objectSelect(%1); return 'done';").arg(c.options)), "done");
        ASSERT_EQ(segmentation->frames.size(), 1u);
        EXPECT_EQ(segmentation->frames.front(), c.frame);
        const PixelBuffer selected = selection(id);
        for (const Expected& e : c.expected) {
            // Worked for (500, 400): 7 × 500 + 3 × 400 = 4700, the remainder by 254 is 128, plus 1
            // makes 129.
            const int want = e.value < 0 ? pattern(e.x, e.y) : e.value;
            EXPECT_EQ(selected.row(e.y)[static_cast<std::size_t>(e.x)], want) << e.x << ", " << e.y;
        }
        EXPECT_EQ(undo_steps(id), 1u);
    }
}

TEST_F(ScriptAutomaticSelection, TheMatteCombinesWithTheSelectionThereIsAndBackgroundIsItsComplement) {
    // A prior selection of the left strip x < 20 where the script says so.
    struct Case {
        const char* script;
        std::vector<Expected> expected;
    };
    // The points tell the regions apart: x 5 lies in the strip alone, (15, 15) in strip and
    // subject, (30, 15) in the subject alone, (50, 40) in neither. Subtracting gives 255 - 200 =
    // 55 where both meet. The background is the complement, so the inside becomes 55 and the rim
    // 255 - 100 = 155.
    const Case cases[] = {
        {"s.selectRect(0, 0, 20, 48); s.selectSubject({operation: 'replace'});",
         {{5, 5, 0}, {15, 15, 200}, {30, 15, 200}, {10, 8, 100}, {50, 40, 0}}},
        {"s.selectRect(0, 0, 20, 48); s.selectSubject({operation: 'add'});",
         {{5, 5, 255}, {15, 15, 255}, {30, 15, 200}, {50, 40, 0}}},
        {"s.selectRect(0, 0, 20, 48); s.selectSubject({operation: 'subtract'});",
         {{5, 5, 255}, {15, 15, 55}, {30, 15, 0}, {50, 40, 0}}},
        {"s.selectRect(0, 0, 20, 48); s.selectSubject({operation: 'intersect'});",
         {{5, 5, 0}, {15, 15, 200}, {10, 8, 100}, {30, 15, 0}}},
        // Without a selection every operation replaces.
        {"s.selectSubject({operation: 'subtract'});", {{5, 5, 0}, {15, 15, 200}, {30, 15, 200}}},
        {"s.selectRect(0, 0, 20, 48); s.objectSelect({rect: {x: 30, y: 0, width: 10, height: 10}, operation: 'add'});",
         {{5, 5, 255}, {30, 0, -1}, {39, 9, -1}, {25, 5, 0}, {40, 5, 0}}},
        {"s.selectRect(0, 0, 20, 48); s.objectSelect({rect: {x: 10, y: 0, width: 20, height: 10}, "
         "operation: 'subtract'});",
         {{5, 5, 255}, {15, 5, 255 - pattern(15, 5)}, {25, 5, 0}, {15, 20, 255}}},
        {"s.selectBackground();", {{5, 5, 255}, {15, 15, 55}, {10, 8, 155}, {50, 40, 255}}},
        {"s.selectRect(0, 0, 20, 48); s.selectBackground({operation: 'intersect'});",
         {{5, 5, 255}, {15, 15, 55}, {30, 15, 0}}},
        {"s.selectBackground({antialias: false});", {{5, 5, 255}, {15, 15, 0}, {10, 8, 255}}},
        {"s.selectSubject({antialias: false});", {{5, 5, 0}, {15, 15, 255}, {10, 8, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new document for every case starts without a selection, which the cases that call an
        // operation on nothing depend on.
        const std::int64_t id = add_paper(64, 48);
        EXPECT_EQ(text(id, QStringLiteral("var s = doc.selection; %1 return 'done';").arg(c.script)), "done");
        const PixelBuffer selected = selection(id);
        for (const Expected& e : c.expected) {
            // For the box subtracted from the strip, pattern(15, 5) is 1 + 120 = 121, so 255 - 121
            // = 134 must be left there.
            const int want = e.value < 0 ? pattern(e.x, e.y) : e.value;
            EXPECT_EQ(selected.row(e.y)[static_cast<std::size_t>(e.x)], want) << e.x << ", " << e.y;
        }
    }
}

TEST_F(ScriptAutomaticSelection, AntialiasOffLeavesOnlyWholePixels) {
    const std::int64_t id = add_paper(64, 48);
    EXPECT_EQ(text(id, "doc.selection.selectBackground({antialias: false}); return 'done';"), "done");
    const PixelBuffer selected = selection(id);
    for (int y = 0; y < selected.height(); ++y) {
        for (int x = 0; x < selected.width(); ++x) {
            const int value = selected.row(y)[static_cast<std::size_t>(x)];
            // Asserts and does not merely expect, so a wrong result stops at the first bad pixel
            // instead of reporting up to 64 × 48 of them.
            ASSERT_TRUE(value == 0 || value == 255) << x << ", " << y << ": " << value;
            // The rim's 100 is below half: the background keeps it.
            const bool inner = x > kSubject.x && y > kSubject.y && x < kSubject.x + kSubject.width - 1 &&
                               y < kSubject.y + kSubject.height - 1;
            ASSERT_EQ(value == 0, inner) << x << ", " << y;
        }
    }
}

TEST_F(ScriptAutomaticSelection, FeatherSoftensTheMatteBeforeItIsCombined) {
    // The matte as a document-sized coverage, feathered as selections are.
    PixelBuffer feathered(64, 48, PixelFormat::gray8());
    const ai::AiMask matte = subject_matte();
    for (int y = 0; y < kSubject.height; ++y) {
        for (int x = 0; x < kSubject.width; ++x) {
            // Moves the matte from its own coordinates to the document's by adding the subject's
            // corner.
            feathered.row(kSubject.y + y)[static_cast<std::size_t>(kSubject.x + x)] =
                matte.pixels.row(y)[static_cast<std::size_t>(x)];
        }
    }
    // Feathering is done on the document-sized buffer, so the softened edge has room to spread
    // beyond the subject's bounds.
    feather_selection_coverage(feathered, 6.0);
    PixelBuffer strip(64, 48, PixelFormat::gray8());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 20; ++x) {
            strip.row(y)[static_cast<std::size_t>(x)] = 255;
        }
    }
    // The copy is feathered before the strip is combined with it. The other order would soften the
    // strip's edge at x 20 as well, and the script's result must not show that.
    PixelBuffer added = feathered;
    combine_selection_coverage(added, 1, strip);

    const std::pair<const char*, const PixelBuffer*> cases[] = {
        {"s.selectSubject({feather: 6});", &feathered},
        {"s.selectRect(0, 0, 20, 48); s.selectSubject({feather: 6, operation: 'add'});", &added},
    };
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        const std::int64_t id = add_paper(64, 48);
        EXPECT_EQ(text(id, QStringLiteral("var s = doc.selection; %1 return 'done';").arg(script)), "done");
        const PixelBuffer selected = selection(id);
        // x 39 is the subject's last column, 10 + 30 - 1, and lies outside the strip in both
        // cases. A selection that came back empty or solid there is caught before the pixel by
        // pixel comparison.
        const std::uint8_t edge = selected.row(15)[39];
        EXPECT_GT(edge, 0);
        EXPECT_LT(edge, 200);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(selected.row(y)[static_cast<std::size_t>(x)],
                          expected->row(y)[static_cast<std::size_t>(x)])
                    << x << ", " << y;
            }
        }
    }
}

TEST_F(ScriptAutomaticSelection, RemoveBackgroundWritesTheMatteIntoTheLayerMask) {
    struct Case {
        const char* name;
        bool existing_mask;  // 128 over the whole layer first
        std::vector<Expected> expected;
    };
    // With a mask of 128 already there the matte is scaled by it: 200 × 128 / 255 gives 100 and
    // 100 × 128 / 255 gives 50. Where the matte is 0 the result is 0 in both cases.
    const Case cases[] = {
        {"a new mask", false, {{15, 15, 200}, {10, 8, 100}, {5, 5, 0}, {50, 40, 0}}},
        {"the mask there multiplied", true, {{15, 15, 100}, {10, 8, 50}, {5, 5, 0}, {50, 40, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = add_paper(64, 48);
        if (c.existing_mask) {
            PixelBuffer half(64, 48, PixelFormat::gray8());
            half.clear(128);
            // Set on the document directly and not through a script, so it adds no undo step and
            // the count of 1 below belongs to removeBackground alone.
            document(id).find_layer(1)->set_mask(LayerMask{Rect{0, 0, 64, 48}, std::move(half), 255});
        }
        EXPECT_EQ(text(id, kNamed + "named('Paper').removeBackground(); return 'done';"), "done");
        for (const Expected& e : c.expected) {
            EXPECT_EQ(mask_at(id, 1, e.x, e.y), e.value) << e.x << ", " << e.y;
        }
        EXPECT_EQ(undo_steps(id), 1u);
        window.undo();
        // Undo must bring back the earlier state exactly: the old value of 128, or no mask at all,
        // which mask_at reports as -1.
        EXPECT_EQ(mask_at(id, 1, 15, 15), c.existing_mask ? 128 : -1);
    }
}

TEST_F(ScriptAutomaticSelection, SampleAllLayersFalseGivesTheEngineOneLayerAlone) {
    // Paper is grey 128 everywhere; the blue Ink covers (1, 1) in the composite.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"doc.selection.selectSubject();", {0, 0, 255, 255}},
        {"doc.selection.selectSubject({sampleAllLayers: false});", {128, 128, 128, 128}},
        {"named('Paper').removeBackground();", {0, 0, 255, 255}},
        {"named('Paper').removeBackground({sampleAllLayers: false});", {128, 128, 128, 128}},
    };
    for (const auto& [call, seen] : cases) {
        SCOPED_TRACE(call);
        const std::int64_t id = add_paper(64, 48, true);
        // Emptied so that a run which never reaches the subject model cannot pass on the bytes of
        // the case before.
        subject_saw.clear();
        EXPECT_EQ(text(id, kNamed + QStringLiteral("%1 return 'done';").arg(call)), "done");
        EXPECT_EQ(subject_saw, seen);
    }
}

TEST_F(ScriptAutomaticSelection, OneRunIsOneUndoStepThatBringsTheSelectionBack) {
    const std::int64_t id = add_paper(64, 48);
    // Three selection changes in one run. The point at (50, 40) adds a block from (46, 38) to (54,
    // 42), well clear of the subject.
    EXPECT_EQ(text(id, "var s = doc.selection; s.selectRect(0, 0, 20, 48); s.selectSubject({operation: 'add'});"
                       "s.objectSelect({point: {x: 50, y: 40}, operation: 'add'}); return 'done';"),
              "done");
    EXPECT_EQ(undo_steps(id), 1u);
    EXPECT_EQ(selection(id).row(15)[30], 200);
    EXPECT_EQ(selection(id).row(40)[50], 200);
    window.undo();
    const PixelBuffer back = selection(id);
    // Undo returns to the strip that selectRect made earlier in the same run, not to an empty
    // selection, so (5, 5) is still 255 while both engine results are gone.
    EXPECT_EQ(back.row(5)[5], 255);
    EXPECT_EQ(back.row(15)[30], 0);
    EXPECT_EQ(back.row(40)[50], 0);
}

TEST_F(ScriptAutomaticSelection, RefusalsAndFailedOrCancelledRunsChangeNothing) {
    const QString out_of_memory = QStringLiteral(
        "Automatic selection ran out of memory. Close other programs or documents to free some memory, then try "
        "again.");
    struct Case {
        const char* call;
        // Called once the document exists and before the script starts, so it can change the
        // document, the canvas or the engines for its case.
        std::function<void(ScriptAutomaticSelection&, std::int64_t)> arrange;
        QString message;
    };
    const auto cancel = [](ScriptAutomaticSelection& t, std::int64_t) {
        // Thrown from inside the subject service, that is, in the middle of the scripted call and
        // after its options were accepted.
        t.subject = []() -> ai::AiMask { throw ai::InferenceCancelled(); };
    };
    const auto short_of_memory = [](ScriptAutomaticSelection& t, std::int64_t) {
        t.subject = []() -> ai::AiMask { throw ai::InferenceOutOfMemory(); };
    };
    const auto no_segmentation = [](ScriptAutomaticSelection&, std::int64_t) {
        (void)ai::install_segmentation_service_for_testing(nullptr);
    };
    const auto no_subject = [](ScriptAutomaticSelection&, std::int64_t) {
        (void)ai::install_subject_matte_service_for_testing({});
    };
    const QString unavailable = QStringLiteral(
        "Automatic selection is not available in this build (this build of Velmor does not include automatic "
        "selection).");
    const QString no_select_subject = QStringLiteral(
        "Select Subject is not included in this build of Velmor; check doc.selection.subjectSelectionAvailable.");
    // Both ways of running out of memory, the engine's own exception and std::bad_alloc, must give
    // the same message. Removing the segmentation service refuses the subject calls as well, even
    // though the subject service is still installed.
    const Case cases[] = {
        {"s.selectSubject()", cancel, "Automatic selection failed: automatic selection was cancelled"},
        {"l.removeBackground()", cancel, "Automatic selection failed: automatic selection was cancelled"},
        {"s.selectBackground()", short_of_memory, out_of_memory},
        {"l.removeBackground()",
         [](ScriptAutomaticSelection& t, std::int64_t) {
             t.subject = []() -> ai::AiMask { throw std::bad_alloc(); };
         },
         out_of_memory},
        {"l.removeBackground()",
         [](ScriptAutomaticSelection& t, std::int64_t) { t.subject = [] { return ai::AiMask{}; }; },
         "removeBackground found no subject."},
        {"s.objectSelect({rect: {x: 1, y: 1, width: 30, height: 30}})",
         [](ScriptAutomaticSelection& t, std::int64_t) {
             t.segmentation->fail_encode = [] { throw std::runtime_error("the scripted model refused"); };
         },
         "Automatic selection failed: the scripted model refused"},
        {"s.objectSelect({point: {x: 3, y: 4}})",
         [](ScriptAutomaticSelection& t, std::int64_t) {
             t.segmentation->fail_decode = [] { throw ai::InferenceCancelled(); };
         },
         "Automatic selection failed: automatic selection was cancelled"},
        {"s.objectSelect({point: {x: 3, y: 4}})", no_segmentation, unavailable},
        {"s.selectSubject()", no_segmentation, unavailable},
        {"l.removeBackground()", no_segmentation, unavailable},
        {"s.selectBackground()", no_subject, no_select_subject},
        {"l.removeBackground()", no_subject, no_select_subject},
        {"s.selectSubject()",
         [](ScriptAutomaticSelection& t, std::int64_t id) { t.session(id).canvas->set_quick_mask_active(true); },
         "Exit Quick Mask before using automatic selection."},
        {"s.selectSubject({sampleAllLayers: false})",
         [](ScriptAutomaticSelection& t, std::int64_t id) { t.document(id).clear_active_layer(); },
         "sampleAllLayers false needs an active layer."},
        {"s.objectSelect({point: {x: 3, y: 4}, sampleAllLayers: false})",
         [](ScriptAutomaticSelection& t, std::int64_t id) { t.document(id).find_layer(1)->set_visible(false); },
         "Select a layer with visible content, or turn on Sample All Layers"},
        {"l.removeBackground({sampleAllLayers: false})",
         [](ScriptAutomaticSelection& t, std::int64_t id) { t.document(id).find_layer(1)->set_visible(false); },
         "Select a layer with visible content, or turn on Sample All Layers"},
        {"l.removeBackground()",
         [](ScriptAutomaticSelection& t, std::int64_t id) {
             set_layer_locks_image_pixels(*t.document(id).find_layer(1), true);
         },
         "Layer pixels are locked."},
        {"named('Words').removeBackground()",
         [](ScriptAutomaticSelection& t, std::int64_t id) {
             t.document(id).add_layer(Layer(3, "Words", LayerKind::text));
         },
         "removeBackground needs a pixel, adjustment, or group layer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // An earlier case may have removed an engine or left a hook that throws, so the engines,
        // the subject's answer and both hooks are reset before arrange() sets up the new case.
        install_engines();
        subject = [] { return subject_matte(); };
        segmentation->fail_encode = nullptr;
        segmentation->fail_decode = nullptr;
        const std::int64_t id = add_paper(64, 48);
        c.arrange(*this, id);
        // The script selects (2, 2, 8, 8) first, to have something that a failed call could
        // damage. It catches the error itself, so the run ends normally and answers with the bare
        // message.
        const QString script = QStringLiteral(
                                   "var s = doc.selection, l = named('Paper'); s.selectRect(2, 2, 8, 8);"
                                   "try { %1; } catch (e) { return e.message; } return 'no error';")
                                   .arg(c.call);
        EXPECT_EQ(text(id, kNamed + script), c.message);
        const PixelBuffer selected = selection(id);
        // (5, 5) lies in the selected box and must stay selected. (15, 15) lies inside the
        // subject, where a matte applied by mistake would show.
        EXPECT_EQ(selected.row(5)[5], 255);
        EXPECT_EQ(selected.row(15)[15], 0);
        EXPECT_EQ(undo_steps(id), 0u);
        EXPECT_EQ(mask_at(id, 1, 15, 15), -1);
        // One case turns Quick Mask on; it is turned off again before the next document is added.
        session(id).canvas->set_quick_mask_active(false);
    }
    install_engines();
}

TEST_F(ScriptAutomaticSelection, AStopWhileTheEngineRunsChangesNothing) {
    for (const char* call : {"doc.selection.selectSubject();", "named('Paper').removeBackground();"}) {
        SCOPED_TRACE(call);
        const std::int64_t id = add_paper(64, 48);
        // The engine is interrupted while the model is working, yet the model still returns a
        // complete matte. The host therefore has to notice the stop afterwards and drop a result
        // that looks usable.
        subject = [this] {
            host->engine()->setInterrupted(true);
            return subject_matte();
        };
        const QJsonValue result =
            run(id, kNamed + QStringLiteral("doc.selection.selectRect(2, 2, 8, 8); %1 return 'done';").arg(call));
        // Only the absence of done is required, since the text of an interrupted run is not what
        // is tested here.
        EXPECT_NE(result.toString(), "done");
        const PixelBuffer selected = selection(id);
        // The selection made before the engine call survives the stop, and no undo step or mask is
        // left. For the second call this also needs the interruption of the first run to be over.
        EXPECT_EQ(selected.row(5)[5], 255);
        EXPECT_EQ(selected.row(15)[15], 0);
        EXPECT_EQ(undo_steps(id), 0u);
        EXPECT_EQ(mask_at(id, 1, 15, 15), -1);
    }
}

TEST_F(ScriptAutomaticSelection, ThePropertiesFollowTheInstalledEngines) {
    const std::int64_t id = add_paper(16, 16);
    // The same script is read three times while engines are taken away, so the answers must come
    // from the current state and not from values remembered at an earlier read.
    const QString read = QStringLiteral(
        "var s = doc.selection; return [s.automaticSelectionAvailable, s.subjectSelectionAvailable,"
        " s.objectSelectionModel].join(' ');");
    EXPECT_EQ(text(id, read), "true true standard");
    (void)ai::install_subject_matte_service_for_testing({});
    EXPECT_EQ(text(id, read), "true false standard");
    (void)ai::install_segmentation_service_for_testing(nullptr);
    // Without the segmentation service both availability answers are false, while the model's name
    // still reads standard.
    EXPECT_EQ(text(id, read), "false false standard");
    install_engines();
}

}  // namespace
}  // namespace velmor::ui::test
