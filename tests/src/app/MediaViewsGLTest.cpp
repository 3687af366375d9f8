// A video through the application's views: a clip the test makes, opened in the video parameter's view,
// drawn by a pass-through fragment stage into the document's picture, also across back-end switches
// made in the document's properties.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "tests/v/video/VideoTestSupport.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/panel/ZTDocumentPropertiesView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/parameters/ZTParameterViewTexture.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMediaFragmentSlot = 4;
constexpr int kMediaWidth = 64;
constexpr int kMediaHeight = 32;

using MediaPixel = std::array<int, 3>;

// The stage texts that show the video's texture as it is, for the GL3 profile and the GL2 one that ES2 reads.
std::string PassThroughGL3(const std::string& sampler)
{
    return "#version 150\n"
           "in VertexData { vec4 v_position; vec3 v_normal; vec2 v_texcoord; } inData;\n"
           "out vec4 fragColor;\n"
           "uniform sampler2D " + sampler + ";\n"
           "void main() { fragColor = texture(" + sampler + ", inData.v_texcoord); }\n";
}

std::string PassThroughGL2(const std::string& sampler)
{
    return "#ifdef GL_ES\nprecision highp float;\n#endif\n"
           "varying vec2 v_texcoord;\n"
           "uniform sampler2D " + sampler + ";\n"
           "void main() { gl_FragColor = texture2D(" + sampler + ", v_texcoord); }\n";
}

// Clips of what files of the offered kinds commonly hold, each made by Debian's encoders in two colours of its
// own, so that a frame left from the clip before cannot pass for it.
struct CodecClip {
    const char* name;
    std::vector<std::string> encoder;
    MediaPixel left;
    MediaPixel right;
};
const CodecClip kCodecClips[] = {
    {"h264.mp4", {"openh264enc", "!", "h264parse", "!", "mp4mux"}, {200, 40, 60}, {40, 60, 200}},
    {"mpeg2.mpg", {"mpeg2enc", "format=3", "!", "mpegvideoparse", "!", "mpegpsmux"}, {40, 180, 60}, {220, 200, 40}},
    {"mjpeg.avi", {"jpegenc", "!", "avimux"}, {200, 60, 200}, {40, 200, 200}},
    // The kind is told by the content, not the name.
    {"vp8-webm.mp4", {"vp8enc", "!", "webmmux"}, {240, 130, 40}, {90, 40, 160}},
    {"mpeg4.avi", {"avenc_mpeg4", "!", "avimux"}, {120, 200, 80}, {200, 100, 120}},
    {"mpeg1.mpg", {"mpeg2enc", "format=0", "!", "mpegvideoparse", "!", "mpegpsmux"}, {60, 60, 180}, {180, 120, 60}},
    {"vp9.webm", {"vp9enc", "!", "webmmux"}, {150, 40, 120}, {100, 180, 150}},
};

std::string SolidColour(const MediaPixel& colour)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0xff%02x%02x%02x", colour[0], colour[1], colour[2]);
    return "foreground-color=" + std::string(text);
}

// A 32 x 16 clip of a few frames, the left half in one colour and the right half in another.
bool MakeTwoColourClip(const std::string& path, const std::vector<std::string>& encoder, const MediaPixel& left,
                       const MediaPixel& right)
{
    const std::string caps = "video/x-raw,format=I420,width=32,height=16,framerate=25/1";
    const std::string half = videotest::RawCaps(16, 16, 25);
    std::vector<std::string> args = {"compositor", "name=mix", "sink_1::xpos=16", "!", caps, "!"};
    args.insert(args.end(), encoder.begin(), encoder.end());
    args.insert(args.end(), {"!", "filesink", "location=" + path});
    for (const MediaPixel* colour : {&left, &right})
        args.insert(args.end(), {"videotestsrc", "pattern=solid-color", SolidColour(*colour), "num-buffers=3", "!",
                                 half, "!", "mix."});
    return videotest::Launch(args);
}

template <class View>
View* FindMediaView(v::GUIView* view)
{
    if (auto* found = dynamic_cast<View*>(view))
        return found;
    for (v::GUIView* child : view->GetChildren())
        if (View* found = FindMediaView<View>(child))
            return found;
    return nullptr;
}

