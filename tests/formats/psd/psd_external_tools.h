#pragma once

// Running the independent programs that read our files back (ImageMagick,
// psd-tools under the system Python) and a scratch folder for the files they
// read, one per test process.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace velmor::psd::testing {

struct ToolOutput {
    int status = -1;
    std::string text;
};

// Runs a command through the shell and collects its standard output.
inline ToolOutput run_tool(const std::string& command) {
    ToolOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.text.append(buffer.data(), n);
    }
    output.status = pclose(pipe);
    return output;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::string shell_quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// One folder for each test process: the tests run in parallel, and so may
// other checkouts on the same machine.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-psd-tools-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

inline const std::filesystem::path& scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

inline std::filesystem::path written(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const std::filesystem::path path = scratch() / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Writes the script into the scratch folder and runs it with the system
// Python (where python3-psd-tools lives), standard error folded in.
inline ToolOutput run_python(const std::string& name, const char* script, const std::string& arguments) {
    const std::filesystem::path path = scratch() / name;
    std::ofstream(path, std::ios::trunc) << script;
    return run_tool("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + shell_quoted(path) + " " + arguments + " 2>&1");
}

}  // namespace velmor::psd::testing
