// A feed written to a scratch folder and checked by the engine, its findings in a store, as the
// window's last check leaves them for the record editor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "finding_store.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "record_editor.h"
#include "test_support.h"

namespace kavro::shell::testing {

class CheckedFeed {
  public:
    // What the check said of a record: field number (0 for the record), kind and message.
    struct Mark {
        int field = 0;
        FindingKind kind = FindingKind::TextAfterQuote;
        std::string message;
        bool operator==(const Mark& other) const {
            return std::tie(field, kind, message) ==
                   std::tie(other.field, other.kind, other.message);
        }
        bool operator<(const Mark& other) const {
            return std::tie(field, kind, message) <
                   std::tie(other.field, other.kind, other.message);
        }
    };

    explicit CheckedFeed(const std::string& bytes, const std::string& name = "feed.csv")
        : store_(std::make_unique<FindingStore>(temporaries_.path())) {
        input_.path = dir_.path() / name;
        kavro::testing::writeFile(input_.path.string(), bytes);
        input_.version = files::versionOf(input_.path);
        Filler filler(*store_);
        summary_ = checkFile(input_.path, filler);
        store_->finish();
    }

    const CheckedInput& input() const { return input_; }
    const FindingStore& store() const { return *store_; }
    const Summary& summary() const { return summary_; }
    const kavro::testing::ScratchDir& dir() const { return dir_; }

    // The store's index of the record's first finding; past the store's end when it has none.
    std::size_t findingOf(std::uint64_t record) const {
        for (std::size_t index = 0; index < store_->size(); ++index) {
            if (store_->row(index).record == record) return index;
        }
        return store_->size();
    }
    // Sorted, as a form lists them by field.
    std::vector<Mark> marksOf(std::uint64_t record) const {
        std::vector<Mark> marks;
        for (std::size_t index = 0; index < store_->size(); ++index) {
            const FindingRow row = store_->row(index);
            if (row.record != record) continue;
            marks.push_back({row.fieldNumber, row.kind, store_->texts(index).message});
        }
        std::sort(marks.begin(), marks.end());
        return marks;
    }

  private:
    class Filler : public CheckObserver {
      public:
        explicit Filler(FindingStore& store) : store_(store) {}
        void finding(const Finding& finding) override { store_.add(finding); }

      private:
        FindingStore& store_;
    };

    kavro::testing::ScratchDir dir_;
    kavro::testing::ScratchDir temporaries_;
    CheckedInput input_;
    std::unique_ptr<FindingStore> store_;
    Summary summary_;
};

// The marks that a form shows, sorted as marksOf sorts the check's.
inline std::vector<CheckedFeed::Mark> marksShown(const EditorForm& form) {
    std::vector<CheckedFeed::Mark> marks;
    for (const FieldMark& mark : form.recordMarks) marks.push_back({0, mark.kind, mark.message});
    for (const EditorField& field : form.fields) {
        for (const FieldMark& mark : field.marks) {
            marks.push_back({field.number, mark.kind, mark.message});
        }
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

}  // namespace kavro::shell::testing
