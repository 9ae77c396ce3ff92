// The image generation dialog on the off-screen main window, against a fake
// image service on a loopback server: settings, tabs, the key, and each kind
// of request driven by clicks, with the documents checked afterwards.

#include "support/loopback_http_server.h"
#include "support/scratch_folder.h"
#include "support/solid_pixels.h"
#include "support/window_harness.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/export/animated_export.h"
#include "ui/openai/image_service_client.h"
#include "ui/openai/image_service_requests.h"
#include "ui/window/openai/openai_expand_frame_view.h"
#include "ui/window/openai/openai_images_dialog.h"

namespace {

using velmor::Document;
using velmor::Layer;
using velmor::PixelFormat;
using velmor::test::LoopbackHttpServer;
using velmor::test::WindowHarness;
using velmor::ui::OpenAiImagesDialog;

// Typed into the key field by open(), expected as the bearer token of each request in TearDown,
// and searched for in the settings bytes. It must stay distinctive enough that finding it in the
// settings can only mean the key was written there.
constexpr const char* kKey = "sk-dialog-test-7QmZ";

// Keeps the event loop turning while it waits, because the dialog's replies and timers are
// delivered on this thread and a plain sleep would starve them. The limit is checked between
// passes. The condition runs once more after the loop, so it must have no side effects, and a
// state reached in the last pass still counts as success.
bool wait_until(const std::function<bool()>& done, int limit_ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Builds one reply entry per colour, so the length of the list decides how many variations the
// dialog receives. The images are flat, which lets a test tell variations apart by a single pixel.
// The fixed total of 1234 tokens is what appears as "1,234 tokens used." in the expected status
// texts.
QByteArray images_reply(const QList<QColor>& colours, QSize size) {
    QJsonArray data;
    for (const QColor& colour : colours) {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(colour);
        data.append(QJsonObject{{QStringLiteral("b64_json"),
                                 QString::fromLatin1(velmor::ui::openai::png_bytes(image).toBase64())}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data},
                                     {QStringLiteral("usage"), QJsonObject{{QStringLiteral("total_tokens"), 1234}}}})
        .toJson();
}

// The document starts with exactly one layer. Tests rely on that when they expect a layer count of
// 1 after a request that must add nothing, and when they read layers().back() as the newly added
// result.
Document white_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Background",
                             velmor::test::solid_pixels(width, height, PixelFormat::rgba8(), {255, 255, 255, 255}));
    return document;
}

// A missing or renamed widget is recorded as a failure that carries its name, but the null pointer
// is still returned, since an ASSERT cannot be used in a function that returns a value. Callers
// that dereference at once depend on the object name being right.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The fake service, the key store's folders and the settings of one test.
class OpenAiImagesDialogTest : public ::testing::Test {
protected:
    // Has to run before a dialog is constructed, because the dialog picks up its key while it is
    // being built. HOME and XDG_CONFIG_HOME point into the scratch folder, so a remembered key
    // lands there and each test starts with none.
    void SetUp() override {
        server.request_limit = 50;
        qputenv("VELMOR_OPENAI_BASE_URL", server.url(QStringLiteral("/v1/")).toUtf8());
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
        // A key set in the developer's own environment would otherwise fill the key field, and the
        // tests that expect a stored or an empty key would see that one instead.
        qunsetenv("OPENAI_API_KEY");
    }
    // Restores the folders, then checks all requests the test caused, whatever their path. A test
    // that lets the dialog send with a key other than kKey therefore fails here and not in its own
    // body.
    void TearDown() override {
        qunsetenv("VELMOR_OPENAI_BASE_URL");
        qputenv("HOME", saved_home);
        qputenv("XDG_CONFIG_HOME", saved_config);
        for (const auto& request : server.received()) {
            EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
        }
    }

    // The key is typed after the dialog is built, so it replaces whatever the dialog loaded by
    // itself. Tests that look at the loaded key construct the dialog directly for this reason. The
    // dialog deletes itself once closed, so the returned pointer must not be used after close()
    // and a further pass of the event loop.
    OpenAiImagesDialog* open(WindowHarness& harness) {
        auto* dialog = new OpenAiImagesDialog(&harness.window(), &harness.window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        (void)QTest::qWaitForWindowExposed(dialog);
        child<QLineEdit>(*dialog, "openAiImagesKeyEdit")->setText(QString::fromLatin1(kKey));
        return dialog;
    }
    // The assertion leaves this helper only, not the calling test. QAbstractButton::click() does
    // nothing on a disabled button, so a click without effect shows up in the checks that follow
    // it, not here.
    void click(QWidget& dialog, const char* name) {
        QAbstractButton* button = child<QAbstractButton>(dialog, name);
        ASSERT_NE(button, nullptr);
        button->click();
    }
    QString status(QWidget& dialog) { return child<QLabel>(dialog, "openAiImagesStatusLabel")->text(); }
    // Returns true at once if the dialog never became busy, for instance because it refused the
    // request. That is why the tests compare the request count or the status straight afterwards.
    // False means the ten second limit passed.
    bool wait_idle(OpenAiImagesDialog& dialog) {
        return wait_until([&] { return !dialog.busy(); });
    }

    // Both values are read when the fixture is constructed, which is before SetUp overwrites the
    // variables. Reading them any later would save the scratch paths.
    QByteArray saved_home = qgetenv("HOME");
    QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
    velmor::test::ScratchFolder home{"velmor-openai-dialog"};
    LoopbackHttpServer server;
};

}  // namespace

