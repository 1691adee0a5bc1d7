#include <algorithm>
#include <string>

#include "engine_internal.h"

namespace kavro {

namespace {

void appendRecordHeading(const CheckContext& context, std::string& report) {
    report += "There is an error in record ";
    report += std::to_string(context.recordNumber);
    report += " on line ";
    report += std::to_string(context.lineNumber);
    report += "\r\n";
}

bool anyWarningGiven(const CheckContext& context) {
    const auto isSet = [](bool flag) { return flag; };
    return context.optionsWarned ||
           std::any_of(context.requiredWarned.begin(), context.requiredWarned.end(), isSet) ||
           std::any_of(context.lengthWarned.begin(), context.lengthWarned.end(), isSet);
}

}  // namespace

void reportRecordError(CheckContext& context, RunState& state) {
    appendRecordHeading(context, state.reportStream);
    state.errorStream += "ERROR: ";
    state.errorStream += context.message;
    state.errorStream += "\r\n";
    state.reportStream += state.errorStream;
}

void reportFieldError(CheckContext& context, RunState& state) {
    appendRecordHeading(context, state.reportStream);
    std::string& lines = state.errorStream;
    lines += "The Field:  ";
    lines += context.fieldName;
    lines += "\r\nContaining: ";
    lines += context.fieldValue;
    lines += "\r\nError:";
    lines += context.message;
    lines += "\r\n";
    state.reportStream += lines;
    state.reportStream += "\r\n";
}

void reportWarning(CheckContext& context, RunState& state, bool printLine) {
    if (printLine) {
        state.reportStream += "Warning: on line ";
        state.reportStream += std::to_string(context.lineNumber);
        state.reportStream += ", ";
        state.reportStream += context.message;
        state.reportStream += "\r\n";
    }
    state.warningStream += "Warning: ";
    state.warningStream += context.message;
    state.warningStream += "\r\n";
    context.message.clear();
}

void printWarningPreamble(CheckContext& context, RunState& state) {
    if (anyWarningGiven(context)) return;
    state.reportStream +=
        "Warnings are probably not errors, but should be treated as pointers to improve the "
        "datafile.\r\nThey are given only ONCE for each field and type of error.\r\n\r\n";
}

void giveWarning(CheckContext& context, RunState& state, bool& onceFlag) {
    context.hasWarning = true;
    printWarningPreamble(context, state);
    reportWarning(context, state, !onceFlag);
    onceFlag = true;
}

}  // namespace kavro
