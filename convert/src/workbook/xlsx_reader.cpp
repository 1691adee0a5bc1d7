// Office Open XML: the workbook's sheet list and their parts through its relations, the shared
// strings, the number formats of the cell styles, and each sheet's cells.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "escaped_text.h"
#include "number_format.h"
#include "readers.h"
#include "text_arena.h"
#include "xml_stream.h"

namespace kavro::workbook {
namespace {

// A sheet as the workbook lists it: relation is its relationship id, and part is the archive name
// resolved from that id, left empty when no relationship has the id.
struct SheetEntry {
    std::string name;
    std::string relation;
    std::string part;
};

// Gathers from xl/workbook.xml each sheet's name and relationship id in document order, and
// whether serials count from 1904; a missing attribute is kept as an empty string.
class WorkbookList : public XmlHandler {
  public:
    std::vector<SheetEntry> sheets;
    bool from1904 = false;

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("workbookPr")) {
            const char* date1904 = attributes.find("date1904");
            from1904 = date1904 != nullptr &&
                       (std::strcmp(date1904, "1") == 0 || std::strcmp(date1904, "true") == 0);
        } else if (name.is("sheet")) {
            const char* sheetName = attributes.find("name");
            const char* id = attributes.find(Space::Relationships, "id");
            sheets.push_back({sheetName ? sheetName : "", id ? id : "", ""});
        }
    }
    void end(const XmlName&) override {}
    void text(std::string_view) override {}
};

class Relations : public XmlHandler {
  public:
    std::map<std::string, std::string> targets;

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (!name.is("Relationship")) return;
        const char* id = attributes.find("Id");
        const char* target = attributes.find("Target");
        if (id != nullptr && target != nullptr) targets[id] = target;
    }
    void end(const XmlName&) override {}
    void text(std::string_view) override {}
};

// Shared strings: the text of every <t> of an item, rich-text runs joined, phonetic guides
// (<rPh>) left out, in one arena taken at the part's size. They are read on a thread of their
// own while the sheet is read: a cell waits only for the strings up to its own, which
// spreadsheet programs write in the order of first use. An item's text is whole once the next
// item starts, or the part ends.
class SharedStrings : public XmlHandler {
  public:
    // Room for a part of that size: its text, and a start for each item, each of which takes
    // four bytes at least (<si>).
    bool reserve(std::uint64_t partSize) {
        // Each item takes at least four bytes, so partSize bytes hold at most partSize / 4 items.
        // Example: 1,000,000 bytes allow 250,000 items, so 250000 / 65536 + 1 = 4 pages, or
        // 262,144 starts.
        pages_.resize(static_cast<std::size_t>(partSize / 4 / pageSize + 1));
        // Reserving 0, as for a missing or oversized part, leaves the arena with no room and still
        // succeeds.
        return text_.reserve(static_cast<std::size_t>(partSize));
    }

    void start(const XmlName& name, const XmlAttributes&) override {
        // Checked at each element, so that abandon() takes effect without waiting for the part to
        // end.
        if (abandoned_.load(std::memory_order_relaxed)) return stop();
        if (name.is("si")) {
            startItem();
        } else if (name.is("rPh")) {
            ++phonetic_;
        } else if (name.is("t")) {
            inText_ = phonetic_ == 0;
        }
    }
    void end(const XmlName& name) override {
        if (name.is("rPh")) --phonetic_;
        if (name.is("t")) inText_ = false;
        // The item just ended is count_ - 1; it is unescaped now, while no view of it can exist,
        // because it is published only when the next item starts.
        if (name.is("si") && !stopped() && count_ > 0) unescapeItem(count_ - 1);
    }
    void text(std::string_view text) override {
        if (inText_) text_.append(text);
    }