// Each case writes raw values into the settings before the dialog exists and then reads the
// widgets. Counts are held to 1 to 4: 0 selects button 1 and 9 selects button 4, while the word
// "three" is no number and gives 1. Edge blend is held to 0 to 100: -5 becomes 0%, 250 becomes
// 100%, and 40 is kept.
TEST_F(OpenAiImagesDialogTest, StoredSettingsAreReadWithinTheirRanges) {
    struct Case {
        QVariant count;
        QVariant edge;
        QString model;
        QString checked;
        QString edge_label;
    };
    const Case cases[] = {{0, -5, QStringLiteral("gpt-image-2.6-flare"), QStringLiteral("openAiImagesCount1"),
                           QStringLiteral("0%")},
                          {9, 250, QStringLiteral("no-such-model"), QStringLiteral("openAiImagesCount4"),
                           QStringLiteral("100%")},
                          {QStringLiteral("three"), 40, QString(), QStringLiteral("openAiImagesCount1"),
                           QStringLiteral("40%")}};
    for (const Case& c : cases) {
        WindowHarness harness([&](QSettings& settings) {
            settings.setValue(QStringLiteral("openAiImages/count"), c.count);
            settings.setValue(QStringLiteral("openAiImages/edgeBlend"), c.edge);
            settings.setValue(QStringLiteral("openAiImages/expandBlend"), 250);
            // An empty model stands for a setting that was never written, so the third case covers
            // the default, while the second covers a stored name that the combo does not know.
            if (!c.model.isEmpty()) {
                settings.setValue(QStringLiteral("openAiImages/model"), c.model);
            }
        });
        OpenAiImagesDialog* dialog = open(harness);
        EXPECT_TRUE(child<QAbstractButton>(*dialog, c.checked.toLatin1().constData())->isChecked());
        // The dialog reports the amount as a fraction and the label as a percentage. For "40%" the
        // last character is cut off, leaving 40, which must equal 0.4 * 100.
        EXPECT_EQ(dialog->edge_amount() * 100, c.edge_label.chopped(1).toInt());
        // The stored 250 is above the range in all three cases, so the expand blend is cut to its
        // full amount each time.
        EXPECT_EQ(dialog->expand_blend_amount(), 1.0);
        const auto* combo = child<QComboBox>(*dialog, "openAiImagesModelCombo");
        // Both an unknown and an absent model end at the same default; a known one is kept as
        // stored.
        EXPECT_EQ(combo->currentData().toString(),
                  c.model == QStringLiteral("gpt-image-2.6-flare") ? c.model : QStringLiteral("gpt-image-2.6-sunburst"));
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        // Searches the label texts because the percentage labels are not looked up by object name.
        // The "100%" searched for next is the reading of the expand blend, whose stored value was
        // cut to 100.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == c.edge_label; }));
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](QLabel* l) { return l->text() == QStringLiteral("100%"); }));
        dialog->close();
    }
}

TEST_F(OpenAiImagesDialogTest, TabsShowTheirRowsAndTheEnvironmentKeyIsOffered) {
    // The blanks and the newline around the value must be trimmed, or they would end up inside the
    // Authorization header. The field is expected to show the bare key.
    qputenv("OPENAI_API_KEY", "  sk-from-environment \n");
    WindowHarness harness;
    // Built without open(), which would type kKey over the key taken from the environment. No
    // request is sent in this test, so the different key does not meet the check in TearDown.
    auto* dialog = new OpenAiImagesDialog(&harness.window(), &harness.window());
    dialog->show();
    EXPECT_EQ(child<QLineEdit>(*dialog, "openAiImagesKeyEdit")->text(), QStringLiteral("sk-from-environment"));
    EXPECT_EQ(status(*dialog), QStringLiteral("Using the key from the OPENAI_API_KEY environment variable."));
    // The dialog has already copied the key into its field, so the variable can be removed here
    // and does not reach the tests that run later in the same process.
    qunsetenv("OPENAI_API_KEY");
    auto* tabs = child<QTabWidget>(*dialog, "openAiImagesModeTabs");
    auto* target = child<QComboBox>(*dialog, "openAiImagesTargetCombo");
    auto* references = child<QWidget>(*dialog, "openAiImagesReferencesBox");
    auto* count = child<QWidget>(*dialog, "openAiImagesCount1");
    auto* action = child<QPushButton>(*dialog, "openAiImagesGenerateButton");
    // The tab numbers used throughout these tests are 0 create, 1 edit, 2 remove, 3 expand, 4
    // animate, 5 describe and 6 the key page. The booleans say which shared rows remain visible on
    // a tab. On tab 6 the action button is hidden but its text is still checked.
    const struct {
        int tab;
        bool target, references, variations, action;
        const char* text;
    } cases[] = {{2, true, false, true, true, "Remove"},     {1, true, true, true, true, "Edit"},
                 {5, false, false, false, true, "Describe Image"}, {6, false, false, false, false, "Create"},
                 {4, false, true, true, true, "Animate"},    {0, false, true, true, true, "Create"}};
    for (const auto& c : cases) {
        tabs->setCurrentIndex(c.tab);
        // isVisibleTo asks whether the widget would show if the dialog did, so the result does not
        // depend on the window system having exposed the dialog.
        EXPECT_EQ(target->isVisibleTo(dialog), c.target) << c.tab;
        EXPECT_EQ(references->isVisibleTo(dialog), c.references) << c.tab;
        EXPECT_EQ(count->isVisibleTo(dialog), c.variations) << c.tab;
        EXPECT_EQ(action->isVisibleTo(dialog), c.action) << c.tab;
        EXPECT_EQ(action->text(), QString::fromLatin1(c.text)) << c.tab;
    }
    // Ten frames allow at most 720 x 720.
    tabs->setCurrentIndex(4);
    auto* size = child<QComboBox>(*dialog, "openAiImagesAnimateSizeCombo");
    // The size is chosen before the frame count, so the limit has to be applied when the number of
    // frames changes and not just when a size is picked.
    size->setCurrentIndex(2);
    child<QSpinBox>(*dialog, "openAiImagesAnimateFramesSpin")->setValue(10);
    EXPECT_EQ(size->currentData().toInt(), 720);
    dialog->close();
}

