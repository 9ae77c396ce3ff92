// The High Quality object selection model in the real window: the offer made
// once from the tool palette and the Select Object command, its stops, the
// download through its dialog and through the status bar against a loopback
// server standing in for the pinned sources, the options bar's model combo,
// and deletion. A scripted segmentation engine stands in for the runtime this
// build lacks; without it nothing is offered and the bar has no model combo.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/inference.h"
#include "core/model/document.h"
#include "support/dialog_child.h"
#include "support/loopback_http_server.h"
#include "support/scratch_folder.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/dialogs/model_download_dialog.h"
#include "ui/shell/model_files.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/selection/high_quality_object_selection_model.h"

namespace velmor::ui {
namespace {

// Each test drives a real main window through its palette, commands, combo box or dialogs, then
// checks the stored settings, the files on disk and the model in use. SegmentationEngine and
// ModelsFolder swap process-wide state when built and put it back when destroyed, so the tests
// declare them ahead of the WindowHarness and they outlive the window. For a download,
// serve_models gives the loopback server its bodies, and ModelsFolder::serve_from pins the
// address, size and checksum the window will expect. Answers go into a DialogAnswerer before the
// action that opens the dialog, because the dialog is answered while that action is still running.
constexpr const char kOfferBox[] = "objectSelectionModelOfferMessageBox";
constexpr const char kOfferedKey[] = "automaticSelection/highQualityModelOffered";
constexpr const char kModelKey[] = "tools/objectSelectModel";

// Both bodies are 24 bytes long, so only their bytes, not their sizes, tell the encoder and
// decoder apart.
const QByteArray kEncoder = QByteArrayLiteral("encoder weights stand-in");
const QByteArray kDecoder = QByteArrayLiteral("decoder weights stand-in");

// Stands in for the segmentation runtime: it only has to be there.
class PresentSegmentation : public ai::SegmentationService {
public:
    // Gives back an empty embedding rather than null and ignores the frame and the cancel token.
    // No test here looks at a segmentation result.
    std::shared_ptr<ai::SamEmbedding> encode_frame(const PixelBuffer&, ai::InferenceCancel*) override {
        return std::make_shared<ai::SamEmbedding>();
    }
    ai::AiMask decode_prompt(const ai::SamEmbedding&, const ai::SamDecoderPrompt&) override { return {}; }
};

// Scope guard for the process-wide segmentation service. The install call hands back the service
// it replaces, and the destructor moves that one in again, so guards must end in the reverse order
// of their creation.
class SegmentationEngine {
public:
    SegmentationEngine()
        : previous_(ai::install_segmentation_service_for_testing(std::make_shared<PresentSegmentation>())) {}
    ~SegmentationEngine() { (void)ai::install_segmentation_service_for_testing(std::move(previous_)); }
    // A copy would hold the same earlier service and install it a second time, possibly while the
    // first guard is still meant to be in force.
    SegmentationEngine(const SegmentationEngine&) = delete;
    SegmentationEngine& operator=(const SegmentationEngine&) = delete;

private:
    std::shared_ptr<ai::SegmentationService> previous_;
};

// A downloaded-models folder of the test's own, and the files the download
// fetches, pinned to the stand-in bodies served at the given addresses.
class ModelsFolder {
public:
    // The earlier folder is read in the initializer list, before the body redirects the global
    // setting to the scratch folder.
    ModelsFolder() : previous_(ai::downloaded_model_directory()) { ai::set_downloaded_model_directory(folder_.path()); }
    // The body runs before folder_ is destroyed, so the global path stops naming the scratch
    // folder while that folder still exists. The High Quality switch goes back too, since windows
    // in these tests change it, and the pinned list is replaced by an empty one even when
    // serve_from was not called.
    ~ModelsFolder() {
        ai::set_downloaded_model_directory(previous_);
        ai::set_high_quality_model_enabled(previous_high_quality_);
        set_high_quality_download_files_for_testing({});
    }
    ModelsFolder(const ModelsFolder&) = delete;
    ModelsFolder& operator=(const ModelsFolder&) = delete;

