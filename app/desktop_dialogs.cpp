/*
 * Wraps Qt's standard file, input and message dialogs in plain functions that take the parent
 * widget and return the user's answer, or std::nullopt when the user cancels. Titles and labels
 * come from the shell's wording texts through fromShell, and titleOf picks the save dialog's title
 * from the SaveTarget. Each function blocks until its dialog closes. answered turns the empty path
 * that Qt's file dialogs return on cancel into no answer.
 */
#include "desktop_dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "report_text.h"
#include "wording.h"

namespace kavro::gui {

namespace {

// Each listed target has its own wording text; any other value falls through to an empty view,
// which becomes an empty dialog title.
std::string_view titleOf(shell::SaveTarget target) {
    switch (target) {
        case shell::SaveTarget::Report:
            return shell::wording::saveReportTitle;
        case shell::SaveTarget::ConvertedFile:
            return shell::wording::convertTitle;
        case shell::SaveTarget::Findings:
            return shell::wording::exportFindingsTitle;
        case shell::SaveTarget::CorrectedFile:
            return shell::wording::saveCorrectedTitle;
        case shell::SaveTarget::RejectsWorkbook:
            return shell::wording::exportRejectsTitle;
    }
    return {};
}

// Qt's file dialogs return an empty string when cancelled, so an empty path is read as no answer.
std::optional<QString> answered(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> askForFileToOpen(QWidget& parent) {
    const QString filters =
        QStringLiteral("All files (*);;CSV files (*.csv);;Spreadsheets (*.xlsx *.xlsm *.ods)");
    // Filters are separated by ';;', and with no selected filter given the first one, all files,
    // is preselected; the empty caption and folder leave both to Qt.
    return answered(QFileDialog::getOpenFileName(&parent, QString(), QString(), filters));
}

std::optional<QString> askWhereToSave(QWidget& parent, shell::SaveTarget target,
                                      const QString& proposed) {
    // `proposed` is the dialog's starting folder and file name; no filter list is passed.
    return answered(QFileDialog::getSaveFileName(&parent, fromShell(titleOf(target)), proposed));
}

// Asked before the save dialog, only when a filter is set; the filtered rows are what the user
// looks at, so they are the first answer.
std::optional<bool> askOnlyShown(QWidget& parent) {
    // The dialog lives on the stack; the layout reparents the checkbox and button box to it, so
    // all of them go when the function returns.
    QDialog dialog(&parent);
    dialog.setWindowTitle(fromShell(shell::wording::exportFindingsTitle));
    auto* onlyShown = new QCheckBox(fromShell(shell::wording::exportOnlyShown));
    // Checked by default, so accepting at once exports only the findings the filter shows.
    onlyShown->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(onlyShown);
    layout->addWidget(buttons);
    // Anything but OK, including Escape and the close box, gives no answer; the checkbox is read
    // only after acceptance.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return onlyShown->isChecked();
}

std::optional<std::size_t> askForSheet(QWidget& parent, const QStringList& names,
                                       std::size_t proposed) {
    // The proposed index is clamped to the last sheet, so proposing 5 among three sheets
    // preselects the third; the list is not editable, so the returned text is one of `names`.
    bool chosen = false;
    const QString name = QInputDialog::getItem(
        &parent, fromShell(shell::wording::chooseSheetTitle),
        fromShell(shell::wording::chooseSheetLabel), names,
        static_cast<int>(std::min<std::size_t>(proposed, names.size() - 1)), false, &chosen);
    // The name is mapped back by its first match, so with two sheets of the same name the first
    // one's index is returned.
    const qsizetype index = names.indexOf(name);
    if (!chosen || index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
}

bool openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void showFailure(QWidget& parent, const QString& text) {
    // The parent's window title serves as the message box caption.
    QMessageBox::warning(&parent, parent.windowTitle(), text);
}

void showAbout(QWidget& parent, const QString& title, const QString& text) {
    QMessageBox::about(&parent, title, text);
}

bool askDiscardEdits(QWidget& parent, const QString& question) {
    // No is the default button, so Enter keeps the edits; only an explicit Yes returns true.
    return QMessageBox::question(&parent, parent.windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kavro::gui
