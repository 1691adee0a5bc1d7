#include "desktop_dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QVBoxLayout>

#include "report_text.h"
#include "wording.h"

namespace kavro::gui {

namespace {

std::string_view titleOf(shell::SaveTarget target) {
    switch (target) {
        case shell::SaveTarget::Report:
            return shell::wording::saveReportTitle;
        case shell::SaveTarget::ConvertedFile:
            return shell::wording::convertTitle;
        case shell::SaveTarget::Findings:
            return shell::wording::exportFindingsTitle;
    }
    return {};
}

std::optional<QString> answered(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> askForFileToOpen(QWidget& parent) {
    return answered(QFileDialog::getOpenFileName(&parent));
}

std::optional<QString> askWhereToSave(QWidget& parent, shell::SaveTarget target,
                                      const QString& proposed) {
    return answered(QFileDialog::getSaveFileName(&parent, fromShell(titleOf(target)), proposed));
}

// Asked before the save dialog, only when a filter is set; the filtered rows are what the user
// looks at, so they are the first answer.
std::optional<bool> askOnlyShown(QWidget& parent) {
    QDialog dialog(&parent);
    dialog.setWindowTitle(fromShell(shell::wording::exportFindingsTitle));
    auto* onlyShown = new QCheckBox(fromShell(shell::wording::exportOnlyShown));
    onlyShown->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(onlyShown);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return onlyShown->isChecked();
}

bool openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void showFailure(QWidget& parent, const QString& text) {
    QMessageBox::warning(&parent, parent.windowTitle(), text);
}

}  // namespace kavro::gui
