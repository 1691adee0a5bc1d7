/*
 * Collects the damaged values that a conversion leaves as they are. Each kind is counted in full,
 * but at most keptDamageSites sites are kept for it, each with the record and input offset that
 * were set last. list turns the kept offsets into line numbers with one forward pass over the
 * input, then listWith builds one Damage per counted kind, in allDamageKinds order, with its sites
 * and printed text. listAtRows uses the stored values as the lines themselves.
 */
#include "damage_log.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "change_counts.h"
#include "kavro/check.h"
#include "kavro/system_files.h"

namespace kavro::conversion {
namespace {

// How many sites the printed line names before it only counts the others.
constexpr std::size_t namedSites = 10;
// Size of the blocks that linesAtOffsets reads the input in.
constexpr std::size_t readBlock = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string_view kindWords(DamageKind kind) {
    switch (kind) {
        case DamageKind::ScientificNotation:
            return "VIN or stock number in scientific notation";
        case DamageKind::DigitsOnlyVin:
            return "VIN of 17 digits and no letter";
        case DamageKind::TooManyDigits:
            return "number of more than 15 significant digits";
    }
    return "damaged value";
}

std::string siteText(const DamageSite& site) {
    return fieldNameByNumber(static_cast<std::uint64_t>(site.fieldNumber)) + " of record " +
           groupedNumber(site.record) + " (line " + groupedNumber(site.line) + ")";
}

}  // namespace

// The count grows on every call, but a site is kept only while the count stays within
// keptDamageSites, so a kind's count can exceed its sites.
void DamageLog::note(DamageKind kind, std::size_t slot) {
    const auto index = static_cast<std::size_t>(kind);
    if (++counts_[index] > keptDamageSites) return;
    kept_[index].push_back({static_cast<int>(slot) + 1, record_, offset_});
}

bool DamageLog::empty() const {
    return std::all_of(counts_.begin(), counts_.end(), [](std::uint64_t n) { return n == 0; });
}

// linesAtOffsets walks the file forward once, so it needs the offsets ascending; duplicates are
// dropped, and lines[i] belongs to offsets[i].
std::vector<Damage> DamageLog::list(const std::filesystem::path& input) const {
    std::vector<std::uint64_t> offsets;
    for (const std::vector<Noted>& kept : kept_) {
        for (const Noted& noted : kept) offsets.push_back(noted.offset);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return listWith(offsets, linesAtOffsets(input, offsets));
}

// The stored values are taken as row numbers and passed as both the lookup list and its lines, so
// each site's line is its stored value.
std::vector<Damage> DamageLog::listAtRows() const {
    std::vector<std::uint64_t> rows;
    for (const std::vector<Noted>& kept : kept_) {
        for (const Noted& noted : kept) rows.push_back(noted.offset);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return listWith(rows, rows);
}

std::vector<Damage> DamageLog::listWith(const std::vector<std::uint64_t>& offsets,
                                        const std::vector<std::uint64_t>& lines) const {
    std::vector<Damage> damage;
    for (const DamageKind kind : allDamageKinds) {
        const auto index = static_cast<std::size_t>(kind);
        if (counts_[index] == 0) continue;
        Damage& found = damage.emplace_back();
        found.kind = kind;
        found.count = counts_[index];
        for (const Noted& noted : kept_[index]) {
            // The offset is always found, because the sorted list was built from the same kept
            // sites.
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), noted.offset);
            found.sites.push_back(
                {noted.fieldNumber, noted.record, lines[std::size_t(at - offsets.begin())]});
        }
        found.text = damageText(found);
    }
    return damage;
}

std::vector<std::uint64_t> linesAtOffsets(const std::filesystem::path& path,
                                          const std::vector<std::uint64_t>& offsets) {
    std::vector<std::uint64_t> lines;
    lines.reserve(offsets.size());
    std::unique_ptr<std::FILE, FileCloser> file(files::openForReading(path));
    std::unique_ptr<char[]> block(new char[readBlock]);
    std::uint64_t line = 1;
    std::uint64_t position = 0;
    bool afterCarriageReturn = false;
    std::size_t got = 0;
    std::size_t at = 0;
    for (const std::uint64_t offset : offsets) {
        while (position < offset) {
            if (at == got) {
                got = file ? std::fread(block.get(), 1, readBlock, file.get()) : 0;
                at = 0;
                if (got == 0) break;
            }
            const char c = block[at++];
            if (c == '\r' || (c == '\n' && !afterCarriageReturn)) ++line;
            afterCarriageReturn = c == '\r';
            ++position;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string damageText(const Damage& damage) {
    std::string text = "damage left as it is: " + groupedNumber(damage.count) + " × " +
                       std::string(kindWords(damage.kind)) + ":";
    const std::size_t named = std::min(damage.sites.size(), namedSites);
    for (std::size_t i = 0; i < named; ++i) {
        text += (i == 0 ? " " : ", ") + siteText(damage.sites[i]);
    }
    // The rest is counted from the full count, not from the kept sites, so a count of 25 with 10
    // named sites ends ", and 15 more".
    if (damage.count > named) text += ", and " + groupedNumber(damage.count - named) + " more";
    return text;
}

}  // namespace kavro::conversion
