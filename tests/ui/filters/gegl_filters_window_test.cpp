// GEGL filters on the real window over Debian's GEGL: the scan fills the
// GEGL Filters submenu by category; a filter's dialog carries the credit line
// and an About GEGL button, OK filters the layer in one undo step and Cancel
// leaves it; About GEGL tells the count and the licence folder.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "support/window_script.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/gegl_filters.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Each test builds its own window around one document with a single noise layer, and keeps a copy
// of that layer's pixels to compare against. The layer is looked up again by id on every access,
// so a test sees what a preview, an apply or an undo has left there, not an earlier state.
struct GeglWindow {
    explicit GeglWindow(int width = 96, int height = 64) {
        Document document(width, height, PixelFormat::rgba8());
        layer_id = document.allocate_layer_id();
        document.add_layer(test::placed_layer(layer_id, test::noise_rgba8(width, height, 11)));
        document.set_active_layer(layer_id);
        harness.add_document(std::move(document));
        // Copied once the document is in the window, so later comparisons are against the layer as
        // the window holds it.
        original = layer().pixels();
    }
    // Returns void because ASSERT_* needs it. It waits up to 60 seconds and then requires that a
    // result exists; whether that result carries an error is checked in
    // TheScanFillsTheSubmenuByCategory.
    void scan() {
        start_gegl_filter_scan(harness.window());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gegl_filters_scanning(harness.window()); }, 60000));
        ASSERT_NE(gegl_scan_result(harness.window()), nullptr);
    }
    // as_const selects the const lookup, since the tests only read here. The layer must still be
    // in the document, because the result is dereferenced at once.
    [[nodiscard]] const Layer& layer() { return *std::as_const(harness.window().document()).find_layer(layer_id); }
    [[nodiscard]] QMenu& menu() { return *harness.window().gegl_filters_menu(); }
    // Category submenus hold the filter actions, so the search relies on findChildren descending
    // recursively. The id must match exactly, and an id with no entry gives nullptr.
    [[nodiscard]] QAction* filter_action(const QString& id) {
        for (QAction* action : menu().findChildren<QAction*>(QStringLiteral("geglFilterAction"))) {
            if (action->data().toString() == id) {
                return action;
            }
        }
        return nullptr;
    }

    WindowHarness harness;
    std::uint64_t layer_id = 0;
    PixelBuffer original;
};

// Separators become "-", so one list comparison covers the entries, their order and where the
// separator stands.
QStringList texts(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) {
        out.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return out;
}

