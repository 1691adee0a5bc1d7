// The converter's files: never over its input, OUT whole or as it was, failures and cancels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "conversion_internal.h"
#include "convert_test_support.h"
#include "whole_file_seams.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

const std::string crlf = "\r\n";
using Snapshot = std::map<std::string, std::string>;

std::string feed(std::size_t records) {
    std::string bytes;
    for (std::size_t i = 0; i < records; ++i) bytes += spreadsheetRecord(';') + "\n";
    return bytes;
}

bool leftTemporaries(const ScratchDir& dir) { return holdsTemporaries(dir.path()); }

TEST(ConvertFiles, RefusesToWriteOverItsInput) {
    ScratchDir dir;
    const std::string input = spreadsheetRecord(';') + "\n";
    writeFile(dir.file("in.csv"), input);
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(dir.path() / "in.csv", dir.path() / "link.csv");
    fs::create_hard_link(dir.path() / "in.csv", dir.path() / "hard.csv");
    const std::pair<const char*, fs::path> outs[] = {
        {"the same name", dir.path() / "in.csv"},
        {"another spelling", dir.path() / "sub" / ".." / "in.csv"},
        {"a symbolic link to it", dir.path() / "link.csv"},
        {"a hard link to it", dir.path() / "hard.csv"},
    };
    for (const auto& [name, out] : outs) {
        SCOPED_TRACE(name);
        const ConversionResult result = convertFile(dir.path() / "in.csv", out);
        EXPECT_EQ(result.status, ConvertStatus::SameFile);
        EXPECT_EQ(exitStatusOf(result), 64);
        EXPECT_NE(result.message.find("will not write over the input"), std::string::npos);
        EXPECT_EQ(readFile(dir.file("in.csv")), input);
        EXPECT_FALSE(leftTemporaries(dir));
    }
}

// The input may bear the name that OUT's temporary once had.
TEST(ConvertFiles, TemporaryNameIsNeverTheInput) {
    ScratchDir dir;
    const std::string input = spreadsheetRecord(';') + "\n";
    const fs::path in = dir.path() / "out.csv.incomplete";
    const fs::path out = dir.path() / "out.csv";
    writeFile(in.string(), input);
    const ConversionResult result = convertFile(in, out);
    ASSERT_EQ(result.status, ConvertStatus::Converted) << result.message;
    EXPECT_EQ(readFile(in.string()), input);
    EXPECT_EQ(readFile(out.string()), importRecord() + crlf);
}

TEST(ConvertFiles, ReplacesOutputOnlyWhenWhole) {
    const std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::string input;
        bool cancel;
        ConvertStatus status;
        std::string output;
    };
    const Case cases[] = {
        {"refused", "a;b;c\n", false, ConvertStatus::NoSeparator, "old"},
        {"cancelled", feed(10), true, ConvertStatus::Cancelled, "old"},
        {"converted", feed(2), false, ConvertStatus::Converted,
         importRecord() + crlf + importRecord() + crlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("in.csv"), c.input);
        writeFile(dir.file("out.csv"), "old");
        ConvertControl control;
        if (c.cancel) control.cancel = &cancelled;
        const ConversionResult result =
            convertFile(dir.path() / "in.csv", dir.path() / "out.csv", control);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(readFile(dir.file("out.csv")), c.output);
        EXPECT_FALSE(leftTemporaries(dir));
    }
}

