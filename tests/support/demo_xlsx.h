#pragma once

#include <map>
#include <string>
#include <vector>

// A small valid .xlsx workbook (a stored, uncompressed zip) whose sheets' cells are the given
// rows of texts, for the demo service's export links.
struct DemoSheetLook {
    std::string name = "Sheet1";
    bool rightToLeft = false;
    bool gridlines = true;
    std::string orientation; // "landscape", "portrait"; empty: the program's default
    // Cells whose whole text is a key get that fill colour (ARGB hex, "FFC6EFCE").
    std::map<std::string, std::string> fills;
};
struct DemoSheet {
    DemoSheetLook look;
    std::vector<std::vector<std::string>> rows;
};
std::string demoXlsx(const std::vector<DemoSheet>& sheets);
// One sheet.
std::string demoXlsx(const std::vector<std::vector<std::string>>& rows, DemoSheetLook look = {});
