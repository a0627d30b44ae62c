/*
 * Builds an Office Open XML workbook in memory and returns it as the bytes of a zip archive. The
 * fill colours of the sheets are first gathered into one numbered table, because both the cell
 * markup and the styles part refer to formats by those numbers. Then the markup of the sheets is
 * written, together with the content types and relationships that tie the parts to each other.
 * Last, the named parts go through the zip writer, which works by appending little-endian fields
 * to a string. No state outlives a call, and no clock is read, so equal input gives equal bytes.
 */
#include "support/demo_xlsx.h"

#include <cstdint>

namespace {

// The CRC-32 that zip uses, worked out bit by bit without a table. The register starts with all
// bits set and is inverted at the end; readers compare the result with their own, so both steps
// have to stay.
uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // The subtraction gives a mask without a branch: a low bit of 1 becomes 0xFFFFFFFF and
        // lets the polynomial through, a low bit of 0 becomes 0 and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as zip fields are, whatever the byte order of the machine: 0x0800 is written as
// 00 08.
void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Works one character at a time, so an ampersand it has just written is not escaped again. The
// quote is covered because results also land inside attributes, such as a sheet's name. Other
// bytes, UTF-8 sequences included, pass through as they are.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Turns a zero-based index into spreadsheet letters. There is no digit for zero, hence the step to
// a one-based number and the minus one in each round: 25 gives "Z"; 26 becomes 27, yields 'A',
// leaves 1, yields another 'A', and so gives "AA".
std::string column(size_t index) {
    std::string name;
    ++index;
    while (index > 0) {
        name.insert(name.begin(), char('A' + (index - 1) % 26));
        index = (index - 1) / 26;
    }
    return name;
}

struct Entry {
    std::string name;
    std::string data;
};

// Writes each entry's local header, name and data to the output and collects the matching central
// directory records on the side, since the directory has to follow the last entry. A change to a
// shared field such as the flags, the checksum or a size must be made in both records. The two
// sizes are equal because the data is stored uncompressed.
std::string zip(const std::vector<Entry>& entries) {
    std::string out;
    std::string directory;
    for (const Entry& e : entries) {
        // Taken before the header is written: the directory record has to point at the start of
        // the local header, not at the data.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t crc = crc32(e.data);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // UTF-8 names
        put16(out, 0);      // stored
        put16(out, 0);
        // The date field packs day and month, so it cannot be zero: 0x21 is day 1 of month 1 in
        // the format's first year, 1980.
        put16(out, 0x21);
        put32(out, crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, uint32_t(e.data.size()));
        put16(out, uint16_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, uint32_t(e.data.size()));
        put32(directory, uint32_t(e.data.size()));
        put16(directory, uint16_t(e.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
    }
    // The end record needs the directory's start, so it is read off before the directory is
    // appended.
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace

namespace {

// The workbook's cell formats: the default, then one per fill colour.
using FillStyles = std::map<std::string, size_t>; // colour: its format's index

// Expects the indexes to run from 1 to the number of colours without gaps, as demoXlsx assigns
// them. Two built-in fills come first, so the colour with index 1 is at position 0, uses fill 2
// and becomes cell format 1; format 0 is the default.
std::string stylesXml(const FillStyles& styles) {
    std::vector<std::string> colours(styles.size());
    for (const auto& [colour, index] : styles)
        colours[index - 1] = colour;
    std::string fills = R"(<fill><patternFill patternType="none"/></fill>)"
                        R"(<fill><patternFill patternType="gray125"/></fill>)";
    std::string formats = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)";
    for (size_t i = 0; i < colours.size(); ++i) {
        fills += R"(<fill><patternFill patternType="solid"><fgColor rgb=")" + escaped(colours[i]) +
                 R"("/><bgColor indexed="64"/></patternFill></fill>)";
        formats += R"(<xf numFmtId="0" fontId="0" fillId=")" + std::to_string(i + 2) +
                   R"(" borderId="0" xfId="0" applyFill="1"/>)";
    }
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
           R"(<fills count=")" +
           std::to_string(colours.size() + 2) + R"(">)" + fills +
           R"(</fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
           R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
           R"(<cellXfs count=")" +
           std::to_string(colours.size() + 1) + R"(">)" + formats +
           R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
           R"(</styleSheet>)";
}

