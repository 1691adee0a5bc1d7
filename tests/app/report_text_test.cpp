// The report's bytes as the report box shows them, and paths between the window and the engine.
#include "report_text.h"

#include <QTest>

using kavro::gui::fromPath;
using kavro::gui::fromPathText;
using kavro::gui::reportToDisplayText;
using kavro::gui::toPath;
using kavro::gui::toPathText;

namespace {

// QChar::fromUcs4 gives one UTF-16 unit for a code point up to 0xFFFF and a surrogate pair above
// it, so 0x1F697 adds two units and the text can be longer than the list.
QString fromCodePoints(std::initializer_list<char32_t> codePoints) {
    QString text;
    for (const char32_t codePoint : codePoints) text.append(QChar::fromUcs4(codePoint));
    return text;
}

}  // namespace

class ReportTextTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row holds the report's raw bytes and the text the report box must show for them. Valid
    // UTF-8 is decoded as UTF-8; any invalid byte makes the whole report decode as Windows-1252,
    // one character per byte.
    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii with line breaks")
            << QByteArray("Line 1\r\nLine 2\r\n") << QStringLiteral("Line 1\r\nLine 2\r\n");
        // The explicit size is needed: the const char* constructor alone would stop at the NUL and
        // keep only "a".
        QTest::newRow("nul byte kept") << QByteArray("a\0b", 3) << fromCodePoints({'a', 0, 'b'});
        QTest::newRow("utf-8 of two, three and four bytes")
            << QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97")
            << fromCodePoints({'c', 'a', 'f', 0xE9, ' ', 0x20AC, ' ', 0x1F697});
        QTest::newRow("utf-8 byte order mark is kept")
            << QByteArray("\xEF\xBB\xBFok") << fromCodePoints({0xFEFF, 'o', 'k'});
        QTest::newRow("latin letter in windows-1252")
            << QByteArray("caf\xE9") << fromCodePoints({'c', 'a', 'f', 0xE9});
        // The leading C3 A9 is valid UTF-8, but the lone E9 fails, so even the valid pair is shown
        // as its two Windows-1252 characters.
        QTest::newRow("one bad byte makes the whole text windows-1252")
            << QByteArray("\xC3\xA9 \xE9") << fromCodePoints({0xC3, 0xA9, ' ', 0xE9});
        // E2 82 lacks its third byte, so the whole text falls back: E2 stays U+00E2 and 0x82
        // becomes U+201A, as in windows1252Range.
        QTest::newRow("sequence cut off at the end")
            << QByteArray("ok\xE2\x82") << fromCodePoints({'o', 'k', 0xE2, 0x201A});
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << fromCodePoints({0xC0, 0xAF});
        // UTF-8 rejects ED A0 80, so each byte is read alone: ED and A0 map to themselves and 0x80
        // becomes U+20AC.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << fromCodePoints({0xED, 0xA0, 0x20AC});
        // F4 90 80 80 would exceed U+10FFFF. In the fallback 0x90 has no Windows-1252 letter and
        // stays U+0090, and each 0x80 becomes U+20AC.
        QTest::newRow("beyond the last code point")
            << QByteArray("\xF4\x90\x80\x80") << fromCodePoints({0xF4, 0x0090, 0x20AC, 0x20AC});
        QTest::newRow("the five undefined bytes")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << fromCodePoints({0x81, 0x8D, 0x8F, 0x90, 0x9D});
    }

    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // The view carries the size, so a NUL inside the bytes reaches the decoder instead of
        // ending the text.
        QCOMPARE(reportToDisplayText(std::string_view(bytes.constData(), bytes.size())), shown);
    }

    // A name as the user sees it reaches the engine as the file system's bytes (UTF-8 here),
    // and comes back unchanged, also through the recent files' texts.
    void paths_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("/data/stock.csv")
                               << QByteArray("/data/stock.csv");
        QTest::newRow("blanks") << QStringLiteral("/data/West Side/stock 2.csv")
                                << QByteArray("/data/West Side/stock 2.csv");
        QTest::newRow("latin letters") << QStringLiteral("/data/H\u00E4ndler/caf\u00E9.csv")
                                       << QByteArray("/data/H\xC3\xA4ndler/caf\xC3\xA9.csv");
        QTest::newRow("outside the first plane")
            << (QStringLiteral("/data/") + QString::fromUcs4(U"\U0001F697") + ".csv")
            << QByteArray("/data/\xF0\x9F\x9A\x97.csv");
        QTest::newRow("relative") << QStringLiteral("stock.csv") << QByteArray("stock.csv");
    }

    // The path's native string is compared byte for byte with the expected UTF-8, then both
    // routes, path and path text, must give back the shown name unchanged.
    void paths() {
        QFETCH(QString, shown);
        QFETCH(QByteArray, bytes);
        const std::filesystem::path path = toPath(shown);
        QCOMPARE(QByteArray::fromStdString(path.native()), bytes);
        QCOMPARE(fromPath(path), shown);
        QCOMPARE(QByteArray::fromStdString(toPathText(shown)), bytes);
        QCOMPARE(fromPathText(toPathText(shown)), shown);
    }

    // Every byte from 0x80 to 0x9F against the Windows-1252 code page.
    void windows1252Range() {
        const char32_t expected[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
        };
        std::string bytes;
        for (int byte = 0x80; byte <= 0x9F; ++byte) bytes += static_cast<char>(byte);
        // Bytes 0x80 to 0x9F form no valid UTF-8 on their own, so the whole range goes through the
        // Windows-1252 fallback and is compared entry by entry with the table.
        QCOMPARE(reportToDisplayText(bytes), QString::fromUcs4(expected, 32));
    }

    // Any 8-bit text that is not UTF-8 shows one character per byte, none of them a replacement.
    void everyByteSurvives() {
        std::string bytes;
        for (int byte = 0; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
        // The bytes from 0x80 on make the text invalid UTF-8, so it is decoded entirely as
        // Windows-1252.
        const QString shown = reportToDisplayText(bytes);
        // Every resulting character lies below U+10000, so each byte gives exactly one UTF-16 unit
        // and the length stays 256.
        QCOMPARE(shown.size(), 256);
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        // Bytes 0xA0 to 0xFF and below 0x80 map to the same code point; the range in between is
        // checked in windows1252Range.
        for (int byte = 0xA0; byte <= 0xFF; ++byte) QCOMPARE(shown.at(byte).unicode(), byte);
        for (int byte = 0; byte < 0x80; ++byte) QCOMPARE(shown.at(byte).unicode(), byte);
    }
};

// No QApplication is made: the decoding and path helpers are called without an event loop or
// widgets.
QTEST_APPLESS_MAIN(ReportTextTest)
#include "report_text_test.moc"
