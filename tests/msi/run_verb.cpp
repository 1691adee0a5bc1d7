// Starts a file type's shell verb the way the Explorer does: reads the command line the registry
// holds for the verb, puts the file's path where it has %1, and starts that command line.
//   run_verb.exe KEY FILE
// KEY is the verb's key under HKEY_CURRENT_USER (…\shell\VERB). Prints the command line it
// started; exits 1 when the verb has no command, 2 when the command cannot start.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring registeredCommand(const std::wstring& verbKey) {
    const std::wstring commandKey = verbKey + L"\\command";
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, commandKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring command(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, commandKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     command.data(), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    command.resize(wcslen(command.c_str()));
    return command;
}

std::wstring withFile(std::wstring command, const std::wstring& file) {
    for (auto at = command.find(L"%1"); at != std::wstring::npos;
         at = command.find(L"%1", at + file.size())) {
        command.replace(at, 2, file);
    }
    return command;
}

void printUtf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: run_verb KEY FILE\n");
        return 64;
    }
    const std::wstring command = registeredCommand(argv[1]);
    if (command.empty()) return 1;
    std::wstring commandLine = withFile(command, argv[2]);
    printUtf8(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 2;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
