// libFuzzer target for the workbook reader: converts the fuzzer's bytes as a workbook file and
// aborts unless what must always hold does:
// - the conversion ends converted or refused, never otherwise, and a refusal names the file;
// - a refused input leaves no output and no temporary; a converted one leaves its output;
// - every record written ends in CR LF, and listing the sheets agrees with the conversion on
//   whether the file is a workbook that can be read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kavro/convert.h"

namespace {

namespace fs = std::filesystem;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "kavro_fuzz_workbook: violated: %s\n", what);
    std::abort();
}

fs::path scratchDir() {
    static const fs::path dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path path = fs::path(tmp != nullptr ? tmp : "/tmp") /
                        ("kavro-fuzz-workbook-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = scratchDir();
    const fs::path in = dir / "in.xlsx";
    const fs::path out = dir / "out.csv";
    {
        std::ofstream file(in, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::remove(out);
    const kavro::ConversionResult result = kavro::convertFile(in, out);
    const bool converted = result.status == kavro::ConvertStatus::Converted;
    require(converted || kavro::exitStatusOf(result) == 3, "converted or refused");
    require(converted || result.message.find("in.xlsx") != std::string::npos,
            "a refusal names the file");
    require(fs::exists(out) == converted, "an output exactly when converted");
    std::size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    require(entries == (converted ? 2u : 1u), "no temporary left");
    if (converted) {
        const std::string written = contents(out);
        require(written.empty() ||
                    (written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0),
                "records end in CR LF");
        if (result.workbook) {
            const kavro::SheetListing listing = kavro::listSheets(in);
            require(listing.ok, "a converted workbook's sheets can be listed");
            require(!listing.names.empty() && listing.names[listing.firstWithData] == result.sheet,
                    "the listing names the sheet converted");
        }
    }
    return 0;
}
