#include "field_validator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "record_findings.h"
#include "text.h"
#include "wording.h"

namespace kavro {

namespace {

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

// What the value will be once its quotes are removed. Inline: it runs for every field.
inline std::string_view withoutQuotes(const FieldSpec& field, std::string_view value) {
    if (field.quoted && value.size() >= 2) return trimmedView(value.substr(1, value.size() - 2));
    return unquotedView(value);
}

// Most values pass without a remark and only lose their quotes. For such a value a field's
// steps come down to one test, which the shortcut makes directly; anything else, and every
// field whose steps keep state (the dealer ids), takes the steps one by one.
enum class Shortcut : std::uint8_t {
    None,
    OptionalQuotedText,
    RequiredQuotedText,
    Digits,
    Decimal,
    Bit
};

struct FieldShortcut {
    Shortcut kind = Shortcut::None;
    std::size_t longest = 0;  // characters of a value that surely fits the field
};

// The digits that surely fit a type, whatever they are.
std::size_t safeDigits(FieldType type) {
    switch (type) {
        case FieldType::SqlInt:
            return 9;
        case FieldType::SmallInt:
            return 4;
        case FieldType::TinyInt:
            return 2;
        default:
            return 0;
    }
}

FieldShortcut shortcutFor(const FieldSpec& field) {
    const std::size_t longest =
        field.maxLength >= unlimitedLength ? SIZE_MAX : static_cast<std::size_t>(field.maxLength);
    if (field.rule == FieldRule::DealerId) return {};
    if (field.type == FieldType::Text) {
        if (!field.quoted) return {};
        if (field.required) return {Shortcut::RequiredQuotedText, longest};
        if (field.rule == FieldRule::QuotedText) return {Shortcut::OptionalQuotedText, longest};
        return {};
    }
    // Unquoted fields whose steps look at nothing but the value.
    const bool valueOnly = field.required || field.rule == FieldRule::NumberExpected ||
                           field.rule == FieldRule::NoRule || field.rule == FieldRule::BitFlag;
    if (field.quoted || !valueOnly) return {};
    switch (field.type) {
        case FieldType::Decimal:
            return {Shortcut::Decimal, longest};
        case FieldType::Bit:
            return {Shortcut::Bit, 1};
        default:
            return {Shortcut::Digits, std::min(longest, safeDigits(field.type))};
    }
}

const std::array<FieldShortcut, fieldCount>& fieldShortcuts() {
    static const std::array<FieldShortcut, fieldCount> shortcuts = [] {
        std::array<FieldShortcut, fieldCount> table;
        for (std::size_t i = 0; i < fieldCount; ++i) table[i] = shortcutFor(fieldCatalogue[i]);
        return table;
    }();
    return shortcuts;
}

// The text inside the quotes, trimmed, when it fits.
inline bool takeQuotedText(std::string_view& value, std::size_t longest) {
    const std::string_view inner = trimmedView(value.substr(1, value.size() - 2));
    if (inner.size() > longest) return false;
    value = inner;
    return true;
}

// Whether the value passes its field without a remark; if so, it is left as the steps would
// leave it.
inline bool passesPlainly(const FieldShortcut& field, std::string_view& value) {
    switch (field.kind) {
        case Shortcut::OptionalQuotedText:
            return isEnclosedInQuotes(value) && takeQuotedText(value, field.longest);
        case Shortcut::RequiredQuotedText:
            return value.size() > 2 && isEnclosedInQuotes(value) &&
                   takeQuotedText(value, field.longest);
        case Shortcut::Digits:
            return !value.empty() && value.size() <= field.longest &&
                   std::all_of(value.begin(), value.end(), isDigit);
        case Shortcut::Decimal:
            return !value.empty() && value.size() <= field.longest &&
                   std::all_of(value.begin(), value.end(), isDecimalCharacter);
        case Shortcut::Bit:
            return value == "0" || value == "1";
        case Shortcut::None:
            break;
    }
    return false;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerCase[i]) return false;
    }
    return true;
}

class FieldValidator {
  public:
    explicit FieldValidator(RecordState& state) : state_(state) {}

    std::optional<FieldError> validate();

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
    void repair(std::string_view newValue);
    void repairInLine(std::string_view oldText, std::string_view newValue);
    bool checkContent();

    bool fail(FindingKind kind, std::string text);
    void warn(FindingKind kind, std::string_view value);
    void lengthWarning(FindingKind kind, std::size_t length, std::string_view value);
    int fieldNumber() const { return static_cast<int>(index_) + 1; }
    std::string_view name() const { return spec_->name; }

    RecordState& state_;
    bool dealerSeen_ = false;
    std::ptrdiff_t lineShift_ = 0;  // how far repairs so far moved the later fields in the line
    std::size_t index_ = 0;
    const FieldSpec* spec_ = nullptr;
    // The field's value as the steps change it, a view into its slot (or a repaired text), so
    // that the slot keeps the value as it stood at the start of the field's turn.
    std::string_view value_;
    // The error that ended the validation, once there is one.
    std::optional<FieldError> error_;
    // The text of the warning being put together.
    std::string warning_;
};

std::optional<FieldError> FieldValidator::validate() {
    const std::array<FieldShortcut, fieldCount>& shortcuts = fieldShortcuts();
    for (index_ = 0; index_ < fieldCatalogue.size(); ++index_) {
        std::string_view& slot = state_.recordFields[index_];
        if (state_.fieldShortcut && passesPlainly(shortcuts[index_], slot)) continue;
        spec_ = &fieldCatalogue[index_];
        value_ = slot;
        const bool passed = checkPresence() && (removeQuotes(), checkLength() && checkContent());
        if (!passed) {
            error_->value = slot;
            return std::move(error_);
        }
        slot = value_;
    }
    return std::nullopt;
}

