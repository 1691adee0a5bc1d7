// Progress on standard error when it is a terminal. A check is kept running for longer than a
// second by holding back its standard output, a pipe that the test reads only later, as a
// pager does; the progress line must be drawn meanwhile and cleared before the summary line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

// kavro-check with its standard output on a pipe and its standard error on a terminal or on
// another pipe; no standard input.
class HeldBackCheck {
  public:
    HeldBackCheck(std::vector<std::string> arguments, const ScratchDir& dir, bool onTerminal) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        int errRead = -1, errWrite = -1;
        if (onTerminal) {
            if (openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty failed");
            termios modes{};
            tcgetattr(errWrite, &modes);
            modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written, no CR added
            tcsetattr(errWrite, TCSANOW, &modes);
        } else {
            int err[2];
            if (pipe(err) != 0) throw std::runtime_error("pipe failed");
            errRead = err[0];
            errWrite = err[1];
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string workDir = dir.path().string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(errWrite, 2) < 0 ||
                chdir(workDir.c_str()) != 0) {
                _exit(126);
            }
            for (int fd : {in, out[0], out[1], errRead, errWrite}) close(fd);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(errWrite);
        out_ = out[0];
        err_ = errRead;
    }

    ~HeldBackCheck() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // Reads standard error until it holds `wanted`; false when it ends first or nothing comes
    // for a minute (so that a missing line fails the test instead of holding it up).
    bool readErrorUntil(const std::regex& wanted) {
        while (!std::regex_search(errText_, wanted)) {
            pollfd ready{err_, POLLIN, 0};
            if (poll(&ready, 1, 60000) != 1 || !readSome(err_, errText_)) return false;
        }
        return true;
    }

    // Reads both outputs to their ends and returns the exit status.
    int finish() {
        pollfd ends[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string* texts[2] = {&outText_, &errText_};
        while (ends[0].fd >= 0 || ends[1].fd >= 0) {
            if (poll(ends, 2, -1) < 0) throw std::runtime_error("poll failed");
            for (int i = 0; i < 2; ++i) {
                if (ends[i].fd >= 0 && ends[i].revents != 0 && !readSome(ends[i].fd, *texts[i]))
                    ends[i].fd = -1;
            }
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& out() const { return outText_; }
    const std::string& err() const { return errText_; }

  private:
    // One read, waiting for it; false at the end (a terminal whose program ended gives EIO).
    static bool readSome(int fd, std::string& text) {
        char buffer[1 << 16];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outText_, errText_;
};

// Rejected records whose report is far larger than a pipe holds, then clean ones.
std::string slowToWriteOut() {
    std::string input;
    for (int i = 0; i < 5000; ++i) input += "a,b\r\n";
    // Records of their own: the standard error holds the progress and the summary only.
    for (std::uint64_t n = 0; input.size() < (4 << 20); ++n)
        input += makeDistinctRecord(n) + "\r\n";
    return input;
}

const std::regex progressLine(R"(\rkavro-check: \d+% of \d+\.\d MB, \d+\.\d MB/s)");

TEST(TerminalProgress, DrawnWhileTheCheckRunsAndClearedBeforeTheSummary) {
    for (const char* format : {"--format=text", "--format=json"}) {
        SCOPED_TRACE(format);
        ScratchDir dir;
        writeFile(dir.file("in.csv"), slowToWriteOut());
        const ProgramRun reference =
            runProgram({KAVRO_CHECK_PROGRAM, format, "in.csv"}, dir.path());

        HeldBackCheck check({KAVRO_CHECK_PROGRAM, format, "in.csv"}, dir, true);
        EXPECT_TRUE(check.readErrorUntil(progressLine)) << check.err();
        EXPECT_EQ(check.finish(), 2);
        EXPECT_EQ(check.out(), reference.out);
        // After the last progress line: blanks over it, back to its start, the summary line.
        const std::string& err = check.err();
        const std::size_t last = err.rfind("\rkavro-check: ");
        ASSERT_NE(last, std::string::npos);
        const std::size_t clear = err.find('\r', last + 1);
        ASSERT_NE(clear, std::string::npos);
        const std::string drawn = err.substr(last + 1, clear - last - 1);
        const std::size_t blanks = err.find_first_not_of(' ', clear + 1) - clear - 1;
        EXPECT_GE(blanks, drawn.find_last_not_of(' ') + 1);
        EXPECT_EQ(err.substr(clear + 1 + blanks), "\r" + reference.err);
    }
}

TEST(TerminalProgress, NoneWhenStandardErrorIsNoTerminal) {
    ScratchDir dir;
    writeFile(dir.file("in.csv"), slowToWriteOut());
    const ProgramRun reference = runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path());
    HeldBackCheck check({KAVRO_CHECK_PROGRAM, "in.csv"}, dir, false);
    // Long enough held back for a progress line to be due.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(check.finish(), 2);
    EXPECT_EQ(check.out(), reference.out);
    EXPECT_EQ(check.err(), reference.err);
}

}  // namespace
}  // namespace kavro::testing
