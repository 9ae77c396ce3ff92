// A document's File Info as scripts read and edit it, its XMP packet, and
// metadata stripping, location and edit-history removal.

#include <QJSEngine>
#include <QJSValue>
#include <QJSValueIterator>
#include <QRect>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "formats/metadata/file_info_description.h"
#include "formats/metadata/file_info_fields.h"
#include "formats/metadata/metadata_removal.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

namespace {

using metadata::FileInfoFields;
using script_objects::ApiCall;
using script_objects::host_text;

// Ties a script key to the member that holds its value. file_info reads and setFileInfo writes
// through the same tables, so one new row makes a field both readable and writable.
template <typename Member>
struct ScriptField {
    const char* key;
    Member FileInfoFields::*member;
};

// The array size is written out, so adding a row means raising the count as well; one row too many
// does not compile.
constexpr std::array<ScriptField<std::string>, 19> kScriptTextFields{{
    {"title", &FileInfoFields::title},
    {"authorTitle", &FileInfoFields::author_title},
    {"description", &FileInfoFields::description},
    {"descriptionWriter", &FileInfoFields::description_writer},
    {"copyrightNotice", &FileInfoFields::copyright_notice},
    {"copyrightUrl", &FileInfoFields::copyright_url},
    {"headline", &FileInfoFields::headline},
    {"dateCreated", &FileInfoFields::date_created},
    {"city", &FileInfoFields::city},
    {"state", &FileInfoFields::state},
    {"country", &FileInfoFields::country},
    {"countryCode", &FileInfoFields::country_code},
    {"sublocation", &FileInfoFields::sublocation},
    {"credit", &FileInfoFields::credit},
    {"source", &FileInfoFields::source},
    {"instructions", &FileInfoFields::instructions},
    {"jobIdentifier", &FileInfoFields::job_identifier},
    {"usageTerms", &FileInfoFields::usage_terms},
    {"otherConstraints", &FileInfoFields::other_constraints},
}};

// These fields hold several values and appear in scripts as arrays of strings.
constexpr std::array<ScriptField<std::vector<std::string>>, 4> kScriptListFields{{
    {"authors", &FileInfoFields::authors},
    {"keywords", &FileInfoFields::keywords},
    {"scene", &FileInfoFields::scene},
    {"subjectCode", &FileInfoFields::subject_code},
}};

// Kept apart from the text fields because "city" and "country" occur in both tables; here they are
// keys of the nested contact object and lead to the contact members.
constexpr std::array<ScriptField<std::string>, 8> kScriptContactFields{{
    {"address", &FileInfoFields::contact_address},
    {"city", &FileInfoFields::contact_city},
    {"region", &FileInfoFields::contact_region},
    {"postalCode", &FileInfoFields::contact_postal_code},
    {"country", &FileInfoFields::contact_country},
    {"phone", &FileInfoFields::contact_phone},
    {"email", &FileInfoFields::contact_email},
    {"url", &FileInfoFields::contact_url},
}};

// The length is passed along, so the text is not cut at a NUL byte inside the string.
[[nodiscard]] QString text_of(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Text from a script is trimmed before it is kept: "  Oslo " becomes "Oslo", and a value of spaces
// alone becomes empty.
[[nodiscard]] std::string stored(const QJSValue& value) { return value.toString().trimmed().toStdString(); }

// A linear, case-sensitive search that returns null when the key is not in the table. The tables
// are constants at namespace scope, so the returned pointer stays valid.
template <typename Fields>
const auto* find_field(const Fields& fields, const QString& key) {
    for (const auto& field : fields) {
        if (key == QLatin1String(field.key)) {
            return &field;
        }
    }
    // The cast gives this return the same pointer type as the one in the loop; the deduced return
    // type could not be worked out from a bare nullptr.
    return static_cast<const typename Fields::value_type*>(nullptr);
}

[[nodiscard]] QString copyright_status_token(metadata::CopyrightStatus status) {
    switch (status) {
        case metadata::CopyrightStatus::copyrighted:
            return QStringLiteral("copyrighted");
        case metadata::CopyrightStatus::public_domain:
            return QStringLiteral("publicDomain");
        // Every status other than the two above reads as "unknown", so scripts see one of three
        // tokens, the same three that setFileInfo accepts.
        default:
            return QStringLiteral("unknown");
    }
}

}  // namespace

// Builds a fresh object on each read. Changing a property of that object leaves the document as it
// is; an edit has to go through setFileInfo. Without a document or an engine the result is null.
QJSValue ScriptDocumentObject::file_info() const {
    const ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    const Document* document = read_document();
    if (document == nullptr || engine == nullptr) {
        return QJSValue(QJSValue::NullValue);
    }
    const FileInfoFields fields = metadata::read_fields(document->file_info());
    QJSValue info = engine->newObject();
    for (const auto& field : kScriptTextFields) {
        // The dot binds tighter than .*, so this picks the member that the table row points to:
        // fields.*(field.member).
        info.setProperty(QLatin1String(field.key), text_of(fields.*field.member));
    }
    for (const auto& field : kScriptListFields) {
        QStringList items;
        for (const std::string& item : fields.*field.member) {
            items << text_of(item);
        }
        info.setProperty(QLatin1String(field.key), engine->toScriptValue(items));
    }
    // The contact details form a nested object, the same shape that the contact branch of
    // setFileInfo takes.
    QJSValue contact = engine->newObject();
    for (const auto& field : kScriptContactFields) {
        contact.setProperty(QLatin1String(field.key), text_of(fields.*field.member));
    }
    info.setProperty(QStringLiteral("contact"), contact);
    info.setProperty(QStringLiteral("rating"), fields.rating);
    info.setProperty(QStringLiteral("copyrightStatus"), copyright_status_token(fields.copyright_status));
    info.setProperty(QStringLiteral("intellectualGenre"), text_of(fields.intellectual_genre));
    info.setProperty(QStringLiteral("dataMining"), text_of(fields.data_mining));
    // setFileInfo has no branch for created, modified, creatorTool or sourceFormat, so they can be
    // read here but are refused as unknown options when passed back.
    info.setProperty(QStringLiteral("created"), text_of(fields.create_date));
    info.setProperty(QStringLiteral("modified"), text_of(fields.modify_date));
    info.setProperty(QStringLiteral("creatorTool"), text_of(fields.creator_tool));
    // The format comes from the document's file information itself and not from the parsed fields.
    info.setProperty(QStringLiteral("sourceFormat"), text_of(document->file_info().format));
    return info;
}

// Returns the packet's bytes as text, or a null string when there is no document or it carries no
// packet.
QString ScriptDocumentObject::xmp() const {
    const ApiCall call(host_);
    const Document* document = read_document();
    if (document == nullptr || !document->file_info().xmp) {
        return {};
    }
    const std::vector<std::uint8_t>& bytes = *document->file_info().xmp;
    // The bytes are a plain vector without a closing NUL, so the length has to be given.
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Lists the metadata as rows of text. With no document the script still gets an array, an empty
// one, so it can loop over the result without a check.
QJSValue ScriptDocumentObject::metadataEntries() {
    const ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    if (engine == nullptr) {
        return {};
    }
    QJSValue entries = engine->newArray();
    const Document* document = read_document();
    if (document == nullptr) {
        return entries;
    }
    const std::vector<metadata::MetadataEntry> rows =
        metadata::describe_file_info(document->file_info(), document->color_state().icc_profile);
    quint32 index = 0;
    for (const metadata::MetadataEntry& row : rows) {
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("group"), text_of(row.group));
        entry.setProperty(QStringLiteral("name"), text_of(row.name));
        entry.setProperty(QStringLiteral("value"), text_of(row.value));
        entry.setProperty(QStringLiteral("source"), text_of(row.source));
        entry.setProperty(QStringLiteral("privacy"), text_of(std::string(privacy_class_id(row.privacy))));
        entries.setProperty(index++, entry);
    }
    return entries;
}

// Works on a copy: each given key is checked and put into `after`, and the document is written
// after the last key has passed. One bad key therefore leaves the whole document as it was, even
// when earlier keys were good.
void ScriptDocumentObject::setFileInfo(const QJSValue& fields) {
    const ApiCall call(host_);
    // An array also counts as an object for QJSValue, so it has to be ruled out by name.
    if (!fields.isObject() || fields.isArray()) {
        host_.throw_js_error(host_text("setFileInfo needs an object such as {title: \"Harbor\"}."));
        return;
    }
    const Document* current = read_document();
    if (current == nullptr) {
        return;
    }
    // The untouched state is needed later to see whether anything changed, to accept an unchanged
    // dataMining value and to apply the edit.
    const FileInfoFields before = metadata::read_fields(current->file_info());
    FileInfoFields after = before;
    // These two helpers raise the script error but do not leave setFileInfo; the caller has to
    // return right after them. Passing both texts to one arg call fills them in a single pass, so
    // a "%2" inside a key is not taken for a placeholder.
    const auto refuse = [this](const QString& key, const char* what) {
        host_.throw_js_error(host_text("setFileInfo: %1 must be %2.").arg(key, host_text(what)));
    };
    const auto unknown = [this](const QString& key) {
        host_.throw_js_error(host_text("setFileInfo: unknown option %1.").arg(key));
    };
    QJSValueIterator it(fields);
    while (it.hasNext()) {
        it.next();
        const QString key = it.name();
        const QJSValue value = it.value();
        // The tables are tried first and the keys with rules of their own after them; whatever
        // matches nothing ends in the last branch as an unknown option.
        if (const auto* field = find_field(kScriptTextFields, key)) {
            if (!value.isString()) {
                refuse(key, "a string");
                return;
            }
            // A string that is empty after trimming blanks the field, which is how a script clears
            // it.
            after.*field->member = stored(value);
        } else if (const auto* list_field = find_field(kScriptListFields, key)) {
            if (!value.isArray()) {
                refuse(key, "an array of strings");
                return;
            }
            std::vector<std::string> items;
            const auto length = value.property(QStringLiteral("length")).toUInt();
            for (quint32 index = 0; index < length; ++index) {
                const QJSValue item = value.property(index);
                // A hole in the array reads as undefined and is refused like any other item that
                // is not a string.
                if (!item.isString()) {
                    refuse(key, "an array of strings");
                    return;
                }
                // Blank items are dropped and not stored: ["sea", " ", "harbor"] keeps two items.
                // An empty array, or one of blanks alone, clears the list.
                if (std::string text = stored(item); !text.empty()) {
                    items.push_back(std::move(text));
                }
            }
            after.*list_field->member = std::move(items);
        } else if (key == QLatin1String("intellectualGenre") && value.isString()) {
            after.intellectual_genre = stored(value);
        } else if (key == QLatin1String("rating")) {
            // A value that is not a number becomes NaN, which fails the range test below. The test
            // is written as a negated "inside the range" for that reason, because every comparison
            // with NaN is false.
            const double rating = value.isNumber() ? value.toNumber() : std::nan("");
            // The floor test refuses fractions: 3.5 has a floor of 3 and differs, while 3 and -1
            // pass. After it the cast to an integer is exact.
            if (!(rating >= -1.0 && rating <= 5.0) || std::floor(rating) != rating) {
                refuse(key, "a whole number from -1 to 5");
                return;
            }
            after.rating = static_cast<std::int32_t>(rating);
        } else if (key == QLatin1String("contact") && value.isObject() && !value.isArray()) {
            // Contact keys are merged one by one. `after` began as a copy, so {contact: {city:
            // "Oslo"}} leaves the other contact fields alone.
            QJSValueIterator contact(value);
            while (contact.hasNext()) {
                contact.next();
                // The prefix tells the script which level is meant, since "city" is also a key of
                // the outer object.
                const QString dotted = QStringLiteral("contact.") + contact.name();
                const auto* contact_field = find_field(kScriptContactFields, contact.name());
                if (contact_field == nullptr) {
                    unknown(dotted);
                    return;
                }
                if (!contact.value().isString()) {
                    refuse(dotted, "a string");
                    return;
                }
                after.*contact_field->member = stored(contact.value());
            }
        } else if (key == QLatin1String("dataMining")) {
            const std::string text = value.isString() ? stored(value) : std::string();
            // Three kinds of text pass: an empty one, a listed value and the value the document
            // already holds. The last lets a script hand back what it read, even when that is not
            // in the list.
            if (!value.isString() || (!text.empty() && !metadata::data_mining_value_index(text).has_value() &&
                                      text != before.data_mining)) {
                // The inner message has a %1 of its own for the sample URI, filled before the
                // outer message takes the result as its second text.
                host_.throw_js_error(host_text("setFileInfo: %1 must be %2.")
                                         .arg(key, host_text("\"\" or a PLUS Data Mining URI such as \"%1\"")
                                                       .arg(QString::fromLatin1(
                                                           metadata::kDataMiningValues[2].data(),
                                                           static_cast<qsizetype>(metadata::kDataMiningValues[2].size())))));
                return;
            }
            after.data_mining = text;
        } else if (key == QLatin1String("copyrightStatus")) {
            // Anything but a string turns into an empty token, matches none of the three names and
            // is refused below. The match is exact, so "Unknown" is refused too.
            const QString token = value.isString() ? value.toString() : QString();
            if (token == QLatin1String("unknown")) {
                after.copyright_status = metadata::CopyrightStatus::unknown;
            } else if (token == QLatin1String("copyrighted")) {
                after.copyright_status = metadata::CopyrightStatus::copyrighted;
            } else if (token == QLatin1String("publicDomain")) {
                after.copyright_status = metadata::CopyrightStatus::public_domain;
            } else {
                refuse(key, "\"unknown\", \"copyrighted\" or \"publicDomain\"");
                return;
            }
        } else {
            unknown(key);
            return;
        }
    }
    // When nothing differs the document is not opened for writing, so a call that sets the same
    // values again takes no undo step.
    if (after == before) {
        return;
    }
    if (Document* document = write_document()) {
        metadata::apply_fields(document->file_info(), before, after);
    }
}

// Reads the single option, then strips. The colour profile is kept unless the script asks
// otherwise.
void ScriptDocumentObject::stripMetadata(const QJSValue& options) {
    const ApiCall call(host_);
    bool keep_color_profile = true;
    // A left-out argument means the defaults; null is not an object and is refused below.
    if (!options.isUndefined()) {
        if (!options.isObject() || options.isArray()) {
            host_.throw_js_error(
                host_text("stripMetadata options must be an object such as {keepColorProfile: false}."));
            return;
        }
        QJSValueIterator it(options);
        while (it.hasNext()) {
            it.next();
            // The name and the type are tested together, so keepColorProfile passes with true or
            // false and not with 0 or "no".
            if (it.name() != QLatin1String("keepColorProfile") || !it.value().isBool()) {
                host_.throw_js_error(host_text("stripMetadata: unknown option %1.").arg(it.name()));
                return;
            }
            keep_color_profile = it.value().toBool();
        }
    }
    if (Document* document = write_document()) {
        metadata::strip_metadata(*document, keep_color_profile);
        // Dropping the profile changes how the pixels are shown, while the default call leaves
        // them alone and sends no such note.
        if (!keep_color_profile) {
            // The canvas shows the untagged pixels from now on.
            host_.note_pixels_changed(session_id_, QRect(), true);
        }
    }
}

namespace {

// Applies `edit` to a copy of the file information and keeps it, with the
// run's undo step, only when the edit removed something.
bool replace_file_info_if(ScriptDocumentObject& object, bool (*edit)(DocumentFileInfo&)) {
    // The reading access comes first; the writing access is asked for once it is known that there
    // is something to store.
    const Document* current = object.read_document();
    if (current == nullptr) {
        return false;
    }
    DocumentFileInfo copy = current->file_info();
    // The edit's own answer decides: false means it found nothing to remove, and the copy is
    // discarded with the document untouched.
    if (!edit(copy)) {
        return false;
    }
    Document* document = object.write_document();
    if (document == nullptr) {
        return false;
    }
    // The edited copy replaces the file information as a whole, so the script never sees a
    // half-edited state.
    document->file_info() = std::move(copy);
    return true;
}

}  // namespace

// Gives true when location data was found and taken out, and false when there was none or the
// document could not be reached.
bool ScriptDocumentObject::removeLocation() {
    const ApiCall call(host_);
    return replace_file_info_if(*this, &metadata::remove_location);
}

// Same path and same answer as removeLocation, with a different edit passed in.
bool ScriptDocumentObject::removeEditHistory() {
    const ApiCall call(host_);
    return replace_file_info_if(*this, &metadata::remove_edit_history);
}

}  // namespace velmor::ui
