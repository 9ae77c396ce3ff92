// The floors hold at link level too: no library of src/floors.txt needs a
// symbol that only a library of a higher floor, or another library of its own
// floor, defines. A static archive does not refuse such a reference by itself
// (the program's link resolves it when the higher library is pulled in for
// another reason), so the archives' symbol tables are compared here.

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout/floor_table.h"

namespace velmor {
namespace {

struct Archive {
    int floor = 0;
    std::string library;
    std::string path;
    std::set<std::string> defined;
    std::set<std::string> needed;
};

// The table's libraries, in order.
std::vector<Archive> table_libraries() {
    std::vector<Archive> archives;
    for (const test::FloorLibrary& library : test::project_floor_libraries()) {
        archives.push_back({library.floor, library.name, {}, {}, {}});
    }
    return archives;
}

// "library=path|..." as the build wrote it.
std::map<std::string, std::string> archive_paths() {
    std::map<std::string, std::string> paths;
    std::istringstream list(VELMOR_FLOOR_ARCHIVES);
    for (std::string item; std::getline(list, item, '|');) {
        const std::size_t equals = item.find('=');
        paths[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return paths;
}

// The external symbols an archive defines and those it needs (strong
// undefined ones; a weak reference may stay unresolved).
void read_symbols(Archive& archive) {
    const std::string command = std::string("'") + VELMOR_NM + "' -g -P '" + archive.path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr) << command;
    std::string text;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    ASSERT_EQ(pclose(pipe.release()), 0) << command << "\n" << text.substr(0, 2000);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        std::string type;
        if (!line.empty() && line.back() == ':') {
            continue;  // the member that follows
        }
        if (!(fields >> name >> type) || type.size() != 1) {
            continue;
        }
        if (type == "U") {
            archive.needed.insert(name);
        } else if (type != "w" && type != "v") {
            archive.defined.insert(name);
        }
    }
}

std::string demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? text.get() : name;
}

TEST(FloorSymbols, NoLibraryNeedsASymbolThatOnlyAHigherOrSiblingLibraryDefines) {
    std::vector<Archive> archives = table_libraries();
    const std::map<std::string, std::string> paths = archive_paths();
    ASSERT_GE(archives.size(), 5U);
    for (Archive& archive : archives) {
        const auto found = paths.find(archive.library);
        ASSERT_NE(found, paths.end()) << archive.library << " of src/floors.txt is no library of the build";
        archive.path = found->second;
        ASSERT_NO_FATAL_FAILURE(read_symbols(archive));
        EXPECT_FALSE(archive.defined.empty()) << archive.path << " defines nothing";
    }
    std::vector<std::string> faults;
    for (const Archive& archive : archives) {
        for (const std::string& symbol : archive.needed) {
            bool below = false;
            const Archive* other = nullptr;
            for (const Archive& candidate : archives) {
                if (&candidate == &archive || !candidate.defined.contains(symbol)) {
                    continue;
                }
                if (candidate.floor < archive.floor) {
                    below = true;
                } else if (other == nullptr) {
                    other = &candidate;
                }
            }
            if (other != nullptr && !below && !archive.defined.contains(symbol)) {
                faults.push_back(archive.library + " needs " + demangled(symbol) + ", defined by " + other->library);
            }
        }
    }
    std::string text;
    for (std::size_t i = 0; i < faults.size() && i < 200; ++i) {
        text += faults[i] + "\n";
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " references run up or sideways:\n" << text;
}

}  // namespace
}  // namespace velmor
