// Filter > Filter Gallery on the real window, driven through the dialog's own
// widgets: the catalogue's search, categories and favourites, stacking,
// reordering, opacity and mode, Before, an overlay drag, built-in and saved
// looks, Apply (compared with the same recipe applied without the dialog),
// Cancel, Last Filter, a placed smart object, and closing while renders run.
// Each checked on the document and the preferences afterwards.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "filters/builtin/builtin_filter_looks.h"
#include "support/layer_fixtures.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/menus/filter_gallery_command.h"
#include "ui/menus/last_filter.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;
using test::wait_until;

// These three roles hold a tile's filter id, whether its thumbnail is ready, and its category key.
// They are written out here, so they must be kept equal to the roles the dialog uses.
constexpr int kFilterIdRole = Qt::UserRole + 1;
constexpr int kThumbnailReadyRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 3;

// The open gallery's widgets, by object name.
struct Gallery {
    // The pointers are borrowed from the open dialog and become usable once of() has filled them.
    // Steps must not keep them beyond the gallery run they were given to.
    QDialog* dialog = nullptr;
    QListWidget* catalog = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* category = nullptr;
    QLabel* empty = nullptr;
    QListWidget* applied = nullptr;
    QComboBox* blend = nullptr;
    QDoubleSpinBox* opacity = nullptr;
    QSlider* slider = nullptr;
    QPushButton* duplicate = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* before = nullptr;
    QPushButton* save = nullptr;
    QPushButton* rename = nullptr;
    QPushButton* erase = nullptr;
    QToolButton* favorite = nullptr;
    QComboBox* looks = nullptr;
    QLabel* status = nullptr;
    QLabel* outcome = nullptr;
    ZoomableImagePreview* preview = nullptr;
    QDialogButtonBox* buttons = nullptr;

    // T is deduced from the field, so a widget of the right name but the wrong type counts as
    // missing. Each failed lookup names the widget in the test output.
    template <typename T>
    static bool find(QWidget& dialog, const char* name, T*& out) {
        out = dialog.findChild<T*>(QLatin1String(name));
        if (out == nullptr) {
            ADD_FAILURE() << "no " << name;
        }
        return out != nullptr;
    }

    // The && chain stops at the first widget that can't be found, so one failure is reported and
    // the rest aren't tried. The caller gets no Gallery at all instead of one with null pointers,
    // and Fixture::gallery then skips the steps and closes the dialog.
    static std::optional<Gallery> of(QWidget& widget) {
        Gallery g;
        g.dialog = qobject_cast<QDialog*>(&widget);
        const bool all =
            g.dialog != nullptr && find(widget, "filterGalleryLooksList", g.catalog) &&
            find(widget, "filterGallerySearchEdit", g.search) && find(widget, "filterGalleryCategoryCombo", g.category) &&
            find(widget, "filterGalleryEmptyLabel", g.empty) &&
            find(widget, "filterGalleryAppliedEffectsList", g.applied) &&
            find(widget, "filterGalleryBlendModeCombo", g.blend) && find(widget, "filterGalleryOpacitySpin", g.opacity) &&
            find(widget, "filterGalleryOpacitySlider", g.slider) &&
            find(widget, "filterGalleryDuplicateEffectButton", g.duplicate) &&
            find(widget, "filterGalleryRemoveEffectButton", g.remove) &&
            find(widget, "filterGalleryBeforeButton", g.before) &&
            find(widget, "filterGallerySaveLookButton", g.save) &&
            find(widget, "filterGalleryRenameLookButton", g.rename) &&
            find(widget, "filterGalleryDeleteLookButton", g.erase) &&
            find(widget, "filterGalleryFavoriteButton", g.favorite) &&
            find(widget, "filterGallerySavedLooksCombo", g.looks) && find(widget, "filterGalleryStatusLabel", g.status) &&
            find(widget, "filterGalleryOutcomeLabel", g.outcome) && find(widget, "filterGalleryPreview", g.preview) &&
            find(widget, "filterGalleryButtonBox", g.buttons);
        if (!all) {
            return std::nullopt;
        }
        return g;
    }

