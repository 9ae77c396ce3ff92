// libFuzzer target for gradients: the GRD reader on the entry's file, and
// the gradient library's folder holding that file and a JSON sidecar (see
// fuzz_preset_folder.h for the input). Every GRD ends in gradients or a
// reason; what our writer makes of the gradients reads back the same; the
// library holds no entry or one, which it exports to a GRD file that reads
// back to its definition.

#include "formats/presets/grd_file.h"
#include "ui/presets/gradient_library.h"

#include "fuzz_gui_application.h"
#include "fuzz_preset_folder.h"
#include "fuzz_round_trip.h"

#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using velmor::fuzz::require;

std::span<const std::uint8_t> bytes_of(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

void check_grd_round_trip(std::span<const std::uint8_t> file) {
    std::string error;
    const std::optional<velmor::psd::GrdReadResult> read = velmor::psd::read_grd(file, error);
    require(read.has_value() == error.empty());
    if (!read) {
        return;
    }
    require(!read->gradients.empty());
    const std::vector<std::uint8_t> written = velmor::psd::write_grd(read->gradients);
    const std::optional<velmor::psd::GrdReadResult> again = velmor::psd::read_grd(written, error);
    require(again.has_value() && again->gradients.size() == read->gradients.size());
    for (std::size_t i = 0; i < read->gradients.size(); ++i) {
        require(again->gradients[i].name == read->gradients[i].name);
        require(again->gradients[i].folder == read->gradients[i].folder);
        require(again->gradients[i].gradient == read->gradients[i].gradient);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmor::fuzz::PresetEntryInput input = velmor::fuzz::split_preset_entry(data, size);
    check_grd_round_trip(bytes_of(input.file));

    const QString folder = velmor::fuzz::fresh_preset_folder("gradients");
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/entry.grd"), input.file);
    velmor::fuzz::write_preset_file(folder + QStringLiteral("/entry.json"), input.sidecar);
    const velmor::ui::GradientLibrary library(folder);
    require(library.entries().size() <= 1);
    if (library.entries().empty()) {
        return 0;
    }
    const velmor::ui::GradientLibraryEntry& entry = library.entries().front();
    const QString exported = folder + QStringLiteral("/exported.grd.out");
    QString error;
    require(library.export_grd(QStringList{entry.id}, exported, &error));
    QFile file(exported);
    require(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::string reason;
    const std::optional<velmor::psd::GrdReadResult> again = velmor::psd::read_grd(bytes_of(bytes), reason);
    require(again.has_value() && again->gradients.size() == 1);
    require(again->gradients.front().gradient.color_stops == entry.definition.color_stops);
    require(again->gradients.front().gradient.alpha_stops == entry.definition.alpha_stops);
    return 0;
}
