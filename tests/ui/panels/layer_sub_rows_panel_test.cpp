// The effect and smart-filter sub-rows of the Layers panel on the real main
// window: the effects of a PSD file written by another program, their
// disclosure and eyes, and the rules that enable the smart-filter controls
// under locks, unrenderable filters and the order of execution.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "support/window_harness.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_sub_rows_p.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Checks the rows nested under a layer's main row, one per layer effect or smart filter, in a real
// main window. Effects come from PSD test files opened through the window, while filter stacks are
// built in memory on a single layer with id 7. Each test finds sub-row parts by object name,
// clicks or inspects them, and compares them with the layer and the session, which remembers what
// is unfolded. A click may rebuild the row, so widgets are fetched again after it.
struct Panel {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }
    QWidget* row(std::uint64_t id) { return list().itemWidget(layer_row_item(&list(), id)); }
    template <typename T = QWidget>
    T* part(std::uint64_t id, const char* name) {
        QWidget* widget = row(id);
        return widget == nullptr ? nullptr : widget->findChild<T*>(QString::fromLatin1(name));
    }
    template <typename T = QWidget>
    QList<T*> parts(std::uint64_t id, const char* name) {
        QWidget* widget = row(id);
        // An absent row and a row without such parts both give an empty list.
        return widget == nullptr ? QList<T*>() : widget->findChildren<T*>(QString::fromLatin1(name));
    }
    QString status() { return window().statusBar()->currentMessage(); }
    void click(QWidget* widget) {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        // The second pass lets work posted during the first one run. The clicked widget may be
        // gone by then, so it is not used again.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Looks through the whole tree, since layers in the files may lie inside folders. Returns 0
    // when no name matches, so a caller that depends on the layer should check for that.
    std::uint64_t id_named(const std::string& name) {
        std::uint64_t found = 0;
        // A std::function is used because a lambda has no name of its own by which to call itself.
        const std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
            for (const Layer& layer : layers) {
                if (layer.name() == name) {
                    // The walk does not stop at a match, so with duplicate names the last one
                    // visited wins.
                    found = layer.id();
                }
                walk(layer.children());
            }
        };
        walk(window().document().layers());
        return found;
    }
    void open(const char* file) {
        // The data directory is a macro set by the build, so the files are found whatever the
        // working directory is.
        const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / file;
        window().open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                                    MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
        ASSERT_TRUE(window().has_active_document());
    }
};

// Kind and settings are stored as given, with no check that they fit together. The test of the
// entry texts uses this to pair a kind with settings of another one.
SmartFilterEntry entry(SmartFilterKind kind, SmartFilterSettings settings, bool enabled = true) {
    SmartFilterEntry made;
    made.kind = kind;
    made.settings = std::move(settings);
    made.enabled = enabled;
    return made;
}

// One layer (7) whose stack runs Radial Blur (execution index 0), then Add Noise (1).
Document smart_filter_document(int width = 16, int height = 16, unsigned locks = 0) {
    // The layer has no smart-object metadata. That is enough for the panel to list its filters,
    // but committing a change to them is refused, which one test relies on.
    Document document(width, height, PixelFormat::rgba8());
    Layer layer(7, "Filtered", PixelBuffer(width, height, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, width, height});
    SmartFilterStack stack;
    stack.mask.linked = false;
    // Entries are stored in the order they run, and the panel lists them the other way round.
    // Swapping these two lines would swap the rows in the tests.
    stack.entries.push_back(entry(SmartFilterKind::radial_blur, RadialBlurSmartFilter{10, 5, true}));
    stack.entries.push_back(entry(SmartFilterKind::add_noise, AddNoiseSmartFilter{12.5, true, false, 0}));
    layer.set_smart_filter_stack(std::move(stack));
    // The flags default to 0, an unlocked layer. A test passes 2 to lock the image pixels.
    set_layer_lock_flags(layer, locks);
    document.layers().push_back(std::move(layer));
    document.set_active_layer(7);
    return document;
}

