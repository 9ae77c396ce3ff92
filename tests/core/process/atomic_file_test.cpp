/*
 * Checks that saving a file replaces the target in one step or leaves it as it was. The code under
 * test writes a temporary file beside the target and renames it over the target on commit. The
 * tests go through write_file_bytes_atomically for whole saves, and through AtomicFileReplacement
 * where something has to happen between creation and commit. Each test works in a fresh folder of
 * its own, and listing that folder afterwards shows whether a temporary file was left behind.
 */
#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so the folder is taken
        // from the string only after the call.
        std::string pattern = (fs::temp_directory_path() / "velmor-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The view does not own the text. A string made in the argument lives until the end of the
    // full expression, which covers the call it is passed to but no later use.
    static std::span<const std::byte> bytes_of(const std::string& text) {
        return std::as_bytes(std::span(text.data(), text.size()));
    }
    // A file that cannot be opened reads as empty text, so a missing file and an empty one look
    // the same here.
    static std::string read_text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_text(const fs::path& path, const std::string& text) {
        // The stream is a temporary object, so it is flushed and closed at the end of the
        // statement and the next line can rely on the content.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Only the top level is listed, links and folders included. Directory order is unspecified, so
    // the names are sorted before they are compared.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, WritesNewAndReplacesExistingTargets) {
    const fs::path target = folder / "picture.psd";
    write_file_bytes_atomically(target, bytes_of("first"), "create", "write");
    EXPECT_EQ(read_text(target), "first");
    write_file_bytes_atomically(target, bytes_of("second, longer"), "create", "write");
    EXPECT_EQ(read_text(target), "second, longer");
    // Empty content is a valid save: the target is cut to zero bytes, neither removed nor left
    // with the older text.
    write_file_bytes_atomically(target, {}, "create", "write");
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(entries(), std::vector<std::string>{"picture.psd"});
}

TEST_F(AtomicFileTest, TemporaryNameSitsBesideTheTarget) {
    AtomicFileReplacement replacement(folder / "picture.psd");
    ASSERT_TRUE(replacement.created());
    // Without the second argument no handle is kept open, and the owner is expected to write by
    // path.
    EXPECT_EQ(replacement.handle(), -1);
    // A rename is atomic only within one file system, so the temporary file has to be in the
    // target's own folder.
    EXPECT_EQ(replacement.temporary_path().parent_path(), folder);
    const std::regex shape("^picture\\.psd\\." + std::to_string(getpid()) + "-0-[0-9a-f]{16}\\.velmor-tmp$");
    const std::string name = replacement.temporary_path().filename().string();
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
    EXPECT_TRUE(fs::is_regular_file(replacement.temporary_path()));
}

TEST_F(AtomicFileTest, ManyObjectsOnOneTargetNeverShareATemporaryFile) {
    // All 64 are alive at once in one process, so the process id cannot tell them apart. Creating
    // a later one must not clear away the earlier ones either. Clearing the list destroys them
    // uncommitted, and each takes its file with it.
    std::vector<std::unique_ptr<AtomicFileReplacement>> open;
    for (int i = 0; i < 64; ++i) {
        open.push_back(std::make_unique<AtomicFileReplacement>(folder / "same.png"));
        ASSERT_TRUE(open.back()->created());
    }
    EXPECT_EQ(entries().size(), 64u);
    open.clear();
    EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileTest, CreationFailuresThrowTheCreateMessageAndLeaveNothing) {
    const fs::path missing_folder = folder / "missing" / "file.png";
    try {
        write_file_bytes_atomically(missing_folder, bytes_of("x"), "Could not open PNG file for writing",
                                    "Could not write PNG file");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not open PNG file for writing");
    }
    // A missing parent folder is an error and is not created on the way.
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // A name the file system cannot hold, and a path the system would cut at its NUL.
    const struct {
        fs::path target;
        std::errc reason;
    } refused[] = {
        {folder / std::string(256, 'n'), std::errc::filename_too_long},
        {folder / std::string("x\0.png", 6), std::errc::invalid_argument},
        {folder, std::errc::is_a_directory},
    };
    for (const auto& c : refused) {
        try {
            write_file_bytes_atomically(c.target, bytes_of("x"), "create", "write");
            ADD_FAILURE() << "expected a failure";
        } catch (const FileReplacementError& error) {
            // The text is the caller's message unchanged; the system's cause travels separately in
            // reason().
            EXPECT_STREQ(error.what(), "create");
            EXPECT_EQ(error.reason(), c.reason) << error.reason().message();
        }
    }
    EXPECT_TRUE(entries().empty());
}

// The temporary name is cut to the name limit and still tells its writer.
TEST_F(AtomicFileTest, LongTargetNamesGetShortenedTemporaryNames) {
    const std::string pid = std::to_string(getpid());
    // The fixed part is 1 for the dot, 3 for "-0-", 16 digits and 11 for the ending. With a
    // five-digit process id the tail is 36 bytes, which leaves 219 for the target's name.
    const std::size_t tail = pid.size() + 31;  // ".<pid>-0-<16 hex>.velmor-tmp"
    const std::size_t room = 255 - tail;
    for (const std::size_t length : {100u, 234u, 255u}) {
        std::string name(length - 4, 'l');
        if (room < name.size()) {
            // The character takes the bytes at room − 1 and room, so a plain cut at room would
            // leave half of it. The stem must then end one byte earlier, at 218 for a five-digit
            // process id.
            name.replace(room - 1, 2, "\xc3\xa9");  // a two-byte character across the cut
        }
        name += ".psd";
        const fs::path target = folder / name;
        AtomicFileReplacement replacement(target, true);
        ASSERT_TRUE(replacement.created()) << length << ": " << replacement.error().message();
        const std::string temporary = replacement.temporary_path().filename().string();
        EXPECT_LE(temporary.size(), 255u);
        const std::regex shape(".*\\." + pid + "-0-[0-9a-f]{16}\\.velmor-tmp$");
        EXPECT_TRUE(std::regex_match(temporary, shape)) << temporary;
        const std::string stem = temporary.substr(0, temporary.size() - tail);
        // The name of 100 bytes fits whole, ending included. The other two are cut and lose their
        // ending.
        EXPECT_EQ(stem, length + tail <= 255 ? name : name.substr(0, room - 1)) << length;
        EXPECT_TRUE(replacement.write_through_handle(bytes_of("long")));
        replacement.commit("write");
        // Only the temporary name is shortened; the file ends up under its full name.
        EXPECT_EQ(read_text(target), "long");
        fs::remove(target);
    }
    EXPECT_TRUE(entries().empty());
}

// An existing file keeps its permission bits, a link keeps pointing at the
// file that now has the new content, and a file without write permission for
// the user (also for the superuser, when it has no write bit) is refused with
// the system's reason and stays as it was.
TEST_F(AtomicFileTest, ExistingTargetsKeepTheirModeTheirLinksAndTheirProtection) {
    // 0600 is narrower than a new file's usual mode, and 0664 has a group write bit that a umask
    // of 022 would remove. Keeping both means the mode is copied from the old file, not left to
    // file creation.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        const fs::path target = folder / "private.png";
        write_text(target, "old");
        fs::permissions(target, mode);
        write_file_bytes_atomically(target, bytes_of("new"), "create", "write");
        EXPECT_EQ(read_text(target), "new");
        EXPECT_EQ(fs::status(target).permissions(), mode);
        fs::remove(target);
    }

    fs::create_directory(folder / "real");
    write_text(folder / "real" / "drawing.psd", "old");
    // This link is relative, so it has to be resolved from the link's folder and not from the
    // working directory. The next one points at a link, which makes a chain of two.
    fs::create_symlink("real/drawing.psd", folder / "near.psd");
    fs::create_symlink(folder / "near.psd", folder / "far.psd");
    for (const char* link : {"near.psd", "far.psd"}) {
        // The content is the link's own name, so the second pass cannot succeed on what the first
        // one wrote.
        write_file_bytes_atomically(folder / link, bytes_of(link), "create", "write");
        EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
        EXPECT_EQ(read_text(folder / "real" / "drawing.psd"), link);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"far.psd", "near.psd", "real"}));

    const fs::path locked = folder / "locked.png";
    write_text(locked, "keep");
    // A rename needs write permission on the folder only, so the system would let a read-only file
    // be replaced. The refusal has to come from a check of the file itself.
    fs::permissions(locked, fs::perms(0444));
    try {
        write_file_bytes_atomically(locked, bytes_of("lost"), "Could not open PNG file for writing", "write");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const FileReplacementError& error) {
        EXPECT_STREQ(error.what(), "Could not open PNG file for writing");
        EXPECT_EQ(error.reason(), std::errc::permission_denied);
    }
    EXPECT_EQ(read_text(locked), "keep");
    EXPECT_EQ(fs::status(locked).permissions(), fs::perms(0444));
}

