/*
 * Runs expat over one archive entry and pushes start tags, end tags and text to an XmlHandler
 * through callbacks that share one Context. parseEntry reads the inflated entry in blocks and
 * feeds each block to XML_Parse. An empty block is sent as the final call. A callback that finds
 * the handler stopped, a text run too long or a document type calls XML_StopParser. parseEntry
 * then tells that cause apart by its flags after XML_Parse returns.
 */
#include "xml_stream.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace kavro::workbook {
namespace {

constexpr std::size_t block = 256 * 1024;

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    bool doctype = false;
    // Bytes of text since the last start or end tag, summed over expat's pieces; both tag
    // callbacks reset it, so the limit applies to each gap between tags.
    std::uint64_t textRun = 0;
    bool textTooLong = false;
    NameCache names{};
};

// Checked after every handler call, so a stop takes hold within a block rather than after it.
void stopIfAsked(Context& context) {
    if (context.handler->stopped()) XML_StopParser(context.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const char* name, const char** attributes) {
    auto& context = *static_cast<Context*>(data);
    context.textRun = 0;
    context.handler->start(context.names.resolve(name), XmlAttributes(attributes));
    stopIfAsked(context);
}

void XMLCALL onEnd(void* data, const char* name) {
    auto& context = *static_cast<Context*>(data);
    context.textRun = 0;
    context.handler->end(context.names.resolve(name));
    stopIfAsked(context);
}

void XMLCALL onText(void* data, const char* text, int length) {
    auto& context = *static_cast<Context*>(data);
    context.textRun += static_cast<std::uint64_t>(length);
    // Once past the limit the piece is not handed on; for example, 1 MiB and one byte spread over
    // several pieces trips here.
    if (context.textRun > longestTextRun) {
        context.textTooLong = true;
        XML_StopParser(context.parser, XML_FALSE);
        return;
    }
    context.handler->text({text, static_cast<std::size_t>(length)});
    stopIfAsked(context);
}

// Refused at the declaration's start, before any entity in it is declared.
void XMLCALL onDoctype(void* data, const char*, const char*, const char*, int) {
    auto& context = *static_cast<Context*>(data);
    context.doctype = true;
    XML_StopParser(context.parser, XML_FALSE);
}

}  // namespace

ParseOutcome parseEntry(const ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                        const std::function<bool(std::uint64_t)>& progress) {
    ParseOutcome outcome;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(
        XML_ParserCreateNS(nullptr, nameSeparator));
    if (!parser) return {false, false, "out of memory"};
    Context context{parser.get(), &handler};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    ReadAheadStream stream(archive, entry, block);
    for (;;) {
        const std::string_view got = stream.next();
        // An empty read with no failure is the entry's end; with a failure, the stream's cause and
        // bomb flag are returned.
        if (got.empty() && !stream.failure().empty()) {
            return {false, stream.bomb(), stream.failure()};
        }
        // Cancelling returns an empty failure.
        if (progress && !progress(stream.consumed())) return {false, false, ""};
        const XML_Status status = XML_Parse(parser.get(), got.data(), static_cast<int>(got.size()),
                                            got.empty() ? XML_TRUE : XML_FALSE);
        // These flags are checked before the status, since a stop from a callback makes XML_Parse
        // report an error.
        if (context.textTooLong) return {false, false, textRunRefusal(entry.name)};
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
        // The final, empty call succeeded, so the document is complete.
        if (got.empty()) return outcome;
    }
}

}  // namespace kavro::workbook
