/*
 * Builds vehicle-inventory records field by field in a fixed array of 31 strings, all drawn from
 * one seeded mt19937_64. Each nextRecord fills every field, may choose one fault and writes it
 * into the fields or into the missing/extra flags, and then updates the counters. The appendRecord
 * and appendOrdinaryRecord methods serialise the same filled fields through writeFields: the first
 * writes them as they are, with commas and CR LF, and the second passes each field through
 * appendOrdinaryValue. Output depends only on the order of random draws, so changing the order of
 * any fill call or pick changes every later record for a seed.
 */
#include "inventory_generator.h"

#include <cctype>
#include <charconv>

#include "ordinary_csv.h"

namespace kavro::bench {
namespace {

// Positions in the record, counting from 0.
enum FieldIndex : std::size_t {
    vendorId,
    vendorDealerId,
    kavroDealerId,
    vin,
    stockNumber,
    year,
    make,
    model,
    trim,
    engine,
    transmission,
    drive,
    salePrice,
    listPrice,
    miles,
    exteriorColor,
    interiorColor,
    isCertified,
    adNotes,
    location,
    webSpecial,
    bookValue,
    bookValueSource,
    bookValueCondition,
    fuelType,
    mpgCity,
    mpgHighway,
    serviceCodes,
    customData,
    options,
    images,
};

// emptyRequiredField chooses among these nine columns; some are quoted and some, such as year and
// bookValue, are bare numbers.
constexpr std::array<std::size_t, 9> requiredFields = {
    vendorId, vin, stockNumber, year, make, model, isCertified, webSpecial, bookValue};

// VIN alphabet: letters I, O and Q are never used.
constexpr std::string_view vinCharacters = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";

// A VIN's 10th character gives its model year: these codes stand for 1980 on, and come round
// again every 30 years.
constexpr std::string_view yearCodes = "ABCDEFGHJKLMNPRSTVWXY123456789";

// The check digit's transliteration: letters count 1-9 from A, J and S (S from 2).
int vinValue(char c) {
    // Each values[i] is the transliteration of letters[i]. Only characters from vinCharacters
    // reach this function.
    if (c >= '0' && c <= '9') return c - '0';
    constexpr std::string_view letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
    constexpr std::array<int, 23> values = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4,
                                            5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    return values[letters.find(c)];
}

// Gives a VIN of 17 characters the year code of `modelYear` and then its check digit, so
// that a clean record's VIN is one that the advice takes as it is.
void makeVinValid(char* vin, std::size_t modelYear) {
    // Index 8 has weight 0, so the old character at the check-digit position does not affect the
    // sum. The year code is written first because its position has weight 9. For 2026, (2026 -
    // 1980) % 30 = 16 selects 'T'. For 1998, 18 selects 'W'.
    constexpr std::array<int, 17> weights = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    vin[9] = yearCodes[(modelYear - 1980) % yearCodes.size()];
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) sum += vinValue(vin[i]) * weights[i];
    // A remainder of 10 is written as 'X'; any other remainder is written as its digit.
    vin[8] = sum % 11 == 10 ? 'X' : char('0' + sum % 11);
}

struct MakeLine {
    std::string_view make;
    std::array<std::string_view, 4> models;
};

// A make is drawn first and a model is then drawn from that make's own four, so the make and model
// always match.
constexpr std::array<MakeLine, 12> makeLines = {{
    {"Toyota", {"Camry", "Corolla", "RAV4", "Tacoma"}},
    {"Honda", {"Accord", "Civic", "CR-V", "Pilot"}},
    {"Ford", {"F-150", "Escape", "Explorer", "Mustang"}},
    {"Chevrolet", {"Silverado 1500", "Equinox", "Malibu", "Tahoe"}},
    {"Nissan", {"Altima", "Rogue", "Sentra", "Frontier"}},
    {"Hyundai", {"Elantra", "Tucson", "Santa Fe", "Sonata"}},
    {"Kia", {"Sorento", "Sportage", "Forte", "Telluride"}},
    {"Subaru", {"Outback", "Forester", "Crosstrek", "Impreza"}},
    {"Jeep", {"Wrangler", "Grand Cherokee", "Compass", "Cherokee"}},
    {"Volkswagen", {"Jetta", "Tiguan", "Atlas", "Golf"}},
    {"Mazda", {"CX-5", "Mazda3", "CX-9", "MX-5 Miata"}},
    {"Ram", {"1500", "2500", "ProMaster", "3500"}},
}};

constexpr std::array<std::string_view, 14> trims = {
    "LE",          "XLE",      "SE",   "Limited",      "Sport",        "Touring", "EX-L",
    "LX Sedan 4D", "Platinum", "Base", "Premium Plus", "SXT Crew Cab", "Laramie", "Trail Edition"};
constexpr std::array<std::string_view, 10> engines = {
    "2.5L I4",      "3.5L V6 24V",  "2.0L Turbo I4",  "5.7L V8 HEMI",         "1.5L Turbo I4",
    "3.6L V6 Flex", "2.4L I4 DOHC", "Electric Motor", "6.7L I6 Turbo Diesel", "1.8L I4 Hybrid"};
constexpr std::array<std::string_view, 6> transmissions = {
    "6-Speed Automatic", "8-Speed Automatic",  "CVT",
    "6-Speed Manual",    "10-Speed Automatic", "1-Speed Direct Drive"};
constexpr std::array<std::string_view, 4> drives = {"FWD", "RWD", "AWD", "4WD"};
constexpr std::array<std::string_view, 10> exteriorColors = {
    "Black",        "Silver",     "White",     "Magnetic Gray Metallic",
    "Red",          "Blue Pearl", "Dark Gray", "Celestial Silver",
    "Oxford White", "Green"};
constexpr std::array<std::string_view, 6> interiorColors = {
    "Black Cloth", "Gray Leather", "Tan", "Black Leather", "Ash Cloth", "Charcoal"};
constexpr std::array<std::string_view, 5> locations = {"Lot A", "Main St", "Overflow", "Lot 3", ""};
constexpr std::array<std::string_view, 4> bookSources = {"Dealer", "Appraisal", "Auction",
                                                         "Trade-In Guide"};
constexpr std::array<std::string_view, 5> bookConditions = {"Excellent", "Good", "Fair", "Clean",
                                                            "Average"};
constexpr std::array<std::string_view, 5> fuelTypes = {"Gasoline", "Diesel", "Hybrid", "Electric",
                                                       "Flex Fuel"};
constexpr std::array<std::string_view, 6> serviceCodeChoices = {
    "", "", "", "SVC01", "OIL;TIR;BRK", "A12;B07;C33"};
constexpr std::array<std::string_view, 5> customDataChoices = {"", "", "", "lot=4;keys=2",
                                                               "warranty=powertrain;inspected=yes"};

constexpr std::array<std::string_view, 48> optionNames = {"Air Conditioning",
                                                          "Power Windows",
                                                          "Power Door Locks",
                                                          "Cruise Control",
                                                          "Tilt Wheel",
                                                          "AM/FM Stereo",
                                                          "Bluetooth",
                                                          "Backup Camera",
                                                          "Heated Seats",
                                                          "Navigation System",
                                                          "Sunroof",
                                                          "Alloy Wheels",
                                                          "Keyless Entry",
                                                          "Remote Start",
                                                          "Leather Seats",
                                                          "Third Row Seat",
                                                          "Tow Package",
                                                          "Running Boards",
                                                          "Roof Rack",
                                                          "Fog Lights",
                                                          "Blind Spot Monitor",
                                                          "Lane Keep Assist",
                                                          "Adaptive Cruise",
                                                          "Apple CarPlay",
                                                          "Android Auto",
                                                          "USB Port",
                                                          "Satellite Radio",
                                                          "Premium Sound",
                                                          "Dual Zone Climate",
                                                          "Power Liftgate",
                                                          "Heated Mirrors",
                                                          "Rain Sensing Wipers",
                                                          "Push Button Start",
                                                          "Memory Seats",
                                                          "Ventilated Seats",
                                                          "Heated Steering Wheel",
                                                          "Bed Liner",
                                                          "Trailer Hitch",
                                                          "LED Headlights",
                                                          "Parking Sensors",
                                                          "Wireless Charging",
                                                          "Panoramic Roof",
                                                          "Automatic Headlights",
                                                          "Traction Control",
                                                          "Stability Control",
                                                          "Side Airbags",
                                                          "Anti-Lock Brakes",
                                                          "Power Steering"};

constexpr std::array<std::string_view, 64> adWords = {
    "clean",      "one-owner", "low",       "miles",     "warranty", "financing", "available",
    "call",       "today",     "excellent", "condition", "new",      "tires",     "brakes",
    "serviced",   "leather",   "loaded",    "must",      "see",      "priced",    "to",
    "sell",       "fast",      "great",     "fuel",      "economy",  "smooth",    "ride",
    "non-smoker", "garage",    "kept",      "history",   "report",   "included",  "trade-ins",
    "welcome",    "we",        "finance",   "everyone",  "the",      "and",       "with",
    "this",       "vehicle",   "has",       "all",       "records",  "inspected", "certified",
    "dealer",     "family",    "owned",     "since",     "1987",     "ask",       "about",
    "our",        "extended",  "service",   "plans",     "free",     "car",       "wash",
    "delivery"};
constexpr std::array<std::string_view, 6> quotedAdPhrases = {
    "like new", "best deal in town", "no haggle", "as is", "road ready", "cream puff"};

constexpr std::string_view imageHost = "https://images.example.com/photos/";

// 24 characters hold any uint64_t, which has at most 20 digits.
void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

std::string_view faultName(Fault fault) {
    // The order must follow enum class Fault, because the fault's value is the index.
    constexpr std::array<std::string_view, faultKindCount> names = {
        "none",         "missing-field", "extra-field",      "text-after-quote", "doubled-quote",
        "overlong-vin", "overlong-trim", "letters-in-miles", "negative-price",   "empty-required"};
    return names[static_cast<std::size_t>(fault)];
}

InventoryGenerator::InventoryGenerator(std::uint64_t seed, double faultRate, Identities identities)
    : random_(seed), faultRate_(faultRate), identities_(identities) {}

// Plain modulo rather than std::uniform_int_distribution: its results differ between standard
// libraries, and the files must be the same everywhere for a seed. The bias is negligible for
// the small ranges used here.
std::size_t InventoryGenerator::pick(std::size_t count) { return random_() % count; }

// The range is inclusive at both ends: between(5, 30) gives 26 possible values.
std::size_t InventoryGenerator::between(std::size_t low, std::size_t high) {
    return low + pick(high - low + 1);
}

bool InventoryGenerator::chance(double probability) {
    // The top 53 bits scaled by 2^-53 give a value in [0, 1). A probability of 0 is therefore
    // never true and a probability of 1 is always true. One draw is spent even at rate 0.
    const double unit = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    return unit < probability;
}

Fault InventoryGenerator::nextRecord() {
    // Filling, choosing and applying must stay in this order: the fault edits fields that were
    // just filled.
    fillFields();
    const Fault fault = chooseFault();
    applyFault(fault);
    ++faultCounts_[static_cast<std::size_t>(fault)];
    ++records_;
    return fault;
}

Fault InventoryGenerator::appendRecord(std::string& out) {
    const Fault fault = nextRecord();
    // The fields go out unchanged, because they already hold their quotes.
    writeFields(out, ',', [&out](std::string_view text) { out += text; });
    out += "\r\n";
    return fault;
}

Fault InventoryGenerator::appendOrdinaryRecord(std::string& out, char separator) {
    const Fault fault = nextRecord();
    writeFields(out, separator, [&out, separator](std::string_view text) {
        appendOrdinaryValue(out, text, separator);
    });
    out += '\n';
    return fault;
}

// The order of these calls fixes the order of random draws. appendImages in fillDescription also
// reads the VIN that fillIdentity just made.
void InventoryGenerator::fillFields() {
    fillIdentity();
    fillDescription();
    fillPrices();
    fillBookValue();
    fillReserved();
}

void InventoryGenerator::fillIdentity() {
    // dealer is 0 to 499. For example, 237 gives vendorId 104, dealer code DLR10237 and
    // kavroDealerId 20000 + 1659 = 21659.
    const std::size_t dealer = pick(500);
    setNumber(vendorId, 100 + dealer / 50);
    std::string& dealerCode = startQuoted(vendorDealerId);
    dealerCode += "DLR";
    appendNumber(dealerCode, 10000 + dealer);
    dealerCode += '"';
    setNumber(kavroDealerId, 20000 + dealer * 7);
    std::string& vinText = startQuoted(vin);
    appendVin(vinText, 17);
    vinText += '"';
    std::string& stock = startQuoted(stockNumber);
    // The stock number starts with one of the letters P, U or N.
    stock += "PUN"[pick(3)];
    const std::size_t drawnNumber = between(10000, 999999);
    // One stock number per record: a number used twice is a fault, which a clean feed has
    // none of. The number is drawn all the same, so that the other fields are those of the
    // random form.
    appendNumber(stock, identities_ == Identities::Valid ? 10000 + records_ : drawnNumber);
    stock += '"';
    const std::size_t modelYear = between(1998, 2026);
    setNumber(year, modelYear);
    // Index 1 skips the opening quote, so the check digit is computed over the 17 VIN characters
    // themselves.
    if (identities_ == Identities::Valid) makeVinValid(&fields_[vin][1], modelYear);
}

void InventoryGenerator::fillDescription() {
    const MakeLine& line = makeLines[pick(makeLines.size())];
    setQuoted(make, line.make);
    setQuoted(model, pickFrom(line.models));
    setQuoted(trim, pickFrom(trims));
    setQuoted(engine, pickFrom(engines));
    setQuoted(transmission, pickFrom(transmissions));
    setQuoted(drive, pickFrom(drives));
    setQuoted(exteriorColor, pickFrom(exteriorColors));
    setQuoted(interiorColor, pickFrom(interiorColors));
    setNumber(isCertified, pick(2));
    appendAdNotes(startQuoted(adNotes));
    setQuoted(location, pickFrom(locations));
    setNumber(webSpecial, pick(2));
    appendOptions(startQuoted(options));
    appendImages(startQuoted(images));
}

void InventoryGenerator::fillPrices() {
    // Sale prices run from 2995 to 89995 and always end in 95. For example, 150 gives 14995.00.
    // The list price adds 0 to 3000 on top.
    const std::uint64_t sale = between(30, 900) * 100 - 5;
    fields_[salePrice].clear();
    appendNumber(fields_[salePrice], sale);
    fields_[salePrice] += ".00";
    fields_[listPrice].clear();
    appendNumber(fields_[listPrice], sale + between(0, 30) * 100);
    fields_[listPrice] += ".00";
    setNumber(miles, between(5, 250000));
    const std::size_t city = between(12, 45);
    setNumber(mpgCity, city);
    setNumber(mpgHighway, city + between(3, 12));
}

void InventoryGenerator::fillBookValue() {
    std::string& value = fields_[bookValue];
    value.clear();
    // Book values run from 2000 to 80050 in steps of 50.
    appendNumber(value, between(20, 800) * 100 + pick(2) * 50);
    value += ".00";
    setQuoted(bookValueSource, pickFrom(bookSources));
    setQuoted(bookValueCondition, pickFrom(bookConditions));
    setQuoted(fuelType, pickFrom(fuelTypes));
}

void InventoryGenerator::fillReserved() {
    setQuoted(serviceCodes, pickFrom(serviceCodeChoices));
    setQuoted(customData, pickFrom(customDataChoices));
}

void InventoryGenerator::appendVin(std::string& out, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        out += vinCharacters[pick(vinCharacters.size())];
    }
}

