// The text recognition models in the real window: downloaded through the
// engine picker's Download and the Tools page of Preferences against a
// loopback server standing in for the pinned sources, deleted again, and
// refused where no runtime can run them (this build: no dialog, no request).
// A switch of the inference seam stands in for the runtime this build lacks.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ai/inference.h"
#include "support/dialog_child.h"
#include "support/loopback_http_server.h"
#include "support/ocr_engines.h"
#include "support/scratch_folder.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/dialogs/model_download_dialog.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/model_files.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/ocr_model_commands.h"

namespace velmor::ui {
namespace {

constexpr const char kDownloadDialog[] = "ocrModelDownloadDialog";
// Shared because the reason appears twice: alone in the error argument, and at the end of the
// status bar's message.
constexpr const char kNoRuntime[] = "this version of Velmor cannot run the text recognition models";

// The runtime's presence as a build with one would answer it. The model
// engine's one registration happens first, while it is absent, so no PP-OCR
// engine outlives the test.
class OcrRuntime {
public:
    OcrRuntime() {
        configure_automatic_selection_models();
        // The switch returns the value it replaces, which the destructor puts back, so a failed
        // assertion that leaves a test early restores it too.
        previous_ = ai::set_ocr_runtime_present_for_testing(true);
    }
    ~OcrRuntime() { (void)ai::set_ocr_runtime_present_for_testing(previous_); }
    // A copy would restore the switch a second time, at the end of its own life.
    OcrRuntime(const OcrRuntime&) = delete;
    OcrRuntime& operator=(const OcrRuntime&) = delete;

private:
    bool previous_ = false;
};

// The name is part of the body, so files with different names get different bytes and different
// checksums.
QByteArray stand_in(const QString& name) { return "stand-in for " + name.toUtf8(); }

// A downloaded-models folder of the test's own, and the model files under
// their real names pinned to stand-in bodies the server gives.
class ModelsFolder {
public:
    // The old directory is read in the initializer, before the body replaces it.
    ModelsFolder() : previous_(ai::downloaded_model_directory()) { ai::set_downloaded_model_directory(folder_.path()); }
    ~ModelsFolder() {
        ai::set_downloaded_model_directory(previous_);
        // The pins point at a server that ends with its test, so the list is reset here and does
        // not carry into the next one.
        set_ocr_download_files_for_testing({});
    }
    ModelsFolder(const ModelsFolder&) = delete;
    ModelsFolder& operator=(const ModelsFolder&) = delete;

