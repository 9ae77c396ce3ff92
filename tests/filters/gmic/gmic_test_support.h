#pragma once

// The G'MIC texts the program carries, read from the build: the standard
// library the build writes from the linked interpreter, and the allow-list.

#include "filters/gmic/gmic_catalog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmor::test {

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline const std::string& gmic_standard_library_text() {
    static const std::string text = read_text_file(VELMOR_GMIC_STDLIB_FILE);
    return text;
}

inline const std::string& gmic_allowlist_text() {
    static const std::string text = read_text_file(VELMOR_GMIC_ALLOWLIST_FILE);
    return text;
}

// The catalog as the library loader builds it.
inline gmic::Catalog offered_gmic_catalog() {
    gmic::Catalog catalog = gmic::parse_catalog(gmic_standard_library_text());
    gmic::retain_allowed(catalog, gmic::parse_allowlist(gmic_allowlist_text()));
    gmic::remove_path_filters(catalog);
    return catalog;
}

// A listening socket on a free port of the loopback interface that closes
// every connection at once, on a thread of its own, so that no client waits
// on it, and counts them. Its port also serves as an X display: X clients
// connect to port 6000 plus the display number.
class LoopbackListener {
public:
    LoopbackListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ntohs(address.sin_port) <= 6000) {
            if (socket_ >= 0) {
                ::close(socket_);
            }
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        closer_ = std::thread([this] {
            pollfd ready{socket_, POLLIN, 0};
            while (!stop_.load()) {
                if (::poll(&ready, 1, 20) > 0) {
                    close_pending();
                }
            }
        });
    }
    ~LoopbackListener() {
        stop_.store(true);
        closer_.join();
        ::close(socket_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/velmor.png"; }
    [[nodiscard]] std::string display() const { return "127.0.0.1:" + std::to_string(port_ - 6000); }
    // The connections made so far, also those still waiting to be taken.
    [[nodiscard]] int connections() {
        close_pending();
        return connections_.load();
    }

private:
    void close_pending() {
        const std::lock_guard<std::mutex> lock(accepting_);
        for (int client; (client = ::accept(socket_, nullptr, nullptr)) >= 0;) {
            ::close(client);
            ++connections_;
        }
    }

    int socket_ = -1;
    int port_ = 0;
    std::mutex accepting_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread closer_;
};

// A working folder of its own for the scope, made the current folder.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gmic-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScopedWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace velmor::test
