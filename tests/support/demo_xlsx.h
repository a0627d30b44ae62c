#pragma once

#include <string>
#include <vector>

// A small valid .xlsx workbook (a stored, uncompressed zip) of one sheet whose cells are the
// given rows of texts, for the demo service's export links.
std::string demoXlsx(const std::vector<std::vector<std::string>>& rows);
