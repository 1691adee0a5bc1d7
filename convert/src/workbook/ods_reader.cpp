// OpenDocument: content.xml, its number styles, and its tables' rows and cells, repeated rows
// and columns expanded only where they hold a value: a sheet often declares a million repeated
// empty rows at its end.
#include <cstdlib>
#include <cstring>
#include <map>

#include "readers.h"
#include "xml_stream.h"

namespace kavro::workbook {
namespace {

// A missing or unreadable count, or 0, counts as 1, so no row or cell is lost through its repeat
// attribute.
std::uint64_t repeatOf(const char* value) {
    if (value == nullptr) return 1;
    const std::uint64_t count = std::strtoull(value, nullptr, 10);
    return count == 0 ? 1 : count;
}

// What to do with the tables: name them all, or give the rows of one.
struct TableChoice {
    const RowSink* sink = nullptr;  // none: only names and whether each holds a value
    // The wanted table's position among all tables, from 0; unused when firstWithData is set.
    std::size_t index = 0;
    bool firstWithData = false;
};

// The number styles and the cell styles that name them, of styles.xml and content.xml.
struct OdsStyles {
    std::map<std::string, NumberFormat> numberStyles;
    // Maps a cell style's name to the name of its number style, which numberStyles then resolves.
    std::map<std::string, std::string> cellStyles;
};

// An XML handler used for both styles.xml and content.xml: style elements fill the shared
// OdsStyles, each table adds to names and holdsValue, and when a sink is given the rows of the
// wanted table are passed to it.
class Content : public XmlHandler {
  public:
    Content(TableChoice choice, OdsStyles& styles) : choice_(choice), styles_(styles) {}