    // On the reading thread, at the part's end (or its failure): every item is whole.
    void finish(ParseOutcome outcome) {
        text_.seal();
        // A start one past the last item closes it, so that view() has an end for the last item
        // too.
        if (outcome.ok) setStart(count_, text_.size());
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            outcome_ = std::move(outcome);
            // On failure ready_ keeps the count already published, so a cell that names a later
            // item gets nothing instead of waiting forever.
            if (outcome_.ok) ready_.store(count_, std::memory_order_release);
            // Set under the mutex, so that a waiter in awaitReady or outcome() cannot miss it
            // between checking and waiting.
            done_ = true;
        }
        changed_.notify_all();
    }
    // Asks the reading thread to stop at its next element.
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }

    // The text of the item, once it is whole; nothing when the part has no such item.
    std::optional<std::string_view> wait(std::size_t index) {
        // Only the sheet's thread touches seen_, so lookups of items it already knows need no
        // atomic load.
        if (index >= seen_) seen_ = awaitReady(index);
        if (index >= seen_) return std::nullopt;
        // startOf(index + 1) is always set before index is published: by startItem for the next
        // item, or by finish for the last one.
        return text_.view(startOf(index), startOf(index + 1));
    }
    // How the part's reading ended, once it has.
    const ParseOutcome& outcome() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        return outcome_;
    }

  private:
    static constexpr std::size_t pageSize = std::size_t(1) << 16;
    // Wakes a waiting reader of the sheet every so many items, and at the end.
    static constexpr std::size_t itemsBetweenWakes = 256;

    void startItem() {
        // One start slot must remain for this item and one for the closing start that finish
        // writes; beyond that the part holds more items than its size allows.
        if (count_ + 1 >= pages_.size() * pageSize) {
            failure = "its part xl/sharedStrings.xml holds more items than its size allows";
            return stop();
        }
        // The start is written before publish stores ready_ with release, so a reader that
        // acquires the count also sees the start.
        setStart(count_, text_.size());
        // Starting item n makes items 0..n-1 whole, because each was unescaped at its </si>.
        if (count_ > 0) publish(count_);
        ++count_;
    }
    // The item is not yet published, so that its text may still shrink.
    void unescapeItem(std::size_t index) {
        const std::size_t from = startOf(index);
        // unescapeCharacters rewrites the item's bytes in place and returns their new length; cut
        // then drops the bytes left past it.
        text_.cut(from + unescapeCharacters(text_.tail(from), text_.size() - from));
    }
    void setStart(std::size_t index, std::size_t start) {
        std::unique_ptr<std::size_t[]>& page = pages_[index / pageSize];
        // Pages are allocated only as items reach them; startOf depends on this having happened
        // for every index up to count_.
        if (!page) page.reset(new std::size_t[pageSize]);
        page[index % pageSize] = start;
    }
    std::size_t startOf(std::size_t index) const {
        return pages_[index / pageSize][index % pageSize];
    }
    void publish(std::size_t whole) {
        ready_.store(whole, std::memory_order_release);
        // Only every 256th count wakes the waiters. Example: a sheet waiting for item 300 is woken
        // when 512 items are whole, or when the part ends.
        if (whole % itemsBetweenWakes != 0) return;
        { const std::lock_guard<std::mutex> lock(mutex_); }
        changed_.notify_all();
    }
    std::size_t awaitReady(std::size_t index) {
        // Fast path with no lock when the item is already published.
        const std::size_t ready = ready_.load(std::memory_order_acquire);
        if (index < ready) return ready;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock,
                      [&] { return done_ || index < ready_.load(std::memory_order_acquire); });
        // After an end by failure the count may still not reach index, and wait() then returns
        // nothing.
        return ready_.load(std::memory_order_acquire);
    }

    // Written by the reading thread; the starts and the text below `ready_` are read by the
    // sheet's.
    TextArena text_;
    std::vector<std::unique_ptr<std::size_t[]>> pages_;  // sized before the thread starts
    std::size_t count_ = 0;
    int phonetic_ = 0;
    bool inText_ = false;
    std::atomic<std::size_t> ready_{0};
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    ParseOutcome outcome_;
    std::size_t seen_ = 0;  // the sheet's thread's own copy of ready_
};

