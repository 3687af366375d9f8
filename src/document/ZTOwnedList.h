/*
 * Lets a class own its objects in a vector and show them to callers as a range of plain pointers.
 * ZTPointers wraps the list in a view whose iterators step through the vector's own and call get()
 * on each element. The view keeps only the list's address, so it copies nothing, reflects later
 * changes to the list and must not outlive it.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// A list that owns its objects.
template <class T>
using ZTOwnedList = std::vector<std::unique_ptr<T>>;

// The objects of an owned list as plain pointers, for callers that look without taking ownership. Written
// out rather than a transform view: the fuzz build's clang cannot compile libstdc++'s views.
template <class T>
class ZTPointerView {
public:
    // Moves like a random access iterator, which the C++20 concept tag states. The older category
    // stays at input because dereferencing yields a pointer by value, where the older forward
    // category demands a real reference.
    class Iterator {
    public:
        using Base = typename ZTOwnedList<T>::const_iterator;
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(Base base) : mBase(base) {}

        T* operator*() const { return mBase->get(); }
        T* operator[](difference_type n) const { return mBase[n].get(); }
        Iterator& operator++() { ++mBase; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++mBase; return old; }
        Iterator& operator--() { --mBase; return *this; }
        Iterator operator--(int) { Iterator old = *this; --mBase; return old; }
        Iterator& operator+=(difference_type n) { mBase += n; return *this; }
        Iterator& operator-=(difference_type n) { mBase -= n; return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.mBase - b.mBase; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.mBase == b.mBase; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.mBase <=> b.mBase; }

    private:
        Base mBase{};
    };

    explicit ZTPointerView(const ZTOwnedList<T>& list) : mList(&list) {}

    // Wraps the vector's own iterator, so adding to or removing from the list during a loop can
    // invalidate it.
    Iterator begin() const { return Iterator(mList->begin()); }
    Iterator end() const { return Iterator(mList->end()); }
    size_t size() const { return mList->size(); }
    bool empty() const { return mList->empty(); }
    // Unchecked, as in the vector: the index must be below size(), and front() and back() need a
    // list that is not empty.
    T* operator[](size_t index) const { return (*mList)[index].get(); }
    T* front() const { return mList->front().get(); }
    T* back() const { return mList->back().get(); }

private:
    const ZTOwnedList<T>* mList;
};

template <class T>
ZTPointerView<T> ZTPointers(const ZTOwnedList<T>& list)
{
    return ZTPointerView<T>(list);
}
