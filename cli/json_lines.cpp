#include "json_lines.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace kavro::cli {

// One object, written member by member. Every key, string and number is serialised by the JSON
// library; long strings go through in pieces, so the line is handed on before it grows large.
class JsonLinesWriter::Line {
  public:
    explicit Line(const TextSink& sink) : sink_(sink) { text_ = "{"; }

    void text(std::string_view key, std::string_view bytes) {
        name(key);
        text_ += '"';
        displayText(bytes, [this](std::string_view piece) {
            const std::string quoted = nlohmann::json(std::string(piece)).dump();
            text_.append(quoted, 1, quoted.size() - 2);
            if (text_.size() >= handOnSize) handOn();
        });
        text_ += '"';
    }

    void optionalText(std::string_view key, std::optional<std::string_view> bytes) {
        if (bytes) {
            text(key, *bytes);
        } else {
            name(key);
            text_ += "null";
        }
    }

    // The engine's kind and severity names: lower-case letters and hyphens only.
    void identifier(std::string_view key, std::string_view id) {
        name(key);
        text_ += '"';
        text_ += id;
        text_ += '"';
    }

    // Numbers and null need no serialiser: their text is their decimal digits, or null.
    void number(std::string_view key, std::optional<std::uint64_t> number) {
        name(key);
        text_ += number ? std::to_string(*number) : std::string("null");
    }

    void value(std::string_view key, const nlohmann::ordered_json& value) {
        name(key);
        text_ += value.dump();
    }

    void end() {
        text_ += "}\n";
        handOn();
    }

  private:
    static constexpr std::size_t handOnSize = 1 << 16;

    // The keys are this program's own identifiers, letters only: nothing in them needs escaping.
    void name(std::string_view key) {
        if (text_.size() > 1 || handedOn_) text_ += ',';
        text_ += '"';
        text_ += key;
        text_ += "\":";
    }

    void handOn() {
        sink_(text_);
        text_.clear();
        handedOn_ = true;
    }

    const TextSink& sink_;
    std::string text_;
    bool handedOn_ = false;
};

namespace {

std::optional<std::string_view> unlessEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return text;
}

nlohmann::ordered_json sideFilesOf(std::string_view file, const Summary& summary) {
    nlohmann::ordered_json paths = nlohmann::ordered_json::object();
    for (const SideFile side : allSideFiles) {
        const std::string label(sideFileLabel(side));
        if (summary.outcome(side) == SideFileOutcome::Written) {
            // The input's name as given, with the suffix: no round trip through a path.
            paths[label] = displayText(std::string(file) + std::string(suffixOf(side)));
        } else {
            paths[label] = nullptr;
        }
    }
    return paths;
}

nlohmann::ordered_json summaryOf(std::string_view file, const Summary& summary, int status) {
    nlohmann::ordered_json ioErrors = nlohmann::ordered_json::array();
    for (const FindingKind kind : summary.ioErrors) ioErrors.push_back(kindId(kind));
    return {
        {"records", summary.records},
        {"accepted", summary.accepted},
        {"withWarnings", summary.withWarnings},
        {"rejected", summary.rejected},
        {"advice", summary.advice},
        {"status", status},
        {"cancelled", summary.cancelled},
        {"ioErrors", std::move(ioErrors)},
        {"sideFiles", sideFilesOf(file, summary)},
    };
}

}  // namespace

JsonLinesWriter::JsonLinesWriter(TextSink sink) : sink_(std::move(sink)) {}

void JsonLinesWriter::finding(std::string_view file, const Finding& finding) {
    Line line(sink_);
    line.text("file", file);
    line.identifier("severity", severityName(finding.severity));
    line.identifier("kind", kindId(finding.kind));
    line.number("record", finding.record);
    line.number("line", finding.line);
    line.number("firstLine", finding.firstLine);
    line.number("offset", finding.offset);
    line.number("length", finding.length);
    line.optionalText("field", unlessEmpty(finding.fieldName));
    line.number("fieldNumber", finding.fieldNumber == 0
                                   ? std::nullopt
                                   : std::optional<std::uint64_t>(finding.fieldNumber));
    line.optionalText("value", finding.value);
    line.text("message", finding.message);
    line.end();
}

void JsonLinesWriter::summary(std::string_view file, const Summary& summary, int status) {
    Line line(sink_);
    line.text("file", file);
    line.value("summary", summaryOf(file, summary, status));
    line.end();
}

}  // namespace kavro::cli