// Sentences of ad words with commas, escaped quotes (\") and now and then a CR LF paragraph
// break, of about 100 to 1500 characters.
void InventoryGenerator::appendAdNotes(std::string& out) {
    // start comes after the opening quote, so target counts only the text of the notes.
    const std::size_t start = out.size();
    const std::size_t target = between(100, 1480);
    std::size_t wordsLeft = 0;
    while (out.size() - start < target) {
        const bool sentenceStart = wordsLeft == 0;
        if (sentenceStart) wordsLeft = between(6, 16);
        appendAdWord(out, sentenceStart);
        --wordsLeft;
        if (wordsLeft == 0) {
            // About 4% of sentence ends carry a CR LF, which spreads a quoted field over several
            // physical lines.
            out += chance(0.04) ? ".\r\n" : ". ";
        } else {
            out += chance(0.12) ? ", " : " ";
        }
    }
    while (out.back() == ' ' || out.back() == '\n' || out.back() == '\r') out.pop_back();
    out += '"';
}

void InventoryGenerator::appendAdWord(std::string& out, bool capitalise) {
    // The phrase is used as it stands, so a phrase that starts a sentence is not capitalised. It
    // still counts as one of the sentence's words.
    if (chance(0.03)) {
        out += "\\\"";
        out += pickFrom(quotedAdPhrases);
        out += "\\\"";
        return;
    }
    const std::size_t first = out.size();
    out += pickFrom(adWords);
    if (capitalise) {
        out[first] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[first])));
    }
}

