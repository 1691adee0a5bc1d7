#include <cstring>
#include <string>

#include "engine_internal.h"

namespace kavro {

namespace {

constexpr std::size_t locationFieldIndex = 19;
constexpr std::int32_t unlimitedLength = 1000;
constexpr std::size_t longestTolerableColour = 49;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isEnclosedInQuotes(const std::string& value) {
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Digits only, so the value can be read without a sign; saturates far above every limit.
std::uint64_t readNumber(const std::string& digits) {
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
    bool checkLength();
    void repair(const char* sentenceStart, std::string newValue);
    void repairInLine(const std::string& oldText, const std::string& newValue);
    bool checkContent();

    bool fail(std::string text);
    void warn(bool& onceFlag);
    void lengthWarning(std::size_t length);

    CheckContext& context_;
    RunState& state_;
    bool dealerSeen_ = false;
    std::ptrdiff_t lineShift_ = 0;  // how far repairs so far moved the later fields in the line
    std::size_t index_ = 0;
    const FieldSpec* spec_ = nullptr;
    std::string* value_ = nullptr;
};

bool FieldValidator::validate() {
    for (index_ = 0; index_ < fieldCatalogue.size(); ++index_) {
        spec_ = &fieldCatalogue[index_];
        value_ = &state_.recordFields[index_];
        context_.fieldName = spec_->name;
        context_.fieldValue = *value_;
        if (!checkPresence()) return false;
        removeQuotes();
        if (!checkLength() || !checkContent()) return false;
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
    std::string& value = *value_;
    if (index_ == 1) {
        const bool emptyQuoted = value.size() == 2 && value.front() == '"';
        if (!value.empty() && !emptyQuoted) dealerSeen_ = true;
        return true;
    }
    stripQuotes(value);
    if (value != "0" && !value.empty()) dealerSeen_ = true;
    if (value == "0" || (value.empty() && !dealerSeen_)) {
        return fail(
            "At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can "
            "not be set to 0.");
    }
    return true;
}

bool FieldValidator::checkRequired() {
    const std::string& value = *value_;
    const bool empty = value.empty() || (spec_->quoted && value.size() <= 2);
    if (empty) {
        context_.message = std::string("the field \"") + spec_->name + " is required, but empty.";
        warn(context_.requiredWarned[index_]);
    }
    if (spec_->quoted && (value.empty() || value.front() != '"' || value.back() != '"')) {
        return fail("The field is not properly quoted.");
    }
    return true;
}

bool FieldValidator::checkQuotedText() {
    if (isEnclosedInQuotes(*value_)) return true;
    if (index_ == locationFieldIndex) {
        // This field is often left unquoted throughout a file: one error per run is enough.
        if (context_.locationQuoteReported) return true;
        context_.locationQuoteReported = true;
    }
    return fail(std::string("The field ") + spec_->name +
                " is required to be quoted and missing values should be handled as empty "
                "quotes: \"\".");
}

void FieldValidator::checkNumberExpected() {
    std::string& value = *value_;
    stripQuotes(value);
    if (value.empty() || (value.front() != '.' && !isDigit(value.front()))) {
        context_.message = std::string("the field \"") + spec_->name +
                           "\" is required to have a value, a value of 0 is not displayed. (no "
                           "quotes allowed!)";
        warn(context_.requiredWarned[index_]);
    }
}

void FieldValidator::removeQuotes() {
    std::string& value = *value_;
    if (spec_->quoted && value.size() >= 2) {
        value.pop_back();
        value.erase(0, 1);
        trimLeft(value);
        trimRight(value);
    } else {
        stripQuotes(value);
    }
}

bool FieldValidator::checkLength() {
    const std::size_t length = value_->size();
    if (spec_->maxLength >= unlimitedLength ||
        length <= static_cast<std::size_t>(spec_->maxLength)) {
        return true;
    }
    const std::string name = spec_->name;
    if (name == "IsCertified") {
        std::string lowered = *value_;
        toLower(lowered);
        repair("In IsCertified replaced ", lowered == "true" ? "1" : "0");
    } else if (name == "StockNumber") {
        repair("In Stocknumber replaced ", "0");
    } else if ((name == "ExteriorColor" || name == "InteriorColor") &&
               length <= longestTolerableColour) {
    } else {
        context_.message += "The data is too long: " + std::to_string(length) + ", where " +
                            std::to_string(spec_->maxLength) + " is allowed.";
        context_.hasError = true;
        return false;
    }
    lengthWarning(length);
    return true;
}

void FieldValidator::repair(const char* sentenceStart, std::string newValue) {
    const std::string oldText = *value_;
    *value_ = newValue;
    repairInLine(oldText, newValue);
    context_.message +=
        sentenceStart + oldText + " with " + newValue + ", so that it can be imported.\r\n";
}

// Replaces the old text within this field's own bytes, so that no other field is touched.
void FieldValidator::repairInLine(const std::string& oldText, const std::string& newValue) {
    const FieldSpan span = state_.fieldSpans[index_];
    const std::size_t begin =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.begin) + lineShift_);
    const std::size_t end =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.end) + lineShift_);
    std::string& line = state_.currentLine;
    if (end > line.size() || begin > end) return;
    const std::size_t found = std::string_view(line).substr(begin, end - begin).find(oldText);
    if (found == std::string_view::npos) return;
    line.replace(begin + found, oldText.size(), newValue);
    lineShift_ +=
        static_cast<std::ptrdiff_t>(newValue.size()) - static_cast<std::ptrdiff_t>(oldText.size());
}

void FieldValidator::lengthWarning(std::size_t length) {
    context_.message += std::string("the field ") + spec_->name + " has a length of " +
                        std::to_string(length) + " where " + std::to_string(spec_->maxLength) +
                        " is the maximum length.\r\nThe data might be trimmed or changed.";
    warn(context_.lengthWarned[index_]);
}

bool FieldValidator::checkContent() {
    const std::string& value = *value_;
    switch (spec_->type) {
        case Text:
            return true;
        case Decimal:
            if (value.find_first_not_of("0123456789.") == std::string::npos) return true;
            return fail(
                "The Field contains illegal characters; the expected input should be "
                "P_DECIMAL(18,2) and the valid input characters are: .0123456789");
        case Bit:
            if (value == "0" || value == "1") return true;
            return fail("BitField: " + value + "\r\n");
        case SqlInt:
        case SmallInt:
        case TinyInt:
            break;
    }
    if (value.find_first_not_of("0123456789") != std::string::npos) {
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
