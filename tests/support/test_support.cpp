/*
 * Implements the shared test fixtures: self-removing scratch folders, whole-file reads and writes,
 * a one-call check of given bytes that also collects the side files, owned copies of findings,
 * builders of valid records, child-process runs, folder snapshots and a fault hook on the file
 * layer. InjectedFault writes its settings into file-level state that injectFault reads on each
 * file-layer call, so a newer InjectedFault overwrites an older one's settings, and any destructor
 * removes the hook.
 */
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "side_file_set.h"

namespace kavro::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // The counter keeps names apart within this process and the random number keeps them apart
    // between processes; either one alone can repeat.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // A folder that this call made: one that exists already belongs to another test process.
    do {
        path_ = fs::temp_directory_path() /
                ("kavro-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    } while (!fs::create_directory(path_));
}

ScratchDir::~ScratchDir() {
    // Every error is dropped, since a destructor must not throw and removal is only best effort.
    std::error_code ignored;
    // Tests may have taken permissions away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator visits only what lies below path_, so the folder itself gets its permissions
    // back here.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::filesystem::path> goldenInputs(const std::filesystem::path& sourceDir) {
    std::vector<std::filesystem::path> inputs;
    for (const char* folder :
         {"examples", "tests/win/fixtures", "tests/fuzz/corpus", "tests/fuzz/regressions",
          "tests/engine/fixtures", "tests/convert/fixtures"}) {
        // This overload throws when a folder is missing, so each listed folder must exist under
        // sourceDir.
        for (const auto& entry : std::filesystem::directory_iterator(sourceDir / folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".csv") {
                inputs.push_back(entry.path());
            }
        }
    }
    // Directory iteration order is unspecified; sorting gives the same order on every run.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps CR LF as given, and trunc replaces any earlier contents; a failed open or
    // write is not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A read can fail after the open succeeded: a /proc fdinfo file whose descriptor the
    // process closes meanwhile. The stream then throws whatever its exception mask says.
    try {
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

CheckOutcome checkBytes(const ScratchDir& dir, const std::string& input, const std::string& name) {
    const std::string path = dir.file(name);
    writeFile(path, input);
    CheckOutcome outcome;
    // reportOf fills outcome.summary through the pointer; the side files are read only afterwards,
    // and any that was not written becomes nullopt.
    outcome.report = reportOf(path, &outcome.summary);
    outcome.ok = readFile(path + std::string(okSuffix));
    outcome.error = readFile(path + std::string(errorSuffix));
    outcome.warning = readFile(path + std::string(warningSuffix));
    return outcome;
}

void FindingRecorder::finding(const Finding& finding) {
    RecordedFinding kept{finding,
                         std::string(finding.fieldName),
                         finding.value ? std::optional<std::string>(*finding.value) : std::nullopt,
                         std::string(finding.message),
                         std::string(finding.file),
                         std::string(finding.reason)};
    findings.push_back(std::move(kept));
    // The views are re-aimed only once the element is in the deque: aimed earlier, they would
    // point into `kept`, whose strings are moved from, and short strings change address when
    // moved.
    RecordedFinding& last = findings.back();
    last.finding.fieldName = last.fieldName;
    last.finding.value = last.value ? std::optional<std::string_view>(*last.value) : std::nullopt;
    last.finding.message = last.message;
    last.finding.file = last.file;
    last.finding.reason = last.reason;
}

std::vector<FindingKind> FindingRecorder::kinds() const {
    std::vector<FindingKind> result;
    for (const RecordedFinding& kept : findings) result.push_back(kept.finding.kind);
    return result;
}

std::array<std::string, fieldCount> validFields() {
    return {"1001",
            "\"D-17\"",
            "4711",
            "\"1HGCM82633A004352\"",
            "\"ST1234\"",
            "2003",  // as the VIN's year code says
            "\"Honda\"",
            "\"Civic\"",
            "\"EX\"",
            "\"2.0L I4\"",
            "\"CVT\"",
            "\"FWD\"",
            "18995.00",
            "19995.00",
            "42000",
            "\"Blue\"",
            "\"Black\"",
            "1",
            "\"One owner, clean history\"",
            "\"\"",
            "0",
            "17500.00",
            "\"KBB\"",
            "\"Good\"",
            "\"Gasoline\"",
            "31",
            "40",
            "\"\"",
            "\"\"",
            "\"Sunroof,Heated seats\"",
            "\"https://img.example/1.jpg\""};
}

std::string makeRecord(std::initializer_list<std::pair<int, std::string>> overrides) {
    std::array<std::string, fieldCount> fields = validFields();
    // Fields are numbered from 1, so at() throws std::out_of_range for 0 or anything above 31;
    // when a field is named twice, the later text wins.
    for (const auto& [number, text] : overrides)
        fields.at(static_cast<std::size_t>(number - 1)) = text;
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += fields[i];
    }
    return record;
}

// A European VIN: it carries neither a check digit nor a year code to be advised on.
std::string makeDistinctRecord(std::uint64_t n) {
    // Keeps the serial at six digits, 100000 to 999999, so the 11-character prefix gives a
    // 17-character VIN; n = 5 gives "100005". The serial repeats every 900000 values of n, but the
    // StockNumber uses all of n.
    const std::string number = std::to_string(100000 + n % 900000);
    return makeRecord(
        {{4, "\"WVWZZZ1JZ3W" + number + "\""}, {5, "\"ST" + std::to_string(n) + "\""}});
}

std::string recordWithNotes(std::size_t length) {
    std::string notes(length, 'n');
    // Commas fall at 7, 107, 207 and so on: length 10 has one and length 5 has none. Because the
    // field is quoted, they stay inside it.
    for (std::size_t at = 7; at < length; at += 100) notes[at] = ',';
    return makeRecord({{19, "\"" + notes + "\""}}) + "\r\n";
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                      std::optional<unsigned> userId) {
    return ChildProgram(arguments, workDir, userId).wait();
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                      StandardOutputTarget out) {
    return ChildProgram(arguments, workDir, out).wait();
}

std::map<std::string, std::string> folderSnapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // A link is recorded by its target and never followed; it is tested first because
        // is_directory would follow it.
        if (entry.is_symlink()) {
            entries[name] = "(link to " + fs::read_symlink(entry.path()).string() + ")";
        } else if (entry.is_directory()) {
            entries[name] = "(folder)";
        } else {
            entries[name] = readFile(entry.path().string()).value_or("(unreadable)");
        }
    }
    return entries;
}

