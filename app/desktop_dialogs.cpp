#include "desktop_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kavro::gui {

namespace {

struct SaveDialog {
    const char* title;
    const char* types;
};

SaveDialog saveDialogFor(shell::SaveTarget target) {
    switch (target) {
        case shell::SaveTarget::Report:
            return {"Save report as", "Text files (*.txt);;All files (*)"};
        case shell::SaveTarget::ConvertedFile:
            return {"Convert for import", "CSV files (*.csv);;All files (*)"};
        case shell::SaveTarget::Findings:
            return {"Export findings", "CSV files (*.csv);;All files (*)"};
    }
    return {"Save as", "All files (*)"};
}

std::optional<QString> answered(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> askForFileToOpen(QWidget& parent) {
    return answered(QFileDialog::getOpenFileName(&parent, QStringLiteral("Open")));
}

std::optional<QString> askWhereToSave(QWidget& parent, shell::SaveTarget target,
                                      const QString& proposed) {
    const SaveDialog dialog = saveDialogFor(target);
    return answered(QFileDialog::getSaveFileName(&parent, QString::fromLatin1(dialog.title),
                                                 proposed, QString::fromLatin1(dialog.types)));
}

std::optional<bool> askOnlyShown(QWidget& parent) {
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Export findings"),
        QStringLiteral("Export only the findings that the filter shows, or all of them?"),
        QMessageBox::Cancel, &parent);
    QPushButton* shown = box.addButton(QStringLiteral("&Shown only"), QMessageBox::AcceptRole);
    QPushButton* all = box.addButton(QStringLiteral("&All findings"), QMessageBox::AcceptRole);
    box.setDefaultButton(shown);
    box.exec();
    if (box.clickedButton() == shown) return true;
    if (box.clickedButton() == all) return false;
    return std::nullopt;
}

bool openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void showFailure(QWidget& parent, const QString& text) {
    QMessageBox::warning(&parent, parent.windowTitle(), text);
}

}  // namespace kavro::gui