    // Also finds tiles that the search or the category has hidden. Callers that go on to click
    // must first bring the tile into view, as the tests do by choosing a category that contains
    // it.
    QListWidgetItem* tile(const char* id) const {
        for (int row = 0; row < catalog->count(); ++row) {
            if (catalog->item(row)->data(kFilterIdRole).toString() == QLatin1String(id)) {
                return catalog->item(row);
            }
        }
        ADD_FAILURE() << "no tile " << id;
        return nullptr;
    }
    // A click on the tile, as a person picks it.
    void click_tile(QListWidgetItem* item) const {
        // tile() has already reported the failure, so this only avoids the null pointer.
        if (item == nullptr) {
            return;
        }
        // visualItemRect is relative to the visible part of the list. Without scrolling, the
        // centre of a tile further down would lie outside the viewport and the click would miss
        // it.
        catalog->scrollToItem(item);
        QTest::mouseClick(catalog->viewport(), Qt::LeftButton, {}, catalog->visualItemRect(item).center());
    }
    void choose(const char* id) const { click_tile(tile(id)); }
    // Goes by the hidden flag and not by the scroll position. The "Original" tile comes first and
    // has an empty id, which is why expected lists start with QString().
    QStringList shown_ids() const {
        QStringList ids;
        for (int row = 0; row < catalog->count(); ++row) {
            if (!catalog->item(row)->isHidden()) {
                ids << catalog->item(row)->data(kFilterIdRole).toString();
            }
        }
        return ids;
    }
    // Texts from the top row down. The recipe runs the other way: its first entry is the bottom
    // row and its last entry the top one.
    QStringList rows() const {
        QStringList texts;
        for (int row = 0; row < applied->count(); ++row) {
            texts << applied->item(row)->text();
        }
        return texts;
    }
    // Takes the expected wording from the catalogue, so the checks on the applied list don't
    // depend on the display names.
    QString text_of(const char* id) const {
        const QListWidgetItem* item = tile(id);
        return item != nullptr ? item->text() : QString();
    }
    // Waits for the status text "Ready" and returns false if it doesn't come in time. The text has
    // no link to a particular edit, so this relies on each edit having switched it to "Rendering
    // preview..." at once.
    [[nodiscard]] bool rendered() const {
        return wait_until([this] { return status->text() == QLatin1String("Ready"); });
    }
    void select_category(const char* key) const {
        category->setCurrentIndex(category->findData(QString::fromLatin1(key)));
    }
    // Clicking OK or Cancel closes the gallery, so steps do it last. Otherwise Fixture::gallery
    // reports the dialog as left open.
    void apply() const { buttons->button(QDialogButtonBox::Ok)->click(); }
    void cancel() const { buttons->button(QDialogButtonBox::Cancel)->click(); }
};

// One document, exactly as large as the given pixels, with a single active layer for the gallery
// to work on. Tests compare pixels(), steps() and status() from before and after a run.
struct Fixture {
    explicit Fixture(PixelBuffer pixels) {
        Document document(pixels.width(), pixels.height(), PixelFormat::rgba8());
        // The id is taken while the document is still here. The document moves into the harness
        // below, and layer() later finds the layer again by this id.
        layer_id = document.allocate_layer_id();
        document.add_layer(test::placed_layer(layer_id, std::move(pixels)));
        document.set_active_layer(layer_id);
        harness.add_document(std::move(document));
    }
    Fixture() : Fixture(test::noise_rgba8(64, 48, 7)) {}

    MainWindow& window() { return harness.window(); }
    const FilterRegistry& registry() { return window().filter_registry(); }
    // std::as_const selects the const overloads, so reading the layer doesn't go through the
    // document's mutable access.
    const Layer& layer() { return *std::as_const(window().document()).find_layer(layer_id); }
    // Returns a copy, so bytes taken before a run can still be compared after the layer has
    // changed.
    std::vector<std::uint8_t> pixels() {
        const auto bytes = layer().pixels().data();
        return {bytes.begin(), bytes.end()};
    }
    QString status() { return window().statusBar()->currentMessage(); }
    // The number of undo steps. An applied gallery adds exactly one and a cancelled one adds none.
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString label() { return window().session().history.current_label; }

    // Filter > Filter Gallery with `steps` run on the open dialog; `nested`
    // registers the answers to the dialogs the steps open, in their order.
    // The gallery is rejected when the steps left it open (a failed check).
    void gallery(const std::function<void(const Gallery&)>& steps,
                 const std::function<void(DialogAnswerer&)>& nested = {}) {
        // The answers are registered before the trigger, because the trigger doesn't return until
        // the gallery has closed. The gallery's own answer goes in first and the nested ones
        // follow in the order in which the steps open those dialogs.
        DialogAnswerer answers;
        bool ran = false;
        answers.expect(QStringLiteral("filterGalleryDialog"), [&](QWidget& widget) {
            ran = true;
            if (const std::optional<Gallery> g = Gallery::of(widget)) {
                steps(*g);
            }
            // Covers steps that ended early on a failed ASSERT as well as a Gallery that couldn't
            // be filled. An open dialog would keep the trigger from returning.
            if (widget.isVisible()) {
                ADD_FAILURE() << "the steps left the gallery open";
                static_cast<QDialog&>(widget).reject();
            }
        });
        if (nested) {
            nested(answers);
        }
        harness.trigger(QStringLiteral("filter.gallery"));
        // When the gallery refuses to open, the window's status message is the best hint at the
        // reason, so it goes into the failure.
        EXPECT_TRUE(ran) << "the gallery did not open: " << status().toStdString();
        // Catches a nested dialog that was expected but never came up, which the steps alone might
        // not notice.
        EXPECT_TRUE(answers.all_answered());
    }

    WindowHarness harness;
    std::uint64_t layer_id = 0;
};

