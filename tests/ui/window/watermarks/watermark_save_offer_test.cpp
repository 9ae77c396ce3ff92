// The watermark offer of a save from the window: the stored mode and text
// reach the write, which marks only the written copy of a flat format and
// says in the save's notes why nothing was marked in this build; nothing is
// asked while the models are missing, and the file's name is shown as it is.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ai/inference.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/scratch_folder.h"
#include "support/status_messages.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

Document grey_document(int side) {
    Document document(side, side, PixelFormat::rgba8());
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{128});
    Layer layer(document.allocate_layer_id(), "Background", std::move(pixels));
    layer.set_bounds(Rect{0, 0, side, side});
    document.add_layer(std::move(layer));
    return document;
}

bool has_note(const std::vector<std::string>& notes, const std::string& text) {
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

TEST(WatermarkSaveOffer, TheSaveCarriesTheStoredChoiceToTheWrittenCopy) {
    constexpr const char* kNotDownloaded = "No invisible watermark was added: the watermark models are not downloaded.";
    constexpr const char* kTooSmall = "No invisible watermark was added: the image is too small.";
    struct Case {
        const char* name;
        WatermarkSaveMode mode;
        const char* text;
        int side;
        const char* file;
        bool quiet;
        const char* note;  // the one watermark note, or none
    };
    const Case cases[] = {
        {"ask without models", WatermarkSaveMode::AskOnSave, "me", 200, "<b>x<br>y.png", false, kNotDownloaded},
        {"ask, quiet", WatermarkSaveMode::AskOnSave, "me", 200, "quiet.png", true, kNotDownloaded},
        {"always, too small", WatermarkSaveMode::Always, "me", 64, "small.jpg", false, kTooSmall},
        {"never", WatermarkSaveMode::Never, "me", 200, "never.png", false, nullptr},
        {"no text", WatermarkSaveMode::Always, "", 200, "empty.png", false, nullptr},
        {"layered format", WatermarkSaveMode::Always, "me", 200, "layers.psd", false, nullptr},
    };
    ASSERT_FALSE(ai::trustmark_models_available());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        set_stored_watermark_save_mode(c.mode);
        set_stored_watermark_text(QString::fromUtf8(c.text));
        harness.add_document(grey_document(c.side), QStringLiteral("Grey"));
        const test::ScratchFolder folder("velmor-watermark-save");
        const std::filesystem::path path = folder.path() / c.file;
        test::StatusMessages status(window.statusBar());
        MainWindow::SaveToPathPolicy policy;
        policy.no_prompts = c.quiet;
        MainWindow::SaveToPathReport report;
        ASSERT_TRUE(window.save_document_to_path(QString::fromStdString(path.string()), std::nullopt, policy, &report))
            << report.reason.toStdString();
        EXPECT_EQ(test::DialogAnswerer::find_visible("saveWatermarkPrompt"), nullptr);
        EXPECT_EQ(has_note(report.notes, kNotDownloaded), c.note == kNotDownloaded);
        EXPECT_EQ(has_note(report.notes, kTooSmall), c.note == kTooSmall);
        EXPECT_FALSE(has_note(report.notes, "Added your invisible watermark."));
        // The open document is never marked.
        ASSERT_EQ(window.session().document.layers().size(), 1U);
        EXPECT_EQ(window.session().document.layers().front().name(), "Background");
        // The first image: a Photoshop file also lists its layers.
        EXPECT_EQ(test::identified_size(QString::fromStdString(path.string()) + QStringLiteral("[0]")),
                  QStringLiteral("%1x%1").arg(c.side));
        bool named = false;
        for (const QString& shown : status.taken()) {
            named = named || shown.contains(QString::fromStdString(c.file));
        }
        EXPECT_TRUE(named) << c.file;
    }
}

}  // namespace
}  // namespace velmor::ui
