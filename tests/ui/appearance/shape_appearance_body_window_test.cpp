// The shape appearance editor body on the real window: shape layers of the
// window's document give the per-layer settings, the body is built into a
// test host dialog, its Fill controls are edited with QTest and the colour
// dialog answered; then the recorded edits, the settings each layer would
// receive, the mixed marks, the summaries and the notes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pattern_store.h"
#include "shape_appearance_driving.h"
#include "support/window_harness.h"
#include "ui/appearance/shape_appearance_body.h"
#include "ui/appearance/shape_appearance_kit.h"
#include "ui/dialogs/color_picker.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

using appearance_test::solid;
using appearance_test::square;
using test::DialogAnswerer;
using test::WindowHarness;

// A red to blue gradient that is fully opaque at both ends. Layers built with different angles
// therefore differ in the angle alone, which lets a test tell whether a replay overwrote one value
// or the whole fill.
VectorFill gradient_fill(float angle) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient.definition.color_stops = {
        GradientColorStop{0.0f, {255, 0, 0}, 0.5f, GradientColorStopKind::color, 0.0f},
        GradientColorStop{1.0f, {0, 0, 255}, 0.5f, GradientColorStopKind::color, 0.0f}};
    fill.gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    fill.gradient.angle_degrees = angle;
    return fill;
}

// Drives the editor from layers to recorded edits. Call add_layers, then read_context, then build:
// the context is read from the layers and the dialog takes its starting values from the context.
// Changes to the context that the dialog should show, such as switching preview off, belong
// between read_context and build.
struct EditorWindow {
    WindowHarness harness;
    std::vector<std::uint64_t> layer_ids;
    // The options handed to the body point at this member, so it has to stay in place for as long
    // as the body is used.
    AppearanceDialogContext<ShapeAppearanceSettings> context;
    // Declared after the harness so that it is destroyed first. The dialog is a Qt child of the
    // harness window, and a window that went first would delete the dialog, leaving this pointer
    // to delete it a second time.
    std::unique_ptr<QDialog> host;
    ShapeAppearanceBody body;
    // Each settings value passed to on_change, in order of arrival. A test that counts reports
    // from a certain point clears the list itself.
    std::vector<ShapeAppearanceSettings> reports;

    // Removing the group drops the recent colours an earlier test may have stored. Without this
    // the recent swatches would depend on the order in which tests run.
    EditorWindow() : harness([](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); }) {
        harness.add_blank_document(64, 64);
    }

    // Shape layers with these fills, made by the window's shape commands.
    void add_layers(const std::vector<VectorFill>& fills, bool fill_layers = false) {
        MainWindow& window = harness.window();
        for (std::size_t i = 0; i < fills.size(); ++i) {
            // The first argument moves by 8 for each layer, giving 4, 12, 20 and so on, so layers
            // do not share one position.
            Layer layer = shape_layer_from_subpaths(window, {square(4.0 + 8.0 * i, 4.0, 6.0)});
            // Works on a copy of the content, which reaches the layer only through
            // set_vector_shape below.
            VectorShapeContent content = *layer.vector_shape();
            content.fill = fills[i];
            if (fill_layers) {
                // A fill layer is content without a path.
                content.path = VectorPath{};
                // The parts and live shapes go together with the path, so that no shape geometry
                // stays behind in a layer meant to be a plain fill.
                content.parts.clear();
                content.live_shapes.clear();
            }
            layer.set_vector_shape(content);
            // The id is read from the stored layer, since the local one has been moved from.
            // read_context looks each layer up again by this id.
            layer_ids.push_back(window.document().add_layer(std::move(layer))->id());
        }
    }

    // The context of the first `selected` layers, as the window reads them.
    void read_context(std::size_t selected) {
        const Document& document = harness.window().document();
        // Starts from an empty context so that a second call replaces the earlier layers instead
        // of adding to them.
        context = {};
        // Every added layer is read, whatever `selected` is. The number only ends up in
        // selected_count, so a test can claim two selected layers while a single one is editable.
        for (std::size_t i = 0; i < layer_ids.size(); ++i) {
            const Layer* layer = document.find_layer(layer_ids[i]);
            context.layer_settings.push_back(shape_appearance_settings(*layer));
            context.layer_names.push_back(QString::fromStdString(layer->name()));
        }
        context.selected_count = selected;
        context.summary_note = QStringLiteral("Locked layers are left out");
    }

    // Shows a fresh host dialog around the editor. Without a context the editor gets the same
    // starting values but no layers to edit. A library or store passed here is borrowed, so the
    // caller keeps it alive while the dialog is in use.
    void build(bool with_context = true, GradientLibrary* library = nullptr, const PatternStore* store = nullptr) {
        host = std::make_unique<QDialog>(&harness.window());
        host->setObjectName(QStringLiteral("shapeAppearanceTestHost"));
        ShapeAppearanceBodyOptions options;
        // The first layer supplies the values the controls show. With no layers read, default
        // settings stand in and the index is never touched.
        options.settings = context.layer_settings.empty() ? ShapeAppearanceSettings{} : context.layer_settings[0];
        // Foreground and background are unusual colours that differ from each other, so a test can
        // recognise them later as gradient ends or as a clicked swatch.
        options.foreground = {10, 20, 30};
        options.background = {240, 230, 220};
        options.gradient_library = library;
        options.pattern_library = &harness.window().pattern_library();
        options.pattern_store = store;
        // The pointer alone decides between recording edits for layers and merely reporting to the
        // host.
        options.context = with_context ? &context : nullptr;
        options.on_change = [this](const ShapeAppearanceSettings& settings) { reports.push_back(settings); };
        body = build_shape_appearance_body(*host, *host, std::move(options));
        host->show();
        // Lets pending events run, so the tests look at the dialog after it has been shown and
        // laid out.
        settle();
    }

    // Searches all descendants of the host. The result is null when no child has the name or when
    // the child is not a W, so some tests use the null itself to prove a control was not made.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return host->findChild<W*>(QLatin1String(name));
    }
    [[nodiscard]] std::vector<std::string> keys() const { return appearance_test::recorded_keys(body); }
    // What layer i would receive from the editor.
    [[nodiscard]] ShapeAppearanceSettings replayed(std::size_t i) const {
        // Applies the recorded edits to the settings as read_context took them. The document's
        // layer is not changed, and rebasing the body does not update this base, so after a rebase
        // only later edits are applied.
        return appearance_test::replayed_onto(context.layer_settings[i], body);
    }
    // Picks an entry by its item data, not by its position. A value the combo lacks gives index -1
    // and so clears the selection. The fatal check leaves only this helper, and the calling test
    // continues.
    void choose(const char* combo_name, int data) {
        auto* combo = control<QComboBox>(combo_name);
        ASSERT_NE(combo, nullptr) << combo_name;
        combo->setCurrentIndex(combo->findData(data));
        settle();
    }
    static void type_into(QAbstractSpinBox* field, const QString& text) { appearance_test::type_into(field, text); }
    static void settle() { appearance_test::settle(); }
};