namespace {

// The file layer's hook is a plain function: what it does is kept here.
std::atomic<long> faultCallsLeft{0};
std::optional<files::Operation> faultOperation;
InjectedFault::Action faultAction;

files::SystemError injectFault(files::Operation operation) {
    // Returning 0 lets the call reach the system, and operations other than `only` are not
    // counted.
    if (faultOperation && operation != *faultOperation) return 0;
    // fetch_sub returns the value before the decrement, so only the call that takes the count from
    // 1 to 0 runs the action. With call = 3, the third counted call fails and every other call
    // passes.
    return faultCallsLeft.fetch_sub(1) == 1 ? faultAction() : 0;
}

}  // namespace

InjectedFault::InjectedFault(long call, Action action, std::optional<files::Operation> only) {
    faultCallsLeft = call;
    faultOperation = only;
    faultAction = std::move(action);
    // The settings are in place before the hook goes in, so the first hooked call already sees
    // them.
    files::testing::setFaultHook(injectFault);
}

InjectedFault::InjectedFault(long call, files::SystemError error,
                             std::optional<files::Operation> only)
    : InjectedFault(
          call, [error] { return error; }, only) {}

InjectedFault::~InjectedFault() { files::testing::setFaultHook(nullptr); }

// The counter keeps falling below 0 as later calls come, so this stays true once the call has been
// made.
bool InjectedFault::reached() const { return faultCallsLeft <= 0; }

files::SystemError diskError() {
#ifdef _WIN32
    return 1117;  // ERROR_IO_DEVICE
#else
    return EIO;
#endif
}

std::optional<std::uintmax_t> temporarySize(const std::filesystem::path& sideFile) {
    namespace fs = std::filesystem;
    // A bare file name has no parent, so its temporaries are looked for in the current folder.
    const fs::path folder = sideFile.has_parent_path() ? sideFile.parent_path() : fs::path(".");
    std::optional<std::uintmax_t> largest;
    std::error_code error;
    // With the error_code overload, a missing folder yields no entries and so nullopt; an entry
    // whose size cannot be read is skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!isTemporaryOf(entry.path().filename(), sideFile)) continue;
        const std::uintmax_t size = entry.file_size(error);
        if (!error && (!largest || size > *largest)) largest = size;
    }
    return largest;
}

}  // namespace kavro::testing