    // The pins are computed from kEncoder and kDecoder, not from what the server really sends.
    // That is what lets a test serve an altered encoder and see the checksum refuse it.
    void serve_from(const test::LoopbackHttpServer& server) {
        // The address is a slash and the file name, the same path that serve_models registers; the
        // two must stay in step or the request finds nothing. The checksum is SHA-256 written as
        // hex text.
        const auto pinned = [&server](const char* name, const QByteArray& body) {
            return DownloadableModelFile{QString::fromLatin1(name),
                                         QUrl(server.url(QStringLiteral("/") + QLatin1String(name))), body.size(),
                                         QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(),
                                         {}};
        };
        set_high_quality_download_files_for_testing(
            {pinned(ai::kHighQualityEncoderFile, kEncoder), pinned(ai::kHighQualityDecoderFile, kDecoder)});
    }
    // Both model files, as a finished download leaves them.
    void fill() const {
        // The text matches neither pinned body. The combo test still finds High Quality in use
        // after this, so there the presence of the files is enough and their content is not
        // compared. Each stream is a temporary that closes at the end of its statement, so the
        // file is complete on disk before the next one starts.
        for (const char* name : {ai::kHighQualityEncoderFile, ai::kHighQualityDecoderFile}) {
            std::ofstream(folder_ / name) << "weights";
        }
    }
    [[nodiscard]] bool holds(const char* name) const { return std::filesystem::exists(folder_ / name); }
    // A missing file and an empty one both read as an empty array. A test that must tell them
    // apart also asks holds.
    [[nodiscard]] QByteArray read(const char* name) const {
        QFile file(QString::fromStdString((folder_ / name).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    test::ScratchFolder folder_{"velmor-hq-model"};
    std::filesystem::path previous_;
    // Read while the guard is being built, so it records the switch as it was before the window of
    // the test could change it.
    bool previous_high_quality_ = ai::high_quality_model_enabled();
};

// Tests pass their own encoder body to provoke a checksum failure; the decoder body is the right
// one in each case.
void serve_models(test::LoopbackHttpServer& server, const QByteArray& encoder = kEncoder) {
    server.set(QStringLiteral("/") + QLatin1String(ai::kHighQualityEncoderFile), {200, encoder, {}});
    server.set(QStringLiteral("/") + QLatin1String(ai::kHighQualityDecoderFile), {200, kDecoder, {}});
}

// Looks the combo up by its object name and gives null when the window has none, which is the
// result the test without an engine expects.
QComboBox* model_combo(MainWindow& window) {
    return window.findChild<QComboBox*>(QStringLiteral("objectSelectModelCombo"));
}

// A person picks the item as a click in the open list would.
void pick(QComboBox& combo, int index) {
    // Qt sends activated only when a user chooses, so setting the index alone would not reach a
    // slot connected to it. The index is set first so that such a slot already finds the new item
    // current.
    combo.setCurrentIndex(index);
    emit combo.activated(index);
}

// Answers the offer box with the button of that text.
void answer_offer(test::DialogAnswerer& answers, const QString& button) {
    // Only queues the answer, so the box need not exist yet. The button text is captured by value
    // because the lambda runs after this function has returned. If no box opens the answer stays
    // unused, and the tests that expect silence check for just that.
    answers.expect(QLatin1String(kOfferBox), [button](QWidget& box) { test::click_button(box, button); });
}

TEST(HighQualityModelOffer, WithoutASegmentationEngineNothingIsOfferedAndTheBarHasNoModelCombo) {
    // The premise of the test: with a service already installed the checks below would prove
    // nothing, so it stops here.
    ASSERT_FALSE(ai::segmentation_available());
    const ModelsFolder models;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The offer is allowed offscreen so that the missing engine is the only thing left to hold it
    // back.
    set_offscreen_model_offer_allowed(window, true);
    harness.add_blank_document();
    test::DialogAnswerer answers;
    answer_offer(answers, QStringLiteral("Not Now"));
    // The palette has no Object Selection tool to choose.
    window.activate_tool(CanvasTool::ObjectSelection);
    EXPECT_NE(window.current_tool(), CanvasTool::ObjectSelection);
    harness.trigger(QStringLiteral("select.object_in_selection"));
    EXPECT_TRUE(answers.answered().empty());
    // The flag must stay unset, because a stored flag would silence the offer for good, even once
    // an engine is there.
    EXPECT_FALSE(harness.setting(QLatin1String(kOfferedKey)).isValid());
    EXPECT_EQ(model_combo(window), nullptr);
}

TEST(HighQualityModelOffer, TheToolAsksOnceWithItsTextsAndNotNowLeavesTheStandardModel) {
    const SegmentationEngine engine;
    const ModelsFolder models;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    set_offscreen_model_offer_allowed(window, true);
    harness.add_blank_document();
    QComboBox* combo = model_combo(window);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Standard"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("High Quality"));
    // No choice is stored, and without its files the High Quality model cannot be shown as the one
    // in use.
    EXPECT_EQ(combo->currentIndex(), 0);

    test::DialogAnswerer answers;
    answers.expect(QLatin1String(kOfferBox), [](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("High Quality Object Selection"));
        EXPECT_EQ(box.text(), QStringLiteral("Download the High Quality model for Object Selection?"));
        // The download source is filled in by the same helper from the current file list, so the
        // expectation follows the pinned addresses. The size is fixed text.
        EXPECT_EQ(box.informativeText(),
                  QStringLiteral("It finds objects much more accurately than the built-in model. The download is "
                                 "234 MB from %1 and is kept on this computer. You can switch models at any time on "
                                 "the Object Selection options bar.")
                      .arg(model_download_source_text(high_quality_model_files())));
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("Download"));
        // The flag is stored before the question is asked.
        EXPECT_TRUE(app_settings().value(QLatin1String(kOfferedKey)).toBool());
        test::click_button(box, QStringLiteral("Not Now"));
    });
    // The engine brings Object Selection into the Wand group.
    QAction* tool = window.registered_action(QStringLiteral("tools.object_select"));
    ASSERT_NE(tool, nullptr);
    auto* wand_menu = window.findChild<QMenu*>(QStringLiteral("wandToolMenu"));
    ASSERT_NE(wand_menu, nullptr);
    // The action alone would not prove that the tool can be reached, so its place in the menu is
    // checked as well.
    EXPECT_TRUE(wand_menu->actions().contains(tool));
    window.activate_tool(CanvasTool::ObjectSelection);
    EXPECT_EQ(window.current_tool(), CanvasTool::ObjectSelection);
    ASSERT_EQ(answers.answered().size(), 1U);
    EXPECT_EQ(combo->currentIndex(), 0);
    // Declining stores no model choice, so the default stays open for the day the files arrive.
    EXPECT_FALSE(harness.setting(QLatin1String(kModelKey)).isValid());

    // Never a second time: not from the tool, not from Select Object.
    answer_offer(answers, QStringLiteral("Not Now"));
    // Leaving for another tool first makes the next line a fresh choice of Object Selection rather
    // than a repeat of the current tool.
    window.activate_tool(CanvasTool::Marquee);
    window.activate_tool(CanvasTool::ObjectSelection);
    harness.trigger(QStringLiteral("select.object_in_selection"));
    // The count is still the one from the first question; the second queued answer was never used.
    EXPECT_EQ(answers.answered().size(), 1U);
}

TEST(HighQualityModelOffer, NoOfferUnattendedOffscreenWithoutTheFlagWithTheModelThereOrAfterAnEarlierOffer) {
    const SegmentationEngine engine;
    // Each row has exactly one reason for silence while the other conditions favour an offer, so a
    // lost check shows up under its own name. The unattended row, for example, has the offscreen
    // flag on, no model files and no earlier offer.
    struct Case {
        const char* name;
        bool unattended;
        bool offscreen_flag;
        bool model_there;
        bool offered_before;
    };
    const Case cases[] = {
        {"unattended", true, true, false, false},
        {"offscreen without the flag", false, false, false, false},
        {"model already there", false, true, true, false},
        {"offered before", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so model files from one case cannot silence the next.
        const ModelsFolder models;
        if (c.model_there) {
            models.fill();
        }
        test::WindowHarness harness([&c](QSettings& settings) {
            if (c.offered_before) {
                settings.setValue(QLatin1String(kOfferedKey), true);
            }
        });
        MainWindow& window = harness.window();
        set_offscreen_model_offer_allowed(window, c.offscreen_flag);
        window.set_unattended_automation(c.unattended);
        harness.add_blank_document();
        test::DialogAnswerer answers;
        answer_offer(answers, QStringLiteral("Not Now"));
        window.activate_tool(CanvasTool::ObjectSelection);
        harness.trigger(QStringLiteral("select.object_in_selection"));
        window.set_unattended_automation(false);
        EXPECT_TRUE(answers.answered().empty());
        // An offer that was held back must not use up the single chance to ask. The key is
        // therefore missing in the first three rows and present only in the last, where the test
        // stored it itself.
        EXPECT_EQ(harness.setting(QLatin1String(kOfferedKey)).isValid(), c.offered_before);
    }
}

TEST(HighQualityModelOffer, DownloadFromTheOfferEndsInSuccessFailureOrCancelWithItsStatusText) {
    const SegmentationEngine engine;
    struct Case {
        const char* name;
        bool corrupt;   // the encoder's bytes do not match their pin
        bool cancel;    // the encoder never answers; the dialog is cancelled
        const char* status;
        // Whether High Quality ends up active, shown in the combo, stored as the choice and
        // present on disk; the checks at the end of the loop all hang on this one value.
        bool in_use;
    };
    const Case cases[] = {
        {"success", false, false, "Object Selection now uses the High Quality model", true},
        {"failure", true, false,
         "The High Quality model could not be downloaded: efficientvit_sam_xl0_encoder_fp16.onnx did not match its "
         "expected checksum",
         false},
        {"cancel", false, true, "Download cancelled", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelsFolder models;
        test::LoopbackHttpServer server;
        QByteArray encoder = kEncoder;
        if (c.corrupt) {
            // Changes the last byte from n to X and keeps the length at 24, so the size still fits
            // and only the checksum can notice. The write detaches this copy and leaves kEncoder
            // as it was.
            encoder.back() = 'X';
        }
        serve_models(server, encoder);
        if (c.cancel) {
            server.stall(QStringLiteral("/") + QLatin1String(ai::kHighQualityEncoderFile), 1);
        }
        models.serve_from(server);
        // Starting from a stored Standard means success has to change the choice, while failure
        // and cancelling have to leave it alone.
        test::WindowHarness harness([](QSettings& settings) {
            settings.setValue(QLatin1String(kModelKey), QStringLiteral("standard"));
        });
        MainWindow& window = harness.window();
        set_offscreen_model_offer_allowed(window, true);
        harness.add_blank_document();
        test::DialogAnswerer answers;
        answer_offer(answers, QStringLiteral("Download"));
        // This answer is queued after the one for the offer, in the order in which the two dialogs
        // open.
        if (c.cancel) {
            answers.expect(QStringLiteral("objectSelectionModelDownloadDialog"), [](QWidget& widget) {
                auto& dialog = static_cast<ModelDownloadDialog&>(widget);
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("High Quality Object Selection"));
                // The two bodies come to 48 bytes together, far less than one megabyte, so both
                // figures show as 0.
                EXPECT_EQ(dialog.heading_text(), QStringLiteral("Downloading the High Quality model... 0 of 0 MB"));
                dialog.reject();
            });
        }
        // The outcome text is soon replaced by the message of the command itself, so the messages
        // must be collected from before the trigger; the current message alone would show only the
        // last.
        test::StatusMessages shown(window.statusBar());
        harness.trigger(QStringLiteral("select.object_in_selection"));
        EXPECT_TRUE(answers.all_answered());
        // The offer comes first, then the command itself runs.
        const QStringList texts = shown.taken();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.status))) << texts.join(QLatin1Char('|')).toStdString();
        // The blank document has no selection, so the command ends in this refusal whichever way
        // the download went.
        EXPECT_EQ(window.statusBar()->currentMessage(),
                  QStringLiteral("Select Object needs a selection around the object"));
        EXPECT_EQ(ai::active_sam_model() == ai::SamModel::high_quality, c.in_use);
        EXPECT_EQ(model_combo(window)->currentIndex(), c.in_use ? 1 : 0);
        EXPECT_EQ(harness.setting(QLatin1String(kModelKey)).toString(),
                  c.in_use ? QStringLiteral("highQuality") : QStringLiteral("standard"));
        EXPECT_EQ(models.read(ai::kHighQualityEncoderFile), c.in_use ? kEncoder : QByteArray());
        // Together with the read above this shows that a failed or cancelled download leaves no
        // file under the final name, not even an empty one.
        EXPECT_EQ(models.holds(ai::kHighQualityEncoderFile), c.in_use);
    }
}

TEST(HighQualityModelDownload, WithoutADialogTheStatusBarShowsTheProgressAndTheTickRuns) {
    const SegmentationEngine engine;
    ModelsFolder models;
    test::LoopbackHttpServer server;
    serve_models(server);
    // The first request stays silent until its short time-out; the retry gets the file.
    ModelDownloadTestHooks hooks;
    hooks.transfer_timeout_ms = 450;
    set_model_download_test_hooks(hooks);
    server.stall(QStringLiteral("/") + QLatin1String(ai::kHighQualityEncoderFile), 1);
    models.serve_from(server);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    int ticks = 0;
    // A recognisable text, so that the check after the call can tell an untouched string from one
    // that was cleared.
    QString error = QStringLiteral("unchanged");
    EXPECT_TRUE(download_high_quality_object_selection_model(window, false, [&ticks] { ++ticks; }, &error, nullptr));
    // The hooks are global and would shorten the time-out for later tests. The check before this
    // line is an EXPECT, which carries on after a failure, so the reset is still reached.
    set_model_download_test_hooks({});
    EXPECT_EQ(error, QStringLiteral("unchanged"));
    // Only a lower bound, as the number of ticks depends on timing.
    EXPECT_GE(ticks, 2);
    // The progress text is still showing, so this path adds no closing message of its own after a
    // success.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Downloading the High Quality model... 0 of 0 MB"));
    EXPECT_EQ(models.read(ai::kHighQualityDecoderFile), kDecoder);
    // The combo moved by itself: nothing was picked, and no choice had been stored.
    EXPECT_EQ(model_combo(window)->currentIndex(), 1);

    // Once the model is there a download asks nothing of the network.
    const int requests = server.requests();
    // This time the dialog is allowed, yet no answer is queued for one, so the call has to succeed
    // without a dialog that waits for the user.
    EXPECT_TRUE(download_high_quality_object_selection_model(window, true, {}, &error, nullptr));
    EXPECT_EQ(server.requests(), requests);
}

TEST(HighQualityModelCombo, FollowsTheSettingAndTheModelsPresenceAndOffersWhenTheFilesAreMissing) {
    const SegmentationEngine engine;
    ModelsFolder models;
    models.fill();
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    set_offscreen_model_offer_allowed(window, true);
    QComboBox* combo = model_combo(window);
    ASSERT_NE(combo, nullptr);
    // No stored choice means High Quality, in use as soon as its files are there.
    EXPECT_EQ(combo->currentIndex(), 1);

    pick(*combo, 0);
    EXPECT_EQ(harness.setting(QLatin1String(kModelKey)).toString(), QStringLiteral("standard"));
    // Standard is in use although the High Quality files are still there, so the stored choice
    // counts as well as the files.
    EXPECT_EQ(ai::active_sam_model(), ai::SamModel::standard);
    EXPECT_EQ(combo->currentIndex(), 0);
    pick(*combo, 1);
    EXPECT_EQ(harness.setting(QLatin1String(kModelKey)).toString(), QStringLiteral("highQuality"));
    EXPECT_EQ(combo->currentIndex(), 1);

    // The files gone, picking High Quality asks; declining leaves Standard shown.
    QString error;
    ASSERT_TRUE(delete_high_quality_object_selection_model(window, &error)) << error.toStdString();
    EXPECT_EQ(combo->currentIndex(), 0);
    // Deleting puts the stored choice back to High Quality. Setting it to Standard here gives the
    // refusal below a choice to preserve; otherwise the last check would find highQuality.
    set_object_selection_high_quality_setting(false);
    test::DialogAnswerer answers;
    answer_offer(answers, QStringLiteral("Not Now"));
    pick(*combo, 1);
    EXPECT_TRUE(answers.all_answered());
    // The pick itself had set index 1, so finding 0 proves that the window moved the combo back
    // after the refusal.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(harness.setting(QLatin1String(kModelKey)).toString(), QStringLiteral("standard"));
}

TEST(HighQualityModelDelete, RemovesTheFilesAndTheOfferedFlagAndRestoresTheDefaultChoice) {
    const SegmentationEngine engine;
    ModelsFolder models;
    models.fill();
    // Both keys are stored in advance, so the deletion has a flag to remove and a choice to reset.
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QLatin1String(kOfferedKey), true);
        settings.setValue(QLatin1String(kModelKey), QStringLiteral("standard"));
    });
    MainWindow& window = harness.window();
    QString error;
    EXPECT_TRUE(delete_high_quality_object_selection_model(window, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(models.holds(ai::kHighQualityEncoderFile));
    EXPECT_FALSE(models.holds(ai::kHighQualityDecoderFile));
    EXPECT_FALSE(harness.setting(QLatin1String(kOfferedKey)).isValid());
    // The stored choice and the model in use part ways here: the setting asks for High Quality,
    // but without the files Standard is what runs and what the combo shows.
    EXPECT_EQ(harness.setting(QLatin1String(kModelKey)).toString(), QStringLiteral("highQuality"));
    EXPECT_EQ(ai::active_sam_model(), ai::SamModel::standard);
    EXPECT_EQ(model_combo(window)->currentIndex(), 0);

    // With the flag gone the offer comes again.
    set_offscreen_model_offer_allowed(window, true);
    test::DialogAnswerer answers;
    answer_offer(answers, QStringLiteral("Not Now"));
    // Asks directly, without a tool or command in between. The engine is there, the files and the
    // flag are gone and the offscreen offer is allowed, so nothing holds the question back.
    maybe_offer_high_quality_object_selection_model(window);
    EXPECT_TRUE(answers.all_answered());
}


// Finds the page by the key in its item data, so neither its position nor its visible label
// matters. If there is no such page the test is marked as failed but carries on with the page that
// was showing.
void show_tools_page(QWidget& dialog) {
    auto& list = test::dialog_child<QListWidget>(dialog, "preferencesPageList");
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(Qt::UserRole).toString() == QLatin1String("tools")) {
            list.setCurrentRow(row);
            return;
        }
    }
    ADD_FAILURE() << "no Tools page";
}

