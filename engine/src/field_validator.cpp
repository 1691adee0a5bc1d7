#include <algorithm>
#include <string>

#include "engine_internal.h"

namespace kavro {

namespace {

constexpr std::size_t locationFieldIndex = 19;
constexpr std::int32_t unlimitedLength = 1000;
constexpr std::size_t longestTolerableColour = 49;

// Function objects, so that the scans over a value inline them.
constexpr auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

constexpr auto isDecimalCharacter = [](char c) { return isDigit(c) || c == '.'; };

bool isEnclosedInQuotes(std::string_view value) {
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Digits only, so the value can be read without a sign; saturates far above every limit.
std::uint64_t readNumber(std::string_view digits) {
    constexpr std::uint64_t ceiling = 1000000000000000000ULL;
    std::uint64_t number = 0;
    for (char c : digits) {
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        if (number >= ceiling) return ceiling;
    }
    return number;
}

class FieldValidator {
  public:
    FieldValidator(CheckContext& context, RunState& state) : context_(context), state_(state) {}

    bool validate();

  private:
    bool checkPresence();
    bool checkDealerId();
    bool checkRequired();
    bool checkQuotedText();
    void checkNumberExpected();
    void removeQuotes();
    bool checkLength() {
        const std::size_t length = value_.size();
        return spec_->maxLength >= unlimitedLength ||
               length <= static_cast<std::size_t>(spec_->maxLength) || handleOverLength(length);
    }
    bool handleOverLength(std::size_t length);
    void repair(std::string_view sentenceStart, std::string_view newValue);
    void repairInLine(std::string_view oldText, std::string_view newValue);
    bool checkContent();

    bool fail(std::string text);
    void warn(bool& onceFlag);
    void lengthWarning(std::size_t length);
    std::string name() const { return std::string(spec_->name); }

    CheckContext& context_;
    RunState& state_;
    bool dealerSeen_ = false;
    std::ptrdiff_t lineShift_ = 0;  // how far repairs so far moved the later fields in the line
    std::size_t index_ = 0;
    const FieldSpec* spec_ = nullptr;
    // The field's value as the steps change it, a view into its slot (or a repaired text), so
    // that the slot keeps the value as it stood at the start of the field's turn.
    std::string_view value_;
};

bool FieldValidator::validate() {
    for (index_ = 0; index_ < fieldCatalogue.size(); ++index_) {
        spec_ = &fieldCatalogue[index_];
        std::string_view& slot = state_.recordFields[index_];
        value_ = slot;
        const bool passed = checkPresence() && (removeQuotes(), checkLength() && checkContent());
        if (!passed) {
            context_.fieldName = spec_->name;
            context_.fieldValue = slot;
            return false;
        }
        slot = value_;
    }
    return true;
}

bool FieldValidator::fail(std::string text) {
    context_.message = std::move(text);
    context_.hasError = true;
    return false;
}

void FieldValidator::warn(bool& onceFlag) { giveWarning(context_, state_, onceFlag); }

bool FieldValidator::checkPresence() {
    if (spec_->rule == DealerId) return checkDealerId();
    if (spec_->required) return checkRequired();
    if (spec_->quoted && spec_->rule == QuotedText) return checkQuotedText();
    if (spec_->rule == NumberExpected) checkNumberExpected();
    return true;
}

bool FieldValidator::checkDealerId() {
    if (index_ == 1) {
        const bool emptyQuoted = value_.size() == 2 && value_.front() == '"';
        if (!value_.empty() && !emptyQuoted) dealerSeen_ = true;
        return true;
    }
    value_ = unquotedView(value_);
    if (value_ != "0" && !value_.empty()) dealerSeen_ = true;
    if (value_ == "0" || (value_.empty() && !dealerSeen_)) {
        return fail(
            "At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can "
            "not be set to 0.");
    }
    return true;
}

bool FieldValidator::checkRequired() {
    const bool empty = value_.empty() || (spec_->quoted && value_.size() <= 2);
    if (empty) {
        context_.message = "the field \"" + name() + " is required, but empty.";
        warn(context_.requiredWarned[index_]);
    }
    if (spec_->quoted && (value_.empty() || value_.front() != '"' || value_.back() != '"')) {
        return fail("The field is not properly quoted.");
    }
    return true;
}

bool FieldValidator::checkQuotedText() {
    if (isEnclosedInQuotes(value_)) return true;
    if (index_ == locationFieldIndex) {
        // This field is often left unquoted throughout a file: one error per run is enough.
        if (context_.locationQuoteReported) return true;
        context_.locationQuoteReported = true;
    }
    return fail("The field " + name() +
                " is required to be quoted and missing values should be handled as empty "
                "quotes: \"\".");
}

void FieldValidator::checkNumberExpected() {
    value_ = unquotedView(value_);
    if (value_.empty() || (value_.front() != '.' && !isDigit(value_.front()))) {
        context_.message = "the field \"" + name() +
                           "\" is required to have a value, a value of 0 is not displayed. (no "
                           "quotes allowed!)";
        warn(context_.requiredWarned[index_]);
    }
}

void FieldValidator::removeQuotes() {
    if (spec_->quoted && value_.size() >= 2) {
        value_ = trimmedView(value_.substr(1, value_.size() - 2));
    } else {
        value_ = unquotedView(value_);
    }
}

bool FieldValidator::handleOverLength(std::size_t length) {
    const std::string_view fieldName = spec_->name;
    const bool tolerableColour = (fieldName == "ExteriorColor" || fieldName == "InteriorColor") &&
                                 length <= longestTolerableColour;
    if (fieldName == "IsCertified") {
        std::string lowered(value_);
        toLower(lowered);
        repair("In IsCertified replaced ", lowered == "true" ? "1" : "0");
    } else if (fieldName == "StockNumber") {
        repair("In Stocknumber replaced ", "0");
    } else if (!tolerableColour) {
        context_.message += "The data is too long: " + std::to_string(length) + ", where " +
                            std::to_string(spec_->maxLength) + " is allowed.";
        context_.hasError = true;
        return false;
    }
    lengthWarning(length);
    return true;
}

void FieldValidator::repair(std::string_view sentenceStart, std::string_view newValue) {
    const std::string oldText(value_);
    value_ = newValue;
    repairInLine(oldText, newValue);
    context_.message.append(sentenceStart);
    context_.message += oldText;
    context_.message += " with ";
    context_.message.append(newValue);
    context_.message += ", so that it can be imported.\r\n";
}

// Replaces the old text within this field's own bytes, so that no other field is touched.
void FieldValidator::repairInLine(std::string_view oldText, std::string_view newValue) {
    const FieldSpan span = state_.fieldSpans[index_];
    const auto begin =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.begin) + lineShift_);
    const auto end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.end) + lineShift_);
    const std::string_view line = state_.currentLine;
    if (end > line.size() || begin > end) return;
    const std::size_t found = line.substr(begin, end - begin).find(oldText);
    if (found == std::string_view::npos) return;
    state_.replaceInLine(begin + found, oldText.size(), newValue);
    lineShift_ +=
        static_cast<std::ptrdiff_t>(newValue.size()) - static_cast<std::ptrdiff_t>(oldText.size());
}

