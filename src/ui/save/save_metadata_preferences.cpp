/*
 * Keeps the user's save-metadata choices in the application settings and merges them into a
 * document's file information. Each getter opens the settings anew and each setter writes straight
 * to them, so no stored value is cached here. Texts are trimmed on the way in and on the way out,
 * which lets the merge use a plain emptiness test to see whether the user entered something. The
 * merge reads the current fields, completes a copy and hands both to apply_fields. The data-mining
 * labels and kDataMiningValues are parallel lists joined by an index shifted by one.
 */
#include "ui/save/save_metadata_preferences.h"

#include "formats/metadata/file_info_fields.h"
#include "ui/shell/preferences.h"

#include <QCoreApplication>
#include <QSettings>

#include <array>
#include <string>

namespace velmor::ui {

namespace {

// Renaming a key orphans the values already stored under it; the getters would then answer with
// their defaults.
const QString kAutoAddKey = QStringLiteral("saveMetadata/autoAdd");
const QString kAuthorNameKey = QStringLiteral("saveMetadata/authorName");
const QString kCopyrightNoticeKey = QStringLiteral("saveMetadata/copyrightNotice");
const QString kContactEmailKey = QStringLiteral("saveMetadata/contactEmail");
const QString kContactWebsiteKey = QStringLiteral("saveMetadata/contactWebsite");
const QString kAskBeforeAddingKey = QStringLiteral("saveMetadata/askBeforeAdding");
const QString kDataMiningKey = QStringLiteral("saveMetadata/dataMining");

// In the order of the PLUS terms; the first stands for no choice.
constexpr std::array<const char*, 10> kDataMiningLabels = {
    QT_TRANSLATE_NOOP("QObject", "Not set"),
    QT_TRANSLATE_NOOP("QObject", "Unspecified"),
    QT_TRANSLATE_NOOP("QObject", "Allowed"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited for AI/ML training"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited for generative AI/ML training"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited except for search engine indexing"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited, see Other Constraints"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited, see the embedded rights expression"),
    QT_TRANSLATE_NOOP("QObject", "Prohibited, see the linked rights expression"),
};

// Row 0 is the "Not set" label and row n + 1 belongs to entry n of kDataMiningValues. The row is
// not range-checked, so callers must keep it below ten. The lookup runs on each call, so the label
// follows the translation installed at that moment.
[[nodiscard]] QString data_mining_choice_label(std::size_t row) {
    return QCoreApplication::translate("QObject", kDataMiningLabels[row]);
}

[[nodiscard]] QString stored_text(const QSettings& settings, const QString& key) {
    return settings.value(key, QString()).toString().trimmed();
}

}  // namespace

QString save_metadata_mode_token(SaveMetadataMode mode) {
    switch (mode) {
    case SaveMetadataMode::none: return QStringLiteral("none");
    case SaveMetadataMode::personal: return QStringLiteral("personal");
    default: return QStringLiteral("basic");
    }
}

// Compares with the output of save_metadata_mode_token instead of spelling the tokens again, so
// reading and writing cannot drift apart. A new mode has to join this list too, or its stored
// token would read back as no match.
std::optional<SaveMetadataMode> save_metadata_mode_from_token(const QString& token) {
    for (const SaveMetadataMode mode : {SaveMetadataMode::none, SaveMetadataMode::basic, SaveMetadataMode::personal}) {
        if (token == save_metadata_mode_token(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

SaveMetadataMode stored_save_metadata_mode() {
    const QString token = app_settings().value(kAutoAddKey, QString()).toString();
    return save_metadata_mode_from_token(token).value_or(SaveMetadataMode::basic);
}

void set_stored_save_metadata_mode(SaveMetadataMode mode) {
    QSettings settings = app_settings();
    settings.setValue(kAutoAddKey, save_metadata_mode_token(mode));
}

PersonalSaveMetadata stored_personal_save_metadata() {
    const QSettings settings = app_settings();
    PersonalSaveMetadata metadata;
    metadata.author_name = stored_text(settings, kAuthorNameKey);
    metadata.copyright_notice = stored_text(settings, kCopyrightNoticeKey);
    metadata.contact_email = stored_text(settings, kContactEmailKey);
    metadata.contact_website = stored_text(settings, kContactWebsiteKey);
    // A missing key means asking first, the same default as in the struct.
    metadata.ask_before_adding = settings.value(kAskBeforeAddingKey, true).toBool();
    metadata.data_mining = stored_text(settings, kDataMiningKey);
    return metadata;
}

void set_stored_personal_save_metadata(const PersonalSaveMetadata& metadata) {
    QSettings settings = app_settings();
    // An empty text is stored as such and reads back just like a missing key, so clearing a field
    // needs no removal of its key.
    settings.setValue(kAuthorNameKey, metadata.author_name.trimmed());
    settings.setValue(kCopyrightNoticeKey, metadata.copyright_notice.trimmed());
    settings.setValue(kContactEmailKey, metadata.contact_email.trimmed());
    settings.setValue(kContactWebsiteKey, metadata.contact_website.trimmed());
    settings.setValue(kAskBeforeAddingKey, metadata.ask_before_adding);
    settings.setValue(kDataMiningKey, metadata.data_mining.trimmed());
}

QList<DataMiningChoice> data_mining_choices() {
    QList<DataMiningChoice> choices{{QString(), data_mining_choice_label(0)}};
    // The nine values take rows 1 to 9 of the ten labels. A value added to kDataMiningValues needs
    // a label at the matching place, or the last index would run past the label array.
    for (std::size_t index = 0; index < metadata::kDataMiningValues.size(); ++index) {
        const std::string_view value = metadata::kDataMiningValues[index];
        // A string_view promises no terminating zero, so the length is passed along.
        choices.append({QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())),
                        data_mining_choice_label(index + 1)});
    }
    return choices;
}

QString data_mining_label(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return data_mining_choice_label(0);
    }
    // For example, index 2 selects row 3, "Prohibited for AI/ML training". A value without an
    // index is shown as it stands, so the user still sees what the file holds.
    const std::optional<std::size_t> index = metadata::data_mining_value_index(trimmed.toStdString());
    return index.has_value() ? data_mining_choice_label(*index + 1) : trimmed;
}

QString suggested_copyright_notice(const QString& name, int year) {
    // The two-argument arg fills both places in one pass, so a name that itself contains "%1"
    // stays intact. The outer trim removes the space left by a blank name: year 2024 without a
    // name gives "© 2024".
    return QStringLiteral("\u00A9 %1 %2").arg(QString::number(year), name.trimmed()).trimmed();
}

bool stored_show_file_info_privacy_notice() {
    return app_settings().value(QStringLiteral("fileInfo/showPrivacyNotice"), true).toBool();
}

void set_stored_show_file_info_privacy_notice(bool shown) {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("fileInfo/showPrivacyNotice"), shown);
}

bool save_format_carries_metadata(const QString& extension) {
    static const QStringList carriers = {
        QStringLiteral("psd"), QStringLiteral("psb"),  QStringLiteral("psdt"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("png"),  QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("jxl"),
        QStringLiteral("avif"), QStringLiteral("pdf"),
    };
    return carriers.contains(extension.toLower());
}

QStringList file_info_creators(const DocumentFileInfo& info) {
    QStringList creators;
    for (const std::string& author : metadata::read_fields(info).authors) {
        creators.append(QString::fromStdString(author));
    }
    return creators;
}

bool file_info_names_creator(const DocumentFileInfo& info, const QString& name) {
    const QString wanted = name.trimmed();
    // Without this test a blank name would match a blank author entry in the file.
    if (wanted.isEmpty()) {
        return false;
    }
    for (const QString& creator : file_info_creators(info)) {
        if (creator.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Expects trimmed texts, as stored_personal_save_metadata returns them, because a text of spaces
// counts as filled in here.
bool add_personal_save_metadata(DocumentFileInfo& info, const PersonalSaveMetadata& metadata) {
    // The parameter hides the namespace of the same name, but a name before "::" is looked up only
    // among namespaces and types, so both uses work side by side.
    const metadata::FileInfoFields before = metadata::read_fields(info);
    metadata::FileInfoFields after = before;
    // The comparison ignores case, so a file naming "ann lee" does not gain a second author "Ann
    // Lee".
    if (!metadata.author_name.isEmpty() && !file_info_names_creator(info, metadata.author_name)) {
        after.authors.push_back(metadata.author_name.toStdString());
    }
    if (!metadata.copyright_notice.isEmpty() && after.copyright_notice.empty()) {
        after.copyright_notice = metadata.copyright_notice.toStdString();
        // The status is touched only together with a notice filled in here; a status the file
        // already states is kept.
        if (after.copyright_status == metadata::CopyrightStatus::unknown) {
            after.copyright_status = metadata::CopyrightStatus::copyrighted;
        }
    }
    if (!metadata.contact_email.isEmpty() && after.contact_email.empty()) {
        after.contact_email = metadata.contact_email.toStdString();
    }
    if (!metadata.contact_website.isEmpty() && after.contact_url.empty()) {
        after.contact_url = metadata.contact_website.toStdString();
    }
    if (!metadata.data_mining.isEmpty() && after.data_mining.empty()) {
        after.data_mining = metadata.data_mining.toStdString();
    }
    return metadata::apply_fields(info, before, after);
}

// Tests the same two conditions as the data-mining step of add_personal_save_metadata, so true
// means that a merge would fill this field. The two must change together.
bool personal_data_mining_missing(const DocumentFileInfo& info, const PersonalSaveMetadata& metadata) {
    return !metadata.data_mining.isEmpty() && metadata::read_fields(info).data_mining.empty();
}

}  // namespace velmor::ui
