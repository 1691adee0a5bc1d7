/*
 * Chooses the reader for a workbook from its archive's part names, or says why none can read it;
 * also explains why an OLE2 compound file is refused and turns spreadsheet serial dates into text.
 * openWorkbook keeps the archive until it passes it to openXlsx or openOds, and every refusal
 * returns null with failure set.
 */
#include "workbook.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kavro/system_files.h"
#include "readers.h"

namespace kavro::workbook {
namespace {

// Days from 1970-01-01 to the civil date, and back.
void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    // 146097 days make 400 Gregorian years; a negative count rounds the era toward minus infinity,
    // so dayOfEra stays within 0..146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 10 and 11 are January and February, which belong to the
    // following year: hence the +1 when month <= 2.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

std::string serialDateText(double serial, bool from1904) {
    double whole = std::floor(serial);
    const double fraction = serial - whole;
    // The 1900 system counts 1900-02-29, which never was: serials from 61 on are a day ahead.
    std::int64_t days;
    if (from1904) {
        days = static_cast<std::int64_t>(whole) - 24107;  // 1904-01-01 is serial 0
    } else {
        // Example: serial 45000.5 gives 45000 - 25569 = 19431 days and a fraction of 43200
        // seconds, printed as 12:00:00.
        if (whole < 61) whole += 1;
        days = static_cast<std::int64_t>(whole) - 25569;  // 1970-01-01 is serial 25569
    }
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[64];
    const long seconds = std::lround(fraction * 86400.0);
    // A fraction that rounds to no seconds, or to a whole day, prints the date alone.
    if (seconds == 0 || seconds == 86400) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", year, month, day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return text;
}

std::string oleRefusal(const std::filesystem::path& path) {
    // The directory's names are UTF-16; an encrypted package names its stream so.
    static const char encrypted[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e";
    std::string reason;
    File file(files::openForReading(path, &reason));
    // Only the first MiB is searched; a file that cannot be opened or read yields no bytes and so
    // gets the .xls answer.
    std::string bytes(std::size_t(1) << 20, '\0');
    std::size_t got = file ? std::fread(bytes.data(), 1, bytes.size(), file.get()) : 0;
    bytes.resize(got);
    if (bytes.find(std::string_view(encrypted, sizeof encrypted - 1)) != std::string::npos) {
        return "it is an encrypted workbook: save it without a password, as .xlsx or CSV, and "
               "convert that";
    }
    return "it is an old binary workbook (.xls): save it as .xlsx or CSV and convert that";
}

std::unique_ptr<Workbook> openWorkbook(const std::filesystem::path& path, std::string& failure) {
    auto archive = std::make_unique<ZipArchive>();
    if (!archive->open(path)) {
        failure = archive->failure();
        return nullptr;
    }
    // These refusals are checked before workbook.xml and content.xml, so a package that matches
    // one is refused even if it also holds a readable part.
    if (archive->find("xl/workbook.bin") != nullptr) {
        failure = "it is a binary workbook (.xlsb): save it as .xlsx or CSV and convert that";
        return nullptr;
    }
    if (archive->find("EncryptedPackage") != nullptr) {
        failure = "it is an encrypted workbook: save it without a password and convert that";
        return nullptr;
    }
    if (archive->find("xl/workbook.xml") != nullptr) return openXlsx(std::move(archive), failure);
    if (archive->find("content.xml") != nullptr) return openOds(std::move(archive), failure);
    for (const ZipEntry& entry : archive->entries()) {
        if (startsWith(entry.name, "word/") || startsWith(entry.name, "ppt/")) break;
    }
    failure = "it is a ZIP archive that holds no workbook: neither .xlsx nor .ods";
    return nullptr;
}

}  // namespace kavro::workbook