TEST(LayerSubRowsPanel, EffectsOfAForeignFileListUnderTheirLayerAndOpenFromTheDisclosure) {
    Panel panel;
    panel.open("effects.psd");
    const std::uint64_t several = panel.id_named("Several");
    const std::uint64_t multiple = panel.id_named("Multiple");
    // The walk gives 0 for a name that is not in the file, and the lookup below needs a real
    // layer.
    ASSERT_NE(several, 0u);
    // The expected rows are taken from the style that was read from the file, so the test need not
    // repeat the file's contents. The vector stays valid when the widgets are rebuilt.
    const std::vector<LayerEffectRow> effects =
        layer_effect_rows(panel.window().document().find_layer(several)->layer_style());
    ASSERT_GE(effects.size(), 2u);

    // Closed at first: the header alone, the item one sub-row taller.
    ASSERT_NE(panel.part(several, "layerEffectsRow"), nullptr);
    EXPECT_TRUE(panel.parts(several, "layerEffectEntryRow").isEmpty());
    // Read before the click, as the base for the height with the effects unfolded. It already
    // includes the header row.
    const int closed_height = layer_row_item(&panel.list(), several)->sizeHint().height();
    panel.click(panel.part(several, "layerEffectsDisclosureButton"));
    // The unfolded state lives in the session and not in the layer, so opening the list is not an
    // edit of the document.
    EXPECT_TRUE(panel.window().session().expanded_fx_layers.contains(several));
    const QList<QWidget*> rows = panel.parts(several, "layerEffectEntryRow");
    // Asserted because the loop indexes the rows by the effects' positions.
    ASSERT_EQ(static_cast<std::size_t>(rows.size()), effects.size());
    // Each effect adds one sub-row, so two effects add 2 × kLayerSubRowHeight. The item's size
    // hint has to grow along, or the list would not make room for the rows.
    EXPECT_EQ(layer_row_item(&panel.list(), several)->sizeHint().height(),
              closed_height + kLayerSubRowHeight * static_cast<int>(effects.size()));
    for (std::size_t index = 0; index < effects.size(); ++index) {
        QWidget* sub_row = rows[static_cast<int>(index)];
        // Rows follow the order of the effect list, so position and kind are checked together.
        EXPECT_EQ(sub_row->property("layerEffectKind").toInt(), static_cast<int>(effects[index].effect));
        auto* label = sub_row->findChild<QLabel*>(QStringLiteral("layerEffectEntryLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), layer_effect_display_name(effects[index].effect));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Other layers stay closed; two shadows of one layer keep their own indexes.
    EXPECT_TRUE(panel.parts(multiple, "layerEffectEntryRow").isEmpty());
    panel.click(panel.part(multiple, "layerEffectsDisclosureButton"));
    std::vector<std::uint64_t> shadow_indexes;
    for (QWidget* sub_row : panel.parts(multiple, "layerEffectEntryRow")) {
        // Both shadows have the same kind, so the kind alone cannot say which of them a row stands
        // for. The index property does.
        if (sub_row->property("layerEffectKind").toInt() == static_cast<int>(LayerStyleEffect::drop_shadow)) {
            shadow_indexes.push_back(sub_row->property("layerEffectIndex").toULongLong());
        }
    }
    // The indexes have to differ and keep their order, or a command from the second shadow's row
    // could reach the first.
    EXPECT_EQ(shadow_indexes, (std::vector<std::uint64_t>{0, 1}));

    // The header's eye hides the styles in one undo step; the effect eyes dim.
    const std::size_t steps = panel.window().session().history.undo_states.size();
    panel.click(panel.part(several, "layerEffectsVisibilityButton"));
    EXPECT_FALSE(panel.window().document().find_layer(several)->layer_style().effects_visible);
    // Hiding the styles edits the document and can be undone, unlike hiding a layer with its own
    // eye.
    EXPECT_EQ(panel.window().session().history.undo_states.size(), steps + 1);
    // Fetched again after the click instead of being taken from the earlier list of rows, which
    // may no longer exist.
    auto* eye = panel.part<QToolButton>(several, "layerEffectVisibilityButton");
    ASSERT_NE(eye, nullptr);
    // The effect itself is still switched on. Dimming shows that it has no visible result while
    // the styles as a whole are hidden.
    EXPECT_TRUE(eye->property("layerEffectEyeDimmed").toBool());
    EXPECT_FALSE(panel.part(several, "layerEffectEntryLabel")->isEnabled());
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Effect on, but the layer styles are hidden. Click to turn it off."));

    // Editing one effect opens the Layer Style dialog on it.
    test::DialogAnswerer answers;
    // Filled in while the dialog is open, because its widgets cannot be read once it has closed.
    QString current;
    // The answer has to be in place before the edit button is clicked, since a modal dialog would
    // block the click.
    answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
        if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("layerStyleCategoryList"))) {
            current = list->currentItem()->text();
        }
        static_cast<QDialog&>(dialog).reject();
    });
    panel.click(panel.part(several, "layerEffectEditButton"));
    // Waits for the dialog to be answered and for the category to have been read, for up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered() && !current.isEmpty(); }, 5000));
    // The edit button found is that of the first sub-row, so the dialog has to open on the first
    // effect.
    EXPECT_EQ(current, layer_effect_display_name(effects.front().effect));
}

