// The streaming XML parser of Windows itself, XmlLite, behind the same interface as expat: its
// pull reader is driven to the end and each node pushed to the handler. Names and values come
// as UTF-16 and are handed on as UTF-8; the document type is prohibited, so no entity is ever
// expanded. mingw-w64 has no import library for xmllite.dll, so it is loaded from the system
// folder, and only from there.
#include <windows.h>
// Defines IID_IXmlReader in this file.
#include <initguid.h>
#include <xmllite.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xml_stream.h"

namespace kavro::workbook {
namespace {

constexpr std::wstring_view namespaceDeclarations = L"http://www.w3.org/2000/xmlns/";

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateReader readerFactory() {
    static const CreateReader factory = [] {
        HMODULE library = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) return CreateReader{};
        return reinterpret_cast<CreateReader>(
            reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")));
    }();
    return factory;
}

template <typename T>
struct Released {
    T* object = nullptr;
    ~Released() {
        if (object != nullptr) object->Release();
    }
};

// Wine's XmlLite reads a character reference to a tab, line feed or carriage return as a
// space, which would change the text of every cell that holds a line break. In the parts of an
// .xlsx the first two are the same characters written plainly, and a carriage return is the
// _x000D_ that the reader unescapes.
class WhitespaceReferences {
  public:
    // Rewrites `raw` onto `out`; a reference cut at the end waits for the next piece, unless
    // `last`.
    void rewrite(std::string_view raw, bool last, std::string& out) {
        carry_.append(raw);
        const std::string_view text(carry_);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t amp = text.find('&', at);
            out.append(text.substr(at, amp == std::string_view::npos ? amp : amp - at));
            if (amp == std::string_view::npos) break;
            const std::size_t semicolon = text.find(';', amp);
            if (semicolon == std::string_view::npos || semicolon - amp > longestReference) {
                if (!last && text.size() - amp <= longestReference) {
                    carry_.erase(0, amp);
                    return;
                }
                out += '&';
                at = amp + 1;
                continue;
            }
            const std::string_view reference = text.substr(amp, semicolon - amp + 1);
            out.append(replacementOf(reference));
            at = semicolon + 1;
        }
        carry_.clear();
    }

  private:
    static constexpr std::size_t longestReference = 12;

    static std::string_view replacementOf(std::string_view reference) {
        if (reference.size() < 4 || reference[1] != '#') return reference;
        const bool hex = reference[2] == 'x';
        unsigned long value = 0;
        for (std::size_t i = hex ? 3 : 2; i + 1 < reference.size(); ++i) {
            const char digit = reference[i];
            const int number = std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0'
                               : hex && std::isxdigit(static_cast<unsigned char>(digit))
                                   ? std::tolower(static_cast<unsigned char>(digit)) - 'a' + 10
                                   : -1;
            if (number < 0) return reference;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(number);
        }
        if (value == '\t') return "\t";
        if (value == '\n') return "\n";
        if (value == '\r') return "_x000D_";
        return reference;
    }