// Option names may repeat within a record. The commas stay inside the quoted field.
void InventoryGenerator::appendOptions(std::string& out) {
    const std::size_t count = between(10, 40);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += pickFrom(optionNames);
    }
    out += '"';
}

void InventoryGenerator::appendImages(std::string& out) {
    const std::size_t count = between(5, 30);
    // This is the 17-character VIN without its quotes. An OverlongVin fault replaces the VIN
    // later, so the image URLs keep the 17-character form.
    const std::string_view vehicle = std::string_view(fields_[vin]).substr(1, 17);
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) out += ',';
        out += imageHost;
        out += vehicle;
        out += '/';
        appendNumber(out, i);
        out += ".jpg";
    }
    out += '"';
}

std::string& InventoryGenerator::startQuoted(std::size_t index) {
    std::string& field = fields_[index];
    // This resets the field to a lone opening quote, and the caller must append the closing quote.
    field.assign(1, '"');
    return field;
}

void InventoryGenerator::setQuoted(std::size_t index, std::string_view text) {
    std::string& field = startQuoted(index);
    field += text;
    field += '"';
}

void InventoryGenerator::setNumber(std::size_t index, std::uint64_t value) {
    fields_[index].clear();
    appendNumber(fields_[index], value);
}

Fault InventoryGenerator::chooseFault() {
    if (!chance(faultRate_)) return Fault::None;
    // A faulty record gets one of the nine kinds after None, each with the same chance.
    return static_cast<Fault>(1 + pick(faultKindCount - 1));
}