TEST(LayerSubRowsPanel, AFullyLockedLayerRefusesItsEffectControlsButKeepsTheDisclosure) {
    Panel panel;
    panel.open("effects.psd");
    const std::uint64_t id = panel.id_named("Drop Shadow");
    // The three flags together, 1 | 2 | 4 = 7, lock transparency, pixels and position.
    set_layer_lock_flags(*panel.window().document().find_layer(id), 1u | 2u | 4u);
    // The list is unfolded through the session, without a click, so that the entry controls exist
    // when they are checked.
    panel.window().session().expanded_fx_layers.insert(id);
    // The lock and the unfolded state were written directly, so the rows are marked stale before
    // the refresh. Otherwise it could keep rows that still look current.
    panel.window().invalidate_layer_rows();
    panel.window().refresh_layer_list();
    const QString message = QStringLiteral("The layer is locked, so its layer styles cannot be changed here.");
    EXPECT_EQ(panel.part(id, "layerEffectsRow")->toolTip(), message);
    EXPECT_FALSE(panel.part(id, "layerEffectsVisibilityButton")->isEnabled());
    EXPECT_FALSE(panel.part(id, "layerEffectVisibilityButton")->isEnabled());
    EXPECT_FALSE(panel.part(id, "layerEffectEditButton")->isEnabled());
    // A disabled button gives the reason in its tooltip, in the same words as the header row.
    EXPECT_EQ(panel.part(id, "layerEffectEditButton")->toolTip(), message);
    // Folding changes only what the session shows, so a lock has no reason to prevent it.
    EXPECT_TRUE(panel.part(id, "layerEffectsDisclosureButton")->isEnabled());
}

TEST(LayerSubRowsPanel, TheEmbeddedSmartObjectOfAForeignFileHasItsBadgeAndNoFilterRows) {
    Panel panel;
    panel.open("smart-object.psd");
    std::uint64_t id = 0;
    // The layer is recognised by its badge, so the test does not depend on its name. Only
    // top-level layers are looked at.
    for (const Layer& layer : panel.window().document().layers()) {
        if (panel.part(layer.id(), "layerSmartObjectBadgeButton") != nullptr) {
            id = layer.id();
        }
    }
    // Without this check the two lines below would also pass for a file in which no smart object
    // was found.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(panel.part(id, "layerSmartFiltersRow"), nullptr);
    EXPECT_EQ(panel.part(id, "layerEffectsRow"), nullptr);
}

