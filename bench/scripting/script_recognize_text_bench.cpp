// document.recognizeText over the scripted test engine ("VELMOR_FAKE_OCR")
// finding 100 lines on a printed page, as an agent's script reaches it in the
// host: results only, and "visible" with one text layer per line (100 text
// layers in a "Recognized Text" group, taken out again between runs). Beside
// them in the same run, the window's recognition run without the script, and
// the engine recognizing the same composite alone, so that what each step of
// the road adds over the engine shows by subtraction.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "bench_application.h"
#include "ocr/fake_engine.h"
#include "ocr/recognition.h"
#include "script_bench_workspace.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/ocr/recognition_worker.h"
#include "ui/window/ocr/recognized_text_layers.h"
#include "ui/window/ocr/text_recognition_commands.h"

namespace {

constexpr int kLines = 100;
constexpr int kWidth = 1600;
constexpr int kPitch = 24;
constexpr int kLineHeight = 18;
constexpr int kMargin = 40;
constexpr int kHeight = 2 * kMargin + kLines * kPitch;

QApplication& application() { return velmor::bench::offscreen_application("script_recognize_text_bench"); }

std::filesystem::path folder() {
    static const std::filesystem::path path = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("velmor-recognize-text-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

// Removes the folder when the program ends.
struct FolderRemover {
    std::filesystem::path path;
    ~FolderRemover() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The line boxes the engine reports, one per printed bar.
QRect line_box(int i) { return QRect(kMargin, kMargin + i * kPitch, 1000 + (i * 37) % 400, kLineHeight); }

// A white page with a black bar where each line lies.
const std::filesystem::path& page() {
    static const FolderRemover remover{folder()};
    static const std::filesystem::path png = [] {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            for (int i = 0; i < kLines; ++i) {
                painter.fillRect(line_box(i), Qt::black);
            }
        }
        const std::filesystem::path made = folder() / "page.png";
        return image.save(QString::fromStdString(made.string())) ? made : std::filesystem::path();
    }();
    return png;
}

// "x,y,w,h=text" for every line, as an agent's test setup would write it.
std::string scripted_lines() {
    std::string lines;
    for (int i = 0; i < kLines; ++i) {
        const QRect box = line_box(i);
        lines += std::to_string(box.x()) + ',' + std::to_string(box.y()) + ',' + std::to_string(box.width()) + ',' +
                 std::to_string(box.height()) + "=Line " + std::to_string(i + 1) + " of the scripted page;";
    }
    return lines;
}

// The scripted engine the environment configures, the only engine while it lives.
class ScriptedEngine {
public:
    ScriptedEngine() {
        qputenv("VELMOR_FAKE_OCR", QByteArray::fromStdString(scripted_lines()));
        std::optional<velmor::ocr::FakeEngineConfig> config = velmor::ocr::fake_engine_config_from_environment();
        qunsetenv("VELMOR_FAKE_OCR");
        if (config) {
            engine_ = velmor::ocr::make_fake_engine(std::move(*config));
            velmor::ocr::set_engines_for_testing([engine = engine_] { return velmor::ocr::EngineList{engine}; });
        }
    }
    ~ScriptedEngine() { velmor::ocr::set_engines_for_testing({}); }
    ScriptedEngine(const ScriptedEngine&) = delete;
    ScriptedEngine& operator=(const ScriptedEngine&) = delete;

    [[nodiscard]] const std::shared_ptr<velmor::ocr::FakeEngine>& engine() const { return engine_; }

private:
    std::shared_ptr<velmor::ocr::FakeEngine> engine_;
};

// The page opened in the host; its document id, empty when it did not open.
QString open_page(velmor::bench::ScriptWorkspace& workspace) {
    return workspace
        .run(QStringLiteral("velmor.setResult(app.open('%1').id);").arg(QString::fromStdString(page().string())))
        .toString();
}

void time_script(benchmark::State& state, const QString& options, bool adds_layers) {
    if (page().empty()) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const ScriptedEngine scripted;
    velmor::bench::ScriptWorkspace workspace(application());
    const QString id = open_page(workspace);
    if (id.isEmpty()) {
        state.SkipWithError("the page did not open");
        return;
    }
    const QString source = QStringLiteral("var d = app.getDocument('%1'); var r = d.recognizeText(%2);"
                                          "velmor.setResult(r.lines.length * 1000 + d.layers.length);")
                               .arg(id, options);
    const QString undo = QStringLiteral("app.getDocument('%1').undo();").arg(id);
    const int expected = kLines * 1000 + (adds_layers ? 2 : 1);
    for (auto _ : state) {
        const int answer = workspace.run(source).toInt();
        if (answer != expected) {
            state.SkipWithError(("the script answered " + std::to_string(answer)).c_str());
            break;
        }
        if (adds_layers) {
            state.PauseTiming();
            workspace.run(undo);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The lines and words come back as script values; nothing is added.
void BM_ScriptRecognizesLines(benchmark::State& state) { time_script(state, QStringLiteral("{}"), false); }
BENCHMARK(BM_ScriptRecognizesLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// One text layer per line, in a visible group above the page: the run's one undo step.
void BM_ScriptRecognizesVisibleLayers(benchmark::State& state) {
    time_script(state, QStringLiteral("{layers: 'visible', grouping: 'lines'}"), true);
}
BENCHMARK(BM_ScriptRecognizesVisibleLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's recognition run the script calls, without the script around
// it: the composite cut out, the engine on its worker while the window waits,
// and for "visible" the group built and inserted (taken out again untimed).
void BM_WindowRecognitionRun(benchmark::State& state) {
    if (page().empty()) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const bool visible = state.range(0) != 0;
    const ScriptedEngine scripted;
    velmor::bench::ScriptWorkspace workspace(application());
    const QString id = open_page(workspace);
    velmor::ui::MainWindow& window = workspace.host().window();
    velmor::ui::DocumentSession* session = window.session_with_id(id.toLongLong());
    if (session == nullptr) {
        state.SkipWithError("the page did not open");
        return;
    }
    velmor::ui::OcrRecognitionRequest request;
    request.layer_options.mode = visible ? velmor::ui::OcrLayerMode::visible : velmor::ui::OcrLayerMode::none;
    request.layer_options.grouping = velmor::ui::OcrGrouping::lines;
    request.layer_options.style = velmor::ui::default_ocr_layer_style(window);
    for (auto _ : state) {
        velmor::ui::OcrRecognitionOutcome outcome;
        const QString error = velmor::ui::run_text_recognition(window, *session, request, outcome, {}, {});
        if (!error.isEmpty() || outcome.result.lines.size() != kLines || outcome.group_layer_id.has_value() != visible) {
            state.SkipWithError(error.isEmpty() ? "the run did not read every line" : qPrintable(error));
            break;
        }
        if (outcome.group_layer_id) {
            state.PauseTiming();
            session->document.remove_layer(*outcome.group_layer_id);
            window.refresh_layer_list();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WindowRecognitionRun)->ArgName("visible")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of that run one by one: the page cut out of the document as the
// engine gets it, and the engine on the worker thread the window waits on.
void BM_RecognitionSourceImage(benchmark::State& state) {
    if (page().empty()) {
        state.SkipWithError("the page could not be written");
        return;
    }
    velmor::bench::ScriptWorkspace workspace(application());
    const QString id = open_page(workspace);
    velmor::ui::DocumentSession* session = workspace.host().window().session_with_id(id.toLongLong());
    if (session == nullptr) {
        state.SkipWithError("the page did not open");
        return;
    }
    for (auto _ : state) {
        QString error;
        const std::optional<velmor::ui::OcrSourceImage> source =
            velmor::ui::ocr_source_image(session->document, std::nullopt, std::nullopt, &error);
        if (!source || source->image.width() != kWidth || source->image.height() != kHeight) {
            state.SkipWithError("the page was not cut out whole");
            break;
        }
        benchmark::DoNotOptimize(source->image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RecognitionSourceImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptedEngineOnWorker(benchmark::State& state) {
    if (page().empty()) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const ScriptedEngine scripted;
    velmor::bench::ScriptWorkspace workspace(application());
    const QString id = open_page(workspace);
    velmor::ui::DocumentSession* session = workspace.host().window().session_with_id(id.toLongLong());
    QString error;
    const std::optional<velmor::ui::OcrSourceImage> source =
        session == nullptr ? std::nullopt
                           : velmor::ui::ocr_source_image(session->document, std::nullopt, std::nullopt, &error);
    if (!source || !scripted.engine()) {
        state.SkipWithError("the page did not open");
        return;
    }
    const std::shared_ptr<velmor::ocr::Engine> engine = scripted.engine();
    const std::string language = engine->default_language();
    for (auto _ : state) {
        velmor::ocr::Cancel cancel;
        const velmor::ocr::Result result = velmor::ui::recognize_on_worker(engine, language, source->image, cancel, {});
        if (result.lines.size() != kLines) {
            state.SkipWithError("the engine did not find every line");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScriptedEngineOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine alone on the image the script road hands it: the page's
// composite in RGBA, a recognizer opened for each reading as the road does.
void BM_ScriptedEngineAlone(benchmark::State& state) {
    if (page().empty()) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const ScriptedEngine scripted;
    velmor::bench::ScriptWorkspace workspace(application());
    const QString id = open_page(workspace);
    velmor::ui::DocumentSession* session = workspace.host().window().session_with_id(id.toLongLong());
    if (session == nullptr || !scripted.engine()) {
        state.SkipWithError("the page did not open");
        return;
    }
    QImage image = velmor::ui::qimage_from_document(session->document, true);
    image.convertTo(QImage::Format_RGBA8888);
    const velmor::ocr::ImageView view{image.constBits(), image.width(), image.height(),
                                      static_cast<int>(image.bytesPerLine()), velmor::ocr::PixelLayout::rgba8};
    const std::string language = scripted.engine()->default_language();
    for (auto _ : state) {
        const std::unique_ptr<velmor::ocr::Recognizer> recognizer = scripted.engine()->open(language);
        const velmor::ocr::Result result = recognizer->recognize(view, nullptr);
        if (result.lines.size() != kLines) {
            state.SkipWithError(("the engine found " + std::to_string(result.lines.size()) + " lines").c_str());
            break;
        }
        benchmark::DoNotOptimize(result.lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScriptedEngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