TEST(FilterGalleryWindow, CatalogueSearchCategoriesAndFavourites) {
    Fixture f;
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    f.gallery([&](const Gallery& g) {
        // "Original" first; no adjustment has a tile.
        EXPECT_EQ(g.catalog->item(0)->text(), QStringLiteral("Original"));
        EXPECT_EQ(g.catalog->item(0)->data(kFilterIdRole).toString(), QString());
        EXPECT_FALSE(g.shown_ids().contains(QStringLiteral("velmor.filters.invert")));
        EXPECT_TRUE(g.shown_ids().contains(QStringLiteral("velmor.filters.gaussian_blur")));
        EXPECT_EQ(g.category->currentData().toString(), QStringLiteral("all"));

        // The category key with a space in place of its underscore finds the whole category.
        g.search->setText(QStringLiteral("photo looks"));
        QStringList photo = g.shown_ids();
        ASSERT_FALSE(photo.isEmpty());
        // Drops the empty id of "Original", which stays visible during a search. The 7 below
        // therefore counts real filters only.
        EXPECT_EQ(photo.takeFirst(), QString());
        EXPECT_EQ(photo.size(), 7);
        // Comparing the two booleans checks both directions: tiles of the category are shown, and
        // tiles of other categories are hidden. Row 0 is left out because "Original" is shown
        // whatever the search says.
        for (int row = 1; row < g.catalog->count(); ++row) {
            const QListWidgetItem* item = g.catalog->item(row);
            EXPECT_EQ(!item->isHidden(), item->data(kCategoryRole).toString() == QLatin1String("photo_looks"))
                << item->text().toStdString();
        }
        // Outer spaces and letter case must not matter, so this has to find the same tile as
        // "gaussian" would.
        g.search->setText(QStringLiteral("  gAUSSIAN "));
        EXPECT_EQ(g.shown_ids(), (QStringList{QString(), QStringLiteral("velmor.filters.gaussian_blur")}));
        EXPECT_TRUE(g.empty->isHidden());
        g.search->clear();

        // No favourites yet: only "Original" and the empty text.
        g.select_category("favorites");
        EXPECT_EQ(g.shown_ids(), QStringList{QString()});
        EXPECT_FALSE(g.empty->isHidden());
        EXPECT_EQ(g.empty->text(), QStringLiteral("No filters match this view."));
        EXPECT_FALSE(g.favorite->isEnabled());

        g.select_category("blur");
        // mid(1) skips "Original", which has no filter id to look up.
        for (const QString& id : g.shown_ids().mid(1)) {
            EXPECT_EQ(g.tile(id.toUtf8().constData())->data(kCategoryRole).toString(), QStringLiteral("blur"));
        }
        // The vignette tile has to be visible again before it can be clicked, and the blur view
        // may hide it.
        g.select_category("all");
        g.choose("velmor.filters.vignette");
        EXPECT_EQ(g.rows(), QStringList{g.text_of("velmor.filters.vignette")});
        ASSERT_TRUE(g.favorite->isEnabled());
        EXPECT_FALSE(g.favorite->isChecked());
        g.favorite->click();
        EXPECT_TRUE(g.favorite->isChecked());
        // Read while the gallery is still open: a favourite is stored by the click itself and
        // doesn't wait for the dialog to close.
        EXPECT_EQ(f.harness.setting(QStringLiteral("filters/gallery/favorites")).toStringList(),
                  QStringList{QStringLiteral("velmor.filters.vignette")});
        g.select_category("favorites");
        EXPECT_EQ(g.shown_ids(), (QStringList{QString(), QStringLiteral("velmor.filters.vignette")}));
        EXPECT_TRUE(g.empty->isHidden());

        // Every shown tile gets its thumbnail.
        EXPECT_TRUE(wait_until([&] { return g.tile("velmor.filters.vignette")->data(kThumbnailReadyRole).toBool(); }));
        EXPECT_TRUE(g.rendered());
        g.cancel();
    });
    EXPECT_EQ(f.status(), QStringLiteral("Cancelled Filter Gallery"));
    EXPECT_EQ(f.steps(), steps);
    EXPECT_EQ(f.pixels(), before);
    // Cancel stores the view all the same.
    EXPECT_EQ(f.harness.setting(QStringLiteral("filters/gallery/category")).toString(), QStringLiteral("favorites"));
    EXPECT_EQ(f.harness.setting(QStringLiteral("filters/gallery/lastFilterId")).toString(),
              QStringLiteral("velmor.filters.vignette"));
    EXPECT_TRUE(f.harness.setting(QStringLiteral("filters/gallery/size")).toSize().isValid());

    // Opened again: the stored category and last filter come back, the last filter as the first effect.
    f.gallery([&](const Gallery& g) {
        EXPECT_EQ(g.category->currentData().toString(), QStringLiteral("favorites"));
        EXPECT_EQ(g.rows(), QStringList{g.text_of("velmor.filters.vignette")});
        EXPECT_TRUE(g.favorite->isChecked());
        // Un-starring the current tile in the Favorites view hides it and makes "Original" current.
        g.favorite->click();
        EXPECT_EQ(g.shown_ids(), QStringList{QString()});
        EXPECT_EQ(g.catalog->currentRow(), 0);
        // The effect stays although "Original" is now the current tile. Only choosing "Original"
        // empties the stack, as the removal test shows; losing the current tile to the view's
        // filter must not.
        EXPECT_EQ(g.rows(), QStringList{g.text_of("velmor.filters.vignette")});
        g.cancel();
    });
    // The second run was cancelled too, yet the removed star stays removed.
    EXPECT_EQ(f.harness.setting(QStringLiteral("filters/gallery/favorites")).toStringList(), QStringList());
}