// The mark is read from the accessible description, so the test relies on what assistive tools are
// told and not on how the control is painted.
[[nodiscard]] bool mixed(QWidget* widget) { return widget->accessibleDescription().contains(QStringLiteral("Mixed")); }

TEST(ShapeAppearanceBody, OneSelectedLayerGivesSingleLayerControlsButRecords) {
    EditorWindow w;
    w.add_layers({solid({200, 0, 0})});
    w.read_context(1);
    w.build();
    EXPECT_EQ(w.control<QLabel>("shapeAppearanceSelectionSummary"), nullptr);
    // This label is made because a context was given, even for a single layer; the test without a
    // context finds none.
    EXPECT_NE(w.control<QLabel>("shapeFillPaintApplicability"), nullptr);
    EXPECT_EQ(w.host->windowTitle(), QStringLiteral("Shape Appearance"));
    // An invalid variant means the property was never set, which is stricter than reading it as
    // false.
    EXPECT_FALSE(w.host->property("fillLayerSettings").isValid());
    auto* kind = w.control<QComboBox>("shapeFillKindCombo");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->count(), 4);
    EXPECT_EQ(kind->currentData().toInt(), 1);
    // isHidden looks at the widget's own hidden flag, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_FALSE(w.control<QWidget>("shapeFillColorRow")->isHidden());
    EXPECT_TRUE(w.control<QWidget>("shapeFillGradientBlock")->isHidden());
    // Item data 2 is the gradient kind and 1 the solid one, as the checks before and after show.
    // The switch swaps the visible block and records just the kind, not the gradient values that
    // become visible.
    w.choose("shapeFillKindCombo", 2);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.kind"}));
    EXPECT_FALSE(w.control<QWidget>("shapeFillGradientBlock")->isHidden());
    EXPECT_TRUE(w.control<QWidget>("shapeFillColorRow")->isHidden());
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports.back().fill.kind, VectorFillKind::gradient);
}

TEST(ShapeAppearanceBody, TwoSelectedOfWhichOneEditableSummariseTheSelection) {
    EditorWindow w;
    w.add_layers({solid({200, 0, 0})});
    // One layer is read but two are said to be selected, which separates the selected count in the
    // first summary line from the editable count in the last.
    w.read_context(2);
    w.build();
    auto* summary = w.control<QLabel>("shapeAppearanceSelectionSummary");
    ASSERT_NE(summary, nullptr);
    const QStringList lines = summary->text().split(QLatin1Char('\n'));
    // Fatal, because the lines are indexed below and a shorter text would be read past its end.
    ASSERT_EQ(lines.size(), 3) << summary->text().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2 layers selected"));
    EXPECT_EQ(lines[1], QStringLiteral("Values from: ") + w.context.layer_names[0]);
    EXPECT_EQ(lines[2], QStringLiteral("Editable layers: 1. Locked layers are left out"));
}