// A target made new gets the mode its writer asks (all may read and write by
// default) less the umask; one that exists keeps its own whatever is asked.
TEST_F(AtomicFileTest, NewTargetsTakeTheAskedModeLessTheUmask) {
    struct Case {
        std::uint32_t asked;
        mode_t umask;
        fs::perms made;
    };
    // The mode made is the asked one without the umask's bits: 0666 less 022 is 0644, and 0640
    // less 027 stays 0640, since group read is not among the bits removed.
    const Case cases[] = {
        {0666, 022, fs::perms(0644)},
        {0666, 077, fs::perms(0600)},
        {0600, 0, fs::perms(0600)},
        {0640, 027, fs::perms(0640)},
    };
    // The umask belongs to the whole process, so the old value is kept and put back after the loop
    // for the tests that follow.
    const mode_t before = ::umask(022);
    for (const Case& c : cases) {
        ::umask(c.umask);
        const fs::path target = folder / "token";
        write_file_bytes_atomically(target, bytes_of("new"), "create", "write", c.asked);
        EXPECT_EQ(fs::status(target).permissions(), c.made) << std::oct << c.asked << " " << c.umask;
        // This mode is set directly and is not subject to the umask. It differs from every mode
        // made above, so the second save shows that the asked mode is ignored for an existing
        // file.
        fs::permissions(target, fs::perms(0664));
        write_file_bytes_atomically(target, bytes_of("again"), "create", "write", c.asked);
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0664));
        fs::remove(target);
    }
    ::umask(before);
}