// Builds an enabled recipe entry with the filter's default parameters, to compare with what the
// dialog produces. Opacity is a fraction here, so 73 in the spin box corresponds to 0.73.
FilterRecipeEntry step_of(const FilterRegistry& registry, const char* id, double opacity, BlendMode mode) {
    return FilterRecipeEntry{registry.default_invocation(id, {0, 0, 0}, {255, 255, 255}), true, opacity, mode};
}

TEST(FilterGalleryWindow, AStackBuiltInTheDialogAppliesAsTheSameRecipeDoesAndRepeats) {
    Fixture f;
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    f.gallery([&](const Gallery& g) {
        // With no effect in the stack there is nothing to duplicate or blend, so these controls
        // start disabled.
        EXPECT_FALSE(g.duplicate->isEnabled());
        EXPECT_FALSE(g.blend->isEnabled());
        g.choose("velmor.filters.gaussian_blur");
        ASSERT_EQ(g.applied->count(), 1);
        EXPECT_EQ(g.applied->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(g.opacity->value(), 100.0);
        EXPECT_EQ(g.blend->currentData().toInt(), static_cast<int>(BlendMode::normal));
        // The spin box stores the opacity and moves the slider.
        g.opacity->setValue(50);
        EXPECT_EQ(g.slider->value(), 50);
        // Choosing B after A swaps the filter and keeps opacity and check.
        g.choose("velmor.filters.noir");
        EXPECT_EQ(g.rows(), QStringList{g.text_of("velmor.filters.noir")});
        EXPECT_EQ(g.opacity->value(), 50.0);
        // A second effect: duplicate, then choose its filter.
        g.duplicate->click();
        // The copy lands on top, at row 0, and becomes the current effect. The next choice
        // therefore replaces the copy's filter and leaves the Noir row below it alone.
        ASSERT_EQ(g.applied->count(), 2);
        EXPECT_EQ(g.applied->currentRow(), 0);
        g.choose("velmor.filters.sharpen");
        EXPECT_EQ(g.rows(), (QStringList{g.text_of("velmor.filters.sharpen"), g.text_of("velmor.filters.noir")}));
        // The other direction of the link checked above: moving the slider must update the spin
        // box. Both edit the current effect, here Sharpen, and Noir keeps its 50.
        g.slider->setValue(73);
        EXPECT_EQ(g.opacity->value(), 73.0);
        g.blend->setCurrentIndex(g.blend->findData(static_cast<int>(BlendMode::multiply)));
        // Reordered by a drop: Sharpen first, Noir on top.
        ASSERT_TRUE(g.applied->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
        // Waits out the render that the reordering caused. The checks below would otherwise read
        // the state of an earlier one.
        EXPECT_TRUE(g.rendered());
        EXPECT_EQ(g.rows(), (QStringList{g.text_of("velmor.filters.noir"), g.text_of("velmor.filters.sharpen")}));
        // Sharpen was the current effect before the move and is still the one named here, although
        // Noir now sits on top.
        EXPECT_EQ(g.preview->property("filterGalleryRenderedFilterId").toString(),
                  QStringLiteral("velmor.filters.sharpen"));
        // Before shows the unfiltered copy while held.
        QTest::mousePress(g.before, Qt::LeftButton);
        EXPECT_EQ(g.status->text(), QStringLiteral("Before"));
        QTest::mouseRelease(g.before, Qt::LeftButton);
        // Letting go of the button asks for a new render instead of leaving the unfiltered copy
        // up, so the status passes through this text before "Ready".
        EXPECT_EQ(g.status->text(), QStringLiteral("Rendering preview..."));
        EXPECT_TRUE(g.rendered());
        g.apply();
    });
    // Listed in the order of application, which is the reverse of the rows: Sharpen is at the
    // bottom and runs first, Noir is on top and runs last. The opacities are the 73 and 50 set
    // above.
    const FilterRecipe expected{{step_of(f.registry(), "velmor.filters.sharpen", 0.73, BlendMode::multiply),
                                 step_of(f.registry(), "velmor.filters.noir", 0.5, BlendMode::normal)}};
    EXPECT_EQ(f.status(), QStringLiteral("Applied Filter Stack"));
    EXPECT_EQ(f.label(), QStringLiteral("Filter: Filter Stack"));
    EXPECT_EQ(f.steps(), steps + 1);
    const LastFilter& record = last_filter_record(f.window());
    ASSERT_EQ(record.kind, LastFilter::Kind::FilterGallery);
    ASSERT_EQ(record.recipe.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record.recipe.entries[i].invocation.filter_id, expected.entries[i].invocation.filter_id);
        EXPECT_EQ(record.recipe.entries[i].invocation.parameters, expected.entries[i].invocation.parameters);
        // Compared with a tolerance, because 0.73 has no exact binary form and may differ in its
        // last digits depending on how it was computed from 73.
        EXPECT_NEAR(record.recipe.entries[i].opacity, expected.entries[i].opacity, 1e-9);
        EXPECT_EQ(record.recipe.entries[i].blend_mode, expected.entries[i].blend_mode);
        EXPECT_TRUE(record.recipe.entries[i].enabled);
    }
    const std::vector<std::uint8_t> through_dialog = f.pixels();
    // Without this, a stack that did nothing would make the byte comparisons below pass for no
    // good reason.
    ASSERT_NE(through_dialog, before);

    // The same recipe without the dialog gives the same bytes.
    f.window().undo();
    // Confirms that the undo restored the starting pixels. A second application on top of the
    // first would make the comparison meaningless.
    ASSERT_EQ(f.pixels(), before);
    // Given a recipe, the command applies it directly. No answer is registered for a dialog here.
    visual_filter_gallery_dialog(f.window(), &expected);
    EXPECT_EQ(f.pixels(), through_dialog);
    // And Last Filter repeats the stack.
    f.window().undo();
    ASSERT_EQ(f.pixels(), before);
    // The undo took back the pixels but not the record of the last filter, so the action still has
    // the two-step stack to repeat.
    f.window().findChild<QAction*>(QStringLiteral("filterLastFilterAction"))->trigger();
    EXPECT_EQ(f.pixels(), through_dialog);
}

TEST(FilterGalleryWindow, RemovingSelectsTheEffectBeforeAndHiddenOrNoEffectsApplyNothing) {
    Fixture f;
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    f.gallery([&](const Gallery& g) {
        // Each duplicate puts a copy on top and makes it current, and the next choice changes that
        // copy. The rows thus end up newest first: Sharpen, Sepia, Noir.
        g.choose("velmor.filters.noir");
        g.duplicate->click();
        g.choose("velmor.filters.sepia");
        g.duplicate->click();
        g.choose("velmor.filters.sharpen");
        const QString e1 = g.text_of("velmor.filters.noir");
        const QString e2 = g.text_of("velmor.filters.sepia");
        const QString e3 = g.text_of("velmor.filters.sharpen");
        ASSERT_EQ(g.rows(), (QStringList{e3, e2, e1}));
        // Removing E1 (the bottom row) selects E2, the new first effect.
        g.applied->setCurrentRow(2);
        g.remove->click();
        EXPECT_EQ(g.rows(), (QStringList{e3, e2}));
        ASSERT_NE(g.applied->currentItem(), nullptr);
        // Sepia is now the bottom row and so the first effect to be applied. The catalogue's
        // current tile has to follow the selected effect, which the next check covers.
        EXPECT_EQ(g.applied->currentItem()->text(), e2);
        EXPECT_EQ(g.catalog->currentItem()->data(kFilterIdRole).toString(), QStringLiteral("velmor.filters.sepia"));
        // "Original" empties the stack and disables the effect controls.
        g.click_tile(g.catalog->item(0));
        EXPECT_EQ(g.applied->count(), 0);
        EXPECT_FALSE(g.remove->isEnabled());
        EXPECT_FALSE(g.blend->isEnabled());
        EXPECT_EQ(g.opacity->value(), 100.0);
        // An empty stack still goes through a render and reaches "Ready", after which the preview
        // must name no filter.
        EXPECT_TRUE(g.rendered());
        EXPECT_EQ(g.preview->property("filterGalleryRenderedFilterId").toString(), QString());
        g.apply();
    });
    // Here the stack is empty, while the next run has one effect that is switched off. The dialog
    // tells the two apart in its result, but the window reports both with the same message.
    EXPECT_EQ(f.status(), QStringLiteral("No visual filter applied"));
    f.gallery([&](const Gallery& g) {
        g.choose("velmor.filters.noir");
        ASSERT_EQ(g.applied->count(), 1);
        g.applied->item(0)->setCheckState(Qt::Unchecked);
        g.apply();
    });
    EXPECT_EQ(f.status(), QStringLiteral("No visual filter applied"));
    EXPECT_EQ(f.steps(), steps);
    EXPECT_EQ(f.pixels(), before);
    // Neither run may leave a record, or Last Filter would offer to repeat something that changed
    // nothing.
    EXPECT_EQ(last_filter_record(f.window()).kind, LastFilter::Kind::None);
}

// The first point of the preview where a press takes the centre handle.
std::optional<QPoint> center_handle(const ZoomableImagePreview& preview) {
    // Probes the widget in steps of 2 pixels, row by row from the top left, and returns a point in
    // widget coordinates. The result is the handle's upper edge and not its middle. Without a
    // centre handle in view it returns nullopt.
    for (int y = 0; y < preview.height(); y += 2) {
        for (int x = 0; x < preview.width(); x += 2) {
            if (preview.overlay_handle_at(QPointF(x, y)) == ZoomableImagePreview::OverlayHandle::Center) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

// sendEvent delivers the event before it returns, so the status can be checked on the next line.
// held is the state of the buttons after the event, which is why a press passes LeftButton and a
// release passes NoButton.
void send_mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(FilterGalleryWindow, DraggingTheCentreMovesTheEffectAndRendersOnRelease) {
    Fixture f(test::noise_rgba8(200, 120, 11));
    f.gallery([&](const Gallery& g) {
        EXPECT_EQ(g.preview->property("filterGallerySpatialOverlay").toBool(), true);
        g.choose("velmor.filters.vignette");
        // The status must have settled on "Ready" first. Only then does finding the same text in
        // the middle of the drag prove that the drag started no render.
        ASSERT_TRUE(g.rendered());
        ASSERT_TRUE(g.preview->center_radius_overlay().has_value());
        // Shows the whole image, so the centre handle lies inside the widget and the scan can find
        // it.
        g.preview->zoom_to_fit();
        const std::optional<QPoint> start = center_handle(*g.preview);
        ASSERT_TRUE(start.has_value());
        send_mouse(*g.preview, QEvent::MouseButtonPress, *start, Qt::LeftButton);
        send_mouse(*g.preview, QEvent::MouseMove, *start + QPoint(30, 15), Qt::LeftButton);
        // While dragging nothing renders.
        EXPECT_EQ(g.status->text(), QStringLiteral("Ready"));
        // Released 40 right and 20 down from the start, further than the last move went. The
        // release itself starts the render.
        send_mouse(*g.preview, QEvent::MouseButtonRelease, *start + QPoint(40, 20), Qt::NoButton);
        EXPECT_EQ(g.status->text(), QStringLiteral("Rendering preview..."));
        EXPECT_TRUE(g.rendered());
        // Zoom label and buttons.
        auto* zoom_100 = g.dialog->findChild<QToolButton*>(QStringLiteral("filterGalleryZoom100"));
        auto* label = g.dialog->findChild<QLabel*>(QStringLiteral("filterGalleryZoomLabel"));
        ASSERT_NE(zoom_100, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Fit ("))) << label->text().toStdString();
        zoom_100->click();
        EXPECT_EQ(label->text(), QStringLiteral("100%"));
        g.apply();
    });
    const LastFilter& record = last_filter_record(f.window());
    ASSERT_EQ(record.recipe.entries.size(), 1u);
    const auto& parameters = record.recipe.entries[0].invocation.parameters;
    // Looked up by name and checked before use, since reading through end() would be undefined.
    // The type is checked as well, because std::get throws if the value isn't a double.
    const auto x = parameters.find("center_x");
    const auto y = parameters.find("center_y");
    ASSERT_NE(x, parameters.end());
    ASSERT_NE(y, parameters.end());
    ASSERT_TRUE(std::holds_alternative<double>(x->second));
    // Dragged right and down from the middle.
    EXPECT_GT(std::get<double>(x->second), 51.0);
    EXPECT_GT(std::get<double>(y->second), 51.0);
}

TEST(FilterGalleryWindow, LooksAreSavedRenamedReloadedAndDeleted) {
    Fixture f(test::noise_rgba8(2000, 1000, 5));
    const BuiltinFilterLook* warm = find_builtin_filter_look("velmor.looks.warm_film");
    ASSERT_NE(warm, nullptr);
    // The expected recipe is worked out here without the dialog, from the same 2000x1000 size as
    // the document, so the test notices if the gallery uses the unscaled look.
    const std::optional<FilterRecipe> scaled = builtin_look_recipe_for_size(f.registry(), *warm, 2000, 1000);
    ASSERT_TRUE(scaled.has_value());
    const QString folder = QFileInfo(app_settings_file_path()).absolutePath() + QStringLiteral("/looks");
    // The folder must not exist yet, so the file found further down can only come from the save in
    // this run.
    ASSERT_FALSE(QFileInfo::exists(folder));

    QString error_text;
    // Answers in the order in which the steps cause them: the save is named "  Warm  ", the first
    // rename gets only spaces and brings up the error box, the second rename gets "Sunny".
    const auto name_answers = [&error_text](DialogAnswerer& answers) {
        // Makes an answer that types the text and accepts. It keeps only the pointer, which is
        // fine for the string literals passed here.
        const auto name = [](const char* text) {
            return [text](QWidget& input) {
                static_cast<QInputDialog&>(input).setTextValue(QString::fromUtf8(text));
                static_cast<QInputDialog&>(input).accept();
            };
        };
        answers.expect(QStringLiteral("filterGalleryLookNameDialog"), name("  Warm  "));
        answers.expect(QStringLiteral("filterGalleryLookNameDialog"), name("   "));
        answers.expect(QStringLiteral("filterGalleryLookErrorMessageBox"), [&error_text](QWidget& box) {
            error_text = static_cast<QMessageBox&>(box).text();
            static_cast<QMessageBox&>(box).accept();
        });
        answers.expect(QStringLiteral("filterGalleryLookNameDialog"), name("Sunny"));
    };
    f.gallery(
        [&](const Gallery& g) {
            EXPECT_EQ(g.looks->currentText(), QStringLiteral("Custom"));
            // The "My Looks" heading appears with the first saved look and disappears with the
            // last one, as the checks before and after saving and after deleting show.
            EXPECT_EQ(g.looks->findText(QStringLiteral("My Looks")), -1);
            EXPECT_FALSE(g.save->isEnabled());
            g.looks->setCurrentIndex(g.looks->findData(QStringLiteral("velmor.looks.warm_film")));
            EXPECT_EQ(g.applied->count(), static_cast<int>(scaled->entries.size()));
            EXPECT_TRUE(g.save->isEnabled());
            // A built-in look can be saved under a new name but not renamed itself.
            EXPECT_FALSE(g.rename->isEnabled());
            g.save->click();
            // The spaces around the entered name are gone, and the new look is the selected one,
            // which is what enables renaming.
            EXPECT_EQ(g.looks->currentText(), QStringLiteral("Warm"));
            EXPECT_NE(g.looks->findText(QStringLiteral("My Looks")), -1);
            ASSERT_TRUE(g.rename->isEnabled());
            g.rename->click();
            // The error text was filled in by the nested answer while the click on Rename was
            // still running. The look is still selected afterwards, so the second click renames
            // the same one.
            EXPECT_EQ(error_text, QStringLiteral("Enter a name for the Look."));
            g.rename->click();
            EXPECT_EQ(g.looks->currentText(), QStringLiteral("Sunny"));
            g.apply();
        },
        name_answers);
    // Applied is the built-in look scaled for a 2000-pixel side.
    const LastFilter& record = last_filter_record(f.window());
    ASSERT_EQ(record.recipe.entries.size(), scaled->entries.size());
    for (std::size_t i = 0; i < scaled->entries.size(); ++i) {
        EXPECT_EQ(record.recipe.entries[i].invocation.filter_id, scaled->entries[i].invocation.filter_id);
        EXPECT_EQ(record.recipe.entries[i].invocation.parameters, scaled->entries[i].invocation.parameters);
        EXPECT_EQ(record.recipe.entries[i].blend_mode, scaled->entries[i].blend_mode);
    }
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    // Still a single file after the rename, so renaming must not leave a second file behind.
    ASSERT_EQ(files.size(), 1);
    // The file's base name is the look's id, and the combo box carries the same id as its item
    // data. That is how the second run finds the look.
    const QString id = QFileInfo(files[0]).completeBaseName();

    // A new run reads the look back from its file and deletes it.
    const auto confirm = [](DialogAnswerer& answers) {
        answers.expect(QStringLiteral("filterGalleryDeleteLookMessageBox"), [](QWidget& box) {
            static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
        });
    };
    f.gallery(
        [&](const Gallery& g) {
            const int index = g.looks->findData(id);
            ASSERT_GE(index, 0);
            EXPECT_EQ(g.looks->itemText(index), QStringLiteral("Sunny"));
            g.looks->setCurrentIndex(index);
            EXPECT_EQ(g.applied->count(), static_cast<int>(scaled->entries.size()));
            // A stack edit turns the combo back to "Custom".
            g.opacity->setValue(40);
            EXPECT_EQ(g.looks->currentText(), QStringLiteral("Custom"));
            // Selecting the look again makes it the current one, since the erase button acts on a
            // selected saved look.
            g.looks->setCurrentIndex(index);
            ASSERT_TRUE(g.erase->isEnabled());
            g.erase->click();
            EXPECT_EQ(g.looks->currentText(), QStringLiteral("Custom"));
            EXPECT_EQ(g.looks->findText(QStringLiteral("My Looks")), -1);
            // Deleting a look removes only the stored copy. The effects it put into the stack
            // stay, now as "Custom".
            EXPECT_EQ(g.applied->count(), static_cast<int>(scaled->entries.size()));
            g.cancel();
        },
        confirm);
    // The gallery was cancelled, yet the file is gone: a deletion takes effect when it is
    // confirmed, not when the dialog is accepted.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
}

TEST(FilterGalleryWindow, OnAPlacedSmartObjectTheStackBecomesEditableSmartFilters) {
    WindowHarness harness;
    const std::filesystem::path path = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    MainWindow& window = harness.window();
    window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    // Stays 0 when no layer carries the expected name, which the ASSERT below turns into a clear
    // failure.
    std::uint64_t id = 0;
    for (const Layer& layer : window.document().layers()) {
        if (layer.name() == "quadrants") {
            id = layer.id();
        }
    }
    ASSERT_NE(id, 0u);
    // The gallery works on the active layer, so the smart object has to be made active before the
    // trigger.
    window.document().set_active_layer(id);
    const std::size_t steps = window.session().history.undo_states.size();
    DialogAnswerer answers;
    bool ran = false;
    // This test gets its document from a file and so doesn't use Fixture. The handler repeats the
    // same pattern: fill the Gallery, run the steps, reject if the dialog is still open.
    answers.expect(QStringLiteral("filterGalleryDialog"), [&](QWidget& widget) {
        ran = true;
        const std::optional<Gallery> found = Gallery::of(widget);
        if (found) {
            const Gallery& g = *found;
            EXPECT_EQ(g.outcome->text(), QStringLiteral("Applies as editable Smart Filters."));
            EXPECT_EQ(g.tile("velmor.filters.gaussian_blur")->toolTip(),
                      QStringLiteral("Applies to this Smart Object as an editable Smart Filter."));
            EXPECT_EQ(g.tile("velmor.filters.noir")->toolTip(),
                      QStringLiteral("This filter has no Smart Filter mapping. Applying it will rasterize the "
                                     "Smart Object."));
            g.choose("velmor.filters.noir");
            EXPECT_EQ(g.outcome->text(), QStringLiteral("Applying will rasterize the Smart Object (some effects "
                                                        "have no Smart Filter mapping)."));
            ASSERT_EQ(g.applied->count(), 1);
            // The row of an effect without a Smart Filter mapping carries an icon. It has to
            // vanish once the effect is swapped for one that has a mapping.
            EXPECT_FALSE(g.applied->item(0)->icon().isNull());
            g.choose("velmor.filters.gaussian_blur");
            EXPECT_EQ(g.outcome->text(), QStringLiteral("Applies as editable Smart Filters."));
            EXPECT_TRUE(g.applied->item(0)->icon().isNull());
            EXPECT_TRUE(g.rendered());
            g.apply();
        }
        if (widget.isVisible()) {
            static_cast<QDialog&>(widget).reject();
        }
    });
    harness.trigger(QStringLiteral("filter.gallery"));
    ASSERT_TRUE(ran) << window.statusBar()->currentMessage().toStdString();
    const SmartFilterStack* stack = std::as_const(window.document()).find_layer(id)->smart_filter_stack();
    // The layer has a smart filter stack only if the command took the editable route. A rasterized
    // layer would fail here, before the stack is read.
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->entries.size(), 1u);
    EXPECT_EQ(stack->entries[0].kind, SmartFilterKind::gaussian_blur);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Add Smart Filter Stack"));
    // One undo step for the whole stack, just as for an ordinary layer.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
}

TEST(FilterGalleryWindow, ClosingWhileRendersRunLeavesTheLayerAsItWas) {
    // A large layer makes it likely that renders are still running when the gallery is cancelled a
    // few lines further down.
    Fixture f(test::noise_rgba8(2400, 1600, 9));
    const std::vector<std::uint8_t> before = f.pixels();
    const std::size_t steps = f.steps();
    f.gallery([&](const Gallery& g) {
        auto* live = g.dialog->findChild<QCheckBox*>(QStringLiteral("filterGalleryCanvasPreviewCheck"));
        ASSERT_NE(live, nullptr);
        // The canvas preview is on by default, so the edit below also starts work that touches the
        // window's own view of the layer.
        EXPECT_TRUE(live->isChecked());
        g.choose("velmor.filters.gaussian_blur");
        // The canvas preview of the whole layer and the proxy render are on their way.
        EXPECT_EQ(g.status->text(), QStringLiteral("Rendering preview..."));
        g.cancel();
    });
    // Lets the workers that outlived the dialog finish, for up to 60 seconds. A late result could
    // otherwise arrive after the checks and go unnoticed.
    EXPECT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(60000)));
    // The workers may have posted results to this thread. Processing events delivers them now, and
    // the second pass picks up what the first one queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.status(), QStringLiteral("Cancelled Filter Gallery"));
    EXPECT_EQ(f.pixels(), before);
    // Checked apart from the pixels, because a late preview could also have left the layer with
    // another position or size.
    EXPECT_EQ(f.layer().bounds(), (Rect{0, 0, 2400, 1600}));
    EXPECT_EQ(f.steps(), steps);
}

TEST(FilterGalleryWindow, UnattendedTheGalleryCancelsAtOnceAndStillStoresItsPreferences) {
    WindowHarness harness(true, true);
    ASSERT_NE(harness.run_control(), nullptr);
    // Both flags are set before the trigger, since the command has to see them when it decides
    // whether to wait for a person.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    Document document(32, 24, PixelFormat::rgba8());
    const std::uint64_t id = document.allocate_layer_id();
    document.add_layer(test::placed_layer(id, test::noise_rgba8(32, 24, 2)));
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    const std::size_t steps = harness.window().session().history.undo_states.size();
    // No answer is registered for the dialog, so if the gallery waited for input this call would
    // not return.
    harness.trigger(QStringLiteral("filter.gallery"));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), QStringLiteral("Cancelled Filter Gallery"));
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps);
    // Nothing was stored before, so these are the defaults written back: the same 1120x720 that
    // the dialog falls back to for an unusable size, the "all" category and the canvas preview
    // switched on.
    EXPECT_EQ(harness.setting(QStringLiteral("filters/gallery/size")).toSize(), QSize(1120, 720));
    EXPECT_EQ(harness.setting(QStringLiteral("filters/gallery/category")).toString(), QStringLiteral("all"));
    EXPECT_TRUE(harness.setting(QStringLiteral("filters/gallery/liveCanvasPreview")).toBool());
}

}  // namespace
}  // namespace velmor::ui