// Maps each cell style, in the order of the <xf> elements under <cellXfs>, to a number format; a
// cell's s attribute indexes this list.
class Styles : public XmlHandler {
  public:
    std::vector<NumberFormat> cellFormats;

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("numFmt")) {
            const char* id = attributes.find("numFmtId");
            const char* code = attributes.find("formatCode");
            // Only <xf> elements that come after a <numFmt> see its custom code; a repeated id
            // keeps the last code.
            if (id != nullptr && code != nullptr) codes_[std::atoi(id)] = formatOfCode(code);
        } else if (name.is("cellXfs")) {
            inCellFormats_ = true;
        } else if (name.is("xf") && inCellFormats_) {
            const char* id = attributes.find("numFmtId");
            const int number = id != nullptr ? std::atoi(id) : 0;
            const auto custom = codes_.find(number);
            cellFormats.push_back(custom != codes_.end() ? custom->second : builtInFormat(number));
        }
    }
    void end(const XmlName& name) override {
        if (name.is("cellXfs")) inCellFormats_ = false;
    }
    void text(std::string_view) override {}

  private:
    std::map<int, NumberFormat> codes_;
    bool inCellFormats_ = false;
};

// "AB12" → column 27 (from 0); the row's digits are not needed.
std::int64_t columnOfReference(const char* reference) {
    // Letters count in base 26 with A as 1. Example: "AB12" gives 1, then 1 × 26 + 2 = 28, which
    // is 27 counted from 0.
    std::int64_t column = 0;
    const char* at = reference;
    for (; *at >= 'A' && *at <= 'Z'; ++at) {
        column = column * 26 + (*at - 'A' + 1);
        // Returns early once past the column limit, with a value of 16384 or more that startCell
        // refuses, so a long run of letters cannot overflow.
        if (column > std::int64_t(mostColumns)) return column - 1;
    }
    // With no leading capital letter the result is -1, and the cell then takes the column after
    // the previous one.
    return at == reference ? -1 : column - 1;
}

// A cell's t attribute: a number when there is none, or one of no known kind.
enum class CellType { Number, Shared, Text, Boolean, Error, Date };

CellType typeOf(const char* type) {
    if (type == nullptr) return CellType::Number;
    const std::string_view name(type);
    if (name == "s") return CellType::Shared;
    if (name == "inlineStr" || name == "str") return CellType::Text;
    if (name == "b") return CellType::Boolean;
    if (name == "e") return CellType::Error;
    if (name == "d") return CellType::Date;
    return CellType::Number;
}

// One sheet's cells, a row at a time.
class SheetCells : public XmlHandler {
  public:
    // With no sink the handler only probes: the first value it finds stops the parse.
    SheetCells(SharedStrings& strings, const Styles& styles, bool from1904, const RowSink* sink)
        : strings_(strings), styles_(styles), from1904_(from1904), sink_(sink) {}

