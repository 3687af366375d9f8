#pragma once

#include <string>
#include <string_view>

namespace v {

// The container of a file of the video formats the player offers, told by the bytes at its start, as the
// player tells it ("Matroska", "MP4", "AVI", "MPEG", "Ogg"); empty for anything else. An Ogg file counts only
// when one of its streams is Theora, and an MP4 file only when it is not named a sound: most of those hold
// sound alone.
std::string RecogniseVideoContainer(std::string_view head);

// The same for a file, read only when it is a regular file and without waiting on a pipe or a device.
std::string RecogniseVideoFile(const std::string& path);

// True for an Ogg file of more than one part, one after the other: its last page belongs to none of the
// streams its first pages begin. Reads the first and the last 64 KiB only.
bool IsChainedOggFile(const std::string& path);

} // namespace v
