// The camera raw filter and legacy plug-ins as scripts run them: settings
// checked before anything changes, pixels developed at every depth inside
// the selection in one undo step, and plug-in runs that this build refuses
// without touching the document.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "core/model/document_compare.h"
#include "core/model/sample_access.h"
#include "scripting/objects/script_objects_fixture.h"
#include "ui/window/legacy_plugins.h"

namespace velmor::ui {
namespace {

// One 4 × 1 RGBA layer '1' of mid grey 128 (or its 16- and 32-bit equals),
// a gray layer '2', a group '3', an empty pixel layer '4' and an empty text layer '5'.
Document camera_document(BitDepth depth = BitDepth::u8) {
    // Three color channels plus alpha, so the 4 × 1 layer holds 16 interleaved samples whatever
    // the depth.
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(4, 1, format);
    // The color state carries its own depth beside the pixel format, so it is set here to keep the
    // two in agreement.
    document.color_state().depth = depth;
    Layer layer = test::filled_layer(1, "Pixels", Rect{0, 0, 4, 1}, format, 0);
    std::uint8_t* bytes = layer.pixels().data().data();
    // The loop counts samples, not pixels: 4 pixels of 4 channels. Every index with remainder 3 is
    // alpha and becomes opaque, the others become grey.
    for (int i = 0; i < 16; ++i) {
        if (depth == BitDepth::u8) {
            bytes[i] = i % 4 == 3 ? 255 : 128;
        } else if (depth == BitDepth::u16) {
            // 32896 is 128 × 257 and 65535 is 255 × 257, so this is exactly the same fraction of
            // full scale as the 8-bit 128. Copying with memcpy avoids writing through a cast
            // pointer into a byte buffer.
            const std::uint16_t value = i % 4 == 3 ? 65535 : 32896;
            std::memcpy(bytes + i * 2, &value, 2);
        } else {
            // 0.25 and its double 0.5 are both exact in binary floating point, which lets the
            // 32-bit test compare results for equality without a tolerance.
            const float value = i % 4 == 3 ? 1.0f : 0.25f;
            std::memcpy(bytes + i * 4, &value, 4);
        }
    }
    // The samples must be written before this point, because the move hands the layer over to the
    // document.
    document.add_layer(std::move(layer));
    document.add_layer(test::filled_layer(2, "Gray", Rect{0, 0, 4, 1}, PixelFormat{ColorMode::gray, depth, 1}, 9));
    document.add_layer(test::group_layer(3, "Group", {}));
    // A default-constructed buffer gives a pixel layer without any pixels, which the tests use to
    // reach the nothing-to-do path rather than a refusal.
    document.add_layer(Layer(4, "Empty", PixelBuffer()));
    document.add_layer(Layer(5, "Words", LayerKind::text));
    return document;
}

// Reads one channel sample, so index 4 of an RGBA layer is the red of the second pixel and index 3
// the alpha of the first. T must match the document's depth, and the index is not checked against
// the buffer size.
template <typename T>
T sample(const Layer& layer, int index) {
    T value;
    std::memcpy(&value, layer.pixels().data().data() + index * sizeof(T), sizeof(T));
    return value;
}

// A script body paired with the error text it must raise, without the "error: " prefix that
// expect_refusals adds.
struct Refusal {
    const char* body;
    const char* message;
};

struct ScriptCameraRaw : test::ScriptObjectsTest {
    // The const view picks the const overload of find_layer, so reading a layer here cannot modify
    // it. The result is dereferenced unchecked: the id must name an existing layer.
    const Layer& layer(std::int64_t id, std::uint64_t layer_id) {
        return *std::as_const(document(id)).find_layer(layer_id);
    }
    // Each body on a fresh document raises its message; unless it removed a
    // layer itself, the document and its undo history stay as they were.
    void expect_refusals(std::initializer_list<Refusal> cases) {
        for (const Refusal& c : cases) {
            // A new document for each case keeps one script's removal or undo step from leaking
            // into the next case.
            const std::int64_t id = add_document(camera_document());
            // The copy has to be deep and taken before the script runs, otherwise an edit could
            // show up on both sides of the comparison.
            const Document before = velmor::test::deep_copy(document(id));
            EXPECT_EQ(text(id, QString::fromUtf8(c.body)), QStringLiteral("error: ") + QString::fromUtf8(c.message))
                << c.body;
            // The test is a plain text search of the body. A script that removes a layer has
            // legitimately changed the document, so for it only the message is checked.
            if (std::string(c.body).find("remove") == std::string::npos) {
                EXPECT_EQ(undo_steps(id), 0U) << c.body;
                EXPECT_EQ(velmor::test::document_difference(before, document(id)), "") << c.body;
            }
        }
    }
};

TEST_F(ScriptCameraRaw, RefusalsRaiseTheirMessageAndChangeNothing) {
    // Values are not converted: the string '1' and the boolean true are refused just like NaN and
    // infinity. Setting names are case-sensitive, so Exposure is unknown while exposure is known.
    expect_refusals({
        {"doc.getLayer('1').applyCameraRawFilter({Exposure: 1});", "applyCameraRawFilter: unknown setting Exposure."},
        {"doc.getLayer('1').applyCameraRawFilter({exposure: '1'});",
         "applyCameraRawFilter: exposure must be a number."},
        {"doc.getLayer('1').applyCameraRawFilter({tint: NaN});", "applyCameraRawFilter: tint must be a number."},
        {"doc.getLayer('1').applyCameraRawFilter({shadows: -Infinity});",
         "applyCameraRawFilter: shadows must be a number."},
        {"doc.getLayer('1').applyCameraRawFilter({vibrance: true});",
         "applyCameraRawFilter: vibrance must be a number."},
        {"doc.getLayer('1').applyCameraRawFilter(3);", "applyCameraRawFilter: pass an object of settings."},
        {"doc.getLayer('1').applyCameraRawFilter('exposure');", "applyCameraRawFilter: pass an object of settings."},
        // An unknown key is reported before a missing layer.
        {"var l = doc.getLayer('1'); l.remove(); l.applyCameraRawFilter({grain: 1});",
         "applyCameraRawFilter: unknown setting grain."},
        {"var l = doc.getLayer('1'); l.remove(); l.applyCameraRawFilter({exposure: 1});",
         "The layer no longer exists."},
        {"doc.getLayer('2').applyCameraRawFilter({exposure: 1});", "applyCameraRawFilter needs an RGB pixel layer."},
        {"doc.getLayer('3').applyCameraRawFilter({exposure: 1});", "applyCameraRawFilter needs an RGB pixel layer."},
        {"goneLayer.applyCameraRawFilter({exposure: 1});", "The document is no longer open."},
    });
}

TEST_F(ScriptCameraRaw, NeutralSettingsAndEmptyLayersAnswerWithoutAnUndoStep) {
    const std::int64_t id = add_document(camera_document());
    const Document before = velmor::test::deep_copy(document(id));
    // All five bodies run on the same document, so the two checks after the loop cover their
    // combined effect. Negative zero counts as neutral, and the last body has a real setting but
    // no pixels to develop.
    for (const char* body :
         {"doc.getLayer('1').applyCameraRawFilter();", "doc.getLayer('1').applyCameraRawFilter(null);",
          "doc.getLayer('1').applyCameraRawFilter({});",
          "doc.getLayer('1').applyCameraRawFilter({exposure: 0, contrast: -0});",
          "doc.getLayer('4').applyCameraRawFilter({exposure: 2});"}) {
        // The appended return is reached only if the call did not throw; an exception would yield
        // an error text instead of ok.
        EXPECT_EQ(text(id, QStringLiteral("%1 return 'ok';").arg(QString::fromUtf8(body))), "ok") << body;
    }
    EXPECT_EQ(undo_steps(id), 0U);
    EXPECT_EQ(velmor::test::document_difference(before, document(id)), "");
}

TEST_F(ScriptCameraRaw, ExposureDevelopsEachDepthAndClampsToFiveStops) {
    const std::int64_t eight = add_document(camera_document(), QStringLiteral("8"));
    // One stop doubles the linear light, not the stored byte: 128 decodes to about 0.216, doubles
    // to about 0.432 and encodes to about 175.6, which rounds to 176. Alpha stays 255.
    EXPECT_EQ(text(eight,
                   "var l = doc.getLayer('1'); l.applyCameraRawFilter({exposure: 1});"
                   "return Array.from(new Uint8Array(l.getPixels().data)).slice(0, 4).join(',');"),
              "176,176,176,255");
    EXPECT_EQ(undo_steps(eight), 1U);
    // Exposure 9 acts as 5; two calls of one run share its undo step.
    const std::int64_t clamped = add_document(camera_document(), QStringLiteral("9"));
    // The reference run differs from the clamped one only in its first exposure value, so equal
    // bytes show that 9 and 5 develop alike, without fixing what those bytes are.
    const std::int64_t five = add_document(camera_document(), QStringLiteral("5"));
    const QString nine = text(clamped,
                              "var l = doc.getLayer('1'); l.applyCameraRawFilter({exposure: 9});"
                              "l.applyCameraRawFilter({temperature: 30, saturation: 20});"
                              "return Array.from(new Uint8Array(l.getPixels().data)).join(',');");
    EXPECT_EQ(undo_steps(clamped), 1U);
    EXPECT_EQ(nine, text(five,
                         "var l = doc.getLayer('1'); l.applyCameraRawFilter({exposure: 5});"
                         "l.applyCameraRawFilter({temperature: 30, saturation: 20});"
                         "return Array.from(new Uint8Array(l.getPixels().data)).join(',');"));

    const std::int64_t deep16 = add_document(camera_document(BitDepth::u16), QStringLiteral("16"));
    EXPECT_EQ(text(deep16, "doc.getLayer('1').applyCameraRawFilter({exposure: 1}); return 'ok';"), "ok");
    // The expected value follows the same decode, double, encode path as the 8-bit case, but
    // rounds to 16-bit steps.
    const auto expected16 =
        static_cast<std::uint16_t>(std::round(srgb_encode(srgb_decode(32896 / 65535.0) * 2) * 65535));
    EXPECT_EQ(sample<std::uint16_t>(layer(deep16, 1), 0), expected16);
    EXPECT_EQ(sample<std::uint16_t>(layer(deep16, 1), 3), 65535);

    const std::int64_t deep32 = add_document(camera_document(BitDepth::f32), QStringLiteral("32"));
    // The special values are planted directly in the buffer before any script runs, so they add no
    // undo step. Indices 4 and 8 are the reds of the second and third pixels. Later reads go
    // through layer() again instead of this pointer.
    float* floats = reinterpret_cast<float*>(document(deep32).find_layer(1)->pixels().data().data());
    floats[4] = std::numeric_limits<float>::quiet_NaN();
    floats[8] = std::numeric_limits<float>::infinity();
    // Copied after the planting, so the neutral run is compared against a document that already
    // contains the NaN and the infinity.
    const Document before = velmor::test::deep_copy(document(deep32));
    EXPECT_EQ(text(deep32, "doc.getLayer('1').applyCameraRawFilter({}); return 'ok';"), "ok");
    EXPECT_EQ(velmor::test::document_difference(before, document(deep32)), "");
    EXPECT_EQ(text(deep32, "doc.getLayer('1').applyCameraRawFilter({exposure: 1}); return 'ok';"), "ok");
    // Float samples are doubled as they stand, with no sRGB curve: 0.25 becomes exactly 0.5.
    EXPECT_EQ(sample<float>(layer(deep32, 1), 0), 0.5f);
    EXPECT_EQ(sample<float>(layer(deep32, 1), 3), 1.0f);
    EXPECT_TRUE(std::isnan(sample<float>(layer(deep32, 1), 4)));
    EXPECT_EQ(sample<float>(layer(deep32, 1), 5), 0.25f);  // its triple holds a NaN
    EXPECT_EQ(sample<float>(layer(deep32, 1), 8), std::numeric_limits<float>::infinity());
    // The last pixel is ordinary again and develops normally, so a bad pixel does not stop the
    // ones after it.
    EXPECT_EQ(sample<float>(layer(deep32, 1), 12), 0.5f);
}

TEST_F(ScriptCameraRaw, TheSelectionConfinesTheDevelop) {
    const std::int64_t id = add_document(camera_document());
    // The rectangle starts at x 1 and is 2 wide, covering the second and third pixels. Bytes 0, 4,
    // 8 and 12 are the reds of the four pixels, so only the middle two rise to 176.
    EXPECT_EQ(text(id,
                   "doc.selection.selectRect(1, 0, 2, 1); var l = doc.getLayer('1');"
                   "l.applyCameraRawFilter({exposure: 1});"
                   "var b = new Uint8Array(l.getPixels().data); return [b[0], b[4], b[8], b[12]].join(',');"),
              "128,176,176,128");
    EXPECT_EQ(undo_steps(id), 1U);
}

// ---- Legacy plug-ins.

LegacyPhotoshopPluginProbe probe(bool supported, const std::string& reason) {
    LegacyPhotoshopPluginProbe result;
    result.kind = VelmorPluginKindFilter;
    result.supported = supported;
    result.reason = reason;
    result.architecture = "x64";
    // Both registered entries share this name and category, so their differing ids in the list
    // test cannot come from either.
    result.display_name = "Soft Blur";
    result.category = "Blur";
    return result;
}

// Builds on the camera raw fixture to reuse expect_refusals, and registers one usable and one
// unsupported entry before each test.
struct ScriptPlugins : ScriptCameraRaw {
    ScriptPlugins() {
        // The order of these two calls matters: the list test expects Soft first. Ids follow the
        // file name without folder or extension, so Soft.8bf is addressed as
        // legacy.photoshop.Soft.
        add_legacy_plugin_entry(window, QStringLiteral("/nowhere/plug ins/Soft.8bf"), probe(true, "Usable"), nullptr);
        add_legacy_plugin_entry(window, QStringLiteral("/nowhere/Old.8bf"),
                                probe(false, "Not a Windows plug-in binary."), nullptr);
    }
};

TEST_F(ScriptPlugins, TheListDescribesEveryScannedEntryInScanOrder) {
    const std::int64_t id = add_document(camera_document());
    // The doubled backslash leaves an escape for the script to interpret, so the entries are
    // joined by a real newline.
    EXPECT_EQ(text(id,
                   "return velmor.plugins.list().map(function (p) { return [p.id, p.name, p.category, p.path,"
                   "p.supported, p.reason, p.architecture].join('|'); }).join('\\n');"),
              "legacy.photoshop.Soft|Soft Blur|Blur|/nowhere/plug ins/Soft.8bf|true|Usable|x64\n"
              "legacy.photoshop.Old|Soft Blur|Blur|/nowhere/Old.8bf|false|Not a Windows plug-in binary.|x64");
    // Key order is part of the check. The folder is appended directly to the key list and the
    // expected text ends at the bracket, so it must contribute no characters; an undefined
    // property would show up as a word.
    EXPECT_EQ(text(id, "return JSON.stringify(Object.keys(velmor.plugins.list()[0])) + velmor.plugins.folder;"),
              R"(["id","name","category","path","supported","reason","architecture"])");
}

TEST_F(ScriptPlugins, RunsAreCheckedInOrderAndTheRunnerChangesNothing) {
    // The platform message marks a call that passed every earlier check. The gray layer gets that
    // far, unlike with the camera raw filter, while group and text layers are turned away first.
    // Ids are case-sensitive, and an unsupported entry reports the reason from its probe.
    expect_refusals({
        {"doc.getLayer('1').applyPlugin('legacy.photoshop.Soft');",
         "Plug-in legacy.photoshop.Soft failed: Legacy Photoshop plug-ins run on Windows only."},
        {"doc.getLayer('1').applyPlugin('legacy.photoshop.Soft', {dialog: false, captureDialog: 'a/b.json'});",
         "Plug-in legacy.photoshop.Soft failed: Legacy Photoshop plug-ins run on Windows only."},
        {"doc.getLayer('1').applyPlugin('legacy.photoshop.Soft', {dialog: true, repeat: 1});",
         "applyPlugin: unknown option repeat."},
        {"doc.getLayer('1').applyPlugin('legacy.photoshop.soft');", "Unknown plug-in id: legacy.photoshop.soft"},
        {"doc.getLayer('1').applyPlugin('legacy.photoshop.Old');",
         "Plug-in legacy.photoshop.Old cannot run: Not a Windows plug-in binary."},
        // An unknown id is reported even when the layer is gone.
        {"var l = doc.getLayer('1'); l.remove(); l.applyPlugin('nope');", "Unknown plug-in id: nope"},
        {"var l = doc.getLayer('1'); l.remove(); l.applyPlugin('legacy.photoshop.Soft');",
         "The layer no longer exists."},
        {"doc.getLayer('2').applyPlugin('legacy.photoshop.Soft');",
         "Plug-in legacy.photoshop.Soft failed: Legacy Photoshop plug-ins run on Windows only."},
        {"doc.getLayer('3').applyPlugin('legacy.photoshop.Soft');", "applyPlugin needs a pixel layer."},
        {"doc.getLayer('5').applyPlugin('legacy.photoshop.Soft');", "applyPlugin needs a pixel layer."},
        {"goneLayer.applyPlugin('legacy.photoshop.Soft');", "The document is no longer open."},
    });
    const std::int64_t id = add_document(camera_document());
    // The empty layer returns before the runner is reached, since the runner would raise the
    // Windows-only error. The string given in place of an options object raises nothing either.
    EXPECT_EQ(text(id, "doc.getLayer('4').applyPlugin('legacy.photoshop.Soft', 'ignored'); return 'ok';"), "ok");
    EXPECT_EQ(undo_steps(id), 0U);
}

}  // namespace
}  // namespace velmor::ui