// The reply names one model the combo offers and leaves out the default one. The check must
// therefore disable the default entry and also move the selection off it, since otherwise the next
// request would go out with a model the key cannot use.
TEST_F(OpenAiImagesDialogTest, CheckKeyGreysOutModelsTheKeyCannotUse) {
    server.set(QStringLiteral("/v1/models"), {200, R"({"data": [{"id": "gpt-image-2.6-flare"}, {"id": "gpt-4"}]})", {}});
    WindowHarness harness;
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(6);
    click(*dialog, "openAiImagesCheckKeyButton");
    // The busy state is set within the click itself, before any event is processed. The second
    // press below depends on that: it arrives while the first request is still open, and the count
    // of 1 further down proves that it was dropped.
    EXPECT_TRUE(dialog->busy());
    // A second press while busy sends nothing more.
    click(*dialog, "openAiImagesCheckKeyButton");
    ASSERT_TRUE(wait_idle(*dialog));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(status(*dialog), QStringLiteral("The key works."));
    auto* combo = child<QComboBox>(*dialog, "openAiImagesModelCombo");
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("gpt-image-2.6-flare"));
    // The enabled state belongs to the item and not to the combo, so the test needs the item
    // model. Item 0 is the default model missing from the reply, item 1 the one it lists.
    const auto* model = qobject_cast<const QStandardItemModel*>(combo->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(0)->isEnabled());
    EXPECT_TRUE(model->item(1)->isEnabled());
    dialog->close();
}

// Follows one request through its whole life: refused without a prompt, sent, placed as a layer,
// switched to another variation, and finally cut off from its layer when that layer changes. The
// order matters, because each stage checks the state left by the one before.
TEST_F(OpenAiImagesDialogTest, CreatePlacesTheFirstVariationAndClicksShowTheOthers) {
    server.set(QStringLiteral("/v1/images/generations"),
               {200, images_reply({Qt::red, Qt::blue}, {64, 32}), {}});
    WindowHarness harness;
    // Kept so that the test can check later that the result went into this document and did not
    // open another one.
    const long long id = harness.add_document(white_document(64, 32)).id;
    OpenAiImagesDialog* dialog = open(harness);
    // An empty prompt is refused and sends nothing.
    click(*dialog, "openAiImagesGenerateButton");
    EXPECT_EQ(status(*dialog), QStringLiteral("Type a prompt first."));
    EXPECT_EQ(server.requests(), 0);
    // Stop while idle does nothing.
    child<QPushButton>(*dialog, "openAiImagesStopButton")->click();
    EXPECT_EQ(status(*dialog), QStringLiteral("Type a prompt first."));

    child<QPlainTextEdit>(*dialog, "openAiImagesPromptEdit")->setPlainText(QStringLiteral("a red fox"));
    click(*dialog, "openAiImagesCount2");
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(server.received().back().body).object();
    EXPECT_EQ(sent.value(QStringLiteral("prompt")).toString(), QStringLiteral("a red fox"));
    // The number comes from the count button pressed above. The prompt and the count are read from
    // the JSON body the server received, so this covers what was really sent.
    EXPECT_EQ(sent.value(QStringLiteral("n")).toInt(), 2);
    auto& window = harness.window();
    EXPECT_EQ(window.session().id, id);
    const Layer& top = window.document().layers().back();
    EXPECT_EQ(top.name(), "OpenAI: a red fox");
    // Both images are kept for switching although one layer was added, which is why the status
    // speaks of 1 layer and still offers another variation.
    EXPECT_EQ(dialog->result_count(), 2);
    EXPECT_TRUE(child<QWidget>(*dialog, "openAiImagesResultsRow")->isVisible());
    EXPECT_EQ(status(*dialog),
              QStringLiteral("Added 1 layer(s). Click a result to see another variation. 1,234 tokens used."));

    click(*dialog, "openAiImagesResult2");
    EXPECT_EQ(status(*dialog), QStringLiteral("Showing variation 2."));
    // Counts from zero, while the button names and the status text count from one: Result2 and
    // "variation 2" are index 1 here.
    EXPECT_EQ(dialog->shown_variation(), 1);
    {
        // Reads the first pixel's red and blue bytes. The reply held red and then blue, so 0 and
        // 255 show that the second image is now in the layer. Reading goes through a const view,
        // because mutable access counts as a change to the layer and would make the dialog drop
        // its variations too early.
        const auto row = std::as_const(window).document().layers().back().pixels().row(0);
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[2], 255);
    }

    // Once the layer is changed by someone else, other variations are dropped.
    window.push_undo_snapshot(QStringLiteral("Paint"));
    (void)window.document().find_layer(window.document().layers().back().id())->pixels();
    // Showing the first result again would overwrite the change just made to the layer. The click
    // must therefore clear the stored results and hide their row.
    click(*dialog, "openAiImagesResult1");
    EXPECT_EQ(status(*dialog), QStringLiteral("The result layer changed since, so its other variations were cleared."));
    EXPECT_EQ(dialog->result_count(), 0);
    EXPECT_FALSE(child<QWidget>(*dialog, "openAiImagesResultsRow")->isVisible());

    // The settings were written with the request; the key never was.
    EXPECT_EQ(harness.setting(QStringLiteral("openAiImages/count")).toInt(), 2);
    EXPECT_FALSE(harness.settings_bytes().contains(kKey));
    dialog->close();
}

