#pragma once

// What the program adds of its own to the files it saves, as the user chose
// in the preferences ("saveMetadata/autoAdd"). GUI thread, like the
// preference store.

#include <QString>

#include <optional>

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

}  // namespace velmor::ui