TEST(ShapeAppearanceBody, FillLayersShowTheUntitledFillGroupAlone) {
    EditorWindow w;
    w.add_layers({solid({1, 2, 3}), solid({4, 5, 6})}, true);
    w.read_context(2);
    w.build();
    EXPECT_TRUE(w.body.fill_layer_mode);
    EXPECT_EQ(w.host->windowTitle(), QStringLiteral("Fill Layer Settings"));
    EXPECT_EQ(w.host->property("fillLayerSettings"), QVariant(true));
    auto* group = w.control<QGroupBox>("shapeFillGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->title().isEmpty());
    EXPECT_EQ(w.control<QComboBox>("shapeFillKindCombo")->count(), 3);
    // A fill layer offers no "none" entry: data 0 is absent, which leaves three kinds instead of
    // the four a shape layer has.
    EXPECT_EQ(w.control<QComboBox>("shapeFillKindCombo")->findData(0), -1);
    EXPECT_TRUE(w.control<QWidget>("shapeAppearanceRightColumn")->isHidden());
}

TEST(ShapeAppearanceBody, RecordingKeepsOneEditPerRunOfAKey) {
    EditorWindow w;
    // Three different angles make it visible that a replay sets the recorded value on each layer.
    w.add_layers({gradient_fill(10.0f), gradient_fill(20.0f), gradient_fill(30.0f)});
    w.read_context(3);
    w.build();
    auto* angle = w.control<QSpinBox>("shapeGradientAngleSpin");
    ASSERT_NE(angle, nullptr);
    // Steps the shown angle from 10 to 13. The three changes share a key and follow one another,
    // so they end up as a single edit.
    for (int step = 0; step < 3; ++step) {
        angle->stepUp();
    }
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.angle_degrees"}));
    // This layer started at 20 and receives 13, not 23: an edit carries the final value and not
    // the difference.
    EXPECT_FLOAT_EQ(w.replayed(1).fill.gradient.angle_degrees, 13.0f);
    // A different key ends the run, so the next angle step starts a new edit instead of changing
    // the first. The order of edits is kept that way.
    w.choose("shapeGradientTypeCombo", 2);
    angle->stepUp();
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.angle_degrees", "fill.gradient.type",
                                                  "fill.gradient.angle_degrees"}));
    // The replay keeps every layer's own other values.
    for (std::size_t i = 0; i < 3; ++i) {
        const ShapeAppearanceSettings layer = w.replayed(i);
        EXPECT_FLOAT_EQ(layer.fill.gradient.angle_degrees, 14.0f) << i;
        EXPECT_EQ(layer.fill.gradient.type, LayerStyleGradientType::angle) << i;
    }
    // Enter on a value shown unchanged records its key through the edit intent.
    const std::size_t before = w.keys().size();
    EditorWindow::type_into(angle, QString::number(angle->value()));
    // The count stays the same because the last recorded edit already has this key, and the
    // repeated value joins that run.
    EXPECT_EQ(w.keys().size(), before);
    EXPECT_EQ(w.keys().back(), "fill.gradient.angle_degrees");
    // Rebase keeps what the controls show and clears the edits.
    w.body.rebase_targets({w.replayed(0), w.replayed(1), w.replayed(2)});
    EXPECT_TRUE(w.keys().empty());
    EXPECT_EQ(angle->value(), 14);
}

TEST(ShapeAppearanceBody, AGradientScaleReachesOnlyGradientFills) {
    EditorWindow w;
    // The solid layer in the middle is the one the scale must pass by.
    w.add_layers({gradient_fill(0.0f), solid({5, 5, 5}), gradient_fill(90.0f)});
    w.read_context(3);
    w.build();
    auto* scale = w.control<QSpinBox>("shapeGradientScaleSpin");
    ASSERT_NE(scale, nullptr);
    // The field is in percent and the setting is a factor, so 150 becomes 1.5.
    EditorWindow::type_into(scale, QStringLiteral("150"));
    EXPECT_FLOAT_EQ(w.body.current_settings().fill.gradient.scale, 1.5f);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.scale"}));
    // Compares the whole fill, so a scale written silently into the unused gradient of the solid
    // layer would also fail here.
    EXPECT_EQ(w.replayed(1).fill, w.context.layer_settings[1].fill);
    EXPECT_FLOAT_EQ(w.replayed(2).fill.gradient.scale, 1.5f);
    // The third layer keeps its own 90 degrees although the controls show the first layer's 0.
    EXPECT_FLOAT_EQ(w.replayed(2).fill.gradient.angle_degrees, 90.0f);
    EXPECT_TRUE(mixed(w.control<QComboBox>("shapeFillKindCombo")));
}

TEST(ShapeAppearanceBody, WithoutAContextNothingIsRecordedButTheHostHears) {
    EditorWindow w;
    w.add_layers({solid({200, 0, 0})});
    w.read_context(1);
    // Has to happen before build, which copies the first layer's settings into the options.
    w.context.layer_settings[0].preview = false;
    w.build(false);
    EXPECT_EQ(w.control<QLabel>("shapeFillPaintApplicability"), nullptr);
    w.choose("shapeFillKindCombo", 0);
    EXPECT_TRUE(w.keys().empty());
    ASSERT_EQ(w.reports.size(), 1U);
    EXPECT_EQ(w.reports.back().fill.kind, VectorFillKind::none);
    // Accepting with preview off reports once with it on.
    w.reports.clear();
    // The order matters here: current_settings only reads, while accepted_settings switches
    // preview on and reports it.
    EXPECT_FALSE(w.body.current_settings().preview);
    EXPECT_TRUE(w.body.accepted_settings().preview);
    ASSERT_EQ(w.reports.size(), 1U);
    EXPECT_TRUE(w.reports.back().preview);
    // Preview is already on at the second call, so the count below stays at one.
    EXPECT_TRUE(w.body.accepted_settings().preview);
    EXPECT_EQ(w.reports.size(), 1U);
}