TEST(LayerSubRowsPanel, SmartFilterEntriesRunTopDownInReverseAndDescribeTheirSettings) {
    Panel panel;
    panel.harness.add_document(smart_filter_document());
    const QList<QWidget*> rows = panel.parts(7, "layerSmartFilterEntryRow");
    // Both rows are there without a click: filter entries start unfolded, while effects start
    // folded.
    ASSERT_EQ(rows.size(), 2);
    // The last to run is the top row.
    EXPECT_EQ(rows[0]->property("smartFilterExecutionIndex").toULongLong(), 1u);
    // With two entries, a row's execution index is 1 − its position: the top row has 1 and the
    // bottom row 0.
    EXPECT_EQ(rows[1]->property("smartFilterExecutionIndex").toULongLong(), 0u);
    auto* noise = rows[0]->findChild<QLabel*>(QStringLiteral("layerSmartFilterEntryLabel"));
    auto* radial = rows[1]->findChild<QLabel*>(QStringLiteral("layerSmartFilterEntryLabel"));
    EXPECT_EQ(noise->text(), QStringLiteral("Add Noise"));
    // The label shows the short name and the tooltip adds the settings. Monochromatic is off here
    // and so is not mentioned.
    EXPECT_EQ(noise->toolTip(), QStringLiteral("Add Noise (12.5%, Gaussian)"));
    EXPECT_EQ(radial->toolTip(), QStringLiteral("Radial Blur (Amount 10, Zoom, Best quality)"));

    // Moving up is refused on the top row, moving down on the bottom one.
    const auto action = [](QWidget* sub_row, const char* name) {
        // The actions belong to the button's menu, so they can be examined without opening it.
        return sub_row->findChild<QToolButton*>(QStringLiteral("layerSmartFilterMoreButton"))
            ->menu()
            ->findChild<QAction*>(QString::fromLatin1(name));
    };
    // The limits follow the position on screen. The top row is the last filter to run and cannot
    // go higher, though its execution index is the largest.
    EXPECT_FALSE(action(rows[0], "layerSmartFilterMoveUpAction")->isEnabled());
    EXPECT_TRUE(action(rows[0], "layerSmartFilterMoveDownAction")->isEnabled());
    EXPECT_TRUE(action(rows[1], "layerSmartFilterMoveUpAction")->isEnabled());
    EXPECT_FALSE(action(rows[1], "layerSmartFilterMoveDownAction")->isEnabled());
    EXPECT_EQ(action(rows[1], "layerSmartFilterMoveUpAction")->property("smartFilterExecutionIndex").toULongLong(),
              0u);

    // The eye runs the command, whose commit refuses a layer that is no smart object.
    panel.click(rows[0]->findChild<QToolButton*>(QStringLiteral("layerSmartFilterVisibilityButton")));
    EXPECT_EQ(panel.status(), QStringLiteral("This Smart Filter descriptor cannot be edited safely"));

    // The disclosure folds the entries away, and the item shrinks with them.
    const int open_height = layer_row_item(&panel.list(), 7)->sizeHint().height();
    // The first click may have rebuilt the rows, so the disclosure is looked up now and the
    // earlier list is not used any more.
    panel.click(panel.part(7, "layerSmartFiltersDisclosureButton"));
    // The session keeps the folded layers here and the unfolded ones for effects, so a layer
    // missing from both has its filters open and its effects closed.
    EXPECT_TRUE(panel.window().session().collapsed_filter_layers.contains(7));
    EXPECT_TRUE(panel.parts(7, "layerSmartFilterEntryRow").isEmpty());
    // Two entries disappear and the header stays, so the height drops by exactly two sub-rows.
    EXPECT_EQ(layer_row_item(&panel.list(), 7)->sizeHint().height(), open_height - 2 * kLayerSubRowHeight);
}

