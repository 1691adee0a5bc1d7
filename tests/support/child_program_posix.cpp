/*
 * Runs a program in a forked child on a POSIX system and captures what it did. Input comes from
 * /dev/null, standard error goes to a file in outputDir_, and standard output goes to a file there
 * unless another target is chosen. start forks and the child replaces itself by the program.
 * running, wait and the destructor reap it through wait4. The first reap stores a ProgramRun in
 * result_, and later calls return that stored result. writingSize looks through /proc for the
 * largest file the child holds open for writing in a folder. FileSizeLimit lowers this process's
 * file size limit and puts the old limit and SIGXFSZ handler back when destroyed.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace kavro::testing {

namespace fs = std::filesystem;

namespace {

// Replaces the calling process by the program; only async-signal-safe calls after a fork.
// `givenOut` is the standard output opened before, or -1 for the file at outPath.
[[noreturn]] void becomeProgram(char* const* argv, const char* workDir, int givenOut,
                                const char* outPath, const char* errPath,
                                std::optional<unsigned> userId) {
    // All three opens are checked together below. Exit status 126 marks a setup failure in the
    // child, while 127 means execv itself returned.
    const int in = open("/dev/null", O_RDONLY);
    const int out = givenOut >= 0 ? givenOut : open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
    }
    // The group is set before the user, since after setuid to an unprivileged user setgid would be
    // refused.
    if (userId && (setgid(*userId) != 0 || setuid(*userId) != 0)) _exit(126);
    if (chdir(workDir) != 0) _exit(126);
    // execv takes argv[0] as a path, with no PATH search.
    execv(argv[0], argv);
    _exit(127);
}

// The descriptor for a target other than the collected file; the child's copy is all there is
// of it after the fork. Both ends of a pipe close on exec, so the reader is gone at once.
int openTarget(StandardOutputTarget target) {
    // Collected gives -1, so becomeProgram opens the stdout file itself inside the child.
    switch (target) {
        case StandardOutputTarget::Collected:
            return -1;
        case StandardOutputTarget::FullDevice: {
            // O_CLOEXEC closes this descriptor at exec, but the dup2 copy on descriptor 1 does not
            // carry the flag, so the program keeps it as standard output.
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full < 0) throw std::runtime_error("/dev/full cannot be opened");
            return full;
        }
        case StandardOutputTarget::ClosedPipe:
            break;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    close(ends[0]);
    return ends[1];
}

}  // namespace

ChildProgram::ChildProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                           std::optional<unsigned> userId) {
    start(arguments, workDir, userId, StandardOutputTarget::Collected);
}

ChildProgram::ChildProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                           StandardOutputTarget out) {
    start(arguments, workDir, std::nullopt, out);
}

void ChildProgram::start(const std::vector<std::string>& arguments, const fs::path& workDir,
                         std::optional<unsigned> userId, StandardOutputTarget target) {
    // texts is a mutable copy whose data() gives the char* execv wants; argv ends with the nullptr
    // that execv requires.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // All strings are built before fork, so the child only makes the calls in becomeProgram.
    const std::string dir = workDir.string();
    const std::string outPath = outputDir_.file("stdout");
    const std::string errPath = outputDir_.file("stderr");
    const int out = openTarget(target);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        becomeProgram(argv.data(), dir.c_str(), out, outPath.c_str(), errPath.c_str(), userId);
    }
    // The parent drops its copy; the child's copy stays as its standard output.
    if (out >= 0) close(out);
}

ChildProgram::~ChildProgram() {
    // Only a child not yet reaped is killed and reaped, so no zombie is left behind.
    if (result_ || pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    wait();
}

bool ChildProgram::running() {
    if (result_) return false;
    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the child still runs; anything other than pid_ counts as
    // running.
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return true;
    result_ = collect(status, usage.ru_maxrss);
    return false;
}

void ChildProgram::kill(int signal) {
    if (!result_) ::kill(pid_, signal);
}

ProgramRun ChildProgram::wait() {
    if (result_) return *result_;
    int status = 0;
    rusage usage{};
    // A wait cut short by a signal (EINTR) is retried; any other failure throws.
    while (wait4(pid_, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    }
    result_ = collect(status, usage.ru_maxrss);
    return *result_;
}

// From /proc: each descriptor's flags in its fdinfo, its file's size through its link.
std::uintmax_t ChildProgram::writingSize(const fs::path& dir) const {
    std::uintmax_t largest = 0;
    const fs::path descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    std::error_code error;
    for (fs::directory_iterator fd(descriptors, error); !error && fd != fs::directory_iterator();
         fd.increment(error)) {
        const fs::path target = fs::read_symlink(fd->path(), error);
        // Only descriptors whose link target lies directly in dir count. Through the error code,
        // entries that vanish mid-scan are skipped instead of throwing.
        if (error || target.parent_path() != dir) continue;
        const std::string info =
            readFile("/proc/" + std::to_string(pid_) + "/fdinfo/" + fd->path().filename().string())
                .value_or("");
        const std::size_t flags = info.find("flags:");
        if (flags == std::string::npos) continue;
        // The fdinfo flags are octal and start after the 6 characters of "flags:". Masking with
        // O_ACCMODE leaves the access mode, so read-only descriptors are skipped.
        const long mode = std::strtol(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE;
        if (mode == O_RDONLY) continue;
        struct stat status {};
        // stat through the /proc link gives the open file's current size; with no match the result
        // is 0.
        if (stat(fd->path().c_str(), &status) == 0) {
            largest = std::max(largest, std::uintmax_t(status.st_size));
        }
    }
    return largest;
}

ProgramRun ChildProgram::collect(int status, long peakResidentKiB) {
    ProgramRun run;
    // exitStatus is set only on a normal exit and signal only on a signal death; a missing output
    // file reads as empty.
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = readFile(outputDir_.file("stdout")).value_or("");
    run.err = readFile(outputDir_.file("stderr")).value_or("");
    run.peakResidentKiB = peakResidentKiB;
    return run;
}

std::string missingFileReason() { return "No such file or directory"; }

std::string folderReason() { return "Is a directory"; }

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedLimit_ = limit.rlim_cur;
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the process. The soft
    // limit and the ignored signal carry over to forked children, and the ignored signal also
    // survives exec.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // The limits are read again, so only the soft limit is put back and the hard limit stays as it
    // stands.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace kavro::testing
