#pragma once

#include <string>
#include <vector>

// A small valid .xlsx workbook (a stored, uncompressed zip) whose sheets' cells are the given
// rows of texts, for the demo service's export links.
struct DemoSheetLook {
    std::string name = "Sheet1";
    bool rightToLeft = false;
    bool gridlines = true;
    std::string orientation; // "landscape", "portrait"; empty: the program's default
};
struct DemoSheet {
    DemoSheetLook look;
    std::vector<std::vector<std::string>> rows;
};
std::string demoXlsx(const std::vector<DemoSheet>& sheets);
// One sheet.
std::string demoXlsx(const std::vector<std::vector<std::string>>& rows, DemoSheetLook look = {});
