// What the window keeps between runs with QSettings: the recent files, and its size, place and
// the findings table's share.
#pragma once

#include <QString>
#include <string>
#include <vector>

class FindingsPage;
class QWidget;

namespace kavro::gui {

// The key under which QSettings keeps them.
extern const QString settingsOrganisation;
extern const QString settingsApplication;

// As the shell core's path texts.
std::vector<std::string> storedRecentFiles();
void storeRecentFiles(const std::vector<std::string>& paths);

void restorePlaces(QWidget& window, FindingsPage& findings);
void storePlaces(const QWidget& window, const FindingsPage& findings);

}  // namespace kavro::gui