    // `corrupt`: the first file's served bytes miss their pin; `first_only`:
    // the list fetched holds the first file alone.
    void serve_from(test::LoopbackHttpServer& server, bool corrupt = false, bool first_only = false) {
        // Takes the names from the list in force and pairs each with a loopback address, a size
        // and a checksum. While this vector is empty the loop is at its first file, which is how
        // both flags find it.
        std::vector<DownloadableModelFile> files;
        for (const DownloadableModelFile& real : ocr_model_download_files()) {
            if (first_only && !files.empty()) {
                break;
            }
            const QString path = QStringLiteral("/") + real.name;
            const QByteArray body = stand_in(real.name);
            QByteArray served = body;
            if (corrupt && files.empty()) {
                // Only the last byte changes, for ppocr_v6_small_det.onnx the final x to X, so the
                // length still agrees and the checksum alone fails. The write detaches the copy,
                // leaving the body intact.
                served.back() = 'X';
            }
            server.set(path, {200, served, {}});
            // Size and checksum are taken from the intact body, not from the bytes served;
            // otherwise a corrupted file would match its own pin.
            files.push_back({real.name, QUrl(server.url(path)), body.size(),
                             QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(), {}});
        }
        server.request_limit = 200;
        // Installed after the loop, which is still reading the list this replaces.
        set_ocr_download_files_for_testing(std::move(files));
    }
    // The content matches none of the checksums serve_from makes. Tests that then find the models
    // present rely on the files being there under the right names, not on what is in them.
    void fill() const {
        for (const DownloadableModelFile& file : ocr_model_download_files()) {
            std::ofstream(folder_ / file.name.toStdString()) << "weights";
        }
    }
    // Counts over the list in force, not a fixed set: after serve_from with first_only that list
    // has one file, so the highest answer is 1.
    [[nodiscard]] int files_held() const {
        int held = 0;
        for (const DownloadableModelFile& file : ocr_model_download_files()) {
            held += std::filesystem::exists(folder_ / file.name.toStdString()) ? 1 : 0;
        }
        return held;
    }
    [[nodiscard]] static int file_count() { return static_cast<int>(ocr_model_download_files().size()); }

private:
    // Destroyed after the destructor's body has run, so the directory setting no longer points
    // here by the time the folder goes.
    test::ScratchFolder folder_{"velmor-ocr-models"};
    std::filesystem::path previous_;
};

// An engine whose models are missing, so the picker offers its Download.
ocr::EngineList engine_without_models() {
    return {test::scripted_engine("ppocr", "PP-OCR", {{"en", "English"}}, 2)};
}

// Type > Recognize Text's dialog: click the picker's Download, then close it.
void expect_picker_download(test::DialogAnswerer& answers) {
    // Has to be queued before the menu action is triggered, because the tests check right after
    // the trigger that the dialog has been answered. The picker is closed last, as the download
    // dialog opens over it.
    answers.expect(QStringLiteral("recognizeTextDialog"), [](QWidget& dialog) {
        auto& download = test::dialog_child<QPushButton>(dialog, "recognizeTextDownloadButton");
        EXPECT_TRUE(download.isVisible());
        download.click();
        static_cast<QDialog&>(dialog).reject();
    });
}

TEST(OcrModelDownload, WithoutARuntimeThePickersDownloadSaysWhyWithNoDialogAndNoRequest) {
    // The one test here that needs the runtime absent, so it does not create an OcrRuntime; in a
    // build that has one it stops at this line.
    ASSERT_FALSE(ai::ocr_models_supported());
    const test::ScopedEngines engines(engine_without_models());
    ModelsFolder models;
    test::LoopbackHttpServer server;
    // Sources are pinned to the loopback server even though no request is expected, so that a
    // wrongly started download would be counted here.
    models.serve_from(server);
    test::WindowHarness harness;
    harness.add_blank_document();
    test::StatusMessages shown(harness.window().statusBar());
    test::DialogAnswerer answers;
    expect_picker_download(answers);
    // Expected to stay unused. Should the download dialog appear after all, this closes it instead
    // of leaving the test waiting, and the list of answered dialogs below would then hold two
    // names.
    answers.expect(QLatin1String(kDownloadDialog), [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    harness.trigger(QStringLiteral("type.recognize_text"));
    EXPECT_EQ(answers.answered(), std::vector<QString>{QStringLiteral("recognizeTextDialog")});
    EXPECT_TRUE(shown.taken().contains(
        QStringLiteral("The text recognition models could not be downloaded: %1").arg(QLatin1String(kNoRuntime))));
    EXPECT_EQ(server.requests(), 0);

    // Files already there change nothing: without a runtime they cannot run.
    models.fill();
    QString error;
    // Called directly, the function gives the bare reason; the sentence around it in the status
    // bar is added on the picker's way.
    EXPECT_FALSE(download_ocr_models(harness.window(), &error, nullptr));
    EXPECT_EQ(error, QLatin1String(kNoRuntime));
    EXPECT_EQ(server.requests(), 0);
}

TEST(OcrModelDownload, ThePickersDownloadEndsInSuccessChecksumFailureOrCancel) {
    // Declared first and so destroyed last: the runtime counts as present until the windows and
    // engines below are gone.
    const OcrRuntime runtime;
    const test::ScopedEngines engines(engine_without_models());
    struct Case {
        const char* name;
        bool corrupt;
        bool cancel;         // the first file never answers; the dialog is cancelled
        bool first_only;     // the download ends well but leaves files missing
        const char* status;  // null: nothing shown
        bool present;
    };
    const Case cases[] = {
        {"success", false, false, false, "Downloaded the text recognition models", true},
        {"checksum failure", true, false, false,
         "The text recognition models could not be downloaded: ppocr_v6_small_det.onnx did not match its expected "
         "checksum",
         false},
        {"cancel", false, true, false, nullptr, false},
        {"files missing afterwards", false, false, true,
         "The text recognition models could not be downloaded: the downloaded files are not where Velmor looks for "
         "them",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder, server and window are new for each case, so the files a successful case leaves
        // cannot make a later one look downloaded.
        ModelsFolder models;
        test::LoopbackHttpServer server;
        models.serve_from(server, c.corrupt, c.first_only);
        if (c.cancel) {
            // With its first file held back the download cannot finish by itself, so the dialog is
            // still open when the answer below cancels it.
            server.stall(QStringLiteral("/") + ocr_model_download_files().front().name, 1);
        }
        test::WindowHarness harness;
        harness.add_blank_document();
        test::StatusMessages shown(harness.window().statusBar());
        test::DialogAnswerer answers;
        expect_picker_download(answers);
        // Only the cancelled case answers the download dialog; in the others it has to close by
        // itself when the download ends, or the trigger below would not return.
        if (c.cancel) {
            answers.expect(QLatin1String(kDownloadDialog), [](QWidget& widget) {
                auto& dialog = static_cast<ModelDownloadDialog&>(widget);
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Text Recognition Models"));
                EXPECT_EQ(dialog.heading_text(), QStringLiteral("Downloading the text recognition models... 0 of 0 MB"));
                // Over the dialog whose picker asked.
                ASSERT_NE(dialog.parentWidget(), nullptr);
                EXPECT_EQ(dialog.parentWidget()->objectName(), QStringLiteral("recognizeTextDialog"));
                dialog.reject();
            });
        }
        harness.trigger(QStringLiteral("type.recognize_text"));
        // In the cancelled case this also proves that the download dialog did open.
        EXPECT_TRUE(answers.all_answered());
        const QStringList texts = shown.taken();
        if (c.status != nullptr) {
            // The list is searched, not compared as a whole, since the window may show other
            // messages meanwhile; on failure all of them are printed, joined by a bar.
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.status))) << texts.join(QLatin1Char('|')).toStdString();
        } else {
            // Cancelling from the picker is silent: no message may mention the models, neither as
            // a success nor as an error.
            EXPECT_TRUE(texts.filter(QStringLiteral("text recognition models")).isEmpty())
                << texts.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(downloaded_ocr_models_present(downloaded_models_folder()), c.present);
        // A checksum failure or a cancel leaves no file, not even the ones after the first. With
        // first_only the single file arrives intact, so 1 is held, yet the models do not count as
        // present because the others are missing.
        EXPECT_EQ(models.files_held(), c.present ? ModelsFolder::file_count() : c.first_only ? 1 : 0);
        if (c.present) {
            // A lower bound: at least one request for each file, with room for more.
            EXPECT_GE(server.requests(), ModelsFolder::file_count());
        }
    }
}

TEST(OcrModelDownload, WithTheModelsThereReturnsAtOnceAndDeletionRemovesThem) {
    const OcrRuntime runtime;
    ModelsFolder models;
    test::LoopbackHttpServer server;
    models.serve_from(server);
    models.fill();
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    // A guard as in the test without a runtime: no dialog should open, and one that did would be
    // closed and then show up in answered() below.
    answers.expect(QLatin1String(kDownloadDialog), [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    // A marker text: success must leave the argument untouched, through the download and both
    // deletions.
    QString error = QStringLiteral("unchanged");
    EXPECT_TRUE(download_ocr_models(harness.window(), &error, nullptr));
    EXPECT_EQ(error, QStringLiteral("unchanged"));
    EXPECT_TRUE(answers.answered().empty());
    EXPECT_EQ(server.requests(), 0);

    EXPECT_TRUE(delete_ocr_models(harness.window(), &error));
    EXPECT_EQ(models.files_held(), 0);
    EXPECT_FALSE(downloaded_ocr_models_present(downloaded_models_folder()));
    // Nothing left to delete is no error.
    EXPECT_TRUE(delete_ocr_models(harness.window(), &error));
    EXPECT_EQ(error, QStringLiteral("unchanged"));
}

TEST(OcrModelDownload, TheWindowsDownloaderReportsInItsStatusBarAndAnswersFalseOnceTheWindowIsGone) {
    const OcrRuntime runtime;
    ModelsFolder models;
    // With the files in place the downloader can succeed without a dialog or a server, so this
    // test sets up neither.
    models.fill();
    {
        test::WindowHarness harness;
        const OcrModelDownloader& downloader = ocr_model_downloader();
        ASSERT_TRUE(downloader);
        // Nothing is fetched, yet the answer is true and the status bar reports the models as
        // downloaded, just as after a real download.
        EXPECT_TRUE(downloader(nullptr));
        EXPECT_EQ(harness.window().statusBar()->currentMessage(),
                  QStringLiteral("Downloaded the text recognition models"));
    }
    const OcrModelDownloader& downloader = ocr_model_downloader();
    // The downloader outlives the window it was made for and is still callable. It has to notice
    // that the window is gone and answer false, although the files are still there.
    ASSERT_TRUE(downloader);
    EXPECT_FALSE(downloader(nullptr));
}

// Finds the page by the key stored in its list item, not by row or visible title, so reordering or
// rewording the pages does not break the tests. A missing page is recorded without stopping, so
// the caller still gets to close the dialog.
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

// Opens Preferences, switches to the Tools page, runs the given checks and closes with Cancel.
// Since Cancel is the way out, whatever the checks changed on disk has to hold without the dialog
// being accepted.
void run_tools_page(test::WindowHarness& harness, test::DialogAnswerer& answers,
                    const std::function<void(QWidget&)>& answer) {
    // The handler keeps its own copy of the checks. An early return inside them ends only the
    // checks, so Cancel is still pressed.
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [answer](QWidget& dialog) {
        show_tools_page(dialog);
        answer(dialog);
        test::dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger(QStringLiteral("file.preferences"));
    EXPECT_TRUE(answers.all_answered());
}

// Ends at the opening bracket because the tests leave open what follows it; compare with
// startsWith, not for equality.
const QString kAbsentStatus = QStringLiteral("PP-OCR text recognition models: not downloaded (");

TEST(OcrModelsToolsPage, TheRowDownloadsWithItsOutcomeAndDeletesAndTheButtonsFollow) {
    const OcrRuntime runtime;
    const test::ScopedEngines engines(engine_without_models());
    struct Case {
        const char* name;
        bool corrupt;
        bool cancel;
        const char* status;
        bool present;
    };
    // Unlike the picker, which stays silent, this page reports a cancelled download in the status
    // bar.
    const Case cases[] = {
        {"success", false, false, "Downloaded the text recognition models", true},
        {"checksum failure", true, false,
         "The text recognition models could not be downloaded: ppocr_v6_small_det.onnx did not match its expected "
         "checksum",
         false},
        {"cancel", false, true, "Download cancelled", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelsFolder models;
        test::LoopbackHttpServer server;
        models.serve_from(server, c.corrupt);
        if (c.cancel) {
            server.stall(QStringLiteral("/") + ocr_model_download_files().front().name, 1);
        }
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        test::DialogAnswerer answers;
        // Capturing by reference works because the dialog is answered before run_tools_page
        // returns, while the locals of this pass are still alive.
        run_tools_page(harness, answers, [&](QWidget& dialog) {
            auto& group = test::dialog_child<QFrame>(dialog, "preferencesOcrGroup");
            // Looked up inside the group, not the whole dialog, which also checks that the row
            // sits there.
            auto& status = test::dialog_child<QLabel>(group, "preferencesOcrModelsStatus");
            auto& download = test::dialog_child<QPushButton>(group, "preferencesDownloadOcrModelsButton");
            auto& remove = test::dialog_child<QPushButton>(group, "preferencesDeleteOcrModelsButton");
            // The source in the text follows the pinned list, here the loopback server, while 100
            // MB stays the same although the files served are tiny: the size is not added up from
            // that list.
            EXPECT_EQ(download.toolTip(),
                      QStringLiteral("Downloads the PP-OCR text recognition models (PaddlePaddle's, Apache License "
                                     "2.0; 100 MB from %1). Text recognition then reads Japanese, Chinese, Korean, "
                                     "English and many other languages on any system.")
                          .arg(model_download_source_text(ocr_model_download_files())));
            EXPECT_EQ(remove.toolTip(), QStringLiteral("Deletes the downloaded text recognition models."));
            EXPECT_TRUE(status.text().startsWith(kAbsentStatus)) << status.text().toStdString();
            EXPECT_TRUE(download.isEnabled());
            EXPECT_FALSE(remove.isEnabled());
            // The page offers the download itself, so the picker does not.
            EXPECT_FALSE(test::dialog_child<QPushButton>(group, "preferencesOcrDownloadButton").isVisible());
            if (c.cancel) {
                // Queued while Preferences is already open, since the download dialog has to come
                // up over it, as its child.
                answers.expect(QLatin1String(kDownloadDialog), [&dialog](QWidget& widget) {
                    EXPECT_EQ(widget.parentWidget(), &dialog);
                    static_cast<QDialog&>(widget).reject();
                });
            }
            // The click returns only when the download has ended, so the outcome can be read on
            // the very next line.
            download.click();
            EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf8(c.status));
            // The two buttons are opposites: Download is on while the models are missing, Delete
            // while they are there, so a failed or cancelled attempt can be repeated at once.
            EXPECT_EQ(download.isEnabled(), !c.present);
            EXPECT_EQ(remove.isEnabled(), c.present);
            if (!c.present) {
                EXPECT_TRUE(status.text().startsWith(kAbsentStatus)) << status.text().toStdString();
                // Without models there is nothing to delete; the rest of the checks belong to the
                // success case.
                return;
            }
            EXPECT_EQ(status.text(), QStringLiteral("PP-OCR text recognition models: downloaded (100 MB)"));
            // No answer is queued for a confirmation: the click deletes at once, and the row goes
            // back to the state it opened with.
            remove.click();
            EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Deleted the text recognition models"));
            EXPECT_TRUE(status.text().startsWith(kAbsentStatus)) << status.text().toStdString();
            EXPECT_TRUE(download.isEnabled());
            EXPECT_FALSE(remove.isEnabled());
        });
        // Acted at once, whatever closed the dialog; a deletion leaves nothing.
        EXPECT_EQ(models.files_held(), 0);
    }
}

TEST(OcrModelsToolsPage, WithTheModelsThereDownloadIsOffAndDeleteOn) {
    const OcrRuntime runtime;
    ModelsFolder models;
    // No server and no pinned list here: the files go in under the names the program itself uses,
    // and the row has to recognize them when the page opens.
    models.fill();
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    run_tools_page(harness, answers, [](QWidget& dialog) {
        EXPECT_EQ(test::dialog_child<QLabel>(dialog, "preferencesOcrModelsStatus").text(),
                  QStringLiteral("PP-OCR text recognition models: downloaded (100 MB)"));
        EXPECT_FALSE(test::dialog_child<QPushButton>(dialog, "preferencesDownloadOcrModelsButton").isEnabled());
        EXPECT_TRUE(test::dialog_child<QPushButton>(dialog, "preferencesDeleteOcrModelsButton").isEnabled());
    });
    // Opening the page and cancelling must not touch the files.
    EXPECT_EQ(models.files_held(), ModelsFolder::file_count());
}

}  // namespace
}  // namespace velmor::ui
