// The window under test with stand-ins for the desktop: a file chooser that answers from a list,
// save choosers for the report, the converted file, the exported findings and the corrected
// file, an answer to whether edits may go, a recorder of the files and folders handed to the
// desktop and of the failures told, and the engine's check behind a gate that tests can hold.
#pragma once

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "findings_page.h"
#include "gated_check.h"
#include "kavro_gui_dlg.h"
#include "test_support.h"
#include "window_widgets.h"

namespace kavro::testing {

// Gives this test process folders of its own for what the desktop keeps for the user: the
// settings with the recent files, and the data, cache, state and runtime folders that Qt and
// its plug-ins take from the environment. Window tests that run at once, in one CTest run or in
// two, then never see each other's entries. Called from the test's initMain, before the
// application object reads the environment; the folders go when the process ends.
inline void useDesktopFoldersOfThisProcess() {
    static const ScratchDir root;
    const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_STATE_HOME", "state"},
                                                           {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : folders) {
        const std::filesystem::path folder = root.path() / name;
        std::filesystem::create_directory(folder);
        // Qt refuses a runtime folder that others may enter.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        qputenv(variable, QByteArray::fromStdString(folder.string()));
    }
    // QSettings fixes its folder at its first use; set it outright rather than rely on that.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((root.path() / "config").string()));
}

// Runs the event loop until `done` holds; a hang is ended by the test's own timeout.
template <typename Condition>
void waitUntil(Condition done) {
    while (!done()) QTest::qWait(5);
}

class Harness {
  public:
    enum class Checks { run, held };

    explicit Harness(std::vector<std::string> arguments = {"kavro-syntax-checker-gui"},
                     Checks checks = Checks::run)
        : window(std::move(arguments), services()) {
        if (checks == Checks::run) gate.release();
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = scratch.file(name);
        writeFile(path, bytes);
        return path;
    }

    shell::WindowModel& model() const { return window.model(); }
    // Checks `path` as a file chosen in the file-open dialog or dropped is checked.
    void check(const std::string& path) const { model().fileChosen(path); }
    bool checkRunning() const { return model().state() == shell::WindowState::Working; }
    bool converting() const { return model().state() == shell::WindowState::Converting; }

    // Starts a check with `start` and waits until it holds at its first progress report.
    template <typename Start>
    void startHeld(Start start) {
        gate.holdFromNow();
        const int before = gate.reached();
        start();
        gate.waitUntilReached(before + 1);
    }

    void waitForCheckEnd() {
        waitUntil([this] { return !checkRunning(); });
    }

    // Until the conversion and the check of its output that follows have ended.
    void waitForWorkEnd() {
        waitUntil([this] { return !model().working(); });
    }

    QString shownText() const { return window.reportEdit().toPlainText(); }
    // Whether the report box or "Working ..." shows in the window, or would once it is shown.
    bool reportShown() const { return window.reportEdit().isVisibleTo(&window); }
    bool labelShown() const { return window.workingLabel().isVisibleTo(&window); }

    // The File menu's item whose text, without its mnemonic, is `text`.
    QAction* menuItem(const QString& text) const {
        for (QAction* item : fileMenu()->actions()) {
            if (QString(item->text()).remove('&') == text) return item;
        }
        return nullptr;
    }

    QMenu* fileMenu() const {
        const QList<QAction*> menus = window.findChild<QMenuBar*>()->actions();
        return menus.isEmpty() ? nullptr : menus.first()->menu();
    }

    ScratchDir scratch;
    // The program's install folder, with bin/ the program's folder: empty until a test puts
    // the user's guide in it.
    ScratchDir install;
    GatedCheck gate;
    std::deque<std::optional<std::string>> answers;  // the chooser's next answers; empty: cancel
    std::optional<std::string> saveAnswer;
    std::optional<std::string> convertAnswer;    // where to save the converted file; empty: cancel
    std::optional<std::string> exportAnswer;     // where to export the findings; empty: cancel
    std::optional<bool> onlyShownAnswer;         // export only the filtered rows; empty: cancel
    std::optional<std::string> correctedAnswer;  // where to save the corrected file; empty: cancel
    std::vector<QString> proposedCorrectedNames;
    bool discardAnswer = true;  // whether edits not saved may go when asked
    std::vector<QString> discardQuestions;
    std::vector<QString> proposedConvertNames;
    std::vector<QString> proposedExportNames;
    int onlyShownAsked = 0;
    std::optional<std::size_t> sheetAnswer;  // the index of the sheet chosen; empty: cancel
    std::vector<QStringList> sheetsOffered;
    int chooserCalls = 0;
    bool windowVisibleWhenAsked = false;
    bool controlsHiddenWhenAsked = false;
    std::vector<std::string> checkedPaths;  // as the check was given them
    std::vector<QUrl> openedUrls;
    bool desktopOpens = true;       // what the desktop answers when handed a file or folder
    std::vector<QString> failures;  // the message boxes shown
    std::vector<std::pair<QString, QString>> aboutBoxes;  // title and text
    bool runOutOfMemory = false;
    // Conversions wait before their first byte until they are cancelled: a conversion midway.
    bool holdConversions = false;
    std::atomic<bool> conversionHeld{false};
    CKavroSyntaxCheckerGUIDlg window;

