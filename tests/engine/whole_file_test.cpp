// kavro::files::WholeFile: the target is the new file or as it was, the temporary is made by
// this process alone and never followed through a link, nothing is left behind, and a failure
// is told in the words of the call that failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kavro/system_files.h"
#include "test_support.h"
#include "whole_file_seams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using files::WholeFile;
using Step = WholeFile::Step;
using Snapshot = std::map<std::string, std::string>;

// Every case runs with the temporary unnamed until it is whole (where Linux gives such files)
// and with the named temporary of other systems.
struct Mode {
    const char* name;
    bool unnamed;
};
constexpr Mode modes[] = {{"unnamed where possible", true}, {"named", false}};

// Chooses the temporary's kind for one test, and restores the default after it.
class Seams {
  public:
    explicit Seams(bool unnamed) { files::seams::setUnnamedTemporaries(unnamed); }
    ~Seams() {
        files::seams::setUnnamedTemporaries(true);
        files::seams::setTemporaryNameSource({});
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
};

bool writeWhole(const fs::path& target, const std::string& bytes) {
    WholeFile file(target);
    return file.create() && file.write(bytes) && file.commit();
}

Snapshot withEntry(Snapshot snapshot, const std::string& name, const std::string& bytes) {
    snapshot[name] = bytes;
    return snapshot;
}

std::string systemWords(int error) {
#ifdef _WIN32
    (void)error;
    return "";
#else
    return std::strerror(error);
#endif
}

TEST(WholeFile, CreatesOrReplacesTheTargetAndLeavesNothingElse) {
    for (const Mode& mode : modes) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(mode.name) + (earlier ? ", replacing" : ", creating"));
            const Seams seams(mode.unnamed);
            ScratchDir dir;
            writeFile(dir.file("other.txt"), "other");
            if (earlier) writeFile(dir.file("out.csv"), "earlier, and longer than the new one");
            const Snapshot before = folderSnapshot(dir.path());
            const std::string bytes = std::string(3 << 20, 'x') + "end";

            ASSERT_TRUE(writeWhole(dir.path() / "out.csv", bytes));
            EXPECT_TRUE(folderSnapshot(dir.path()) == withEntry(before, "out.csv", bytes));
        }
    }
}

// Another process, or an earlier version of the converter, may have put a link where the
// temporary goes: at the old fixed name, or at the very name the writer tries first. The
// writer moves on to a name of its own; what the link leads to is untouched.
TEST(WholeFile, NeverWritesThroughALinkAtATemporarysName) {
    enum class Link { Symbolic, Dangling, Hard };
    struct Case {
        const char* name;
        const char* at;
        Link link;
    };
    const Case cases[] = {
        {"a symbolic link at the old name", "out.csv.incomplete", Link::Symbolic},
        {"a hard link at the old name", "out.csv.incomplete", Link::Hard},
        {"a symbolic link at the first name tried", "out.csv.guess-1.incomplete", Link::Symbolic},
        {"a dangling one there", "out.csv.guess-1.incomplete", Link::Dangling},
        {"a hard link there", "out.csv.guess-1.incomplete", Link::Hard},
    };
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
            const Seams seams(mode.unnamed);
            const files::seams::ForeseenTemporaryNames names("guess-");
            ScratchDir dir;
            writeFile(dir.file("victim.txt"), "the victim's own bytes");
            writeFile(dir.file("out.csv"), "earlier");
            const fs::path link = dir.path() / c.at;
            std::error_code error;
            if (c.link == Link::Hard) {
                fs::create_hard_link(dir.path() / "victim.txt", link, error);
            } else {
                const char* to = c.link == Link::Dangling ? "planted.txt" : "victim.txt";
                fs::create_symlink(dir.path() / to, link, error);
            }
            if (error) {
                std::printf("no such link here (%s); case left out\n", error.message().c_str());
                continue;
            }
            const Snapshot before = folderSnapshot(dir.path());

            ASSERT_TRUE(writeWhole(dir.path() / "out.csv", "new"));
            Snapshot expected = withEntry(before, "out.csv", "new");
            if (c.link == Link::Hard) expected[c.at] = "the victim's own bytes";
            EXPECT_TRUE(folderSnapshot(dir.path()) == expected);
            EXPECT_FALSE(fs::exists(dir.path() / "planted.txt"));
        }
    }
}

// A folder where every name the writer could take is taken is refused after a while, not
// tried for ever; the file is then not written anywhere.
TEST(WholeFile, GivesUpWhenEveryNameIsTaken) {
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const Seams seams(mode.unnamed);
        files::seams::setTemporaryNameSource([] { return std::string("taken"); });
        ScratchDir dir;
        writeFile(dir.file("out.csv.taken.incomplete"), "someone else's");
        // An OUT that is there already must be replaced through a temporary of its own name.
        writeFile(dir.file("out.csv"), "earlier");
        const Snapshot before = folderSnapshot(dir.path());
        WholeFile file(dir.path() / "out.csv");
        EXPECT_FALSE(file.create() && file.write("new") && file.commit());
        EXPECT_TRUE(file.failed());
        if (!systemWords(EEXIST).empty()) {
            EXPECT_EQ(file.failure(), systemWords(EEXIST));
        }
        EXPECT_TRUE(folderSnapshot(dir.path()) == before);
    }
}

