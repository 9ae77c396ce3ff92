// The Filter Gallery dialog on its own (request_visual_filter_gallery), for
// what the window's command hides: the result codes and recipes, the stored
// size, the smart-object notes, and how edits and renders meet (one render
// per burst of edits, a result overtaken by an edit never shown).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/menus/filter_gallery_dialog.h"
#include "ui/presets/filter_look_library.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::wait_until;

// The tests look tiles up by the string stored under this role. The number is written out here and
// again in the window test, so it must agree with what the dialog stores. If it drifted, data()
// would yield no id and tile() would report a missing tile.
constexpr int kFilterIdRole = Qt::UserRole + 1;

// Filled once by the lambda on first use and then shared by the tests of this file. It is handed
// out as const, so one test can't change what the next one sees.
const FilterRegistry& registry() {
    static const FilterRegistry filters = [] {
        FilterRegistry made;
        register_builtin_filters(made);
        return made;
    }();
    return filters;
}

class FilterGalleryDialogTest : public ::testing::Test {
protected:
    // The constructor body runs before the test body, so settings a test writes and settings the
    // dialog reads both come from this test's scratch folder.
    FilterGalleryDialogTest() {
        set_app_settings_root(QString::fromStdString(settings_.path().string()));
        looks_ = std::make_unique<FilterLookLibrary>(QString::fromStdString((settings_ / "looks").string()));
    }
    // The destructor body runs before the members are destroyed, so the settings root no longer
    // names the scratch folder by the time settings_ goes.
    ~FilterGalleryDialogTest() override { set_app_settings_root(QString()); }

    // Runs the gallery with `steps` on the open dialog (rejected afterwards
    // when the steps left it open).
    VisualFilterGalleryResult run(const std::function<void(QDialog&)>& steps, ExactFilterRender render = {},
                                  GalleryTargetContext target = {}) {
        // request_visual_filter_gallery returns only once the dialog has closed, so the steps have
        // to run inside its event loop. A timer with interval 0 fires on each pass of that loop
        // until the dialog turns up.
        QTimer poll;
        poll.setInterval(0);
        bool ran = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QDialog* dialog = nullptr;
            // The request creates the dialog itself and hands out no pointer, so it is looked up
            // by object name. Visibility is checked too, because a dialog that isn't shown yet
            // can't be driven.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == QLatin1String("filterGalleryDialog")) {
                    dialog = qobject_cast<QDialog*>(widget);
                }
            }
            if (dialog == nullptr || ran) {
                return;
            }
            // Both the flag and the stop come before the steps. Steps that wait turn the event
            // loop again, and the poll must not start them a second time from in there.
            ran = true;
            poll.stop();
            steps(*dialog);
            // A failed ASSERT inside the steps returns from their lambda only, which leaves the
            // dialog open. Without the reject the request would never return and the test would
            // hang.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the steps left the gallery open";
                dialog->reject();
            }
        });
        poll.start();
        VisualFilterGalleryResult result =
            request_visual_filter_gallery(nullptr, source_, {0, 0, source_.width(), source_.height()}, {}, registry(),
                                          {0, 0, 0}, {255, 255, 255}, {}, looks_.get(), std::move(render), {},
                                          std::move(target));
        // Many checks sit inside the steps. If the gallery never appeared they would be skipped
        // without a word, so this makes such a run fail.
        EXPECT_TRUE(ran);
        return result;
    }

    // Searches by id, hidden tiles included. A missing list skips the loop and ends in the same
    // failure and null result as a missing tile.
    static QListWidgetItem* tile(QDialog& dialog, const char* id) {
        auto* catalog = dialog.findChild<QListWidget*>(QStringLiteral("filterGalleryLooksList"));
        for (int row = 0; catalog != nullptr && row < catalog->count(); ++row) {
            if (catalog->item(row)->data(kFilterIdRole).toString() == QLatin1String(id)) {
                return catalog->item(row);
            }
        }
        ADD_FAILURE() << "no tile " << id;
        return nullptr;
    }
    // Sets the current item instead of clicking, so it works without regard to scrolling. Choosing
    // the tile that is already current changes nothing, because Qt signals only a change of the
    // current item.
    static void choose(QDialog& dialog, const char* id) {
        dialog.findChild<QListWidget*>(QStringLiteral("filterGalleryLooksList"))->setCurrentItem(tile(dialog, id));
    }
    static QString status(QDialog& dialog) {
        return dialog.findChild<QLabel*>(QStringLiteral("filterGalleryStatusLabel"))->text();
    }
    static void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("filterGalleryButtonBox"))->button(which)->click();
    }

    // Declared before looks_, so the library is destroyed before the folder its path lies in.
    test::ScratchFolder settings_{"velmor-gallery-dialog"};
    std::unique_ptr<FilterLookLibrary> looks_;
    PixelBuffer source_ = test::noise_rgba8(96, 64, 3);
};

