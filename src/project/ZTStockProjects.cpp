/*
 * Finds packed project data by key and builds the stock list from a separate table. The first
 * lookup builds a map of pointers into the embedded blob, shared by later lookups. The list does
 * not consult that map, so a listed file does not prove that a lookup will succeed.
 */
#include "project/ZTStockProjects.h"

#include "StockProjects.h"
#include "ZTStockData.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>

#include <map>

namespace {

using StockTable = std::map<std::string, std::pair<const unsigned char*, uint32_t>>;

// Read-only after it is built; a row that does not fit inside the embedded blob is left out.
const StockTable& GetStockTable()
{
    static const StockTable table = [] {
        StockTable built;
        const uint64_t blobSize = v::embedded::StockProjects_size();
        for (const ZTStockBlobRow& row : kStockBlobRows) {
            // Added in 64 bits, since a 32-bit sum could wrap and pass: 4294967290 + 10 would
            // become 4.
            if (uint64_t(row.offset) + row.size > blobSize) {
                v::GetLogger("zt").error(
                    Poco::format("Stock project '%s' lies outside the packed data", std::string(row.key)));
                continue;
            }
            // emplace keeps the first row when a key occurs twice.
            built.emplace(row.key, std::make_pair(v::embedded::StockProjects() + row.offset, row.size));
        }
        return built;
    }();
    return table;
}

} // namespace

std::pair<const unsigned char*, uint32_t> FindStockProject(const std::string& name)
{
    const StockTable& table = GetStockTable();
    const auto found = table.find(name);
    if (found == table.end())
        return {nullptr, 0};
    return found->second;
}

std::vector<ZTStockEntry> GetStockProjectList()
{
    std::vector<ZTStockEntry> list;
    list.reserve(std::size(kStockListRows));
    for (const ZTStockListRow& row : kStockListRows)
        list.push_back({row.title, row.file, row.group});
    return list;
}
