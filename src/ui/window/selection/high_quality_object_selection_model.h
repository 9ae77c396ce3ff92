#pragma once

// The High Quality object selection model in the window: offered once when
// Object Selection is first used, downloaded while the window waits (with a
// dialog, or in the status bar), deleted again, and the options bar's model
// combo kept showing the model in use. Nothing is offered where no
// segmentation runtime can run the model. GUI thread.

#include <QString>

#include <functional>
#include <vector>

#include "ui/shell/model_download.h"
#include "ui/window/model_download_wait.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

// Offers the download once per settings file, unless segmentation cannot
// run, the model is there already, the window runs unattended, or the
// platform is "offscreen" without the window's off-screen prompt flag.
void maybe_offer_high_quality_object_selection_model(MainWindow& window);
// Asks, downloads on "Download" and reports in the status bar; true when the
// High Quality model is in use afterwards.
bool offer_high_quality_object_selection_model(MainWindow& window);

// True when the model is there, at once or once downloaded: with its dialog
// (over `parent`, the window when null) or with the progress in the status
// bar. A cancel leaves `error` empty.
bool download_high_quality_object_selection_model(MainWindow& window, bool show_dialog,
                                                  const std::function<void()>& tick, QString* error,
                                                  QWidget* parent);
// The same waiting as `wait` says; its files, heading and dialog texts are
// the model's own.
bool download_high_quality_object_selection_model(MainWindow& window, ModelDownloadWait wait, QString* error);
bool delete_high_quality_object_selection_model(MainWindow& window, QString* error);

// The combo ("objectSelectModelCombo", when the bar made one) shows the
// active model, without change signals.
void refresh_object_select_model_combo(MainWindow& window);
// A person picked `index` in the combo: 0 standard, 1 High Quality (offered
// for download while its files are missing).
void choose_object_selection_model(MainWindow& window, int index);

// Lets the offer open on the "offscreen" platform.
void set_offscreen_model_offer_allowed(MainWindow& window, bool allowed);
[[nodiscard]] bool offscreen_model_offer_allowed(const MainWindow& window);

// Tests only: the files the download fetches in place of the pinned list
// (empty restores it).
void set_high_quality_download_files_for_testing(std::vector<DownloadableModelFile> files);

}  // namespace velmor::ui
