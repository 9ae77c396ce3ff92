#include "filters/gmic/gmic_confinement_p.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

namespace velmor::gmic::detail {

#if defined(__x86_64__) || defined(__aarch64__)

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#endif

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
// For the calls whose flags sit in memory a filter cannot read: the C library
// then falls back to the older call, whose flags it can.
constexpr std::uint32_t kUnknown = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
constexpr std::uint32_t kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;

// The calls that create, remove, rename, link or change a file by its path,
// besides opening one for writing.
constexpr long kFileChanges[] = {
#if defined(__x86_64__)
    SYS_creat, SYS_mkdir, SYS_mknod, SYS_rmdir, SYS_unlink, SYS_rename, SYS_renameat, SYS_link, SYS_symlink,
    SYS_chmod, SYS_chown, SYS_lchown, SYS_utime, SYS_utimes, SYS_futimesat,
#endif
#ifdef SYS_fchmodat2
    SYS_fchmodat2,
#endif
    SYS_mkdirat, SYS_mknodat, SYS_unlinkat, SYS_renameat2, SYS_linkat, SYS_symlinkat, SYS_truncate,
    SYS_fchmodat, SYS_fchownat, SYS_utimensat, SYS_setxattr, SYS_lsetxattr, SYS_removexattr,
    SYS_lremovexattr, SYS_open_by_handle_at,
};

SyscallFilter confinement_filter() {
    SyscallFilter filter;
    // Calls of another instruction set (32-bit calls on x86-64) have other numbers.
    filter.load(offsetof(seccomp_data, arch));
    filter.unless_equal(kArchitecture, kRefuse);
    filter.load_call();
#if defined(__x86_64__)
    filter.when_at_least(0x40000000u, kRefuse);  // the x32 calls
#endif

    // No program, no process; threads go on.
    filter.when_call(SYS_execve, kRefuse);
    filter.when_call(SYS_execveat, kRefuse);
#if defined(__x86_64__)
    filter.when_call(SYS_fork, kRefuse);
    filter.when_call(SYS_vfork, kRefuse);
#endif
    filter.when_call_flags(SYS_clone, 0, CLONE_THREAD, kAllow, kRefuse);
    filter.when_call(SYS_clone3, kUnknown);

    // Files are only read.
#if defined(__x86_64__)
    filter.when_call_flags(SYS_open, 1, kWriteFlags, kRefuse, kAllow);
#endif
    filter.when_call_flags(SYS_openat, 2, kWriteFlags, kRefuse, kAllow);
    filter.when_call(SYS_openat2, kUnknown);
    // It would hand file operations to the kernel past this filter.
    filter.when_call(SYS_io_uring_setup, kRefuse);
    // No connection: the library would reach a display server (it links an
    // X client) and, with its network turned back on, any host.
    filter.when_call(SYS_socket, kRefuse);
    for (const long call : kFileChanges) {
        filter.when_call(call, kRefuse);
    }
    filter.answer(kAllow);
    return filter;
}

}  // namespace

std::string confine_this_thread() noexcept {
    try {
        SyscallFilter filter = confinement_filter();
        sock_fprog program = filter.program();
        // Both hold for this thread and the threads it starts, never for the rest of the process.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
            return std::string("The G'MIC run could not be confined: ") + std::strerror(errno) + ".";
        }
        return {};
    } catch (const std::exception& error) {
        return std::string("The G'MIC run could not be confined: ") + error.what();
    }
}

#else

std::string confine_this_thread() noexcept {
    return "G'MIC runs can be confined only on x86-64 and ARM64 Linux.";
}

#endif

}  // namespace velmor::gmic::detail
