// kavro-check --format=json: one JSON object a line for every finding, then one for each
// file's summary. Every line goes to the sink as it is made, so a report of any size takes no
// memory, and every string in it is the display text of its bytes (valid UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "kavro/check.h"

namespace kavro::cli {

class JsonLinesWriter {
  public:
    explicit JsonLinesWriter(TextSink sink);

    void finding(std::string_view file, const Finding& finding);
    // `status` is the exit status that the file's check stands for.
    void summary(std::string_view file, const Summary& summary, int status);

  private:
    class Line;
    TextSink sink_;
};

}  // namespace kavro::cli
