#include <string>

#include "kavro/check.h"

namespace kavro {

std::string guideAddress() {
    return std::string("https://") + KAVRO_GUIDE_HOST + "/docs/KavroDataImportGuide.pdf";
}

std::string presentReport(std::string report) {
    if (report.empty()) return "The input file has succesfully passed the syntax checks.";
    report += "\r\nFor more information check:\r\n";
    report += guideAddress();
    report += "\r\n";
    return report;
}

}  // namespace kavro
