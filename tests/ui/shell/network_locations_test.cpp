// Network locations: the type names, the kernel's mount table text, the
// mount of a path, share paths, and the probe with an injected function.

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ui/shell/background_workers.h"
#include "ui/shell/network_locations.h"

namespace velmor::ui {
namespace {

using namespace std::chrono_literals;

// EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void. A
// file that does not open is recorded as a failure, then readAll gives an empty array and the test
// goes on with an empty table.
[[nodiscard]] QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(VELMOR_TEST_DATA_DIR "/ui/mounts/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Puts the real probe back whatever the test did.
struct ProbeRestorer {
    // An empty function selects the real probe. Done in a destructor, it also runs when an ASSERT
    // leaves the test early or an exception unwinds it, so the replaced probe does not leak into
    // the next test.
    ~ProbeRestorer() { set_network_probe_for_testing({}); }
};

// A probe that blocks until released, counting its calls.
class HeldProbe {
public:
    // The call is counted before it blocks, so a test can read the count while the probe is still
    // held. Waiting with a predicate makes the order of call and release irrelevant: once open_ is
    // true, later calls return at once.
    NetworkProbeAnswer operator()(const std::filesystem::path& /*path*/) {
        ++calls;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        return NetworkProbeAnswer::reachable;
    }
    void release() {
        {
            // The flag changes under the mutex so that a worker which has just found it false, but
            // is not asleep yet, cannot miss the notification. Workers for several paths may be
            // blocked together, hence notify_all.
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    // Atomic because worker threads raise it while the test's thread reads it.
    std::atomic<int> calls{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

TEST(NetworkFileSystemType, ListedNamesOnlyExactlyAfterTrimming) {
    // The last two names carry a space, a tab and a newline around them, so trimming at both ends
    // is needed for them to match.
    for (const char* name : {"nfs", "nfs4", "afs", "cifs", "smb3", "smbfs", "coda", "ncpfs", "afpfs", "davfs", "9p",
                             "ceph", "autofs", "glusterfs", "fuse.s3fs", "fuse.ceph", "fuse.afpfs", "fuse.sshfs",
                             "fuse.rclone", "fuse.davfs2", "fuse.smbnetfs", "fuse.glusterfs", "fuse.ceph-fuse",
                             "fuse.curlftpfs", "fuse.gvfsd-fuse", " nfs ", "\tcifs\n"}) {
        EXPECT_TRUE(is_network_file_system_type(QString::fromLatin1(name))) << name;
    }
    // The match is on the whole name and its case: "fuse.sshfs2" begins with a listed name, "fuse"
    // is just the prefix of many, and the space inside "nf s" is not removed.
    for (const char* name : {"NFS", "fuse", "fuse.sshfs2", "fuse.portal", "ext4", "", "nf s", "smb"}) {
        EXPECT_FALSE(is_network_file_system_type(QString::fromLatin1(name))) << name;
    }
}

TEST(ProcMounts, DecodesOctalEscapesAndSkipsShortLines) {
    const std::vector<MountEntry> mounts = parse_proc_mounts(fixture("proc_mounts.txt"));
    struct Expected {
        QString point;
        QString type;
        bool local;
    };
    // The entries keep the order of the table and its repeats: /mnt/photos appears first as cifs,
    // later as ext4, and both stay. In \08 the digit 8 is not octal, so the backslash remains as
    // text.
    const std::vector<Expected> expected = {
        {QStringLiteral("/sys"), QStringLiteral("sysfs"), true},
        {QStringLiteral("/"), QStringLiteral("ext4"), true},
        {QStringLiteral("/mnt/My Share"), QStringLiteral("nfs4"), false},
        {QStringLiteral("/mnt/photos"), QStringLiteral("cifs"), false},
        {QStringLiteral("/mnt/a\\08b"), QStringLiteral("ext4"), true},
        {QStringLiteral("/home/me/remote"), QStringLiteral("fuse.sshfs"), false},
        {QStringLiteral("/run/user/1000/gvfs"), QStringLiteral("fuse.gvfsd-fuse"), false},
        {QStringLiteral("/run/user/1000/doc"), QStringLiteral("fuse.portal"), true},
        {QStringLiteral("/mnt/photos"), QStringLiteral("ext4"), true},
        {QStringLiteral("/media/\u00e9t\u00e9"), QStringLiteral("vfat"), true},
    };
    // Fatal, since the loop indexes mounts by the size of expected.
    ASSERT_EQ(mounts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mounts[i].mount_point, expected[i].point) << i;
        EXPECT_EQ(mounts[i].type, expected[i].type) << i;
        EXPECT_EQ(mounts[i].local, expected[i].local) << i;
    }
}

TEST(ProcMounts, EscapesNeedThreeOctalDigitsInsideTheField) {
    // Octal 101 is 65, the letter A, while \1 and \04 run into the end of their field and stay as
    // written. Octal 777 is 511, more than a byte holds, and a single U+FFFD stands in the result.
    // In the last line the first backslash has no digits after it and stays; the second, with 134,
    // is 92, again a backslash, so two remain.
    const std::vector<MountEntry> mounts =
        parse_proc_mounts("a /x\\101\\1 t\nb /y\\777z t\nc /end\\04 t\nd /q\\\\134 t\n");
    ASSERT_EQ(mounts.size(), 4U);
    EXPECT_EQ(mounts[0].mount_point, QStringLiteral("/xA\\1"));
    EXPECT_EQ(mounts[1].mount_point, QStringLiteral("/y") + QChar(0xFFFD) + QStringLiteral("z"));
    EXPECT_EQ(mounts[2].mount_point, QStringLiteral("/end\\04"));
    EXPECT_EQ(mounts[3].mount_point, QStringLiteral("/q\\\\"));
}

// This one reads the table of the machine it runs on, so it checks just the root mount and leaves
// the other contents open.
TEST(ProcMounts, TheSystemTableHasARoot) {
    const std::vector<MountEntry> mounts = read_system_mounts();
    ASSERT_FALSE(mounts.empty());
    const MountEntry* root = mount_for_path(QStringLiteral("/"), mounts);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mount_point, QStringLiteral("/"));
}

TEST(MountForPath, TheLongestMountHoldingThePathWinsAndTheFirstOfEqualOnes) {
    // Entries 1 and 2 differ by a trailing slash, which does not make the second one longer, so
    // entry 1 wins. Entry 3 is marked local yet has a network type, and the cases expect it to
    // count as a network mount: the flag alone does not decide.
    const std::vector<MountEntry> mounts = {
        {QStringLiteral("/"), QStringLiteral("apfs"), true},
        {QStringLiteral("/Volumes/Share"), QStringLiteral("smbfs"), false},
        {QStringLiteral("/Volumes/Share/"), QStringLiteral("apfs"), true},
        {QStringLiteral("/Volumes/Cafe\u0301"), QStringLiteral("nfs"), true},
    };
    struct Case {
        QString path;
        int entry;  // -1: none
        bool network;
    };
    // A mount holds a path at whole components: /Volumes/Shared begins with the text of
    // /Volumes/Share but falls back to the root. Case matters, while the composed é of the path
    // matches the decomposed one of entry 3. An empty or relative path has no mount, not even the
    // root.
    const Case cases[] = {
        {QStringLiteral("/Volumes/Share/a/b.psd"), 1, true},
        {QStringLiteral("/Volumes/Share/"), 1, true},
        {QStringLiteral("/Volumes/Share//"), 1, true},
        {QStringLiteral("/Volumes/Shared/b.psd"), 0, false},
        {QStringLiteral("/volumes/share/a"), 0, false},
        {QStringLiteral("/Volumes/Caf\u00e9/x"), 3, true},
        {QStringLiteral(""), -1, false},
        {QStringLiteral("images/a.png"), -1, false},
    };
    for (const Case& c : cases) {
        const MountEntry* entry = mount_for_path(c.path, mounts);
        if (c.entry < 0) {
            EXPECT_EQ(entry, nullptr) << c.path.toStdString();
        } else {
            // Compared by address, because the result points into the caller's vector. The vector
            // must therefore outlive the pointer.
            EXPECT_EQ(entry, &mounts[static_cast<std::size_t>(c.entry)]) << c.path.toStdString();
        }
        EXPECT_EQ(path_is_on_network_mount(c.path, mounts), c.network) << c.path.toStdString();
    }
    EXPECT_EQ(mount_for_path(QStringLiteral("/a"), {}), nullptr);
}

TEST(NetworkLocation, SharePathsCountWithoutATable) {
    // With an empty table the path's own form decides: two leading slashes or two leading
    // backslashes make a share path, a single one does not.
    EXPECT_TRUE(path_is_on_network_location(QStringLiteral("\\\\server\\share\\a.psd"), {}));
    EXPECT_TRUE(path_is_on_network_location(QStringLiteral("//server/share/a.psd"), {}));
    EXPECT_FALSE(path_is_on_network_location(QStringLiteral("/server/share/a.psd"), {}));
    EXPECT_FALSE(path_is_on_network_location(QStringLiteral("\\server"), {}));
    const std::vector<MountEntry> mounts = parse_proc_mounts(fixture("proc_mounts.txt"));
    EXPECT_TRUE(path_is_on_network_location(QStringLiteral("/mnt/My Share/a.tif"), mounts));
    // The later local mount on the same point does not replace the first.
    EXPECT_TRUE(path_is_on_network_location(QStringLiteral("/mnt/photos/a.tif"), mounts));
    // The sshfs mount is at /home/me/remote, so its parent folder still belongs to the local root.
    EXPECT_FALSE(path_is_on_network_location(QStringLiteral("/home/me/a.tif"), mounts));
}

TEST(NetworkProbe, InjectedAnswersAndThrowsComeBack) {
    const ProbeRestorer restore;
    for (const NetworkProbeAnswer answer : {NetworkProbeAnswer::reachable, NetworkProbeAnswer::unreachable}) {
        // Both rounds probe the same path, so the second must run the new function and not hand
        // back the finished answer of the first.
        set_network_probe_for_testing([answer](const std::filesystem::path&) { return answer; });
        EXPECT_EQ(probe_network_path("/probe/answer", 5s, {}), answer);
    }
    // An exception inside the probe becomes the answer unreachable. One thrown by the cancel
    // function is treated differently and passes through to the caller, as the last test here
    // shows.
    set_network_probe_for_testing([](const std::filesystem::path&) -> NetworkProbeAnswer {
        throw std::runtime_error("probe failed");
    });
    EXPECT_EQ(probe_network_path("/probe/throws", 5s, {}), NetworkProbeAnswer::unreachable);
}

TEST(NetworkProbe, TheRealProbeCountsADefiniteErrorAsAnAnswer) {
    const ProbeRestorer restore;
    set_network_probe_for_testing({});
    EXPECT_EQ(probe_network_path("/", 5s, {}), NetworkProbeAnswer::reachable);
    // Reachable means that the file system replied in time, not that the path exists. The next
    // path, 5000 characters long, is beyond the Linux limit of 4096 and fails as well, which is
    // also a reply.
    EXPECT_EQ(probe_network_path("/no/such/velmor/path", 5s, {}), NetworkProbeAnswer::reachable);
    EXPECT_EQ(probe_network_path(std::string(5000, 'a'), 5s, {}), NetworkProbeAnswer::reachable);
}

TEST(NetworkProbe, ACancelReturnsTimedOutWithinASliceAndTheWorkerFinishesAlone) {
    const ProbeRestorer restore;
    HeldProbe held;
    set_network_probe_for_testing([&held](const std::filesystem::path& path) { return held(path); });
    // Taken before the probe starts, so that the difference afterwards is the one worker left
    // behind.
    const int workers_before = tracked_background_worker_count();
    std::atomic<bool> cancel{false};
    // The probe call blocks this thread, so the cancel has to come from another one.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(50ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // A cancel and an expired limit give the same answer. The limit of 10 s lies far above the
    // time allowed below, so a quick return can come from the cancel alone.
    const NetworkProbeAnswer answer = probe_network_path("/probe/held", 10s, [&cancel] { return cancel.load(); });
    const auto waited = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(answer, NetworkProbeAnswer::timed_out);
    // 50 ms until the cancel, then at most one slice of 25 ms, and room for a loaded machine.
    EXPECT_LT(waited, 50ms + 25ms + 300ms);
    // The worker is still blocked in held and still counted. It refers to held, a local of this
    // test, so it has to be released and waited for before the test returns.
    EXPECT_EQ(tracked_background_worker_count(), workers_before + 1);
    held.release();
    EXPECT_TRUE(wait_for_tracked_background_workers(5s));
}

TEST(NetworkProbe, OneWorkerPerPathIsInFlight) {
    const ProbeRestorer restore;
    HeldProbe held;
    set_network_probe_for_testing([&held](const std::filesystem::path& path) { return held(path); });
    // A limit of zero returns at once but still starts a worker, which the next call for the same
    // path joins instead of starting a second.
    EXPECT_EQ(probe_network_path("/probe/stuck", 0ms, {}), NetworkProbeAnswer::timed_out);
    EXPECT_EQ(probe_network_path("/probe/stuck", 30ms, {}), NetworkProbeAnswer::timed_out);
    EXPECT_EQ(held.calls.load(), 1);
    // Another path gets a worker of its own.
    EXPECT_EQ(probe_network_path("/probe/other", 0ms, {}), NetworkProbeAnswer::timed_out);
    // A caller that waits gets the running worker's answer.
    std::thread releaser([&held] {
        std::this_thread::sleep_for(30ms);
        held.release();
    });
    EXPECT_EQ(probe_network_path("/probe/stuck", 10s, {}), NetworkProbeAnswer::reachable);
    releaser.join();
    // One call for /probe/stuck, shared by three callers, and one for /probe/other.
    EXPECT_EQ(held.calls.load(), 2);
    // The path must no longer be in flight here, or the next probe would join the old worker and
    // the count would stay at 2. The held probe remains open, so that third call returns without
    // another release.
    EXPECT_TRUE(wait_for_tracked_background_workers(5s));
    // With the worker gone, the next probe of the path starts a new one.
    EXPECT_EQ(probe_network_path("/probe/stuck", 10s, {}), NetworkProbeAnswer::reachable);
    EXPECT_EQ(held.calls.load(), 3);
}

TEST(NetworkProbe, AnExceptionFromCancelReachesTheCaller) {
    const ProbeRestorer restore;
    HeldProbe held;
    set_network_probe_for_testing([&held](const std::filesystem::path& path) { return held(path); });
    // The exception leaves the call while its worker is still blocked, so the worker has to be
    // released and waited for here too.
    EXPECT_THROW((void)probe_network_path("/probe/cancel-throws", 10s,
                                          []() -> bool { throw std::runtime_error("cancel failed"); }),
                 std::runtime_error);
    held.release();
    EXPECT_TRUE(wait_for_tracked_background_workers(5s));
}

}  // namespace
}  // namespace velmor::ui