// The same request is followed twice: first how the selection shapes the request and the new
// layer's mask, then how the sliders alter that layer without asking the service again.
TEST_F(OpenAiImagesDialogTest, AnEditInsideASelectionFollowsBothBlendSliders) {
    server.set(QStringLiteral("/v1/images/edits"), {200, images_reply({Qt::red}, {1024, 1024}), {}});
    WindowHarness harness;
    const long long id = harness.add_document(white_document(400, 300)).id;
    auto& window = harness.window();
    // Read through a const view: the mutable accessors count as changes of the layer.
    const auto top = [&]() -> const Layer& { return std::as_const(window).document().layers().back(); };
    // The selection is made before the dialog opens and covers 60 x 50 pixels of a 400 x 300
    // document, so the edit has to be limited to a part of the picture.
    window.active_canvas()->select_region(QRegion(150, 100, 60, 50));
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(1);
    child<QPlainTextEdit>(*dialog, "openAiImagesEditPromptEdit")->setPlainText(QStringLiteral("a window"));
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    const QByteArray body = server.received().back().body;
    // The typed prompt comes first, then a blank line and the added instruction about the outlined
    // area. The body is a multipart form, so the test searches its raw bytes and does not parse
    // JSON.
    EXPECT_TRUE(body.contains("a window\n\nMake this change only inside the area outlined in red"));
    EXPECT_TRUE(body.contains("name=\"quality\""));
    ASSERT_EQ(window.session().id, id);
    const Layer& added = top();
    EXPECT_EQ(added.name(), "OpenAI Edit: a window");
    ASSERT_TRUE(added.mask().has_value());
    // The default colour is 0 and the feather above zero, so the mask has a soft border that the
    // edge blend slider can change afterwards.
    EXPECT_EQ(added.mask()->default_color, 0);
    // Taken by value, as is the pixel revision below. Both are compared later with what a fresh
    // call of top() reports, so they must keep the state from before the slider moved.
    const double feather = added.mask()->feather;
    EXPECT_GT(feather, 0.0);
    const auto pixel_revision = added.pixel_revision();
    // With a single image in the reply there is nothing to switch to, so the sentence about
    // clicking a result is left out of the status.
    EXPECT_EQ(status(*dialog), QStringLiteral("Added 1 layer(s). 1,234 tokens used."));

    // Edge blend rewrites only the mask and its feather, after the slider rests.
    child<QSlider>(*dialog, "openAiImagesEdgeBlendSlider")->setValue(20);
    // The change does not happen inside setValue, so the test waits for the feather to differ
    // before it compares. The unchanged pixel revision afterwards shows that the image itself was
    // not written again.
    ASSERT_TRUE(wait_until([&] { return top().mask()->feather != feather; }))
        << status(*dialog).toStdString() << " " << dialog->result_count();
    EXPECT_LT(top().mask()->feather, feather);
    EXPECT_EQ(top().pixel_revision(), pixel_revision);
    // The setting has its own wait, because the mask having changed does not prove that the value
    // was saved as well. It is stored as a whole percentage, 20 and not 0.2.
    ASSERT_TRUE(wait_until([&] { return harness.setting(QStringLiteral("openAiImages/edgeBlend")).toInt() == 20; }));

    // The expand Blend slider with no expansion kept only stores its value.
    child<QSlider>(*dialog, "openAiImagesExpandBlendSlider")->setValue(60);
    ASSERT_TRUE(wait_until([&] { return harness.setting(QStringLiteral("openAiImages/expandBlend")).toInt() == 60; }));
    EXPECT_EQ(top().pixel_revision(), pixel_revision);
    dialog->close();
}

// Covers the path in both directions: a drag on the view sets the spin box and the readout, and a
// spin box sets the view's margins. The request then has to use both, the dragged right side and
// the typed top side.
TEST_F(OpenAiImagesDialogTest, AnExpansionDraggedOnTheFrameViewGrowsTheCanvas) {
    server.set(QStringLiteral("/v1/images/edits"), {200, images_reply({Qt::green}, {1024, 1024}), {}});
    WindowHarness harness;
    harness.add_document(white_document(200, 100));
    auto& window = harness.window();
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(3);
    // All margins are still 0, so this press is refused. The request count of 1 near the end of
    // the test also shows that nothing was sent here.
    click(*dialog, "openAiImagesGenerateButton");
    EXPECT_EQ(status(*dialog), QStringLiteral("Add pixels to at least one side."));
    auto* view = dialog->findChild<velmor::ui::OpenAiExpandFrameView*>(QStringLiteral("openAiImagesExpandView"));
    ASSERT_NE(view, nullptr);
    // The view receives the canvas size some time after the tab is shown. Its frame and scale mean
    // nothing before that, so they are read after this wait.
    ASSERT_TRUE(wait_until([&] { return view->canvas_size() == QSize(200, 100); }));
    // Drag the right edge outward by 40 view pixels.
    const QRectF frame = view->frame_rect();
    const double scale = view->layout_scale();
    // The middle of the edge lies far from the corners, where a press would take hold of two edges
    // and move the top or bottom margin as well.
    const QPoint grab(qRound(frame.right()), qRound(frame.center().y()));
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    // Built by hand so that the move carries the left button as held, which makes it part of a
    // drag. The event's own button is none, because no button changes state during a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(40, 0)), view->mapToGlobal(QPointF(grab + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab + QPoint(40, 0));
    auto* right = child<QSpinBox>(*dialog, "openAiImagesExpandRight");
    // View pixels are divided by the scale to get document pixels. At a scale of 2, for example,
    // the 40 pixels dragged would add 20 to the canvas.
    EXPECT_EQ(right->value(), qRound(40 / scale));
    const int added = right->value();
    EXPECT_EQ(child<QLabel>(*dialog, "openAiImagesExpandReadout")->text(),
              QStringLiteral("New canvas: %1 x 100 px").arg(200 + added));
    // A spin box sends its value back to the view.
    child<QSpinBox>(*dialog, "openAiImagesExpandTop")->setValue(20);
    EXPECT_EQ(view->margins().top(), 20);

    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    // The width grows by the dragged margin alone and the height from 100 to 120 by the typed top
    // margin. The 1024 x 1024 size of the reply must not influence either.
    EXPECT_EQ(window.document().width(), 200 + added);
    EXPECT_EQ(window.document().height(), 120);
    EXPECT_EQ(window.document().layers().back().name(), "OpenAI Expand");
    // The margins go back to 0 once they are applied, so a second press would not silently enlarge
    // the canvas by the same amount again.
    EXPECT_EQ(right->value(), 0);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("OpenAI Image Tools"));
    dialog->close();
}

