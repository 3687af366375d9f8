#pragma once

#include "v/core/text/v_PrefixTree.h"

#include <memory>
#include <string>
#include <vector>

namespace v {

// The words of one shader language for code completion, with the scratch space of the last lookup.
// Text areas point to a record without owning it; two areas sharing one look up one at a time.
struct CompletionTree {
    explicit CompletionTree(std::string language);

    // Every stored word starting with the prefix (the prefix too when it is a word), in tree order.
    void Lookup(const std::string& prefix);

    std::string mLanguage;
    // Never null.
    std::unique_ptr<PrefixTree> mTree;
    std::string mPrefix;
    std::vector<std::string> mMatches;
};

// A tag starting with "GL", "DX" or "MTL", or exactly "Lua", selects that language's words; any other
// tag gives an empty tree.
std::unique_ptr<CompletionTree> CreateCompletionTree(const std::string& language);

} // namespace v
