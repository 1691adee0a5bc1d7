/*
 * Writes the parts of the rejects workbook's .xlsx package through PartWriter into a ZipWriter:
 * the content types, the relations, the workbook's list of sheets, the styles, and each commented
 * sheet's relations. It also gives the sheet writers helpers for columns, headings, rows, comments
 * and the shapes of comments. Sheets are numbered with the Rejected sheets first, then the
 * Findings sheets, then one Summary. sheetPart, commentsPart and shapesPart turn those indices
 * into 1-based file names. The content types, the sheet relations and the comment writers must all
 * agree on these numbers. Each writer returns PartWriter::close()'s result, and writeFixedParts
 * stops at the first false.
 */
#include "rejects_parts.h"

namespace kavro::rejects {
namespace {

using workbook::CellStyle;
using workbook::PartWriter;
using workbook::SheetWriter;

constexpr std::string_view xmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view mainSpace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view relationSpace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view packageRelations =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view typePrefix = "application/vnd.openxmlformats-officedocument.";

// For example, 2 Rejected sheets and 1 Findings sheet make 4 sheets, sheet1.xml to sheet4.xml.
std::size_t sheetCount(const Layout& layout) {
    return layout.rejectedSheets.size() + std::size_t(layout.findingSheets) + 1;
}

// Index 0 gives the bare name; index 1 gives "Rejected (2)".
std::string numbered(std::string_view name, std::size_t index) {
    return index == 0 ? std::string(name)
                      : std::string(name) + " (" + std::to_string(index + 1) + ")";
}

// For example, with 2 Rejected and 3 Findings sheets, index 2 is "Findings", index 4 is "Findings
// (3)" and index 5 is "Summary".
std::string sheetName(const Layout& layout, std::size_t index) {
    const std::size_t rejected = layout.rejectedSheets.size();
    if (index < rejected) return numbered("Rejected", index);
    if (index < rejected + layout.findingSheets) return numbered("Findings", index - rejected);
    return "Summary";
}

// The relation type is taken as a name in the office document relationships namespace.
void relation(PartWriter& part, std::string_view id, std::string_view type,
              std::string_view target) {
    part.raw("<Relationship Id=\"").raw(id).raw("\" Type=\"").raw(relationSpace).raw("/");
    part.raw(type).raw("\" Target=\"").raw(target).raw("\"/>");
}

bool writeContentTypes(workbook::ZipWriter& zip, const Layout& layout) {
    PartWriter part(zip, "[Content_Types].xml", false);
    part.raw(xmlDeclaration)
        .raw("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">")
        .raw(
            "<Default Extension=\"rels\" ContentType=\"application/"
            "vnd.openxmlformats-package.relationships+xml\"/>")
        .raw("<Default Extension=\"xml\" ContentType=\"application/xml\"/>")
        .raw("<Default Extension=\"vml\" ContentType=\"")
        .raw(typePrefix)
        .raw("vmlDrawing\"/>");
    // Parts named here are typed one by one. The .rels, .xml and .vml parts are typed by their
    // extension above.
    const auto override = [&part](std::string_view name, std::string_view type) {
        part.raw("<Override PartName=\"/").raw(name).raw("\" ContentType=\"").raw(typePrefix);
        part.raw("spreadsheetml.").raw(type).raw("+xml\"/>");
    };
    override("xl/workbook.xml", "sheet.main");
    override("xl/styles.xml", "styles");
    for (std::size_t index = 0; index < sheetCount(layout); ++index) {
        override(sheetPart(index), "worksheet");
    }
    // Only a commented Rejected sheet has a comments part, so only that sheet gets its override.
    for (std::size_t sheet = 0; sheet < layout.rejectedSheets.size(); ++sheet) {
        if (layout.rejectedSheets[sheet].commented) override(commentsPart(sheet), "comments");
    }
    part.raw("</Types>");
    return part.close();
}

bool writeRootRelations(workbook::ZipWriter& zip) {
    PartWriter part(zip, "_rels/.rels", false);
    part.raw(xmlDeclaration).raw("<Relationships xmlns=\"").raw(packageRelations).raw("\">");
    relation(part, "rId1", "officeDocument", "xl/workbook.xml");
    part.raw("</Relationships>");
    return part.close();
}

bool writeWorkbook(workbook::ZipWriter& zip, const Layout& layout) {
    PartWriter part(zip, "xl/workbook.xml", false);
    part.raw(xmlDeclaration).raw("<workbook xmlns=\"").raw(mainSpace).raw("\" xmlns:r=\"");
    part.raw(relationSpace).raw("\"><bookViews><workbookView/></bookViews><sheets>");
    // sheetId and the relation id are both the index plus 1, matching the rId numbers given in
    // writeWorkbookRelations.
    for (std::size_t index = 0; index < sheetCount(layout); ++index) {
        part.raw("<sheet name=\"").text(sheetName(layout, index)).raw("\" sheetId=\"");
        part.number(index + 1).raw("\" r:id=\"rId").number(index + 1).raw("\"/>");
    }
    part.raw("</sheets></workbook>");
    return part.close();
}

bool writeWorkbookRelations(workbook::ZipWriter& zip, const Layout& layout) {
    PartWriter part(zip, "xl/_rels/workbook.xml.rels", false);
    part.raw(xmlDeclaration).raw("<Relationships xmlns=\"").raw(packageRelations).raw("\">");
    const std::size_t sheets = sheetCount(layout);
    for (std::size_t index = 0; index < sheets; ++index) {
        // substr(3) drops "xl/", because these targets are relative to the xl folder that holds
        // workbook.xml.
        relation(part, "rId" + std::to_string(index + 1), "worksheet", sheetPart(index).substr(3));
    }
    // Styles take the first id after the sheets, so they can't clash with a sheet's rId.
    relation(part, "rId" + std::to_string(sheets + 1), "styles", "styles.xml");
    part.raw("</Relationships>");
    return part.close();
}

// The failing cells' fill is a light red that keeps black text readable.
bool writeStyles(workbook::ZipWriter& zip) {
    PartWriter part(zip, "xl/styles.xml", false);
    part.raw(xmlDeclaration).raw("<styleSheet xmlns=\"").raw(mainSpace).raw("\">");
    // The order of cellXfs gives the style indices that cells refer to: 0 plain, 1 the red fill
    // (fillId 2), 2 the bold font. Fills 0 and 1 are the two the format reserves, so the red fill
    // is the third.
    part.raw(
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF8080\"/>"
        "<bgColor indexed=\"64\"/></patternFill></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
        "</borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>"
        "<cellXfs count=\"3\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
        "</cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles></styleSheet>");
    return part.close();
}

bool writeSheetRelations(workbook::ZipWriter& zip, std::size_t sheet) {
    const std::string number = std::to_string(sheet + 1);
    // Targets are relative to xl/worksheets, hence the "../". The comments and drawing parts take
    // the sheet's own number.
    PartWriter part(zip, "xl/worksheets/_rels/sheet" + number + ".xml.rels", false);
    part.raw(xmlDeclaration).raw("<Relationships xmlns=\"").raw(packageRelations).raw("\">");
    relation(part, "rId1", "comments", "../comments" + number + ".xml");
    relation(part, "rId2", "vmlDrawing", "../drawings/vmlDrawing" + number + ".vml");
    part.raw("</Relationships>");
    return part.close();
}

void headings(SheetWriter& sheet, std::initializer_list<std::string_view> names) {
    sheet.beginRow();
    for (const std::string_view name : names) sheet.textCell(name, CellStyle::Heading);
    sheet.endRow();
}

void countRow(SheetWriter& sheet, std::string_view label, std::uint64_t count) {
    sheet.beginRow();
    sheet.textCell(label, CellStyle::Heading);
    sheet.numberCell(count);
    sheet.endRow();
}

}  // namespace

std::string sheetPart(std::size_t index) {
    return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml";
}
std::string commentsPart(std::size_t sheet) {
    return "xl/comments" + std::to_string(sheet + 1) + ".xml";
}
std::string shapesPart(std::size_t sheet) {
    return "xl/drawings/vmlDrawing" + std::to_string(sheet + 1) + ".vml";
}

// The order of writing doesn't matter to the package, but every part written here is named in the
// content types and relations above, so the two must change together.
bool writeFixedParts(workbook::ZipWriter& zip, const Layout& layout) {
    if (!writeContentTypes(zip, layout) || !writeRootRelations(zip) ||
        !writeWorkbook(zip, layout) || !writeWorkbookRelations(zip, layout) || !writeStyles(zip)) {
        return false;
    }
    // A Rejected sheet is the first sheet of its number, so its part and relations share it.
    for (std::size_t sheet = 0; sheet < layout.rejectedSheets.size(); ++sheet) {
        if (layout.rejectedSheets[sheet].commented && !writeSheetRelations(zip, sheet))
            return false;
    }
    return true;
}

std::string_view rejectedColumns() {
    return "<cols><col min=\"1\" max=\"31\" width=\"18\" customWidth=\"1\"/></cols>";
}
std::string_view findingColumns() {
    return "<cols><col min=\"1\" max=\"3\" width=\"10\" customWidth=\"1\"/>"
           "<col min=\"4\" max=\"4\" width=\"22\" customWidth=\"1\"/>"
           "<col min=\"5\" max=\"5\" width=\"30\" customWidth=\"1\"/>"
           "<col min=\"6\" max=\"6\" width=\"90\" customWidth=\"1\"/></cols>";
}
std::string_view summaryColumns() {
    return "<cols><col min=\"1\" max=\"1\" width=\"34\" customWidth=\"1\"/>"
           "<col min=\"2\" max=\"2\" width=\"60\" customWidth=\"1\"/></cols>";
}

// One heading per catalogue entry, in catalogue order. The rows of a Rejected sheet are expected
// to follow the same order.
void writeRejectedHeading(SheetWriter& sheet) {
    sheet.beginRow();
    for (const FieldSpec& entry : fieldCatalogue) sheet.textCell(entry.name, CellStyle::Heading);
    sheet.endRow();
}

void writeFindingHeading(SheetWriter& sheet) {
    headings(sheet, {"Severity", "Record", "Line", "Field", "Value", "Message"});
}

// skipCell leaves a missing record or line empty, so the columns after it stay under their
// headings. A missing value is written as empty text.
void writeFindingRow(SheetWriter& sheet, const KeptFinding& kept, const FindingTexts& texts) {
    sheet.beginRow();
    sheet.textCell(severityName(kept.severity()));
    kept.record ? sheet.numberCell(*kept.record) : sheet.skipCell();
    kept.line ? sheet.numberCell(*kept.line) : sheet.skipCell();
    sheet.textCell(texts.fieldName);
    sheet.textCell(texts.value.value_or(std::string()));
    sheet.textCell(texts.message);
    sheet.endRow();
}

void writeSummaryRows(SheetWriter& sheet, const SummaryFacts& facts) {
    const Summary& summary = *facts.summary;
    sheet.beginRow();
    sheet.textCell("Input", CellStyle::Heading);
    sheet.textCell(facts.input);
    sheet.endRow();
    countRow(sheet, "Records", summary.records);
    countRow(sheet, "Accepted", summary.accepted);
    countRow(sheet, "With warnings", summary.withWarnings);
    countRow(sheet, "Rejected", summary.rejected);
    countRow(sheet, "Errors", summary.errors);
    countRow(sheet, "Warnings", summary.warnings);
    countRow(sheet, "Hints", summary.hints);
    countRow(sheet, "Advice", summary.advice);
    countRow(sheet, "Findings", facts.findings);
    countRow(sheet, "Findings in this workbook", facts.keptFindings);
    // keptFindings must not exceed findings, or this unsigned difference wraps around.
    countRow(sheet, "Findings past its limit, left out", facts.findings - facts.keptFindings);
    countRow(sheet, "Rejected records in this workbook", facts.rejectedRows);
    if (summary.cancelled) {
        sheet.beginRow();
        sheet.textCell("Check", CellStyle::Heading);
        sheet.textCell("cancelled before its end");
        sheet.endRow();
    }
}

void beginComments(PartWriter& part) {
    part.raw(xmlDeclaration).raw("<comments xmlns=\"").raw(mainSpace).raw("\">");
    part.raw("<authors><author>kavro-check</author></authors><commentList>");
}

// The reference is in A1 form: the column's letters, then the row number as given.
// xml:space="preserve" keeps the spaces at the start and end of the text.
void writeComment(PartWriter& part, std::uint32_t column, std::uint64_t row,
                  std::string_view text) {
    part.raw("<comment ref=\"").raw(workbook::columnName(column)).number(row);
    part.raw("\" authorId=\"0\"><text><r><t xml:space=\"preserve\">").text(text);
    part.raw("</t></r></text></comment>");
}

void endComments(PartWriter& part) { part.raw("</commentList></comments>"); }

// Shape ids start at firstBlock * 1024 + 1, so count shapes end at firstBlock * 1024 + count,
// which lies in block firstBlock + count / 1024; hence count / 1024 + 1 blocks. For example, with
// firstBlock 2 and count 1024, the ids run from 2049 to 3072, the last of them in block 3, so the
// map is "2,3".
ShapeWriter::ShapeWriter(PartWriter& part, std::uint64_t firstBlock, std::uint64_t count)
    : part_(part), nextId_(firstBlock * 1024 + 1) {
    part_.raw(
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"");
    const std::uint64_t blocks = count / 1024 + 1;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        if (block > 0) part_.raw(",");
        part_.number(firstBlock + block);
    }
    part_.raw(
        "\"/></o:shapelayout>"
        "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
        "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>");
}

// Each call takes the next id, so the shapes of one drawing are numbered in the order they are
// added.
void ShapeWriter::add(std::uint32_t column, std::uint64_t row) {
    part_.raw("<v:shape id=\"_x0000_s").number(nextId_++);
    part_.raw(
        "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
        "margin-top:1.5pt;width:240pt;height:80pt;z-index:1;visibility:hidden\" "
        "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
        "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
        "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div>"
        "</v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
        "<x:Anchor>");
    // The anchor is left column and offset, top row and offset, right column and offset, bottom
    // row and offset. The box spans from column+1 to column+5 and from the row above to 4 rows
    // below. Row 0 is kept at 0 rather than wrapping below it.
    part_.number(column + 1).raw(", 15, ").number(row == 0 ? 0 : row - 1).raw(", 10, ");
    part_.number(column + 5).raw(", 15, ").number(row + 4).raw(", 4</x:Anchor>");
    part_.raw("<x:AutoFill>False</x:AutoFill><x:Row>").number(row).raw("</x:Row><x:Column>");
    part_.number(column).raw("</x:Column></x:ClientData></v:shape>");
}

// Must come after the last add(), since it closes the element the constructor opened.
void ShapeWriter::finish() { part_.raw("</xml>"); }

}  // namespace kavro::rejects