TEST_F(OpenAiImagesDialogTest, AnAnimationOpensAsADocumentAndExportsAsGif) {
    velmor::test::ScratchFolder folder("velmor-openai-dialog-gif");
    const QString gif = QString::fromStdString((folder / "reply.gif").string());
    // Needs ImageMagick's convert on the path. If it cannot be started, execute() returns a
    // negative value and the test stops here. The delay of 20 is in hundredths of a second, which
    // is where the 0.2s in the layer names comes from.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-delay"), QStringLiteral("20"), QStringLiteral("-size"),
                                 QStringLiteral("16x16"), QStringLiteral("xc:red"), QStringLiteral("xc:blue"),
                                 QStringLiteral("xc:lime"), QStringLiteral("-loop"), QStringLiteral("0"), gif}),
              0);
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray reply = QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                        QJsonArray{QJsonObject{{QStringLiteral("b64_json"),
                                                                                QString::fromLatin1(bytes.toBase64())}}}}})
                                 .toJson();
    server.set(QStringLiteral("/v1/images/generations"), {200, reply, {}});
    // No document is added, because an animation opens as one of its own and needs nothing to be
    // open beforehand.
    WindowHarness harness;
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(4);
    child<QPlainTextEdit>(*dialog, "openAiImagesAnimatePromptEdit")->setPlainText(QStringLiteral("a flag waves"));
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    EXPECT_TRUE(server.received().back().body.contains("a flag waves"));
    EXPECT_EQ(status(*dialog), QStringLiteral("Opened 1 animation(s)."));
    auto& window = harness.window();
    EXPECT_EQ(window.session().title, QStringLiteral("OpenAI Animation"));
    std::vector<std::string> names;
    for (const Layer& layer : window.document().layers()) {
        names.push_back(layer.name());
    }
    // The layer list runs from bottom to top, so the first frame comes last in it and lies on top.
    // The delay is kept in the layer name, and the export below depends on that text.
    EXPECT_EQ(names, (std::vector<std::string>{"Frame 3 0.2s", "Frame 2 0.2s", "Frame 1 0.2s"}));
    dialog->close();

    // The layered GIF writer reads each frame's delay back from its name.
    const QString exported = QString::fromStdString((folder / "exported.gif").string());
    // The document is passed as const and belongs to the window, so exporting still works after
    // the dialog has been closed.
    velmor::ui::write_animated_gif_file(std::as_const(window).document(), exported, velmor::ui::ImageSaveOptions{},
                                        nullptr);
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T %w %h\n"), exported});
    ASSERT_TRUE(identify.waitForFinished(30000));
    // The format prints delay, width and height for each frame. Three lines of "20 16 16" mean
    // that no frame was lost and that 0.2s was turned back into 20 hundredths.
    EXPECT_EQ(identify.readAllStandardOutput(), QByteArray("20 16 16\n20 16 16\n20 16 16\n"));
}

TEST_F(OpenAiImagesDialogTest, ADescriptionIsShownAsText) {
    // The token total is 0 in this reply, and the expected status below accordingly has no
    // sentence about tokens, unlike the replies built by images_reply().
    server.set(QStringLiteral("/v1/responses"),
               {200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "A white field."}]}],
                          "usage": {"total_tokens": 0}})",
                {}});
    WindowHarness harness;
    harness.add_document(white_document(30, 20));
    // Counted before the request, to show that a description leaves the document's layers as they
    // were.
    const std::size_t layers = harness.window().document().layers().size();
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(5);
    // The preview must be there as soon as the tab is chosen, before anything is sent.
    EXPECT_FALSE(child<QLabel>(*dialog, "openAiImagesDescribePreview")->pixmap().isNull());
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    EXPECT_EQ(child<QPlainTextEdit>(*dialog, "openAiImagesDescribeText")->toPlainText(), QStringLiteral("A white field."));
    EXPECT_EQ(status(*dialog), QStringLiteral("Described the image."));
    EXPECT_EQ(harness.window().document().layers().size(), layers);
    dialog->close();
}

TEST_F(OpenAiImagesDialogTest, StopMidRequestAndARepliesForAClosedDocument) {
    // Holds back the first request only. The first press can thus be stopped while it waits, and
    // the second one gets the reply set on the next line.
    server.stall(QStringLiteral("/v1/images/generations"), 1);
    server.set(QStringLiteral("/v1/images/generations"), {200, images_reply({Qt::red}, {40, 20}), {}});
    WindowHarness harness;
    const long long id = harness.add_document(white_document(40, 20)).id;
    auto& window = harness.window();
    OpenAiImagesDialog* dialog = open(harness);
    child<QPlainTextEdit>(*dialog, "openAiImagesPromptEdit")->setPlainText(QStringLiteral("late"));
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(dialog->busy());
    EXPECT_TRUE(child<QPushButton>(*dialog, "openAiImagesStopButton")->isEnabled());
    // Being busy does not mean that the request has reached the server. Waiting for it ensures
    // that Stop interrupts a request already under way, the case its status text warns about.
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1; }));
    click(*dialog, "openAiImagesStopButton");
    // Checked without waiting: the dialog has to be idle as soon as Stop returns, since the test
    // presses the action button again right away.
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(status(*dialog), QStringLiteral("Stopped. OpenAI may still bill a request it had already started."));
    EXPECT_EQ(window.document().layers().size(), 1U);

    // The next reply arrives after its document closed: it opens a new untitled document.
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(dialog->busy());
    // The document goes away between sending and the reply, so the dialog must look its target up
    // again when the reply arrives and not hold on to a reference to it.
    ASSERT_TRUE(window.close_document_session(*window.session_with_id(id),
                                              velmor::ui::MainWindow::CloseConfirmation::confirmed));
    // Counted after the document was closed, so that one more session means the reply opened it.
    // The same number gives the expected title: if closing leaves no session, the new one is
    // Untitled-1.
    const std::size_t open_before = window.session_store().size();
    ASSERT_TRUE(wait_idle(*dialog));
    EXPECT_EQ(window.session_store().size(), open_before + 1);
    EXPECT_EQ(window.session().title, QStringLiteral("Untitled-%1").arg(open_before + 1));
    EXPECT_EQ(window.document().layers().back().name(), "OpenAI: late");
    dialog->close();
}

