// Holds a file open as an editor or a spreadsheet program keeps a file that the user has
// opened: others may read and write it, but not delete it or rename over it.
//   hold_file PATH
// Once the file is open, PATH.held appears; the program ends when PATH.release appears, or
// after a minute.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 64;
    const std::filesystem::path path = argv[1];
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    std::filesystem::path held = path, release = path;
    std::ofstream(held += ".held").put('\n');
    release += ".release";
    for (int tick = 0; tick < 600 && !std::filesystem::exists(release); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CloseHandle(file);
    return 0;
}
