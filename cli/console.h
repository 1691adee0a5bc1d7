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
// the windows show it (UTF-8, else Windows-1252). After the first write that fails it writes
// nothing more.
class ConsoleStream {
  public:
    explicit ConsoleStream(std::FILE* stream);
    void write(std::string_view bytes);
    void flush();
    // Flushes and closes the stream: a full disk may show only there.
    void close();
    // The error number of the write that failed, 0 while none did.
    int failure() const { return failure_; }

  private:
    void noteFailure(bool failed);

    std::FILE* stream_;
    bool console_;
    std::string pendingLine_;
    int failure_ = 0;
};

}  // namespace kavro::cli
