/*
 * Keeps one helper process alive between filter runs, sending requests as text lines through a
 * pipe while the pixels travel in a shared memory block. A run takes the idle process out of a
 * mutex-guarded slot, or spawns one when the slot holds no usable match, so two threads do not
 * share a process. The caller's fill writes the block before the request goes out, and take reads
 * it before the block is emptied. After a finished or refused run the process returns to the slot;
 * a cancelled, dead or garbled one is ended and its descriptors closed.
 */
#include "ui/filters/gegl_companion.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

constexpr int kPollMs = 100;
// How long a companion whose answer stream ended may take to say why.
constexpr int kCauseWaitMs = 5000;
// The descriptor number the shared block has in the companion.
constexpr int kBlockDescriptor = 3;
// What is kept of a run's standard error; the messages show far less.
constexpr std::size_t kKeptErrorBytes = std::size_t{1} << 16;

QString companion_tr(const char* text) { return QCoreApplication::translate("GeglFilters", text); }

// Sets the caller's variable to -1, so a second call does nothing; close_all can therefore run
// again in the destructor after kill or died.
void close_descriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// A copy of `descriptor` numbered above the standard three and the block's
// own number in the child, so that the spawn's dup2 clears close-on-exec.
int moved_up(int descriptor) {
    // A negative number passes through, so start tests one result for both a failed memfd_create
    // and a failed copy. A block at 3, for example, moves to 4 or higher and leaves 3 free.
    if (descriptor < 0 || descriptor > kBlockDescriptor) {
        return descriptor;
    }
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kBlockDescriptor + 1);
    ::close(descriptor);
    return moved;
}