// Both limits are inclusive: 880x560 and 3200x2400 come back unchanged. One side out of range
// discards the whole size instead of clamping it, so 900x2401 opens at the default 1120x720 and
// not at 900x2400.
TEST_F(FilterGalleryDialogTest, TheStoredSizeIsUsedOnlyWithinItsBounds) {
    struct Case {
        QVariant stored;
        QSize expected;
    };
    for (const Case& c : {Case{QSize(880, 560), QSize(880, 560)}, Case{QSize(3200, 2400), QSize(3200, 2400)},
                          Case{QSize(879, 600), QSize(1120, 720)}, Case{QSize(900, 2401), QSize(1120, 720)},
                          Case{QVariant(), QSize(1120, 720)}}) {
        {
            // The inner scope ends the QSettings object, which writes its changes out, before the
            // dialog reads the value.
            QSettings settings = app_settings();
            if (c.stored.isValid()) {
                settings.setValue(QStringLiteral("filters/gallery/size"), c.stored);
            } else {
                // Needed because closing the dialog stores its size, so the case before this one
                // has left a value behind.
                settings.remove(QStringLiteral("filters/gallery/size"));
            }
        }
        QSize opened;
        (void)run([&](QDialog& dialog) {
            opened = dialog.size();
            dialog.reject();
        });
        EXPECT_EQ(opened, c.expected) << c.stored.toSize().width() << "x" << c.stored.toSize().height();
    }
}

