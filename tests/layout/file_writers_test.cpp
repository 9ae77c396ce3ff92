// Every file the programs write reaches the disk through the one atomic
// writer (src/core/process/atomic_file.cpp), which refuses devices, FIFOs and
// sockets and keeps modes and links: no other source file under src/ uses
// QSaveFile, QTemporaryFile or a C++ output stream, opens a file for writing
// with the system's open, fopen or QFile, makes a temporary file of its own,
// copies a file, or hands a path to an image or PDF writer. The check reads
// the code with comments left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout/floor_table.h"
#include "layout/source_text.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::line_of;
using test::read_file;
using test::without_comments;

// The one file that may open files for writing.
const std::set<std::string> kWriter{"core/process/atomic_file.cpp"};

// The call's argument text from the opening parenthesis at `open` to its
// matching close (or the end of the text).
std::string arguments_at(const std::string& code, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '(') {
            ++depth;
        } else if (code[i] == ')' && --depth == 0) {
            return code.substr(open + 1, i - open - 1);
        }
    }
    return code.substr(open + 1);
}

struct Rule {
    const char* what;
    const char* needle;  // text the code must hold for the pattern to be tried at all
    std::regex pattern;
    // When set, the call's arguments (after the match, which ends at its
    // opening parenthesis) must also match this for the rule to apply.
    std::optional<std::regex> arguments;
};

const std::vector<Rule>& rules() {
    static const std::regex write_mode_literal(R"re("[^"]*[wa+][^"]*")re");
    static const std::vector<Rule> list{
        {"uses QSaveFile", "QSaveFile", std::regex(R"(\bQSaveFile\b)"), std::nullopt},
        {"uses QTemporaryFile", "QTemporaryFile", std::regex(R"(\bQTemporaryFile\b)"), std::nullopt},
        {"uses a C++ output file stream", "fstream", std::regex(R"(\b(std::)?(basic_)?(o|io)?fstream\b)"),
         std::nullopt},
        {"uses a C++ output file stream", "ios", std::regex(R"(\bios(_base)?::(out|app)\b)"), std::nullopt},
        {"opens a file for writing with fopen", "open", std::regex(R"(\b(fopen|freopen|fdopen|fopen64)\s*\()"),
         write_mode_literal},
        {"opens a file for writing with open", "O_",
         std::regex(R"((^|[^\w.>])(::)?(open|open64|openat|openat2|creat)\s*\()"),
         std::regex(R"(\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b)")},
        {"makes a temporary file of its own", "mp", std::regex(R"(\b(mkstemp|mkostemp|mkstemps|mkostemps|tmpfile)\s*\()"),
         std::nullopt},
        {"copies a file by itself", "copy", std::regex(R"(\bQFile::copy\s*\(|\b(fs|filesystem)::copy(_file)?\s*\()"),
         std::nullopt},
        {"writes a TIFF file by path", "TIFFOpen", std::regex(R"(\bTIFFOpen\s*\()"), write_mode_literal},
        {"sends a program's output to a file", "setStandard", std::regex(R"(\bsetStandard(Output|Error)File\s*\()"),
         std::nullopt},
        {"hands a path to an image or PDF writer", "Q",
         std::regex(R"(\b(QImageWriter|QPdfWriter|QSvgGenerator)\s+\w+\s*[({]\s*(?!&|\)|\}))"), std::nullopt},
        {"hands a path to an image or PDF writer", "setOutputFileName", std::regex(R"(\bsetOutputFileName\s*\()"),
         std::nullopt},
    };
    return list;
}

// The names the file declares as QFile, QImage or QPixmap objects (locals,
// members, parameters, pointers and owning pointers).
std::set<std::string> declared(const std::string& code, const char* types) {
    std::set<std::string> names;
    const std::regex declaration(std::string(R"(\b(?:)") + types +
                                 R"re()\b\s*(?:>\s*)?(?:const\s*)?[*&]*\s*(\w+)\s*[;({=,)])re");
    for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b) || (std::stoi(a) == std::stoi(b) && a < b);
    });
    return lines;
}