// What is no regular file is never replaced, neither named directly nor
// behind a link, and a link that leads nowhere creates nothing.
TEST_F(AtomicFileTest, SpecialFilesAndDanglingLinksAreRefused) {
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(folder / "pipe.png", folder / "to-pipe.png");
    // The link's folder does not exist either, which sets it apart from to-made.png further down,
    // where only the file is missing.
    fs::create_symlink("missing/nowhere.png", folder / "dangling.png");
    // A twin of the null device, made here so that a fault replaces only the twin.
    const bool device = mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (device) {
        fs::create_symlink(folder / "null", folder / "to-null.png");
    }
    std::vector<std::string> targets = {"pipe.png", "to-pipe.png", "dangling.png"};
    if (device) {
        targets.push_back("null");
        targets.push_back("to-null.png");
    }
    // Taken after all special files exist, so any difference later is something a refused save
    // added or removed.
    const std::vector<std::string> before = entries();
    for (const std::string& name : targets) {
        EXPECT_TRUE(names_no_regular_file(folder / name)) << name;
        try {
            write_file_bytes_atomically(folder / name, bytes_of("x"), "Could not open PNG file for writing", "write");
            ADD_FAILURE() << name << " was written";
        } catch (const FileReplacementError& error) {
            EXPECT_STREQ(error.what(), "Could not open PNG file for writing");
            EXPECT_EQ(error.reason(), not_a_regular_file()) << name;
            EXPECT_EQ(error.reason().message(), "Not a regular file");
        }
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(fs::status(folder / "pipe.png").type(), fs::file_type::fifo);
    if (device) {
        EXPECT_EQ(fs::status(folder / "null").type(), fs::file_type::character);
    }
    // A folder counts as no regular file here, while a name with nothing behind it does not: it
    // can still be created.
    EXPECT_TRUE(names_no_regular_file(folder));
    write_text(folder / "plain.png", "old");
    for (const char* name : {"plain.png", "absent.png"}) {
        EXPECT_FALSE(names_no_regular_file(folder / name)) << name;
    }
    // A link to a file not made yet, in a folder that exists, makes the file and stays a link.
    fs::create_directory(folder / "real");
    fs::create_symlink("real/made.png", folder / "to-made.png");
    EXPECT_FALSE(names_no_regular_file(folder / "to-made.png"));
    write_file_bytes_atomically(folder / "to-made.png", bytes_of("made"), "open", "write");
    EXPECT_TRUE(fs::is_symlink(folder / "to-made.png"));
    EXPECT_EQ(read_text(folder / "real" / "made.png"), "made");

    // A FIFO that takes the target's place while the file is written is not renamed over either.
    AtomicFileReplacement replacement(folder / "plain.png", true);
    ASSERT_TRUE(replacement.created());
    ASSERT_TRUE(replacement.write_through_handle(bytes_of("new")));
    // The target passed the check at creation, so only a second check at commit can notice the
    // swap. The reason is then also readable from error().
    fs::remove(folder / "plain.png");
    ASSERT_EQ(mkfifo((folder / "plain.png").c_str(), 0600), 0);
    EXPECT_THROW(replacement.commit("write"), FileReplacementError);
    EXPECT_EQ(replacement.error(), not_a_regular_file());
    EXPECT_EQ(fs::status(folder / "plain.png").type(), fs::file_type::fifo);
}

// Gives the id of a process that no longer exists. The child leaves through _exit so that it runs
// none of the test program's exit handlers, and waitpid is needed because an ended child that
// nobody collected still holds its id.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Temporary files of writers that are gone, of any target, go when a file of
// the folder is saved; everything else stays.
TEST_F(AtomicFileTest, SavingRemovesStaleTemporariesOfEveryTargetInTheFolder) {
    const std::string dead = std::to_string(ended_process());
    const std::string long_name = std::string(240, 'w') + ".psb";
    // Builds the shortened name a gone writer would have used for the 244-byte target: as many
    // letters as leave room for the tail, 255 bytes in all.
    const std::string cut_stale = long_name.substr(0, 255 - (dead.size() + 31)) + "." + dead +
                                  "-0-00000000000000ab.velmor-tmp";
    // The number after the process id may have more than one digit.
    const std::vector<std::string> stale = {
        "target.psd." + dead + "-0-0123456789abcdef.velmor-tmp",
        "target.psd." + dead + "-15-fedcba9876543210.velmor-tmp",
        cut_stale,
        "other.psd." + dead + "-0-0123456789abcdef.velmor-tmp",  // another target
    };
    const std::vector<std::string> kept = {
        "target.psd." + std::to_string(getpid()) + "-0-0123456789abcdef.velmor-tmp",  // this process
        "target.psd." + std::to_string(getppid()) + "-0-0123456789abcdef.velmor-tmp",  // a live process
        "." + dead + "-0-0123456789abcdef.velmor-tmp",                                  // no target name
        "target.psd." + dead + "-0-0123456789ABCDEF.velmor-tmp",                        // not our digits
        "target.psd." + dead + "-0-0123456789abcdef.velmor-tmp.txt",
        "target.psd." + dead + "-0-00000000000000cd.velmor-tmp",  // held by a writer (below)
    };
    for (const std::string& name : stale) {
        write_text(folder / name, "partial");
    }
    for (const std::string& name : kept) {
        write_text(folder / name, "partial");
    }
    // A link with a perfectly matching stale name must stay, because it is not a regular file.
    fs::create_symlink(folder / "other.psd", folder / ("target.psd." + dead + "-1-0123456789abcdef.velmor-tmp"));
    // An flock lock belongs to the open file, not to the process, so the save sees this one as
    // taken although the same process holds it. It overrules the dead process id in the name, and
    // the handle must stay open until both saves are done.
    const int held = ::open((folder / kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    write_file_bytes_atomically(folder / "target.psd", bytes_of("saved"), "create", "write");
    write_file_bytes_atomically(folder / long_name, bytes_of("saved"), "create", "write");
    close(held);

    std::vector<std::string> expected = kept;
    expected.push_back("target.psd");
    expected.push_back(long_name);
    expected.push_back("target.psd." + dead + "-1-0123456789abcdef.velmor-tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

// A cancel seen before the rename keeps the old file; after it there is nothing to cancel.
TEST_F(AtomicFileTest, ACancelledCommitKeepsTheOldFile) {
    const fs::path target = folder / "photo.jpg";
    write_text(target, "old");
    bool cancel = true;
    {
        // The check captures the flag by reference, so changing the flag later changes what the
        // same scope answers.
        ScopedCancelCheck scope([&cancel] { return cancel; });
        try {
            write_file_bytes_atomically(target, bytes_of("new"), "create", "Could not write JPEG file");
            ADD_FAILURE() << "the cancel was not seen";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Could not write JPEG file");
            // The message is the ordinary write message, so this function is the way to tell a
            // cancel from a real failure.
            EXPECT_TRUE(is_cancelled_replacement(error));
        }
        EXPECT_EQ(read_text(target), "old");
        EXPECT_EQ(entries(), std::vector<std::string>{"photo.jpg"});
        cancel = false;
        write_file_bytes_atomically(target, bytes_of("new"), "create", "write");
        EXPECT_EQ(read_text(target), "new");
    }
    // The flag is set again, but the scope has ended and the check with it, so this save goes
    // through.
    cancel = true;
    write_file_bytes_atomically(target, bytes_of("outside"), "create", "write");
    EXPECT_EQ(read_text(target), "outside");
    EXPECT_FALSE(is_cancelled_replacement(std::runtime_error("other")));
}

TEST_F(AtomicFileTest, OwnerWritesByPathThenCommits) {
    const fs::path target = folder / "out.pdf";
    write_text(target, "old");
    AtomicFileReplacement replacement(target);
    ASSERT_TRUE(replacement.created());
    // Writing without a handle is answered with false, not with an exception, and does not spoil
    // the replacement.
    EXPECT_FALSE(replacement.write_through_handle(bytes_of("x")));  // no handle kept
    EXPECT_EQ(read_text(target), "old");
    // Opening by path cuts and fills the file already there, so it is still the one the
    // replacement created.
    write_text(replacement.temporary_path(), "new content");
    replacement.commit("Could not write PDF file");
    EXPECT_EQ(read_text(target), "new content");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.pdf"});
    try {
        // A replacement can be committed once. The second try throws with its own message and does
        // not touch the target that the first one put in place.
        replacement.commit("second commit");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "second commit");
    }
    EXPECT_EQ(read_text(target), "new content");
}

TEST_F(AtomicFileTest, TamperedTemporaryFileFailsTheCommit) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them be stored as plain function
        // pointers.
        void (*tamper)(const fs::path& temporary, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const fs::path& temporary, const fs::path& elsewhere) {
             // Renaming this link over the target would turn the target into a pointer to another
             // file.
             fs::remove(temporary);
             fs::create_symlink(elsewhere, temporary);
         }},
        {"second hard link",
         [](const fs::path& temporary, const fs::path& elsewhere) {
             // A hard link cannot be made over an existing name, so the other file goes first. The
             // temporary file then has two names, and whoever uses the second could still change
             // the target after the rename.
             fs::remove(elsewhere);
             fs::create_hard_link(temporary, elsewhere);
         }},
    };
    for (const auto& c : cases) {
        const fs::path target = folder / "target.txt";
        const fs::path elsewhere = folder / "elsewhere.txt";
        write_text(target, "old");
        write_text(elsewhere, "other");
        fs::path temporary;
        {
            AtomicFileReplacement replacement(target);
            ASSERT_TRUE(replacement.created());
            temporary = replacement.temporary_path();
            c.tamper(temporary, elsewhere);
            EXPECT_THROW(replacement.commit("tampered"), std::runtime_error) << c.name;
        }
        // The status of the name itself is asked for. Following the link would find elsewhere.txt
        // and report that the temporary file still exists.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.name;
        EXPECT_EQ(read_text(target), "old") << c.name;
        fs::remove(elsewhere);
    }
}

TEST_F(AtomicFileTest, DiscardedOrAbandonedReplacementLeavesTargetAlone) {
    const fs::path target = folder / "keep.txt";
    write_text(target, "old");
    {
        AtomicFileReplacement replacement(target, true);
        ASSERT_TRUE(replacement.created());
        EXPECT_GE(replacement.handle(), 0);
        // Writing nothing counts as success.
        EXPECT_TRUE(replacement.write_through_handle({}));
        EXPECT_TRUE(replacement.write_through_handle(bytes_of("never committed")));
    }
    {
        AtomicFileReplacement replacement(target, true);
        replacement.discard();
        // Discarding again does nothing. The replacement stays finished, and a commit from there
        // on throws.
        replacement.discard();
        EXPECT_TRUE(replacement.finished());
        EXPECT_THROW(replacement.commit("after discard"), std::runtime_error);
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.txt"});
}

TEST_F(AtomicFileTest, FlushAndCloseReportsWhetherAHandleWasOpen) {
    AtomicFileReplacement closed(folder / "a.bin");
    // The result tells whether there was a handle to flush, so false here does not mean that the
    // file was lost.
    EXPECT_FALSE(closed.flush_and_close_handle());
    AtomicFileReplacement open(folder / "b.bin", true);
    EXPECT_TRUE(open.write_through_handle(bytes_of("abc")));
    EXPECT_TRUE(open.flush_and_close_handle());
    EXPECT_TRUE(open.flushed());
    EXPECT_EQ(open.handle(), -1);
    EXPECT_FALSE(open.write_through_handle(bytes_of("late")));
    // Closing the handle early ends writing but not the replacement, which can still be committed.
    open.commit("commit");
    EXPECT_EQ(read_text(folder / "b.bin"), "abc");
}

// Writes a megabyte under a 4 KiB file size limit and exits 0 when the failure
// is reported with the write message.
[[noreturn]] void write_beyond_size_limit(const fs::path& target) {
    // By default this signal ends the process. With it ignored, the write beyond the limit fails
    // with an error that the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    // Both limits are lowered for the whole process, so this function is meant to run only in the
    // child of a death test.
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(std::size_t{1} << 20, 'x');
    try {
        write_file_bytes_atomically(target, std::as_bytes(std::span(big.data(), big.size())), "create",
                                    "Could not write the file");
    } catch (const std::runtime_error& error) {
        // The exit code tells the outcomes apart: 0 for the right message, 3 for another message,
        // and 4 below when the save claimed success.
        std::exit(std::string(error.what()) == "Could not write the file" ? 0 : 3);
    }
    std::exit(4);
}

// A write that the file system refuses must be reported as failure and leave
// the old target and no temporary file.
TEST_F(AtomicFileTest, FailedWriteKeepsOldContent) {
    const fs::path target = folder / "limited.bin";
    write_text(target, "old");
    // The child works on the same folder, so the parent can examine what it left. std::exit
    // destroys no local objects, so the temporary file must already be gone when the exception
    // reaches the handler.
    EXPECT_EXIT(write_beyond_size_limit(target), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"limited.bin"});
}

}  // namespace
}  // namespace velmor