    bool foundValue = false;
    bool cancelled = false;

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("row")) {
            startRow(attributes);
        } else if (name.is("c")) {
            startCell(attributes);
        } else if (inCell_ && (name.is("v") || (name.is("t") && phonetic_ == 0))) {
            // Text is collected only from <v> and <t> inside a cell, and from <t> only outside a
            // phonetic run.
            collecting_ = true;
        } else if (name.is("rPh")) {
            ++phonetic_;
        }
    }
    void end(const XmlName& name) override {
        if (name.is("v") || name.is("t")) {
            collecting_ = false;
        } else if (name.is("rPh")) {
            --phonetic_;
        } else if (name.is("c")) {
            endCell();
        } else if (name.is("row")) {
            endRow();
        }
    }
    void text(std::string_view text) override {
        if (!collecting_) return;
        value_.append(text);
        // A character takes at most four UTF-8 bytes, so beyond 4 × 32767 = 131,068 bytes the cell
        // is refused while it grows, before it is held whole.
        if (value_.size() > 4 * longestCell) tooLong();
    }

  private:
    void refuse(std::string why) {
        failure = std::move(why);
        stop();
    }
    void tooLong() { refuse("a cell holds more than 32,767 characters"); }

    void startRow(const XmlAttributes& attributes) {
        const char* number = attributes.find("r");
        // A row with no r follows the previous row; rows with no values are never sent, so the
        // numbers the sink gets can skip.
        rowNumber_ = number != nullptr ? std::strtoull(number, nullptr, 10) : rowNumber_ + 1;
        if (rowNumber_ > mostRows) refuse("a sheet has more than 1,048,576 rows");
        // RowTexts are reused, so views of the previous row's texts end here, and the sink must be
        // done with them by the time it returns.
        cells_.clear();
        texts_.clear();
        nextColumn_ = 0;
    }

    void startCell(const XmlAttributes& attributes) {
        inCell_ = true;
        value_.clear();
        const char* reference = attributes.find("r");
        const std::int64_t column = reference != nullptr ? columnOfReference(reference) : -1;
        // Without a usable reference a cell follows the previous one. Example: after C5, a cell
        // with no r is column 3, counted from 0.
        column_ = column >= 0 ? std::uint64_t(column) : nextColumn_;
        if (column_ >= mostColumns) refuse("a sheet has more than 16,384 columns");
        nextColumn_ = column_ + 1;
        const char* type = attributes.find("t");
        type_ = typeOf(type);
        const char* style = attributes.find("s");
        const std::size_t index = style != nullptr ? std::strtoull(style, nullptr, 10) : 0;
        // An index past the styles, or a workbook with no xl/styles.xml, gets the General format.
        format_ = index < styles_.cellFormats.size() ? styles_.cellFormats[index] : NumberFormat{};
    }

    void endCell() {
        inCell_ = false;
        Cell cell;
        cell.column = static_cast<std::uint32_t>(column_);
        // A cell whose value ends up empty, such as a boolean with no <v>, is dropped, and so is
        // an empty text; a refusal in typedValue has already stopped the parse.
        if (!typedValue(cell) || cell.kind == CellKind::Empty) return;
        if (cell.kind == CellKind::Text && cell.text.empty()) return;
        if (cell.kind == CellKind::Text && holdsTooMany(cell.text)) return tooLong();
        if (sink_ == nullptr) {
            foundValue = true;
            stop();
            return;
        }
        cells_.push_back(std::move(cell));
    }

    bool typedValue(Cell& cell) {
        if (type_ == CellType::Shared) {
            const std::size_t index = std::strtoull(value_.c_str(), nullptr, 10);
            // Blocks until the strings thread has made this item whole, or has ended without it;
            // an empty value is refused without waiting.
            const std::optional<std::string_view> text =
                value_.empty() ? std::nullopt : strings_.wait(index);
            if (!text) {
                refuse("a cell names a shared string that is not there");
                return false;
            }
            cell.kind = CellKind::Text;
            cell.text = *text;
            // The view points into the shared-string arena, which lives as long as the workbook.
            cell.textLasts = true;
        } else if (type_ == CellType::Text) {
            cell.kind = CellKind::Text;
            // Inline text is unescaped in value_ and then copied into the row's texts, which hold
            // it until the next row starts.
            unescapeCharacters(value_);
            cell.text = texts_.keep(value_);
        } else if (type_ == CellType::Boolean) {
            cell.kind = value_.empty() ? CellKind::Empty : CellKind::Boolean;
            cell.text = value_ == "1" || value_ == "true" ? "1" : "0";
        } else if (type_ == CellType::Error) {
            cell.kind = CellKind::Error;
            cell.text = texts_.keep(value_);
        } else if (type_ == CellType::Date) {
            cell.kind = value_.empty() ? CellKind::Empty : CellKind::Date;
            // An ISO value keeps only what comes before a T, so any time of day is dropped.
            cell.text = texts_.keep(std::string_view(value_).substr(0, value_.find('T')));
        } else if (!value_.empty()) {
            char* end = nullptr;
            cell.number = std::strtod(value_.c_str(), &end);
            // A value that does not parse as a number is passed on as text instead of being
            // refused.
            if (end == value_.c_str()) {
                cell.kind = CellKind::Text;
                cell.text = texts_.keep(value_);
            } else if (format_.kind == NumberFormat::Kind::Date) {
                cell.kind = CellKind::Date;
                cell.text = texts_.keep(serialDateText(cell.number, from1904_));
            } else {
                cell.kind = CellKind::Number;
                cell.format = format_;
            }
        }
        return true;
    }

    void endRow() {
        if (cells_.empty() || sink_ == nullptr) return;
        // A false from the sink is a cancel: the parse stops, and cancelled tells readSheet.
        if (!(*sink_)(rowNumber_, cells_)) {
            cancelled = true;
            stop();
        }
    }

    SharedStrings& strings_;
    const Styles& styles_;
    bool from1904_;
    const RowSink* sink_;  // none: only whether a value is there
    std::vector<Cell> cells_;
    RowTexts texts_;
    std::uint64_t rowNumber_ = 0;
    std::uint64_t column_ = 0;
    std::uint64_t nextColumn_ = 0;
    CellType type_ = CellType::Number;
    NumberFormat format_;
    std::string value_;
    bool inCell_ = false;
    bool collecting_ = false;
    int phonetic_ = 0;
};

