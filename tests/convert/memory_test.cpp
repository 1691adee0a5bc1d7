// The converter's memory is bounded by the longest record, as for the check: 64 MiB and twice
// that record at most, also for a record of tens of millions of fields.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "workbook_builder.h"

namespace kavro::testing {
namespace {

constexpr long residentLimitKiB = 64 * 1024;

// A record of `commas` separators and nothing else, placed as such records come: after an
// ordinary record (a blank record, written as it stands), padding an ordinary record (left
// out), and before a value (millions of empty fields, each written).
struct Layout {
    const char* name;
    std::string (*input)(std::size_t commas);
};

const Layout layouts[] = {
    {"a blank record",
     [](std::size_t commas) {
         return importRecord() + "\r\n" + std::string(commas, ',') + "\r\n";
     }},
    {"a record's padding",
     [](std::size_t commas) {
         return importRecord() + std::string(commas, ',') + "\r\n" + importRecord() + "\r\n";
     }},
    {"empty fields before a value",
     [](std::size_t commas) {
         return importRecord() + "\r\n" + std::string(commas, ',') + "x\r\n";
     }},
};

TEST(ConverterMemory, RecordOfMillionsOfFieldsTakesLittleMoreThanItself) {
    for (const std::size_t commas : {std::size_t{10'000'000}, std::size_t{40'000'000}}) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::to_string(commas) + " commas in " + layout.name);
            ScratchDir dir;
            writeFile(dir.file("in.csv"), layout.input(commas));
            const ProgramRun run =
                runProgram({KAVRO_CONVERT_PROGRAM, "in.csv", "out.csv"}, dir.path());
            const long limitKiB = residentLimitKiB + 2 * static_cast<long>(commas >> 10);
            std::printf("%zu commas in %s: peak resident %ld KiB, limit %ld KiB\n", commas,
                        layout.name, run.peakResidentKiB, limitKiB);
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_LT(run.peakResidentKiB, limitKiB);
        }
    }
}

// A workbook is read as it inflates: its sheet of 100,000 records, of inline text (no shared
// strings to hold), converts within the same 64 MiB, and every bad one is refused within them.
// The workbooks are made first and their memory given back: a child's peak counts what it
// shared with this process before it started the converter.
TEST(ConverterMemory, WorkbooksTakeNoMoreThanTheirSharedStrings) {
    ScratchDir dir;
    {
        std::string rows;
        for (int row = 1; row <= 100'000; ++row) rows += xlsxRow(row, {});
        writeFile(dir.file("stock.xlsx"), xlsxOf(rows, "", "", false, 1));
    }
    struct Refusal {
        std::string name;
        std::string file;
        std::string cause;
        std::unique_ptr<ScratchDir> dir;
    };
    std::vector<Refusal> refusals;
    for (const BadWorkbook& bad : badWorkbooks()) {
        Refusal& refusal = refusals.emplace_back(
            Refusal{bad.name, bad.file, bad.cause, std::make_unique<ScratchDir>()});
        writeFile(refusal.dir->file(bad.file), bad.bytes);
    }
    malloc_trim(0);

    const ProgramRun run = runProgram({KAVRO_CONVERT_PROGRAM, "stock.xlsx", "out.csv"}, dir.path());
    std::printf("100,000 records of a workbook: peak resident %ld KiB\n", run.peakResidentKiB);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("100000 records"), std::string::npos) << run.err;
    EXPECT_LT(run.peakResidentKiB, residentLimitKiB);

    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const ProgramRun refused =
            runProgram({KAVRO_CONVERT_PROGRAM, refusal.file, "out.csv"}, refusal.dir->path());
        std::printf("%s: peak resident %ld KiB\n", refusal.name.c_str(), refused.peakResidentKiB);
        EXPECT_EQ(refused.exitStatus, 3);
        EXPECT_NE(refused.err.find(refusal.cause), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(refusal.dir->file("out.csv")));
        EXPECT_LT(refused.peakResidentKiB, residentLimitKiB);
    }
}

// The rejects workbook streams its rows: for a feed of 50,000 rejected records of 2 KB each
// (100 MB) kavro-check keeps a few bytes a finding and one record at a time, within the same
// 64 MiB as the check alone.
TEST(RejectsWorkbookMemory, RowsStreamWithoutHoldingTheRecords) {
    ScratchDir dir;
    {
        const std::string notes(2000, 'n');
        const std::string record = importRecord({{6, "bad"}, {19, "\"" + notes + "\""}}) + "\r\n";
        std::string feed;
        feed.reserve(record.size() * 50'000);
        for (int index = 0; index < 50'000; ++index) feed += record;
        writeFile(dir.file("in.csv"), feed);
    }
    malloc_trim(0);
    const ProgramRun run =
        runProgram({KAVRO_CHECK_PROGRAM, "--rejects-workbook=rejects.xlsx", "in.csv"}, dir.path());
    std::printf("rejects workbook of 50,000 records: peak resident %ld KiB\n", run.peakResidentKiB);
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "rejects.xlsx"));
    EXPECT_LT(run.peakResidentKiB, residentLimitKiB);
}

}  // namespace
}  // namespace kavro::testing