    // One entry per table, in document order; holdsValue is true for a table with at least one row
    // that kept a cell.
    std::vector<std::string> names;
    std::vector<bool> holdsValue;
    // The index of the table whose rows went to the sink.
    std::size_t chosen = 0;
    bool cancelled = false;

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.space == Space::Number || name.space == Space::Style)
            return startStyle(name, attributes);
        // Counted so that text inside an annotation, however nested, never enters the cell.
        if (name.space == Space::Office && name.is("annotation")) ++annotation_;
        if (name.space == Space::Table) return startTable(name, attributes);
        if (name.space == Space::Text && inCell_ && annotation_ == 0) startText(name, attributes);
    }
    void end(const XmlName& name) override {
        if (name.space == Space::Office && name.is("annotation")) --annotation_;
        // The format is stored when the style element ends, after its number child has set the
        // digits.
        if (name.space == Space::Number &&
            (name.is("number-style") || name.is("date-style") || name.is("currency-style") ||
             name.is("percentage-style"))) {
            styles_.numberStyles[styleName_] = styleFormat_;
        }
        if (name.space != Space::Table) {
            // Closing a paragraph stops text collection, so text between paragraphs of a cell is
            // ignored.
            if (name.space == Space::Text && name.is("p")) paragraphOpen_ = false;
            return;
        }
        if (name.is("table-cell") || name.is("covered-table-cell")) {
            endCell();
        } else if (name.is("table-row")) {
            endRow();
        } else if (name.is("table")) {
            endTable();
        }
    }
    // A paragraph's white space (spaces, tabs, line ends) collapses to one space, none at its
    // start: spaces that count are written as <text:s/>, tabs and breaks as elements.
    void text(std::string_view text) override {
        if (!inCell_ || annotation_ > 0 || !paragraphOpen_) return;
        // afterSpace_ carries over from one call to the next, so white space split between pieces
        // of text still collapses to one space.
        collapsed_.clear();
        for (const char c : text) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (!afterSpace_) collapsed_ += ' ';
                afterSpace_ = true;
            } else {
                collapsed_ += c;
                afterSpace_ = false;
            }
        }
        appendText(collapsed_);
    }

  private:
    // Records the reason in failure and stops the parse.
    void refuse(std::string why) {
        failure = std::move(why);
        stop();
    }

    void startStyle(const XmlName& name, const XmlAttributes& attributes) {
        if (name.space == Space::Number) {
            if (name.is("number-style") || name.is("currency-style") ||
                name.is("percentage-style") || name.is("date-style")) {
                const char* styleName = attributes.find(Space::Style, "name");
                styleName_ = styleName != nullptr ? styleName : "";
                styleFormat_ = {};
                if (name.is("date-style")) styleFormat_.kind = NumberFormat::Kind::Date;
                // For a percentage style the number child is skipped, so percentages keep the
                // general format.
                if (name.is("percentage-style"))
                    percentage_ = true;
                else
                    percentage_ = false;
            } else if (name.is("number") && !percentage_) {
                const char* decimals = attributes.find(Space::Number, "decimal-places");
                const char* integer = attributes.find(Space::Number, "min-integer-digits");
                styleFormat_.kind = NumberFormat::Kind::Fixed;
                // A missing decimal-places gives 0 and a missing min-integer-digits gives 1:
                // decimal-places="2" alone gives a fixed format with 1 integer digit and 2
                // decimals.
                styleFormat_.decimals = decimals != nullptr ? std::atoi(decimals) : 0;
                styleFormat_.integerDigits = integer != nullptr ? std::atoi(integer) : 1;
            }
        } else if (name.is("style")) {
            const char* styleName = attributes.find(Space::Style, "name");
            const char* data = attributes.find(Space::Style, "data-style-name");
            // A cell style without a data style is not recorded, so formatOfStyle gives it the
            // general format.
            if (styleName != nullptr && data != nullptr) styles_.cellStyles[styleName] = data;
        }
    }

    // Two lookups, from cell style to data style name and from that name to a format; any miss
    // gives the default format.
    NumberFormat formatOfStyle(const char* style) const {
        if (style == nullptr) return {};
        const auto cell = styles_.cellStyles.find(style);
        if (cell == styles_.cellStyles.end()) return {};
        const auto number = styles_.numberStyles.find(cell->second);
        return number == styles_.numberStyles.end() ? NumberFormat{} : number->second;
    }

    // names.size() - 1 is the table being read. Without a sink every table is wanted; with
    // firstWithData, every table until one with data has ended; otherwise only the table at index.
    bool wanted() const {
        if (choice_.sink == nullptr) return true;
        if (choice_.firstWithData) return !done_;
        return names.size() - 1 == choice_.index;
    }

    void startTable(const XmlName& name, const XmlAttributes& attributes) {
        if (name.is("table")) {
            const char* tableName = attributes.find(Space::Table, "name");
            names.push_back(tableName != nullptr ? tableName : "");
            holdsValue.push_back(false);
            rowNumber_ = 0;
            inTable_ = true;
        } else if (name.is("table-row") && inTable_) {
            // The row's repeat is applied in endRow, which passes the same cells once for each row
            // it covers.
            rowRepeat_ = repeatOf(attributes.find(Space::Table, "number-rows-repeated"));
            cells_.clear();
            texts_.clear();
            column_ = 0;
        } else if ((name.is("table-cell") || name.is("covered-table-cell")) && inTable_) {
            startCell(attributes);
        } else if (name.is("table-column") && inTable_) {
            const char* style = attributes.find(Space::Table, "default-cell-style-name");
            const std::uint64_t repeat =
                repeatOf(attributes.find(Space::Table, "number-columns-repeated"));
            // Only columns whose default style gives a non-general format are recorded, as runs
            // from, to of positions counted over all declared columns.
            if (style != nullptr && formatOfStyle(style).kind != NumberFormat::Kind::General) {
                columnStyles_.push_back({columnsDeclared_, columnsDeclared_ + repeat, style});
            }
            columnsDeclared_ += repeat;
        }
    }

    void startCell(const XmlAttributes& attributes) {
        inCell_ = true;
        paragraphs_ = 0;
        cell_ = Cell{};
        cellText_.clear();
        // Applied in endCell, where the cell is copied into each column it covers.
        cellRepeat_ = repeatOf(attributes.find(Space::Table, "number-columns-repeated"));
        const char* type = attributes.find(Space::Office, "value-type");
        const char* calcType = attributes.find(Space::CalcExt, "value-type");
        type_ = type != nullptr ? type : "";
        // Calc marks an error cell with a type of its own, Gnumeric with its error's text.
        error_ = (calcType != nullptr && std::strcmp(calcType, "error") == 0) ||
                 attributes.find("error-value") != nullptr;
        const char* value = attributes.find(Space::Office, "value");
        const char* date = attributes.find(Space::Office, "date-value");
        const char* boolean = attributes.find(Space::Office, "boolean-value");
        const char* string = attributes.find(Space::Office, "string-value");
        value_ = value != nullptr ? value : "";
        date_ = date != nullptr ? date : "";
        boolean_ = boolean != nullptr ? boolean : "";
        // An error cell ignores string-value, so its text comes from its paragraphs.
        stringValue_ = error_ ? nullptr : string;
        // From here on stringValue_ serves only as a flag; the text is held in stringText_.
        if (stringValue_ != nullptr) stringText_ = string;
        const char* style = attributes.find(Space::Table, "style-name");
        // A cell's own style wins over its column's default style.
        format_ = style != nullptr ? formatOfStyle(style) : columnFormat(column_);
    }

    NumberFormat columnFormat(std::uint64_t column) const {
        // A linear search over the runs; a column in no run gets the default format.
        for (const ColumnStyle& run : columnStyles_) {
            if (column >= run.from && column < run.to) return formatOfStyle(run.style.c_str());
        }
        return {};
    }

    void startText(const XmlName& name, const XmlAttributes& attributes) {
        if (name.is("p") || name.is("h")) {
            // Paragraphs after the first are joined by a line break; afterSpace_ drops the blanks
            // at a paragraph's start.
            if (paragraphs_++ > 0) appendText("\n");
            paragraphOpen_ = true;
            afterSpace_ = true;
        } else if (name.is("s")) {
            const std::uint64_t count = repeatOf(attributes.find(Space::Text, "c"));
            // c="3" gives three spaces; the count is capped at the byte limit appendText checks,
            // so a huge c cannot ask for a huge string.
            appendText(std::string(std::min<std::uint64_t>(count, 4 * longestCell), ' '));
            afterSpace_ = false;
        } else if (name.is("tab")) {
            appendText("\t");
            afterSpace_ = false;
        } else if (name.is("line-break")) {
            appendText("\n");
            afterSpace_ = false;
        }
    }

    void appendText(std::string_view text) {
        if (stringValue_ != nullptr) return;  // the value attribute is the text
        cellText_.append(text);
        // This counts bytes against 4 * longestCell while the text grows; endCell checks the text
        // once more with holdsTooMany.
        if (cellText_.size() > 4 * longestCell) refuse("a cell holds more than 32,767 characters");
    }

    void endCell() {
        inCell_ = false;
        paragraphOpen_ = false;
        const std::uint64_t first = column_;
        column_ += cellRepeat_;
        // A string-value replaces any paragraph text.
        if (stringValue_ != nullptr) cellText_ = stringText_;
        stringValue_ = nullptr;
        // An empty cell only moves column_, so a long run of repeated empty cells costs nothing.
        if (!typedCell()) return;
        if (cell_.kind == CellKind::Text && holdsTooMany(cellText_)) {
            return refuse("a cell holds more than 32,767 characters");
        }
        // Checked after the repeat is added, and only for cells with a value, so trailing repeated
        // empty columns never reach the limit.
        if (column_ > mostColumns) return refuse("a sheet has more than 16,384 columns");
        // For a table that is not wanted no cell is kept, so its rows end empty and are neither
        // marked nor passed on.
        if (!wanted()) return;
        // The text is kept once in texts_, and every column the cell repeats over gets the same
        // cell.
        cell_.text = texts_.keep(cellText_);
        for (std::uint64_t column = first; column < column_; ++column) {
            cell_.column = static_cast<std::uint32_t>(column);
            cells_.push_back(cell_);
        }
    }

    // False for an empty cell.
    bool typedCell() {
        // An error mark overrides the value type.
        if (error_) {
            cell_.kind = CellKind::Error;
        } else if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
            char* end = nullptr;
            cell_.number = std::strtod(value_.c_str(), &end);
            // A value that strtod cannot read at all makes a text cell, whose text is its
            // paragraphs.
            cell_.kind = end == value_.c_str() ? CellKind::Text : CellKind::Number;
            // A date style on a float cell falls back to the general format, since the value stays
            // a number.
            cell_.format = format_.kind == NumberFormat::Kind::Date ? NumberFormat{} : format_;
        } else if (type_ == "date") {
            cell_.kind = CellKind::Date;
            // Everything from the T of a date-time on is dropped, leaving the date.
            cellText_ = date_.substr(0, date_.find('T'));
        } else if (type_ == "boolean") {
            cell_.kind = CellKind::Boolean;
            // "true" or "1" give "1"; any other value, missing included, gives "0".
            cellText_ = boolean_ == "true" || boolean_ == "1" ? "1" : "0";
        } else if (!cellText_.empty()) {
            cell_.kind = CellKind::Text;
        }
        // A text cell with no text counts as empty, such as a float that did not parse and had no
        // paragraphs.
        return cell_.kind != CellKind::Empty &&
               !(cell_.kind == CellKind::Text && cellText_.empty());
    }

    void endRow() {
        // A row repeated 3 times after row 10 covers rows 11 to 13, and the same cells_ are passed
        // for each.
        const std::uint64_t first = rowNumber_ + 1;
        rowNumber_ += rowRepeat_;
        // A row with no kept cell only moves the count, so a million repeated empty rows pass
        // without a loop.
        if (cells_.empty()) return;
        // Only rows holding a value are checked, so trailing repeated empty rows past the limit
        // are accepted.
        if (rowNumber_ > mostRows) return refuse("a sheet has more than 1,048,576 rows");
        holdsValue.back() = true;
        if (choice_.sink == nullptr || !wanted()) return;
        chosen = names.size() - 1;
        for (std::uint64_t row = first; row <= rowNumber_; ++row) {
            // A sink that returns false cancels: the parse stops and readSheet reports the read as
            // cancelled.
            if (!(*choice_.sink)(row, cells_)) {
                cancelled = true;
                return stop();
            }
        }
    }

    void endTable() {
        inTable_ = false;
        // Column styles belong to one table and are reset at its end.
        columnStyles_.clear();
        columnsDeclared_ = 0;
        if (choice_.sink == nullptr) return;
        // Stops the parse once the wanted table ends, so later tables are not read; with
        // firstWithData only a table that held a value stops it.
        if (choice_.firstWithData ? holdsValue.back() : names.size() - 1 == choice_.index) {
            done_ = true;
            stop();
        }
    }

    struct ColumnStyle {
        std::uint64_t from;
        std::uint64_t to;
        std::string style;
    };

    TableChoice choice_;
    OdsStyles& styles_;
    std::string styleName_;
    NumberFormat styleFormat_;
    bool percentage_ = false;
    std::vector<ColumnStyle> columnStyles_;
    std::uint64_t columnsDeclared_ = 0;
    bool inTable_ = false;
    bool done_ = false;
    int annotation_ = 0;
    std::uint64_t rowNumber_ = 0;
    std::uint64_t rowRepeat_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t cellRepeat_ = 1;
    std::vector<Cell> cells_;
    RowTexts texts_;
    Cell cell_;
    std::string cellText_;
    std::string collapsed_;  // reused from one piece of text to the next
    NumberFormat format_;
    bool inCell_ = false;
    bool paragraphOpen_ = false;
    bool afterSpace_ = false;
    int paragraphs_ = 0;
    bool error_ = false;
    std::string type_;
    std::string value_;
    std::string date_;
    std::string boolean_;
    const char* stringValue_ = nullptr;
    std::string stringText_;
};