void InventoryGenerator::applyFault(Fault fault) {
    // Both flags are reset for every record, so the column layout of one record's fault does not
    // carry over to the next.
    missingField_ = fault == Fault::MissingField;
    extraField_ = fault == Fault::ExtraField;
    switch (fault) {
        case Fault::None:
            break;
        case Fault::MissingField:
            missingIndex_ = pick(fieldsPerRecord);
            break;
        case Fault::ExtraField:
            extraIndex_ = pick(fieldsPerRecord);
            break;
        case Fault::TextAfterQuote:
            // InteriorColor, quoted and never empty, brings the reader back in step.
            fields_[exteriorColor] += " metallic";
            break;
        case Fault::DoubledQuote:
            insertDoubledQuote(fields_[adNotes]);
            break;
        case Fault::OverlongVin:
            // This gives 30 fresh random characters with no check digit or year code.
            appendVin(startQuoted(vin), 30);
            fields_[vin] += '"';
            break;
        case Fault::OverlongTrim: {
            std::string& text = startQuoted(trim);
            // The opening quote counts toward the 260, so the content always exceeds 255
            // characters.
            while (text.size() < 260) {
                text += pickFrom(trims);
                text += ' ';
            }
            text += '"';
            break;
        }
        case Fault::LettersInMiles:
            // The miles value becomes something like 48213k.
            fields_[miles] += 'k';
            break;
        case Fault::NegativePrice:
            fields_[salePrice].insert(0, 1, '-');
            break;
        case Fault::EmptyRequired:
            emptyRequiredField();
            break;
    }
}