// Cells hold their text inline, so the workbook needs no shared string table. Rows may differ in
// length, and an empty text still gets its cell.
std::string sheetXml(const DemoSheet& sheet, const FillStyles& styles) {
    const DemoSheetLook& look = sheet.look;
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    xml += R"(<sheetViews><sheetView workbookViewId="0")";
    if (look.rightToLeft)
        xml += R"( rightToLeft="1")";
    if (!look.gridlines)
        xml += R"( showGridLines="0")";
    xml += "/></sheetViews><sheetData>";
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
            const std::string& text = sheet.rows[r][c];
            std::string style;
            // The `at` relies on `styles` holding the colours of this sheet's look, which demoXlsx
            // gathers beforehand; a missing one would throw. A cell without a fill gets no style
            // attribute and falls back to format 0.
            if (const auto fill = look.fills.find(text); fill != look.fills.end())
                style = " s=\"" + std::to_string(styles.at(fill->second)) + "\"";
            xml += "<c r=\"" + column(c) + std::to_string(r + 1) + "\"" + style +
                   " t=\"inlineStr\"><is><t>" + escaped(text) + "</t></is></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData>";
    // The schema fixes the order of a worksheet's children, so the page setup has to come after
    // the sheet data.
    if (!look.orientation.empty())
        xml += "<pageSetup orientation=\"" + escaped(look.orientation) + "\"/>";
    xml += "</worksheet>";
    return xml;
}

} // namespace

std::string demoXlsx(const std::vector<DemoSheet>& sheets) {
    std::string types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    std::string names;
    std::string relations =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Colours are collected from all sheets before any is numbered, so a colour used on several
    // sheets shares one format.
    FillStyles styles;
    for (const DemoSheet& sheet : sheets)
        for (const auto& [text, colour] : sheet.look.fills)
            styles.emplace(colour, 0);
    // Numbering follows the map's sorted order and starts at 1, as 0 is the default format. It has
    // to be done before sheetXml runs below, which writes these numbers into the cells.
    size_t next = 1;
    for (auto& [colour, index] : styles)
        index = next++;
    std::vector<Entry> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // One number links a sheet's parts: the second sheet has the id 2, the relationship "rId2"
        // and the file "sheet2.xml". Changing one of them alone would break the reference.
        const std::string n = std::to_string(i + 1);
        types +=
            R"(<Override PartName="/xl/worksheets/sheet)" + n +
            R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
        names += R"(<sheet name=")" + escaped(sheets[i].look.name) + R"(" sheetId=")" + n +
                 R"(" r:id="rId)" + n + R"("/>)";
        relations +=
            R"(<Relationship Id="rId)" + n +
            R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
            n + R"(.xml"/>)";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheetXml(sheets[i], styles)});
    }
    // Without colours no cell names a format, so the styles part is left out along with its
    // content type and relationship. The id "rIdStyles" cannot clash with the numbered ids of the
    // sheets.
    if (!styles.empty()) {
        types +=
            R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
        relations +=
            R"(<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
        parts.push_back({"xl/styles.xml", stylesXml(styles)});
    }
    types += "</Types>";
    relations += "</Relationships>";
    std::vector<Entry> entries = {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
         R"(</Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<sheets>)" +
             names + R"(</sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", relations},
    };
    entries.insert(entries.end(), parts.begin(), parts.end());
    return zip(entries);
}

// Naming the vector of DemoSheet explicitly selects the overload above instead of calling this one
// again.
std::string demoXlsx(const std::vector<std::vector<std::string>>& rows, DemoSheetLook look) {
    return demoXlsx(std::vector<DemoSheet>{{std::move(look), rows}});
}
