#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <utility>

class ZTDocument;
class ZTPass;

namespace v {
class GUIMenu;
}

// The pass list: one row per pass of the bound document, to select, switch on or off, reorder and
// remove passes. Rows are kept by position and only hidden when surplus, so a refresh makes no views.
// Main thread only.
class ZTPassesView : public v::GUIView {
public:
    ZTPassesView();
    ~ZTPassesView() override;

    void SetDocument(ZTDocument* document);
    ZTDocument* GetDocument() const { return mDocument.Get(); }
    void UpdateRows();

    bool OnPassAdded(void* sender, ZTPass*& pass);
    bool OnPassRemoved(void* sender, ZTPass*& pass);
    bool OnPassesSwapped(void* sender, std::pair<unsigned long, unsigned long>& indices);
    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    bool OnPassEnabledChanged(void* sender, v::VoidEventArg& arg);
    bool OnPassLabelChanged(void* sender, v::VoidEventArg& arg);
    bool OnRowCheckbox(void* sender, v::VoidEventArg& arg);
    bool OnRowButton(void* sender, bool& pressed);
    bool OnRemovePassConfirmed(void* sender, v::VoidEventArg& arg);

private:
    v::GUIView* MakeRow();
    void Rebind();

    v::Link<ZTDocument> mDocument;
};