TEST(ConvertFiles, SaysWhatItCouldNotReadOrWrite) {
    ScratchDir dir;
    writeFile(dir.file("in.csv"), feed(1));
    fs::create_directory(dir.path() / "folder");
    struct Case {
        const char* name;
        fs::path in;
        fs::path out;
        ConvertStatus status;
        const char* messagePart;
    };
    const Case cases[] = {
        {"no input", dir.path() / "missing.csv", dir.path() / "out.csv",
         ConvertStatus::InputUnreadable, "cannot open"},
        {"a folder as input", dir.path() / "folder", dir.path() / "out.csv",
         ConvertStatus::InputUnreadable, "it is a folder"},
        {"a folder as output", dir.path() / "in.csv", dir.path() / "folder",
         ConvertStatus::OutputUnwritable, "it is a folder"},
        {"no such folder for the output", dir.path() / "in.csv", dir.path() / "missing" / "out.csv",
         ConvertStatus::OutputUnwritable, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionResult result = convertFile(c.in, c.out);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(exitStatusOf(result), 3);
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
        EXPECT_TRUE(result.changes.empty());
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(leftTemporaries(dir));
}

TEST(ConvertFiles, ReportsProgressAndStopsWhenCancelled) {
    ScratchDir dir;
    const std::string input = feed(15000);
    writeFile(dir.file("in.csv"), input);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    ConvertControl control;
    control.progress = [&reports](std::uint64_t read, std::uint64_t size) {
        reports.emplace_back(read, size);
    };
    const ConversionResult whole = conversion::convertInBlocks(
        dir.path() / "in.csv", dir.path() / "out.csv", control, 64 << 10);
    ASSERT_EQ(whole.status, ConvertStatus::Converted);
    // Past the start, on which the separator is decided, the input is read block by block.
    ASSERT_GE(reports.size(), (input.size() - conversion::headBytes) / (64 << 10));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_EQ(reports[i].second, input.size());
    }
    EXPECT_EQ(reports.back().first, input.size());

    std::atomic<bool> cancel{false};
    control.cancel = &cancel;
    control.progress = [&cancel](std::uint64_t read, std::uint64_t) {
        if (read > (2 << 20)) cancel = true;
    };
    fs::remove(dir.path() / "out.csv");
    const ConversionResult stopped = conversion::convertInBlocks(
        dir.path() / "in.csv", dir.path() / "out.csv", control, 64 << 10);
    EXPECT_EQ(stopped.status, ConvertStatus::Cancelled);
    EXPECT_EQ(exitStatusOf(stopped), 130);
    EXPECT_LT(stopped.bytesRead, input.size());
    EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));
    EXPECT_FALSE(leftTemporaries(dir));
}

// A value of megabytes outgrows the blocks; an unclosed quote after megabytes of lines is
// found on its line, counted across a block edge that falls between a CR and its LF.
TEST(ConvertFiles, LongValuesAndLinesBeyondTheFirstBlock) {
    ScratchDir dir;
    const std::string piece = "one \"\"good\"\" car,\r\n";
    const std::string mendedPiece = "one \\\"good\\\" car,\r\n";
    const std::string head = joined(fieldsWith({{19, "\"@"}}), ';');
    // Letters before the pieces put a CR at the last byte of the first block.
    const std::size_t firstCr = head.find('@') + piece.find('\r');
    const std::size_t lead =
        (conversion::defaultBlockSize - 1 - firstCr % piece.size()) % piece.size();
    std::string notes(lead, 'x');
    std::string mended(lead, 'x');
    std::uint64_t lines = 1;
    while (notes.size() < (3 << 20)) {
        notes += piece;
        mended += mendedPiece;
        ++lines;
    }
    std::string input = joined(fieldsWith({{19, "\"" + notes + "\""}}), ';') + "\r\n";
    ASSERT_EQ(input[conversion::defaultBlockSize - 1], '\r');
    ASSERT_EQ(input[conversion::defaultBlockSize], '\n');
    std::string output = importRecord({{19, "\"" + mended + "\""}}) + crlf;
    ++lines;
    const std::string record = spreadsheetRecord(';') + "\r\n";
    for (std::size_t size = 0; size < (3 << 20); size += record.size()) {
        input += record;
        output += importRecord() + crlf;
        ++lines;
    }
    input += "1001;\"never closed";
    output += "1001,\"never closed\"" + crlf;
    const Converted converted = convertBytes(dir, input);
    ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
    EXPECT_TRUE(converted.output == output);
    ASSERT_FALSE(converted.result.changes.empty());
    const Change& last = converted.result.changes.back();
    EXPECT_EQ(last.kind, ChangeKind::UnclosedQuote);
    EXPECT_EQ(last.line, lines);
}

