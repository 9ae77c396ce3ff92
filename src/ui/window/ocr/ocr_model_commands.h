#pragma once

// The text recognition models in the window: downloaded with a progress
// dialog while the window waits, deleted again, and the download installed as
// the engine picker's downloader. Where no runtime can run the models nothing
// is downloaded. GUI thread.

#include <QString>

#include <vector>

#include "ui/shell/model_download.h"

class QWidget;

namespace velmor::ui {

class MainWindow;

// True when the models are present afterwards; an empty error with false
// means the person cancelled. `parent` null: the window.
bool download_ocr_models(MainWindow& window, QString* error, QWidget* parent);
bool delete_ocr_models(MainWindow& window, QString* error);

// The engine picker's Download runs download_ocr_models on this window (false
// once it is gone) and reports the outcome in its status bar.
void install_ocr_model_downloader(MainWindow& window);

// Tests only: the files the download fetches in place of the pinned list
// (empty restores it).
void set_ocr_download_files_for_testing(std::vector<DownloadableModelFile> files);

}  // namespace velmor::ui