TEST_F(FilterGalleryDialogTest, ResultsCarryTheWholeStackHiddenEntriesIncluded) {
    // OK on an empty stack has a status of its own, distinct from Cancelled, and carries no
    // recipe.
    const VisualFilterGalleryResult empty = run([](QDialog& dialog) { press(dialog, QDialogButtonBox::Ok); });
    EXPECT_EQ(empty.status, VisualFilterGalleryStatus::NoEffects);
    EXPECT_FALSE(empty.recipe.has_value());

    // Unchecking an effect keeps it in the stack. The recipe returns it with enabled set to false,
    // and the 50 in the spin box arrives as the fraction 0.5. The status is still ApplyRecipe, so
    // the caller has to notice that nothing is enabled.
    const VisualFilterGalleryResult hidden = run([](QDialog& dialog) {
        choose(dialog, "velmor.filters.noir");
        auto* applied = dialog.findChild<QListWidget*>(QStringLiteral("filterGalleryAppliedEffectsList"));
        ASSERT_EQ(applied->count(), 1);
        applied->item(0)->setCheckState(Qt::Unchecked);
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("filterGalleryOpacitySpin"))->setValue(50);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(hidden.status, VisualFilterGalleryStatus::ApplyRecipe);
    ASSERT_TRUE(hidden.recipe.has_value());
    ASSERT_EQ(hidden.recipe->entries.size(), 1u);
    EXPECT_FALSE(hidden.recipe->entries[0].enabled);
    EXPECT_EQ(hidden.recipe->entries[0].opacity, 0.5);
    EXPECT_EQ(hidden.recipe->entries[0].invocation.filter_id, "velmor.filters.noir");

    // Cancel after edits gives nothing back but stores the view.
    const VisualFilterGalleryResult cancelled = run([](QDialog& dialog) {
        auto* category = dialog.findChild<QComboBox*>(QStringLiteral("filterGalleryCategoryCombo"));
        category->setCurrentIndex(category->findData(QStringLiteral("blur")));
        choose(dialog, "velmor.filters.gaussian_blur");
        dialog.resize(1000, 700);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(cancelled.status, VisualFilterGalleryStatus::Cancelled);
    EXPECT_FALSE(cancelled.recipe.has_value());
    QSettings settings = app_settings();
    EXPECT_EQ(settings.value(QStringLiteral("filters/gallery/category")).toString(), QStringLiteral("blur"));
    EXPECT_EQ(settings.value(QStringLiteral("filters/gallery/lastFilterId")).toString(),
              QStringLiteral("velmor.filters.gaussian_blur"));
    EXPECT_EQ(settings.value(QStringLiteral("filters/gallery/size")).toSize(), QSize(1000, 700));
}

// A render the test lets go of: every call counts and waits until released.
struct HeldRender {
    // Guards calls and released. The started counter repeats the call number as an atomic, so
    // wait_until can poll it without taking the lock.
    std::mutex mutex;
    std::condition_variable released_cv;
    int calls = 0;
    int released = 0;
    std::atomic<int> started{0};

    // Each call takes the next number and blocks until released reaches it, so released = 1 lets
    // the first call go and still holds the second. The lambda captures this, so the object must
    // outlive the renders. It returns no result, which is why the test expects no exact preview.
    ExactFilterRender function() {
        return [this](const FilterRecipe&, const FilterProgress*) -> std::optional<FilterRenderResult> {
            std::unique_lock lock(mutex);
            const int mine = ++calls;
            started.store(mine);
            // Waiting gives up the mutex, so the test thread can raise released meanwhile. The
            // predicate covers a release that came before the wait as well as spurious wakeups.
            released_cv.wait(lock, [&] { return released >= mine; });
            return std::nullopt;
        };
    }
    void release_all() {
        {
            const std::lock_guard lock(mutex);
            // 1 << 20 is 1048576, far above any call number reached here, so calls that start
            // after this also pass straight through.
            released = 1 << 20;
        }
        released_cv.notify_all();
    }
};

TEST_F(FilterGalleryDialogTest, ABurstOfEditsRendersOnceAndAnOvertakenResultIsNeverShown) {
    HeldRender held;
    GalleryTargetContext target;
    (void)run(
        [&](QDialog& dialog) {
            auto* preview = dialog.findChild<ZoomableImagePreview*>(QStringLiteral("filterGalleryPreview"));
            auto* opacity = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("filterGalleryOpacitySpin"));
            // Three edits in one go: one render after the pause.
            choose(dialog, "velmor.filters.noir");
            opacity->setValue(60);
            opacity->setValue(70);
            // The steps haven't gone back to the event loop yet, so the edit itself must have set
            // this text, before any render began.
            EXPECT_EQ(status(dialog), QStringLiteral("Rendering preview..."));
            ASSERT_TRUE(wait_until([&] { return held.started.load() == 1; }));
            // An edit while it renders: its result is dropped unseen.
            choose(dialog, "velmor.filters.sepia");
            EXPECT_EQ(status(dialog), QStringLiteral("Rendering preview..."));
            {
                const std::lock_guard lock(held.mutex);
                held.released = 1;
            }
            held.released_cv.notify_all();
            ASSERT_TRUE(wait_until([&] { return held.started.load() == 2; }));
            // Call 1 has been let go and call 2 is held. An id here would mean that the outdated
            // result of the first render had been shown.
            EXPECT_EQ(preview->property("filterGalleryRenderedFilterId").toString(), QString());
            EXPECT_EQ(status(dialog), QStringLiteral("Rendering preview..."));
            held.release_all();
            ASSERT_TRUE(wait_until([&] { return status(dialog) == QLatin1String("Ready"); }));
            EXPECT_EQ(preview->property("filterGalleryRenderedFilterId").toString(),
                      QStringLiteral("velmor.filters.sepia"));
            EXPECT_FALSE(preview->property("filterGalleryExactPreview").toBool());
            press(dialog, QDialogButtonBox::Cancel);
        },
        held.function(), std::move(target));
    // If an ASSERT ended the steps early, a render could still be blocked on held, which is about
    // to be destroyed. Releasing a second time does no harm.
    held.release_all();
    {
        const std::lock_guard lock(held.mutex);
        // One call for the burst on the first filter and one for the later choice. A render for
        // each opacity value would push the count higher.
        EXPECT_EQ(held.calls, 2);
    }
}

TEST_F(FilterGalleryDialogTest, ASmartTargetWithoutItsOwnTestAsksTheSmartFilterMapping) {
    GalleryTargetContext target;
    // Only the kind is set and the rest of the target keeps its defaults, so the wording has to
    // follow from the filters in the stack. Each choice replaces the single effect, and the label
    // must be right immediately after it.
    target.kind = 1;
    (void)run(
        [](QDialog& dialog) {
            auto* outcome = dialog.findChild<QLabel*>(QStringLiteral("filterGalleryOutcomeLabel"));
            EXPECT_EQ(outcome->text(), QStringLiteral("Applies as editable Smart Filters."));
            choose(dialog, "velmor.filters.gaussian_blur");
            EXPECT_EQ(outcome->text(), QStringLiteral("Applies as editable Smart Filters."));
            choose(dialog, "velmor.filters.noir");
            EXPECT_EQ(outcome->text(), QStringLiteral("Applying will rasterize the Smart Object (some effects have "
                                                      "no Smart Filter mapping)."));
            press(dialog, QDialogButtonBox::Cancel);
        },
        {}, std::move(target));
}

}  // namespace
}  // namespace velmor::ui
