// The workbook writer's own parts: the ZIP archive read back by the project's ZIP reader, with
// and past the classic records' limits, and XML text made fit for XML 1.0 and for a cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "workbook/xml_text.h"
#include "workbook/zip_archive.h"
#include "workbook/zip_writer.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using workbook::ZipLimits;
using workbook::ZipWriter;

// One entry of an archive under test; `mayBeLarge` goes to `ZipWriter::begin` as its second
// argument, and only the 300000-byte sheet sets it.
struct Part {
    std::string name;
    std::string bytes;
    bool mayBeLarge = false;
};

// Writes the parts as an archive at `path`, the bytes of each handed over in pieces.
bool writeArchive(const fs::path& path, const std::vector<Part>& parts, ZipLimits limits = {}) {
    // The sink appends every piece to this string and returns true, so the whole archive is held
    // in memory and no write ever fails here.
    std::string archive;
    ZipWriter zip(
        [&archive](std::string_view bytes) {
            archive.append(bytes);
            return true;
        },
        Z_DEFAULT_COMPRESSION, limits);
    for (const Part& part : parts) {
        if (!zip.begin(part.name, part.mayBeLarge)) return false;
        // Pieces of 7000 bytes, the last one shorter: 300000 bytes go in 43 writes, 42 of 7000 and
        // one of 6000. An empty part gets no write at all, only `begin` and `end`.
        for (std::size_t at = 0; at < part.bytes.size(); at += 7000) {
            if (!zip.write(std::string_view(part.bytes).substr(at, 7000))) return false;
        }
        if (!zip.end()) return false;
    }
    // `finish` comes once, after the last part's `end`; any step returning false stops the helper
    // before the file is written.
    if (!zip.finish()) return false;
    writeFile(path.string(), archive);
    // The writer's own count must equal what the sink received, so a wrong `bytesWritten` fails
    // the helper even when every call succeeded.
    return zip.bytesWritten() == archive.size();
}

// Info-ZIP's unzip, where there is one, as a second reader: it also reads the local headers and
// data descriptors that the project's reader passes over.
bool unzipFindsItWhole(const fs::path& path) {
    // Without `unzip` on the machine the second reader is skipped by answering true, and the test
    // rests on the project's reader alone.
    if (std::system("unzip -v >/dev/null 2>&1") != 0) return true;
    // `-t` tests every entry without extracting it and `-qq` silences the listing; only a zero
    // exit status counts as whole.
    return std::system(("unzip -tqq '" + path.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string inflated(const workbook::ZipArchive& archive, const workbook::ZipEntry& entry) {
    workbook::EntryStream stream(archive, entry);
    std::string bytes;
    char block[4096];
    // Blocks of 4096 are read until `read` returns 0; the failure is checked after the loop, so an
    // entry that stops early shows as a non-empty failure and not only as short bytes.
    for (std::size_t got; (got = stream.read(block, sizeof block)) > 0;) bytes.append(block, got);
    EXPECT_EQ(stream.failure(), "") << entry.name;
    return bytes;
}

std::string varied(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at) {
        // A linear congruential step on unsigned wrap-around. Every third byte (0, 3, 6, ...) is a
        // lowercase letter taken from bits 16 up, the others are the top byte, so the data is
        // neither all text nor all one value.
        seed = seed * 1103515245 + 12345;
        bytes[at] = static_cast<char>(at % 3 == 0 ? 'a' + (seed >> 16) % 26 : seed >> 24);
    }
    return bytes;
}

TEST(ZipWriter, EntriesReadBackWithAndPastTheClassicLimits) {
    const std::vector<Part> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"empty", ""},
        {"xl/worksheets/sheet1.xml", varied(300000, 7), true},
        {"text", std::string(100000, 'z')},
    };
    struct Case {
        const char* name;
        ZipLimits limits;
    };
    const Case cases[] = {
        {"classic records", {}},
        // Lowered limits put every later size, offset and the directory in ZIP64 records.
        {"sizes and offsets past the limit", {1000, 0xFFFF}},
        {"more entries than the limit", {0xFFFFFFFF, 2}},
        {"everything past the limits", {1, 1}},
    };
    // Each case writes its own archive into a fresh scratch directory, so no case reads another's
    // file.
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path path = dir.path() / "a.zip";
        ASSERT_TRUE(writeArchive(path, parts, c.limits)) << c.name;
        EXPECT_TRUE(unzipFindsItWhole(path)) << c.name;
        workbook::ZipArchive archive;
        ASSERT_TRUE(archive.open(path)) << c.name << ": " << archive.failure();
        // The count must match exactly, so a lost or doubled entry fails even when every name
        // below is found.
        ASSERT_EQ(archive.entries().size(), parts.size()) << c.name;
        for (const Part& part : parts) {
            const workbook::ZipEntry* entry = archive.find(part.name);
            ASSERT_NE(entry, nullptr) << c.name << ": " << part.name;
            // `size` is compared with the uncompressed length, and the inflated bytes are then
            // compared in full.
            EXPECT_EQ(entry->size, part.bytes.size()) << c.name << ": " << part.name;
            EXPECT_EQ(inflated(archive, *entry), part.bytes) << c.name << ": " << part.name;
        }
    }
}

