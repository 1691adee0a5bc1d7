// The Windows build reads no workbook yet: it has no streaming XML parser. It refuses them
// with a sentence that says what to do instead.
#include <cstdio>

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "workbook_conversion.h"

namespace kavro {
namespace {

std::string refusal(const std::filesystem::path& path) {
    return displayText(files::pathText(path)) +
           " is a workbook, which this Windows build of the converter cannot read yet; save it "
           "from the spreadsheet program as CSV and convert that";
}

}  // namespace

namespace conversion {

ConversionResult convertWorkbook(const std::filesystem::path& in, const std::filesystem::path&,
                                 const ConvertControl&, const ConvertOptions&) {
    ConversionResult result;
    result.status = ConvertStatus::WorkbookInput;
    result.workbook = true;
    result.message = refusal(in);
    return result;
}

}  // namespace conversion

SheetListing listSheets(const std::filesystem::path& path) {
    SheetListing listing;
    listing.message = refusal(path);
    return listing;
}

bool isWorkbookFile(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::openForReading(path), std::fclose);
    char start[4] = {};
    if (!file || std::fread(start, 1, 4, file.get()) != 4) return false;
    return std::string_view(start, 4) == std::string_view("PK\x03\x04", 4) ||
           std::string_view(start, 4) == std::string_view("\xD0\xCF\x11\xE0", 4);
}

}  // namespace kavro
