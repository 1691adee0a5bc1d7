// The check's input as the system gives it: a file, or a FIFO, pipe or device whose bytes may
// never come. Every wait for them notices a stop within a slice of time, so that a cancel ends
// a check that waits on a writer that never writes.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input_source.h"
#include "kavro/system_files.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavro {

namespace {

// How long a wait for input goes on before it looks at the stop flag again.
constexpr int waitSliceMilliseconds = 50;

bool stopRequested(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// A regular file's bytes are there: stdio reads them in as few calls as it can.
BlockRead readWhole(std::FILE* file, char* into, std::size_t size) {
    BlockRead read;
    errno = 0;
    read.got = std::fread(into, 1, size, file);
    read.failed = read.got < size && std::ferror(file) != 0;
    read.error = read.failed ? errno : 0;
    return read;
}

}  // namespace

#ifdef _WIN32

std::FILE* openInput(const std::filesystem::path& path, std::string* reason) {
    return files::openForReading(path, reason);
}

namespace {

// A pipe is read only when it holds bytes, so that no read blocks. The wait grows from a
// millisecond to a slice: a fast writer costs no latency, a stalled one little time.
BlockRead readPipe(HANDLE pipe, char* into, std::size_t size, const std::atomic<bool>* stop) {
    BlockRead read;
    DWORD pause = 1;
    while (read.got < size) {
        if (stopRequested(stop)) {
            read.stopped = true;
            return read;
        }
        DWORD available = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) {
            // The writer has gone: the end of the input. Anything else is a read error.
            read.failed = GetLastError() != ERROR_BROKEN_PIPE;
            read.error = read.failed ? EIO : 0;
            return read;
        }
        if (available == 0) {
            Sleep(pause);
            pause = std::min<DWORD>(pause * 2, waitSliceMilliseconds);
            continue;
        }
        pause = 1;
        const DWORD wanted = DWORD(std::min<std::size_t>({size - read.got, available, 1u << 30}));
        DWORD got = 0;
        if (ReadFile(pipe, into + read.got, wanted, &got, nullptr) == 0) {
            read.failed = GetLastError() != ERROR_BROKEN_PIPE;
            read.error = read.failed ? EIO : 0;
            return read;
        }
        read.got += got;
    }
    return read;
}

}  // namespace

bool waitsForBytes(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
}

BlockRead readBlock(std::FILE* file, bool waits, char* into, std::size_t size,
                    const std::atomic<bool>* stop) {
    if (waits) {
        return readPipe(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), into, size, stop);
    }
    return readWhole(file, into, size);
}

#else

// Opened without waiting: a FIFO with no writer yet would block the open itself, where no stop
// is seen. A regular file reads as it would have; anything else stays non-blocking, and
// readBlock waits for its bytes.
std::FILE* openInput(const std::filesystem::path& path, std::string* reason) {
    const auto fail = [reason](int error) -> std::FILE* {
        if (reason != nullptr) *reason = std::strerror(error);
        return nullptr;
    };
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return fail(errno);
    struct stat status {};
    int error = 0;
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        // A folder opens, but fails only at the first read.
        error = EISDIR;
    } else if (S_ISREG(status.st_mode)) {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) error = errno;
    }
    std::FILE* stream = error == 0 ? fdopen(descriptor, "rb") : nullptr;
    if (stream != nullptr) return stream;
    if (error == 0) error = errno;
    ::close(descriptor);
    return fail(error);
}

namespace {

// Waits for bytes in slices. A FIFO that no writer has opened yet polls as empty, not as ended,
// so the wait lasts until a writer writes or closes it, as a blocking read's would.
BlockRead readWaiting(int descriptor, char* into, std::size_t size, const std::atomic<bool>* stop) {
    BlockRead read;
    while (read.got < size) {
        if (stopRequested(stop)) {
            read.stopped = true;
            return read;
        }
        pollfd waiting{descriptor, POLLIN, 0};
        const int ready = poll(&waiting, 1, waitSliceMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) {
            read.failed = true;
            read.error = errno;
            return read;
        }
        const ssize_t got = ::read(descriptor, into + read.got, size - read.got);
        if (got > 0) {
            read.got += std::size_t(got);
        } else if (got == 0) {
            return read;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            read.failed = true;
            read.error = errno;
            return read;
        }
    }
    return read;
}

}  // namespace

bool waitsForBytes(std::FILE* file) {
    const int flags = fcntl(fileno(file), F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) != 0;
}

BlockRead readBlock(std::FILE* file, bool waits, char* into, std::size_t size,
                    const std::atomic<bool>* stop) {
    if (waits) return readWaiting(fileno(file), into, size, stop);
    return readWhole(file, into, size);
}

#endif

}  // namespace kavro
