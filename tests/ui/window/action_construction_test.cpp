// The action recipe every window command is made by, and the re-translation
// of the whole window when the interface language changes.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTranslator>

#include <stdexcept>
#include <string>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// German for a few texts of the window's context.
class GermanWindowTexts : public QTranslator {
public:
    // The base class reports an empty translator when no file is loaded, and Qt sends no language
    // change for an empty one, so this has to return false.
    [[nodiscard]] bool isEmpty() const override { return false; }
    // A null string tells Qt that there is no translation here, so it falls back to the source
    // text. Only the default context is served; the same words under another context stay English.
    [[nodiscard]] QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                                    int /*n*/) const override {
        if (std::string(context) != kDefaultTranslationContext) {
            return QString();
        }
        const std::string text(source);
        if (text == "&Save") return QStringLiteral("&Speichern");
        if (text == "Ready") return QStringLiteral("Bereit");
        if (text == "Caption") return QStringLiteral("Beschriftung");
        return QString();
    }
};

// Follows one recipe through everything it sets up: the owning menu, the object name, the stored
// source text, the command registry, the document rule and the slot.
TEST(ActionRecipe, MakesANamedRegisteredBoundCommandThatRunsItsSlot) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu menu(&window);
    int runs = 0;
    QAction* action = window.add_recipe_action(
        &menu, ActionRecipe{"&Save", "testSaveAction", "test.save", {QKeySequence(QStringLiteral("Ctrl+S"))}, true},
        [&runs] { ++runs; });

    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->parent(), &menu);
    EXPECT_TRUE(menu.actions().contains(action));
    EXPECT_EQ(action->text(), QStringLiteral("&Save"));
    EXPECT_EQ(action->objectName(), QStringLiteral("testSaveAction"));
    // The source text and its context stay on the action as properties, which is what a later
    // language change needs to look the text up again.
    EXPECT_EQ(action->property(kTranslationTextProperty).toString(), QStringLiteral("&Save"));
    EXPECT_EQ(action->property(kTranslationContextProperty).toString(), QStringLiteral("velmor::ui::MainWindow"));
    EXPECT_EQ(window.registered_action(QStringLiteral("test.save")), action);
    const HotkeyCommand* command = window.hotkeys().find_command(QStringLiteral("test.save"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->default_shortcuts, QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+S"))});
    EXPECT_TRUE(command->category.isEmpty());
    // Registration records the defaults only; the registry applies them later.
    EXPECT_TRUE(action->shortcut().isEmpty());
    // A document action starts disabled without a document and follows it.
    window.update_document_action_state();
    EXPECT_FALSE(action->isEnabled());
    harness.add_blank_document();
    window.update_document_action_state();
    EXPECT_TRUE(action->isEnabled());

    // Triggered only once a document exists, because Qt ignores a trigger on a disabled action and
    // the slot would not run.
    action->trigger();
    EXPECT_EQ(runs, 1);
}

// Without a menu, the window itself owns and holds the action. An empty key list still registers
// the command, and an empty slot is accepted.
TEST(ActionRecipe, WindowLevelCommandsAndEmptyKeys) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* action =
        window.add_recipe_action(nullptr, ActionRecipe{"Revert", "testRevertAction", "test.revert", {}, false}, {});
    EXPECT_EQ(action->parent(), &window);
    EXPECT_TRUE(window.actions().contains(action));
    const HotkeyCommand* command = window.hotkeys().find_command(QStringLiteral("test.revert"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->default_shortcuts.isEmpty());
    // Not a document action: it keeps its own enabled state.
    window.update_document_action_state();
    EXPECT_TRUE(action->isEnabled());
}

TEST(ActionRecipe, ASecondRegistrationOfAnIdThrowsWithTheId) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu menu(&window);
    // The File menu registered it while the window was built.
    ASSERT_NE(window.registered_action(QStringLiteral("file.open")), nullptr);
    // Uses try and catch rather than EXPECT_THROW because the message is checked too. FAIL()
    // catches the case where nothing is thrown.
    try {
        window.add_recipe_action(&menu, ActionRecipe{"&Open...", "fileOpenAgainAction", "file.open", {}, false}, {});
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Duplicate hotkey command id: file.open");
    }
}

TEST(Retranslation, ALanguageChangeRetranslatesBoundTextsCallbacksAndTheStatusBar) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu menu(&window);
    // A key no window command holds: File > Save keeps Ctrl+S.
    QAction* save = window.add_recipe_action(
        &menu, ActionRecipe{"&Save", "testSaveAction", "test.save", {QKeySequence(QStringLiteral("Ctrl+F9"))}, true},
        {});
    // Registration alone leaves the action without a shortcut; applying the defaults gives the
    // tooltip a key to name.
    window.hotkeys().apply_to_actions();
    // Has the same text as the action but no binding, so it shows that only bound texts are
    // translated.
    auto* unbound = new QLabel(QStringLiteral("&Save"), &window);
    auto* bound = new QLabel(&window);
    bind_widget_text(bound, "Caption");
    int calls = 0;
    // The window registers callbacks of its own while it is built, so the test compares against
    // this count and not against zero.
    const std::size_t registered = MainWindowTestAccess::retranslation_count(window);
    window.register_retranslation([&calls] { ++calls; });
    EXPECT_EQ(calls, 1);  // once at once
    // An empty callback is dropped: after both calls the count has grown by one, not two.
    window.register_retranslation({});
    EXPECT_EQ(MainWindowTestAccess::retranslation_count(window), registered + 1);

    GermanWindowTexts german;
    QCoreApplication::installTranslator(&german);
    // The widgets receive the language change through posted events, so nothing is translated
    // until these are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(save->text(), QStringLiteral("&Speichern"));
    EXPECT_EQ(bound->text(), QStringLiteral("Beschriftung"));
    EXPECT_EQ(unbound->text(), QStringLiteral("&Save"));
    // One call came at registration and at least one from the change; how many a change causes is
    // left open.
    EXPECT_GE(calls, 2);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
    // The tooltip follows the new text and still names the shortcut.
    EXPECT_EQ(save->toolTip(), QStringLiteral("Speichern (%1)").arg(QKeySequence(QStringLiteral("Ctrl+F9"))
                                                                         .toString(QKeySequence::NativeText)));

    // Removing the translator is a language change as well, and the stored source texts bring
    // English back.
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::processEvents();
    EXPECT_EQ(save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
}

}  // namespace
}  // namespace velmor::ui