TEST(HighQualityModelPreferences, TheToolsPageDownloadsAndDeletesAndTheComboFollows) {
    const SegmentationEngine engine;
    ModelsFolder models;
    test::LoopbackHttpServer server;
    serve_models(server);
    models.serve_from(server);
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QLatin1String(kModelKey), QStringLiteral("standard"));
    });
    MainWindow& window = harness.window();
    QComboBox* combo = model_combo(window);
    ASSERT_NE(combo, nullptr);
    test::DialogAnswerer answers;
    // Capturing by reference works because the dialog is answered during the trigger below, while
    // the window and the combo pointer are still in scope.
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        show_tools_page(dialog);
        auto& status = test::dialog_child<QLabel>(dialog, "preferencesObjectSelectionModelStatus");
        auto& download = test::dialog_child<QPushButton>(dialog, "preferencesDownloadObjectSelectionModelButton");
        auto& remove = test::dialog_child<QPushButton>(dialog, "preferencesDeleteObjectSelectionModelButton");
        EXPECT_TRUE(status.text().startsWith(QStringLiteral("High Quality Object Selection model: not downloaded")));
        EXPECT_FALSE(remove.isEnabled());
        // The click returns only when the download is over, so the lines after it can check the
        // result at once.
        download.click();
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Object Selection now uses the High Quality model"));
        // The size cannot have been measured from the files, which hold 48 bytes in all.
        EXPECT_EQ(status.text(), QStringLiteral("High Quality Object Selection model: downloaded (234 MB)"));
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_FALSE(download.isEnabled());
        // No answer is queued for a confirmation, and the result is checked straight after the
        // click.
        remove.click();
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Deleted the High Quality Object Selection model"));
        EXPECT_TRUE(download.isEnabled());
        EXPECT_EQ(combo->currentIndex(), 0);
        // Download and deletion took effect when their buttons were clicked, so Cancel only has to
        // close the dialog and does not bring the files back.
        test::dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger(QStringLiteral("file.preferences"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(models.holds(ai::kHighQualityEncoderFile));
}

}  // namespace
}  // namespace velmor::ui
