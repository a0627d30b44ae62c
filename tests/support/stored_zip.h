#pragma once

// Reads back the stored (uncompressed) zips and their .xlsx sheets that the demo service
// writes, independently of how it writes them: a mismatch fails the test that reads.
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace stored_zip {

// Bit by bit, unlike the table the demo uses.
inline uint32_t slowCrc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline uint32_t read16(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}
inline uint32_t read32(const std::string& s, size_t at) {
    return read16(s, at) | read16(s, at + 2) << 16;
}

// The entries of a stored zip, read through its central directory.
inline std::map<std::string, std::string> entriesOf(const std::string& zip) {
    std::map<std::string, std::string> entries;
    EXPECT_GE(zip.size(), 22u);
    if (zip.size() < 22)
        return entries;
    const size_t end = zip.size() - 22;
    EXPECT_EQ(read32(zip, end), 0x06054b50u);
    const uint32_t count = read16(zip, end + 10);
    size_t at = read32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(read32(zip, at), 0x02014b50u);
        const uint32_t crc = read32(zip, at + 16);
        const uint32_t size = read32(zip, at + 20);
        const uint32_t nameLength = read16(zip, at + 28);
        const uint32_t extra = read16(zip, at + 30) + read16(zip, at + 32);
        const uint32_t local = read32(zip, at + 42);
        const std::string name = zip.substr(at + 46, nameLength);
        EXPECT_EQ(read32(zip, local), 0x04034b50u) << name;
        EXPECT_EQ(read16(zip, local + 8), 0u) << name << " is stored";
        const size_t data = local + 30 + read16(zip, local + 26) + read16(zip, local + 28);
        const std::string content = zip.substr(data, size);
        EXPECT_EQ(slowCrc32(content), crc) << name;
        entries[name] = content;
        at += 46 + nameLength + extra;
    }
    return entries;
}

inline std::string unescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::string(entity).size(), plain);
    return text;
}

// The texts of every "<t>" between `open` and `close` tags, one list per such element.
inline std::vector<std::vector<std::string>>
textsPer(const std::string& xml, const std::string& open, const std::string& close) {
    std::vector<std::vector<std::string>> out;
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t end = xml.find(close, at);
        const std::string part = xml.substr(at, end - at);
        std::vector<std::string> texts;
        for (size_t t = part.find("<t>"); t != std::string::npos; t = part.find("<t>", t + 1)) {
            const size_t stop = part.find("</t>", t);
            texts.push_back(unescaped(part.substr(t + 3, stop - t - 3)));
        }
        out.push_back(texts);
    }
    return out;
}

// A worksheet's rows of inline texts.
inline std::vector<std::vector<std::string>> sheetRows(const std::string& sheetXml) {
    return textsPer(sheetXml, "<row ", "</row>");
}

// The sheet names of a workbook, in its order.
inline std::vector<std::string> sheetNames(const std::string& workbookXml) {
    std::vector<std::string> names;
    const std::string key = "<sheet name=\"";
    for (size_t at = workbookXml.find(key); at != std::string::npos;
         at = workbookXml.find(key, at + 1)) {
        const size_t start = at + key.size();
        names.push_back(unescaped(workbookXml.substr(start, workbookXml.find('"', start) - start)));
    }
    return names;
}

} // namespace stored_zip
