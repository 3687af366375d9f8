#include "parameters/ZTParameterAVPlayer.h"

ZTParameterAVPlayer::ZTParameterAVPlayer(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
{
    mType = CONSTANT_AVPLAYER;
    mPlayer = std::make_unique<v::AVPlayer>();
}

ZTParameterAVPlayer::~ZTParameterAVPlayer() = default;

// The uniform is dirty from construction until the first drawn frame, so a change is told by the binding
// itself rather than by the flag.
void ZTParameterAVPlayer::BindFrame(v::Texture* texture)
{
    if (texture == GetTexture())
        return;
    mUniforms[0]->SetTexture(texture);
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterAVPlayer::SetPath(const std::string& path)
{
    BindFrame(nullptr);
    mPlayer->GetImpl()->SetPath(path);
}

const std::string& ZTParameterAVPlayer::GetPath() const
{
    return mPlayer->GetImpl()->GetPath();
}

void ZTParameterAVPlayer::Update()
{
    v::AVPlayerImpl* impl = mPlayer->GetImpl();
    impl->Update();
    BindFrame(impl->GetTexture());
    // Every frame, so the sampler settings reach a texture the player replaced or reconfigured.
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}
