#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The kernel's guard around a G'MIC run. The interpreter can start programs
// (its "exec" command, helpers it calls to read or write some formats), write
// files ("output" and its relatives) and connect to a display server or a
// host (its "display" and, network on, "input"); a pipeline may reach these
// through a formula or a text however it was quoted. Confinement makes the
// kernel refuse them on the interpreter's thread, whatever the pipeline asks.
namespace velmor::gmic::detail {

// Confines the calling thread, and every thread it starts from now on, for
// the rest of its life: starting a program, creating a process and every
// call that creates, opens for writing, renames, links, removes or changes
// the attributes of a file, and making a socket, fail with EPERM; creating
// threads and reading go on. Irreversible, so call it only on a thread made for the run. Returns an
// empty text on success, else why the thread could not be confined; the run
// must not go on then.
[[nodiscard]] std::string confine_this_thread() noexcept;

// A seccomp filter program written instruction by instruction; the answers
// are seccomp actions (SECCOMP_RET_...).
class SyscallFilter {
public:
    // Loads a 32-bit word of the call's seccomp_data.
    void load(std::size_t offset) {
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
    }
    void load_call() { load(offsetof(seccomp_data, nr)); }
    // Loads the low 32 bits of an argument of the call.
    void load_argument(std::size_t argument) {
        const std::size_t offset = offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        load(offset);
#else
        load(offset + sizeof(std::uint32_t));
#endif
    }
    void answer(std::uint32_t action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }
    // Answers `action` unless the loaded word equals `value`.
    void unless_equal(std::uint32_t value, std::uint32_t action) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0));
        answer(action);
    }
    // Answers `action` when the loaded word is `value` or more.
    void when_at_least(std::uint32_t value, std::uint32_t action) {
        add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, 0, 1));
        answer(action);
    }
    // With the call number loaded: answers `action` for that call.
    void when_call(long call, std::uint32_t action) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        answer(action);
    }
    // With the call number loaded: for that call, answers `if_set` when the
    // argument holds any bit of `mask`, else `if_clear`.
    void when_call_flags(long call, std::size_t argument, std::uint32_t mask, std::uint32_t if_set,
                         std::uint32_t if_clear) {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 4));
        load_argument(argument);
        add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
        answer(if_set);
        answer(if_clear);
    }
    void add(sock_filter instruction) { code_.push_back(instruction); }
    // Valid while the filter lives and is not changed.
    [[nodiscard]] sock_fprog program() { return sock_fprog{static_cast<unsigned short>(code_.size()), code_.data()}; }

private:
    std::vector<sock_filter> code_;
};

}  // namespace velmor::gmic::detail
