/*
 * Ties the player to its GStreamer back end.
 */
#include "v/video/player/v_AVPlayer.h"

#include "v/video/native/v_AVPlayer_GST.h"

namespace v {

// mEvent is already constructed when the back end receives this.
AVPlayer::AVPlayer() : mImpl(std::make_unique<AVPlayer_GST>(this)) {}

AVPlayer::~AVPlayer() = default;

void AVPlayer::StartBackend()
{
    AVPlayer_GST::StartGStreamer();
}

} // namespace v
