// The floors of src/floors.txt hold in the source tree: no file includes a
// header of a higher floor, nor one of another library on its own floor, and
// every folder has a floor. The check reads includes as the build resolves
// them: beside the including file first, then from src/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout/floor_table.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::FloorLibrary;
using test::parse_floors;
using test::read_file;

// Keeps the libraries in table order, with an index from each folder to its library's position.
// The index holds positions rather than pointers, so a copied or moved table still refers to its
// own libraries.
class FloorTable {
public:
    explicit FloorTable(std::vector<FloorLibrary> libraries) : libraries_(std::move(libraries)) {
        for (std::size_t i = 0; i < libraries_.size(); ++i) {
            for (const std::string& folder : libraries_[i].folders) {
                // A folder listed twice goes to the later library without complaint here;
                // TheTableNamesEveryFolderOnceInFloorOrder is what reports the duplicate.
                owner_[folder] = i;
            }
        }
    }

    // The library a path under src/ belongs to: the one with the longest folder that holds it.
    [[nodiscard]] const FloorLibrary* library_of(const std::string& path) const {
        // Cuts the last path component each round, so the first hit is the longest listed folder.
        // With "ui/shell" in the table, "ui/shell/parts/a.h" is tried as "ui/shell/parts", then
        // found as "ui/shell". A file directly under src/ has no slash and gets nullptr, as does
        // one whose folders are all unlisted.
        std::string folder = path;
        while (true) {
            const std::size_t slash = folder.rfind('/');
            if (slash == std::string::npos) {
                return nullptr;
            }
            folder.erase(slash);
            if (const auto found = owner_.find(folder); found != owner_.end()) {
                // The pointer goes into libraries_, so it must not outlive the table. Within one
                // table each library has one address, and floor_faults relies on this to tell by
                // pointer whether two files share a library.
                return &libraries_[found->second];
            }
        }
    }

    [[nodiscard]] const std::vector<FloorLibrary>& libraries() const { return libraries_; }

private:
    std::vector<FloorLibrary> libraries_;
    std::map<std::string, std::size_t> owner_;
};

struct Include {
    std::string file;    // under src/
    // Counted from 1.
    int line = 0;
    // Normalised and with forward slashes, the form library_of needs to look it up.
    std::string target;  // under src/
};

// The quoted and angled includes of one file that name a file under src/,
// outside block comments.
std::vector<Include> includes_of(const fs::path& src, const std::string& file) {
    std::vector<Include> found;
    std::istringstream lines(read_file(src / file));
    std::string line;
    int number = 0;
    // Lives across lines, so a block comment opened on one line hides the includes on the lines
    // below it.
    bool in_comment = false;
    const fs::path here = fs::path(file).parent_path();
    while (std::getline(lines, line)) {
        ++number;
        std::string code;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (in_comment) {
                if (line.compare(i, 2, "*/") == 0) {
                    in_comment = false;
                    ++i;
                }
            } else if (line.compare(i, 2, "/*") == 0) {
                in_comment = true;
                ++i;
            } else if (line.compare(i, 2, "//") == 0) {
                break;
            } else {
                code += line[i];
            }
        }
        const std::size_t start = code.find_first_not_of(" \t");
        if (start == std::string::npos || code[start] != '#') {
            continue;
        }
        // Blanks may stand before the '#' and after it: in "  #  include" the '#' is at 2 and the
        // word at 5.
        const std::size_t word = code.find_first_not_of(" \t", start + 1);
        if (word == std::string::npos || code.compare(word, 7, "include") != 0) {
            continue;
        }
        const std::size_t open = code.find_first_of("\"<", word + 7);
        if (open == std::string::npos) {
            continue;
        }
        const std::size_t close = code.find(code[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos) {
            continue;
        }
        const std::string name = code.substr(open + 1, close - open - 1);
        std::vector<fs::path> candidates;
        // Only a quoted name is tried beside the including file, and it is tried there first; the
        // search stops at the first candidate that exists, so one include yields at most one
        // entry.
        if (code[open] == '"') {
            candidates.push_back(here / name);
        }
        candidates.push_back(name);
        for (const fs::path& candidate : candidates) {
            // Folds the dots away before the folder is looked up: "../shell/shell.h" in ui/window
            // becomes "ui/shell/shell.h". Unfolded, its path would begin with "ui/window" and
            // could be counted to the wrong library.
            const fs::path normal = candidate.lexically_normal();
            // A path that still begins with ".." leaves src/, and a name with no file there, such
            // as <QWidget> or a generated .moc, is no header of the tree. Both are passed over
            // silently.
            if (!normal.empty() && *normal.begin() != ".." && fs::is_regular_file(src / normal)) {
                found.push_back({file, number, normal.generic_string()});
                break;
            }
        }
    }
    return found;
}