TEST(ZipWriter, MoreThan65535EntriesTakeTheZip64End) {
    std::vector<Part> parts;
    // 65539 entries, three past 65536, each holding its own index as text.
    for (int index = 0; index < 65536 + 3; ++index) {
        parts.push_back({"part" + std::to_string(index), std::to_string(index)});
    }
    ScratchDir dir;
    const fs::path path = dir.path() / "many.zip";
    ASSERT_TRUE(writeArchive(path, parts));
    EXPECT_TRUE(unzipFindsItWhole(path));
    workbook::ZipArchive archive;
    ASSERT_TRUE(archive.open(path)) << archive.failure();
    ASSERT_EQ(archive.entries().size(), parts.size());
    // 65535 is the largest value a 16-bit count holds, so these indexes sit on both sides of it,
    // with the first and last entries as well.
    for (const int index : {0, 65534, 65535, 65538}) {
        const workbook::ZipEntry* entry = archive.find("part" + std::to_string(index));
        ASSERT_NE(entry, nullptr) << index;
        EXPECT_EQ(inflated(archive, *entry), std::to_string(index));
    }
}

TEST(ZipWriter, AFailedWriteStopsEverythingAfterIt) {
    int writes = 0;
    // The sink succeeds on its first call only: `++writes` gives 1 < 2, then 2 < 2 is false. The
    // final count of 2 shows the writer never calls it again after the failure.
    ZipWriter zip([&writes](std::string_view) { return ++writes < 2; });
    EXPECT_TRUE(zip.begin("a"));
    // With `&&`, `end` runs only if `write` returned true; a 1 MiB piece must reach the sink, so
    // one of the two has to fail.
    EXPECT_FALSE(zip.write(varied(1 << 20, 3)) && zip.end());
    EXPECT_TRUE(zip.failed());
    EXPECT_FALSE(zip.begin("b"));
    EXPECT_FALSE(zip.finish());
    EXPECT_EQ(writes, 2);
}

TEST(XmlText, EscapesMarkupAndStandsInForWhatXmlCannotHold) {
    struct Case {
        std::string text;
        std::string written;
    };
    // CR is written as a character reference because XML parsers turn a literal CR into LF.
    // Controls XML 1.0 cannot hold become U+2400 plus their code. DEL and C1 pass through. Each
    // bad UTF-8 byte becomes U+FFFD, so the cut `\xe2\x82` gives two.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"cr\r\n", "cr&#13;\n"},
        {std::string("nul\0end", 7), "nul\u2400end"},
        {"\x01\x08\x0b\x0c\x1f", "\u2401\u2408\u240b\u240c\u241f"},
        {"del \x7f and C1 \u0085", "del \x7f and C1 \u0085"},
        {"high surrogate \xed\xa0\x80 low \xed\xbf\xbf", "high surrogate \ufffd low \ufffd"},
        {"non-characters \xef\xbf\xbe\xef\xbf\xbf", "non-characters \ufffd\ufffd"},
        {"stray \xff byte, cut \xe2\x82", "stray \ufffd byte, cut \ufffd\ufffd"},
        {"overlong \xc0\xaf", "overlong \ufffd\ufffd"},
        {"kept \u00e9 \u20ac \U0001F600 \ufffd", "kept \u00e9 \u20ac \U0001F600 \ufffd"},
    };
    for (const Case& c : cases) {
        // The text goes after the `<t>` already there, so `appendXmlText` appends and keeps what
        // `out` holds.
        std::string out = "<t>";
        workbook::appendXmlText(out, c.text);
        EXPECT_EQ(out, "<t>" + c.written) << c.text;
    }
}

TEST(XmlText, ACellHoldsWhatFitsWithANoteOfTheCut) {
    const std::size_t limit = workbook::cellLimit;
    const std::string astral = "\U0001F600";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::size_t keptUnits;   // of the text, before any note
        std::size_t wholeUnits;  // as the note says; 0 when whole
    };
    const std::string note40k = " [cut: 40000 characters in all]";
    const Case cases[] = {
        {"at the limit", std::string(limit, 'a'), limit, 0},
        {"many bytes, few characters",
         std::string(limit / 3, 'a') +
             [] {
                 std::string accents;
                 // Each é is two bytes but one UTF-16 unit: the text is 3 * (limit / 3) bytes and
                 // only 2 * (limit / 3) units, so it stays whole.
                 for (std::size_t i = 0; i < workbook::cellLimit / 3; ++i) accents += "\u00e9";
                 return accents;
             }(),
         2 * (limit / 3), 0},
        {"one past it", std::string(limit + 1, 'a'), 0, limit + 1},
        {"far past it", std::string(40000, 'a'), 0, 40000},
        {"astral characters count twice, never split",
         [&] {
             std::string text;
             // limit / 2 + 1 astral characters make 2 * (limit / 2 + 1) units, one or two past the
             // limit depending on its parity.
             for (std::size_t i = 0; i < limit / 2 + 1; ++i) text += astral;
             return text;
         }(),
         0, 2 * (limit / 2 + 1)},
    };
    for (const Case& c : cases) {
        const std::string fitted = workbook::fitToCell(c.text);
        // Every case, cut or whole, must come out within the limit.
        EXPECT_LE(workbook::cellLength(fitted), limit) << c.name;
        if (c.wholeUnits == 0) {
            EXPECT_EQ(fitted, c.text) << c.name;
            EXPECT_EQ(workbook::cellLength(fitted), c.keptUnits) << c.name;
            continue;
        }
        const std::string note = " [cut: " + std::to_string(c.wholeUnits) + " characters in all]";
        ASSERT_GE(fitted.size(), note.size()) << c.name;
        EXPECT_EQ(fitted.substr(fitted.size() - note.size()), note) << c.name;
        // The note is ASCII, so its byte size is its length in units. Adding 2, the widest
        // character in units, checks that no further character would have fit.
        const std::string kept = fitted.substr(0, fitted.size() - note.size());
        // What is kept must be a prefix of the original text.
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.name;
        // As much as fits is kept: one more character would not.
        EXPECT_GT(workbook::cellLength(kept) + note.size() + 2, limit) << c.name;
    }
}

}  // namespace
}  // namespace kavro::testing