  private:
    static std::optional<QString> answer(const std::optional<std::string>& path) {
        if (!path) return std::nullopt;
        return QString::fromStdString(*path);
    }

    std::optional<QString> chooseSaveFile(shell::SaveTarget target, const QString& proposed) {
        switch (target) {
            case shell::SaveTarget::Report:
                return answer(saveAnswer);
            case shell::SaveTarget::ConvertedFile:
                proposedConvertNames.push_back(proposed);
                return answer(convertAnswer);
            case shell::SaveTarget::Findings:
                proposedExportNames.push_back(proposed);
                return answer(exportAnswer);
            case shell::SaveTarget::CorrectedFile:
                proposedCorrectedNames.push_back(proposed);
                return answer(correctedAnswer);
            case shell::SaveTarget::RejectsWorkbook:
                break;
        }
        return std::nullopt;
    }

    CKavroSyntaxCheckerGUIDlg::Services services() {
        CKavroSyntaxCheckerGUIDlg::Services services;
        services.chooseFile = [this](QWidget& parent) { return choose(parent); };
        services.chooseSaveFile = [this](QWidget&, shell::SaveTarget target,
                                         const QString& proposed) {
            return chooseSaveFile(target, proposed);
        };
        services.chooseOnlyShown = [this](QWidget&) {
            ++onlyShownAsked;
            return onlyShownAnswer;
        };
        services.chooseSheet = [this](QWidget&, const QStringList& names, std::size_t) {
            sheetsOffered.push_back(names);
            return sheetAnswer;
        };
        services.model.check = [this](const std::filesystem::path& path, CheckObserver& observer,
                                      const CheckControl& control) {
            checkedPaths.push_back(path.string());
            if (runOutOfMemory) throw std::bad_alloc();
            return gate(path, observer, control);
        };
        services.model.convert =
            [this](const std::filesystem::path& in, const std::filesystem::path& out,
                   const ConvertControl& control, const ConvertOptions& options) {
                if (holdConversions) holdUntilCancelled(control);
                return kavro::convertFile(in, out, control, options);
            };
        services.openUrl = [this](const QUrl& url) {
            openedUrls.push_back(url);
            return desktopOpens;
        };
        services.tellFailure = [this](QWidget&, const QString& text) { failures.push_back(text); };
        services.showAbout = [this](QWidget&, const QString& title, const QString& text) {
            aboutBoxes.emplace_back(title, text);
        };
        services.model.programFolder = install.path() / "bin";
        services.confirmDiscardEdits = [this](QWidget&, const QString& question) {
            discardQuestions.push_back(question);
            return discardAnswer;
        };
        return services;
    }

    void holdUntilCancelled(const ConvertControl& control) {
        conversionHeld = true;
        for (int tick = 0; tick < 60000 && !control.cancel->load(); ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::optional<QString> choose(QWidget& parent) {
        ++chooserCalls;
        windowVisibleWhenAsked = parent.isVisible();
        controlsHiddenWhenAsked = !reportShown() && !labelShown();
        if (answers.empty()) return std::nullopt;
        const std::optional<std::string> next = answers.front();
        answers.pop_front();
        return answer(next);
    }
};

// Writes `record` over and over into `path`, up to `bytes`, without holding the whole file.
inline void writeRepeated(const std::string& path, const std::string& record, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    while (chunk.size() + record.size() <= std::min<std::size_t>(bytes, 1 << 20)) chunk += record;
    std::size_t written = 0;
    while (written + chunk.size() <= bytes) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
    }
    for (; written + record.size() <= bytes; written += record.size()) out << record;
}

// A record as a spreadsheet exports it with semicolons between the fields: no value quoted,
// as none holds a semicolon or a quote.
inline std::string semicolonRecord() {
    std::string record;
    for (std::string field : validFields()) {
        if (field.size() >= 2 && field.front() == '"') field = field.substr(1, field.size() - 2);
        record += (record.empty() ? "" : ";") + field;
    }
    return record + "\r\n";
}

// Records of two fields each: every one is rejected, and each rejection is a block of the
// report about 23 times the record's size.
inline std::string twoFieldRecords(std::size_t bytes) {
    std::string feed;
    feed.reserve(bytes);
    while (feed.size() + 5 <= bytes) feed += "a,b\r\n";
    return feed;
}

inline std::string semicolonFeed(std::size_t bytes) {
    const std::string record = semicolonRecord();
    std::string feed;
    feed.reserve(bytes);
    while (feed.size() + record.size() <= bytes) feed += record;
    return feed;
}

}  // namespace kavro::testing
