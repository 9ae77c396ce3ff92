/*
 * Turns an optional engine id and language tag into an engine that can run and a language it has.
 * The engine is settled first, because the language is checked against that engine's own list. A
 * value named by the caller is taken as it is or refused, while a value left empty falls back from
 * the stored setting to a default. Each refusal returns an empty choice with a translated reason.
 */
#include "ui/book/ocr_choice.h"

#include <QCoreApplication>
#include <QSettings>

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Tags must match exactly: "en" does not match an engine that lists only "en-US".
bool has_language(const ocr::Engine& engine, const std::string& tag) {
    for (const ocr::Language& language : engine.languages()) {
        if (language.tag == tag) {
            return true;
        }
    }
    return false;
}

}  // namespace

OcrChoice resolve_ocr_choice(const QString& engine_id, const QString& language, QString* error) {
    // Every refusal goes through here, so the engine is empty whenever a reason is given. On
    // success the caller's error string is left untouched.
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return OcrChoice{};
    };
    std::shared_ptr<ocr::Engine> engine;
    // A named engine is never replaced by another one, even when it cannot run.
    if (!engine_id.isEmpty()) {
        engine = ocr::find_engine(engine_id.toStdString());
        if (!engine) {
            return fail(text("There is no text recognition engine named \"%1\".").arg(engine_id));
        }
    } else {
        const std::string stored = app_settings().value(QStringLiteral("ocr/engine")).toString().toStdString();
        const ocr::EngineList list = ocr::engines();
        // The stored engine wins when it can run; otherwise the first that can.
        for (const std::shared_ptr<ocr::Engine>& candidate : list) {
            if (!candidate || candidate->unavailable() != ocr::Unavailability::none) {
                continue;
            }
            // Remembers the first engine that can run while the search for the stored one goes on.
            // With A and B able to run and B stored, A is held first and then replaced by B.
            if (!engine) {
                engine = candidate;
            }
            if (candidate->id() == stored) {
                engine = candidate;
                break;
            }
        }
        if (!engine) {
            if (list.empty()) {
                return fail(text("No text recognition engine is available on this system."));
            }
            // No engine could run, so the first entry's reason speaks for the list. That entry may
            // be null, which leaves the reason empty.
            const std::string reason = list.front() ? list.front()->unavailable_reason() : std::string();
            return fail(text("Text recognition is not available: %1.").arg(translate_data_text(reason)));
        }
    }
    // Matters for an engine named by id; the search above has already skipped those that cannot
    // run.
    if (engine->unavailable() != ocr::Unavailability::none) {
        return fail(
            text("Text recognition is not available: %1.").arg(translate_data_text(engine->unavailable_reason())));
    }
    if (!language.isEmpty()) {
        const std::string tag = language.toStdString();
        if (has_language(*engine, tag)) {
            return OcrChoice{engine, tag};
        }
        return fail(text("The text recognition engine has no language \"%1\".").arg(language));
    }
    std::string tag = app_settings().value(QStringLiteral("ocr/language")).toString().toStdString();
    // A stored tag may belong to another engine. With "de" stored and an engine that has only "en"
    // and "fr", the engine's default is tried instead.
    if (tag.empty() || !has_language(*engine, tag)) {
        tag = engine->default_language();
    }
    // The default is checked like any other tag, so a returned language is one the engine lists.
    if (!tag.empty() && has_language(*engine, tag)) {
        return OcrChoice{engine, tag};
    }
    return fail(text("The text recognition engine has no language to read with."));
}

}  // namespace velmor::ui