// A relation's target as the part's name in the archive.
std::string partOfTarget(const std::string& target) {
    // An absolute target loses its slash; a relative one is taken from xl/, and each /../ is
    // removed together with the directory before it. Example: "../media/a.xml" becomes
    // "xl/../media/a.xml" and then "media/a.xml".
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string part = "xl/" + target;
    for (std::size_t up; (up = part.find("/../")) != std::string::npos;) {
        const std::size_t parent = part.rfind('/', up - 1);
        part.erase(parent == std::string::npos ? 0 : parent + 1,
                   up + 4 - (parent == std::string::npos ? 0 : parent + 1));
    }
    return part;
}

class XlsxWorkbook : public Workbook {
  public:
    explicit XlsxWorkbook(std::unique_ptr<ZipArchive> archive) : archive_(std::move(archive)) {}

    // The sheet list and its relations are required, and the styles are optional; the shared
    // strings start last, on their own thread, once styles_ is in place for the cells.
    bool load(std::string& failure) {
        WorkbookList list;
        if (!parsePart("xl/workbook.xml", list, failure, true)) return false;
        Relations relations;
        if (!parsePart("xl/_rels/workbook.xml.rels", relations, failure, true)) return false;
        for (SheetEntry& sheet : list.sheets) {
            const auto target = relations.targets.find(sheet.relation);
            // A sheet whose id has no target keeps an empty part, which find() does not match, so
            // that sheet is passed over or reported missing.
            if (target != relations.targets.end()) sheet.part = partOfTarget(target->second);
            names_.push_back(sheet.name);
        }
        sheets_ = std::move(list.sheets);
        from1904_ = list.from1904;
        if (!parsePart("xl/styles.xml", styles_, failure, false)) return false;
        return startStrings(failure);
    }

    ~XlsxWorkbook() override {
        // The strings thread uses strings_ and archive_, so it is asked to stop and joined before
        // those members are destroyed; destroying a joinable std::thread ends the program.
        strings_.abandon();
        if (stringsReader_.joinable()) stringsReader_.join();
    }
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    std::string backgroundFailure() override { return strings_.outcome().failure; }

    const std::vector<std::string>& sheetNames() const override { return names_; }

