#include "mcp/process_temporary_folder.h"

#include <QFile>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/process/running_process.h"

namespace velmor {

namespace {

constexpr std::string_view kPrefix = "velmor-mcp-";
constexpr std::size_t kRandomPart = 6;

ProcessTemporaryFolder* g_current = nullptr;

// The process id in a folder name of this kind; 0 for any other name.
std::int64_t folder_owner(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix || name.size() < kPrefix.size() + 2 + kRandomPart) {
        return 0;
    }
    name.remove_prefix(kPrefix.size());
    const std::string_view random = name.substr(name.size() - kRandomPart);
    for (const char c : random) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            return 0;
        }
    }
    name.remove_suffix(kRandomPart);
    if (name.empty() || name.back() != '-') {
        return 0;
    }
    name.remove_suffix(1);
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (name.empty() || error != std::errc() || end != name.data() + name.size() || pid <= 0) {
        return 0;
    }
    return pid;
}

void remove_tree(const QString& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

}  // namespace

ProcessTemporaryFolder::ProcessTemporaryFolder(const QString& parent) {
    std::string pattern = QFile::encodeName(parent).toStdString() + "/" + std::string(kPrefix) +
                          std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    lock_handle_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_handle_ < 0 || ::flock(lock_handle_, LOCK_EX | LOCK_NB) != 0) {
        if (lock_handle_ >= 0) {
            (void)::close(lock_handle_);
            lock_handle_ = -1;
        }
        (void)::rmdir(pattern.c_str());
        return;
    }
    path_ = QFile::decodeName(pattern.c_str());
    g_current = this;
}

ProcessTemporaryFolder::~ProcessTemporaryFolder() {
    remove_now();
}

void ProcessTemporaryFolder::remove_now() noexcept {
    if (g_current == this) {
        g_current = nullptr;
    }
    if (path_.isEmpty()) {
        return;
    }
    remove_tree(path_);
    path_.clear();
    if (lock_handle_ >= 0) {
        (void)::close(lock_handle_);
        lock_handle_ = -1;
    }
}

int ProcessTemporaryFolder::remove_stale(const QString& parent) noexcept {
    const QByteArray parent_name = QFile::encodeName(parent);
    DIR* listing = ::opendir(parent_name.constData());
    if (listing == nullptr) {
        return 0;
    }
    const int parent_fd = ::dirfd(listing);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::int64_t owner = folder_owner(entry->d_name);
        if (owner == 0 || owner == ::getpid() || process_may_be_running(owner)) {
            continue;
        }
        const int fd = ::openat(parent_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            remove_tree(QFile::decodeName(parent_name + '/' + entry->d_name));
            ++removed;
        }
        (void)::close(fd);
    }
    ::closedir(listing);
    return removed;
}

ProcessTemporaryFolder* current_process_temporary_folder() noexcept { return g_current; }

}  // namespace velmor
