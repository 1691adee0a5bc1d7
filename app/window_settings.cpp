/*
 * Keeps the recent files, the window geometry and the findings splitter state in QSettings. Every
 * call opens the store under settingsOrganisation and settingsApplication. Recent files are stored
 * as a string list and converted to and from the shell core's path texts. restorePlaces and
 * storePlaces read and write the same two keys.
 */
#include "window_settings.h"

#include <QSettings>
#include <QSplitter>
#include <QStringList>
#include <QWidget>

#include "findings_page.h"
#include "report_text.h"

namespace kavro::gui {

const QString settingsOrganisation = QStringLiteral("Kavro Syntax Application");
const QString settingsApplication = QStringLiteral("Kavro Syntax Checker GUI");

namespace {

const QString recentFilesKey = QStringLiteral("recentFiles");
const QString geometryKey = QStringLiteral("window/geometry");
const QString findingsSplitterKey = QStringLiteral("window/findingsSplitter");

// Each call makes a new QSettings object on the same organisation and application, so values
// written through one are read back by a later one.
QSettings settings() { return QSettings(settingsOrganisation, settingsApplication); }

}  // namespace

std::vector<std::string> storedRecentFiles() {
    std::vector<std::string> paths;
    // A missing key yields an empty list, and so no recent files.
    for (const QString& path : settings().value(recentFilesKey).toStringList()) {
        paths.push_back(toPathText(path));
    }
    return paths;
}

void storeRecentFiles(const std::vector<std::string>& paths) {
    QStringList stored;
    for (const std::string& path : paths) stored << fromPathText(path);
    settings().setValue(recentFilesKey, stored);
}

void restorePlaces(QWidget& window, FindingsPage& findings) {
    const QSettings stored = settings();
    // When nothing is stored, the byte array is empty, and restoreGeometry then leaves the window
    // at the size it was built with.
    window.restoreGeometry(stored.value(geometryKey).toByteArray());
    findings.restoreShares(stored.value(findingsSplitterKey).toByteArray());
}

void storePlaces(const QWidget& window, const FindingsPage& findings) {
    QSettings stored = settings();
    stored.setValue(geometryKey, window.saveGeometry());
    stored.setValue(findingsSplitterKey, findings.splitter().saveState());
}

}  // namespace kavro::gui
