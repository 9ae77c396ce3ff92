// An agent's `app.open` of a 4096 x 4096 PSD of 20 RGBA layers stored with
// RLE, written by ag-psd, in a fresh connector process (velmor-mcp on its
// hidden window): the time from the request line to its reply, after the
// handshake and a first script. Beside it ImageMagick (MagickWand, in
// process) reads the same file with every layer and hands out each layer's
// pixels. Run with
// --benchmark_enable_random_interleaving to alternate the pairs.
//
// The file is written once by node and ag-psd (/opt/velmor-test-node) into a
// scratch folder removed at exit.

#include <wand/MagickWand.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "bench_application.h"
#include "mcp_bench_workspace.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNodeModules = "/opt/velmor-test-node/node_modules";

// Twenty layers: a gradient base, then discs of gradients on transparency,
// each crossed by a band of noise, so RLE meets runs and noise alike.
constexpr const char* kWriter = R"js(const fs = require('fs');
const { writePsdBuffer } = require('ag-psd');
const side = 4096, count = 20;
function layerPixels(i) {
  const data = new Uint8ClampedArray(side * side * 4);
  let seed = 12345 + i * 7919;
  const cx = (i * 211) % side, cy = (i * 353) % side, r = 900 + (i * 97) % 700;
  for (let y = 0; y < side; ++y) {
    const noisy = y >= 400 + i * 37 && y < 1200 + i * 37;
    for (let x = 0; x < side; ++x) {
      const o = (y * side + x) * 4;
      const dx = x - cx, dy = y - cy;
      data[o] = (x * (i + 1) >> 4) & 255;
      data[o + 1] = (y * (i + 3) >> 4) & 255;
      data[o + 2] = ((x + y) >> 5) * (i + 1) & 255;
      let a = i === 0 || dx * dx + dy * dy < r * r ? 255 : 0;
      if (noisy) { seed = (seed * 1103515245 + 12345) >>> 0; data[o] = seed >>> 24; a = 255; }
      data[o + 3] = a;
    }
  }
  return { width: side, height: side, data };
}
const children = [];
for (let i = 0; i < count; ++i) {
  children.push({ name: 'Layer ' + (i + 1), left: 0, top: 0, right: side, bottom: side, imageData: layerPixels(i) });
}
const psd = { width: side, height: side, channels: 3, bitsPerChannel: 8, colorMode: 3, children,
              imageData: children[0].imageData };
fs.writeFileSync(process.argv[2], writePsdBuffer(psd, { generateThumbnail: false }));
)js";

constexpr const char* kPolicy = R"(<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
)";

struct Files {
    fs::path folder;
    std::string psd;
};

const Files& files() {
    static const Files made = [] {
        velmor::bench::offscreen_application("agent_psd_open_bench");
        Files f;
        f.folder = fs::temp_directory_path() / ("velmor-agent-psd-bench-" + std::to_string(getpid()));
        fs::create_directories(f.folder);
        // The system policy caps the pixel cache far below 20 such layers
        // and is a ceiling no call can raise: this one takes its place.
        std::ofstream(f.folder / "policy.xml") << kPolicy;
        setenv("MAGICK_CONFIGURE_PATH", f.folder.c_str(), 1);
        MagickWandGenesis();
        static fs::path scratch = f.folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        });
        const fs::path writer = f.folder / "write.js";
        std::ofstream(writer) << kWriter;
        f.psd = (f.folder / "layers20.psd").string();
        const std::string command = "NODE_PATH=" + std::string(kNodeModules) +
                                    " /usr/bin/node --max-old-space-size=4096 '" + writer.string() + "' '" +
                                    f.psd + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("ag-psd could not write the file: " + command);
        }
        return f;
    }();
    return made;
}

// The program beside this benchmark's build folder, or VELMOR_MCP_PROGRAM.
QString connector_program() {
    const QString given = qEnvironmentVariable("VELMOR_MCP_PROGRAM");
    if (!given.isEmpty()) {
        return given;
    }
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin/velmor-mcp");
}

QByteArray read_line(QProcess& process) {
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(120000)) {
        output += process.readAllStandardOutput();
    }
    return output;
}

void BM_AgentOpenLayeredPsdFreshProcess(benchmark::State& state) {
    const Files& f = files();
    const QString program = connector_program();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("velmor-mcp was not found beside the benchmarks");
        return;
    }
    const QByteArray open = velmor::bench::tool_line(
        "execute_script",
        QJsonObject{{"code", QString::fromStdString("const d = app.open(\"" + f.psd +
                                                    "\"); velmor.setResult(d.layers.length);")}}) +
        '\n';
    const QByteArray warm_up =
        velmor::bench::tool_line("execute_script", QJsonObject{{"code", "velmor.setResult(1);"}}) + '\n';
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("TMPDIR", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path());
        environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, QStringList{});
        process.write(velmor::bench::kInitialize);
        process.waitForBytesWritten(10000);
        if (!read_line(process).contains("\"result\"")) {
            state.SkipWithError("no initialize reply");
            return;
        }
        // The window the handshake left for later is made before the clock runs: start-up has its own figure.
        process.write(warm_up);
        process.waitForBytesWritten(10000);
        if (!read_line(process).contains("\"isError\":false")) {
            state.SkipWithError("no reply to the first script");
            return;
        }
        state.ResumeTiming();
        process.write(open);
        process.waitForBytesWritten(10000);
        const QByteArray reply = read_line(process);
        state.PauseTiming();
        process.closeWriteChannel();
        process.waitForFinished(60000);
        if (!reply.contains("\"isError\":false") || !reply.contains("20")) {
            state.SkipWithError(reply.left(300).constData());
            return;
        }
        state.ResumeTiming();
    }
}

void BM_MagickReadLayeredPsd(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, f.psd.c_str()) == MagickFalse) {
            state.SkipWithError("ImageMagick could not read the file");
            DestroyMagickWand(wand);
            return;
        }
        MagickResetIterator(wand);
        std::size_t images = 0;
        while (MagickNextImage(wand) != MagickFalse) {
            const size_t width = MagickGetImageWidth(wand);
            const size_t height = MagickGetImageHeight(wand);
            std::string buffer(width * height * 4, '\0');
            MagickExportImagePixels(wand, 0, 0, width, height, "RGBA", CharPixel, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            ++images;
        }
        DestroyMagickWand(wand);
        if (images < 20) {
            state.SkipWithError("ImageMagick read fewer layers than the file holds");
            return;
        }
    }
}

BENCHMARK(BM_AgentOpenLayeredPsdFreshProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MagickReadLayeredPsd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
