// One file through kavro-check: a header row, a record with a repaired flag and a record
// without a dealer, with every text worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace kavro::testing {
namespace {

// Checks one file by its relative name from inside the scratch folder, so the report and summary
// name it as given.
ProgramRun checkInFolder(const ScratchDir& dir, const std::string& file) {
    return runProgram({KAVRO_CHECK_PROGRAM, file}, dir.path());
}

const std::string headerLine =
    "VendorID,VendorDealerID,KavroDealerID,VIN,StockNumber,Year,Make,Model,Trim,Engine,"
    "Transmission,Drive,SalePrice,ListPrice,Miles,ExteriorColor,InteriorColor,IsCertified,"
    "AdNotes,Location,WebSpecial,BookValue,BookValueSource,BookValueCondition,FuelType,MPGCity,"
    "MPGHiway,ServiceCodes/RESERVED_1,CustomData/RESERVED_2,Options,Images\r\n";

// A record whose IsCertified holds true. The checker accepts it but repairs the value to 1, with a
// warning.
const std::string certifiedLine =
    "1001,\"D-17\",4711,\"1HGCM82633A004352\",\"ST1234\",2019,\"Honda\",\"Civic\",\"EX\","
    "\"2.0L I4\",\"CVT\",\"FWD\",18995.00,19995.00,42000,\"Blue\",\"Black\",true,"
    "\"One owner, clean history\",\"\",0,17500.00,\"KBB\",\"Good\",\"Gasoline\",31,40,\"\",\"\","
    "\"Sunroof,Heated seats\",\"https://img.example/1.jpg\"\r\n";

// certifiedLine with true replaced by 1. This is the form that the OK and WARNING side files hold.
const std::string repairedLine =
    "1001,\"D-17\",4711,\"1HGCM82633A004352\",\"ST1234\",2019,\"Honda\",\"Civic\",\"EX\","
    "\"2.0L I4\",\"CVT\",\"FWD\",18995.00,19995.00,42000,\"Blue\",\"Black\",1,"
    "\"One owner, clean history\",\"\",0,17500.00,\"KBB\",\"Good\",\"Gasoline\",31,40,\"\",\"\","
    "\"Sunroof,Heated seats\",\"https://img.example/1.jpg\"\r\n";

// VendorDealerID is empty and KavroDealerID is 0, so the dealer rule fails and the record is
// rejected.
const std::string noDealerLine =
    "1002,,0,\"2T1BURHE0JC012345\",\"ST1235\",2018,\"Toyota\",\"Corolla\",\"LE\",\"1.8L I4\","
    "\"CVT\",\"FWD\",15995.00,16995.00,38000,\"White\",\"Gray\",0,\"Clean\",\"\",0,14500.00,"
    "\"KBB\",\"Good\",\"Gasoline\",30,38,\"\",\"\",\"Backup camera\","
    "\"https://img.example/2.jpg\"\r\n";

const std::string certifiedWarning =
    "In IsCertified replaced true with 1, so that it can be imported.\r\n"
    "the field IsCertified has a length of 4 where 1 is the maximum length.\r\n"
    "The data might be trimmed or changed.";

// Field, value and rule in the layout that both the report and the ERROR file use.
const std::string dealerLines =
    "The Field:  KavroDealerID\r\n"
    "Containing: 0\r\n"
    "Error:At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can "
    "not be set to 0.\r\n";

TEST(RoadOfOneFile, HeaderRepairedRecordAndMissingDealer) {
    ScratchDir dir;
    writeFile(dir.file("in.csv"), headerLine + certifiedLine + noDealerLine);
    const ProgramRun run = checkInFolder(dir, "in.csv");

    // Status 2: the check ran to its end and rejected records.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out,
              "There is an error in record 1 on line 1\r\n"
              "ERROR: Don't include the Header row\r\n"
              "Warnings are probably not errors, but should be treated as pointers to improve the "
              "datafile.\r\n"
              "They are given only ONCE for each field and type of error.\r\n"
              "\r\n"
              "Warning: on line 2, " +
                  certifiedWarning +
                  "\r\n"
                  "There is an error in record 3 on line 3\r\n" +
                  dealerLines +
                  "\r\n"
                  "\r\n"
                  "For more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n");
    // The accepted record's Year is not the one its VIN's year code stands for.
    EXPECT_EQ(run.err,
              "kavro-check: in.csv: advice: 1 VIN's year code differs from the Year field (first "
              "on line 2)\n"
              "in.csv: 3 records: 1 accepted (1 with warnings), 2 rejected\n");
    // Each rejected line is copied with its message first and two CRLFs after it; the header row
    // counts as rejected.
    EXPECT_EQ(readFile(dir.file("in.csv.ERROR.txt")),
              "ERROR: Don't include the Header row\r\nLine: " + headerLine + "\r\n\r\n" +
                  dealerLines + "Line: " + noDealerLine + "\r\n\r\n");
    // The WARNING file holds the repaired line, not the line as it was read.
    EXPECT_EQ(readFile(dir.file("in.csv.WARNING.txt")),
              "Warning: " + certifiedWarning + "\r\nLine: " + repairedLine + "\r\n\r\n");
    // The OK file holds only the accepted record, in its repaired form, with no message.
    EXPECT_EQ(readFile(dir.file("in.csv.OK.txt")), repairedLine);
}

}  // namespace
}  // namespace kavro::testing
