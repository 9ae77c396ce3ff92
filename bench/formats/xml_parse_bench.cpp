// The XML parser on a 20 MB SVG document (groups of paths with long path
// data, styles and entities) and a 1 MiB XMP packet, beside libxml2's
// `xmllint --noout` on the same files in the same run (its time includes
// starting the program, about a millisecond).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/svg/xml_parser.h"

namespace {

// Generates two XML texts in memory, one in SVG form and one in XMP form, and times two consumers
// on them. The in-process parser reads the bytes straight from the string, while xmllint needs a
// file, so the same strings are also written to a temporary folder. The benchmark argument selects
// the text all the way through: 0 is the SVG, 1 the XMP. Texts and files are made once, on first
// use and before any timed loop, and live until the program ends. Bytes processed come from the
// string's size in both benchmarks, so their throughput figures can be compared directly.
std::string large_svg() {
    std::string text =
        "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE svg [<!ENTITY caption 'Label &amp; caption'>]>\n"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='4000' height='3000'>\n"
        "<style><![CDATA[ .a { fill: #336699; stroke: black } ]]></style>\n";
    std::string path_data;
    for (int i = 0; i < 40; ++i) {
        path_data += "L" + std::to_string(i * 7 % 4000) + "." + std::to_string(i % 10) + "," +
                     std::to_string(i * 13 % 3000) + ".25 ";
    }
    int n = 0;
    while (text.size() < 20'000'000) {
        text += "<g id='g" + std::to_string(n) + "' transform='translate(1.5 2.5)'>\n";
        for (int j = 0; j < 10; ++j, ++n) {
            text += "  <path id='p" + std::to_string(n) + "' class='a' style='stroke-width:1.5;opacity:0.8' d='M0 0 " +
                    path_data + "Z'/>\n";
        }
        text += "  <text x='10' y='20'>&caption; " + std::to_string(n) + "</text>\n</g>\n";
    }
    return text + "</svg>\n";
}

// Grows two lists in turn: plain ancestor entries up to 600,000 bytes, then nested history entries
// up to 1,048,376. The 200 bytes held back from 1 MiB leave room for the last entry's overshoot
// and the closing tags, so the result is close to 1 MiB but not exact. The counter runs on from
// the first list into the second, where it only supplies the seconds.
std::string large_xmp() {
    std::string text =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
        "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
        "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'>\n"
        "<photoshop:DocumentAncestors><rdf:Bag>\n";
    int i = 0;
    while (text.size() < 600'000) {
        text += "<rdf:li>xmp.did:0a1b2c3d-" + std::to_string(i++) + "-4e5f-8a9b-0c1d2e3f4a5b</rdf:li>\n";
    }
    text += "</rdf:Bag></photoshop:DocumentAncestors><xmpMM:History><rdf:Seq>\n";
    while (text.size() < (std::size_t{1} << 20) - 200) {
        text += "<rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action><stEvt:when>2024-03-05T10:11:" +
                std::to_string(i++ % 60) + "</stEvt:when></rdf:li>\n";
    }
    return text + "</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

const std::string& document(int which) {
    // Both strings are built on the first call, whichever is asked for, and the returned reference
    // stays valid between calls.
    static const std::string svg = large_svg();
    static const std::string xmp = large_xmp();
    return which == 0 ? svg : xmp;
}

const std::filesystem::path& file_of(int which) {
    // The process id keeps two runs at the same time from sharing, and deleting, one folder.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmor-xml-bench-" + std::to_string(::getpid()));
    static const std::filesystem::path files[2] = {folder / "large.svg", folder / "packet.xmp"};
    static const bool written = [] {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 2; ++i) {
            // The stream closes at the end of each pass, so both files are complete before xmllint
            // can open them.
            std::ofstream out(files[i], std::ios::binary);
            out << document(i);
        }
        // Registered after folder was initialised, so at exit it runs before that path is
        // destroyed.
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)written;
    return files[which];
}

void BM_ParseXml(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Only the XMP run keeps the namespace declarations.
    const velmor::svg::XmlParseOptions options{.keep_namespace_declarations = state.range(0) == 1};
    for (auto _ : state) {
        velmor::svg::XmlNode root = velmor::svg::parse_xml(bytes, options);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.SetLabel(state.range(0) == 0 ? "20 MB SVG" : "1 MiB XMP");
}
BENCHMARK(BM_ParseXml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Xmllint(benchmark::State& state) {
    const std::filesystem::path& file = file_of(static_cast<int>(state.range(0)));
    // The command goes through the shell, so the quotes hold a temporary path with spaces
    // together.
    const std::string command = "/usr/bin/xmllint --noout --huge '" + file.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("xmllint rejected the document");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(document(static_cast<int>(state.range(0))).size()));
    state.SetLabel(state.range(0) == 0 ? "20 MB SVG" : "1 MiB XMP");
}
BENCHMARK(BM_Xmllint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