TEST(ShapeAppearanceBody, MixedColoursClearOncePickedAndApplicabilityCountsLayers) {
    EditorWindow w;
    w.add_layers({solid({255, 0, 0}), solid({0, 0, 255})});
    w.read_context(2);
    w.build();
    auto* button = w.control<QPushButton>("shapeFillColorButton");
    ASSERT_NE(button, nullptr);
    // Red and blue layers share no colour, so the button that shows the first one is marked as
    // mixed.
    EXPECT_TRUE(mixed(button));
    DialogAnswerer answers;
    // The answer is registered before the click because the checks right after the click expect
    // the dialog to have been answered already.
    answers.expect(QStringLiteral("velmorColorDialog"), [](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 128, 0));
        static_cast<QDialog&>(dialog).accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(mixed(button));
    EXPECT_EQ(w.replayed(0).fill.color, (RgbColor{0, 128, 0}));
    EXPECT_EQ(w.replayed(1).fill.color, (RgbColor{0, 128, 0}));
    EXPECT_EQ(load_shape_recent_colors().front(), (RgbColor{0, 128, 0}));
    // The picked green equals neither the foreground nor the background, so its recent swatch is
    // shown instead of being hidden as a duplicate.
    EXPECT_FALSE(w.control<QWidget>("shapeFillColorSwatchesRecent0")->isHidden());

    EditorWindow g;
    g.add_layers({gradient_fill(0.0f), solid({1, 1, 1}), gradient_fill(45.0f)});
    g.read_context(3);
    g.build();
    auto* note = g.control<QLabel>("shapeFillPaintApplicability");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    // Two of the three fills are gradients. The solid layer is editable but does not take gradient
    // settings, hence 2 of 3.
    EXPECT_EQ(note->text(), QStringLiteral("Gradient settings apply to 2 of 3 editable layers."));
    EXPECT_TRUE(mixed(g.control<QComboBox>("shapeFillKindCombo")));
    // The shown entry chosen again reaches every layer.
    auto* kind = g.control<QComboBox>("shapeFillKindCombo");
    // Emitted by hand because setting the index a combo already has sends no change signal,
    // whereas a user who picks the same entry again does cause activated.
    Q_EMIT kind->activated(kind->currentIndex());
    EditorWindow::settle();
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(mixed(kind));
    // The layer that was solid now gets the gradient kind too, which is why the note and the mixed
    // mark are gone.
    EXPECT_EQ(g.replayed(1).fill.kind, VectorFillKind::gradient);
}