    std::string carry_;
};

// The entry's inflated bytes as the reader's input. It lives on parseEntry's stack and
// outlives the reader, so its count of references is kept for form only.
class EntryInput final : public ISequentialStream {
  public:
    EntryInput(EntryStream& stream, const std::function<bool(std::uint64_t)>& progress,
               const ZipEntry& entry)
        : stream_(stream),
          progress_(progress),
          entry_(entry),
          rewriteReferences_(entry.name.rfind("xl/", 0) == 0) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream)) {
            *object = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override { return --count_; }

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG room, ULONG* got) override {
        if (got != nullptr) *got = 0;
        // No more than a block at a time: handed more, Wine's XmlLite grows its buffer and
        // converts it again and again.
        room = std::min<ULONG>(room, block);
        if (!fill(room)) return E_FAIL;
        if (progress_ && !progress_(stream_.consumed())) {
            cancelled_ = true;
            return E_ABORT;
        }
        const std::size_t given = std::min<std::size_t>(room, ready_.size() - readyAt_);
        std::memcpy(into, ready_.data() + readyAt_, given);
        readyAt_ += given;
        if (got != nullptr) *got = static_cast<ULONG>(given);
        return given < room ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return STG_E_ACCESSDENIED;
    }

    bool cancelled() const { return cancelled_; }
    const std::string& failure() const { return failure_; }
    // Wine's XmlLite does not pass a failed read on: it asks again, for ever. So the parse asks
    // its input whether to go on.
    bool failed() const { return cancelled_ || !failure_.empty() || !stream_.failure().empty(); }

  private:
    static constexpr std::size_t block = 64 * 1024;
    bool withinLongestText() {
        const auto firstTag = raw_.find('<');
        const bool ended = firstTag != std::string::npos && textRun_ + firstTag <= longestTextRun;
        textRun_ = firstTag == std::string::npos ? textRun_ + raw_.size()
                                                 : raw_.size() - raw_.rfind('<') - 1;
        if ((ended || firstTag == std::string::npos) && textRun_ <= longestTextRun) return true;
        failure_ = textRunRefusal(entry_.name);
        return false;
    }

    // Makes `room` bytes ready, or all that are left; false when the entry cannot be read.
    bool fill(std::size_t room) {
        ready_.erase(0, readyAt_);
        readyAt_ = 0;
        while (!ended_ && ready_.size() - readyAt_ < room) {
            raw_.resize(block);
            raw_.resize(stream_.read(raw_.data(), block));
            if (!stream_.failure().empty() || !withinLongestText()) return false;
            ended_ = raw_.empty();
            if (rewriteReferences_) {
                whitespace_.rewrite(raw_, ended_, ready_);
            } else {
                ready_.append(raw_);
            }
        }
        return true;
    }

    EntryStream& stream_;
    const std::function<bool(std::uint64_t)>& progress_;
    const ZipEntry& entry_;
    const bool rewriteReferences_;
    std::uint64_t textRun_ = 0;
    std::string failure_;
    WhitespaceReferences whitespace_;
    std::string raw_;
    std::string ready_;
    std::size_t readyAt_ = 0;
    ULONG count_ = 1;
    bool ended_ = false;
    bool cancelled_ = false;
};

void appendUtf8(std::string& to, const WCHAR* text, UINT length) {
    if (length == 0) return;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    const std::size_t at = to.size();
    to.resize(at + static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &to[at], size, nullptr,
                        nullptr);
}

// One element's names and values in the form XmlAttributes reads, kept from node to node so
// that their memory is reused.
class ElementNames {
  public:
    // The element the reader stands on: its name and its attributes.
    HRESULT take(IXmlReader& reader) {
        used_ = 0;
        HRESULT status = addName(reader);
        if (FAILED(status)) return status;
        for (status = reader.MoveToFirstAttribute(); status == S_OK;
             status = reader.MoveToNextAttribute()) {
            if (isDeclaration(reader)) continue;
            if (FAILED(status = addName(reader)) || FAILED(status = addValue(reader))) {
                return status;
            }
        }
        if (FAILED(status)) return status;
        return reader.MoveToElement();
    }

