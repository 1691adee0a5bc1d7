// kavro-check: checks inventory files from scripts and nightly feeds.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kavro/check.h"

namespace {

enum ExitStatus : int {
    allClean = 0,
    remarksOnly = 1,
    recordsRejected = 2,
    ioFailure = 3,
    usageError = 64,
};

constexpr const char* usageLine = "usage: kavro-check [--help] [--version] [--] FILE...\n";

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printHelp() {
    std::cout << usageLine
              << "\nChecks each inventory FILE, writes FILE.OK.txt, FILE.ERROR.txt and\n"
                 "FILE.WARNING.txt next to it and prints its report.\n\n"
                 "Exit status: 0 nothing to report, 1 warnings only, 2 records rejected,\n"
                 "3 a file could not be read or written, 64 usage error.\n";
}

int checkOne(const std::string& path, bool withHeading) {
    if (withHeading) writeOut("==> " + path + " <==\r\n");
    kavro::Summary summary;
    try {
        // The report goes out as it grows: a feed with many errors takes no memory for it.
        kavro::ReportWriter report(
            [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
        summary = kavro::checkFile(path, report);
        report.finish();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::cerr << "kavro-check: " << path << ": out of memory\n";
        return ioFailure;
    }
    writeOut(summary.nothingToReport() ? std::string(kavro::successSentence) + "\r\n"
                                       : kavro::reportTrailer());
    std::fflush(stdout);
    std::cerr << path << ": " << summary.records << " records: " << summary.accepted
              << " accepted (" << summary.withWarnings << " with warnings), " << summary.rejected
              << " rejected\n";
    return kavro::exitStatusOf(summary);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            printHelp();
            return allClean;
        } else if (argument == "--version") {
            std::cout << "kavro-check " KAVRO_VERSION "\n";
            return allClean;
        } else {
            std::cerr << "kavro-check: unknown option " << argument << "\n" << usageLine;
            return usageError;
        }
    }
    if (files.empty()) {
        std::cerr << usageLine;
        return usageError;
    }
    int status = allClean;
    for (const std::string& file : files) {
        status = std::max(status, checkOne(file, files.size() > 1));
    }
    return status;
}