    std::size_t firstSheetWithData(ReadOutcome& outcome) override {
        for (std::size_t index = 0; index < sheets_.size(); ++index) {
            const ZipEntry* entry = archive_->find(sheets_[index].part);
            // A sheet without its part is passed over; when no sheet holds a value, index 0 is
            // returned.
            if (entry == nullptr) continue;
            SheetCells probe(strings_, styles_, from1904_, nullptr);
            const ParseOutcome parsed = parseEntry(*archive_, *entry, probe);
            if (!parsed.ok) {
                // A parse failure sets outcome and returns 0; a failure of the shared strings, if
                // there is one, is named in its place.
                outcome = afterStrings({false, false, parsed.failure});
                return 0;
            }
            if (probe.foundValue) return index;
        }
        return 0;
    }

    ReadOutcome readSheet(std::size_t index, const RowSink& sink,
                          const std::function<bool(std::uint64_t)>& progress) override {
        const ZipEntry* entry =
            index < sheets_.size() ? archive_->find(sheets_[index].part) : nullptr;
        if (entry == nullptr)
            return afterStrings({false, false, "the part of its sheet is missing"});
        SheetCells cells(strings_, styles_, from1904_, &sink);
        bool cancelled = false;
        const ParseOutcome parsed = parseEntry(*archive_, *entry, cells, [&](std::uint64_t read) {
            cancelled = progress && !progress(read);
            return !cancelled;
        });
        // A cancel returns at once without waiting for the shared strings; the destructor abandons
        // them.
        if (cells.cancelled || cancelled) return {false, true, ""};
        return afterStrings({parsed.ok, false, parsed.failure});
    }

  private:
    // The text is no longer than its part: room for it once, not grown step by step. A part
    // declared past the limit is refused as it starts to inflate.
    bool startStrings(std::string& failure) {
        const ZipEntry* entry = archive_->find("xl/sharedStrings.xml");
        // A part over the inflate limit gets no room; its own parse then fails, and that failure
        // is reported through outcome().
        const bool bounded = entry != nullptr && entry->size <= InflateLimits{}.maxSize;
        if (!strings_.reserve(bounded ? entry->size : 0)) {
            failure = "there is not enough memory for its shared strings";
            return false;
        }
        if (entry == nullptr) {
            // With no part, finish marks the strings as done at once with no items, so nothing
            // waits and a cell that names any item is refused.
            strings_.finish({});
            return true;
        }
        // entry points into archive_, which outlives the thread because the destructor joins it
        // first.
        stringsReader_ = std::thread(
            [this, entry] { strings_.finish(parseEntry(*archive_, *entry, strings_)); });
        return true;
    }

    // A failure of the shared strings comes first, as when they were read before the sheet.
    ReadOutcome afterStrings(ReadOutcome sheet) {
        const ParseOutcome& strings = strings_.outcome();
        // A failure of the strings replaces the sheet's result, even a successful one.
        if (!strings.ok) return {false, false, strings.failure};
        return sheet;
    }

    bool parsePart(const std::string& part, XmlHandler& handler, std::string& failure,
                   bool required) {
        const ZipEntry* entry = archive_->find(part);
        if (entry == nullptr) {
            if (required) failure = "its part " + part + " is missing";
            return !required;
        }
        const ParseOutcome parsed = parseEntry(*archive_, *entry, handler);
        if (!parsed.ok) failure = parsed.failure;
        return parsed.ok;
    }

    std::unique_ptr<ZipArchive> archive_;
    std::vector<SheetEntry> sheets_;
    std::vector<std::string> names_;
    bool from1904_ = false;
    Styles styles_;
    SharedStrings strings_;
    std::thread stringsReader_;
};

}  // namespace

std::unique_ptr<Workbook> openXlsx(std::unique_ptr<ZipArchive> archive, std::string& failure) {
    auto workbook = std::make_unique<XlsxWorkbook>(std::move(archive));
    // On failure the partly loaded workbook is destroyed here, and its destructor joins the
    // strings thread if it was started.
    if (!workbook->load(failure)) return nullptr;
    return workbook;
}

}  // namespace kavro::workbook