class MediaShell : public zt_test::ShellAppFixture {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(SetUpShellSuite(true));
        ASSERT_TRUE(v::es2::CheckAndRegisterRenderDevice(true));
        sFolder = zt::test::MakeTempDir("media-shell");
        sMade = videotest::MakeBlackWhiteClip(sFolder + "/black-white.ogv", 32, 16, 3);
        sCodecClipsMade = std::all_of(std::begin(kCodecClips), std::end(kCodecClips), [](const CodecClip& clip) {
            return MakeTwoColourClip(sFolder + "/" + clip.name, clip.encoder, clip.left, clip.right);
        });
    }

    void SetUp() override
    {
        ASSERT_TRUE(sMade) << "gst-launch-1.0 made no clip";
        ASSERT_TRUE(mSession.Server().IsRunning()) << "Xvfb did not start";
        StartApp({.arguments = {"zentrope", "--general.renderer=GL3", "--general.audio.enable=false"}});
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
        // Main-loop turns without the main-loop centre.
        mSession.SetTurn([this] { Turns(1); });
        // A small picture keeps the read-backs short.
        mApp->GetCurrentDocument()->SetSize(kMediaWidth, kMediaHeight);
        Turns(1);
    }

    void TearDown() override { StopApp(); }

    ZTKontrolPanelView* KontrolPanel() const
    {
        auto* root = dynamic_cast<ZTRootView*>(mApp->GetRootView());
        return root ? dynamic_cast<ZTKontrolPanelView*>(root->mKontrolPanel) : nullptr;
    }

    // A new video parameter of the document, its path typed into its view's file field and committed
    // with Enter, as a person does.
    ZTParameterAVPlayer* OpenInVideoView(const std::string& path)
    {
        ZTDocument* document = mApp->GetCurrentDocument();
        std::unique_ptr<ZTParameter> owned = ZTParameter::CreateDefault(ZTParameter::CONSTANT_AVPLAYER, document);
        auto* video = dynamic_cast<ZTParameterAVPlayer*>(owned.get());
        if (!video)
            return nullptr;
        document->AddParameter(std::move(owned));
        Turns(1);
        return TypeIntoVideoView(path) ? video : nullptr;
    }

    bool TypeIntoVideoView(const std::string& path)
    {
        auto* view = FindMediaView<ZTParameterViewAVPlayer>(KontrolPanel());
        if (!view)
            return false;
        v::GUITextField* field = view->GetFileField();
        field->OnFocus();
        field->SelectAll();
        field->InsertText(path);
        v::Display::KeyEventData enter{257, v::Display::KEY_ACTION_DOWN, 0, 0.0};
        field->OnKey(enter);
        return true;
    }

    // The fragment stage shows the video: typed into its editor for GL3, stored for the GL2 profile.
    void PassThrough(ZTParameterAVPlayer* video)
    {
        const std::string sampler = video->GetUniform()->mName;
        ZTDocument* document = mApp->GetCurrentDocument();
        v::ShaderResource* resource =
            document->GetPasses()[0]->GetShaderStage(kMediaFragmentSlot)->GetShader()->mShaderResource;
        resource->SetSource(PassThroughGL2(sampler), "GL2");
        ZTEditorShaderStageView* editor = mApp->FindEditorStageView(document, 0, kMediaFragmentSlot);
        ASSERT_NE(editor, nullptr);
        editor->SetText(PassThroughGL3(sampler));
        Turns(1);
        ASSERT_EQ(resource->GetSource("GL3"), PassThroughGL3(sampler));
    }

    // The document's picture at a point (GL3 reads it back), rows from the bottom.
    MediaPixel At(int x, int y)
    {
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        v::Texture2D* master = mApp->GetCurrentDocument()->GetMasterTexture();
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
        const size_t at = 4 * static_cast<size_t>(y * kMediaWidth + x);
        if (!pixels || pixels->size() < at + 3)
            return {-1, -1, -1};
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels->begin());
        return {bytes[at], bytes[at + 1], bytes[at + 2]};
    }

    static bool Near(const MediaPixel& pixel, int value)
    {
        return std::all_of(pixel.begin(), pixel.end(), [&](int c) { return std::abs(c - value) <= 2; });
    }

    // Lossy codecs, chroma at half resolution and two conversions between RGB and YUV move a colour a little.
    static bool Near(const MediaPixel& pixel, const MediaPixel& colour)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(pixel[i] - colour[i]) > 12)
                return false;
        return true;
    }

    // A frame of the clip, expanded or not: a dark half and a light half.
    // A dark grey left half and a light grey right half: the clip, whatever its range, and not the document's
    // own coloured picture, which can be dark on the left and bright on the right in one channel.
    bool ShowsAFrame()
    {
        const auto grey = [](const MediaPixel& p) {
            return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 8;
        };
        const MediaPixel left = At(kMediaWidth / 4, kMediaHeight / 2);
        const MediaPixel right = At(3 * kMediaWidth / 4, kMediaHeight / 2);
        return grey(left) && grey(right) && left[0] < 64 && right[0] > 192;
    }

    // The clip's black half and white half, each read in its middle.
    testing::AssertionResult ShowsBlackAndWhite()
    {
        const MediaPixel black = At(kMediaWidth / 4, kMediaHeight / 2);
        const MediaPixel white = At(3 * kMediaWidth / 4, kMediaHeight / 2);
        if (Near(black, 0) && Near(white, 255))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "black half (" << black[0] << ", " << black[1] << ", " << black[2]
                                           << "), white half (" << white[0] << ", " << white[1] << ", " << white[2]
                                           << ")";
    }

    static inline std::string sFolder;
    static inline bool sMade = false;
    static inline bool sCodecClipsMade = false;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
};

