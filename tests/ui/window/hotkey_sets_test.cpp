// Hotkey sets: the built-in layouts as overrides, recognition of the set the
// overrides amount to (on the real window's commands), and the user sets,
// active set and last folder in the preference store.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"
#include "ui/window/hotkey_files.h"
#include "ui/window/hotkey_sets.h"

namespace velmor::ui {
namespace {

// Checks hotkey sets from table to preference store. A set is turned into overrides against a
// command list, those go into the window's registry, and the recognition step must name the same
// set again from the registry's state. The store tests run on a temporary settings root with a
// single known command. They write sets through the store or as raw settings and read them back
// through the loader. Shortcuts are written as portable text, so the expected values do not depend
// on platform or language.
QKeySequence key(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

TEST(HotkeySetsTable, HoldsThreeSetsFoundOnlyByTheirExactIds) {
    const auto sets = builtin_hotkey_sets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_STREQ(sets[0].id, "photoshop");
    EXPECT_EQ(sets[0].entry_count, 22u);
    EXPECT_STREQ(sets[1].id, "gimp");
    EXPECT_EQ(sets[1].entry_count, 107u);
    EXPECT_STREQ(sets[2].id, "krita");
    EXPECT_EQ(sets[2].entry_count, 50u);
    // Compares addresses, which works because `sets` is a view of the table and not a copy. The
    // lookup must hand out the table's own element.
    EXPECT_EQ(find_builtin_hotkey_set("gimp"), &sets[1]);
    EXPECT_EQ(find_builtin_hotkey_set("Photoshop"), nullptr);
    // "velmor" is the id recognition gives to unchanged defaults, yet it has no table entry, so
    // callers must expect null for it.
    EXPECT_EQ(find_builtin_hotkey_set("velmor"), nullptr);
}

TEST(HotkeySetsTable, SetOverridesSkipDefaultsAndUnknownCommands) {
    QAction cut;
    QAction rename;
    QAction fill;
    const std::vector<HotkeyCommand> commands = {
        // The set's own text in another order: nothing to override.
        {QStringLiteral("edit.cut"), QString(), &cut, {key("F2"), key("Ctrl+X")}},
        // The empty text on a command without defaults adds nothing.
        {QStringLiteral("layer.rename"), QString(), &rename, {}},
        {QStringLiteral("layer.fill"), QString(), &fill, {key("Shift+F5")}},
    };
    const HotkeySet& photoshop = *find_builtin_hotkey_set("photoshop");
    // Entries for commands outside this list are left out too, otherwise the other rows of the set
    // would show up here.
    EXPECT_TRUE(hotkey_set_overrides(photoshop, commands).isEmpty());
    // The one entry with a text of its own: Alt+Backspace, not Ctrl+,.
    const HotkeyOverrides gimp = hotkey_set_overrides(*find_builtin_hotkey_set("gimp"), commands);
    // Of the set's 107 entries only those naming one of the three commands can count, and
    // `edit.cut` and `layer.rename` end up without an override.
    ASSERT_EQ(gimp.size(), 1);
    EXPECT_EQ(gimp.value(QStringLiteral("layer.fill")), QList<QKeySequence>{key("Alt+Backspace")});
}

TEST(HotkeySetsRecognition, FollowsTheRealWindowsOverrides) {
    test::WindowHarness harness(false);
    HotkeyRegistry& registry = harness.window().hotkeys();
    EXPECT_EQ(matching_hotkey_set_id(registry.overrides(), registry.commands()), QStringLiteral("velmor"));
    for (const HotkeySet& set : builtin_hotkey_sets()) {
        SCOPED_TRACE(set.id);
        // The previous round's changed map is still applied here. Recognizing the new set
        // afterwards shows that applying replaces the whole map instead of merging into it.
        registry.apply_overrides(hotkey_set_overrides(set, registry.commands()));
        EXPECT_FALSE(registry.overrides().isEmpty());
        EXPECT_EQ(matching_hotkey_set_id(registry.overrides(), registry.commands()), QString::fromLatin1(set.id));
        HotkeyOverrides changed = registry.overrides();
        // One binding off is enough to match no set at all, which is reported as an empty id and
        // not as the nearest set.
        changed.insert(QStringLiteral("file.new"), {key("Ctrl+Alt+Shift+F12")});
        registry.apply_overrides(changed);
        EXPECT_EQ(matching_hotkey_set_id(registry.overrides(), registry.commands()), QString());
    }
    registry.apply_overrides({});
    EXPECT_EQ(matching_hotkey_set_id(registry.overrides(), registry.commands()), QStringLiteral("velmor"));
    // Krita's Ctrl+F goes to Search Commands.
    registry.apply_overrides(hotkey_set_overrides(*find_builtin_hotkey_set("krita"), registry.commands()));
    EXPECT_TRUE(harness.window()
                    .registered_action(QStringLiteral("help.search_commands"))
                    ->shortcuts()
                    .contains(key("Ctrl+F")));
}

TEST(HotkeySetsMaps, EquivalenceIgnoresOrderButNotSize) {
    HotkeyOverrides a;
    a.insert(QStringLiteral("x"), {key("F2"), key("Ctrl+X")});
    HotkeyOverrides b;
    b.insert(QStringLiteral("x"), {key("Ctrl+X"), key("F2")});
    EXPECT_TRUE(hotkey_override_maps_equivalent(a, b));
    EXPECT_TRUE(hotkey_override_maps_equivalent({}, {}));
    // An entry with an empty list still counts as an entry, so the maps now hold two keys against
    // one.
    b.insert(QStringLiteral("y"), {});
    EXPECT_FALSE(hotkey_override_maps_equivalent(a, b));
    // Both maps have two entries again, but "z" faces "y". A plain value lookup would return an
    // empty list for the absent key and look equal, so presence of the key has to be tested.
    a.insert(QStringLiteral("z"), {});
    EXPECT_FALSE(hotkey_override_maps_equivalent(a, b));
}

// Points the application settings at a temporary folder for each test. The constructor body runs
// once the members exist, so the folder's path is ready when it becomes the root.
class HotkeySetsStoreTest : public ::testing::Test {
protected:
    HotkeySetsStoreTest() {
        set_app_settings_root(settings_.path());
        commands_.push_back({QStringLiteral("edit.cut"), QString(), &cut_, {key("Ctrl+X")}});
    }
    // Runs before the members are destroyed, so the root is reset while the temporary folder still
    // exists.
    ~HotkeySetsStoreTest() override { set_app_settings_root(QString()); }

    QTemporaryDir settings_;
    QAction cut_;
    // Holds a pointer to `cut_`, which is declared earlier and therefore outlives this list.
    std::vector<HotkeyCommand> commands_;
};

TEST_F(HotkeySetsStoreTest, StoresSetsKeepsTheFolderAndDerivesTheActiveStyle) {
    // Given a file path, it keeps only the folder; the file name is dropped.
    remember_hotkey_file_folder(settings_.filePath(QStringLiteral("Layout.velmorkeys")));
    EXPECT_EQ(hotkey_file_folder(), QDir(settings_.path()).absolutePath());
    HotkeyOverrides mine;
    mine.insert(QStringLiteral("edit.cut"), {key("F9")});
    const std::vector<UserHotkeySet> sets = {
        {QStringLiteral("user.1"), QStringLiteral("Mine \u2067ملف\u2069"), mine, ToolModifierStyle::Krita},
    };
    // The active set is a built-in one, so the stored modifier style is "gimp" although the user
    // set in the list asks for Krita.
    store_user_hotkey_sets(sets, QStringLiteral("gimp"));
    QSettings settings = app_settings();
    EXPECT_EQ(settings.value(QStringLiteral("hotkeySets/active")).toString(), QStringLiteral("gimp"));
    EXPECT_EQ(settings.value(QStringLiteral("hotkeySets/toolModifiers")).toString(), QStringLiteral("gimp"));
    EXPECT_EQ(settings.value(QStringLiteral("hotkeySets/lastFolder")).toString(),
              QDir(settings_.path()).absolutePath());
    // The direction isolates around the Arabic word are gone from the stored name. The 1 in the
    // key is the first element, as QSettings numbers array entries from 1.
    EXPECT_EQ(settings.value(QStringLiteral("hotkeySets/user/1/name")).toString(), QStringLiteral("Mine ملف"));
    EXPECT_FALSE(settings.value(QStringLiteral("hotkeySets/user/1/shortcuts")).toString().contains(u"toolModifiers"));
    EXPECT_EQ(load_active_hotkey_set_id(), QStringLiteral("gimp"));

    const std::vector<UserHotkeySet> loaded = load_user_hotkey_sets(commands_);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, QStringLiteral("user.1"));
    EXPECT_EQ(loaded[0].overrides, mine);
    // The style survives the round trip although the shortcuts text has no `toolModifiers` entry.
    EXPECT_EQ(loaded[0].tool_modifier_style, ToolModifierStyle::Krita);

    // With the user set active, the stored style comes from that set: Krita instead of "gimp".
    store_user_hotkey_sets(sets, QStringLiteral("user.1"));
    EXPECT_EQ(app_settings().value(QStringLiteral("hotkeySets/toolModifiers")).toString(), QStringLiteral("krita"));
    // A folder that is gone falls back to the documents folder.
    app_settings().setValue(QStringLiteral("hotkeySets/lastFolder"), settings_.filePath(QStringLiteral("gone")));
    // Only the missing folder is ruled out, since the documents folder differs between machines.
    EXPECT_NE(hotkey_file_folder(), settings_.filePath(QStringLiteral("gone")));
}

TEST_F(HotkeySetsStoreTest, DropsRepeatedEmptyAndDamagedElements) {
    {
        QSettings settings = app_settings();
        settings.beginGroup(QStringLiteral("hotkeySets"));
        // No size is given, so `endArray` derives it from the highest index written, here five
        // elements.
        settings.beginWriteArray(QStringLiteral("user"));
        const auto element = [&settings](int index, const char* id, const char* name, const QByteArray& shortcuts) {
            settings.setArrayIndex(index);
            settings.setValue(QStringLiteral("id"), QString::fromLatin1(id));
            settings.setValue(QStringLiteral("name"), QString::fromLatin1(name));
            settings.setValue(QStringLiteral("shortcuts"), QString::fromUtf8(shortcuts));
        };
        HotkeyOverrides first;
        first.insert(QStringLiteral("edit.cut"), {key("F7")});
        element(0, "same", "First", hotkey_overrides_to_json(first, ToolModifierStyle::Velmor));
        // Shares the first element's id but carries no overrides, so finding F7 after loading
        // proves that the first one wins.
        element(1, "same", "Second", hotkey_overrides_to_json({}, ToolModifierStyle::Velmor));
        element(2, "", "Nameless id", hotkey_overrides_to_json({}, ToolModifierStyle::Velmor));
        element(3, "damaged", "Damaged", "{not json");
        element(4, "other", "Other", hotkey_overrides_to_json({}, ToolModifierStyle::Velmor));
        settings.endArray();
        settings.endGroup();
    }
    const std::vector<UserHotkeySet> loaded = load_user_hotkey_sets(commands_);
    // Of five elements, "same" and "other" remain. "other" comes after the damaged one, so a bad
    // element is skipped without ending the read.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].name, QStringLiteral("First"));
    EXPECT_EQ(loaded[0].overrides.value(QStringLiteral("edit.cut")), QList<QKeySequence>{key("F7")});
    EXPECT_EQ(loaded[1].id, QStringLiteral("other"));
}

}  // namespace
}  // namespace velmor::ui
