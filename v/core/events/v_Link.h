#pragma once

#include "v/core/events/v_List.h"

#include <atomic>
#include <memory>

namespace v {

template <class T>
class Link;

// Base of objects that weak links may point at; destroying it clears every such link.
template <class T>
class LinkTarget {
public:
    LinkTarget() : mLinks(std::make_shared<ListBase>()) {}
    // A copy starts with no links: links name one object, never its copies.
    LinkTarget(const LinkTarget&) : mLinks(std::make_shared<ListBase>()) {}
    LinkTarget& operator=(const LinkTarget&) { return *this; }
    virtual ~LinkTarget();

    ListBase& GetLinkList() const { return *mLinks; }

private:
    friend class Link<T>;
    // Shared with the links so a link destroyed on another thread while this target dies
    // still locks a live list.
    std::shared_ptr<ListBase> mLinks;
};

// Weak pointer that reads null once its target is destroyed.
template <class T>
class Link : public ListElement<Link<T>> {
public:
    explicit Link(T* target = nullptr) { Set(target); }
    Link(const Link& other) : Link(other.Get()) {}
    Link& operator=(const Link& other)
    {
        Set(other.Get());
        return *this;
    }
    ~Link() override { Detach(); }

    void Set(T* target)
    {
        if (target == Get())
            return;
        Detach();
        if (!target)
            return;
        std::shared_ptr<ListBase> list = static_cast<LinkTarget<T>*>(target)->mLinks;
        Poco::Mutex::ScopedLock lock(list->GetMutex());
        list->PushBack(this);
        mList = std::move(list);
        mTarget.store(target);
    }

    T* Get() const { return mTarget.load(); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    void Remove() override { Detach(); }

private:
    friend class LinkTarget<T>;

    void Detach()
    {
        if (mList) {
            Poco::Mutex::ScopedLock lock(mList->GetMutex());
            mList->Remove(this);
            mTarget.store(nullptr);
        }
        mList.reset();
    }

    std::atomic<T*> mTarget{nullptr};
    std::shared_ptr<ListBase> mList;
};

template <class T>
LinkTarget<T>::~LinkTarget()
{
    // Held for the whole walk so that no link can leave or join half way.
    Poco::Mutex::ScopedLock lock(mLinks->GetMutex());
    while (ListElementBase* head = mLinks->GetHead()) {
        mLinks->Remove(head);
        static_cast<Link<T>*>(head)->mTarget.store(nullptr);
    }
}

} // namespace v
