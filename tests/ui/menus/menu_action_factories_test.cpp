// The recurring entry shapes the menus make, and the utilities beside them.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QHelpEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "support/window_harness.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The entry is followed from creation to use: its texts, its registration under the command id,
// its lack of default keys and its dependence on an open document. The id can be registered once;
// a second entry with the same id throws.
TEST(MenuActionFactories, ACommandActionIsANamedBoundDocumentCommandWithoutKeys) {
    WindowHarness harness(false);
    MainWindow& window = harness.window();
    QMenu menu;
    int runs = 0;
    QAction* action = add_command_action(window, &menu, "Mask Properties...", "layerMaskPropertiesAction",
                                         "test.mask_properties", "Edit the mask's density and feather",
                                         [&runs] { ++runs; }, false);
    EXPECT_TRUE(menu.actions().contains(action));
    EXPECT_EQ(action->text(), QStringLiteral("Mask Properties..."));
    EXPECT_EQ(action->statusTip(), QStringLiteral("Edit the mask's density and feather"));
    EXPECT_EQ(action->property(kTranslationStatusTipProperty).toString(),
              QStringLiteral("Edit the mask's density and feather"));
    // On macOS Qt may move an entry to the application menu because of its text. NoRole keeps it
    // where it was added.
    EXPECT_EQ(action->menuRole(), QAction::NoRole);
    EXPECT_FALSE(action->property(kChannelViewBlockedProperty).toBool());
    // toBool() is also false for a property that was never set, so this second check shows that
    // false was really stored.
    EXPECT_TRUE(action->property(kChannelViewBlockedProperty).isValid());
    EXPECT_EQ(window.registered_action(QStringLiteral("test.mask_properties")), action);
    EXPECT_TRUE(window.hotkeys().find_command(QStringLiteral("test.mask_properties"))->default_shortcuts.isEmpty());
    // No document is open yet, so the update has to disable the entry. A disabled action ignores
    // trigger(), which means that the single run counted below also shows that adding a document
    // enabled it.
    window.update_document_action_state();
    EXPECT_FALSE(action->isEnabled());
    harness.add_blank_document();
    action->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(add_command_action(window, &menu, "Again", "againAction", "test.mask_properties", nullptr, {}, true),
                 std::logic_error);
}