// An earlier converter wrote OUT through OUT.incomplete, whatever was there; another program
// may also have planted a link at the very name that the converter tries first (foreseen here
// through the writer's seam). The converter takes a name of its own and leaves what the link
// leads to alone.
TEST(ConvertFiles, NeverWritesThroughALinkAtOutsTemporary) {
    struct Case {
        const char* name;
        const char* at;
        bool hard;
    };
    const Case cases[] = {
        {"a symbolic link at the old name", "out.csv.incomplete", false},
        {"a hard link at the old name", "out.csv.incomplete", true},
        {"a symbolic link at the first name tried", "out.csv.guess-1.incomplete", false},
        {"a hard link there", "out.csv.guess-1.incomplete", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const files::seams::ForeseenTemporaryNames names("guess-");
        ScratchDir dir;
        writeFile(dir.file("in.csv"), feed(2));
        writeFile(dir.file("out.csv"), "earlier");
        writeFile(dir.file("victim.txt"), "the victim's own bytes");
        if (c.hard) {
            fs::create_hard_link(dir.path() / "victim.txt", dir.path() / c.at);
        } else {
            fs::create_symlink(dir.path() / "victim.txt", dir.path() / c.at);
        }
        Snapshot expected = folderSnapshot(dir.path());
        expected["out.csv"] = importRecord() + crlf + importRecord() + crlf;

        const ConversionResult result = convertFile(dir.path() / "in.csv", dir.path() / "out.csv");
        ASSERT_EQ(result.status, ConvertStatus::Converted) << result.message;
        EXPECT_TRUE(folderSnapshot(dir.path()) == expected);
    }
}

// The disk fills while OUT is written: a file size limit in a child makes the write fail
// (EFBIG, with SIGXFSZ ignored). The reason given is that write's, not the error number that
// the converter's other thread happens to hold.
TEST(ConvertFiles, FullDiskIsReportedWithTheFailedWritesReason) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "OUT there before" : "no OUT before");
        ScratchDir dir;
        const std::string input = feed((std::size_t{1} << 20) / feed(1).size() + 1);
        ASSERT_GT(input.size(), std::size_t{1} << 20);
        writeFile(dir.file("in.csv"), input);
        if (earlier) writeFile(dir.file("out.csv"), "earlier");
        const Snapshot before = folderSnapshot(dir.path());
        const ProgramRun run =
            runProgram({"/bin/sh", "-c", "ulimit -f 256 && trap '' XFSZ && exec \"$0\" \"$@\"",
                        KAVRO_CONVERT_PROGRAM, "in.csv", "out.csv"},
                       dir.path());
        EXPECT_EQ(run.exitStatus, 3);
        const std::string reason = "cannot write out.csv: " + std::string(std::strerror(EFBIG));
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_TRUE(folderSnapshot(dir.path()) == before);
    }
}

// Killed while it writes OUT, the converter leaves no temporary: on Linux OUT's has no name
// until it is whole.
TEST(ConvertFiles, KilledConversionLeavesNoTemporary) {
    ScratchDir dir;
    const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
    close(probe);
    ASSERT_EQ(mkfifo(dir.file("in.csv").c_str(), 0600), 0);
    writeFile(dir.file("out.csv"), "earlier");
    ChildProgram child({KAVRO_CONVERT_PROGRAM, "in.csv", "out.csv"}, dir.path());
    const int pipe = open(dir.file("in.csv").c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    // Well past the start on which the format is judged, and more than a buffer of output:
    // once the pipe has taken it all, the converter is writing OUT's temporary.
    const std::string bytes = feed(3 * conversion::headBytes / feed(1).size() + 1000);
    ASSERT_GT(bytes.size(), 3 * conversion::headBytes);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(pipe, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(written, 0);
        done += static_cast<std::size_t>(written);
    }
    child.kill(SIGKILL);
    close(pipe);
    const ProgramRun run = child.wait();
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(readFile(dir.file("out.csv")), "earlier");
    EXPECT_FALSE(holdsTemporaries(dir.path()));
}

}  // namespace
}  // namespace kavro::testing
