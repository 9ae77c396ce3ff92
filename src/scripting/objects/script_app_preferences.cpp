// app's watermark and save-metadata preferences: read as stored, changed all
// or nothing through the accessors of the watermark and save preferences.

#include "scripting/objects/script_app_object.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <optional>

#include "ai/inference.h"
#include "formats/metadata/file_info_fields.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/shell/model_files.h"

namespace velmor::ui {

using script_objects::ApiCall;
using script_objects::host_text;

namespace {

// Fills only the number in the refusal of a bad text. The test itself is valid_watermark_text, so
// both have to rest on the same schema, or scripts are told a wrong limit.
constexpr int kWatermarkTextCapacity = trustmark::schema_text_capacity(trustmark::Schema::BCH_5);

// A client attached to the person's window may not change what their own
// saves and opens do without them.
bool refuse_attached_run(ScriptEngineHost& host, const char* member) {
    // Answers true once the error is raised. Raising it does not unwind C++, so a setter has to
    // return at once on true, or it would go on to store the values.
    if (!host.attached_client_run()) {
        return false;
    }
    host.throw_js_error(host_text("%1 is refused for a client attached to the person's window: changing their "
                                  "preferences needs their consent.")
                            .arg(QLatin1String(member)));
    return true;
}

}  // namespace

bool ScriptAppObject::watermark_models_available() const {
    ApiCall call(host_);
    // The setup call comes before the query on each read, so this getter does more than read a
    // flag; keep the two in this order.
    configure_downloaded_object_selection_model();
    return ai::trustmark_models_available();
}

QJSValue ScriptAppObject::watermark_preferences() const {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    // Without an engine no script object can be made, so the script side gets undefined instead of
    // a half-built value.
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    QJSValue preferences = engine->newObject();
    preferences.setProperty(QStringLiteral("text"), stored_watermark_text());
    // The mode travels as a token text, and the three keys are the ones setWatermarkPreferences
    // takes, so a script can change a member of this object and hand it back.
    preferences.setProperty(QStringLiteral("addOnSave"), watermark_save_mode_token(stored_watermark_save_mode()));
    preferences.setProperty(QStringLiteral("checkOnOpen"), stored_watermark_check_on_open());
    return preferences;
}

void ScriptAppObject::setWatermarkPreferences(const QJSValue& preferences) {
    ApiCall call(host_);
    // Stands before any look at the argument, so an attached client gets the consent refusal even
    // for a malformed object.
    if (refuse_attached_run(host_, "setWatermarkPreferences")) {
        return;
    }
    // Arrays and functions are objects to the engine too, so isObject alone would let them through
    // and their members would be read as options.
    if (!preferences.isObject() || preferences.isArray() || preferences.isCallable()) {
        host_.throw_js_error(host_text("setWatermarkPreferences takes an object such as {addOnSave: \"ask\"}."));
        return;
    }
    // Each optional separates "not given" from a given value. With {checkOnOpen: false}, check
    // holds false and is stored below, because the test there asks whether a value is held, not
    // what it is. With {} all three stay empty and nothing is stored.
    std::optional<QString> text;
    std::optional<WatermarkSaveMode> mode;
    std::optional<bool> check;
    QJSValueIterator member(preferences);
    while (member.hasNext()) {
        member.next();
        const QString name = member.name();
        const QJSValue value = member.value();
        // The type is part of each condition, so a known name with the wrong type, such as {text:
        // 5}, reaches the last branch and is refused there.
        if (name == QLatin1String("text") && value.isString()) {
            if (!valid_watermark_text(value.toString())) {
                host_.throw_js_error(
                    host_text("setWatermarkPreferences: text must be printable ASCII of at most %1 characters.")
                        .arg(kWatermarkTextCapacity));
                return;
            }
            text = value.toString();
        } else if (name == QLatin1String("addOnSave") && value.isString()) {
            mode = watermark_save_mode_from_token(value.toString());
            if (!mode) {
                host_.throw_js_error(
                    host_text("setWatermarkPreferences: addOnSave must be \"never\", \"ask\" or \"always\"."));
                return;
            }
        } else if (name == QLatin1String("checkOnOpen") && value.isBool()) {
            check = value.toBool();
        } else {
            host_.throw_js_error(host_text("setWatermarkPreferences: unknown option %1.").arg(name));
            return;
        }
    }
    // Storing starts only after the loop has accepted every member. With {addOnSave: "ask", other:
    // 1} the mode is parsed, "other" is refused, and the stored mode stays as it was. A store call
    // moved into the loop would break this.
    if (text) {
        set_stored_watermark_text(*text);
    }
    if (mode) {
        set_stored_watermark_save_mode(*mode);
    }
    if (check) {
        set_stored_watermark_check_on_open(*check);
    }
}

QJSValue ScriptAppObject::save_metadata_preferences() const {
    ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    // One read supplies the six personal fields, so they belong together; the mode is stored apart
    // from them and read by its own call.
    const PersonalSaveMetadata personal = stored_personal_save_metadata();
    QJSValue preferences = engine->newObject();
    preferences.setProperty(QStringLiteral("mode"), save_metadata_mode_token(stored_save_metadata_mode()));
    preferences.setProperty(QStringLiteral("name"), personal.author_name);
    preferences.setProperty(QStringLiteral("copyright"), personal.copyright_notice);
    preferences.setProperty(QStringLiteral("email"), personal.contact_email);
    preferences.setProperty(QStringLiteral("website"), personal.contact_website);
    preferences.setProperty(QStringLiteral("askBeforeAdding"), personal.ask_before_adding);
    preferences.setProperty(QStringLiteral("dataMining"), personal.data_mining);
    return preferences;
}

void ScriptAppObject::setSaveMetadataPreferences(const QJSValue& preferences) {
    ApiCall call(host_);
    if (refuse_attached_run(host_, "setSaveMetadataPreferences")) {
        return;
    }
    if (!preferences.isObject() || preferences.isArray() || preferences.isCallable()) {
        host_.throw_js_error(host_text("setSaveMetadataPreferences takes an object such as {mode: \"basic\"}."));
        return;
    }
    // Starts from the stored record because it is written back whole: with {name: "A"} the other
    // fields keep their stored values. Starting from an empty record would wipe them.
    PersonalSaveMetadata personal = stored_personal_save_metadata();
    std::optional<SaveMetadataMode> mode;
    QJSValueIterator member(preferences);
    while (member.hasNext()) {
        member.next();
        const QString name = member.name();
        const QJSValue value = member.value();
        if (name == QLatin1String("mode") && value.isString()) {
            mode = save_metadata_mode_from_token(value.toString());
            if (!mode) {
                host_.throw_js_error(
                    host_text("setSaveMetadataPreferences: mode must be \"none\", \"basic\" or \"personal\"."));
                return;
            }
        } else if (name == QLatin1String("name") && value.isString()) {
            personal.author_name = value.toString();
        } else if (name == QLatin1String("copyright") && value.isString()) {
            personal.copyright_notice = value.toString();
        } else if (name == QLatin1String("email") && value.isString()) {
            personal.contact_email = value.toString();
        } else if (name == QLatin1String("website") && value.isString()) {
            personal.contact_website = value.toString();
        } else if (name == QLatin1String("askBeforeAdding") && value.isBool()) {
            personal.ask_before_adding = value.toBool();
        } else if (name == QLatin1String("dataMining") && value.isString()) {
            // Outer spaces are dropped before the test, and the trimmed form is what gets stored.
            // Thus "  " becomes "" and is accepted, while other text has to be in the metadata
            // table; the index found there only decides acceptance and is not kept.
            const QString trimmed = value.toString().trimmed();
            if (!trimmed.isEmpty() && !metadata::data_mining_value_index(trimmed.toUtf8().toStdString())) {
                host_.throw_js_error(
                    host_text("setSaveMetadataPreferences: dataMining must be \"\" or a PLUS Data Mining URI."));
                return;
            }
            personal.data_mining = trimmed;
        } else {
            host_.throw_js_error(host_text("setSaveMetadataPreferences: unknown option %1.").arg(name));
            return;
        }
    }
    // Reached only when no member was refused. The record is written even for {mode: "basic"},
    // which puts back the values just read, while the mode is written only when it was given.
    set_stored_personal_save_metadata(personal);
    if (mode) {
        set_stored_save_metadata_mode(*mode);
    }
}

}  // namespace velmor::ui