// One window and one menu serve a series of factories in turn, so counts are compared with a
// starting value where the window may already have entries of its own.
TEST(MenuActionFactories, CheckableStyleDepthAndAdjustmentEntries) {
    WindowHarness harness(false);
    MainWindow& window = harness.window();
    QMenu menu;
    std::vector<bool> states;
    QAction* lock = make_checkable_command_action(window, "Lock All", "testLockAllAction",
                                                  [&states](bool on) { states.push_back(on); });
    EXPECT_EQ(lock->parent(), &window);
    EXPECT_TRUE(lock->isCheckable());
    EXPECT_EQ(lock->menuRole(), QAction::NoRole);
    harness.add_blank_document();
    // Each trigger flips the check mark and passes the new state to the callback, so two of them
    // give true and then false.
    lock->trigger();
    lock->trigger();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    // The list may already hold the window's own style entries, so it is measured first and must
    // then grow by two, with the newest entry last.
    const std::size_t listed = static_cast<std::size_t>(window.layer_style_effect_actions().size());
    QAction* blending =
        add_layer_style_effect_action(window, &menu, "Blending Options...", "testBlendingOptionsAction", {});
    QAction* shadow = add_layer_style_effect_action(window, &menu, "Drop Shadow...", "testDropShadowAction",
                                                    LayerStyleEffect::drop_shadow);
    // An entry made without an effect stores -1, which keeps it apart from the entries that name
    // one; the drop shadow stores 9.
    EXPECT_EQ(blending->property(kLayerStylePageEffectProperty).toInt(), -1);
    EXPECT_EQ(shadow->property(kLayerStylePageEffectProperty).toInt(), 9);
    EXPECT_EQ(static_cast<std::size_t>(window.layer_style_effect_actions().size()), listed + 2);
    EXPECT_EQ(window.layer_style_effect_actions().back(), shadow);

    QActionGroup depths(&menu);
    QAction* eight = add_bit_depth_action(window, &menu, &depths, "&8 Bits/Channel", "test8BitAction", "test.mode_8",
                                          BitDepth::u8);
    QAction* sixteen = add_bit_depth_action(window, &menu, &depths, "&16 Bits/Channel", "test16BitAction",
                                            "test.mode_16", BitDepth::u16);
    // An exclusive group keeps at most one depth checked, so choosing 16 bits clears the mark on 8
    // bits. Both entries must have joined the group in the order they were made.
    EXPECT_TRUE(depths.isExclusive());
    EXPECT_EQ(depths.actions(), (QList<QAction*>{eight, sixteen}));
    EXPECT_EQ(window.registered_action(QStringLiteral("test.mode_16")), sixteen);

    QAction* invert = add_adjustment_filter_action(window, &menu, "&Invert", "testInvertAction", "test.filters.invert",
                                                   QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(invert->property(kFilterIdentifierProperty).toString(), QStringLiteral("test.filters.invert"));
    EXPECT_EQ(window.hotkeys().find_command(QStringLiteral("test.filters.invert"))->default_shortcuts,
              QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+I"))});
    // Their commands are not built: the table says so with the entry's text.
    invert->trigger();
    // The message uses the entry's text without the ampersand that marks its access key: "&Invert"
    // becomes "Invert".
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Invert is not available yet."));
    int opened = 0;
    QAction* exposure = add_adjustment_dialog_action(window, &menu, "&Exposure...", "testExposureAction",
                                                     "test.exposure", "EXP", [&opened] { ++opened; }, {});
    exposure->trigger();
    // This entry was given a callback of its own, so triggering it runs that instead of reporting
    // a missing command.
    EXPECT_EQ(opened, 1);
}

// Names such as Preferences and About are ones that Qt's text rule may take for the application
// menu on macOS. The call has to reach submenus three levels down, while leaving alone the menu it
// is given and the ordinary entries.
TEST(MenuActionFactories, SubmenusAtAnyDepthLoseTheirNativeRole) {
    QMenu top;
    QMenu* first = top.addMenu(QStringLiteral("Preferences"));
    QMenu* second = first->addMenu(QStringLiteral("About"));
    QMenu* third = second->addMenu(QStringLiteral("Preferences"));
    QAction* plain = third->addAction(QStringLiteral("Quit"));
    // The role is noted before the call, so the last check compares it with the entry's own
    // earlier value and not with an assumed default.
    const QAction::MenuRole plain_role = plain->menuRole();
    exclude_submenus_from_native_menu_roles(&top);
    for (QMenu* menu : {first, second, third}) {
        EXPECT_EQ(menu->menuAction()->menuRole(), QAction::NoRole);
    }
    EXPECT_EQ(top.menuAction()->menuRole(), QAction::TextHeuristicRole) << "the top menu keeps its role";
    EXPECT_EQ(plain->menuRole(), plain_role);
}

// With a null action there is nothing to inspect, and getting past the call is the check. With a
// null text the context is still stored, and the tip is stored as an empty string, which differs
// from leaving the property unset.
TEST(MenuActionFactories, StatusTipBindingToleratesNulls) {
    bind_translated_status_tip(nullptr, "ignored");
    QAction action;
    bind_translated_status_tip(&action, nullptr);
    EXPECT_EQ(action.property(kTranslationContextProperty).toString(), QString::fromLatin1(kDefaultTranslationContext));
    EXPECT_TRUE(action.property(kTranslationStatusTipProperty).isValid());
    EXPECT_TRUE(action.property(kTranslationStatusTipProperty).toString().isEmpty());
    // In Qt action texts a single ampersand marks the access key, so a literal one has to be
    // doubled.
    EXPECT_EQ(escape_qaction_ampersands(QStringLiteral("Salt & Pepper")), QStringLiteral("Salt && Pepper"));
}

// The filter answers true when it has dealt with the event and false when the menu should go on
// with it. It steps in for the watched entry while that is disabled, and declines when the entry
// is enabled, when the pointer is over another entry and after the entry is deleted.
TEST(MenuActionFactories, ADisabledWatchedEntryShowsItsTooltip) {
    QMenu menu;
    QAction* watched = menu.addAction(QStringLiteral("Add to Applications"));
    watched->setToolTip(QStringLiteral("Only for the AppImage build"));
    QAction* other = menu.addAction(QStringLiteral("About"));
    auto* filter = new ActionToolTipFilter(&menu, watched);
    EXPECT_EQ(filter->parent(), &menu);
    // The menu is shown first because actionGeometry() needs entries that have been laid out; the
    // positions below are taken from it.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    const auto hover = [&menu](QAction* action) {
        const QPoint at = menu.actionGeometry(action).center();
        QHelpEvent event(QEvent::ToolTip, at, menu.mapToGlobal(at));
        // The event starts out ignored, so that an accepted one afterwards means somebody handled
        // it. Sending it through the application also takes it past any installed event filters,
        // unlike the direct calls below.
        event.ignore();
        QCoreApplication::sendEvent(&menu, &event);
        return event.isAccepted();
    };
    watched->setEnabled(false);
    // The temporary event lives until the end of the full expression, so the raw pointer stays
    // valid for the whole call.
    EXPECT_TRUE(filter->eventFilter(&menu, std::make_unique<QHelpEvent>(QEvent::ToolTip,
                                                                        menu.actionGeometry(watched).center(),
                                                                        QPoint()).get()));
    (void)hover(watched);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Only for the AppImage build"));
    // The tooltip is cleared before the cases in which the filter has to decline.
    QToolTip::hideText();
    watched->setEnabled(true);
    EXPECT_FALSE(filter->eventFilter(&menu, std::make_unique<QHelpEvent>(QEvent::ToolTip,
                                                                         menu.actionGeometry(watched).center(),
                                                                         QPoint()).get()));
    EXPECT_FALSE(filter->eventFilter(&menu, std::make_unique<QHelpEvent>(QEvent::ToolTip,
                                                                         menu.actionGeometry(other).center(),
                                                                         QPoint()).get()));
    // The filter outlives the entry it watches, since the menu is its parent, so it must notice
    // the deletion and not use the old pointer.
    delete watched;
    EXPECT_FALSE(filter->eventFilter(&menu, std::make_unique<QHelpEvent>(QEvent::ToolTip, QPoint(1, 1),
                                                                         QPoint()).get()))
        << "a gone entry is ignored";
    menu.close();
}

}  // namespace
}  // namespace velmor::ui