// One line per writer the code holds, "<line>: <what>".
std::vector<std::string> writers_in(const std::string& text) {
    std::string code = without_comments(text);
    // Preprocessor lines (#include <fstream>) name headers, not writers.
    for (std::size_t start = 0; start < code.size();) {
        std::size_t end = code.find('\n', start);
        end = end == std::string::npos ? code.size() : end;
        const std::size_t first = code.find_first_not_of(" \t", start);
        if (first < end && code[first] == '#') {
            std::fill(code.begin() + static_cast<std::ptrdiff_t>(first), code.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        start = end + 1;
    }
    std::vector<std::string> found;
    const auto add = [&](std::size_t offset, const std::string& what) {
        found.push_back(std::to_string(line_of(code, offset)) + ": " + what);
    };
    for (const Rule& rule : rules()) {
        if (code.find(rule.needle) == std::string::npos) {
            continue;
        }
        for (std::sregex_iterator it(code.begin(), code.end(), rule.pattern), end; it != end; ++it) {
            const std::size_t at = static_cast<std::size_t>(it->position());
            if (rule.arguments) {
                const std::size_t open = code.find('(', at + static_cast<std::size_t>(it->length()) - 1);
                if (open == std::string::npos || !std::regex_search(arguments_at(code, open), *rule.arguments)) {
                    continue;
                }
            }
            add(at, rule.what);
        }
    }
    // A QFile (or one made on the spot) opened to write.
    if (code.find("QFile") != std::string::npos) {
        static const std::regex write_modes(R"(\b(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b)");
        const std::set<std::string> files = declared(code, "QFile|QFileDevice|unique_ptr<QFile|shared_ptr<QFile");
        static const std::regex opened(R"((\b\w+\b|QFile\s*\([^;]*?\))\s*(?:\.|->)\s*open\s*\()");
        for (std::sregex_iterator it(code.begin(), code.end(), opened), end; it != end; ++it) {
            const std::string receiver = (*it)[1].str();
            if (!files.contains(receiver) && !receiver.starts_with("QFile")) {
                continue;
            }
            const std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
            if (std::regex_search(arguments_at(code, open), write_modes)) {
                add(static_cast<std::size_t>(it->position()), "opens a QFile for writing");
            }
        }
    }
    // An image saved straight to a path.
    if (code.find("save") != std::string::npos) {
        const std::set<std::string> images = declared(code, "QImage|QPixmap");
        static const std::regex saved(R"(\b(\w+)\s*(?:\.|->)\s*save\s*\(\s*(?!&))");
        for (std::sregex_iterator it(code.begin(), code.end(), saved), end; it != end; ++it) {
            if (images.contains((*it)[1].str())) {
                add(static_cast<std::size_t>(it->position()), "saves an image straight to a path");
            }
        }
    }
    return sorted(std::move(found));
}

TEST(FileWriters, TheCheckFindsEveryKindOfWriterAndNothingElse) {
    struct Case {
        const char* code;
        const char* found;  // the lines writers_in gives, joined by '|'; empty for none
    };
    const Case cases[] = {
        {"QSaveFile file(path);", "1: uses QSaveFile"},
        {"// QSaveFile was used here\n/* QSaveFile */ int x;", ""},
        {"const char* text = \"QSaveFile\";", "1: uses QSaveFile"},
        {"QTemporaryFile scratch;", "1: uses QTemporaryFile"},
        {"std::ofstream out(path);", "1: uses a C++ output file stream"},
        {"std::ifstream in(path, std::ios::binary);", ""},
        {"out.open(p, std::ios::binary | std::ios::out);", "1: uses a C++ output file stream"},
        {"FILE* f = std::fopen(name, \"wb\");", "1: opens a file for writing with fopen"},
        {"FILE* f = std::fopen(\"/proc/self/mounts\", \"rb\");", ""},
        {"FILE* f = fopen(name, \"r+\");", "1: opens a file for writing with fopen"},
        {"int fd = ::open(path, O_WRONLY | O_CREAT, 0600);", "1: opens a file for writing with open"},
        {"int fd = ::open(path, O_RDONLY | O_CLOEXEC);", ""},
        {"int fd = openat(dir, name,\n    O_RDWR);", "1: opens a file for writing with open"},
        {"socket.open(QIODevice::ReadWrite);", ""},
        {"int fd = mkostemp(name, O_CLOEXEC);", "1: makes a temporary file of its own"},
        {"QFile::copy(a, b);", "1: copies a file by itself"},
        {"std::filesystem::copy_file(a, b);", "1: copies a file by itself"},
        {"TIFF* t = TIFFOpen(name, \"w\");", "1: writes a TIFF file by path"},
        {"TIFF* t = TIFFOpen(name, \"r\");", ""},
        {"process.setStandardOutputFile(path);", "1: sends a program's output to a file"},
        {"QImageWriter writer(path, \"png\");", "1: hands a path to an image or PDF writer"},
        {"QImageWriter writer(&buffer, \"png\");", ""},
        {"QPdfWriter writer(&output.device());", ""},
        {"QPrinter printer(QPrinter::HighResolution);\nprinter.setOutputFileName(path);",
         "2: hands a path to an image or PDF writer"},
        {"#include <fstream>\nstd::ifstream in(p);", ""},
        {"QFile file(path);\nif (!file.open(QIODevice::WriteOnly)) {}", "2: opens a QFile for writing"},
        {"QFile file(path);\nfile.open(QIODevice::ReadOnly);", ""},
        {"QBuffer buffer(&bytes);\nbuffer.open(QIODevice::WriteOnly);", ""},
        {"std::unique_ptr<QFile> log;\nlog->open(QIODevice::Append);", "2: opens a QFile for writing"},
        {"QFile(path).open(QIODevice::ReadWrite | QIODevice::Truncate);", "1: opens a QFile for writing"},
        {"void f(QFile& out) {\n  out.open(QFile::WriteOnly);\n}", "2: opens a QFile for writing"},
        {"const QPixmap picture = grab();\nreturn picture.save(path);", "2: saves an image straight to a path"},
        {"QImage image;\nimage.save(&buffer, \"PNG\");", ""},
        {"library.save(name, brush);", ""},
        {"auto s = R\"(QSaveFile)\";\nint y;", "1: uses QSaveFile"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& line : writers_in(c.code)) {
            joined += (joined.empty() ? "" : "|") + line;
        }
        EXPECT_EQ(joined, c.found) << c.code;
    }
}

TEST(FileWriters, OnlyTheAtomicWriterOpensFilesForWriting) {
    const fs::path src = fs::path(VELMOR_SOURCE_DIR) / "src";
    const std::vector<std::string> files = test::source_files(src);
    ASSERT_GT(files.size(), 100u);
    std::string faults;
    for (const std::string& file : files) {
        if (kWriter.contains(file)) {
            continue;
        }
        for (const std::string& line : writers_in(read_file(src / file))) {
            faults += "src/" + file + ":" + line + "\n";
        }
    }
    EXPECT_TRUE(faults.empty()) << "these write files without the atomic writer (core/process/atomic_file.h):\n"
                                << faults;
    // The writer itself is found by the check, so the check is not blind.
    EXPECT_FALSE(writers_in(read_file(src / *kWriter.begin())).empty());
}

}  // namespace
}  // namespace velmor
