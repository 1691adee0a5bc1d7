#include "report_text.h"

#include <QFile>
#include <QStringDecoder>

#include "kavro/check.h"
#include "kavro/system_files.h"

namespace kavro::gui {

namespace {

// Windows keeps names in UTF-16, which the shell core's texts hold as UTF-8; elsewhere a name
// is bytes, which Qt decodes as the file system does.
QByteArray pathBytes(const QString& text) {
#ifdef _WIN32
    return text.toUtf8();
#else
    return QFile::encodeName(text);
#endif
}

QString pathFromBytes(std::string_view bytes) {
    const QByteArray array(bytes.data(), static_cast<qsizetype>(bytes.size()));
#ifdef _WIN32
    return QString::fromUtf8(array);
#else
    return QFile::decodeName(array);
#endif
}

}  // namespace

QString fromShell(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString reportToDisplayText(std::string_view report) { return fromShell(displayText(report)); }

std::filesystem::path toPath(const QString& text) {
    const QByteArray bytes = pathBytes(text);
    return files::pathFromText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString fromPath(const std::filesystem::path& path) { return pathFromBytes(files::pathText(path)); }

std::string toPathText(const QString& text) { return files::pathText(toPath(text)); }

QString fromPathText(std::string_view text) { return fromPath(files::pathFromText(text)); }

}  // namespace kavro::gui