TEST(ShapeAppearanceBody, ColourDialogPreviewsLiveAndCancelRestores) {
    EditorWindow w;
    w.add_layers({gradient_fill(5.0f), gradient_fill(6.0f)});
    w.read_context(2);
    w.build();
    // An edit made before the dialog opens, so that cancelling can be seen to take back the
    // dialog's own changes and nothing earlier.
    w.choose("shapeGradientTypeCombo", 1);
    ASSERT_EQ(w.keys().size(), 1U);
    DialogAnswerer answers;
    std::optional<ShapeAppearanceSettings> live;
    // Runs while the colour dialog is still open. The settings are copied at that moment, since
    // rejecting the dialog puts the old fill back.
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(9, 99, 199));
        live = w.body.current_settings();
        static_cast<QDialog&>(dialog).reject();
    });
    QTest::mouseClick(w.control<QPushButton>("shapeFillColorButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(live.has_value());
    // Picking a colour while on Gradient makes the fill solid at once, even before the dialog is
    // accepted.
    EXPECT_EQ(live->fill.kind, VectorFillKind::solid);
    EXPECT_EQ(live->fill.color, (RgbColor{9, 99, 199}));
    const ShapeAppearanceSettings after = w.body.current_settings();
    EXPECT_EQ(after.fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.type"}));
    // The host also needs a last report with the restored fill, or it would go on showing the
    // previewed colour.
    EXPECT_EQ(w.reports.back().fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(w.control<QComboBox>("shapeFillKindCombo")->currentData().toInt(), 2);

    // OK without touching the picker records nothing while layers are edited.
    answers.expect(QStringLiteral("velmorColorDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    // The button belongs to a solid colour while the fill is a gradient. Accepting an untouched
    // picker must therefore leave the kind alone as well as the keys.
    QTest::mouseClick(w.control<QPushButton>("shapeFillColorButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.type"}));
    EXPECT_EQ(w.body.current_settings().fill.kind, VectorFillKind::gradient);
}

TEST(ShapeAppearanceBody, GradientFromNoFillAndScalesShownInPercent) {
    // Runs once without and once with the window's gradient library, because the source of the
    // first gradient depends on it.
    const struct { bool library; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        EditorWindow w;
        VectorFill none;
        none.kind = VectorFillKind::none;
        w.add_layers({none});
        w.read_context(1);
        GradientLibrary* library = c.library ? &w.harness.window().gradient_library() : nullptr;
        w.build(true, library);
        auto* presets = w.control<QComboBox>("shapeFillGradientCombo");
        // The manage button is enabled only when there is a library to manage.
        EXPECT_EQ(w.control<QPushButton>("shapeFillGradientManageButton")->isEnabled(), c.library);
        w.choose("shapeFillKindCombo", 2);
        const GradientDefinition& made = w.body.current_settings().fill.gradient.definition;
        ASSERT_EQ(made.color_stops.size() >= 2, true) << c.library;
        if (c.library && presets->count() > 0) {
            const GradientLibraryEntry* entry = library->find_entry(presets->currentData().toString());
            ASSERT_NE(entry, nullptr);
            // Resolved with the same foreground and background that build passes in, so presets
            // that refer to those colours compare equal.
            EXPECT_EQ(made, resolve_gradient_definition(entry->definition, {10, 20, 30}, {240, 230, 220}));
        } else {
            // Without a preset the gradient runs from the foreground to the background colour
            // given in build.
            EXPECT_EQ(made.color_stops.front().color, (RgbColor{10, 20, 30}));
            EXPECT_EQ(made.color_stops.back().color, (RgbColor{240, 230, 220}));
            // The made gradient matches no preset: "Custom" holds it.
            ASSERT_EQ(presets->count(), 1);
            EXPECT_TRUE(presets->itemData(0).toString().isEmpty());
        }
        // A recent swatch while on Gradient makes the fill solid.
        remember_shape_recent_color({7, 8, 9});
        // Clears the recorded edits before the swatch is clicked and keeps the gradient shown in
        // the controls.
        w.body.rebase_targets({w.replayed(0)});
        auto* swatch = w.control<QWidget>("shapeFillColorSwatchesForeground");
        // The foreground swatch is the one clicked, so the fill becomes 10, 20, 30 and not the
        // colour just remembered.
        QTest::mouseClick(swatch, Qt::LeftButton);
        EXPECT_EQ(w.body.current_settings().fill.kind, VectorFillKind::solid);
        EXPECT_EQ(w.body.current_settings().fill.color, (RgbColor{10, 20, 30}));
        EXPECT_EQ(w.control<QComboBox>("shapeFillKindCombo")->currentData().toInt(), 1);
    }

    // Stored factors beside the percentages shown. A gradient scale of 0.05 is 5 percent and shows
    // as 10, the lowest value; 20.0 is 2000 percent and shows as 1000. A pattern scale of 0.004 is
    // 0.4 percent and shows as 1, and 25.0 is cut to 1000 as well.
    const struct {
        float gradient_scale;
        double pattern_scale;
        int gradient_shown, pattern_shown;
    } scales[] = {{0.05f, 0.004, 10, 1}, {1.5f, 25.0, 150, 1000}, {20.0f, 0.5, 1000, 50}};
    for (const auto& c : scales) {
        EditorWindow w;
        VectorFill fill = gradient_fill(0.0f);
        fill.gradient.scale = c.gradient_scale;
        fill.pattern_scale = c.pattern_scale;
        w.add_layers({fill});
        w.read_context(1);
        w.build();
        // Both fields are filled from the settings although the fill is a gradient, so the pattern
        // scale can be checked without changing the kind.
        EXPECT_EQ(w.control<QSpinBox>("shapeGradientScaleSpin")->value(), c.gradient_shown) << c.gradient_scale;
        EXPECT_EQ(w.control<QSpinBox>("shapePatternScaleSpin")->value(), c.pattern_shown) << c.pattern_scale;
    }
}

TEST(ShapeAppearanceBody, TheGradientManagerChoosesAPresetAndCustomStaysOnce) {
    // The library lives in a temporary folder, so adding a preset does not touch the window's own
    // library. The folder is declared first and so outlasts the library.
    QTemporaryDir folder;
    GradientLibrary library(folder.path());
    GradientDefinition preset;
    preset.name = "Managed";
    preset.color_stops = {GradientColorStop{0.0f, {5, 6, 7}, 0.5f, GradientColorStopKind::color, 0.0f},
                          GradientColorStop{1.0f, {8, 9, 10}, 0.5f, GradientColorStopKind::color, 0.0f}};
    preset.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    const QString id = library.add_gradient(QStringLiteral("Managed"), preset, QString());
    ASSERT_FALSE(id.isEmpty());
    EditorWindow w;
    w.add_layers({gradient_fill(0.0f), gradient_fill(0.0f)});
    w.read_context(2);
    w.build(true, &library);
    auto* presets = w.control<QComboBox>("shapeFillGradientCombo");
    // One entry is the added preset. The other, with empty data, stands for the layers' red to
    // blue gradient, which matches no preset.
    ASSERT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentIndex(), 0);
    EXPECT_TRUE(presets->itemData(0).toString().isEmpty());
    EXPECT_TRUE(w.control<QPushButton>("shapeFillGradientManageButton")->isEnabled());

    // Closed without a choice: the selection follows the unchanged gradient.
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gradientManagerDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    QTest::mouseClick(w.control<QPushButton>("shapeFillGradientManageButton"), Qt::LeftButton);
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(presets->currentIndex(), 0);
    EXPECT_TRUE(w.keys().empty());

    answers.expect(QStringLiteral("gradientManagerDialog"), [](QWidget& dialog) {
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("gradientManagerTree"));
        // Searches below the top level too, since presets may sit inside folders of the tree. The
        // first match is used without a check, so the preset must have been added before.
        tree->setCurrentItem(tree->findItems(QStringLiteral("Managed"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
        dialog.findChild<QPushButton*>(QStringLiteral("gradientManagerUseButton"))->click();
    });
    QTest::mouseClick(w.control<QPushButton>("shapeFillGradientManageButton"), Qt::LeftButton);
    // Waits for the edit because the manager's choice may arrive after the click has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.keys().empty(); }));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(presets->currentData().toString(), id);
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.gradient.definition"}));
    EXPECT_EQ(w.replayed(1).fill.gradient.definition.color_stops[1].color, (RgbColor{8, 9, 10}));
    // Choosing "Custom" again gives back the gradient it kept.
    presets->setCurrentIndex(0);
    // The custom gradient survived the switch to the preset, and returning to it adds no second
    // custom entry.
    EXPECT_EQ(w.body.current_settings().fill.gradient.definition, gradient_fill(0.0f).gradient.definition);
    EXPECT_EQ(presets->count(), 2);
}

TEST(ShapeAppearanceBody, PatternsListTheDocumentsFirstAndOnce) {
    EditorWindow w;
    const PatternLibrary& library = w.harness.window().pattern_library();
    // Fatal, because the test borrows the id of the first library entry.
    ASSERT_FALSE(library.entries().empty());
    const PatternLibraryEntry& shared = library.entries().front();
    PatternStore store;
    PatternResource resource;
    // The document's pattern gets the id of a library pattern under another name. That makes it
    // possible to tell which of the two the list kept.
    resource.id = shared.pattern_id.toStdString();
    resource.name = "Document tile";
    resource.pixels = PixelBuffer(4, 4, PixelFormat::rgba8());
    store.patterns.push_back(resource);
    w.add_layers({solid({1, 2, 3})});
    w.read_context(1);
    w.build(true, nullptr, &store);
    auto* patterns = w.control<QComboBox>("shapeFillPatternCombo");
    ASSERT_NE(patterns, nullptr);
    int listed = 0;
    for (int item = 0; item < patterns->count(); ++item) {
        listed += patterns->itemData(item).toString() == shared.pattern_id ? 1 : 0;
    }
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(patterns->itemData(0).toString(), shared.pattern_id);
    // The item's main data is the id, and the next role holds the name. The document's name shows
    // that its version won over the library's.
    EXPECT_EQ(patterns->itemData(0, Qt::UserRole + 1).toString(), QStringLiteral("Document tile"));
    // The total equals the library's alone: the shared pattern takes the place of the library
    // entry instead of adding one.
    EXPECT_EQ(patterns->count(), static_cast<int>(library.entries().size()));
    // A pattern kind without an id takes the current entry and its name.
    w.choose("shapeFillKindCombo", 3);
    const ShapeAppearanceSettings now = w.body.current_settings();
    EXPECT_EQ(now.fill.pattern_id, shared.pattern_id.toStdString());
    EXPECT_EQ(now.fill.pattern_name, "Document tile");
    EXPECT_FALSE(w.control<QWidget>("shapeFillPatternBlock")->isHidden());
    patterns->setCurrentIndex(1);
    // Choosing a pattern sets two values, the id and the name, so both keys are needed for the
    // layers to receive a matching pair.
    EXPECT_EQ(w.keys(), (std::vector<std::string>{"fill.kind", "fill.pattern_id", "fill.pattern_name"}));
}

TEST(ShapeAppearanceBody, PreferredSizeKeepsToTheScreen) {
    EditorWindow w;
    w.add_layers({solid({1, 2, 3})});
    w.read_context(1);
    w.build();
    // Without a screen there is no upper limit, so only a size above zero can be expected.
    const QSize unbounded = w.body.preferred_size(nullptr, 0);
    EXPECT_GT(unbounded.width(), 0);
    EXPECT_GT(unbounded.height(), 0);
    const QScreen* screen = w.host->screen();
    ASSERT_NE(screen, nullptr);
    const QSize sized = w.body.preferred_size(screen, 0);
    // Leaves 40 pixels of the available area free but never goes below 320. An available height of
    // 1000 allows 960, while 300 would give 260 and is raised to 320.
    EXPECT_LE(sized.height(), std::max(320, screen->availableGeometry().height() - 40));
    EXPECT_LE(sized.width(), std::max(320, screen->availableGeometry().width() - 40));
}

TEST(ShapeAppearanceKit, PreferredSizesKeepToTheAvailableArea) {
    const QRect tall(0, 0, 1200, 700);
    const QRect short_screen(0, 0, 1200, 300);
    const QRect narrow(0, 0, 200, 900);
    const struct {
        QSize content;
        const QRect* available;
        int reserved;
        // Both directions are worked out apart. On the narrow screen 500 + 20 is 520, the limit
        // 200 - 40 is 160, and the floor of 320 decides the width; the height of 400 fits and
        // stays.
        QSize expected;
    } cases[] = {
        {{500, 900}, &tall, 0, {500 + 15 + 20, 660}},  // cut to 700 - 40, the scroll bar added
        {{500, 900}, &tall, 100, {535, 560}},         {{500, 600}, &tall, 0, {520, 600}},  // fits: no scroll bar
        {{500, 900}, &short_screen, 0, {535, 320}},                                        // never below 320
        {{500, 400}, &narrow, 0, {320, 400}},         // the width limit, at least 320
        {{100, 5000}, nullptr, 0, {300 + 20, 5000}},  // no screen: no limit, the minimum width
    };
    for (const auto& c : cases) {
        // The last three arguments are a scroll bar width of 15, a minimum width of 300 and an
        // extra width of 20. The scroll bar counts only when the height is cut: 500 wide gives 535
        // then and 520 otherwise.
        EXPECT_EQ(appearance_size_within(c.content, c.available, c.reserved, 15, 300, 20), c.expected)
            << c.content.width() << "x" << c.content.height() << " reserved " << c.reserved;
    }
}

TEST(ShapeAppearanceKit, TheWindowOnlyGrowsAndKeepsAUserSize) {
    QDialog window;
    window.resize(300, 200);
    window.show();
    EditorWindow::settle();
    // Makes a size callback that ignores the screen and the reserved height, so the result depends
    // only on the growing rule.
    const auto wanting = [](QSize size) { return [size](const QScreen*, int) { return size; }; };
    // Storing the current size marks it as the editor's own, the same state that follows an
    // automatic resize.
    window.setProperty(kShapeAppearanceAutoSizeProperty, window.size());
    grow_appearance_window(window, window, wanting({250, 150}));
    EXPECT_EQ(window.size(), QSize(300, 200));
    grow_appearance_window(window, window, wanting({400, 180}));
    // Width and height grow separately: 400 replaces 300, while the wanted 180 is less than the
    // 200 already there.
    EXPECT_EQ(window.size(), QSize(400, 200));
    EXPECT_EQ(window.property(kShapeAppearanceAutoSizeProperty).toSize(), QSize(400, 200));
    // Sized by the user since: the property keeps the editor's last size.
    window.resize(420, 210);
    grow_appearance_window(window, window, wanting({420, 260}));
    EXPECT_EQ(window.size(), QSize(420, 260));
    // The window still grew in height to fit the content, but the stored size is left at 400 by
    // 200. It keeps differing from the real size, which is how a size set by the user is
    // recognised.
    EXPECT_EQ(window.property(kShapeAppearanceAutoSizeProperty).toSize(), QSize(400, 200));
    window.hide();
    // A hidden window is left as it is, however large the wanted size.
    grow_appearance_window(window, window, wanting({900, 900}));
    EXPECT_EQ(window.size(), QSize(420, 260));
}

TEST(ShapeAppearanceKit, AColourRowKeepsRoomForItsHiddenSwatches) {
    QWidget parent;
    auto* strip = new ColorSwatchStrip(QStringLiteral("row"), {}, &parent);
    auto* button = new QPushButton(QStringLiteral("Pick..."), &parent);
    ColorSwatchRow row(QStringLiteral("colorRow"), strip, button, &parent);
    // Strip and button were created under another parent; the row takes both over.
    EXPECT_EQ(strip->parentWidget(), &row);
    EXPECT_EQ(button->parentWidget(), &row);
    std::vector<RgbColor> recent;
    for (std::uint8_t i = 1; i <= 8; ++i) {
        recent.push_back({i, i, i});
    }
    // The foreground and background repeat the first two recent colours, so those two swatches are
    // hidden.
    strip->set_colors({1, 1, 1}, {2, 2, 2}, recent);
    EXPECT_EQ(strip->hidden_swatches(), 2);
    const int with_two_hidden = row.minimumSizeHint().width();
    // Neither colour is in the recent list now, so all eight recent swatches count as shown.
    strip->set_colors({0, 0, 0}, {255, 255, 255}, recent);
    EXPECT_EQ(strip->hidden_swatches(), 0);
    // Never shown, the layout measures the same: the difference is the room kept.
    EXPECT_EQ(with_two_hidden - row.minimumSizeHint().width(), 40);
    EXPECT_GE(row.sizeHint().width(), row.minimumSizeHint().width());
}

// The row slider of a decimal spin box, in whole numbers.
TEST(ShapeAppearanceKit, RowSlidersMirrorTheirSpinBoxes) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* spin = new QDoubleSpinBox(&row);
    spin->setObjectName(QStringLiteral("opacitySpinSpin"));
    // The limits are not whole numbers on purpose. The slider must stay inside them, so 0.5 goes
    // up to 1 and 99.5 goes down to 99.
    spin->setRange(0.5, 99.5);
    spin->setDecimals(2);
    layout->addWidget(spin);
    QSlider* slider = add_row_slider(&row, spin);
    ASSERT_NE(slider, nullptr);
    // Only the last "Spin" of the name is replaced, which the doubled ending makes visible.
    EXPECT_EQ(slider->objectName(), QStringLiteral("opacitySpinSlider"));
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 99);
    EXPECT_EQ(layout->indexOf(slider), 0);
    int emitted = 0;
    // Counts slider signals while the spin box is the one changing. If following it sent a signal,
    // the slider would write its whole number back and turn 12.4 into 12.
    QObject::connect(slider, &QSlider::valueChanged, [&emitted] { ++emitted; });
    const struct {
        double value;
        // Values are rounded to the nearest whole number: 12.45 gives 12 and 12.5 gives 13. 99.5
        // would round to 100 and is held at the slider's maximum of 99.
        int shown;
    } cases[] = {{12.4, 12}, {12.45, 12}, {12.5, 13}, {99.5, 99}};
    for (const auto& c : cases) {
        spin->setValue(c.value);
        EXPECT_EQ(slider->value(), c.shown) << c.value;
    }
    EXPECT_EQ(emitted, 0);
    // Puts the slider back at 12, so that moving it to 13 is a real change. This direction does
    // write to the spin box, and the decimals are gone.
    spin->setValue(12.4);
    slider->setValue(13);
    EXPECT_DOUBLE_EQ(spin->value(), 13.0);

    QWidget plain;
    // The slider is added only to a horizontal row layout; with a vertical one the call returns
    // null.
    new QVBoxLayout(&plain);
    auto* other = new QSpinBox(&plain);
    EXPECT_EQ(add_row_slider(&plain, other), nullptr);
    // Synchronising a spin box that has no slider must simply do nothing.
    sync_row_slider(other);
    // A name without the "Spin" ending gets "Slider" appended; a name with it has the ending
    // replaced.
    EXPECT_EQ(row_slider_object_name(QStringLiteral("shapeOpacity")), QStringLiteral("shapeOpacitySlider"));
    EXPECT_EQ(row_slider_object_name(QStringLiteral("shapeDensitySpin")), QStringLiteral("shapeDensitySlider"));
}

TEST(ShapeAppearanceKit, GridSectionsLinkRowsAndLineUpWithForms) {
    QWidget parent;
    GridSection section = make_grid_section(QStringLiteral("Geometry"), &parent);
    auto* width = new QSpinBox(section.box);
    auto* height = new QSpinBox(section.box);
    EXPECT_EQ(add_grid_widget_row(section, QStringLiteral("W:"), width), 0);
    EXPECT_EQ(add_grid_widget_row(section, QStringLiteral("Height:"), height), 1);
    QToolButton* link = add_grid_link_button(section, QStringLiteral("linkButton"), QStringLiteral("linkBracket"),
                                             QStringLiteral("Keep width and height in proportion"), 0, 2);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isCheckable());
    auto* bracket = section.box->findChild<QWidget*>(QStringLiteral("linkBracket"));
    ASSERT_NE(bracket, nullptr);
    // The button sits inside the bracket, so the bracket is the item the grid knows and the one
    // whose position is read below.
    EXPECT_EQ(link->parentWidget(), bracket);
    EXPECT_TRUE(bracket->property("linkBracket").toBool());
    int row = -1, column = -1, rows = 0, columns = 0;
    section.grid->getItemPosition(section.grid->indexOf(bracket), &row, &column, &rows, &columns);
    // Row 0, column 2, two rows high and one column wide: the bracket stands to the right of both
    // fields it links.
    EXPECT_EQ(std::vector<int>({row, column, rows, columns}), std::vector<int>({0, 2, 2, 1}));

    QWidget form_parent;
    auto* form = new QFormLayout(&form_parent);
    form->addRow(QStringLiteral("A much longer label:"), new QSpinBox(&form_parent));
    align_section_columns({form}, {section.grid});
    // The form's long label sets the common width, and the grid's label column is given the same
    // minimum, so the fields of both sections start at the same place.
    const int widest = form->itemAt(0, QFormLayout::LabelRole)->widget()->minimumWidth();
    EXPECT_GT(widest, 0);
    EXPECT_EQ(section.grid->columnMinimumWidth(0), widest);
    EXPECT_EQ(form->horizontalSpacing(), 8);
    QGridLayout empty;
    // With no labels to measure, the column keeps a minimum of 0.
    align_section_columns({}, {&empty});
    EXPECT_EQ(empty.columnMinimumWidth(0), 0);
}

TEST(ShapeAppearanceKit, RecentColoursKeepEightDistinctSixDigitColours) {
    // Only the clearing of the stored group is needed here; the window itself is not used.
    WindowHarness harness([](QSettings& settings) { settings.remove(QStringLiteral("shapeAppearance")); });
    const auto store = [](const QStringList& list) {
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("shapeAppearance/recentColors"), list);
        settings.sync();
    };
    const struct {
        QStringList stored;
        // In the second list "#fff" is too short, "#12345g" is not hexadecimal and "red" is a
        // name, so all three are dropped. "#FF0000" repeats "#ff0000" in capitals. Two colours
        // remain. The last list has twelve valid colours and is cut to eight.
        std::size_t loaded;
    } cases[] = {
        {{}, 0},
        {{"#fff", "#12345g", "#ff0000", "#FF0000", "red", "#00ff00"}, 2},
        {{"#000001", "#000002", "#000003", "#000004", "#000005", "#000006", "#000007", "#000008", "#000009", "#00000a",
          "#00000b", "#00000c"},
         8},
    };
    for (const auto& c : cases) {
        store(c.stored);
        EXPECT_EQ(load_shape_recent_colors().size(), c.loaded) << c.stored.join(',').toStdString();
    }
    // The loop leaves the twelve colours stored, and the checks from here on build on them.
    // Loading keeps the stored order.
    EXPECT_EQ(load_shape_recent_colors().front(), (RgbColor{0, 0, 1}));
    // A colour already in the list moves to the front instead of appearing twice, giving 3, 1, 2,
    // 4, 5, 6, 7, 8.
    std::vector<RgbColor> list = remember_shape_recent_color({0, 0, 3});
    ASSERT_EQ(list.size(), 8U);
    EXPECT_EQ(list[0], (RgbColor{0, 0, 3}));
    EXPECT_EQ(list[1], (RgbColor{0, 0, 1}));
    list = remember_shape_recent_color({9, 9, 9});
    EXPECT_EQ(list.size(), 8U);
    // A new colour pushes out the oldest: the list is now 9, 3, 1, 2, 4, 5, 6, 7, and 8 is gone.
    EXPECT_EQ(list.back(), (RgbColor{0, 0, 7}));
    EXPECT_EQ(app_settings().value(QStringLiteral("shapeAppearance/recentColors")).toStringList().front(),
              QStringLiteral("#090909"));

    // The current foreground and background are stored but not shown as recent.
    ColorSwatchStrip strip(QStringLiteral("strip"), {}, nullptr);
    // Both colours passed here are in the list of eight, so two recent swatches are hidden and six
    // remain.
    strip.set_colors({9, 9, 9}, {0, 0, 3}, list);
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
        shown += strip.findChild<QWidget*>(QStringLiteral("stripRecent%1").arg(i))->isHidden() ? 0 : 1;
    }
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(strip.hidden_swatches(), 2);
    EXPECT_EQ(strip.findChild<QWidget*>(QStringLiteral("stripForeground"))->toolTip(),
              QStringLiteral("Foreground color #090909"));
}

}  // namespace
}  // namespace velmor::ui
