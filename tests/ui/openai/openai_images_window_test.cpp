// The window's image service operations on real documents of the off-screen
// main window: the sources a request reads, results placed as layers, masked
// layers, grown canvases and in-place writes, stale targets refused, and
// animations opened as documents.

#include "support/scratch_folder.h"
#include "support/solid_pixels.h"
#include "support/window_harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStatusBar>

#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/openai/image_service_requests.h"

namespace {

using velmor::BitDepth;
using velmor::Document;
using velmor::Layer;
using velmor::PixelFormat;
using velmor::test::solid_pixels;
using velmor::test::WindowHarness;

// The image has an alpha channel, but the colours passed in these tests are opaque. What matters
// to most operations is its size, which decides whether a reply is scaled, centred or refused.
QImage picture(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A document of one opaque white layer, the active one.
Document white_document(int width, int height, PixelFormat format = PixelFormat::rgba8()) {
    Document document(width, height, format);
    // The fill colour has four components for every format, also for the rgb8 and rgb16 documents,
    // whose layers have no alpha.
    document.add_pixel_layer("Background", solid_pixels(width, height, format, {255, 255, 255, 255}));
    return document;
}

// Names come in the order of the layer list, which runs from the bottom layer to the top one:
// front() is the background and back() the layer added last on top.
std::vector<std::string> layer_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

// Counts the undo states of the session that is current at the time of the call. A count to
// compare with must be taken after the document under test was added, and while it is still the
// current one.
std::size_t steps(velmor::ui::MainWindow& window) { return window.session().history.undo_states.size(); }

}  // namespace

TEST(OpenAiImagesWindow, GeneratedPicturesBecomeNamedLayersAboveTheAnchor) {
    WindowHarness harness;
    auto& window = harness.window();
    const long long id = harness.add_document(white_document(40, 30)).id;
    EXPECT_EQ(window.openai_target_session_id(), id);
    EXPECT_EQ(window.openai_canvas_size(), QSize(40, 30));
    const std::size_t before = steps(window);
    unsigned long long top = 0;
    // The null image stands for a picture that could not be used. It is skipped and takes no
    // number: four entries give three layers, and the blue picture, fourth in the list, is named
    // "OpenAI 3".
    const QList<QImage> three{picture({40, 30}, Qt::red), QImage(), picture({40, 30}, Qt::green),
                              picture({40, 30}, Qt::blue)};
    // The prompt goes into the layer names with its line break and runs of spaces reduced to
    // single spaces and its ends trimmed. The last argument receives the id of the topmost new
    // layer, which also becomes the active one.
    EXPECT_EQ(window.add_openai_generated_layers(id, three, QStringLiteral("  a red\n fox "), false, &top), 3);
    const Document& document = window.document();
    EXPECT_EQ(layer_names(document), (std::vector<std::string>{"Background", "OpenAI 1: a red fox",
                                                               "OpenAI 2: a red fox", "OpenAI 3: a red fox"}));
    EXPECT_EQ(document.active_layer_id(), top);
    EXPECT_EQ(document.layers().back().id(), top);
    // All pictures of one reply share a single undo state, so one undo takes back the whole reply.
    EXPECT_EQ(steps(window), before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("OpenAI Image Tools"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added 3 layer(s)"));

    // With the bottom layer selected the next one goes just above it; a long prompt is cut at 48 characters.
    window.select_layers_in_layer_list({document.layers().front().id()}, document.layers().front().id(), false);
    // The prompt has 59 characters and its 48th is the space after the run of letters. The cut
    // therefore ends in a space, which must be gone before the dots are added: 47 letters, then
    // "...".
    const QString long_prompt = QString(47, QLatin1Char('a')) + QStringLiteral(" bcdefghijkl");
    EXPECT_EQ(window.add_openai_generated_layers(id, {picture({40, 30}, Qt::red)}, long_prompt, false, nullptr), 1);
    // A single picture gets no number in its name. Index 1 is the place directly above the
    // background, below the three layers added earlier, so the anchor is the selected layer and
    // not the top of the list.
    EXPECT_EQ(window.document().layers()[1].name(), "OpenAI: " + std::string(47, 'a') + "...");
}

TEST(OpenAiImagesWindow, FittedPicturesAreCentredOnTheCanvas) {
    WindowHarness harness;
    auto& window = harness.window();
    const long long id = harness.add_document(white_document(2000, 1000)).id;
    unsigned long long layer_id = 0;
    // With fitting on, the height limits the scale: 1000 / 1536 is about 0.651, and 1024 times
    // that is 666.7, cut to 666. Centring leaves (2000 - 666) / 2 = 667 on the left and nothing
    // above.
    ASSERT_EQ(window.add_openai_generated_layers(id, {picture({1024, 1536}, Qt::red)}, QStringLiteral("tall"), true,
                                                 &layer_id),
              1);
    const Layer* layer = window.document().find_layer(layer_id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->bounds().width, 666);
    EXPECT_EQ(layer->bounds().height, 1000);
    EXPECT_EQ(layer->bounds().x, 667);
    EXPECT_EQ(layer->bounds().y, 0);
}

TEST(OpenAiImagesWindow, RepliesForAClosedDocument) {
    WindowHarness harness;
    auto& window = harness.window();
    const long long id = harness.add_document(white_document(20, 20)).id;
    // A second document stays open after the first is closed, so the calls below have a current
    // document they could wrongly fall back to. The id has to decide, not the current session.
    harness.add_document(white_document(10, 10), QStringLiteral("Other"));
    ASSERT_TRUE(window.close_document_session(*window.session_with_id(id),
                                              velmor::ui::MainWindow::CloseConfirmation::confirmed));
    const std::size_t open = window.session_store().size();
    // Masked pictures and expansions for the closed document add nothing.
    EXPECT_EQ(window.add_openai_masked_layers(id, {picture({5, 5}, Qt::red)}, QRect(0, 0, 5, 5), QImage(), 0,
                                              QStringLiteral("OpenAI Edit"), nullptr),
              0);
    // A missing target gives -1 here, while the masked call reports 0. For expansions 0 is kept
    // for a valid target with no usable picture, as the expansion test below shows.
    EXPECT_EQ(window.add_openai_expanded_layers(id, {picture({30, 30}, Qt::red)}, QSize(20, 20), QMargins(5, 5, 5, 5),
                                                QStringLiteral("OpenAI Expand"), nullptr),
              -1);
    EXPECT_EQ(window.session_store().size(), open);
    // Generated pictures open a new document, the first filling it.
    unsigned long long top = 0;
    EXPECT_EQ(window.add_openai_generated_layers(id, {picture({24, 16}, Qt::red), picture({12, 8}, Qt::blue)},
                                                 QStringLiteral("two"), false, &top),
              2);
    EXPECT_EQ(window.session_store().size(), open + 1);
    const auto& created = window.session();
    // The expected number equals the count of sessions including the new one, because the count
    // was taken after the first document had been closed.
    EXPECT_EQ(created.title, QStringLiteral("Untitled-%1").arg(open + 1));
    EXPECT_TRUE(created.file_path.isEmpty());
    EXPECT_TRUE(window.session_is_modified(created));
    EXPECT_EQ(created.history.current_label, QStringLiteral("OpenAI Image Tools"));
    // The new document counts as modified and carries a history label, yet there is nothing to
    // undo: its layers are its starting state.
    EXPECT_TRUE(created.history.undo_states.empty());
    EXPECT_EQ(created.document.width(), 24);
    EXPECT_EQ(created.document.print_settings().horizontal_resolution, 72.0);
    ASSERT_EQ(created.document.layers().size(), 2U);
    EXPECT_EQ(created.document.layers()[1].id(), top);
    // The first picture sets the canvas to 24 x 16. The second, 12 x 8, keeps its size and is
    // centred: (24 - 12) / 2 = 6 and (16 - 8) / 2 = 4.
    EXPECT_EQ(created.document.layers()[1].bounds().x, 6);
    EXPECT_EQ(created.document.layers()[1].bounds().y, 4);
    EXPECT_EQ(created.document.layers()[1].name(), "OpenAI 2: two");
}

TEST(OpenAiImagesWindow, MaskedEditsReadTheSelectionAndAddMaskedLayers) {
    WindowHarness harness;
    auto& window = harness.window();
    const long long id = harness.add_document(white_document(200, 100)).id;
    long long session_id = -1;
    QRect region;
    QImage source;
    QImage coverage;
    QString error;
    // The last argument tells whether the whole canvas may stand in for a missing selection. With
    // false the call fails and explains itself through the error text.
    EXPECT_FALSE(window.openai_masked_source(&session_id, &region, &source, &coverage, &error, false));
    EXPECT_EQ(error, QStringLiteral("Select an area first, with a marquee, lasso or Object Selection."));
    // Without a selection an edit takes the whole canvas, fully covered.
    ASSERT_TRUE(window.openai_masked_source(&session_id, &region, &source, &coverage, &error, true));
    EXPECT_EQ(session_id, id);
    EXPECT_EQ(region, QRect(0, 0, 200, 100));
    EXPECT_EQ(source.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(qGray(coverage.pixel(0, 0)), 255);

    window.active_canvas()->select_region(QRegion(60, 30, 20, 20));
    ASSERT_TRUE(window.openai_masked_source(&session_id, &region, &source, &coverage, &error, true));
    // The region is only required to contain the selection, since it may take in surroundings as
    // context. Source and coverage have the region's size, so canvas points must be shifted by its
    // top left corner before they are looked up.
    EXPECT_TRUE(region.contains(QRect(60, 30, 20, 20)));
    EXPECT_EQ(source.size(), region.size());
    const QPoint inside = QPoint(65, 35) - region.topLeft();
    EXPECT_EQ(qGray(coverage.pixel(inside)), 255);
    // The region's corner is not covered, which holds only if the region reaches beyond the
    // selection's own corner at (60, 30).
    EXPECT_EQ(qGray(coverage.pixel(0, 0)), 0);

    // Pictures of another size than the rectangle are skipped.
    const QRect rect(50, 20, 40, 40);
    QImage mask(rect.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 10; y < 30; ++y) {
        // Columns 10 to 29 of rows 10 to 29 become white. With the rectangle at (50, 20) this is
        // the canvas area from (60, 30) to (79, 49), the same as the selection above. Asking for
        // each row with scanLine stays right even when rows are padded.
        std::fill_n(mask.scanLine(y) + 10, 20, uchar(255));
    }
    unsigned long long layer_id = 0;
    const std::size_t before = steps(window);
    // The 3 x 3 picture does not match the 40 x 40 rectangle, so no layer is added, and a call
    // that adds nothing must not leave an undo state either.
    EXPECT_EQ(window.add_openai_masked_layers(id, {picture({3, 3}, Qt::red)}, rect, mask, 4.0,
                                              QStringLiteral("OpenAI Edit"), &layer_id),
              0);
    EXPECT_EQ(steps(window), before);
    EXPECT_EQ(window.add_openai_masked_layers(id, {picture({3, 3}, Qt::red), picture(rect.size(), Qt::red)}, rect,
                                              mask, 4.0, QStringLiteral("OpenAI Edit"), &layer_id),
              1);
    EXPECT_EQ(steps(window), before + 1);
    const Layer* layer = window.document().find_layer(layer_id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name(), "OpenAI Edit");
    EXPECT_EQ(layer->bounds().x, 50);
    ASSERT_TRUE(layer->mask().has_value());
    // Zero is the mask's value outside its own rectangle, so the canvas around the edit counts as
    // not covered.
    EXPECT_EQ(layer->mask()->default_color, 0);
    EXPECT_EQ(layer->mask()->feather, 4.0);
    EXPECT_EQ(layer->mask()->bounds.x, 50);

    // A new mask changes the mask and its feather, not the pixels; a stale revision is refused.
    const auto early = window.openai_layer_revision(id, layer_id);
    // Waiting runs the event loop, so work the window has put off gets done. The revision must not
    // move through that alone, or a later write holding it would be refused although nobody
    // changed the layer.
    QTest::qWait(200);
    const auto revision = window.openai_layer_revision(id, layer_id);
    EXPECT_EQ(early, revision);
    ASSERT_TRUE(revision.has_value());
    const auto pixel_revision = layer->pixel_revision();
    unsigned long long next = 0;
    QImage wider = mask;
    wider.fill(255);
    EXPECT_TRUE(window.openai_set_layer_mask(id, layer_id, *revision, rect, wider, 9.0, &next));
    // The layer is looked up again after the change instead of trusting the earlier pointer to
    // still refer to the current layer.
    layer = window.document().find_layer(layer_id);
    EXPECT_EQ(layer->mask()->feather, 9.0);
    EXPECT_EQ(layer->pixel_revision(), pixel_revision);
    // The returned value is the layer's new content revision, the one the next write has to
    // present. The pixel revision is separate and stays as it was.
    EXPECT_EQ(next, layer->content_revision());
    // The mask change adds no undo state of its own; the count is still the one reached when the
    // layer was added.
    EXPECT_EQ(steps(window), before + 1);
    // The revision was used up by the previous change. The feather of 2.0 differs from the 9.0 in
    // place, so a write that slipped through would show in the next check.
    EXPECT_FALSE(window.openai_set_layer_mask(id, layer_id, *revision, rect, mask, 2.0, nullptr));
    EXPECT_EQ(window.document().find_layer(layer_id)->mask()->feather, 9.0);
}

TEST(OpenAiImagesWindow, AnExpansionGrowsTheCanvasInOneStep) {
    WindowHarness harness;
    auto& window = harness.window();
    const long long id = harness.add_document(white_document(40, 20)).id;
    long long session_id = -1;
    QSize canvas;
    QImage source;
    // The canvas size is handed out with the source so that it can be given back with the reply.
    // The reply is then accepted only while the document still has that size.
    ASSERT_TRUE(window.openai_expand_source(&session_id, &canvas, &source, nullptr));
    EXPECT_EQ(canvas, QSize(40, 20));
    EXPECT_EQ(source.size(), QSize(40, 20));
    // A reply for another canvas size is refused without a change.
    EXPECT_EQ(window.add_openai_expanded_layers(id, {picture({50, 30}, Qt::red)}, QSize(30, 20), QMargins(5, 5, 5, 5),
                                                QStringLiteral("OpenAI Expand"), nullptr),
              -1);
    // The target matches here, but the only picture is null: the result is 0, and not the -1 of a
    // refused target.
    EXPECT_EQ(window.add_openai_expanded_layers(id, {QImage()}, canvas, QMargins(5, 5, 5, 5),
                                                QStringLiteral("OpenAI Expand"), nullptr),
              0);
    const std::size_t before = steps(window);
    unsigned long long layer_id = 0;
    // The margins are left 10, top 0, right 6 and bottom 4, so the canvas becomes 40 + 10 + 6 = 56
    // wide and 20 + 0 + 4 = 24 high. The 25 x 15 picture is stretched to all of it, although its
    // proportions differ.
    ASSERT_EQ(window.add_openai_expanded_layers(id, {picture({25, 15}, Qt::red)}, canvas, QMargins(10, 0, 6, 4),
                                                QStringLiteral("OpenAI Expand"), &layer_id),
              1);
    EXPECT_EQ(window.document().width(), 56);
    EXPECT_EQ(window.document().height(), 24);
    EXPECT_EQ(steps(window), before + 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Canvas 56 x 24"));
    const Layer* layer = window.document().find_layer(layer_id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->bounds().width, 56);
    EXPECT_EQ(layer->bounds().height, 24);
    // The old picture moved with the grown canvas and stays underneath.
    EXPECT_EQ(window.document().layers().front().bounds().x, 10);

    // Replacing the pixels with another picture of the layer's size works until the layer changes.
    auto revision = window.openai_layer_revision(id, layer_id);
    ASSERT_TRUE(revision.has_value());
    unsigned long long next = 0;
    // A picture of the wrong size is refused without touching the layer, so the same revision
    // still works in the next call. That call changes the layer, and the third one, with the old
    // revision, is refused.
    EXPECT_FALSE(window.openai_replace_layer_pixels(id, layer_id, *revision, picture({5, 5}, Qt::blue), &next));
    EXPECT_TRUE(window.openai_replace_layer_pixels(id, layer_id, *revision, picture({56, 24}, Qt::blue), &next));
    EXPECT_NE(next, *revision);
    EXPECT_FALSE(window.openai_replace_layer_pixels(id, layer_id, *revision, picture({56, 24}, Qt::green), nullptr));
    EXPECT_EQ(steps(window), before + 1);

    // One undo takes back both the new layer and the canvas growth, because they were recorded as
    // one state and the replaced pixels added none.
    window.undo();
    EXPECT_EQ(window.document().width(), 40);
    EXPECT_EQ(window.document().layers().size(), 1U);
}

TEST(OpenAiImagesWindow, WritingIntoTheActiveLayer) {
    WindowHarness harness;
    auto& window = harness.window();
    // A 16-bit document refuses first.
    harness.add_document(white_document(20, 20, PixelFormat::rgb16()));
    QString error;
    // The refusal depends on the document's bit depth alone, so the outputs other than the error
    // text can be null here.
    EXPECT_FALSE(window.openai_active_layer_region(QRect(0, 0, 4, 4), nullptr, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error,
              QStringLiteral("Writing into the active layer works in 8-bit documents; choose New layer as the target."));

    // An RGB layer without alpha takes only rectangles inside it; one with alpha grows to the union.
    const long long id = harness.add_document(white_document(20, 20, PixelFormat::rgb8())).id;
    long long session_id = -1;
    unsigned long long layer_id = 0;
    unsigned long long revision = 0;
    QImage under;
    ASSERT_TRUE(window.openai_active_layer_region(QRect(15, 15, 10, 10), &session_id, &layer_id, &revision, &under,
                                                  &error));
    // The rectangle reaches 5 pixels past the 20 x 20 layer on the right and below. Point (2, 2)
    // is canvas (17, 17), inside the white layer; point (8, 8) is canvas (23, 23), outside it, and
    // is returned transparent.
    EXPECT_EQ(under.size(), QSize(10, 10));
    EXPECT_EQ(under.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(under.pixel(8, 8)), 0);
    const std::size_t before = steps(window);
    EXPECT_FALSE(window.openai_write_into_layer(id, layer_id, revision, QRect(15, 15, 10, 10),
                                                picture({10, 10}, Qt::red), true, nullptr));
    EXPECT_EQ(steps(window), before);
    unsigned long long next = 0;
    // This rectangle lies inside the layer, so no alpha is needed. The flag after the picture asks
    // for an undo state: true adds one here, while the later write with false leaves the count
    // alone.
    ASSERT_TRUE(window.openai_write_into_layer(id, layer_id, revision, QRect(5, 5, 4, 4), picture({4, 4}, Qt::red),
                                               true, &next));
    EXPECT_EQ(steps(window), before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("OpenAI Image Tools"));
    // The write above changed the layer, so the first revision is stale. Only the value returned
    // in next is accepted, which the following call shows.
    EXPECT_FALSE(window.openai_write_into_layer(id, layer_id, revision, QRect(5, 5, 4, 4), picture({4, 4}, Qt::blue),
                                                false, nullptr));
    EXPECT_TRUE(window.openai_write_into_layer(id, layer_id, next, QRect(5, 5, 4, 4), picture({4, 4}, Qt::blue), false,
                                               &next));
    EXPECT_EQ(steps(window), before + 1);

    const long long rgba = harness.add_document(white_document(20, 20)).id;
    ASSERT_TRUE(window.openai_active_layer_region(QRect(15, 15, 10, 10), &session_id, &layer_id, &revision, &under,
                                                  &error));
    ASSERT_TRUE(window.openai_write_into_layer(rgba, layer_id, revision, QRect(15, 15, 10, 10),
                                               picture({10, 10}, Qt::red), true, nullptr));
    const Layer* layer = window.document().find_layer(layer_id);
    // The union of the 20 x 20 layer and the rectangle from 15 to 25 is 25 x 25. Its top right and
    // bottom left corners belong to neither, which is why the layer needs alpha to grow.
    EXPECT_EQ(layer->bounds().width, 25);
    EXPECT_EQ(layer->bounds().height, 25);
}

TEST(OpenAiImagesWindow, ReferencesFromTheActiveLayerAndTheVisibleImage) {
    WindowHarness harness;
    auto& window = harness.window();
    QString name;
    QString error;
    EXPECT_TRUE(window.openai_reference_from_visible_image(&error).isNull());
    EXPECT_EQ(error, QStringLiteral("Open a document first."));
    Document document(30, 20, PixelFormat::rgba8());
    // The layer covers the whole canvas but is fully transparent, so having bounds is not enough:
    // the reference is refused for lack of visible pixels.
    document.add_pixel_layer("Empty", solid_pixels(30, 20, PixelFormat::rgba8(), {0, 0, 0, 0}));
    harness.add_document(std::move(document));
    EXPECT_TRUE(window.openai_reference_from_active_layer(&name, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("The active layer has no visible pixels."));
    unsigned long long id = 0;
    ASSERT_EQ(window.add_openai_generated_layers(window.session().id, {picture({6, 4}, Qt::red)},
                                                 QStringLiteral("dot"), false, &id),
              1);
    // The added picture is now the active layer, and its reference has the layer's own size of 6 x
    // 4 and its name. The visible image below has the size of the canvas instead.
    const QImage layer = window.openai_reference_from_active_layer(&name, &error);
    EXPECT_EQ(layer.size(), QSize(6, 4));
    EXPECT_EQ(name, QStringLiteral("OpenAI: dot"));
    EXPECT_EQ(window.openai_reference_from_visible_image(&error).size(), QSize(30, 20));
}

TEST(OpenAiImagesWindow, AnimationsOpenAsDocumentsOfFrameLayers) {
    WindowHarness harness;
    auto& window = harness.window();
    velmor::test::ScratchFolder folder("velmor-openai-animations");
    // Two animated GIF files written by ImageMagick, and one file of a single frame, which opens nothing.
    QList<QByteArray> files;
    const QStringList frame_sets[] = {{QStringLiteral("xc:red"), QStringLiteral("xc:blue")},
                                      {QStringLiteral("xc:green"), QStringLiteral("xc:white"), QStringLiteral("xc:black")},
                                      {QStringLiteral("xc:red")}};
    int index = 0;
    for (const QStringList& frames : frame_sets) {
        const QString path = QString::fromStdString((folder / ("a" + std::to_string(index++) + ".gif")).string());
        // The delay is in hundredths of a second, so 10 gives the "0.1s" in the layer names. Delay
        // and size come before the frames because they apply to images read after them. If the
        // tool cannot be started, execute returns a negative value and the test stops here.
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                    QStringList{QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"),
                                                QStringLiteral("8x6")} +
                                        frames + QStringList{QStringLiteral("-loop"), QStringLiteral("0"), path}),
                  0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files.append(file.readAll());
    }
    // Data that is no GIF is passed over like the single frame, without stopping the rest: four
    // entries, two documents.
    files.append(QByteArray("not a gif"));
    const std::size_t open = window.session_store().size();
    EXPECT_EQ(window.add_openai_animation_documents(files), 2);
    EXPECT_EQ(window.session_store().size(), open + 2);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Opened 2 animation(s); export one with File > Export > Layers as Animated GIF."));
    // The document opened last is the current one, so this is the second file with its green,
    // white and black frames.
    const auto& last = window.session();
    EXPECT_EQ(last.title, QStringLiteral("OpenAI Animation"));
    EXPECT_TRUE(last.file_path.isEmpty());
    EXPECT_TRUE(window.session_is_modified(last));
    EXPECT_EQ(last.history.current_label, QStringLiteral("OpenAI Image Tools"));
    EXPECT_EQ(last.document.print_settings().horizontal_resolution, 72.0);
    // Frame 1 on top, every frame visible and named with its delay.
    EXPECT_EQ(layer_names(last.document), (std::vector<std::string>{"Frame 3 0.1s", "Frame 2 0.1s", "Frame 1 0.1s"}));
    for (const Layer& layer : last.document.layers()) {
        EXPECT_TRUE(layer.visible());
    }
    // An empty list opens nothing and leaves the number of sessions as it was.
    EXPECT_EQ(window.add_openai_animation_frame_documents({}), 0);
    EXPECT_EQ(window.session_store().size(), open + 2);
}
