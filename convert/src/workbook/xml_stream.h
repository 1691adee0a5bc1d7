// One small streaming interface over the XML parser: elements and text pushed to a handler as
// an entry of the archive inflates. Names come without their namespace's prefix, with the
// namespace told apart where two of a part's namespaces share a local name. A document type
// declaration is refused, so no entity is ever expanded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zip_archive.h"

namespace kavro::workbook {

// The namespaces whose names the readers tell apart.
enum class Space { Other, Spreadsheet, Relationships, Table, Office, Text, CalcExt, Number, Style };

struct XmlName {
    Space space = Space::Other;
    std::string_view local;
    bool is(std::string_view name) const { return local == name; }
    bool is(Space in, std::string_view name) const { return space == in && local == name; }
};

// Both parsers hand over a name as its namespace's URI, this byte and its local name, or as
// the local name alone where it has no namespace.
constexpr char nameSeparator = '\x01';
XmlName nameOf(const char* raw);

// A part's elements are nearly all of one namespace: the last one seen is matched first, which
// spares the search for the separator and the comparisons of the namespace's name.
class NameCache {
  public:
    XmlName resolve(const char* raw);

  private:
    std::string uri_;
    Space space_ = Space::Other;
};

class XmlAttributes {
  public:
    // Names and values in turn, ended by a null name.
    explicit XmlAttributes(const char** raw) : raw_(raw) {}
    // The value of the attribute of that local name (and namespace), or nothing.
    const char* find(std::string_view local) const;
    const char* find(Space space, std::string_view local) const;

  private:
    const char** raw_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(const XmlName& name, const XmlAttributes& attributes) = 0;
    virtual void end(const XmlName& name) = 0;
    virtual void text(std::string_view text) = 0;
    // A handler that has what it wants, or has found the input unacceptable, stops the parse.
    bool stopped() const { return stopped_; }
    void stop() { stopped_ = true; }
    // Set with stop() when the part cannot be read: the refusal's cause.
    std::string failure;

  private:
    bool stopped_ = false;
};

struct ParseOutcome {
    bool ok = true;
    bool bomb = false;
    std::string failure;  // names the part and the cause
};

// No cell's text comes near this many bytes between two tags, even written as character
// references. A part with more is refused, so that neither parser holds or scans such a text:
// XmlLite holds a text node whole.
constexpr std::uint64_t longestTextRun = std::uint64_t(1) << 20;
std::string textRunRefusal(const std::string& part);

// Inflates and parses the entry, calling the handler, until its end or the handler's stop.
// `progress` is told the compressed bytes read so far; returning false cancels.
ParseOutcome parseEntry(const ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                        const std::function<bool(std::uint64_t)>& progress = {});

}  // namespace kavro::workbook