TEST(LayerSubRowsPanel, TheImageLockDisablesTheSmartFilterControlsButNotTheDisclosureOrLabels) {
    Panel panel;
    // Flag 2 alone is enough, whereas the effect controls above are tested with all three locks.
    panel.harness.add_document(smart_filter_document(16, 16, 2u));
    const QString locked = QStringLiteral("Layer pixels are locked.");
    EXPECT_EQ(panel.part(7, "layerSmartFiltersRow")->toolTip(), locked);
    for (const char* name : {"layerSmartFiltersVisibilityButton", "layerSmartFiltersMoreButton",
                             "layerSmartFilterVisibilityButton", "layerSmartFilterEditButton",
                             "layerSmartFilterMoreButton"}) {
        // The names of entry controls occur once for each filter, so every match is checked and
        // not just the first.
        for (QWidget* control : panel.parts(7, name)) {
            EXPECT_FALSE(control->isEnabled()) << name;
            EXPECT_EQ(control->toolTip(), locked) << name;
        }
    }
    for (QWidget* sub_row : panel.parts(7, "layerSmartFilterEntryRow")) {
        EXPECT_EQ(sub_row->toolTip(), locked);
    }
    // The disclosure only folds the list, and the labels stay readable because the lock stops
    // editing, not the filters.
    EXPECT_TRUE(panel.part(7, "layerSmartFiltersDisclosureButton")->isEnabled());
    EXPECT_TRUE(panel.part(7, "layerSmartFiltersLabel")->isEnabled());
    EXPECT_TRUE(panel.part(7, "layerSmartFilterEntryLabel")->isEnabled());
}

