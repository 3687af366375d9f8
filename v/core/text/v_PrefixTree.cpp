#include "v/core/text/v_PrefixTree.h"

namespace v {

PrefixTree::PrefixTree() : mRoot(std::make_unique<Node>()) {}

PrefixTree::~PrefixTree() = default;

void PrefixTree::Clear()
{
    mRoot = std::make_unique<Node>();
}

void PrefixTree::AddWord(const std::string& word)
{
    Node* node = mRoot.get();
    for (char c : word) {
        std::unique_ptr<Node>& child = node->mChildren[c];
        if (!child) {
            child = std::make_unique<Node>();
            child->mChar = c;
        }
        node = child.get();
    }
    node->mIsWord = true;
}

void PrefixTree::FindWords(const std::string& prefix, std::vector<std::string>& words) const
{
    const Node* node = mRoot.get();
    for (char c : prefix) {
        auto it = node->mChildren.find(c);
        if (it == node->mChildren.end())
            return;
        node = it->second.get();
    }
    std::string path = prefix;
    Collect(*node, path, words);
}

void PrefixTree::Collect(const Node& node, std::string& path, std::vector<std::string>& words)
{
    if (node.mIsWord)
        words.push_back(path);
    for (const auto& [c, child] : node.mChildren) {
        path.push_back(c);
        Collect(*child, path, words);
        path.pop_back();
    }
}

} // namespace v
