#pragma once

// What the program adds of its own to the files it saves, as the user chose
// in the preferences ("saveMetadata/autoAdd"). GUI thread, like the
// preference store.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/model/document_neighbours.h"

namespace velmor::ui {

enum class SaveMetadataMode : int {
    none = 0,      // nothing of Velmor's own
    basic = 1,     // the save stamp
    personal = 2,  // the stamp plus the user's name, copyright and data-mining choice
};

// "none", "basic" or "personal"; any other value gives "basic".
[[nodiscard]] QString save_metadata_mode_token(SaveMetadataMode mode);
// Only the exact lower-case tokens match.
[[nodiscard]] std::optional<SaveMetadataMode> save_metadata_mode_from_token(const QString& token);
// `basic` for a missing key or a text that is no token.
[[nodiscard]] SaveMetadataMode stored_save_metadata_mode();
void set_stored_save_metadata_mode(SaveMetadataMode mode);

// The user's own data a personal save adds to the file information. Texts
// are stored and read back trimmed ("saveMetadata/authorName",
// "…/copyrightNotice", "…/contactEmail", "…/contactWebsite",
// "…/askBeforeAdding", "…/dataMining").
struct PersonalSaveMetadata {
    QString author_name;
    QString copyright_notice;
    QString contact_email;
    QString contact_website;
    bool ask_before_adding = true;
    QString data_mining;  // a PLUS data-mining URI, or empty
};
[[nodiscard]] PersonalSaveMetadata stored_personal_save_metadata();
void set_stored_personal_save_metadata(const PersonalSaveMetadata& metadata);

struct DataMiningChoice {
    QString value;  // empty for no choice
    QString label;  // translated
};
// "Not set" first, then the nine PLUS terms in their index order.
[[nodiscard]] QList<DataMiningChoice> data_mining_choices();
// The label of the choice ("Not set" for an empty value); an unknown value
// comes back itself, trimmed.
[[nodiscard]] QString data_mining_label(const QString& value);
// "© <year> <name>", trimmed.
[[nodiscard]] QString suggested_copyright_notice(const QString& name, int year);
// "fileInfo/showPrivacyNotice", default true.
[[nodiscard]] bool stored_show_file_info_privacy_notice();
void set_stored_show_file_info_privacy_notice(bool shown);

// psd, psb, psdt, jpg, jpeg, jpe, png, tif, tiff, webp, gif, jxl, avif and
// pdf, in any case.
[[nodiscard]] bool save_format_carries_metadata(const QString& extension);

// The authors the file information names, in order.
[[nodiscard]] QStringList file_info_creators(const DocumentFileInfo& info);
// Whether an author equals the name, both trimmed, case ignored; false for a blank name.
[[nodiscard]] bool file_info_names_creator(const DocumentFileInfo& info, const QString& name);
// Adds the author beside the ones named and fills the empty copyright (then
// marked copyrighted when its status was unknown), e-mail, website and
// data-mining fields; nothing the file holds is replaced. True when the file
// information changed.
bool add_personal_save_metadata(DocumentFileInfo& info, const PersonalSaveMetadata& metadata);
// A data-mining choice is stored and the file information has none.
[[nodiscard]] bool personal_data_mining_missing(const DocumentFileInfo& info, const PersonalSaveMetadata& metadata);

}  // namespace velmor::ui