TEST_F(OpenAiImagesDialogTest, TheCommandOpensOneDialogAndNothingUnattended) {
    WindowHarness harness;
    auto& window = harness.window();
    // While the window runs unattended nobody could answer a dialog, so the command must not
    // create one at all. The same command is triggered again below with the flag cleared.
    window.set_unattended_automation(true);
    harness.trigger(QStringLiteral("plugins.openai_images"));
    EXPECT_EQ(window.findChild<OpenAiImagesDialog*>(), nullptr);
    window.set_unattended_automation(false);
    velmor::test::DialogAnswerer answers;
    bool answered = false;
    // Registered before the command is triggered, because the answer has to be ready when the
    // dialog appears. The flag is checked straight after the trigger, so the callback must have
    // run by then. Without the flag, a dialog that never opened would go unnoticed.
    answers.expect(QStringLiteral("openAiImagesDialog"), [&](QWidget& dialog) {
        answered = true;
        // A second command raises the same dialog.
        window.open_openai_images_dialog();
        EXPECT_EQ(window.findChildren<OpenAiImagesDialog*>().size(), 1);
        child<QPushButton>(dialog, "openAiImagesCloseButton")->click();
    });
    harness.trigger(QStringLiteral("plugins.openai_images"));
    EXPECT_TRUE(answered);
    // Closing does not delete the dialog on the spot. The event loop has to run until the window
    // no longer has it as a child.
    EXPECT_TRUE(wait_until([&] { return window.findChild<OpenAiImagesDialog*>() == nullptr; }));
}

TEST_F(OpenAiImagesDialogTest, ReferencesAreNumberedAndLimitedToSixteen) {
    server.set(QStringLiteral("/v1/images/edits"), {200, images_reply({Qt::red}, {16, 16}), {}});
    WindowHarness harness;
    harness.add_document(white_document(30, 20));
    OpenAiImagesDialog* dialog = open(harness);
    auto* list = child<QListWidget>(*dialog, "openAiImagesReferenceList");
    auto* add_visible = dialog->findChild<QAction*>(QStringLiteral("openAiImagesAddVisibleAction"));
    auto* add_file = dialog->findChild<QAction*>(QStringLiteral("openAiImagesAddFileAction"));
    ASSERT_NE(add_visible, nullptr);
    // Starts from an empty clipboard, since an image left by another test would be pasted as a
    // reference and shift all the counts below.
    QApplication::clipboard()->clear();
    click(*dialog, "openAiImagesPasteReferenceButton");
    EXPECT_EQ(list->count(), 0);
    // The lambda runs at once, as the dialog lives on this thread. The return value is dropped on
    // purpose; the test looks at the message that this call leaves in the status line.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, [dialog] { (void)dialog->paste_or_report(); }));
    EXPECT_EQ(status(*dialog), QStringLiteral("The clipboard holds no image."));
    for (int i = 0; i < 16; ++i) {
        add_visible->trigger();
    }
    EXPECT_EQ(list->count(), 16);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1. Visible"));
    EXPECT_EQ(list->item(15)->text(), QStringLiteral("16. Visible"));
    // Item index 2 is image 3. The tooltip adds the size in pixels, here that of the 30 x 20
    // document.
    EXPECT_EQ(list->item(2)->toolTip(), QStringLiteral("Image 3: Visible (30 x 20 px)"));
    // At the limit both ways of adding from the menu are switched off, and removing one reference
    // further down must switch them on again.
    EXPECT_FALSE(add_visible->isEnabled());
    EXPECT_FALSE(add_file->isEnabled());
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    // Calls the dialog directly and so gets past the disabled actions. The limit has to be
    // enforced here too, because pasted and dropped pictures do not come through those actions.
    dialog->add_reference(picture, QStringLiteral("Extra"));
    EXPECT_EQ(list->count(), 16);
    EXPECT_EQ(status(*dialog), QStringLiteral("OpenAI takes at most 16 reference images."));
    // The Edit tab sends the picture as image 1, so references start at 2.
    auto* tabs = child<QTabWidget>(*dialog, "openAiImagesModeTabs");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("2. Visible"));
    tabs->setCurrentIndex(0);
    // The numbers are positions and not fixed names, so removing the first entry renumbers the
    // rest. The prompt refers to pictures by these numbers, and so they must match the order in
    // which they are sent.
    dialog->remove_reference(0);
    EXPECT_EQ(list->count(), 15);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1. Visible"));
    EXPECT_TRUE(add_visible->isEnabled());
    // The creation sends every reference as an edit.
    child<QPlainTextEdit>(*dialog, "openAiImagesPromptEdit")->setPlainText(QStringLiteral("the cat from image 1"));
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    // A creation without references goes to the generations path, as in the earlier tests. With
    // references it must take the edits path, which accepts images. The 15 parts counted next are
    // the 16 references less the one removed.
    EXPECT_EQ(server.received().back().path, QStringLiteral("/v1/images/edits"));
    EXPECT_EQ(server.received().back().body.count("name=\"image[]\""), 15);
    dialog->close();
}

