/*
 * Puts the optional High Quality model behind one question, one download and one setting. The
 * automatic offer and a pick in the combo both end in the same message box, whose Download button
 * leads to the blocking download. Callers that need no question can start the download directly.
 * Availability is asked of the ai layer after configure_automatic_selection_models(), so that call
 * comes first in the functions that depend on it. The combo is a display of the active model and
 * is set again after a choice, a download or a deletion, including the declined and failed ones.
 */
#include "ui/window/selection/high_quality_object_selection_model.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVariant>

#include <utility>

#include "ai/inference.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/model_files.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/model_download_wait.h"

namespace velmor::ui {

namespace {

// Application setting shared by all windows: set before the automatic offer opens, removed when
// the model is deleted.
constexpr const char kOfferedKey[] = "automaticSelection/highQualityModelOffered";
constexpr const char kOffscreenPromptProperty[] = "velmorOffscreenModelOffers";

QString window_text(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

bool fail(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// A function-local static gives the setter and download_files() the same list, created on first
// use.
std::vector<DownloadableModelFile>& test_files() {
    static std::vector<DownloadableModelFile> files;
    return files;
}

// A non-empty test list replaces the pinned one entirely; the two are not merged. The result is a
// reference, so the caller copies it before it can change.
const std::vector<DownloadableModelFile>& download_files() {
    return test_files().empty() ? high_quality_model_files() : test_files();
}

}  // namespace

void set_high_quality_download_files_for_testing(std::vector<DownloadableModelFile> files) {
    test_files() = std::move(files);
}

void set_offscreen_model_offer_allowed(MainWindow& window, bool allowed) {
    window.setProperty(kOffscreenPromptProperty, allowed);
}

// The flag is a dynamic property of the window. Where it was not set, property() gives an invalid
// QVariant, which reads as false.
bool offscreen_model_offer_allowed(const MainWindow& window) {
    return window.property(kOffscreenPromptProperty).toBool();
}

void refresh_object_select_model_combo(MainWindow& window) {
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("objectSelectModelCombo"));
    if (combo == nullptr) {
        return;
    }
    // Without the blocker, setting the index here would look like a change made by a person and
    // could start another model choice.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(ai::active_sam_model() == ai::SamModel::high_quality ? 1 : 0);
}

// An index other than 0 or 1, such as the -1 of an empty combo, changes no setting and just puts
// the combo back.
void choose_object_selection_model(MainWindow& window, int index) {
    if (index == 0) {
        set_object_selection_high_quality_setting(false);
    } else if (index == 1) {
        configure_automatic_selection_models();
        if (ai::high_quality_model_available()) {
            set_object_selection_high_quality_setting(true);
        } else {
            (void)offer_high_quality_object_selection_model(window);
        }
    }
    // The combo already shows the picked entry. If the High Quality model was declined or could
    // not be fetched, this moves it back to the model in use.
    refresh_object_select_model_combo(window);
}

void maybe_offer_high_quality_object_selection_model(MainWindow& window) {
    configure_automatic_selection_models();
    // These checks come before the offer is marked as made, so a start where the model cannot run,
    // or an unattended one, does not use up the single offer.
    if (!ai::segmentation_available() || ai::high_quality_model_available() || window.unattended_automation()) {
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !offscreen_model_offer_allowed(window)) {
        return;
    }
    QSettings settings = app_settings();
    if (settings.value(QLatin1String(kOfferedKey), false).toBool()) {
        return;
    }
    // Stored before asking, so a crash or a closed window never asks again.
    settings.setValue(QLatin1String(kOfferedKey), true);
    // QSettings may keep a change in memory for a while; sync writes it out before the message box
    // blocks here.
    settings.sync();
    (void)offer_high_quality_object_selection_model(window);
}

bool offer_high_quality_object_selection_model(MainWindow& window) {
    configure_automatic_selection_models();
    QMessageBox box(&window);
    box.setObjectName(QStringLiteral("objectSelectionModelOfferMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(window_text("High Quality Object Selection"));
    box.setText(window_text("Download the High Quality model for Object Selection?"));
    box.setInformativeText(
        window_text("It finds objects much more accurately than the built-in model. The download is %1 MB from %2 "
                    "and is kept on this computer. You can switch models at any time on the Object Selection options "
                    "bar.")
            .arg(model_download_megabytes(high_quality_model_download_bytes()))
            .arg(model_download_source_text(high_quality_model_files())));
    QPushButton* download = box.addButton(window_text("Download"), QMessageBox::AcceptRole);
    QPushButton* not_now = box.addButton(window_text("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    // Escape or closing the box counts as Not Now, so the comparison with the Download button
    // below covers each way of leaving it.
    box.setEscapeButton(not_now);
    (void)exec_dialog(box);
    if (box.clickedButton() != download) {
        refresh_object_select_model_combo(window);
        return false;
    }
    QString error;
    // Five arguments pick the overload with show_dialog: a dialog over the window, no tick
    // callback and no parent of its own.
    const bool downloaded = download_high_quality_object_selection_model(window, true, {}, &error, nullptr);
    if (downloaded) {
        set_object_selection_high_quality_setting(true);
        window.statusBar()->showMessage(window_text("Object Selection now uses the High Quality model"));
    } else if (!error.isEmpty()) {
        window.show_status_error(window_text("The High Quality model could not be downloaded: %1").arg(error));
    } else {
        window.statusBar()->showMessage(window_text("Download cancelled"));
    }
    refresh_object_select_model_combo(window);
    return downloaded;
}

bool download_high_quality_object_selection_model(MainWindow& window, bool show_dialog,
                                                  const std::function<void()>& tick, QString* error,
                                                  QWidget* parent) {
    ModelDownloadWait wait;
    wait.show_dialog = show_dialog;
    wait.parent = parent;
    wait.tick = tick;
    return download_high_quality_object_selection_model(window, std::move(wait), error);
}

// The wait is taken by value because its files, heading and dialog texts are overwritten below;
// the caller's dialog choice, parent and tick stay as given.
bool download_high_quality_object_selection_model(MainWindow& window, ModelDownloadWait wait, QString* error) {
    configure_automatic_selection_models();
    if (ai::high_quality_model_available()) {
        refresh_object_select_model_combo(window);
        return true;
    }
    wait.files = download_files();
    qint64 bytes = 0;
    // The total is the sum over the whole list, so the heading shows one running figure for the
    // download and not one for each file.
    for (const DownloadableModelFile& file : wait.files) {
        bytes += file.size;
    }
    const int total = model_download_megabytes(bytes);
    wait.heading = [total](qint64 received) {
        return window_text("Downloading the High Quality model... %1 of %2 MB")
            .arg(model_download_megabytes(received))
            .arg(total);
    };
    wait.dialog_object_name = QStringLiteral("objectSelectionModelDownloadDialog");
    wait.dialog_title = window_text("High Quality Object Selection");
    const ModelDownloadResult result = wait_for_model_download(window, wait);
    if (result.ok) {
        // A finished transfer does not prove that the model can be found, so availability is asked
        // again before success is reported.
        if (ai::high_quality_model_available()) {
            refresh_object_select_model_combo(window);
            return true;
        }
        return fail(error, QStringLiteral("the downloaded files are not where Velmor looks for them"));
    }
    // A cancel writes an empty string, which also clears older text in the caller's error.
    return fail(error, result.cancelled ? QString() : result.error);
}

bool delete_high_quality_object_selection_model(MainWindow& window, QString* error) {
    configure_automatic_selection_models();
    // The loaded model is let go before its files are removed, so the deletion does not pull them
    // from under a model in use.
    ai::release_high_quality_model();
    QString message;
    const bool deleted = delete_downloaded_high_quality_model(downloaded_models_folder(), &message);
    if (deleted) {
        // Forgetting the offer lets Object Selection ask again after a deletion. If the deletion
        // fails, both the mark and the model setting stay as they were.
        app_settings().remove(QLatin1String(kOfferedKey));
        // The default choice; with the files gone the standard model is used.
        set_object_selection_high_quality_setting(true);
    }
    refresh_object_select_model_combo(window);
    // The right side runs just when the deletion failed: it hands over the message and yields
    // false.
    return deleted || fail(error, message);
}

}  // namespace velmor::ui