TEST_F(MediaShell, LimitedRangeVideoShowsFullBlackAndWhiteThroughAPassThroughStage)
{
    ZTParameterAVPlayer* video = OpenInVideoView(sFolder + "/black-white.ogv");
    ASSERT_NE(video, nullptr);
    PassThrough(video);
    ASSERT_TRUE(mSession.WaitUntil("the first frame is drawn", [&] { return ShowsAFrame(); }));
    EXPECT_TRUE(ShowsBlackAndWhite());
}

TEST_F(MediaShell, APausedVideoShowsItsFrameOnEveryBackEndSwitchedTo)
{
    ZTParameterAVPlayer* video = OpenInVideoView(sFolder + "/black-white.ogv");
    ASSERT_NE(video, nullptr);
    PassThrough(video);
    ASSERT_TRUE(mSession.WaitUntil("the first frame is drawn", [&] { return ShowsAFrame(); }));
    auto* player = static_cast<v::AVPlayer_GST*>(video->GetPlayer()->GetImpl());
    ASSERT_EQ(player->GetRate(), 0.0f) << "a new file starts paused";

    // ES2 has no read-back of its own: the frame converted there, and back on GL3 the picture shows it.
    ZTDocumentPropertiesView* properties = KontrolPanel()->mDocumentProperties;
    for (const std::string key : {"ES2", "GL3"}) {
        SCOPED_TRACE(key);
        const auto it = std::find(properties->mRendererKeys.begin(), properties->mRendererKeys.end(), key);
        ASSERT_NE(it, properties->mRendererKeys.end());
        const uint32_t converted = player->GetUploadedCount();
        v::GUIMenu* menu = properties->mRendererPopup->GetMenu();
        menu->SetHighlightedIndex(static_cast<int32_t>(it - properties->mRendererKeys.begin()));
        menu->mChooseEvent.Notify(menu, v::VoidEventArg());
        ASSERT_EQ(mApp->GetRendererName(), key);
        Turns(2);
        EXPECT_GT(player->GetUploadedCount(), converted);
    }
    EXPECT_EQ(player->GetRate(), 0.0f);
    EXPECT_TRUE(ShowsBlackAndWhite());
}

TEST_F(MediaShell, EachCommonCodecDrawsItsColoursThroughAPass)
{
    ASSERT_TRUE(sCodecClipsMade) << "gst-launch-1.0 made no clip of every codec";
    ZTParameterAVPlayer* video = OpenInVideoView(sFolder + "/" + kCodecClips[0].name);
    ASSERT_NE(video, nullptr);
    PassThrough(video);
    for (const CodecClip& clip : kCodecClips) {
        SCOPED_TRACE(clip.name);
        ASSERT_TRUE(TypeIntoVideoView(sFolder + "/" + clip.name));
        MediaPixel left{}, right{};
        const testing::AssertionResult shown = mSession.WaitUntil("the clip's colours are drawn", [&] {
            left = At(kMediaWidth / 4, kMediaHeight / 2);
            right = At(3 * kMediaWidth / 4, kMediaHeight / 2);
            return Near(left, clip.left) && Near(right, clip.right);
        }, std::chrono::seconds(30));
        EXPECT_TRUE(shown) << "left (" << left[0] << ", " << left[1] << ", " << left[2] << "), right (" << right[0]
                           << ", " << right[1] << ", " << right[2] << ")";
        EXPECT_FALSE(video->GetPlayer()->GetImpl()->IsFailed());
    }
}

} // namespace
