#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"

#include <functional>
#include <list>
#include <utility>

class ZTDocument;
class ZTPass;

// Follows the application's current document, its passes and their stages, and turns any number of
// their structural changes within one main-loop turn into targets-changed notices after the queue
// drain. Main thread only.
class ZTMappingEventHelper {
public:
    ZTMappingEventHelper();
    ZTMappingEventHelper(const ZTMappingEventHelper&) = delete;
    ZTMappingEventHelper& operator=(const ZTMappingEventHelper&) = delete;
    ~ZTMappingEventHelper();

    // Watches the document, every pass and every present stage; repeating it adds nothing twice.
    void Attach();
    // Leaves every event it watches, including those of passes that have left the document since.
    void Detach();
    ZTDocument* GetDocument() const { return mDocument.Get(); }

    bool OnCurrentDocumentChanged(void* sender, v::VoidEventArg& arg);
    bool OnPassAdded(void* sender, ZTPass*& pass);
    bool OnPassRemoved(void* sender, ZTPass*& pass);
    bool OnPassesSwapped(void* sender, std::pair<unsigned long, unsigned long>& indices);
    bool OnStructureChanged(void* sender, v::VoidEventArg& arg);
    bool OnChangeTrigger(void* sender, v::VoidEventArg& arg);

    v::Event<v::VoidEventArg> mTargetsChangedEvent;

private:
    struct Watched {
        v::Link<v::AbstractEvent> event;
        std::function<void()> remove;
    };
    template <class T>
    void Watch(v::Event<T>& event, bool (ZTMappingEventHelper::*method)(void*, T&));
    void FireTrigger();

    v::Link<ZTDocument> mDocument;
    v::Event<v::VoidEventArg> mChangeTrigger;
    // Weak, so that neither the application's event nor a watched one need outlive the helper.
    v::Link<v::AbstractEvent> mCurrentDocumentChanged;
    std::list<Watched> mWatched;
};
