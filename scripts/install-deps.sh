#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need. Idempotent:
# the package lists are refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config python3 lld
  # tests
  libgtest-dev libgmock-dev googletest libbenchmark-dev libxml2-utils xvfb xauth xdotool mesa-utils libgl1-mesa-dri libegl-mesa0
  # an independent OSC sender for the network tests
  liblo-tools
  # the settings test reads app.cfg with Java's properties reader
  default-jre-headless
  # audio tests: a dummy JACK server with a metronome, and sox to make audio files
  jackd2 sox libsox-fmt-mp3
  # the loader's fuzz target: clang and libFuzzer's runtime
  clang-14 libclang-rt-14-dev
  # framework
  libpoco-dev zlib1g-dev libutfcpp-dev libglm-dev libstb-dev libfreetype-dev liboscpack-dev
  # picture decoders: PNG, JPEG and GIF through the libraries made for them
  libpng-dev libjpeg62-turbo-dev libgif-dev
  # zero-configuration: avahi's headers for types and constants; the client library is opened at run time
  libavahi-client-dev libavahi-client3
  # embedded fonts, and fontTools to build the icon and test fonts
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-symbola fonts-fork-awesome python3-fonttools
  # windows and GL
  libglfw3-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev khronos-api
  # shader pipeline and models
  glslang-dev glslang-tools libspirv-cross-c-shared-dev spirv-cross libassimp-dev
  # JUCE and its audio libraries
  juce-modules-source libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev
  # MP3 through the decoder made for it
  libmpg123-dev
  # video: decoding, and gst-launch-1.0 for the clips the tests make. Base and good hold the Ogg, AVI,
  # MP4/MOV and Matroska demuxers and the Theora, MJPEG and VP8/VP9 decoders; libav the H.264, MPEG-4 part 2
  # and MPEG-1/2 decoders; bad the MPEG program stream demuxer, those formats' parsers, and the H.264 and
  # MPEG-1/2 encoders and program stream muxer that the tests make clips with
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-tools
  # desktop programs run by the platform layer: dialogs, the opener of URLs and files, the user's folders
  zenity xdg-utils xdg-user-dirs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow realtime scheduling; the tests need none.
echo "jackd2 jackd/tweak-rt-limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
