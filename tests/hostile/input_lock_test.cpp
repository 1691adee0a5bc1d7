// The input's lock where the input or its folder is unusual: a FIFO whose check waits for
// bytes holds the lock until it is killed, and a folder where no lock file can be made does
// not keep a check from running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned nobodyUserId = 65534;

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void waitFor(const fs::path& path, ChildProgram& program) {
    while (program.running() && !fs::exists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A FIFO open for writing. Open for reading as well, it lets a check's open of the FIFO go on
// at once; open for writing only, it waits for a reader. Closed, it ends the check's input.
class FifoWriter {
  public:
    FifoWriter(const fs::path& path, int access) : fd_(open(path.c_str(), access | O_CLOEXEC)) {}
    ~FifoWriter() { close(); }
    bool write(const std::string& bytes) {
        return ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

TEST(InputLock, CheckOfAFifoHoldsItsLockUntilKilledAndTheNextCheckRuns) {
    ScratchDir dir;
    const fs::path fifo = dir.path() / "feed.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path lockFile = lockFilePath(fifo);
    FifoWriter writer(fifo, O_RDWR);

    // The first check waits for bytes that do not come.
    ChildProgram waiting({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    waitFor(lockFile, waiting);
    ASSERT_TRUE(waiting.running());
    const ProgramRun refused = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 3);
    EXPECT_EQ(refused.out,
              "ERROR: The input file feed.csv is being checked by another program; no side file "
              "was changed.\r\n\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n");
    waiting.kill(SIGKILL);
    EXPECT_EQ(waiting.wait().signal, SIGKILL);

    // The lock died with it: the next check takes it, reads the FIFO to its end and removes
    // the lock file that the killed one left. Its bytes come from a writer that waits for it.
    writer.close();
    ChildProgram next({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    FifoWriter feeder(fifo, O_WRONLY);
    ASSERT_TRUE(feeder.write(makeRecord() + "\r\n"));
    feeder.close();
    const ProgramRun run = next.wait();
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"feed.csv", "feed.csv.OK.txt"}));
}

// A copy of kavro-check that any user may run, wherever the build folder lies.
std::string programForAnyUser(const ScratchDir& bin) {
    const std::string copy = bin.file("kavro-check");
    fs::copy_file(KAVRO_CHECK_PROGRAM, copy);
    fs::permissions(copy, fs::perms::all, fs::perm_options::add);
    fs::permissions(bin.path(), fs::perms::all, fs::perm_options::add);
    return copy;
}

TEST(InputLock, ReadOnlyFolderStillGetsItsReport) {
    // Permission bits do not stop root from writing, so root checks as the unprivileged user.
    const bool asRoot = geteuid() == 0;
    ScratchDir bin;
    const std::string program = asRoot ? programForAnyUser(bin) : KAVRO_CHECK_PROGRAM;
    ScratchDir dir;
    writeFile(dir.file("stock.csv"), "a,b\r\n");
    fs::permissions(dir.file("stock.csv"), fs::perms::all, fs::perm_options::add);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), readOnly);
    const ProgramRun run =
        runProgram({program, "stock.csv"}, dir.path(),
                   asRoot ? std::optional<unsigned>(nobodyUserId) : std::nullopt);
    EXPECT_EQ(run.exitStatus, 3);
    // The record's error is reported, as is the side file that the folder does not take.
    EXPECT_EQ(run.out.rfind("There is an error in record 1 on line 1\r\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("stock.csv.ERROR.txt could not be written"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("being checked by another program"), std::string::npos) << run.out;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"stock.csv"});
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace kavro::testing