// Writes into the existing layer, so nothing may be added: the layer count stays 1 and the changes
// show in the pixel revision and the undo list instead.
TEST_F(OpenAiImagesDialogTest, AnEditIntoTheActiveLayerRewritesItsPixels) {
    // The test does not choose a count, so it is the two images in the reply that make a second
    // variation available.
    server.set(QStringLiteral("/v1/images/edits"), {200, images_reply({Qt::red, Qt::blue}, {1024, 1024}), {}});
    WindowHarness harness;
    harness.add_document(white_document(300, 200));
    auto& window = harness.window();
    const auto top = [&]() -> const Layer& { return std::as_const(window).document().layers().back(); };
    window.active_canvas()->select_region(QRegion(100, 60, 80, 60));
    OpenAiImagesDialog* dialog = open(harness);
    child<QTabWidget>(*dialog, "openAiImagesModeTabs")->setCurrentIndex(2);
    auto* target = child<QComboBox>(*dialog, "openAiImagesTargetCombo");
    // Selected by its data and not by its position, so the test still holds if the entries are
    // reordered or their texts change.
    target->setCurrentIndex(target->findData(QStringLiteral("active")));
    // Taken before the request, so that the write can be measured as exactly one new undo step.
    const std::size_t steps = window.session().history.undo_states.size();
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_idle(*dialog));
    ASSERT_EQ(server.requests(), 1);
    // A removal sends its fixed prompt and a mask, never the user's text.
    EXPECT_TRUE(server.received().back().body.contains("Remove what is in the masked area"));
    EXPECT_TRUE(server.received().back().body.contains("name=\"mask\""));
    EXPECT_EQ(std::as_const(window).document().layers().size(), 1U);
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(status(*dialog), QStringLiteral("Wrote the result into the active layer. Click a result to see another "
                                              "variation. 1,234 tokens used."));
    // Read after the write, so that a later difference can come only from the slider. The wait is
    // needed because the pixels are not rewritten within setValue.
    const auto after_write = top().pixel_revision();
    // Edge blend rewrites the region's blended pixels, without another step.
    child<QSlider>(*dialog, "openAiImagesEdgeBlendSlider")->setValue(10);
    ASSERT_TRUE(wait_until([&] { return top().pixel_revision() != after_write; }));
    // The blend adjusts the result of a step already recorded. A step per slider movement would
    // force the user to undo several times to get back to the picture from before the request.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);
    click(*dialog, "openAiImagesResult2");
    EXPECT_EQ(status(*dialog), QStringLiteral("Showing variation 2."));
    dialog->close();
}

// The danger here is a reply handler that outlives the dialog. Closing must end the request,
// delete the dialog, and leave both the document and the list of sessions untouched.
TEST_F(OpenAiImagesDialogTest, ClosingDuringARequestPlacesNothingLater) {
    server.stall(QStringLiteral("/v1/images/generations"), 1);
    WindowHarness harness;
    harness.add_document(white_document(40, 20));
    auto& window = harness.window();
    // Becomes null when the dialog is deleted, which a plain pointer could not show. The wait
    // after close() depends on it.
    QPointer<OpenAiImagesDialog> dialog = open(harness);
    child<QPlainTextEdit>(*dialog, "openAiImagesPromptEdit")->setPlainText(QStringLiteral("never placed"));
    click(*dialog, "openAiImagesGenerateButton");
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1; }));
    dialog->close();
    ASSERT_TRUE(wait_until([&] { return dialog.isNull(); }));
    // Runs the event loop a little longer after the deletion, so that anything still queued has a
    // chance to act before the layers are counted.
    QTest::qWait(100);
    EXPECT_EQ(std::as_const(window).document().layers().size(), 1U);
    EXPECT_EQ(window.session_store().size(), 1U);
}

// Uses three dialogs in turn: the first stores the key, the second must load it and then forget
// it, and the third must find nothing. All three share the scratch folders from SetUp, so what
// passes between them can come only from there.
TEST_F(OpenAiImagesDialogTest, ARememberedKeyIsLoadedAndForgotten) {
    server.set(QStringLiteral("/v1/models"), {200, R"({"data": [{"id": "gpt-image-2.6-sunburst"}]})", {}});
    WindowHarness harness;
    {
        OpenAiImagesDialog* dialog = open(harness);
        auto* remember = child<QCheckBox>(*dialog, "openAiImagesRememberCheck");
        // Where the key cannot be stored, the box is disabled and the rest of the test has nothing
        // to check, so it ends early without failing.
        if (!remember->isEnabled()) {
            // No store here at all: nothing is loaded, saved or cleared.
            dialog->close();
            return;
        }
        remember->setChecked(true);
        click(*dialog, "openAiImagesCheckKeyButton");
        ASSERT_TRUE(wait_idle(*dialog));
        EXPECT_EQ(status(*dialog), QStringLiteral("The key works."));
        dialog->close();
    }
    // Not made through open(), since that types the key itself and would hide a failure to load
    // it.
    auto* dialog = new OpenAiImagesDialog(&harness.window(), &harness.window());
    dialog->show();
    EXPECT_EQ(child<QLineEdit>(*dialog, "openAiImagesKeyEdit")->text(), QString::fromLatin1(kKey));
    auto* remember = child<QCheckBox>(*dialog, "openAiImagesRememberCheck");
    EXPECT_TRUE(remember->isChecked());
    // Unticking must remove the stored key at once, without waiting for another request or for the
    // dialog to close. The status is therefore checked directly after it.
    remember->setChecked(false);
    EXPECT_EQ(status(*dialog), QStringLiteral("The key is no longer remembered on this computer."));
    dialog->close();
    auto* again = new OpenAiImagesDialog(&harness.window(), &harness.window());
    EXPECT_TRUE(child<QLineEdit>(*again, "openAiImagesKeyEdit")->text().isEmpty());
    // This dialog is never shown or closed, so it is deleted explicitly here and does not wait for
    // its parent window to go.
    again->deleteLater();
    EXPECT_FALSE(harness.settings_bytes().contains(kKey));
}

