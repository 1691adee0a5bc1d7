#include "report_text.h"

#include <QFile>
#include <QStringDecoder>

#include "kavro/check.h"

namespace kavro::gui {

QString fromShell(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString reportToDisplayText(std::string_view report) { return fromShell(displayText(report)); }

std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromEnginePath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace kavro::gui
