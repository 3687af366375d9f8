/*
 * Keeps handlers on the current document's events and those of its passes and stages, and funnels
 * each callback into one internal trigger event. That trigger is bound to the application's
 * deferred queue, and its handler raises the public targets-changed event. A document switch or
 * pass removal rebuilds the watch list, an added pass extends it, and other changes only fire the
 * trigger.
 */
#include "mapping/ZTMappingEventHelper.h"

#include "app/ZTApplicationServices.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"

#include <algorithm>

using Helper = ZTMappingEventHelper;

ZTMappingEventHelper::ZTMappingEventHelper()
{
    ZTApplicationServices& services = ZTApplicationServices::Get();
    mChangeTrigger.SetEventQueue(services.GetDeferredEventQueue());
    mChangeTrigger.AddHandler(v::EventHandler<Helper, v::VoidEventArg>(this, &Helper::OnChangeTrigger));
    // Only subscribes: the document link stays empty, and Attach does nothing, until the first
    // document change arrives.
    if (v::Event<v::VoidEventArg>* changed = services.GetCurrentDocumentChangedEvent()) {
        changed->AddHandler(v::EventHandler<Helper, v::VoidEventArg>(this, &Helper::OnCurrentDocumentChanged));
        mCurrentDocumentChanged.Set(changed);
    }
}

ZTMappingEventHelper::~ZTMappingEventHelper()
{
    // The downcast holds because the constructor stores only a VoidEventArg event in this link.
    if (auto* changed = static_cast<v::Event<v::VoidEventArg>*>(mCurrentDocumentChanged.Get()))
        changed->RemoveHandler(v::EventHandler<Helper, v::VoidEventArg>(this, &Helper::OnCurrentDocumentChanged));
    // Documents outlive the manager: none of their events may reach a dead helper.
    Detach();
}

template <class T>
void ZTMappingEventHelper::Watch(v::Event<T>& event, bool (Helper::*method)(void*, T&))
{
    // An entry whose event has died no longer matches, so a new event at a reused address still
    // gets its handler.
    const bool known = std::any_of(mWatched.begin(), mWatched.end(),
        [&](const Watched& w) { return w.event.Get() == static_cast<v::AbstractEvent*>(&event); });
    if (known)
        return;
    event.AddHandler(v::EventHandler<Helper, T>(this, method));
    // The closure keeps a raw event pointer, so it may run only while the weak link beside it
    // still resolves.
    mWatched.push_back({v::Link<v::AbstractEvent>(&event),
        [this, e = &event, method] { e->RemoveHandler(v::EventHandler<Helper, T>(this, method)); }});
}

// Two passes with one stage each give 5 + 2 * (4 + 2) = 17 watched events.
void ZTMappingEventHelper::Attach()
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    Watch(document->mPassAddedEvent, &Helper::OnPassAdded);
    Watch(document->mPassRemovedEvent, &Helper::OnPassRemoved);
    Watch(document->mParameterAddedEvent, &Helper::OnStructureChanged);
    Watch(document->mParameterRemovedEvent, &Helper::OnStructureChanged);
    Watch(document->mPassesSwappedEvent, &Helper::OnPassesSwapped);
    for (ZTPass* pass : document->GetPasses()) {
        Watch(pass->mLabelEvent, &Helper::OnStructureChanged);
        Watch(pass->mParameterAddedEvent, &Helper::OnStructureChanged);
        Watch(pass->mParameterRemovedEvent, &Helper::OnStructureChanged);
        Watch(pass->mSelectedShaderStageEvent, &Helper::OnStructureChanged);
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            if (ZTShaderStage* stage = pass->GetShaderStage(slot)) {
                Watch(stage->mParameterAddedEvent, &Helper::OnStructureChanged);
                Watch(stage->mParameterRemovedEvent, &Helper::OnStructureChanged);
            }
        }
    }
}

void ZTMappingEventHelper::Detach()
{
    // Emptying the member first means a later Attach starts from nothing and adds every handler
    // afresh.
    std::list<Watched> watched;
    watched.swap(mWatched);
    for (Watched& w : watched)
        if (w.event.Get())
            w.remove();
}

void ZTMappingEventHelper::FireTrigger()
{
    mChangeTrigger.Notify(this, v::VoidEventArg());
}

bool ZTMappingEventHelper::OnCurrentDocumentChanged(void*, v::VoidEventArg&)
{
    // Must precede Attach, since Detach drops every entry, whichever document it belongs to.
    Detach();
    mDocument.Set(ZTApplicationServices::Get().GetCurrentDocument());
    Attach();
    FireTrigger();
    return false;
}

bool ZTMappingEventHelper::OnPassAdded(void*, ZTPass*&)
{
    // Walks the whole document again; Watch skips what is known, so only new events gain handlers.
    Attach();
    FireTrigger();
    return false;
}

bool ZTMappingEventHelper::OnPassRemoved(void*, ZTPass*&)
{
    // Attach never drops entries, so without this the removed pass would keep firing the trigger.
    Detach();
    Attach();
    FireTrigger();
    return false;
}

bool ZTMappingEventHelper::OnPassesSwapped(void*, std::pair<unsigned long, unsigned long>&)
{
    // Swapping changes the order, not which objects exist, so the watch list stays as it is.
    FireTrigger();
    return false;
}

bool ZTMappingEventHelper::OnStructureChanged(void*, v::VoidEventArg&)
{
    FireTrigger();
    return false;
}

bool ZTMappingEventHelper::OnChangeTrigger(void*, v::VoidEventArg&)
{
    mTargetsChangedEvent.Notify(this, v::VoidEventArg());
    return false;
}
