/*
 * Windows counterpart of the child-program support. start joins the quoted arguments into one
 * command line and runs it with CreateProcessW, giving the child inheritable handles: NUL for
 * input, plus files for its output and errors. The destructor, wait and running wait on the
 * process handle. The first wait stores a ProgramRun in result_. Running as another user and the
 * full-device target are refused with exceptions. The failure reasons are system message texts.
 */
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <stdexcept>

#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::testing {

namespace fs = std::filesystem;

namespace {

// One argument as the C runtime's parser reads it back: quoted, with backslashes doubled only
// where they stand before a quote.
std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable by a process created with inheritance on. The share modes
    // leave the files open to other readers and writers.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string systemMessage(DWORD error) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    // FormatMessageA returns 0 when it has no text, giving an empty message; the trailing CR LF of
    // system text is stripped.
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// The child's standard output. A pipe's reader is closed before the child starts, so that its
// writes fail; Windows has no device that refuses every write.
HANDLE outputFor(StandardOutputTarget target, const fs::path& collected) {
    switch (target) {
        case StandardOutputTarget::Collected:
            return inheritable(collected, GENERIC_WRITE, CREATE_ALWAYS);
        case StandardOutputTarget::FullDevice:
            throw std::runtime_error("Windows has no device that refuses every write");
        case StandardOutputTarget::ClosedPipe:
            break;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &attributes, 0)) throw std::runtime_error("no pipe");
    // Closing the only reader leaves the child's writes with nobody to read them.
    CloseHandle(reader);
    return writer;
}

}  // namespace

std::string missingFileReason() { return systemMessage(ERROR_FILE_NOT_FOUND); }

// Windows opens no folder as a file: it denies the access.
std::string folderReason() { return systemMessage(ERROR_ACCESS_DENIED); }

ChildProgram::ChildProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                           std::optional<unsigned> userId) {
    if (userId) throw std::runtime_error("running as another user needs a POSIX system");
    start(arguments, workDir, userId, StandardOutputTarget::Collected);
}

ChildProgram::ChildProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                           StandardOutputTarget out) {
    start(arguments, workDir, std::nullopt, out);
}

void ChildProgram::start(const std::vector<std::string>& arguments, const fs::path& workDir,
                         std::optional<unsigned>, StandardOutputTarget target) {
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine += L' ';
        // Every argument is quoted even without spaces, and the arguments are joined by single
        // spaces.
        commandLine += quoted(files::pathFromText(argument).native());
    }
    const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = outputFor(target, fs::path(outputDir_.path()) / "stdout");
    const HANDLE err =
        inheritable(fs::path(outputDir_.path()) / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // With no application name, the program is the command line's first token; inheritance TRUE
    // hands the three handles over.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, workDir.c_str(), &startup, &process);
    // The parent closes its copies even when the start failed, so only the child keeps the files
    // open.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    CloseHandle(process.hThread);
    // The thread handle was closed above; the process handle is kept for waiting and termination.
    process_ = process.hProcess;
    pid_ = int(process.dwProcessId);
}

ChildProgram::~ChildProgram() {
    if (process_ == nullptr) return;
    if (!result_) {
        // An unfinished child is ended and waited for before its handle is closed.
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
}

bool ChildProgram::running() {
    if (result_) return false;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) return true;
    wait();
    return false;
}

// Windows has no signals to send; the process is ended with the signal's number as status.
void ChildProgram::kill(int signal) {
    // e.g. kill(9) gives exit code 137; collect stores it as exitStatus and leaves signal unset.
    if (!result_) TerminateProcess(process_, UINT(128 + signal));
}

ProgramRun ChildProgram::wait() {
    if (result_) return *result_;
    WaitForSingleObject(process_, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(process_, &memory, sizeof memory);
    // The peak working set is in bytes, divided by 1024 for KiB.
    result_ = collect(int(status), long(memory.PeakWorkingSetSize / 1024));
    return *result_;
}

ProgramRun ChildProgram::collect(int status, long peakResidentKiB) {
    ProgramRun run;
    // With no signals on Windows, the whole exit code goes into exitStatus.
    run.exitStatus = status;
    run.out = readFile(outputDir_.file("stdout")).value_or("");
    run.err = readFile(outputDir_.file("stderr")).value_or("");
    run.peakResidentKiB = peakResidentKiB;
    return run;
}

}  // namespace kavro::testing
