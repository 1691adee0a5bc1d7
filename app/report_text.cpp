#include "report_text.h"

#include <QStringDecoder>
#include <array>

namespace kavro::gui {
namespace {

// Windows-1252 from 0x80 to 0x9F; every other byte has the code point of its own value.
constexpr std::array<char16_t, 32> windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

QChar windows1252Char(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return QChar(windows1252High[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

QString fromWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) *out++ = windows1252Char(static_cast<unsigned char>(byte));
    return text;
}

}  // namespace

QString reportToDisplayText(std::string_view report) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QByteArrayView bytes(report.data(), static_cast<qsizetype>(report.size()));
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return fromWindows1252(report);
}

}  // namespace kavro::gui
