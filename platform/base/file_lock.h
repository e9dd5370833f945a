// Advisory locks on files, shared by the processes of the machine: an open file description lock
// (Linux "OFD" record lock over the whole file). It belongs to the open file, not to the process:
// two opens of one file in one process exclude each other as two processes do, and the system
// releases the lock when the file is closed or its process ends, a crash included.
//
// Across users: a lock file is made so that every user may open it read-write, whatever the umask.
// One that this user may only read (another user's, made otherwise) still shows another holder's
// lock as a conflict, and takes a lock of its own. One that exists but that this user may not open
// at all counts as another holder's, held for good: a conflict for every taker, and held. Any other
// file that cannot be opened (one missing that cannot be made: no folder, or one that this user may
// not write) gives no lock and no conflict: the taker goes on unheld.
#pragma once

#include <filesystem>

namespace qbase {

class FileLock {
public:
    enum class Kind { shared, exclusive };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `file` (created when missing, with its folder), waiting while another
    // holder's lock conflicts. An unheld lock at once when the file cannot be opened, one that this
    // user may not open included: no lock of it shows when it is let go.
    static FileLock wait(const std::filesystem::path& file, Kind kind);
    // Takes the lock without waiting: an unheld lock when another holder's lock conflicts or the
    // file exists but this user may not open it (then *conflict, when given, is set), or when the
    // file is missing and cannot be made (no conflict).
    static FileLock tryTake(const std::filesystem::path& file, Kind kind, bool* conflict = nullptr);
    // Whether some holder (another process, or another lock of this one) holds a lock on `file`,
    // asked without taking one. True too when the file exists but this user may not open it;
    // false when it does not exist (or its folder may not be searched).
    static bool isHeld(const std::filesystem::path& file);

    bool held() const { return fd_ >= 0; }
    void release();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static FileLock take(const std::filesystem::path& file, Kind kind, bool waitForIt, bool* conflict);
    int fd_ = -1;
};

}  // namespace qbase
