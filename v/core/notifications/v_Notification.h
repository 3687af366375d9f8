/*
 * Defines the messages that go through a notification centre and the handlers that receive them. A
 * message kind is a class of its own, so a handler picks out its messages with dynamic_cast
 * instead of a type code. The abstract handler interface lets the centre copy, compare, call and
 * delete handlers without knowing the receiving class or the message kind.
 */
#pragma once

#include "v/core/events/v_RefCounted.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace v {

// A reference-counted message; its kind is its dynamic type.
class Notification : public RefCounted {
public:
    ~Notification() override = default;

    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
};

class AboutNotification : public Notification {};

class PreferencesNotification : public Notification {
public:
    explicit PreferencesNotification(std::string page = {}) : mPage(std::move(page)) {}
    std::string mPage; // empty: the page last shown
};

class NewNotification : public Notification {};
class UndoNotification : public Notification {};
class RedoNotification : public Notification {};
class SelectNotification : public Notification {};
class SelectAllNotification : public Notification {};
class DeleteNotification : public Notification {};
class HelpNotification : public Notification {};

// A file request (to the main-loop centre) or its answer (to the application centre);
// an answer with an empty path is a cancelled dialog.
class FileNotification : public Notification {
public:
    // The numbers skip 1. mAction is a plain int32_t, so a value outside the enum is stored as it
    // is.
    enum Action : int32_t { kOpen = 0, kSave = 2 };
    FileNotification(int32_t action, std::string path) : mAction(action), mPath(std::move(path)) {}
    int32_t mAction;
    std::string mPath;
};

class ClipboardNotification : public Notification {
public:
    enum Operation : int32_t { kCopy = 0, kPaste = 1, kCut = 2 };
    ClipboardNotification(int32_t operation, std::string text) : mOperation(operation), mText(std::move(text)) {}
    int32_t mOperation;
    std::string mText;
};

class ConfigNotification : public Notification {
public:
    explicit ConfigNotification(std::string key) : mKey(std::move(key)) {}
    std::string mKey;
};

class QuitNotification : public Notification {
public:
    explicit QuitNotification(int32_t value) : mValue(value) {}
    int32_t mValue; // 1 quit, 0 withdraw the request
};

class ContactNotification : public Notification {
public:
    explicit ContactNotification(std::string text = {}) : mText(std::move(text)) {}
    std::string mText;
};

class AbstractNotificationHandler {
public:
    // Virtual because the centre deletes its copies through this base type.
    virtual ~AbstractNotificationHandler() = default;
    virtual bool Accepts(const Notification* notification) const = 0;
    virtual void Notify(Notification* notification) = 0;
    virtual bool Equals(const AbstractNotificationHandler& other) const = 0;
    // Returns a new object that the caller must delete. The centre stores this copy, so the
    // handler given to it may be a temporary.
    virtual AbstractNotificationHandler* Clone() const = 0;
};

// Observer bound to one member function; it filters by notification kind itself.
template <class C, class N>
class NotificationHandler : public AbstractNotificationHandler {
public:
    using Method = void (C::*)(N*);

    // Keeps the bare pointer without owning the object, so the object must outlive the handler or
    // be removed from the centre first.
    NotificationHandler(C* object, Method method) : mObject(object), mMethod(method) {}

    // Classes derived from N are accepted too, and a null notification is not.
    bool Accepts(const Notification* notification) const override
    {
        return dynamic_cast<const N*>(notification) != nullptr;
    }

    void Notify(Notification* notification) override
    {
        if (!mObject || !mMethod)
            return;
        // The cast is the filter: the centre offers a notification to its observers without asking
        // Accepts, and one of another kind simply falls through here.
        if (N* n = dynamic_cast<N*>(notification))
            (mObject->*mMethod)(n);
    }

    // Equal means the same C and N, the same object and the same method, so a freshly built
    // handler can be used to remove one added earlier. The same method on another object does not
    // match.
    bool Equals(const AbstractNotificationHandler& other) const override
    {
        auto* o = dynamic_cast<const NotificationHandler<C, N>*>(&other);
        return o && o->mObject == mObject && o->mMethod == mMethod;
    }

    AbstractNotificationHandler* Clone() const override { return new NotificationHandler<C, N>(mObject, mMethod); }

private:
    C* mObject;
    Method mMethod;
};

} // namespace v
