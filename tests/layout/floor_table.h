#pragma once

// The table of src/floors.txt as the tests read it: the same lines the build
// reads (src/ui/CMakeLists.txt, velmor_floors_of).

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test {

struct FloorLibrary {
    int floor = 0;
    std::string name;
    std::vector<std::string> folders;  // under src/
};

// The table's lines: "floor library folder..."; a line that starts with
// blanks goes on with the folders of the line above; '#' starts a comment.
inline std::vector<FloorLibrary> parse_floors(const std::string& text) {
    std::vector<FloorLibrary> libraries;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.empty()) {
            continue;
        }
        const bool continued = line.front() == ' ' || line.front() == '\t';
        if (continued) {
            if (libraries.empty()) {
                throw std::runtime_error("line " + std::to_string(number) + " goes on before any library");
            }
            libraries.back().folders.insert(libraries.back().folders.end(), words.begin(), words.end());
            continue;
        }
        if (words.size() < 3 || words[0].find_first_not_of("0123456789") != std::string::npos) {
            throw std::runtime_error("line " + std::to_string(number) + " is not \"floor library folder...\"");
        }
        libraries.push_back({std::stoi(words[0]), words[1], {words.begin() + 2, words.end()}});
    }
    return libraries;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The project's own table.
inline std::vector<FloorLibrary> project_floor_libraries() {
    return parse_floors(read_file(std::filesystem::path(VELMOR_SOURCE_DIR) / "src" / "floors.txt"));
}

}  // namespace velmor::test
