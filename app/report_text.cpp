#include "report_text.h"

#include <QFile>

#include "kavro/check.h"

namespace kavro::gui {

QString reportToDisplayText(std::string_view report) { return fromShell(displayText(report)); }

std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromEnginePath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace kavro::gui
