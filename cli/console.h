// Standard output and error as the running system has them. On Windows they carry the report's
// bytes untranslated when redirected, and legible text when they are a console.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kavro::cli {

// No translation of line ends: a report's CR LF stays CR LF.
void useBinaryStreams();
bool isTerminal(std::FILE* stream);

// Writes to one standard stream: raw bytes, or on a Windows console text read line by line as
// the windows show it (UTF-8, else Windows-1252).
class ConsoleStream {
  public:
    explicit ConsoleStream(std::FILE* stream);
    void write(std::string_view bytes);
    void flush();

  private:
    std::FILE* stream_;
    bool console_;
    std::string pendingLine_;
};

}  // namespace kavro::cli
