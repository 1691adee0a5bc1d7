// Checks one file and dies, as a killed process does, at the Nth call of the file layer:
//   killed_check N FILE
// Exits with 0 when the check ended before its Nth call.
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "kavro/check.h"
#include "kavro/system_files.h"

namespace {

std::atomic<long> callsLeft{0};

[[noreturn]] void dieAsKilled() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 128 + 9);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::_Exit(128 + 9);
}

kavro::files::SystemError dieAtLastCall(kavro::files::Operation) {
    if (callsLeft.fetch_sub(1) == 1) dieAsKilled();
    return 0;
}

class Ignored : public kavro::CheckObserver {
  public:
    void finding(const kavro::Finding&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const std::vector<std::string> arguments = kavro::files::programArguments(argc, argv);
    callsLeft = std::stol(arguments[0]);
    kavro::files::testing::setFaultHook(dieAtLastCall);
    Ignored observer;
    kavro::checkFile(kavro::files::pathFromText(arguments[1]), observer);
    return 0;
}
