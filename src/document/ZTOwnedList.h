#pragma once

#include <memory>
#include <ranges>
#include <vector>

// A list that owns its objects.
template <class T>
using ZTOwnedList = std::vector<std::unique_ptr<T>>;

// The objects of an owned list as plain pointers, for callers that look without taking ownership.
template <class T>
auto ZTPointers(const ZTOwnedList<T>& list)
{
    return std::views::transform(list, [](const std::unique_ptr<T>& object) { return object.get(); });
}
