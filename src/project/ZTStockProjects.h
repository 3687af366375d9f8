#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One row of the stock list: a project (file is its stock key), a web link (file begins with "http") or
// a separator (file "separator"), in the named group.
struct ZTStockEntry {
    std::string title;
    std::string file;
    std::string group;
};

// The packed project stored under exactly that key (compared byte for byte); (null, 0) when there is
// none. The bytes are one zlib stream, part of the program image and never freed.
std::pair<const unsigned char*, uint32_t> FindStockProject(const std::string& name);

// The whole stock list in menu order, built anew on every call.
std::vector<ZTStockEntry> GetStockProjectList();