TEST(WholeFile, FailureLeavesTheTargetAndNoTemporary) {
    struct Case {
        const char* name;
        bool folderAsTarget;  // else the target's folder is missing
        Step step;
        int error;
    };
    const Case cases[] = {
        {"no such folder", false, Step::Create, ENOENT},
        {"a folder in the target's place", true, Step::Place, EISDIR},
    };
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ": " + c.name);
            const Seams seams(mode.unnamed);
            ScratchDir dir;
            fs::create_directory(dir.path() / "folder");
            writeFile(dir.file("folder/inside.txt"), "inside");
            const fs::path target =
                c.folderAsTarget ? dir.path() / "folder" : dir.path() / "missing" / "out.csv";
            const Snapshot before = folderSnapshot(dir.path());

            WholeFile file(target);
            EXPECT_FALSE(file.create() && file.write("new") && file.commit());
            EXPECT_EQ(file.failedAt(), c.step);
            EXPECT_FALSE(file.failure().empty());
            if (!systemWords(c.error).empty()) {
                EXPECT_EQ(file.failure(), systemWords(c.error));
            }
            EXPECT_TRUE(folderSnapshot(dir.path()) == before);
            EXPECT_EQ(readFile(dir.file("folder/inside.txt")), "inside");
        }
    }
}

TEST(WholeFile, DiscardedOrAbandonedFileLeavesTheTargetAsItWas) {
    for (const Mode& mode : modes) {
        for (const bool explicitly : {true, false}) {
            SCOPED_TRACE(std::string(mode.name) + (explicitly ? ", discarded" : ", abandoned"));
            const Seams seams(mode.unnamed);
            ScratchDir dir;
            writeFile(dir.file("out.csv"), "earlier");
            const Snapshot before = folderSnapshot(dir.path());
            {
                WholeFile file(dir.path() / "out.csv");
                ASSERT_TRUE(file.create());
                ASSERT_TRUE(file.write("half of it"));
                if (explicitly) file.discard();
            }
            EXPECT_TRUE(folderSnapshot(dir.path()) == before);
        }
    }
}

// The longest name a folder entry may have leaves no room for the temporary's suffix; the
// temporary's name is cut to fit.
TEST(WholeFile, TargetOfTheLongestNameIsWritten) {
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const Seams seams(mode.unnamed);
        ScratchDir dir;
        const std::string name(255, 'n');
        std::error_code error;
        writeFile(dir.file(name), "earlier");
        if (!fs::exists(dir.path() / name, error)) GTEST_SKIP() << "no names that long here";
        ASSERT_TRUE(writeWhole(dir.path() / name, "new"));
        EXPECT_TRUE(folderSnapshot(dir.path()) == (Snapshot{{name, "new"}}));
    }
}

#ifndef _WIN32

// A process killed between naming its temporary and the rename leaves the temporary; the next
// writer of that target removes it, and no temporary of a process that runs, another target's
// or a name that is not a temporary's.
TEST(WholeFile, RemovesTheTemporariesOfProcessesThatEnded) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const auto temporary = [](const std::string& target, pid_t id, const char* chance) {
        return target + "." + std::to_string(id) + "-" + chance + ".incomplete";
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const Seams seams(mode.unnamed);
        ScratchDir dir;
        const std::string orphan = temporary("out.csv", ended, "0123456789abcdef");
        const Snapshot kept = {
            {temporary("out.csv", getppid(), "0123456789abcdef"), "of a running process"},
            {temporary("other.csv", ended, "0123456789abcdef"), "of another target"},
            {temporary("out.csv", ended, "not-a-chance-000"), "no temporary's name"},
        };
        for (const auto& [name, bytes] : kept) writeFile(dir.file(name), bytes);
        writeFile(dir.file(orphan), "half of it");

        ASSERT_TRUE(writeWhole(dir.path() / "out.csv", "new"));
        EXPECT_TRUE(folderSnapshot(dir.path()) == withEntry(kept, "out.csv", "new"));
    }
}

// The bytes are written on a thread of their own, as the converter writes them, and the
// caller's thread has an error number of its own by then: the reason is still the write's.
TEST(WholeFile, FullDiskIsReportedInTheWordsOfTheFailedWrite) {
    for (const Mode& mode : modes) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(mode.name) + (earlier ? ", replacing" : ", creating"));
            const Seams seams(mode.unnamed);
            ScratchDir dir;
            if (earlier) writeFile(dir.file("out.csv"), "earlier");
            const Snapshot before = folderSnapshot(dir.path());
            WholeFile file(dir.path() / "out.csv");
            bool written = true;
            {
                const FileSizeLimit limit(256 << 10);
                ASSERT_TRUE(file.create());
                std::thread writer([&] {
                    written = file.write(std::string(1 << 20, 'x'));
                    errno = 0;
                });
                writer.join();
            }
            errno = ENOENT;
            EXPECT_FALSE(written);
            EXPECT_FALSE(file.write("more"));
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(file.failedAt(), Step::Write);
            EXPECT_EQ(file.failure(), std::strerror(EFBIG));
            EXPECT_TRUE(folderSnapshot(dir.path()) == before);
        }
    }
}

#endif

#ifdef __linux__

// A process killed while it writes leaves nothing: until the file is whole it has no name.
TEST(WholeFile, FileBeingWrittenHasNoNameOnLinux) {
    ScratchDir dir;
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
    ::close(probe);
    writeFile(dir.file("out.csv"), "earlier");
    const Snapshot before = folderSnapshot(dir.path());
    WholeFile file(dir.path() / "out.csv");
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write(std::string(1 << 20, 'x')));
    EXPECT_TRUE(folderSnapshot(dir.path()) == before);
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(folderSnapshot(dir.path()) ==
                withEntry(before, "out.csv", std::string(1 << 20, 'x')));
}

#endif

}  // namespace
}  // namespace kavro::testing