void FieldValidator::lengthWarning(std::size_t length) {
    context_.message += "the field " + name() + " has a length of " + std::to_string(length) +
                        " where " + std::to_string(spec_->maxLength) +
                        " is the maximum length.\r\nThe data might be trimmed or changed.";
    warn(context_.lengthWarned[index_]);
}

bool FieldValidator::checkContent() {
    const std::string_view value = value_;
    switch (spec_->type) {
        case Text:
            return true;
        case Decimal:
            if (std::all_of(value.begin(), value.end(), isDecimalCharacter)) return true;
            return fail(
                "The Field contains illegal characters; the expected input should be "
                "P_DECIMAL(18,2) and the valid input characters are: .0123456789");
        case Bit:
            if (value == "0" || value == "1") return true;
            return fail("BitField: " + std::string(value) + "\r\n");
        case SqlInt:
        case SmallInt:
        case TinyInt:
            break;
    }
    if (!std::all_of(value.begin(), value.end(), isDigit)) {
        return fail("The Field contains an illegal character; expected characters: 0123456789");
    }
    const std::uint64_t number = readNumber(value);
    if (spec_->type == SqlInt && number > 2147483647) {
        return fail("The value doesn't fit into a SQL INT");
    }
    if (spec_->type == SmallInt && number > 32767)
        return fail("The value doesn't fit into a SMALLINT");
    if (spec_->type == TinyInt && number > 255) return fail("The value doesn't fit into a TINYINT");
    return true;
}

}  // namespace

bool validateFields(CheckContext& context, RunState& state) {
    return FieldValidator(context, state).validate();
}

}  // namespace kavro