// Tests the view alone, without server or window, so it needs no fixture. All coordinates follow
// from the size set here: the canvas of 1000 x 500 is limited by the width, 400 of 428 pixels,
// which gives a scale of 0.4.
TEST(OpenAiExpandFrameView, GeometryHitsAndDrags) {
    velmor::ui::OpenAiExpandFrameView view(nullptr);
    view.resize(428, 278);
    EXPECT_EQ(view.edges_at(QPointF(14, 39)), 0) << "no canvas, no edges";
    int calls = 0;
    QMargins reported;
    // Counts the calls as well as keeping the margins, because several checks below are about the
    // callback not being made.
    view.on_margins_changed = [&](const QMargins& m) {
        ++calls;
        reported = m;
    };
    view.set_image(QImage(), QSize(1000, 500));
    EXPECT_DOUBLE_EQ(view.layout_scale(), 0.4);
    // The frame is 1000 * 0.4 by 500 * 0.4, so 400 x 200, and centred: (428 - 400) / 2 is 14 and
    // (278 - 200) / 2 is 39.
    EXPECT_EQ(view.frame_rect(), QRectF(14, 39, 400, 200));
    // The edges are bits: 1 left, 2 top, 4 right, 8 bottom. A corner is their sum, so top left is
    // 3 and bottom right is 12. The points at x = 7, 6 and 22 mark the reach of the left edge at
    // 14: seven pixels outside still hits, eight pixels on either side does not.
    const struct {
        QPointF point;
        int edges;
    } hits[] = {{{14, 139}, 1},  {{7, 139}, 1},   {{22, 139}, 0},  {{414, 139}, 4}, {{214, 39}, 2},
                {{214, 239}, 8}, {{14, 39}, 3},   {{414, 239}, 12}, {{6, 139}, 0},  {{214, 139}, 0}};
    for (const auto& hit : hits) {
        EXPECT_EQ(view.edges_at(hit.point), hit.edges) << hit.point.x() << "," << hit.point.y();
    }
    // The left edge dragged inward stops at 0; a corner moves its two margins only.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(14, 139));
    // Moves 46 view pixels into the picture, which would be a margin of -115. Margins cannot go
    // below 0, so nothing changes and the callback stays silent.
    QMouseEvent inward(QEvent::MouseMove, QPointF(60, 139), QPointF(60, 139), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &inward);
    EXPECT_EQ(view.margins(), QMargins());
    EXPECT_EQ(calls, 0);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 139));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(414, 239));
    QMouseEvent corner(QEvent::MouseMove, QPointF(434, 249), QPointF(434, 249), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &corner);
    // The drag goes 20 pixels right and 10 down. Divided by the scale of 0.4 this makes 50 for the
    // right margin and 25 for the bottom one.
    EXPECT_EQ(reported, QMargins(0, 0, 50, 25));
    EXPECT_EQ(calls, 1);
    QApplication::sendEvent(&view, &corner);
    EXPECT_EQ(calls, 1) << "the same rounded margins call nothing";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(434, 249));
    // Margins set from outside never call back.
    view.set_margins(QMargins(1, 2, 3, 4));
    // The dialog passes spin box values to the view through its margins. A callback here would
    // send them back to the spin boxes and start a loop.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view.margins(), QMargins(1, 2, 3, 4));
}

// Goes through the ways a picture can enter the list: pasted into the prompt, handed over as
// files, and pasted with the keyboard outside a text field. The count is checked after each, since
// the numbering depends on it.
TEST_F(OpenAiImagesDialogTest, PastedAndDroppedPicturesBecomeReferences) {
    WindowHarness harness;
    OpenAiImagesDialog* dialog = open(harness);
    auto* list = child<QListWidget>(*dialog, "openAiImagesReferenceList");
    // A picture on the prompt's way in becomes a reference; text stays text.
    auto* prompt = child<QPlainTextEdit>(*dialog, "openAiImagesPromptEdit");
    QImage picture(10, 6, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    QMimeData image_data;
    image_data.setImageData(picture);
    prompt->setFocus();
    // The clipboard takes ownership of this empty object, so it is not deleted here. It clears out
    // earlier content before the picture is set.
    QApplication::clipboard()->setMimeData(new QMimeData);
    QApplication::clipboard()->setImage(picture);
    prompt->paste();
    EXPECT_TRUE(prompt->toPlainText().isEmpty());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1. Clipboard"));
    // Files by their suffix, case ignored; a text file is no reference.
    velmor::test::ScratchFolder folder("velmor-openai-dialog-drop");
    const QString png = QString::fromStdString((folder / "Shape.PNG").string());
    ASSERT_TRUE(picture.save(png, "PNG"));
    QMimeData files;
    // notes.txt is never created; its name alone has to be enough to leave it out. The capital
    // letters in Shape.PNG must not have the same effect.
    files.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string()))});
    EXPECT_EQ(velmor::ui::clipboard_image_files(&files), QStringList{png});
    EXPECT_TRUE(dialog->add_references_from_mime(&files));
    ASSERT_EQ(list->count(), 2);
    // The reference is named after the file without its folder and suffix, and numbered behind the
    // clipboard picture already in the list.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("2. Shape"));
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    // False tells the caller that no picture was found, so that plain text can still be treated as
    // text.
    EXPECT_FALSE(dialog->add_references_from_mime(&text));
    // The delegate's cross removes its own item on the next pass.
    const QRect item = list->visualItemRect(list->item(0));
    // Nine pixels in from the top right corner of the item has to lie on the cross. If the cross
    // is moved or resized in the delegate, this point must follow.
    const QPoint cross(item.right() - 9, item.top() + 9);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cross);
    // The item is not removed inside the click, so the list is given time to change. The remaining
    // entry must then have moved up to number 1.
    ASSERT_TRUE(wait_until([&] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1. Shape"));
    // Paste outside a text field adds the clipboard's picture, or says there is none.
    dialog->activateWindow();
    // The key press below needs the dialog to be the active window, or the paste shortcut would
    // not reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* paste = child<QPushButton>(*dialog, "openAiImagesPasteReferenceButton");
    // Focus goes to a button because a text field would take Ctrl+V for itself, and that case was
    // already covered with the prompt.
    paste->setFocus();
    QApplication::clipboard()->setImage(picture);
    QTest::keyClick(paste, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 2);
    QApplication::clipboard()->setText(QStringLiteral("words"));
    QTest::keyClick(paste, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(status(*dialog), QStringLiteral("The clipboard holds no image."));
    dialog->close();
}
