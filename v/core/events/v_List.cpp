/*
 * Links nodes into a doubly-linked list through pointers kept in the nodes themselves, so that no
 * list operation allocates memory. An insertion detaches the node from the list it is in and then
 * links it between two neighbours, which keeps a node in at most one list. The insertions,
 * removals and counts of ListBase hold its recursive mutex, so code reached meanwhile, such as an
 * element's destructor, may call the list again.
 */
#include "v/core/events/v_List.h"

namespace v {

ListElementBase::~ListElementBase()
{
    // Not the virtual Remove: a derived part is already gone here.
    ListElementBase::Remove();
}

void ListElementBase::Remove()
{
    if (ListBase* owner = mOwner)
        owner->Remove(this);
}

uint32_t ListElementBase::GetIndex() const
{
    // A node in no list gives 0, the same as a first node; GetOwner tells the two apart.
    if (!mOwner)
        return 0;
    uint32_t index = 0;
    for (const ListElementBase* e = mPrev; e; e = e->mPrev)
        ++index;
    return index;
}

ListBase::~ListBase()
{
    DeleteAll();
}

void ListBase::Unlink(ListElementBase* element)
{
    if (element->mPrev)
        element->mPrev->mNext = element->mNext;
    if (element->mNext)
        element->mNext->mPrev = element->mPrev;
    if (mHead == element)
        mHead = element->mNext;
    if (mTail == element)
        mTail = element->mPrev;
    // Cleared last, since the steps above read these links; the null owner marks the node as free.
    element->mPrev = nullptr;
    element->mNext = nullptr;
    element->mOwner = nullptr;
}

void ListBase::Detach(ListElementBase* element)
{
    // The caller guarantees that no other thread uses the element's former list.
    if (element->mOwner)
        element->mOwner->Unlink(element);
}

void ListBase::LinkBetween(ListElementBase* element, ListElementBase* prev, ListElementBase* next)
{
    element->mPrev = prev;
    element->mNext = next;
    element->mOwner = this;
    if (prev)
        prev->mNext = element;
    else
        mHead = element;
    if (next)
        next->mPrev = element;
    else
        mTail = element;
}

void ListBase::PushBack(ListElementBase* element)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Detached before mTail is read: an element that is itself the tail would otherwise be linked
    // to itself.
    Detach(element);
    LinkBetween(element, mTail, nullptr);
}

void ListBase::PushFront(ListElementBase* element)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    Detach(element);
    LinkBetween(element, nullptr, mHead);
}

void ListBase::InsertBefore(ListElementBase* element, ListElementBase* position)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Detaching the position itself would lose the place to insert at.
    if (element == position)
        return;
    Detach(element);
    if (!position)
        LinkBetween(element, mTail, nullptr);
    else
        LinkBetween(element, position->mPrev, position);
}

void ListBase::InsertAfter(ListElementBase* element, ListElementBase* position)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    if (element == position)
        return;
    Detach(element);
    if (!position)
        LinkBetween(element, nullptr, mHead);
    else
        LinkBetween(element, position, position->mNext);
}

void ListBase::Remove(ListElementBase* element)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    if (element && element->mOwner == this)
        Unlink(element);
}

void ListBase::RemoveAll()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    while (mHead)
        Unlink(mHead);
}

void ListBase::DeleteAll()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    while (ListElementBase* head = mHead) {
        // Unlinked before the deletion, so that the element's destructor finds no owner and leaves
        // the list alone.
        Unlink(head);
        delete head;
    }
}

uint32_t ListBase::GetSize() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    uint32_t size = 0;
    for (const ListElementBase* e = mHead; e; e = e->mNext)
        ++size;
    return size;
}

ListElementBase* ListBase::GetAt(uint32_t index) const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    ListElementBase* e = mHead;
    // Index 2 takes two steps from the head; an index past the end stops on null.
    while (e && index--)
        e = e->mNext;
    return e;
}

} // namespace v
