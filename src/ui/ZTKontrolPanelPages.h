#pragma once

#include "v/core/events/v_Event.h"

#include <functional>
#include <vector>

namespace v {
class GUIPanelList;
class GUIView;
} // namespace v
class ZTDocument;
class ZTParameter;

// The control panel's pages that are defined elsewhere: each page registers how it is made and how it
// is bound to a document. A page without a maker is an empty stand-in.
struct ZTKontrolPage {
    // Returns a view carrying its creation reference.
    std::function<v::GUIView*()> mMake;
    // Null unbinds.
    std::function<void(v::GUIView* page, ZTDocument* document)> mSetDocument;
};

// The list of one scope's parameters, one sub-panel per parameter.
struct ZTKontrolParameterPage {
    std::function<v::GUIPanelList*()> mMake;
    std::function<void(v::GUIPanelList* panel, const std::vector<ZTParameter*>& parameters)> mSetParameters;
    // The event the panel fires with the index of a parameter to remove; null without one.
    std::function<v::Event<unsigned long>*(v::GUIPanelList* panel)> mRemoveRequestEvent;
};

struct ZTKontrolPanelPages {
    ZTKontrolPage mDocumentProperties;
    ZTKontrolPage mAudioPlayer;
    ZTKontrolPage mPasses;
    ZTKontrolPage mPassProperties;
    ZTKontrolPage mRenderState;
    ZTKontrolPage mTransform;
    ZTKontrolPage mRenderTarget;
    ZTKontrolPage mShaderStages;
    ZTKontrolPage mStageProperties;
    ZTKontrolParameterPage mParameters;

    // The pages the program registers at start-up, shared by every control panel.
    static ZTKontrolPanelPages& Get();
};