TEST(GeglFiltersWindow, TheScanFillsTheSubmenuByCategory) {
    GeglWindow fixture;
    MainWindow& window = fixture.harness.window();
    EXPECT_EQ(gegl_filter_registry_for(window, QStringLiteral("gegl.gaussian-blur")), nullptr) << "before a scan";
    start_gegl_filter_scan(window);
    // Checked before the event loop runs again, so the menu still shows its placeholder. The wait
    // below then spins the loop until the scan has ended.
    EXPECT_EQ(texts(fixture.menu()), (QStringList{QStringLiteral("Scanning GEGL filters..."), QStringLiteral("-"),
                                                  QStringLiteral("About GEGL...")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gegl_filters_scanning(window); }, 60000));
    const std::shared_ptr<const GeglFilterScanResult> result = gegl_scan_result(window);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->error.isEmpty()) << result->error.toStdString();

    QStringList labels;
    std::size_t entries = 0;
    for (QAction* action : fixture.menu().actions()) {
        // Only entries that open a submenu are categories; the separator and About have none and
        // are skipped.
        if (QMenu* submenu = action->menu()) {
            EXPECT_EQ(submenu->objectName(), QStringLiteral("geglCategoryMenu"));
            EXPECT_TRUE(action->property("velmor.geglMenuEntry").toBool());
            labels.push_back(action->text());
            QStringList names;
            for (QAction* entry : submenu->actions()) {
                EXPECT_EQ(entry->objectName(), QStringLiteral("geglFilterAction"));
                EXPECT_TRUE(entry->isEnabled()) << entry->text().toStdString();
                EXPECT_TRUE(entry->property("velmor.channelViewBlocked").toBool());
                EXPECT_TRUE(entry->text().endsWith(QLatin1String("...")));
                const std::string id = entry->data().toString().toStdString();
                // The category comes from the scan result and is turned into its label here, so a
                // filter placed under the wrong submenu fails. at() throws for an id that has no
                // category.
                EXPECT_EQ(gegl_category_label(result->categories.at(id)), action->text()) << id;
                // Turns the menu text back into the name as displayed: chopped(3) drops the "..."
                // and the doubled ampersand, which Qt needs to show a literal one, becomes single.
                // "A && B..." gives "A & B", and the order is checked on that.
                names.push_back(entry->text().chopped(3).replace(QStringLiteral("&&"), QStringLiteral("&")));
                ++entries;
            }
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            })) << action->text().toStdString();
        }
    }
    // Category labels are compared with plain QString ordering, which is case-sensitive, unlike
    // the case-insensitive order of the entries inside a submenu.
    QStringList sorted_labels = labels;
    std::sort(sorted_labels.begin(), sorted_labels.end());
    EXPECT_EQ(labels, sorted_labels);
    EXPECT_TRUE(labels.contains(QStringLiteral("Blur")));
    // Adding up the entries over all submenus catches a filter that was left out or one listed
    // under two categories.
    EXPECT_EQ(entries, result->registry->filters().size());
    QAction* blur = fixture.filter_action(QStringLiteral("gegl.gaussian-blur"));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->text(), QStringLiteral("Gaussian Blur..."));
    EXPECT_EQ(fixture.menu().actions().constLast()->objectName(), QStringLiteral("geglAboutAction"));

    // Compares shared pointers, so the lookup has to hand out the scan's own registry and not an
    // equal one. Ids are case-sensitive, and an id from outside GEGL finds nothing.
    EXPECT_EQ(gegl_filter_registry_for(window, QStringLiteral("gegl.gaussian-blur")), result->registry);
    EXPECT_EQ(gegl_filter_registry_for(window, QStringLiteral("GEGL.gaussian-blur")), nullptr);
    EXPECT_EQ(gegl_filter_registry_for(window, QStringLiteral("velmor.filters.invert")), nullptr);

    // The answer of a superseded scan never reaches the menu.
    auto stale = std::make_shared<GeglFilterScanResult>();
    stale->error = QStringLiteral("stale");
    // The 0 stands for a scan other than the current one. The pointer comparison after it shows
    // that the earlier result is still the one in use.
    finish_gegl_filter_scan(window, 0, stale);
    EXPECT_EQ(gegl_scan_result(window), result);
    // Without a document the filters are disabled and About stays enabled.
    ASSERT_TRUE(window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed));
    // Uses the action fetched before the session was closed, so closing a document has to disable
    // the existing actions and not rebuild the menu.
    EXPECT_FALSE(blur->isEnabled());
    EXPECT_TRUE(fixture.menu().actions().constLast()->isEnabled());
}

TEST(GeglFiltersWindow, TheDialogCreditsGeglAndOkFiltersTheLayer) {
    GeglWindow fixture;
    fixture.scan();
    MainWindow& window = fixture.harness.window();
    const QString version = gegl_scan_result(window)->version;
    bool about_shown = false;
    // Expectations are registered before the action is triggered, because the handler has to be
    // ready when the dialog appears.
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorFilterDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog_child<QLabel>(dialog, "filterDialogCreditLabel").text(),
                  QStringLiteral("Filter from GEGL %1 (gegl.org)").arg(version));
        auto& about = dialog_child<QPushButton>(dialog, "filterDialogAboutButton");
        EXPECT_EQ(about.text(), QStringLiteral("About GEGL..."));
        // About opens while the filter dialog's handler is still running, so it gets an answerer
        // of its own. all_answered() is checked right after click(), which means About must be
        // opened and closed within that call.
        DialogAnswerer inner;
        inner.expect(QStringLiteral("geglAboutDialog"), [&](QWidget& shown) {
            about_shown = true;
            qobject_cast<QDialog*>(&shown)->accept();
        });
        about.click();
        EXPECT_TRUE(inner.all_answered());
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    QAction* blur = fixture.filter_action(QStringLiteral("gegl.gaussian-blur"));
    ASSERT_NE(blur, nullptr);
    blur->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered() && !window.preview_dialog_edit_locked(); },
                                30000));
    EXPECT_TRUE(about_shown);
    // Waited for separately because the filter may still be running after the dialog is answered
    // and the edit lock released; the history label marks the finished step.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.session().history.current_label == QStringLiteral("Filter: Gaussian Blur"); }, 30000));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Applied Gaussian Blur"));

    // The layer holds what the filter gives the original pixels.
    PixelBuffer expected = fixture.original;
    // apply() works in place, so it runs on a copy of the original. No settings are passed, which
    // matches a dialog that was accepted without changing a value.
    gegl_scan_result(window)->registry->apply("gegl.gaussian-blur", expected);
    EXPECT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), expected));
}