    const char* element() { return texts_[0].c_str(); }
    const char** attributes() {
        pointers_.clear();
        for (std::size_t i = 1; i < used_; ++i) pointers_.push_back(texts_[i].c_str());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

  private:
    static bool isDeclaration(IXmlReader& reader) {
        const WCHAR* uri = nullptr;
        UINT length = 0;
        reader.GetNamespaceUri(&uri, &length);
        return std::wstring_view(uri, length) == namespaceDeclarations;
    }

    std::string& next() {
        if (used_ == texts_.size()) texts_.emplace_back();
        std::string& text = texts_[used_++];
        text.clear();
        return text;
    }

    HRESULT addName(IXmlReader& reader) {
        const WCHAR* uri = nullptr;
        const WCHAR* local = nullptr;
        UINT uriLength = 0;
        UINT localLength = 0;
        HRESULT status = reader.GetNamespaceUri(&uri, &uriLength);
        if (SUCCEEDED(status)) status = reader.GetLocalName(&local, &localLength);
        if (FAILED(status)) return status;
        std::string& name = next();
        appendUtf8(name, uri, uriLength);
        if (uriLength != 0) name += nameSeparator;
        appendUtf8(name, local, localLength);
        return S_OK;
    }

    HRESULT addValue(IXmlReader& reader) {
        const WCHAR* value = nullptr;
        UINT length = 0;
        const HRESULT status = reader.GetValue(&value, &length);
        if (SUCCEEDED(status)) appendUtf8(next(), value, length);
        return status;
    }

    std::vector<std::string> texts_;
    std::size_t used_ = 0;
    std::vector<const char*> pointers_;
};

std::string hexOf(HRESULT status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

class PullParse {
  public:
    PullParse(IXmlReader& reader, XmlHandler& handler, const EntryInput& input)
        : reader_(reader), handler_(handler), input_(input) {}

    // Reads node after node until the end, an error or the handler's stop.
    HRESULT run() {
        XmlNodeType type = XmlNodeType_None;
        HRESULT status;
        while ((status = reader_.Read(&type)) == S_OK && !input_.failed()) {
            status = node(type);
            if (FAILED(status) || handler_.stopped()) return status;
        }
        return status == S_FALSE ? S_OK : status;
    }

  private:
    HRESULT node(XmlNodeType type) {
        switch (type) {
            case XmlNodeType_Element:
                return element();
            case XmlNodeType_EndElement:
                return endElement();
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
            case XmlNodeType_Whitespace:
                return text();
            default:
                return S_OK;
        }
    }

    HRESULT element() {
        const bool empty = reader_.IsEmptyElement() != FALSE;
        const HRESULT status = names_.take(reader_);
        if (FAILED(status)) return status;
        const XmlName name = resolved_.resolve(names_.element());
        handler_.start(name, XmlAttributes(names_.attributes()));
        if (empty && !handler_.stopped()) handler_.end(name);
        return S_OK;
    }

    HRESULT endElement() {
        const HRESULT status = names_.take(reader_);
        if (SUCCEEDED(status)) handler_.end(resolved_.resolve(names_.element()));
        return status;
    }

    HRESULT text() {
        const WCHAR* value = nullptr;
        UINT length = 0;
        const HRESULT status = reader_.GetValue(&value, &length);
        if (FAILED(status)) return status;
        text_.clear();
        appendUtf8(text_, value, length);
        handler_.text(text_);
        return S_OK;
    }

    IXmlReader& reader_;
    XmlHandler& handler_;
    const EntryInput& input_;
    ElementNames names_;
    NameCache resolved_;
    std::string text_;
};

ParseOutcome notWellFormed(const ZipEntry& entry, IXmlReader& reader, HRESULT status) {
    UINT line = 0;
    reader.GetLineNumber(&line);
    return {false, false,
            "its part " + entry.name + " is not well-formed XML (line " + std::to_string(line) +
                ": error " + hexOf(status) + ")"};
}

}  // namespace

ParseOutcome parseEntry(const ZipArchive& archive, const ZipEntry& entry, XmlHandler& handler,
                        const std::function<bool(std::uint64_t)>& progress) {
    const CreateReader create = readerFactory();
    if (create == nullptr) return {false, false, "this system has no XML reader (xmllite.dll)"};
    // Before the reader, so that the reader lets go of its input while the input still stands.
    EntryStream stream(archive, entry);
    EntryInput input(stream, progress, entry);
    Released<IXmlReader> reader;
    if (FAILED(create(IID_IXmlReader, reinterpret_cast<void**>(&reader.object), nullptr))) {
        return {false, false, "out of memory"};
    }
    reader.object->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (FAILED(reader.object->SetInput(&input))) return {false, false, "out of memory"};
    PullParse parse(*reader.object, handler, input);
    const HRESULT status = parse.run();
    if (!stream.failure().empty()) return {false, stream.bomb(), stream.failure()};
    if (!input.failure().empty()) return {false, false, input.failure()};
    if (input.cancelled()) return {false, false, ""};
    if (handler.stopped()) {
        if (!handler.failure.empty()) return {false, false, handler.failure};
        return {};
    }
    if (status == static_cast<HRESULT>(WC_E_DTDPROHIBITED)) {
        return {false, false,
                "its part " + entry.name +
                    " declares a document type, whose entities are never expanded"};
    }
    if (FAILED(status)) return notWellFormed(entry, *reader.object, status);
    return {};
}

}  // namespace kavro::workbook
