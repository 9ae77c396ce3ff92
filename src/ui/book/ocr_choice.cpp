#include "ui/book/ocr_choice.h"

#include <QCoreApplication>
#include <QSettings>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("OcrChoice", source); }

}  // namespace

OcrChoice resolve_ocr_choice(const QString& engine_id, const QString& language, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return OcrChoice{};
    };
    QString id = engine_id.trimmed();
    QString tag = language.trimmed();
    {
        const QSettings settings = app_settings();
        if (id.isEmpty()) {
            id = settings.value(QStringLiteral("ocr/engine")).toString();
        }
        if (tag.isEmpty()) {
            tag = settings.value(QStringLiteral("ocr/language")).toString();
        }
    }
    std::shared_ptr<ocr::Engine> engine;
    if (id.isEmpty()) {
        for (const std::shared_ptr<ocr::Engine>& candidate : ocr::engines()) {
            if (candidate && candidate->unavailable() == ocr::Unavailability::none) {
                engine = candidate;
                break;
            }
        }
        if (!engine) {
            return fail(text("No text recognition engine can run on this system."));
        }
    } else {
        engine = ocr::find_engine(id.toStdString());
        if (!engine) {
            return fail(text("No text recognition engine has the id \"%1\".").arg(id));
        }
        if (engine->unavailable() != ocr::Unavailability::none) {
            return fail(QString::fromStdString(engine->unavailable_reason()));
        }
    }
    return OcrChoice{engine, tag.isEmpty() ? engine->default_language() : tag.toStdString()};
}

}  // namespace velmor::ui
