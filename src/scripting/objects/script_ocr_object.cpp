/*
 * Reports the text recognition engines to scripts as plain values: one yes-or-no answer, and one
 * array of records built anew for each call. Both members read ocr::engines() afresh and keep
 * nothing between calls. Both pass over null entries, and both count an engine as usable only when
 * its unavailable() is none.
 */
#include "scripting/objects/script_ocr_object.h"

#include <QJSEngine>

#include "ocr/recognition.h"
#include "scripting/objects/script_objects_p.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Translated texts may carry direction isolates around their arguments.
QString without_isolates(QString text) {
    // Three marks that open an isolate and the one that closes it; all four go, since dropping
    // only some would leave unpaired marks in the text.
    for (const char16_t mark : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
        text.remove(QChar(mark));
    }
    return text;
}

}  // namespace

// Stops at the first usable engine, so an empty list, or one with only null or unavailable
// entries, gives false.
bool ScriptOcrObject::available() const {
    for (const std::shared_ptr<ocr::Engine>& engine : ocr::engines()) {
        if (engine && engine->unavailable() == ocr::Unavailability::none) {
            return true;
        }
    }
    return false;
}

QJSValue ScriptOcrObject::engines() {
    const script_objects::ApiCall call(host_);
    QJSEngine* engine = qjsEngine(this);
    // Without a script engine behind this object no array can be made, and the script gets
    // undefined.
    if (engine == nullptr) {
        return {};
    }
    const ocr::EngineList list = ocr::engines();
    QJSValue entries = engine->newArray(static_cast<quint32>(list.size()));
    // Counts the records written, not the list positions: for [A, null, B], B lands at index 1.
    quint32 index = 0;
    for (const std::shared_ptr<ocr::Engine>& each : list) {
        if (!each) {
            continue;
        }
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("id"), utf8(each->id()));
        entry.setProperty(QStringLiteral("name"), QString::fromStdString(each->display_name()));
        const bool usable = each->unavailable() == ocr::Unavailability::none;
        entry.setProperty(QStringLiteral("available"), usable);
        entry.setProperty(QStringLiteral("unavailableReason"),
                          usable ? QString() : without_isolates(translate_data_text(each->unavailable_reason())));
        entry.setProperty(QStringLiteral("defaultLanguage"), QString::fromStdString(each->default_language()));
        const std::vector<ocr::Language> languages = each->languages();
        QJSValue tags = engine->newArray(static_cast<quint32>(languages.size()));
        quint32 at = 0;
        for (const ocr::Language& language : languages) {
            QJSValue item = engine->newObject();
            item.setProperty(QStringLiteral("tag"), QString::fromStdString(language.tag));
            item.setProperty(QStringLiteral("name"), QString::fromStdString(language.name));
            tags.setProperty(at++, item);
        }
        entry.setProperty(QStringLiteral("languages"), tags);
        entries.setProperty(index++, entry);
    }
    return entries;
}

}  // namespace velmor::ui
