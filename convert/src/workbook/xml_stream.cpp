#include "xml_stream.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace kavro::workbook {
namespace {

constexpr char separator = '\x01';
constexpr std::size_t block = 256 * 1024;

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Space spaceOf(std::string_view uri) {
    if (endsWith(uri, "spreadsheetml/2006/main")) return Space::Spreadsheet;
    if (endsWith(uri, "officeDocument/2006/relationships")) return Space::Relationships;
    if (endsWith(uri, ":table:1.0")) return Space::Table;
    if (endsWith(uri, ":office:1.0")) return Space::Office;
    if (endsWith(uri, ":text:1.0")) return Space::Text;
    if (endsWith(uri, ":datastyle:1.0")) return Space::Number;
    if (endsWith(uri, ":style:1.0")) return Space::Style;
    if (uri.find("calcext") != std::string_view::npos) return Space::CalcExt;
    return Space::Other;
}

XmlName nameOf(const char* raw) {
    const std::string_view full(raw);
    const std::size_t cut = full.rfind(separator);
    if (cut == std::string_view::npos) return {Space::Other, full};
    return {spaceOf(full.substr(0, cut)), full.substr(cut + 1)};
}

// The name without its namespace, found in one pass: most are a letter or two.
std::string_view localOf(const char* raw) {
    const char* local = raw;
    const char* at = raw;
    for (; *at != '\0'; ++at) {
        if (*at == separator) local = at + 1;
    }
    return {local, static_cast<std::size_t>(at - local)};
}

// A part's elements are nearly all of one namespace: the last one seen is matched first, which
// spares the search for the separator and the comparisons of the namespace's name.
class NameCache {
  public:
    XmlName resolve(const char* raw) {
        if (!uri_.empty() && std::strncmp(raw, uri_.data(), uri_.size()) == 0 &&
            raw[uri_.size()] == separator) {
            return {space_, raw + uri_.size() + 1};
        }
        const XmlName name = nameOf(raw);
        if (name.local.data() != raw) {
            uri_.assign(raw, static_cast<std::size_t>(name.local.data() - raw - 1));
            space_ = name.space;
        }
        return name;
    }

  private:
    std::string uri_;
    Space space_ = Space::Other;
};

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    bool doctype = false;
    NameCache names;
};

void stopIfAsked(Context& context) {
    if (context.handler->stopped()) XML_StopParser(context.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const char* name, const char** attributes) {
    auto& context = *static_cast<Context*>(data);
    context.handler->start(context.names.resolve(name), XmlAttributes(attributes));
    stopIfAsked(context);
}

void XMLCALL onEnd(void* data, const char* name) {
    auto& context = *static_cast<Context*>(data);
    context.handler->end(context.names.resolve(name));
    stopIfAsked(context);
}

void XMLCALL onText(void* data, const char* text, int length) {
    auto& context = *static_cast<Context*>(data);
    context.handler->text({text, static_cast<std::size_t>(length)});
    stopIfAsked(context);
}

void XMLCALL onDoctype(void* data, const char*, const char*, const char*, int) {
    auto& context = *static_cast<Context*>(data);
    context.doctype = true;
    XML_StopParser(context.parser, XML_FALSE);
}

}  // namespace

const char* XmlAttributes::find(std::string_view local) const {
    for (const char** at = raw_; *at != nullptr; at += 2) {
        if (localOf(*at) == local) return at[1];
    }
    return nullptr;
}

// The local name first, which rules out most attributes without a look at their namespace.
const char* XmlAttributes::find(Space space, std::string_view local) const {
    for (const char** at = raw_; *at != nullptr; at += 2) {
        if (localOf(*at) == local && nameOf(*at).space == space) return at[1];
    }
    return nullptr;
}

ParseOutcome parseEntry(const ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                        const std::function<bool(std::uint64_t)>& progress) {
    ParseOutcome outcome;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, separator));
    if (!parser) return {false, false, "out of memory"};
    Context context{parser.get(), &handler, false, {}};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    ReadAheadStream stream(archive, entry, block);
    for (;;) {
        const std::string_view got = stream.next();
        if (got.empty() && !stream.failure().empty()) {
            return {false, stream.bomb(), stream.failure()};
        }
        if (progress && !progress(stream.consumed())) return {false, false, ""};
        const XML_Status status = XML_Parse(parser.get(), got.data(), static_cast<int>(got.size()),
                                            got.empty() ? XML_TRUE : XML_FALSE);
        if (context.doctype) {
            return {false, false,
                    "its part " + entry.name +
                        " declares a document type, whose entities are never expanded"};
        }
        if (handler.stopped()) {
            if (!handler.failure.empty()) return {false, false, handler.failure};
            return outcome;
        }
        if (status != XML_STATUS_OK) {
            return {false, false,
                    "its part " + entry.name + " is not well-formed XML (line " +
                        std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())) + ")"};
        }
        if (got.empty()) return outcome;
    }
}

}  // namespace kavro::workbook
