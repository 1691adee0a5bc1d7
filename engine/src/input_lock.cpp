// One check of an input at a time: the lock file beside the input, and the system's lock on it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "side_file_set.h"

namespace kavro {

// As the side files' temporaries are named: the same in every run over the input, so that two
// checks of one input meet at the same lock file whatever the length of its name.
std::filesystem::path lockFilePath(const std::filesystem::path& input) {
    return nameBeside(input, lockSuffix);
}

namespace files {

FileLock::FileLock(std::filesystem::path lockFile) : path_(std::move(lockFile)), state_(take()) {}

#ifdef _WIN32

namespace {

// A lock file is empty: a file with bytes in it under that name is someone's own, and is
// neither taken nor deleted.
bool someoneElsesEntry(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder || data.nFileSizeLow != 0 || data.nFileSizeHigh != 0;
}

}  // namespace

// Opened without sharing, so that every other open of it fails while it is held, and deleted
// by the system when its handle closes: at the release, or when the process ends.
FileLock::State FileLock::take() {
    if (someoneElsesEntry(path_)) return State::Unavailable;
    const HANDLE handle = CreateFileW(path_.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        handle_ = handle;
        return State::Held;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return State::Busy;
    return State::Unavailable;
}

FileLock::~FileLock() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

#else

namespace {

// Whether the descriptor still stands for the file under the name: a holder that let go has
// removed the name, and a later one may have made a new file under it.
bool stillNamed(int descriptor, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    if (fstat(descriptor, &opened) != 0 || lstat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A lock file is an empty file: anything else under that name is someone's own, and is neither
// taken nor removed.
bool isLockFile(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

}  // namespace

// flock() belongs to the open file, so that two checks in one process exclude each other as two
// processes do. Read access is enough for it, so a lock file left by a killed check of another
// user is taken as well. Never through a link, and never blocking on a FIFO of that name.
FileLock::State FileLock::take() {
    // A holder lets go between our open and our lock only so often in a row.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int descriptor =
            open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (descriptor < 0) return State::Unavailable;
        if (!isLockFile(descriptor)) {
            close(descriptor);
            return State::Unavailable;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            // A file system without locks cannot serve anyone: its lock file is of no use.
            if (!busy) unlink(path_.c_str());
            close(descriptor);
            return busy ? State::Busy : State::Unavailable;
        }
        if (stillNamed(descriptor, path_)) {
            descriptor_ = descriptor;
            return State::Held;
        }
        close(descriptor);
    }
    return State::Busy;
}

// Removed while still held, so that a check that opened it meanwhile finds it gone once it has
// the lock, and tries afresh.
FileLock::~FileLock() {
    if (descriptor_ < 0) return;
    unlink(path_.c_str());
    close(descriptor_);
}

#endif

}  // namespace files

}  // namespace kavro
