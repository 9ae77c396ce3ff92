/*
 * Checks that the save metadata mode survives the trip through its stored text token and that
 * unknown text reads as basic, using a temporary settings root that is reset at the end.
 */
#include "ui/save/save_metadata_preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

TEST(SaveMetadataPreferences, TokensAndStoredMode) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    set_app_settings_root(root.path());
    EXPECT_EQ(stored_save_metadata_mode(), SaveMetadataMode::basic);
    struct Case {
        const char* stored;
        SaveMetadataMode mode;
    };
    // Tokens match exactly: "None" and " none" both fall back to basic, so neither case nor spaces
    // are forgiven here.
    for (const Case& c : {Case{"none", SaveMetadataMode::none}, Case{"personal", SaveMetadataMode::personal},
                          Case{"basic", SaveMetadataMode::basic}, Case{"None", SaveMetadataMode::basic},
                          Case{" none", SaveMetadataMode::basic}, Case{"", SaveMetadataMode::basic}}) {
        app_settings().setValue("saveMetadata/autoAdd", QString::fromLatin1(c.stored));
        EXPECT_EQ(stored_save_metadata_mode(), c.mode) << c.stored;
    }
    set_stored_save_metadata_mode(SaveMetadataMode::none);
    EXPECT_EQ(app_settings().value("saveMetadata/autoAdd").toString(), "none");
    // A value outside the enum still yields a valid token, whereas parsing an unknown token yields
    // no value and leaves the fallback to the caller.
    EXPECT_EQ(save_metadata_mode_token(static_cast<SaveMetadataMode>(7)), "basic");
    EXPECT_FALSE(save_metadata_mode_from_token("Basic"));
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
