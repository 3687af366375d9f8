#include "v/core/text/v_SharedText.h"

namespace v {

SharedText SharedText::Of(Piece whole)
{
    SharedText text;
    if (whole)
        text.mPieces.push_back(std::move(whole));
    return text;
}

size_t SharedText::Size() const
{
    size_t size = 0;
    for (const Piece& piece : mPieces)
        size += piece ? piece->size() : 0;
    return size;
}

std::string SharedText::Join() const
{
    std::string text;
    JoinInto(text);
    return text;
}

void SharedText::JoinInto(std::string& text) const
{
    text.clear();
    text.reserve(Size());
    for (const Piece& piece : mPieces)
        if (piece)
            text += *piece;
}

SharedText::Piece SharedText::Whole() const
{
    Piece whole;
    for (const Piece& piece : mPieces) {
        if (!piece || piece->empty())
            continue;
        if (whole)
            return nullptr;
        whole = piece;
    }
    return whole ? whole : std::make_shared<const std::string>();
}

} // namespace v
