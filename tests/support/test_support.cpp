#include "test_support.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace kavro::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("kavro-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may have taken permissions away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CheckOutcome checkBytes(const ScratchDir& dir, const std::string& input, const std::string& name) {
    const std::string path = dir.file(name);
    writeFile(path, input);
    CheckOutcome outcome;
    outcome.report = checkFile(path, outcome.context);
    outcome.ok = readFile(path + std::string(okSuffix));
    outcome.error = readFile(path + std::string(errorSuffix));
    outcome.warning = readFile(path + std::string(warningSuffix));
    return outcome;
}

std::array<std::string, fieldCount> validFields() {
    return {"1001",
            "\"D-17\"",
            "4711",
            "\"1HGCM82633A004352\"",
            "\"ST1234\"",
            "2019",
            "\"Honda\"",
            "\"Civic\"",
            "\"EX\"",
            "\"2.0L I4\"",
            "\"CVT\"",
            "\"FWD\"",
            "18995.00",
            "19995.00",
            "42000",
            "\"Blue\"",
            "\"Black\"",
            "1",
            "\"One owner, clean history\"",
            "\"\"",
            "0",
            "17500.00",
            "\"KBB\"",
            "\"Good\"",
            "\"Gasoline\"",
            "31",
            "40",
            "\"\"",
            "\"\"",
            "\"Sunroof,Heated seats\"",
            "\"https://img.example/1.jpg\""};
}

std::string makeRecord(std::initializer_list<std::pair<int, std::string>> overrides) {
    std::array<std::string, fieldCount> fields = validFields();
    for (const auto& [number, text] : overrides)
        fields.at(static_cast<std::size_t>(number - 1)) = text;
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) record += ',';
        record += fields[i];
    }
    return record;
}

}  // namespace kavro::testing
