/*
 * Checks how a path is judged to be local or on a network file system from the text of the mount
 * table. The text is parsed into entries, the entry whose mount point contains the path most
 * closely is chosen, and the type of its file system gives the answer. A fixed sample table stands
 * in for the machine's own, so the results do not depend on where the tests run.
 */
#include "core/process/path_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor {
namespace {

// Lines as a Debian machine's /proc/self/mountinfo shows them: optional
// fields of any number before the "-", escaped blanks in mount points.
constexpr const char* kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "30 22 0:40 / /srv/nfs rw,relatime shared:20 master:3 - nfs4 fs:/export rw,vers=4.2\n"
    "31 22 0:41 / /srv/nfs3 rw,relatime - nfs fs:/old rw,vers=3\n"
    "32 22 0:42 / /mnt/team\\040share rw,relatime shared:21 - cifs //server/team rw\n"
    "33 22 0:43 / /mnt/smb3 rw - smb3 //server/x rw\n"
    "34 22 0:44 / /mnt/host rw - 9p hostshare rw,trans=virtio\n"
    "35 22 0:45 / /afs rw - afs cell rw\n"
    "36 22 0:46 / /ceph rw - ceph 10.0.0.2:/ rw\n"
    "37 22 0:47 / /gluster rw - glusterfs gl:/vol rw\n"
    "38 22 0:48 / /lustre rw - lustre 10.0.0.1@tcp:/fs rw\n"
    "39 22 0:49 / /home/u/remote rw,nosuid - fuse.sshfs u@host: rw,user_id=1000\n"
    "40 30 0:50 / /srv/nfs/local-cache rw - tmpfs tmpfs rw\n"
    "41 22 0:51 / /media/usb rw - vfat /dev/sdb1 rw\n"
    "broken line without fields\n"
    "42 22 0:52 / /no-dash rw shared:3\n";

TEST(MountTable, ReadsEveryWellFormedLineAndSkipsTheRest) {
    const std::vector<MountEntry> mounts = parse_mount_table(kMountInfo);
    // The sample has 16 lines. The one without fields and the one without a "-" separator are
    // dropped, which leaves 14 and does not stop the parsing.
    ASSERT_EQ(mounts.size(), 14U);
    EXPECT_EQ(mounts[2].mount_point, "/srv/nfs");
    EXPECT_EQ(mounts[2].file_system, "nfs4");
    EXPECT_EQ(mounts[2].source, "fs:/export");
    // The table writes a blank as the octal escape \040. It has to be decoded here, or paths with
    // real blanks would never match.
    EXPECT_EQ(mounts[4].mount_point, "/mnt/team share");
    EXPECT_TRUE(parse_mount_table("").empty());
}

TEST(MountTable, NetworkFileSystemsMakeTheirPathsRemote) {
    const std::vector<MountEntry> mounts = parse_mount_table(kMountInfo);
    // A mount point matches only at a whole path component, and it matches itself too, as
    // "/srv/nfs" shows. For "/srv/nfs/local-cache/a.png" three entries match: "/", "/srv/nfs" and
    // the tmpfs below it, and the last one makes the path local. A relative or empty path matches
    // none and counts as local.
    const struct {
        const char* path;
        bool remote;
    } cases[] = {
        {"/home/u/picture.png", false},
        {"/srv/nfs/a.png", true},
        {"/srv/nfs", true},
        {"/srv/nfs3/a.png", true},
        {"/srv/nfsother/a.png", false},  // a sibling name, not inside the mount
        {"/mnt/team share/a.png", true},
        {"/mnt/smb3/a.png", true},
        {"/mnt/host/a.png", true},
        {"/afs/cell/a.png", true},
        {"/ceph/a.png", true},
        {"/gluster/a.png", true},
        {"/lustre/a.png", true},
        {"/home/u/remote/a.png", true},
        {"/srv/nfs/local-cache/a.png", false},  // the longest mount point decides
        {"/media/usb/a.png", false},
        {"//home/x", false},  // two slashes are just a local path here
        {"relative/a.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_is_on_network_location(c.path, mounts), c.remote) << c.path;
    }
    // Without any entries nothing can be shown to be remote, so the answer is local even for a
    // path that the sample table places on NFS.
    EXPECT_FALSE(path_is_on_network_location("/srv/nfs/a.png", {}));
}

TEST(MountTable, FileSystemKinds) {
    for (const char* remote : {"nfs", "nfs3", "nfs4", "cifs", "smb3", "9p", "afs", "ceph", "glusterfs", "lustre",
                               "fuse.sshfs"}) {
        EXPECT_TRUE(is_network_file_system(remote)) << remote;
    }
    // The "fuse" prefix alone does not make a file system remote: "fuse.sshfs" counts as network,
    // while "fuse" and "fuse.gvfsd-fuse" do not.
    for (const char* local : {"ext4", "btrfs", "xfs", "tmpfs", "overlay", "fuse", "fuse.gvfsd-fuse", "vfat", ""}) {
        EXPECT_FALSE(is_network_file_system(local)) << local;
    }
}

}  // namespace
}  // namespace velmor
