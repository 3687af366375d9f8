#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// A set of words answering which of them begin with a prefix (the editor's completion source).
// Bytes are compared exactly; results come in tree order, not sorted.
class PrefixTree {
public:
    PrefixTree();
    ~PrefixTree();
    PrefixTree(const PrefixTree&) = delete;
    PrefixTree& operator=(const PrefixTree&) = delete;

    void Clear();
    void AddWord(const std::string& word);
    // Appends every stored word that begins with the prefix; the list is not emptied first.
    void FindWords(const std::string& prefix, std::vector<std::string>& words) const;

private:
    struct Node {
        char mChar = 0;
        bool mIsWord = false;
        std::unordered_map<char, std::unique_ptr<Node>> mChildren;
    };

    static void Collect(const Node& node, std::string& path, std::vector<std::string>& words);

    std::unique_ptr<Node> mRoot;
};

} // namespace v