class OdsWorkbook : public Workbook {
  public:
    OdsWorkbook(std::unique_ptr<ZipArchive> archive, const ZipEntry& content)
        : archive_(std::move(archive)), content_(content) {}

    bool load(std::string& failure) {
        // styles.xml, when present, is parsed first so that its styles are known when
        // content.xml's cells name them; content.xml's own style elements are added to the same
        // styles_.
        if (const ZipEntry* styles = archive_->find("styles.xml")) {
            Content common(TableChoice{}, styles_);
            const ParseOutcome parsed = parseEntry(*archive_, *styles, common);
            if (!parsed.ok) {
                failure = parsed.failure;
                return false;
            }
        }
        // One pass over content.xml with no sink collects the tables' names and which of them hold
        // a value.
        Content names(TableChoice{}, styles_);
        const ParseOutcome parsed = parseEntry(*archive_, content_, names);
        if (!parsed.ok) {
            failure = parsed.failure;
            return false;
        }
        names_ = std::move(names.names);
        holdsValue_ = std::move(names.holdsValue);
        return true;
    }

    const std::vector<std::string>& sheetNames() const override { return names_; }

    // Uses what load recorded, without parsing; gives 0 when no sheet holds a value.
    std::size_t firstSheetWithData(ReadOutcome&) override {
        for (std::size_t index = 0; index < holdsValue_.size(); ++index) {
            if (holdsValue_[index]) return index;
        }
        return 0;
    }

