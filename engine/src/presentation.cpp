/*
 * Builds the text around a check's report: a trailer that points to the import guide, a one-line
 * summary of the record counts, and the report as finally presented.
 */
#include <string>

#include "kavro/check.h"

namespace kavro {

std::string guideAddress() {
    return std::string("https://") + KAVRO_GUIDE_HOST + "/docs/KavroDataImportGuide.pdf";
}

std::string reportTrailer() {
    return "\r\nFor more information check:\r\n" + guideAddress() + "\r\n";
}

std::string summaryCounts(const Summary& summary) {
    return std::to_string(summary.records) + " records: " + std::to_string(summary.accepted) +
           " accepted (" + std::to_string(summary.withWarnings) + " with warnings), " +
           std::to_string(summary.rejected) + " rejected";
}

std::string presentReport(std::string report) {
    // An empty report gets the success sentence alone, without the trailer.
    if (report.empty()) return std::string(successSentence);
    return report + reportTrailer();
}

}  // namespace kavro