TEST(GeglFiltersWindow, CancelLeavesTheLayerAndAboutTellsTheCount) {
    GeglWindow fixture;
    fixture.scan();
    MainWindow& window = fixture.harness.window();
    const QString before = window.session().history.current_label;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorFilterDialog"), [&](QWidget& dialog) {
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Cancel)->click();
    });
    fixture.filter_action(QStringLiteral("gegl.pixelize"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered() && !window.preview_dialog_edit_locked(); },
                                30000));
    // Polled and not compared once, because a preview may have reached the layer and its removal
    // need not be finished when the dialog closes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel_buffers_equal(fixture.layer().pixels(), fixture.original); },
                                10000));
    EXPECT_EQ(window.session().history.current_label, before);

    const std::shared_ptr<const GeglFilterScanResult> result = gegl_scan_result(window);
    DialogAnswerer about;
    about.expect(QStringLiteral("geglAboutDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About GEGL"));
        EXPECT_EQ(dialog_child<QLabel>(dialog, "geglAboutHeading").text(),
                  QStringLiteral("GEGL %1").arg(result->version));
        // The number in the text has to equal the size of the scanned registry, so the test holds
        // whatever number of filters the installed GEGL offers.
        EXPECT_TRUE(
            dialog_child<QLabel>(dialog, "geglAboutText")
                .text()
                .contains(QStringLiteral("offers %1 of its operations").arg(result->registry->filters().size())));
        // This is the documentation folder of Debian's library package, so the check depends on
        // the system the test runs on.
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "geglAboutLicensesLink")
                        .text()
                        .contains(QStringLiteral("file:///usr/share/doc/libgegl-0.4-0")));
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    fixture.menu().actions().constLast()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.all_answered(); }, 10000));
}

// No scan is started here. The placeholder is already in the menu but disabled, while About works
// without a result: the heading is then just "GEGL" and the count is 0.
TEST(GeglFiltersWindow, AboutBeforeAnyScanNamesNoVersionAndNoFilters) {
    GeglWindow fixture;
    EXPECT_EQ(texts(fixture.menu()), (QStringList{QStringLiteral("Scanning GEGL filters..."), QStringLiteral("-"),
                                                  QStringLiteral("About GEGL...")}));
    EXPECT_FALSE(fixture.menu().actions().constFirst()->isEnabled());
    DialogAnswerer about;
    about.expect(QStringLiteral("geglAboutDialog"), [&](QWidget& dialog) {
        EXPECT_EQ(dialog_child<QLabel>(dialog, "geglAboutHeading").text(), QStringLiteral("GEGL"));
        EXPECT_TRUE(dialog_child<QLabel>(dialog, "geglAboutText").text().contains(QStringLiteral("offers 0 of its")));
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    fixture.menu().actions().constLast()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.all_answered(); }, 10000));
}

TEST(GeglFiltersWindow, CancelDuringTheRunEndsItAndLeavesTheLayer) {
    // A wide direct-convolution blur of a large layer runs for seconds.
    GeglWindow fixture(2000, 2000);
    fixture.scan();
    MainWindow& window = fixture.harness.window();
    const QString before = window.session().history.current_label;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorFilterDialog"), [&](QWidget& dialog) {
        // Turned off before the values change, so that no preview of the slow settings is asked
        // for and the run started by OK is the one being cancelled.
        dialog_child<QCheckBox>(dialog, "filterPreviewCheck").setChecked(false);
        auto& filter = dialog_child<QComboBox>(dialog, "geglParam_filterCombo");
        // Selected by its data and not by position or visible text, so reordering or translating
        // the choices does not matter.
        filter.setCurrentIndex(filter.findData(QStringLiteral("fir")));
        dialog_child<QDoubleSpinBox>(dialog, "geglParam_std-dev-xSpin").setValue(400.0);
        dialog_child<QDoubleSpinBox>(dialog, "geglParam_std-dev-ySpin").setValue(400.0);
        dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
    });
    // Started in the progress handler just before cancel(), so the time covers only the way from
    // cancelling to the released edit lock, without the scan or the run before it.
    QElapsedTimer clock;
    answers.expect(QStringLiteral("filterProgressDialog"), [&](QWidget& progress) {
        clock.start();
        qobject_cast<QProgressDialog*>(&progress)->cancel();
    });
    fixture.filter_action(QStringLiteral("gegl.gaussian-blur"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 60000));
    // The wait allows more than the limit checked next, so a slow cancel is reported with its
    // time: 7000 ms passes this wait and then fails the 5000 ms check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.preview_dialog_edit_locked(); }, 10000));
    EXPECT_LT(clock.elapsed(), 5000) << "the run's child is killed within about 100 ms plus its wait";
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Gaussian Blur"));
    EXPECT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), fixture.original));
    EXPECT_EQ(window.session().history.current_label, before);
}

