#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace v {

// A text that threads hand each other without copying it: immutable pieces, held by every owner, joined
// only where the text is needed whole (on a worker, not on the frame loop).
class SharedText {
public:
    using Piece = std::shared_ptr<const std::string>;

    SharedText() = default;
    explicit SharedText(std::vector<Piece> pieces) : mPieces(std::move(pieces)) {}
    // One piece; a null one is the empty text.
    static SharedText Of(Piece whole);
    static SharedText Of(std::string whole) { return Of(std::make_shared<const std::string>(std::move(whole))); }

    const std::vector<Piece>& GetPieces() const { return mPieces; }
    size_t Size() const;
    bool Empty() const { return Size() == 0; }
    std::string Join() const;
    // Into a text that keeps its room from one use to the next.
    void JoinInto(std::string& text) const;
    // The one piece that holds the whole text, or null when it lies in several.
    Piece Whole() const;

private:
    std::vector<Piece> mPieces;
};

} // namespace v
