#pragma once

#include <Poco/Mutex.h>

#include <cstdint>

namespace v {

class ListBase;

// Node of an intrusive doubly-linked list; it knows the list it is in.
class ListElementBase {
public:
    ListElementBase() = default;
    ListElementBase(const ListElementBase&) = delete;
    ListElementBase& operator=(const ListElementBase&) = delete;
    virtual ~ListElementBase();

    // Takes the node out of its list (under that list's mutex); the node is not deleted.
    virtual void Remove();
    // Number of nodes before this one; takes no lock.
    uint32_t GetIndex() const;

    ListElementBase* GetPrev() const { return mPrev; }
    ListElementBase* GetNext() const { return mNext; }
    ListBase* GetOwner() const { return mOwner; }

private:
    friend class ListBase;
    ListElementBase* mPrev = nullptr;
    ListElementBase* mNext = nullptr;
    ListBase* mOwner = nullptr;
};

template <class T>
class ListElement : public ListElementBase {};

// Thread-safe intrusive list with a recursive mutex. Used on its own it owns its elements.
class ListBase {
public:
    ListBase() = default;
    ListBase(const ListBase&) = delete;
    ListBase& operator=(const ListBase&) = delete;
    ~ListBase();

    void PushBack(ListElementBase* element);
    void PushFront(ListElementBase* element);
    void InsertBefore(ListElementBase* element, ListElementBase* position);
    void InsertAfter(ListElementBase* element, ListElementBase* position);
    void Remove(ListElementBase* element);
    void RemoveAll();
    void DeleteAll();
    uint32_t GetSize() const;
    ListElementBase* GetAt(uint32_t index) const;
    ListElementBase* GetHead() const { return mHead; }
    ListElementBase* GetTail() const { return mTail; }
    Poco::Mutex& GetMutex() const { return mMutex; }

private:
    friend class ListElementBase;
    // Both expect the list's mutex held.
    void Unlink(ListElementBase* element);
    static void Detach(ListElementBase* element);
    void LinkBetween(ListElementBase* element, ListElementBase* prev, ListElementBase* next);

    mutable Poco::Mutex mMutex;
    ListElementBase* mHead = nullptr;
    ListElementBase* mTail = nullptr;
};

} // namespace v