bool FieldValidator::fail(FindingKind kind, std::string text) {
    error_ = FieldError{kind, fieldNumber(), {}, std::move(text)};
    return false;
}

// The warning's text is handed on with it.
void FieldValidator::warn(FindingKind kind, std::string_view value) {
    giveWarning(state_, FieldWarning{kind, fieldNumber(), value, std::move(warning_)});
    warning_.clear();
}

bool FieldValidator::checkPresence() {
    if (spec_->rule == FieldRule::DealerId) return checkDealerId();
    if (spec_->required) return checkRequired();
    if (spec_->quoted && spec_->rule == FieldRule::QuotedText) return checkQuotedText();
    if (spec_->rule == FieldRule::NumberExpected) checkNumberExpected();
    return true;
}

bool FieldValidator::checkDealerId() {
    if (spec_->dealerIdAlternative) {
        const bool emptyQuoted = value_.size() == 2 && value_.front() == '"';
        if (!value_.empty() && !emptyQuoted) dealerSeen_ = true;
        return true;
    }
    value_ = unquotedView(value_);
    if (value_ != "0" && !value_.empty()) dealerSeen_ = true;
    if (value_ == "0" || (value_.empty() && !dealerSeen_)) {
        return fail(FindingKind::DealerIdMissing, std::string(wording::dealerIdMissing()));
    }
    return true;
}

bool FieldValidator::checkRequired() {
    const bool empty = value_.empty() || (spec_->quoted && value_.size() <= 2);
    if (empty) {
        warning_ = wording::requiredEmpty(name());
        warn(FindingKind::RequiredEmpty, withoutQuotes(*spec_, value_));
    }
    if (spec_->quoted && (value_.empty() || value_.front() != '"' || value_.back() != '"')) {
        return fail(FindingKind::NotProperlyQuoted, std::string(wording::notProperlyQuoted()));
    }
    return true;
}

bool FieldValidator::checkQuotedText() {
    if (isEnclosedInQuotes(value_)) return true;
    if (spec_->quotingErrorOnce) {
        if (state_.onceQuotingErrorGiven) return true;
        state_.onceQuotingErrorGiven = true;
    }
    return fail(FindingKind::QuotesRequired, wording::quotesRequired(name()));
}

void FieldValidator::checkNumberExpected() {
    value_ = unquotedView(value_);
    if (value_.empty() || (value_.front() != '.' && !isDigit(value_.front()))) {
        warning_ = wording::numberExpected(name());
        warn(FindingKind::NumberExpected, withoutQuotes(*spec_, value_));
    }
}

void FieldValidator::removeQuotes() { value_ = withoutQuotes(*spec_, value_); }

bool FieldValidator::handleOverLength(std::size_t length) {
    const std::string_view before = value_;
    switch (spec_->overLength) {
        case OverLength::RepairAsFlag:
            repair(equalsIgnoringCase(value_, "true") ? "1" : "0");
            break;
        case OverLength::RepairAsZero:
            repair("0");
            break;
        case OverLength::TolerateUpTo49:
            if (length <= longestTolerableColour) {
                lengthWarning(FindingKind::OverLongTolerated, length, before);
                return true;
            }
            [[fallthrough]];
        case OverLength::Error:
            return fail(FindingKind::TooLong, wording::tooLong(length, spec_->maxLength));
    }
    lengthWarning(FindingKind::OverLongRepaired, length, before);
    return true;
}

// The old text is a view into the record's bytes, which the repair of the line leaves where they
// are: a value as long as the record is not copied for it.
void FieldValidator::repair(std::string_view newValue) {
    const std::string_view oldText = value_;
    // Room for the words around it and the length warning after it.
    warning_.reserve(warning_.size() + oldText.size() + 512);
    wording::appendRepairSentence(warning_, *spec_, oldText, newValue);
    value_ = newValue;
    repairInLine(oldText, newValue);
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

// `value` is the value before any repair. A repaired value lives in the slot's line or in a
// literal, so the view stays valid while the warning is reported.
void FieldValidator::lengthWarning(FindingKind kind, std::size_t length, std::string_view value) {
    warning_ += wording::overLength(name(), length, spec_->maxLength);
    warn(kind, value);
}

bool FieldValidator::checkContent() {
    const std::string_view value = value_;
    switch (spec_->type) {
        case FieldType::Text:
            return true;
        case FieldType::Decimal:
            if (std::all_of(value.begin(), value.end(), isDecimalCharacter)) return true;
            return fail(FindingKind::IllegalDecimal, std::string(wording::illegalDecimal()));
        case FieldType::Bit:
            if (value == "0" || value == "1") return true;
            return fail(FindingKind::IllegalBit, wording::illegalBit(value));
        case FieldType::SqlInt:
        case FieldType::SmallInt:
        case FieldType::TinyInt:
            break;
    }
    if (!std::all_of(value.begin(), value.end(), isDigit)) {
        return fail(FindingKind::IllegalInteger, std::string(wording::illegalInteger()));
    }
    const std::uint64_t number = readNumber(value);
    if (spec_->type == FieldType::SqlInt && number > 2147483647) {
        return fail(FindingKind::SqlIntRange, std::string(wording::sqlIntRange()));
    }
    if (spec_->type == FieldType::SmallInt && number > 32767) {
        return fail(FindingKind::SmallIntRange, std::string(wording::smallIntRange()));
    }
    if (spec_->type == FieldType::TinyInt && number > 255) {
        return fail(FindingKind::TinyIntRange, std::string(wording::tinyIntRange()));
    }
    return true;
}

}  // namespace

std::optional<FieldError> validateFields(RecordState& state) {
    return FieldValidator(state).validate();
}

}  // namespace kavro
