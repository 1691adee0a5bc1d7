#include <cstring>

#include "xml_stream.h"

namespace kavro::workbook {
namespace {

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

// Whether the name, namespace and all, has that local name: its end, standing alone or after
// the separator, which no XML name holds. Most names are a letter or two without a namespace
// and are walked by hand; a long one, as a namespace makes it, is measured by strlen.
bool hasLocalName(const char* raw, std::string_view local) {
    constexpr std::size_t walked = 8;
    std::size_t size = 0;
    while (size < walked && raw[size] != '\0' && raw[size] != nameSeparator) ++size;
    if (raw[size] == '\0') return std::string_view(raw, size) == local;
    size += std::strlen(raw + size);
    if (size < local.size()) return false;
    const char* tail = raw + size - local.size();
    if (std::memcmp(tail, local.data(), local.size()) != 0) return false;
    return tail == raw || tail[-1] == nameSeparator;
}

}  // namespace

XmlName nameOf(const char* raw) {
    const std::string_view full(raw);
    const std::size_t cut = full.rfind(nameSeparator);
    if (cut == std::string_view::npos) return {Space::Other, full};
    return {spaceOf(full.substr(0, cut)), full.substr(cut + 1)};
}

XmlName NameCache::resolve(const char* raw) {
    if (!uri_.empty() && std::strncmp(raw, uri_.data(), uri_.size()) == 0 &&
        raw[uri_.size()] == nameSeparator) {
        return {space_, raw + uri_.size() + 1};
    }
    const XmlName name = nameOf(raw);
    if (name.local.data() != raw) {
        uri_.assign(raw, static_cast<std::size_t>(name.local.data() - raw - 1));
        space_ = name.space;
    }
    return name;
}

const char* XmlAttributes::find(std::string_view local) const {
    for (const char** at = raw_; *at != nullptr; at += 2) {
        if (hasLocalName(*at, local)) return at[1];
    }
    return nullptr;
}

// The local name first, which rules out most attributes without a look at their namespace.
const char* XmlAttributes::find(Space space, std::string_view local) const {
    for (const char** at = raw_; *at != nullptr; at += 2) {
        if (hasLocalName(*at, local) && nameOf(*at).space == space) return at[1];
    }
    return nullptr;
}

std::string textRunRefusal(const std::string& part) {
    return "its part " + part +
           " holds more than 1 MiB of text between two of its tags, more than any cell holds";
}

}  // namespace kavro::workbook
