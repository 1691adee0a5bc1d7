// The worker writes side files from bytes that the check hands it without copying them, and
// reads the input into blocks that the check reuses. A worker held up behind a slow task shows
// whether bytes are reused before their writes are done, or written out of order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "input_source.h"
#include "io_worker.h"
#include "lazy_output_file.h"
#include "record_reader.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

// Closes the file and gives its temporary the file's name, as a set of one.
bool putInPlace(LazyOutputFile& file) {
    if (file.close() != 0 || files::rename(file.temporaryName(), file.fileName()) != 0) {
        return false;
    }
    file.placed();
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void holdUp(IoWorker& worker) {
    worker.post([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

// Reads every record as a check does and writes each one's line as a lasting text.
std::string copyRecordsAsRead(const ScratchDir& dir, const std::string& input) {
    const std::string path = dir.file("in.csv");
    writeFile(path, input);
    {
        IoWorker worker;
        LazyOutputFile ok(path + ".OK.txt", worker);
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        {
            InputSource source(file.get(), worker);
            // The writes of the records so far queue up behind a slow task, so that reusing
            // their bytes too early would write the bytes that replaced them.
            source.beforeMove([&] {
                holdUp(worker);
                ok.postLasting();
            });
            RecordState state;
            while (source.good()) {
                beginRecord(state);
                readRecord(source, state);
                ok.writeLasting(state.currentLine);
                state.currentLine = {};
            }
            ok.postLasting();
        }
        EXPECT_TRUE(putInPlace(ok));
    }
    return readFile(path + ".OK.txt").value_or("(no OK file)");
}

// Short records up to `offset`, then one with `length` characters of notes.
void addLongRecordAt(std::string& input, std::size_t offset, std::size_t length) {
    const std::string shortRecord = makeRecord() + "\r\n";
    while (input.size() + shortRecord.size() <= offset) input += shortRecord;
    input += recordWithNotes(length);
}

TEST(WorkerIo, RecordsWrittenFromTheInputAreWrittenBeforeTheirBytesAreReused) {
    constexpr std::size_t block = InputSource::blockSize;
    constexpr std::size_t room = InputSource::seamSize;
    // Short records only: each block is read again after its records were handed over.
    std::string shortRecords;
    addLongRecordAt(shortRecords, 5 * block, 10);
    // A record that crosses the first block's end with more than the room before the next
    // block goes to the overflow buffer, with the records after it; a short record crosses the
    // second block's end; the next long record, across the third, changes the overflow buffer.
    std::string longRecords;
    addLongRecordAt(longRecords, block - room - 5000, room + 10000);
    addLongRecordAt(longRecords, 3 * block - room - 5000, room + 10000);
    addLongRecordAt(longRecords, 4 * block, 10);
    ScratchDir dir;
    for (const std::string& input : {shortRecords, longRecords}) {
        EXPECT_EQ(copyRecordsAsRead(dir, input), input) << "input of " << input.size() << " bytes";
    }
}

TEST(WorkerIo, CopiedAndLastingTextsReachTheFileInTheOrderWritten) {
    const std::string large(3 * (1 << 20) + 17, 'L');  // more than the file's buffers hold
    ScratchDir dir;
    const std::string path = dir.file("out.txt");
    {
        IoWorker worker;
        LazyOutputFile file(path, worker);
        holdUp(worker);
        file.write("copied 1|");
        file.writeLasting("lasting 1|");
        file.writeLasting(large);
        file.write("copied 2|");
        file.write(large);
        file.writeLasting("lasting 2|");
        holdUp(worker);
        file.write("copied 3");
        EXPECT_TRUE(putInPlace(file));
    }
    EXPECT_EQ(readFile(path),
              "copied 1|lasting 1|" + large + "copied 2|" + large + "lasting 2|copied 3");
}

// Runs that are not adjacent in memory stay runs of their own: more of them than one call of
// the system takes, interleaved with copied texts, still reach the file whole and in order.
TEST(WorkerIo, ManyLastingRunsReachTheFileInOrder) {
    std::string texts;
    for (int i = 0; i < 20000; ++i) texts += std::to_string(i % 10) + "|";
    ScratchDir dir;
    const std::string path = dir.file("out.txt");
    std::string expected;
    {
        IoWorker worker;
        LazyOutputFile file(path, worker);
        holdUp(worker);
        // Every other byte pair, so that no two runs touch.
        for (std::size_t at = 0; at + 2 <= texts.size(); at += 4) {
            file.writeLasting(std::string_view(texts).substr(at, 2));
            expected += texts.substr(at, 2);
            if (at == 16000) {
                file.write("copied|");
                expected += "copied|";
            }
        }
        EXPECT_TRUE(putInPlace(file));
    }
    EXPECT_EQ(readFile(path), expected);
}

}  // namespace
}  // namespace kavro::testing