// In the last physical line of the notes: a reader that gives up on the rest of the line at
// the stray quote then loses this record only, not the lines after it.
void InventoryGenerator::insertDoubledQuote(std::string& notes) {
    // notes ends with its closing quote. With no line break, the search starts just after the
    // opening quote.
    const std::size_t lineFeed = notes.rfind('\n');
    const std::size_t lineStart = lineFeed == std::string::npos ? 1 : lineFeed + 1;
    const std::size_t space = notes.find(' ', lineStart + (notes.size() - lineStart) / 2);
    // The insertion goes after the first space past the middle of that line, or at the line's
    // start if the rest of the line has no space.
    notes.insert(space == std::string::npos ? lineStart : space + 1, "\"\"Special\"\" ");
}

// A quoted field is emptied as "", the way a supplier writes a missing value.
void InventoryGenerator::emptyRequiredField() {
    std::string& field = fields_[requiredFields[pick(requiredFields.size())]];
    const bool quoted = field.front() == '"';
    field.clear();
    // A bare number such as year or bookValue becomes an empty string, and a quoted field becomes
    // "".
    if (quoted) field = "\"\"";
}

std::size_t InventoryGenerator::importRecordSize() const {
    std::size_t size = 0;
    std::string separators;
    // Only the separators reach the scratch string; the field lengths are summed. The result is
    // valid only between this record's nextRecord and the next one.
    writeFields(separators, ',', [&size](std::string_view text) { size += text.size(); });
    // The 2 counts the CR LF that appendRecord adds.
    return size + separators.size() + 2;
}

template <typename WriteField>
void InventoryGenerator::writeFields(std::string& out, char separator,
                                     WriteField writeField) const {
    bool first = true;
    for (std::size_t i = 0; i < fieldsPerRecord; ++i) {
        // The first flag keeps a leading separator out when field 0 is the missing one. Skipping a
        // field gives 30 columns, and the extra "" after extraIndex_ gives 32.
        if (missingField_ && i == missingIndex_) continue;
        if (!first) out += separator;
        first = false;
        writeField(fields_[i]);
        if (extraField_ && i == extraIndex_) {
            out += separator;
            writeField("\"\"");
        }
    }
}

GeneratedInventory generateInventory(std::uint64_t seed, double faultRate, std::size_t size) {
    InventoryGenerator generator(seed, faultRate);
    GeneratedInventory inventory;
    // The loop runs until the size is reached, so the last record goes past it. The 8 KiB margin
    // covers that record. A size of 0 gives no records.
    inventory.bytes.reserve(size + 8192);
    while (inventory.bytes.size() < size) generator.appendRecord(inventory.bytes);
    inventory.records = generator.records();
    inventory.faultCounts = generator.faultCounts();
    return inventory;
}

}  // namespace kavro::bench