// Every include that runs to a higher floor or to another library of the
// same floor, and every source file that lies on no floor, as one line each.
std::vector<std::string> floor_faults(const fs::path& src, const FloorTable& table) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
            files.push_back(fs::relative(entry.path(), src).generic_string());
        }
    }
    // Directory iteration has no fixed order; sorting makes the faults come out the same on every
    // run, which the exact comparisons in the tests below need.
    std::sort(files.begin(), files.end());
    std::vector<std::string> faults;
    for (const std::string& file : files) {
        const FloorLibrary* from = table.library_of(file);
        // Without a floor there is nothing to compare with, so the file gives this one fault and
        // its includes are not read.
        if (from == nullptr) {
            faults.push_back("src/" + file + " lies on no floor");
            continue;
        }
        for (const Include& include : includes_of(src, file)) {
            const FloorLibrary* to = table.library_of(include.target);
            // Allowed are a target in the same library and one on a lower floor. A target on no
            // floor is skipped here, because a .h or .cpp file of that kind is reported when the
            // loop reaches it.
            if (to == nullptr || to == from || to->floor < from->floor) {
                continue;
            }
            // Lower floors are already ruled out, so a target that is not above can only be
            // another library on the same floor.
            faults.push_back("src/" + file + ":" + std::to_string(include.line) + " includes " + include.target +
                             ": " + to->name + (to->floor > from->floor ? " is above " : " is beside ") +
                             from->name);
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

const fs::path kSource = fs::path(VELMOR_SOURCE_DIR) / "src";

FloorTable project_floors() { return FloorTable(test::project_floor_libraries()); }

TEST(Floors, NoFileIncludesAHeaderOfAHigherFloorOrOfAnotherLibraryOnItsOwn) {
    // The table is a temporary that lives until the end of this statement; the faults are plain
    // strings and keep no pointer into it.
    const std::vector<std::string> faults = floor_faults(kSource, project_floors());
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes break the floors of src/floors.txt:\n"
                                << joined(faults);
}

TEST(Floors, TheTableNamesEveryFolderOnceInFloorOrder) {
    const FloorTable table = project_floors();
    std::set<std::string> named;
    std::set<std::string> libraries;
    int floor = 0;
    for (const FloorLibrary& library : table.libraries()) {
        // Each library is compared with the one before it. Equal floors pass, so several libraries
        // may share a floor as long as the numbers never fall.
        EXPECT_GE(library.floor, floor) << library.name << " is listed below a higher floor";
        floor = library.floor;
        EXPECT_TRUE(libraries.insert(library.name).second) << library.name << " is listed twice";
        for (const std::string& folder : library.folders) {
            // insert reports false for a name already in the set, so a folder repeated within one
            // library fails here too.
            EXPECT_TRUE(named.insert(folder).second) << folder << " is on two floors";
            EXPECT_TRUE(fs::is_directory(kSource / folder)) << "src/" << folder << " is not a folder";
        }
    }
    // Every area, and every folder of the editor, has a floor.
    for (const fs::path& parent : {kSource, kSource / "ui"}) {
        // Only the direct children of src/ and src/ui are looked at; a deeper folder takes the
        // floor of its nearest listed parent through library_of.
        for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
            if (!entry.is_directory()) {
                continue;
            }
            const std::string folder = fs::relative(entry.path(), kSource).generic_string();
            // The ui folder needs no entry of its own, since each folder inside it is checked in
            // the second round.
            if (folder != "ui") {
                EXPECT_TRUE(named.contains(folder)) << "src/" << folder << " has no floor in src/floors.txt";
            }
        }
    }
}

// The check itself, on a small tree: each case adds one file and names the
// fault it must report (empty: none).
TEST(Floors, TheCheckReportsWhatRunsUpOrSideways) {
    // Two libraries share floor 1 to give a sideways case, and ui/menus stands on a continued
    // line, so the cases that use it also depend on parse_floors joining it to velmor_ui_window.
    const std::string table = "# floor library folders\n"
                              "0 velmor_core core\n"
                              "1 velmor_render render\n"
                              "1 velmor_filters filters\n"
                              "2 velmor_ui_kit ui/shell ui/dialogs\n"
                              "3 velmor_ui_window ui/window\n"
                              "  ui/menus\n";
    struct Case {
        const char* file;
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"ui/shell/up.cpp", "#include \"ui/window/main_window.h\"\n",
         "src/ui/shell/up.cpp:1 includes ui/window/main_window.h: velmor_ui_window is above velmor_ui_kit"},
        {"ui/dialogs/continued.cpp", "\n  #  include \"ui/menus/menu.h\"\n",
         "src/ui/dialogs/continued.cpp:2 includes ui/menus/menu.h: velmor_ui_window is above velmor_ui_kit"},
        {"core/up.h", "#include <ui/shell/shell.h>\n",
         "src/core/up.h:1 includes ui/shell/shell.h: velmor_ui_kit is above velmor_core"},
        {"render/beside.cpp", "#include \"filters/filter.h\"\n",
         "src/render/beside.cpp:1 includes filters/filter.h: velmor_filters is beside velmor_render"},
        {"ui/window/near.cpp", "#include \"../shell/shell.h\"\n#include \"main_window.h\"\n", ""},
        {"ui/menus/down.cpp", "#include \"ui/window/main_window.h\"\n#include \"core/model.h\"\n", ""},
        {"ui/shell/commented.cpp", "/* #include \"ui/window/main_window.h\"\n*/\n// #include \"ui/menus/menu.h\"\n", ""},
        {"ui/shell/generated.cpp", "#include \"generated.moc\"\n#include <QWidget>\n", ""},
        {"ui/loose/file.cpp", "", "src/ui/loose/file.cpp lies on no floor"},
    };
    const test::ScratchFolder scratch;
    const fs::path src = scratch.path() / "src";
    // The included headers must really exist, because includes_of drops a target that is no
    // regular file and the expected faults would then be missing.
    for (const char* header : {"ui/window/main_window.h", "ui/menus/menu.h", "ui/shell/shell.h", "core/model.h",
                               "filters/filter.h"}) {
        fs::create_directories((src / header).parent_path());
        // The unnamed stream closes at the end of the statement, so the contents are on disk
        // before the tree is read.
        std::ofstream(src / header) << "#pragma once\n";
    }
    const FloorTable floors(parse_floors(table));
    // The headers alone must give no fault; only then does a fault in the loop below come from the
    // file its case adds.
    EXPECT_TRUE(floor_faults(src, floors).empty()) << joined(floor_faults(src, floors));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::create_directories((src / c.file).parent_path());
        std::ofstream(src / c.file) << c.text;
        // An empty fault means an empty list, not a list holding one empty string, which would
        // never equal a faultless result.
        const std::vector<std::string> expected =
            *c.fault == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.fault};
        EXPECT_EQ(floor_faults(src, floors), expected);
        // Taken away again so that the next case sees only its own file. The emptied folder may
        // stay, as only files are checked.
        fs::remove(src / c.file);
    }
}

TEST(Floors, AMalformedTableIsRefusedWithItsLine) {
    // In order: a continued line with no library above it, a floor that is not a number, and a
    // library without folders.
    const char* const tables[] = {"  ui/shell\n", "one velmor_core core\n", "0 velmor_core\n"};
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        try {
            (void)parse_floors(table);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("line 1"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmor
