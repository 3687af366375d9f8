#include "tests/src/document/DocumentTestSupport.h"

#include "app/ZTApplicationServices.h"
#include "document/ZTShaderStage.h"
#include "mapping/ZTMapping.h"
#include "parameters/ZTParameter.h"

#include "v/gpu/shaders/v_Shader.h"

namespace {

// The application's current document and its changed event, as the mapping manager sees them.
class Services : public ZTApplicationServices {
public:
    ZTDocument* GetCurrentDocument() const override { return mCurrent; }
    v::Event<v::VoidEventArg>* GetCurrentDocumentChangedEvent() override { return &mChanged; }
    void Switch(ZTDocument* document)
    {
        mCurrent = document;
        mChanged.Notify(this, v::VoidEventArg());
    }
    ZTDocument* mCurrent = nullptr;
    v::Event<v::VoidEventArg> mChanged;
};

std::unique_ptr<ZTParameter> Float(const std::string& name)
{
    return std::make_unique<ZTParameter>(name, name, 0, v::ShaderParameter::FLOAT1);
}

class MappingEventHelperTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ZTApplicationServices::Set(&mServices);
    }
    void TearDown() override
    {
        ZTApplicationServices::Set(nullptr);
        DocumentTest::TearDown();
    }
    Services mServices;
};

struct Counter {
    bool On(void*, v::VoidEventArg&)
    {
        ++mCount;
        return false;
    }
    int mCount = 0;
};

TEST_F(MappingEventHelperTest, ChangesOfOneTurnReachTheManagerOnlyAfterTheDrain)
{
    ZTDocument document;
    auto mapping = std::make_unique<ZTMapping>();
    Counter targets, midi;
    mapping->GetEventHelper().mTargetsChangedEvent.AddHandler(
        v::EventHandler<Counter, v::VoidEventArg>(&targets, &Counter::On));
    mapping->mMIDIMappingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&midi, &Counter::On));

    // Nothing is watched before the first switch.
    document.AddParameter(Float("early"));
    DrainEvents();
    EXPECT_EQ(targets.mCount, 0);

    // Without passes the document is watched through its own events.
    mServices.Switch(&document);
    document.AddParameter(Float("a"));
    EXPECT_EQ(targets.mCount, 0);
    DrainEvents();
    EXPECT_EQ(targets.mCount, 2);
    EXPECT_EQ(midi.mCount, 2);

    targets.mCount = 0;
    document.AddRenderPass();
    ZTPass* pass = document.GetPasses()[0];
    pass->AddParameter(Float("b"));
    pass->GetShaderStage(4)->AddParameter(Float("c"));
    pass->SetLabel("Renamed");
    EXPECT_EQ(targets.mCount, 0);
    DrainEvents();
    EXPECT_EQ(targets.mCount, 4);

    // A manager that goes first leaves nothing behind on the document.
    mapping.reset();
    document.AddRenderPass();
    pass->SetLabel("Again");
    DrainEvents();
    mServices.Switch(nullptr);
}

TEST_F(MappingEventHelperTest, AfterASwitchOnlyTheNewDocumentCountsAndGoneObjectsAreNeverTouched)
{
    auto old = std::make_unique<ZTDocument>();
    old->AddRenderPass();
    old->AddRenderPass();
    ZTDocument current;
    current.AddRenderPass();
    ZTMapping mapping;
    Counter targets;
    mapping.GetEventHelper().mTargetsChangedEvent.AddHandler(
        v::EventHandler<Counter, v::VoidEventArg>(&targets, &Counter::On));

    mServices.Switch(old.get());
    // A pass removed from the watched document is not deleted before the drain and may still change.
    ZTPass* removed = old->GetPasses()[1];
    old->RemovePass(1);
    removed->SetLabel("Pending");
    mServices.Switch(&current);
    DrainEvents();
    EXPECT_EQ(targets.mCount, 3); // two switches and the removal
    targets.mCount = 0;

    old->GetPasses()[0]->SetLabel("Old");
    old->GetPasses()[0]->GetShaderStage(4)->AddParameter(Float("x"));
    old->AddParameter(Float("y"));
    old->SwapPasses(0, 0);
    DrainEvents();
    EXPECT_EQ(targets.mCount, 0);

    current.GetPasses()[0]->SetLabel("New");
    current.AddRenderPass();
    current.SwapPasses(0, 1);
    DrainEvents();
    EXPECT_GE(targets.mCount, 3);
    EXPECT_EQ(mapping.GetEventHelper().GetDocument(), &current);

    // The old document goes while the helper lives; the helper then leaves the current one.
    old.reset();
    mServices.Switch(&current);
    ZTPass* leaving = current.GetPasses()[1];
    current.RemovePass(1);
    mServices.Switch(nullptr);
    leaving->SetLabel("Leaving");
    DrainEvents();
}

} // namespace
