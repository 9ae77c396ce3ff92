// The command registry: resolution of defaults and overrides, the stored
// overrides, tooltips, reserved keys, and shortcuts on the real window.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <vector>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {
namespace {

// Tests the command registry from the plain resolution of defaults and overrides up to a key press
// in a real window. Registry tests register actions, apply overrides, then look at the QAction
// shortcuts and the stored settings. A HotkeyRegistry loads its stored overrides when it is
// constructed, so the settings root must be set, and a file seeded, before that point. The last
// test does without the fixture and takes its window and settings from WindowHarness.
QKeySequence key(const char* text) { return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText); }

QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> list;
    for (const char* text : texts) {
        list.append(key(text));
    }
    return list;
}

class HotkeyRegistryTest : public ::testing::Test {
protected:
    HotkeyRegistryTest() { set_app_settings_root(settings_.path()); }
    // This body runs before settings_ is destroyed, so the root no longer points to the folder
    // when it is removed.
    ~HotkeyRegistryTest() override { set_app_settings_root(QString()); }

    QAction* action(const QString& text = QStringLiteral("Action")) {
        actions_.push_back(std::make_unique<QAction>(text));
        return actions_.back().get();
    }

    static void seed(const char* ini) {
        // QFile::open creates no folders, so the path has to exist first. A failed ASSERT leaves
        // seed() but not the calling test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(app_settings_file_path()).absolutePath()));
        QFile file(app_settings_file_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    QTemporaryDir settings_;
    std::vector<std::unique_ptr<QAction>> actions_;
};

TEST_F(HotkeyRegistryTest, ResolutionServesOverridesFirstAndEarlierCommandsWin) {
    struct Case {
        const char* name;
        QList<QKeySequence> a_defaults;
        QList<QKeySequence> b_defaults;
        HotkeyOverrides overrides;
        QList<QKeySequence> a_gets;
        QList<QKeySequence> b_gets;
        std::vector<std::tuple<QString, QKeySequence, QString>> suppressed;
    };
    const QString a = QStringLiteral("a.cmd");
    const QString b = QStringLiteral("b.cmd");
    // In "override takes a default" b comes later, yet its override is served first: b gets Ctrl+K
    // in place of F2 and a is left with nothing. Between two overrides the earlier command wins,
    // so a gets Ctrl+K and b keeps just F3. An empty override claims nothing, not even F4, and
    // leaves Ctrl+K to b with no conflict recorded. An id outside the command list claims nothing
    // either, so a keeps F5.
    const std::vector<Case> cases = {
        {"same default", keys({"Ctrl+K"}), keys({"Ctrl+K"}), {}, keys({"Ctrl+K"}), {}, {{b, key("Ctrl+K"), a}}},
        {"override takes a default", keys({"Ctrl+K"}), keys({"F2"}), {{b, keys({"Ctrl+K"})}}, {}, keys({"Ctrl+K"}),
         {{a, key("Ctrl+K"), b}}},
        {"both overridden", {}, {}, {{a, keys({"Ctrl+K"})}, {b, keys({"Ctrl+K", "F3"})}}, keys({"Ctrl+K"}),
         keys({"F3"}), {{b, key("Ctrl+K"), a}}},
        {"empty override frees the defaults", keys({"Ctrl+K", "F4"}), keys({"Ctrl+K"}), {{a, {}}}, {},
         keys({"Ctrl+K"}), {}},
        {"override of an unknown id", keys({"F5"}), {}, {{QStringLiteral("x.cmd"), keys({"F5"})}}, keys({"F5"}), {},
         {}},
    };
    for (const Case& c : cases) {
        std::vector<HotkeyCommand> commands;
        commands.push_back(HotkeyCommand{a, {}, nullptr, c.a_defaults});
        commands.push_back(HotkeyCommand{b, {}, nullptr, c.b_defaults});
        const HotkeyResolution resolved = resolve_hotkey_assignments(commands, c.overrides);
        // value() also returns an empty list for a missing id, so the size is what shows that both
        // commands have an entry and x.cmd has none.
        EXPECT_EQ(resolved.assignments.size(), 2) << c.name;
        EXPECT_EQ(resolved.assignments.value(a), c.a_gets) << c.name;
        EXPECT_EQ(resolved.assignments.value(b), c.b_gets) << c.name;
        // The loop indexes by the expected size, so a shorter result must stop the test here.
        ASSERT_EQ(resolved.suppressed.size(), c.suppressed.size()) << c.name;
        for (std::size_t i = 0; i < c.suppressed.size(); ++i) {
            EXPECT_EQ(resolved.suppressed[i].command_id, std::get<0>(c.suppressed[i])) << c.name;
            EXPECT_EQ(resolved.suppressed[i].shortcut, std::get<1>(c.suppressed[i])) << c.name;
            EXPECT_EQ(resolved.suppressed[i].holder_id, std::get<2>(c.suppressed[i])) << c.name;
        }
    }
}

TEST_F(HotkeyRegistryTest, RegistrationRefusesDuplicatesAndIgnoresNullOrEmpty) {
    HotkeyRegistry registry;
    registry.register_command(action(), QStringLiteral("edit.cut"), {QKeySequence(), key("Ctrl+X")}, QString());
    ASSERT_NE(registry.find_command(QStringLiteral("edit.cut")), nullptr);
    EXPECT_EQ(registry.find_command(QStringLiteral("edit.cut"))->default_shortcuts, keys({"Ctrl+X"}));
    try {
        registry.register_command(action(), QStringLiteral("edit.cut"), keys({"F2"}), QStringLiteral("tools"));
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Duplicate hotkey command id: edit.cut");
    }
    // A null action or an empty id is ignored without an exception, unlike a duplicate. The checks
    // that follow also show that the refused duplicate did not replace the defaults: they are
    // still Ctrl+X, not F2.
    registry.register_command(nullptr, QStringLiteral("edit.copy"), {}, QString());
    registry.register_command(action(), QString(), {}, QString());
    ASSERT_EQ(registry.commands().size(), 1U);
    EXPECT_EQ(registry.commands().front().default_shortcuts, keys({"Ctrl+X"}));
    registry.set_default_shortcuts(QStringLiteral("edit.cut"), {key("F2"), QKeySequence()});
    EXPECT_EQ(registry.commands().front().default_shortcuts, keys({"F2"}));
    registry.unregister_command(QStringLiteral("edit.cut"));
    EXPECT_TRUE(registry.commands().empty());
}

TEST_F(HotkeyRegistryTest, StorageTextRoundTrip) {
    EXPECT_EQ(hotkey_shortcuts_to_storage(keys({"Ctrl+X", "F2"})), QStringLiteral("Ctrl+X\nF2"));
    EXPECT_EQ(hotkey_shortcuts_to_storage({}), QString());
    EXPECT_TRUE(hotkey_shortcuts_from_storage(QString()).isEmpty());
    struct Case {
        const char* text;
        QList<QKeySequence> expected;
    };
    // In the second row blank lines and surrounding blanks go, and the repeated Ctrl+Shift+Z keeps
    // its first place. In the third, text that does not parse is left out without losing the F3
    // after it.
    for (const Case& c : {Case{"Ctrl+X\nF2", keys({"Ctrl+X", "F2"})},
                          Case{"\n  Ctrl+Shift+Z \n\nF2\nCtrl+Shift+Z\n", keys({"Ctrl+Shift+Z", "F2"})},
                          Case{"Ctrl+Nonsense\nF3", keys({"F3"})}}) {
        EXPECT_EQ(hotkey_shortcuts_from_storage(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
    EXPECT_TRUE(hotkey_shortcut_lists_equivalent(keys({"Ctrl+C", "F3"}), {key("F3"), QKeySequence(), key("Ctrl+C")}));
    EXPECT_FALSE(hotkey_shortcut_lists_equivalent(keys({"F3", "F3"}), keys({"F3"})));
}

TEST_F(HotkeyRegistryTest, ApplyOverridesStoresOnlyRealDifferencesAndLoadsThemBack) {
    HotkeyRegistry registry;
    QAction* copy = action(QStringLiteral("&Copy"));
    QAction* slashed = action(QStringLiteral("Slashed"));
    registry.register_command(copy, QStringLiteral("edit.copy"), keys({"Ctrl+C", "F3"}), QString());
    // QSettings takes "/" in a key as a group separator, so this id shows whether ids are escaped
    // for storage; the childGroups() check below would find a group otherwise.
    registry.register_command(slashed, QStringLiteral("scripts.a/b\\c%d"), {}, QStringLiteral("scripts"));
    registry.register_command(action(), QStringLiteral("layer.rename"), keys({"F2"}), QString());
    // Two of the four are kept. edit.copy lists its defaults in another order, which is no
    // difference, and no.such is not registered. The empty list for layer.rename counts, since it
    // takes F2 away.
    registry.apply_overrides({{QStringLiteral("edit.copy"), keys({"F3", "Ctrl+C"})},
                              {QStringLiteral("scripts.a/b\\c%d"), keys({"Ctrl+Alt+1"})},
                              {QStringLiteral("layer.rename"), {}},
                              {QStringLiteral("no.such"), keys({"F9"})}});
    EXPECT_EQ(registry.overrides().size(), 2);
    EXPECT_EQ(slashed->shortcuts(), keys({"Ctrl+Alt+1"}));
    EXPECT_EQ(slashed->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(copy->shortcuts(), keys({"Ctrl+C", "F3"}));
    QSettings settings = app_settings();
    settings.beginGroup(QStringLiteral("hotkeys"));
    EXPECT_EQ(settings.childGroups(), QStringList());
    EXPECT_EQ(settings.childKeys().size(), 2);
    settings.endGroup();

    // No commands are registered here, so loading has to keep overrides for ids it does not know
    // yet.
    HotkeyRegistry reloaded;
    EXPECT_EQ(reloaded.overrides(), registry.overrides());
}

TEST_F(HotkeyRegistryTest, ReservedKeysAreRefusedInStoredAndAppliedOverrides) {
    // The \\n reaches the file as \n, which QSettings turns into a line break inside a quoted
    // value, so edit.copy stores four shortcuts, one per line.
    seed("[hotkeys]\nedit.copy=\"Esc\\nF3\\nSpace\\nCtrl+Esc\"\nedit.cut=Shift+Left\nedit.paste=\"1\\nShift+1\"\n");
    // No command is registered yet, so no default can permit Esc, and F3 alone is left of the
    // four.
    HotkeyRegistry registry;
    EXPECT_EQ(registry.overrides().value(QStringLiteral("edit.copy")), keys({"F3"}));
    EXPECT_EQ(registry.overrides().value(QStringLiteral("edit.cut")), QList<QKeySequence>());
    EXPECT_EQ(registry.overrides().value(QStringLiteral("edit.paste")), keys({"Shift+1"}));

    registry.register_command(action(), QStringLiteral("edit.copy"), keys({"Ctrl+C"}), QString());
    // This default is what lets Esc through below, even for another command. Tab is no command's
    // default and is dropped.
    registry.register_command(action(), QStringLiteral("edit.cancel"), keys({"Esc"}), QString());
    registry.apply_overrides({{QStringLiteral("edit.copy"), keys({"Tab", "Esc", "F6"})}});
    // Escape stays bindable where a command has it among its defaults.
    EXPECT_EQ(registry.overrides().value(QStringLiteral("edit.copy")), keys({"Esc", "F6"}));
}

TEST_F(HotkeyRegistryTest, ReservedKeyTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool reserved;
    };
    // Modifiers count key by key: Space is reserved with Shift but free with Ctrl, a plain 5 is
    // reserved but Shift+5 is free, and Escape stays reserved with Ctrl. The keypad flag does not
    // free an arrow. Qt reports Shift+Tab as Key_Backtab, hence its own row.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},       {Qt::Key_Escape, Qt::ControlModifier, true},
        {Qt::Key_Space, Qt::ShiftModifier, true},     {Qt::Key_Space, Qt::ControlModifier, false},
        {Qt::Key_Left, Qt::KeypadModifier, true},     {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_5, Qt::NoModifier, true},            {Qt::Key_5, Qt::ShiftModifier, false},
        {Qt::Key_Delete, Qt::NoModifier, false},      {Qt::Key_A, Qt::NoModifier, false},
        {Qt::Key_F1, Qt::NoModifier, false},          {Qt::Key_Tab, Qt::MetaModifier, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, true},   {Qt::Key_Backspace, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_reserved_binding_key(c.key, c.modifiers), c.reserved) << std::hex << c.key << " " << c.modifiers.toInt();
    }
}

TEST_F(HotkeyRegistryTest, CleanTextAndTooltips) {
    struct Case {
        QString text;
        QString clean;
    };
    const QString rtl = QString(QChar(0x2067)) + QStringLiteral("\u0645\u0644\u0641") + QChar(0x2069);
    // A single & goes and && becomes one &. The " (&F)" suffix is removed after the right-to-left
    // text, while the Latin "File (&F)" keeps its "(F)".
    for (const Case& c : {Case{QStringLiteral("Save &As..."), QStringLiteral("Save As...")},
                          Case{QStringLiteral("Fish && Chips&"), QStringLiteral("Fish & Chips")},
                          Case{rtl + QStringLiteral(" (&F)"), rtl},
                          Case{QStringLiteral("File (&F)"), QStringLiteral("File (F)")}}) {
        QAction probe(c.text);
        EXPECT_EQ(clean_action_text(&probe), c.clean) << c.text.toStdString();
    }
    EXPECT_EQ(clean_action_text(nullptr), QString());

    QAction undo(QStringLiteral("&Undo"));
    undo.setShortcuts(keys({"Ctrl+Z", "Alt+Backspace"}));
    refresh_action_tooltip(&undo);
#ifdef Q_OS_MACOS
    EXPECT_EQ(undo.toolTip(), QString::fromUtf8("Undo (\u2318Z, \u2325\u232B)"));
#else
    EXPECT_EQ(undo.toolTip(), QStringLiteral("Undo (Ctrl+Z, Alt+Backspace)"));
#endif
    QAction move(QStringLiteral("Move"));
    // The detail becomes a second line of the tooltip, with %CTRL% and %ALT% replaced by the
    // platform's key names. This action has no shortcut, so no parentheses follow its name.
    move.setProperty("velmor.tooltipDetail", QStringLiteral("Hold %CTRL% to pick, %ALT% to copy"));
    refresh_action_tooltip(&move);
#ifdef Q_OS_MACOS
    EXPECT_EQ(move.toolTip(), QStringLiteral("Move\nHold Command to pick, Option to copy"));
#else
    EXPECT_EQ(move.toolTip(), QStringLiteral("Move\nHold Ctrl to pick, Alt to copy"));
#endif
}

TEST(HotkeyWindow, RegisteredShortcutFiresAndShowsInTooltip) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    auto* action = new QAction(QStringLiteral("&Probe"), &window);
    // Qt needs the action on a widget before its shortcut can fire.
    window.addAction(action);
    window.register_hotkey(action, QStringLiteral("test.probe"), key("Ctrl+Shift+F7"), QStringLiteral("tools"));
    EXPECT_THROW(window.register_hotkey(new QAction(&window), QStringLiteral("test.probe"), QKeySequence(), QString()),
                 std::logic_error);
    window.hotkeys().apply_to_actions();
#ifdef Q_OS_MACOS
    EXPECT_EQ(action->toolTip(), QString::fromUtf8("Probe (\u21E7\u2318F7)"));
#else
    EXPECT_EQ(action->toolTip(), QStringLiteral("Probe (Ctrl+Shift+F7)"));
#endif
    window.activateWindow();
    // Activation is asynchronous, and without an active window the key press would not trigger the
    // shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy fired(action, &QAction::triggered);
    QTest::keyClick(&window, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired.count(), 1);
    // Registering a command and applying its defaults must not write overrides to the settings.
    EXPECT_FALSE(harness.settings_bytes().contains("[hotkeys]"));
}

}  // namespace
}  // namespace velmor::ui