// Writes all of `bytes`; false when the companion's end of the pipe is
// gone. SIGPIPE is held back on this thread and taken again, so that a
// dead companion never ends a caller that did not ignore it.
bool write_all(int descriptor, const QByteArray& bytes) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    bool written = true;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        // A pipe may take only part of the bytes: when 4096 of 10000 went out, the next write
        // starts at offset 4096.
        at += n;
    }
    // A write to a broken pipe leaves SIGPIPE pending on this thread, and restoring the old mask
    // would deliver it. It is taken first, with a zero timeout so nothing waits. If the caller had
    // the signal blocked already, it stays pending, since it could be the caller's own.
    if (!written && !sigismember(&previous, SIGPIPE)) {
        const timespec none{};
        while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

// Owns one child process, the parent's three pipe ends and the memory block. pid_ stays 0 until a
// spawn succeeded, and reaped_ turns true once the child was waited for. From then on the system
// may give the number to another process, so kill and end check both before they signal.
class Companion {
public:
    Companion() = default;
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;
    ~Companion() { end(); }

    // Starts the program in its served mode; false when it cannot be started.
    bool start(const GeglCompanionLaunch& launch) {
        block_ = moved_up(::memfd_create("velmor-gegl-pixels", MFD_CLOEXEC));
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        int errors[2] = {-1, -1};
        // Pairs that were not opened still hold -1 and are skipped by the cleanup; the block stays
        // in block_ for the destructor.
        if (block_ < 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(errors, O_CLOEXEC) != 0) {
            for (int* pair : {in, out, errors}) {
                close_descriptor(pair[0]);
                close_descriptor(pair[1]);
            }
            return false;
        }
        const std::string program = launch.program.toStdString();
        std::vector<std::string> words{program};
        for (const QString& argument : launch.arguments) {
            words.push_back(argument.toStdString());
        }
        std::vector<std::string> environment;
        for (const QString& entry : launch.environment.toStringList()) {
            environment.push_back(entry.toStdString());
        }
        // argv and envp only point into `words` and `environment`, so neither may change or go
        // away before posix_spawn returns.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        // The block comes last: with 3 freed by moved_up, a pipe end can itself have that number
        // and must be duplicated before this step overwrites it.
        posix_spawn_file_actions_adddup2(&actions, block_, kBlockDescriptor);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(errors[1]);
        // Only the parent's ends remain open here. Had it kept the child's write ends, out_ and
        // errors_ would not report the end of their streams when the child dies.
        in_ = in[1];
        out_ = out[0];
        errors_ = errors[0];
        if (spawned != 0) {
            return false;
        }
        // drain_errors reads until nothing is left, which would hang on a blocking descriptor,
        // hence O_NONBLOCK on errors_.
        pid_ = pid;
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
        return true;
    }

    [[nodiscard]] long long pid() const noexcept { return pid_; }

    // Still running with its answer stream open and nothing unread on it.
    [[nodiscard]] bool usable() {
        if (pid_ <= 0 || reaped_) {
            return false;
        }
        int status = 0;
        // Anything but 0 means the child has ended or cannot be waited for.
        if (::waitpid(pid_, &status, WNOHANG) != 0) {
            reaped_ = true;
            return false;
        }
        // poll reports a hang-up even though only POLLIN is asked for, so 0 means open and silent.
        // Leftover bytes would otherwise be read as the next run's answer.
        pollfd answer{out_, POLLIN, 0};
        return ::poll(&answer, 1, 0) == 0;
    }

    // One run; the companion is no longer usable afterwards unless the
    // answer is done or a refusal.
    GeglServedAnswer run(const QByteArray& lines, std::size_t size, const std::function<void(std::uint8_t*)>& fill,
                         const std::function<void(const std::uint8_t*)>& take,
                         const std::function<bool()>& keep_going) {
        // Discards what an earlier run left on standard error, so it cannot be shown as the cause
        // of this one's failure.
        errors_text_.clear();
        drain_errors();
        errors_text_.clear();
        if (!map_block(size)) {
            return {GeglServedAnswer::Outcome::failed,
                    companion_tr("Not enough memory to share the pixels with Velmor's GEGL helper.")};
        }
        // The pixels must be in place before the request, because the companion may start on them
        // as soon as it has read the lines.
        fill(block_map_);
        QByteArray request = "shared " + QByteArray::number(kBlockDescriptor) + '\n';
        request += lines;
        request += "end\n";
        if (!write_all(in_, request)) {
            return died();
        }
        QByteArray answer;
        while (!answer.contains('\n')) {
            pollfd fds[2] = {{out_, POLLIN, 0}, {errors_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, kPollMs);
            if (ready < 0 && errno != EINTR) {
                return died();
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                drain_errors();
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t got = ::read(out_, buffer, sizeof buffer);
                if (got <= 0 && !(got < 0 && errno == EINTR)) {
                    return died();
                }
                if (got > 0) {
                    answer.append(buffer, got);
                }
            }
            // A complete answer wins over a cancellation: keep_going is asked only while the line
            // is still unfinished.
            if (!answer.contains('\n') && !keep_going()) {
                kill();
                return {GeglServedAnswer::Outcome::cancelled, {}};
            }
        }
        // "ok" and its newline are 3 bytes against a line of 2, which passes; "ok\nx" has 4 and is
        // rejected.
        const QByteArray line = answer.left(answer.indexOf('\n'));
        if (answer.size() != line.size() + 1) {
            // More than one line: the companion does not speak the served protocol.
            kill();
            return {GeglServedAnswer::Outcome::failed, companion_tr("Velmor's GEGL helper gave an answer it should not.")};
        }
        if (line == "ok") {
            // take has to run first, since release_block unmaps the memory it reads.
            take(block_map_);
            release_block();
            return {GeglServedAnswer::Outcome::done, {}};
        }
        release_block();
        if (line.startsWith("fail ")) {
            // The first word after "fail " is dropped when more text follows: "fail 7 no such
            // operation" gives "no such operation", while "fail broken" gives "broken".
            const qsizetype space = line.indexOf(' ', 5);
            return {GeglServedAnswer::Outcome::failed,
                    space > 0 ? QString::fromUtf8(line.mid(space + 1)) : QString::fromUtf8(line.mid(5))};
        }
        kill();
        return {GeglServedAnswer::Outcome::failed, companion_tr("Velmor's GEGL helper gave an answer it should not.")};
    }

    void kill() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        close_all();
    }

private:
    // The companion's answer stream ended: wait for its supervisor's line on
    // standard error and for its end, then name the cause.
    GeglServedAnswer died() {
        // 5000 / 100 gives 50 turns for each of the two loops, first for the error text and then
        // for the exit status.
        const int deadline_polls = kCauseWaitMs / kPollMs;
        for (int i = 0; i < deadline_polls && errors_ >= 0; ++i) {
            pollfd error_stream{errors_, POLLIN, 0};
            if (::poll(&error_stream, 1, kPollMs) > 0 && !drain_errors()) {
                break;
            }
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; i < deadline_polls; ++i) {
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_ || (got < 0 && errno != EINTR)) {
                ended = got == pid_;
                break;
            }
            ::usleep(kPollMs * 1000);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        reaped_ = true;
        close_all();
        const QString written = QString::fromUtf8(errors_text_.data(), static_cast<qsizetype>(errors_text_.size()));
        const bool signalled = WIFSIGNALED(status);
        QString cause = gegl_companion_end_cause(written.trimmed(), signalled,
                                                 signalled ? WTERMSIG(status) : WEXITSTATUS(status), 800);
        if (cause.isEmpty()) {
            cause = companion_tr("Velmor's GEGL helper ended before it answered.");
        }
        return {GeglServedAnswer::Outcome::failed, cause};
    }

    // Reads what standard error holds now; false once it has ended.
    bool drain_errors() {
        char buffer[65536];
        while (errors_ >= 0) {
            const ssize_t got = ::read(errors_, buffer, sizeof buffer);
            if (got > 0) {
                // Reading goes on after the limit so that the companion does not block on a full
                // pipe, but the surplus is dropped: with 60000 bytes kept and 10000 read, 5536 are
                // appended.
                const std::size_t room = kKeptErrorBytes - std::min(kKeptErrorBytes, errors_text_.size());
                errors_text_.append(buffer, std::min(static_cast<std::size_t>(got), room));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return false;
    }

    bool map_block(std::size_t size) {
        release_block();
        if (::ftruncate(block_, static_cast<off_t>(size)) != 0) {
            return false;
        }
        // A size of 0 fails here, as mmap refuses an empty mapping; run then reports a failure
        // without having sent anything.
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block_, 0);
        if (mapped == MAP_FAILED) {
            (void)::ftruncate(block_, 0);
            return false;
        }
        block_map_ = static_cast<std::uint8_t*>(mapped);
        block_size_ = size;
        return true;
    }

    // The block's memory goes back to the system between runs.
    void release_block() {
        if (block_map_ != nullptr) {
            ::munmap(block_map_, block_size_);
            block_map_ = nullptr;
            block_size_ = 0;
        }
        if (block_ >= 0) {
            (void)::ftruncate(block_, 0);
        }
    }

    void reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

    void close_all() {
        release_block();
        close_descriptor(in_);
        close_descriptor(out_);
        close_descriptor(errors_);
        close_descriptor(block_);
    }

    // A companion ended while idle: its supervisor forwards the signal and
    // removes the run's folder before it ends.
    void end() {
        // Closing the input gives the child an end of file besides the signal. reap then waits
        // without a time limit, so destroying a companion can block.
        if (pid_ > 0 && !reaped_) {
            close_descriptor(in_);
            ::kill(pid_, SIGTERM);
            reap();
        }
        close_all();
    }

    pid_t pid_ = 0;
    bool reaped_ = false;
    int in_ = -1;
    int out_ = -1;
    int errors_ = -1;
    int block_ = -1;
    std::uint8_t* block_map_ = nullptr;
    std::size_t block_size_ = 0;
    std::string errors_text_;
};

// The environment is part of the key, so a changed variable leads to a companion of its own.
QString launch_key(const GeglCompanionLaunch& launch) {
    return launch.program + QLatin1Char('\n') + launch.arguments.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           launch.environment.toStringList().join(QLatin1Char('\n'));
}

// The idle companion kept for the session.
struct Kept {
    std::mutex mutex;
    QString key;
    std::unique_ptr<Companion> companion;
};

Kept& kept() {
    static Kept instance;
    return instance;
}

std::unique_ptr<Companion> take_kept(const QString& key) {
    // The companion is moved out under the lock, but tested and possibly ended after it, because
    // ending one waits for a process and would hold up other threads.
    std::unique_ptr<Companion> found;
    {
        Kept& slot = kept();
        const std::lock_guard lock(slot.mutex);
        if (slot.key == key) {
            found = std::move(slot.companion);
        }
    }
    if (found != nullptr && !found->usable()) {
        found.reset();
    }
    return found;
}

void keep(const QString& key, std::unique_ptr<Companion> companion) {
    // Declared outside the locked scope, so whichever companion loses its place is ended only
    // after the mutex is free.
    std::unique_ptr<Companion> replaced;
    {
        Kept& slot = kept();
        const std::lock_guard lock(slot.mutex);
        if (slot.companion != nullptr && slot.key == key) {
            replaced = std::move(companion);  // another run's companion is kept already
        } else {
            replaced = std::move(slot.companion);
            slot.key = key;
            slot.companion = std::move(companion);
        }
    }
}

}  // namespace

GeglServedAnswer run_served_request(const GeglCompanionLaunch& launch, const QByteArray& lines, std::size_t size,
                                    const std::function<void(std::uint8_t*)>& fill,
                                    const std::function<void(const std::uint8_t*)>& take,
                                    const std::function<bool()>& keep_going) {
    const QString key = launch_key(launch);
    std::unique_ptr<Companion> companion = take_kept(key);
    if (companion == nullptr) {
        companion = std::make_unique<Companion>();
        if (!companion->start(launch)) {
            return {GeglServedAnswer::Outcome::not_started, {}};
        }
    }
    GeglServedAnswer answer = companion->run(lines, size, fill, take, keep_going);
    // A failure leaves the companion usable when it merely refused the request or the block could
    // not be mapped. In the other cases, and when a callback throws, the unique_ptr ends it on the
    // way out.
    if (answer.outcome == GeglServedAnswer::Outcome::done ||
        (answer.outcome == GeglServedAnswer::Outcome::failed && companion->usable())) {
        keep(key, std::move(companion));
    }
    return answer;
}

long long served_gegl_companion_process(const GeglCompanionLaunch& launch) {
    // While a run has the companion the slot is empty, so the answer is 0 then too.
    Kept& slot = kept();
    const std::lock_guard lock(slot.mutex);
    return slot.companion != nullptr && slot.key == launch_key(launch) ? slot.companion->pid() : 0;
}

QString gegl_companion_end_cause(const QString& written, bool signalled, int number, int limit) {
    if (!written.isEmpty()) {
        return written.left(limit);
    }
    if (signalled) {
        // Signal 9 yields "KILL" and so the text "signal 9 (SIGKILL)"; a number without an
        // abbreviation gets the shorter sentence.
        const char* abbreviation = number > 0 ? ::sigabbrev_np(number) : nullptr;
        return abbreviation != nullptr
                   ? companion_tr("Velmor's GEGL helper was ended by signal %1 (SIG%2).")
                         .arg(QString::number(number), QString::fromLatin1(abbreviation))
                   : companion_tr("Velmor's GEGL helper was ended by signal %1.").arg(QString::number(number));
    }
    if (number != 0) {
        return companion_tr("Velmor's GEGL helper ended with exit status %1 and gave no reason.")
            .arg(QString::number(number));
    }
    return {};
}

}  // namespace velmor::ui
