// The window's resident memory on the two large feeds: a 50 MB feed exported with semicolons
// and 16 MB of two-field records (a report of about 390 MB). Memory, not time: the peak that
// the kernel records for the process must stay under 250 MiB.
#include <QTabWidget>
#include <QTableView>
#include <fstream>

#include "findings_page.h"
#include "window_support.h"

using kavro::testing::Harness;

namespace {

constexpr long limitKiB = 250 * 1024;

// A figure of /proc/self/status, such as VmHWM (the peak) or VmRSS, in KiB.
long statusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

}  // namespace

class WindowMemoryTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:

    void largeFeedsStayUnderTheLimit_data() {
        QTest::addColumn<QString>("feed");
        QTest::newRow("50 MB with semicolons") << "semicolons";
        QTest::newRow("16 MB of two-field records") << "two fields";
    }

    void largeFeedsStayUnderTheLimit() {
        QFETCH(QString, feed);
        Harness harness;
        harness.window.show();
        const std::string path = harness.scratch.file("feed.csv");
        if (feed == "semicolons") {
            kavro::testing::writeRepeated(path, kavro::testing::semicolonRecord(), 50'000'000);
        } else {
            kavro::testing::writeRepeated(path, "a,b\r\n", 16 << 20);
        }
        harness.check(path);
        harness.waitForCheckEnd();
        QVERIFY(harness.model().result().findings->size() > 100'000);

        // Both tabs painted, the table sorted and scrolled to its end.
        QTest::qWait(1);
        harness.window.tabs().setCurrentIndex(1);
        QTableView& table = harness.window.findingsPage().table();
        table.sortByColumn(0, Qt::DescendingOrder);
        table.scrollToBottom();
        harness.window.grab();

        const long peak = statusKiB("VmHWM");
        qInfo("peak resident memory %ld KiB, now %ld KiB", peak, statusKiB("VmRSS"));
        QVERIFY(peak > 0);
        QVERIFY2(peak < limitKiB, qPrintable(QString::number(peak) + " KiB"));
    }
};

QTEST_MAIN(WindowMemoryTest)
#include "window_memory_test.moc"
