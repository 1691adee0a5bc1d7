// The converter's memory is bounded by the longest record, as for the check: 64 MiB and twice
// that record at most, also for a record of tens of millions of fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "convert_test_support.h"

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

}  // namespace
}  // namespace kavro::testing
