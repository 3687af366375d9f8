#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <string>
#include <utility>

namespace v {
class GUIButton;
}
class ZTDocument;
class ZTEditorPassView;
class ZTPass;

// The code editor of one document: tab i holds the editor of pass i, made when the tab is first shown
// (or at once for a pass added later). A check box on each tab switches
// its pass; the "+" button after the last tab adds a pass through the add-pass menu.
class ZTEditorDocumentView : public v::GUITabPanel {
public:
    explicit ZTEditorDocumentView(ZTDocument* document);
    ~ZTEditorDocumentView() override;

    void AddPassTab(ZTPass* pass, bool withEditor = true);
    ZTDocument* GetDocument() const { return mDocument.Get(); }
    // Null while the pass's tab has not been shown yet.
    ZTEditorPassView* GetPassView(size_t index) const;
    // The pass's editor, made now when its tab has not been shown yet.
    ZTEditorPassView* MakePassView(size_t index);

    bool OnPassAdded(void* sender, ZTPass*& pass);
    bool OnPassRemoved(void* sender, ZTPass*& pass);
    bool OnPassesSwapped(void* sender, std::pair<unsigned long, unsigned long>& indices);
    bool OnPassSelected(void* sender, v::VoidEventArg& arg);
    bool OnPassEnabled(void* sender, v::VoidEventArg& arg);
    bool OnPassLabel(void* sender, v::VoidEventArg& arg);
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);
    bool OnAddButton(void* sender, bool& pressed);
    // The name of the item chosen in the add-pass menu.
    void OnAddMenu(const std::string& item);
    void OnConfigNotification(v::ConfigNotification* notification);

private:
    void BindPass(ZTPass* pass);
    void UnbindPass(ZTPass* pass);
    void SelectPassTab(size_t index);
    ZTPass* PassOfTab(size_t index) const;
    // The index of the pass in the document, or -1.
    int64_t IndexOfPass(const void* pass) const;

    v::Link<ZTDocument> mDocument;
    // Held by the tab bar's button row.
    v::GUIButton* mAddButton = nullptr;
};
