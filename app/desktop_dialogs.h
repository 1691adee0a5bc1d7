// The desktop's own dialogs, as the main window asks them by default: tests stand in for each.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "window_model.h"

class QWidget;

namespace kavro::gui {

// The file-open dialog over `parent`, listing every file, or CSV files, or workbooks; nothing
// when cancelled.
std::optional<QString> askForFileToOpen(QWidget& parent);
// The save dialog for `target`, proposing `proposed`; nothing when cancelled.
std::optional<QString> askWhereToSave(QWidget& parent, shell::SaveTarget target,
                                      const QString& proposed);
// Whether to export only the findings that the filter shows (true) or all of them; nothing when
// cancelled.
std::optional<bool> askOnlyShown(QWidget& parent);
// Which of a workbook's sheets to convert, `proposed` first chosen; nothing when cancelled.
std::optional<std::size_t> askForSheet(QWidget& parent, const QStringList& names,
                                       std::size_t proposed);
bool openUrl(const QUrl& url);
void showFailure(QWidget& parent, const QString& text);
void showAbout(QWidget& parent, const QString& title, const QString& text);
// Asks whether edits not saved may go, No first; true: they may.
bool askDiscardEdits(QWidget& parent, const QString& question);

}  // namespace kavro::gui
