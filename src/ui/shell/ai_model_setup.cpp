/*
 * Prepares the model features in a fixed order: downloaded models, recognition language and
 * engine, then the shipped folder as a fallback. A model directory that is already set is kept.
 */
#include "ui/shell/ai_model_setup.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <string_view>

#include "ai/inference.h"
#include "ai/ppocr_engine.h"
#include "ui/shell/localization.h"
#include "ui/shell/model_files.h"

namespace velmor::ui {

void configure_automatic_selection_models() {
    configure_downloaded_object_selection_model();
    const QByteArray language = LocalizationManager::instance().current_language().toUtf8();
    // The view points into `language`, which therefore has to outlive the call.
    ai::set_ocr_model_default_language(std::string_view(language.constData(), static_cast<std::size_t>(language.size())));
    ai::register_ocr_model_engine();
    if (!ai::model_directory().empty()) {
        return;
    }
    const QString shipped = shipped_models_folder();
    if (!shipped.isEmpty()) {
        ai::set_model_directory(QDir::cleanPath(shipped).toStdString());
    }
}

}  // namespace velmor::ui
