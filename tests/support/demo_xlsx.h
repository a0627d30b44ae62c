#pragma once

#include <string>
#include <vector>

// A small valid .xlsx workbook (a stored, uncompressed zip) of one sheet whose cells are the
// given rows of texts, for the demo service's export links.
struct DemoSheetLook {
    std::string name = "Sheet1";
    bool rightToLeft = false;
};
std::string demoXlsx(const std::vector<std::vector<std::string>>& rows, DemoSheetLook look = {});
