#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIPanelList.h"

#include <array>
#include <string>
#include <vector>

class ZTDocument;
class ZTRenderPass;

namespace v {
class GUIButton;
class GUITextField;
}

// The frame shared by the editors of a render pass: bound by weak links to one document and to that
// document's selected render pass, following the selection and one change event of the pass. With no
// render pass selected (none, or a compute pass) the controls keep what they show and edits do nothing.
// Handlers come off the document and the pass when the editor dies. Main thread only.
class ZTRenderPassEditorView : public v::GUIView {
public:
    ~ZTRenderPassEditorView() override;

    // The same document again does nothing; null unbinds.
    void SetDocument(ZTDocument* document);
    // Shows the bound pass's values; does nothing without one unless the editor says otherwise.
    virtual void UpdateValues() = 0;

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    // The followed pass event: every bound editor refreshes, the one that wrote included.
    bool OnPassValuesChanged(void* sender, v::VoidEventArg& arg);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTRenderPass* GetPass() const { return mPass.Get(); }

protected:
    using PassEvent = v::Event<v::VoidEventArg> ZTRenderPass::*;
    explicit ZTRenderPassEditorView(PassEvent passEvent);

private:
    v::Link<ZTDocument> mDocument;
    v::Link<ZTRenderPass> mPass;
    PassEvent mPassEvent;
};

// The selected pass of a document when it is a render pass; none for a compute pass, an empty pass
// list or a selection past its end.
ZTRenderPass* ZTSelectedRenderPass(ZTDocument* document);

// The Reset button of an editor's first row, under the empty row name.
v::GUIButton* ZTAddResetRow(v::GUIView* panel);

// Three fields for x, y and z, left-aligned as the transform editors show them.
std::array<v::GUITextField*, 3> ZTAddVectorRow(v::GUIView* panel, const std::string& title);

// The pass-section panel lists whose collapsible sub-panels open and close with flags kept in the
// selected render pass, so that every pass reopens its sub-panels as they were left on it.
class ZTRenderPassPanelList : public v::GUIPanelList {
public:
    ~ZTRenderPassPanelList() override;

    // The same document again does nothing: the sub-views are not called, the sub-panels not redone.
    void SetDocument(ZTDocument* document);

    bool OnSelectedPassChanged(void* sender, v::VoidEventArg& arg);
    // A click on a header: the toggled sub-panel's state goes into its pass flag.
    bool OnPanelToggled(void* sender, v::VoidEventArg& arg);

    ZTDocument* GetDocument() const { return mDocument.Get(); }
    ZTRenderPass* GetPass() const { return mPass.Get(); }

protected:
    using PassFlag = bool ZTRenderPass::*;
    ZTRenderPassPanelList();
    // Appends a sub-panel with the pass-section header colours; takes the creation reference.
    void AddPassPanel(const std::string& title, v::GUIView* content, PassFlag flag);
    // Hands the document on to the sub-views, in their order.
    virtual void SetSubViewDocument(ZTDocument* document) = 0;
    // The panel indexes in the order they are brought in step with a newly selected pass.
    std::vector<size_t> mSyncOrder;

private:

    v::Link<ZTDocument> mDocument;
    v::Link<ZTRenderPass> mPass;
    std::vector<std::string> mTitles;
    std::vector<PassFlag> mFlags;
};