    ReadOutcome readSheet(std::size_t index, const RowSink& sink,
                          const std::function<bool(std::uint64_t)>& progress) override {
        // Another pass over content.xml passes the rows of the table at index to the sink;
        // content.xml's style elements are read again on the way.
        Content content(TableChoice{&sink, index, false}, styles_);
        bool cancelled = false;
        const ParseOutcome parsed =
            parseEntry(*archive_, content_, content, [&](std::uint64_t read) {
                // A progress that returns false stops the parse and marks the read cancelled; an
                // empty progress never cancels.
                cancelled = progress && !progress(read);
                return !cancelled;
            });
        // Either kind of cancellation gives the cancelled outcome with no failure text, whatever
        // the parse returned.
        if (content.cancelled || cancelled) return {false, true, ""};
        return {parsed.ok, false, parsed.failure};
    }

  private:
    std::unique_ptr<ZipArchive> archive_;
    // An entry found in archive_, which is moved in and held for this object's life.
    const ZipEntry& content_;
    std::vector<std::string> names_;
    std::vector<bool> holdsValue_;
    OdsStyles styles_;
};

}  // namespace

std::unique_ptr<Workbook> openOds(std::unique_ptr<ZipArchive> archive, std::string& failure) {
    // content.xml is required; styles.xml is optional and load skips it when absent.
    const ZipEntry* content = archive->find("content.xml");
    if (content == nullptr) {
        failure = "its part content.xml is missing";
        return nullptr;
    }
    // content was found before archive is moved; the workbook takes both.
    auto workbook = std::make_unique<OdsWorkbook>(std::move(archive), *content);
    if (!workbook->load(failure)) return nullptr;
    return workbook;
}

}  // namespace kavro::workbook