// A dialog (with a colour, with an enum, of a generator) previews through the
// same GEGL road as OK and scripts: a changed value changes the canvas preview, and OK gives one undo step whose pixels
// equal the script's applyFilter with the same settings.
TEST(GeglFiltersWindow, DialogsPreviewAndApplyAsTheScriptDoes) {
    // The change made in the dialog and script_settings must describe the same settings, since the
    // pixels of both ways are compared at the end.
    struct Case {
        const char* id;
        const char* name;
        std::function<void(QWidget&)> change;
        const char* script_settings;
    };
    // The returned handler captures both pointers by value, because the parameters are gone by the
    // time it runs; the string literals behind them live for the whole program. A missing choice
    // stops at the assertion before an index of -1 could clear the combo box.
    const auto pick = [](const char* combo, const char* value) {
        return [combo, value](QWidget& dialog) {
            auto& box = dialog_child<QComboBox>(dialog, combo);
            const int index = box.findData(QString::fromLatin1(value));
            ASSERT_GE(index, 0) << value;
            box.setCurrentIndex(index);
        };
    };
    // In the grid case stepBy(-16) has to end at the script's x of 16, which with a step of 1
    // means a starting value of 32. If that default changes, both sides need adjusting.
    const Case cases[] = {
        {"gegl.vignette", "Vignette", pick("geglParam_colorCombo", "white"), "{color: 'white'}"},
        {"gegl.pixelize", "Pixelize", pick("geglParam_normCombo", "diamond"), "{norm: 'diamond'}"},
        // A generator: its pixels owe nothing to the layer's.
        {"gegl.grid", "Grid",
         [](QWidget& dialog) { dialog_child<QAbstractSpinBox>(dialog, "geglParam_xSpin").stepBy(-16); }, "{x: 16}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        GeglWindow fixture;
        fixture.scan();
        MainWindow& window = fixture.harness.window();
        const std::size_t steps = window.session().history.undo_states.size();
        QString status_during;
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorFilterDialog"), [&](QWidget& dialog) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !pixel_buffers_equal(fixture.layer().pixels(), fixture.original); },
                                        20000))
                << "the default preview reaches the canvas";
            // A copy of the default preview. The next wait compares against it and not against the
            // original, which the default preview already differs from, so only the changed value
            // can end the wait.
            const PixelBuffer first = fixture.layer().pixels();
            c.change(dialog);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !pixel_buffers_equal(fixture.layer().pixels(), first); }, 20000))
                << "the changed value reaches the preview";
            // Read while the dialog is open, because applying the filter puts its own message in
            // the status bar and would hide a failed preview.
            status_during = window.statusBar()->currentMessage();
            dialog_child<QDialogButtonBox>(dialog, "").button(QDialogButtonBox::Ok)->click();
        });
        QAction* action = fixture.filter_action(QString::fromLatin1(c.id));
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered() && !window.preview_dialog_edit_locked(); },
                                    30000));
        EXPECT_FALSE(status_during.contains(QStringLiteral("failed"))) << status_during.toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window.session().history.current_label ==
                       QStringLiteral("Filter: %1").arg(QString::fromLatin1(c.name));
            },
            30000));
        // The dialog showed at least two previews before OK, yet only one undo step may be added,
        // so previews must stay out of the history.
        EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
        const PixelBuffer applied = fixture.layer().pixels();
        EXPECT_FALSE(pixel_buffers_equal(applied, fixture.original));

        // Brings back the original pixels so that the script starts from the same input as the
        // dialog did; otherwise the filter would run on its own output.
        window.undo();
        ASSERT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), fixture.original));
        // The layer id is filled in first, then the filter id and settings together, giving for
        // example applyFilter('gegl.pixelize', {norm: 'diamond'}). The returned 'ok' shows that
        // the script ran to its end.
        EXPECT_EQ(test::run_window_script(window, QStringLiteral("doc.getLayer('%1').applyFilter('%2', %3); return 'ok';")
                                                      .arg(fixture.layer_id)
                                                      .arg(QString::fromLatin1(c.id), QString::fromLatin1(c.script_settings))),
                  QStringLiteral("ok"));
        EXPECT_TRUE(pixel_buffers_equal(fixture.layer().pixels(), applied));
    }
}

}  // namespace
}  // namespace velmor::ui
