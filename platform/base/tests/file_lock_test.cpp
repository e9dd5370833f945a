// Advisory file locks: two locks of one process exclude each other as two processes' locks do,
// shared locks admit each other, and the query takes nothing. Across users: another user's lock
// file that this one may not open is held, and the machine's hold folder takes every user's files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/file_lock.h"
#include "base/machine_root.h"
#include "testing/unprivileged.h"

namespace {

using qbase::FileLock;

TEST(FileLock, LocksOfOneProcessExcludeEachOtherAndTheQueryTakesNothing) {
    const std::filesystem::path file = qbase::machineRoot() / "locks" / "board";
    EXPECT_FALSE(FileLock::isHeld(file)) << "no file yet";

    FileLock first = FileLock::tryTake(file, FileLock::Kind::exclusive);
    ASSERT_TRUE(first.held()) << "the folder and the file are made";
    EXPECT_TRUE(FileLock::isHeld(file));
    bool conflict = false;
    EXPECT_FALSE(FileLock::tryTake(file, FileLock::Kind::exclusive, &conflict).held());
    EXPECT_TRUE(conflict);
    EXPECT_FALSE(FileLock::tryTake(file, FileLock::Kind::shared).held());

    FileLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(FileLock::isHeld(file)) << "the lock moves with its holder";
    moved.release();
    EXPECT_FALSE(FileLock::isHeld(file));

    FileLock reader = FileLock::tryTake(file, FileLock::Kind::shared);
    FileLock other = FileLock::tryTake(file, FileLock::Kind::shared);
    EXPECT_TRUE(reader.held() && other.held());
    EXPECT_TRUE(FileLock::isHeld(file));
    EXPECT_FALSE(FileLock::tryTake(file, FileLock::Kind::exclusive).held());
    reader.release();
    other.release();
    EXPECT_TRUE(FileLock::wait(file, FileLock::Kind::exclusive).held());
}

TEST(FileLock, AFileThatCannotBeMadeIsNeitherHeldNorAConflict) {
    const std::filesystem::path file = qbase::machineRoot() / "plain";
    ASSERT_TRUE(FileLock::tryTake(file, FileLock::Kind::exclusive).held());
    bool conflict = true;
    EXPECT_FALSE(FileLock::tryTake(file / "below", FileLock::Kind::exclusive, &conflict).held());
    EXPECT_FALSE(conflict) << "not another holder's";
    EXPECT_FALSE(FileLock::isHeld(file / "below"));
}

// A lock file is made for every user to open read-write, whatever the umask. One that this user
// may only read (another user's, where the test can arrange it) is held and seen as any other:
// another holder's lock is a conflict, and the file can be held itself, against other takers.
TEST(FileLock, AFileThatMayOnlyBeReadIsHeldAndSeen) {
    namespace fs = std::filesystem;
    if (const std::string why = qtesting::noUnprivilegedUser(); !why.empty()) GTEST_SKIP() << why;
    const qtesting::UnprivilegedFolder folder;
    const fs::path file = folder.path() / "board";
    const mode_t umask = ::umask(077);
    FileLock holder = FileLock::tryTake(file, FileLock::Kind::exclusive);
    ::umask(umask);
    ASSERT_TRUE(holder.held());
    const fs::perms everyone = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms everyoneWrites = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    EXPECT_EQ(fs::status(file).permissions(), everyone | everyoneWrites);
    fs::permissions(file, everyone);

    const auto refusedWhileHeld = [&] {
        bool exclusive = false, shared = false;
        return FileLock::isHeld(file) && !FileLock::tryTake(file, FileLock::Kind::exclusive, &exclusive).held() &&
               !FileLock::tryTake(file, FileLock::Kind::shared, &shared).held() && exclusive && shared;
    };
    EXPECT_TRUE(qtesting::runUnprivileged(refusedWhileHeld));
    holder.release();
    EXPECT_TRUE(qtesting::runUnprivileged([&] {
        const FileLock own = FileLock::tryTake(file, FileLock::Kind::exclusive);
        bool conflict = false;
        return own.held() && FileLock::isHeld(file) &&
               !FileLock::tryTake(file, FileLock::Kind::exclusive, &conflict).held() && conflict;
    }));
    EXPECT_FALSE(FileLock::isHeld(file));
    EXPECT_TRUE(FileLock::tryTake(file, FileLock::Kind::exclusive).held()) << "what the other user held is let go";
}

// Another user's lock file that this one may not open at all is another holder's for good: held,
// a conflict for either kind, and nothing to wait for. A file that cannot be made, in a folder
// that this user may not write or not even search, is neither held nor a conflict.
TEST(FileLock, AFileThatMayNotBeOpenedIsHeldOneThatCannotBeMadeIsNot) {
    namespace fs = std::filesystem;
    if (const std::string why = qtesting::noUnprivilegedUser(); !why.empty()) GTEST_SKIP() << why;
    const qtesting::UnprivilegedFolder folder;
    const fs::path closed = folder.path() / "closed", locked = folder.path() / "locked";
    const fs::path hidden = folder.path() / "hidden";
    ASSERT_TRUE(FileLock::tryTake(closed, FileLock::Kind::exclusive).held());
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(hidden);
    fs::permissions(hidden, fs::perms::owner_all);
    ASSERT_TRUE(FileLock::tryTake(hidden / "board", FileLock::Kind::exclusive).held());

    EXPECT_TRUE(qtesting::runUnprivileged([&] {
        bool exclusive = false, shared = false;
        const bool refused = FileLock::isHeld(closed) &&
                             !FileLock::tryTake(closed, FileLock::Kind::exclusive, &exclusive).held() &&
                             !FileLock::tryTake(closed, FileLock::Kind::shared, &shared).held() && exclusive &&
                             shared && !FileLock::wait(closed, FileLock::Kind::exclusive).held();
        bool unmade = true, unseen = true;
        const bool unheld = !FileLock::tryTake(locked / "board", FileLock::Kind::exclusive, &unmade).held() &&
                            !unmade && !FileLock::isHeld(locked / "board") &&
                            !FileLock::tryTake(hidden / "board", FileLock::Kind::exclusive, &unseen).held() &&
                            !unseen && !FileLock::isHeld(hidden / "board");
        return refused && unheld;
    }));
    EXPECT_FALSE(FileLock::isHeld(closed)) << "its owner opens it and sees no lock";
}

// The machine's hold folder is made sticky and writable by every user whatever the umask, so that
// on a machine root shared by users (itself sticky and writable by all) each user makes and holds
// the hold files it needs, beside the others'. A folder of this user's with another mode is set
// right.
TEST(HoldFile, TheHoldFolderTakesEveryUsersHoldFiles) {
    namespace fs = std::filesystem;
    if (const std::string why = qtesting::noUnprivilegedUser(); !why.empty()) GTEST_SKIP() << why;
    const qtesting::UnprivilegedFolder folder;
    const fs::path ownRoot = qbase::machineRoot(), shared = folder.path() / "machine";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    qbase::setMachineRoot(shared);
    const fs::perms lockFolder = fs::perms::all | fs::perms::sticky_bit;

    const mode_t umask = ::umask(022);
    const FileLock pci = FileLock::tryTake(qbase::holdFile("DEVICE.AMBRIX0"), FileLock::Kind::exclusive);
    EXPECT_TRUE(pci.held());
    EXPECT_EQ(fs::status(shared / "holds").permissions(), lockFolder);
    EXPECT_TRUE(qtesting::runUnprivileged([] {
        const FileLock usb = FileLock::tryTake(qbase::holdFile("USB.0"), FileLock::Kind::exclusive);
        bool conflict = false;
        return usb.held() && FileLock::isHeld(qbase::holdFile("DEVICE.AMBRIX0")) &&
               !FileLock::tryTake(qbase::holdFile("DEVICE.AMBRIX0"), FileLock::Kind::exclusive, &conflict).held() &&
               conflict;
    }));
    fs::permissions(shared / "holds", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(qbase::holdFile("USB.0"), shared / "holds" / "USB.0");
    EXPECT_EQ(fs::status(shared / "holds").permissions(), lockFolder);
    ::umask(umask);
    qbase::setMachineRoot(ownRoot);
}

}  // namespace