TEST(LayerSubRowsPanel, AStackThatWouldRunAnUnknownFilterCannotBeSwitchedOn) {
    Panel panel;
    Document document = smart_filter_document();
    // A copy is changed and then set on the layer again before the window gets the document, so
    // the rows are built from the finished stack.
    SmartFilterStack stack = *document.find_layer(7)->smart_filter_stack();
    // With the stack off, the header's eye would switch it on, and that is the action to be
    // refused.
    stack.enabled = false;
    // The entry is enabled by default, so it would run as soon as the stack did. Its settings are
    // unknown and hold no value.
    SmartFilterEntry unknown = entry(SmartFilterKind::unknown, std::monostate{});
    // The name contains markup, to show whether it is displayed as text or interpreted.
    unknown.name = "<b>Foreign</b>";
    // Added last, so it runs last and is the top row, with execution index 2.
    stack.entries.push_back(unknown);
    document.find_layer(7)->set_smart_filter_stack(stack);
    panel.harness.add_document(std::move(document));

    auto* header_eye = panel.part(7, "layerSmartFiltersVisibilityButton");
    EXPECT_FALSE(header_eye->isEnabled());
    EXPECT_EQ(header_eye->toolTip(), smart_filter_unmodeled_show_message());
    // The menu offers the same command as the eye, so it has to be refused with the same
    // explanation.
    QAction* show_all = panel.part<QToolButton>(7, "layerSmartFiltersMoreButton")
                            ->menu()
                            ->findChild<QAction*>(QStringLiteral("layerSmartFiltersVisibilityAction"));
    EXPECT_EQ(show_all->text(), QStringLiteral("Show All Smart Filters"));
    EXPECT_FALSE(show_all->isEnabled());
    EXPECT_EQ(show_all->toolTip(), smart_filter_unmodeled_show_message());

    // The unknown filter is the top row: it may be hidden, never edited; its
    // stored name shows as typed.
    QWidget* top = panel.parts(7, "layerSmartFilterEntryRow").front();
    // This eye hides a single filter, which does not require running it, so it stays enabled while
    // the header's eye does not.
    EXPECT_TRUE(top->findChild<QToolButton*>(QStringLiteral("layerSmartFilterVisibilityButton"))->isEnabled());
    auto* edit = top->findChild<QToolButton*>(QStringLiteral("layerSmartFilterEditButton"));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->toolTip(), smart_filter_unmodeled_settings_message());
    auto* label = top->findChild<QLabel*>(QStringLiteral("layerSmartFilterEntryLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("<b>Foreign</b>"));
    // A QLabel guesses the format of its text by default and would take this name for rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The tooltip is escaped, because Qt tooltips also interpret text that looks like markup. Each
    // < becomes &lt;, so the name is still read as it was stored.
    EXPECT_FALSE(label->toolTip().contains(QStringLiteral("<b>")));
    EXPECT_TRUE(label->toolTip().contains(QStringLiteral("&lt;b&gt;Foreign")));
    // Deleting the only entry is allowed.
    EXPECT_TRUE(top->findChild<QToolButton*>(QStringLiteral("layerSmartFilterMoreButton"))
                    ->menu()
                    ->findChild<QAction*>(QStringLiteral("layerSmartFilterDeleteAction"))
                    ->isEnabled());
}

TEST(LayerSubRowsPanel, TheSharedMaskThumbnailKeepsTheDocumentsShape) {
    Panel panel;
    // A 4:1 document, so a thumbnail forced into a square would be noticed.
    Document document = smart_filter_document(400, 100);
    SmartFilterStack stack = *document.find_layer(7)->smart_filter_stack();
    // The mask covers the whole document, so its picture has the document's proportions.
    stack.mask.bounds = {0, 0, 400, 100};
    stack.mask.pixels = PixelBuffer(400, 100, PixelFormat::gray8());
    document.find_layer(7)->set_smart_filter_stack(stack);
    panel.harness.add_document(std::move(document));
    auto* thumbnail = panel.part<QLabel>(7, "layerSmartFilterMaskThumbnail");
    ASSERT_NE(thumbnail, nullptr);
    // The width is limited to 22, and 22 × 100 / 400 = 5.5 is rounded up to a height of 6.
    EXPECT_EQ(thumbnail->pixmap().size(), QSize(22, 6));
    EXPECT_TRUE(thumbnail->isEnabled());
}

// Calls the text function directly, without a window, so further kinds can be covered by adding a
// line to the table.
TEST(LayerSubRowsPanel, EntryTextsFollowTheirSettings) {
    struct Case {
        SmartFilterEntry entry;
        const char* name;
        const char* description;
    };
    // Numbers are written without needless decimals, 10.0 as "10%" but 2.5 as "2.5 px". Noise and
    // radial blur are given the opposite choices to those of the shared document, so both wordings
    // are covered. The unknown filter has no stored name here and gets a general one.
    const std::vector<Case> cases = {
        {entry(SmartFilterKind::add_noise, AddNoiseSmartFilter{10.0, false, true, 0}), "Add Noise",
         "Add Noise (10%, Uniform, Monochromatic)"},
        {entry(SmartFilterKind::gaussian_blur, GaussianBlurSmartFilter{2.5}), "Gaussian Blur", "Gaussian Blur (2.5 px)"},
        {entry(SmartFilterKind::radial_blur, RadialBlurSmartFilter{3, 0, false}), "Radial Blur",
         "Radial Blur (Amount 3, Spin, Draft quality)"},
        // Settings of another kind add nothing.
        {entry(SmartFilterKind::median, GaussianBlurSmartFilter{2.0}), "Median", "Median"},
        {entry(SmartFilterKind::invert, std::monostate{}), "Invert", "Invert"},
        {entry(SmartFilterKind::unknown, std::monostate{}), "Unsupported Smart Filter", "Unsupported Smart Filter"},
    };
    for (const Case& c : cases) {
        // The name and the description are produced together, and for an entry without usable
        // settings the two are equal.
        const SmartFilterEntryTexts texts = smart_filter_entry_texts(c.entry);
        EXPECT_EQ(texts.name, QString::fromUtf8(c.name));
        EXPECT_EQ(texts.description, QString::fromUtf8(c.description));
    }
}

}  // namespace
}  // namespace velmor::ui
