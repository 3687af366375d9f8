#pragma once

#include "project/ZTStockProjects.h"

#include <string>
#include <vector>

// The stock keys of every example project, in menu order: the stock list without its links and separators.
inline std::vector<std::string> StockProjectKeys()
{
    std::vector<std::string> keys;
    for (const ZTStockEntry& entry : GetStockProjectList())
        if (entry.file.rfind("http", 0) != 0 && entry.file != "separator")
            keys.push_back(entry.file);
    return keys;
}
