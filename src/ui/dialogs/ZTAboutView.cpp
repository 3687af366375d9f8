/*
 * Fills the about dialog with a header picture, the application's name, version and build line,
 * and four tabs of text. Pictures and pages are embedded in the program: the pictures are decoded
 * into texture resources kept by id, and the HTML pages are inflated. While drawing, the header
 * picture pulses in brightness, and the copy button puts system information on the clipboard. The
 * view owns the textures and the credits highlighter, which its child widgets use through plain
 * pointers.
 */
#include "ui/dialogs/ZTAboutView.h"

#include "app/ZTLocalization.h"
#include "app/ZTWebAddresses.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/editor/ZTMarkedTextHighlighter.h"

#include "about_acknowledgements.h"
#include "about_header.h"
#include "about_icon.h"
#include "about_license.h"
#include "about_privacy.h"

#include "v/app/application/v_App.h"
#include "v/app/platform/v_Platform.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/textures/v_TextureFormat.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <Poco/Format.h>
#include <Poco/String.h>

#include <cmath>
#include <unordered_set>

namespace {

using namespace v::GUISizingMode;

const v::ColorRGBA kAboutWhite{1.0f, 1.0f, 1.0f, 1.0f};
const v::ColorRGBA kAboutHalfWhite{1.0f, 1.0f, 1.0f, 0.5f};
const v::ColorRGBA kAboutTransparent{0.0f, 0.0f, 0.0f, 0.0f};
constexpr const char* kAboutCopySymbol = "\xee\xa4\xac";  // U+E92C
constexpr const char* kCopyrightLine = "Copyright \xc2\xa9 2026 The Zentrope developers.";
constexpr const char* kCopyrightClosing = "All rights reserved.";

// A mark is an escape character, the letter c with an optional colour, and another escape
// character. The literals are split after \x1b because c and f are hex digits, and a joined
// literal would read them as part of the escape.
#define ZT_GREY "\x1b" "cffffff77" "\x1b"
#define ZT_RESET "\x1b" "c" "\x1b"
#define ZT_SEP " " ZT_GREY "\xe2\x80\xa2" ZT_RESET " "

// The two heading lines, from bullet to bullet, are repeated in the constructor as the lines to
// grey, so a change of wording has to be made in both places.
const char* const kCredits =
    "Design and building" ZT_SEP "The Zentrope developers\n"
    "Support and testing" ZT_SEP "The Zentrope community\n"
    "Logo design" ZT_SEP "The Zentrope developers\n"
    "\n"
    ZT_GREY "\xe2\x80\xa2 Additional content \xe2\x80\xa2" ZT_RESET "\n"
    "Example projects" ZT_SEP "Shader documents" ZT_SEP "Interface texts" ZT_SEP "Application icon\n"
    "\n"
    ZT_GREY "\xe2\x80\xa2 Thank you \xe2\x80\xa2" ZT_RESET "\n"
    "Debian" ZT_SEP "The Khronos Group" ZT_SEP "Mesa" ZT_SEP "GLFW" ZT_SEP "POCO" ZT_SEP "JUCE" ZT_SEP
    "FreeType" ZT_SEP "zlib" ZT_SEP "glslang" ZT_SEP "SPIRV-Cross" ZT_SEP "Open Asset Import Library" ZT_SEP
    "stb" ZT_SEP "GStreamer" ZT_SEP "ALSA" ZT_SEP "JACK" ZT_SEP "libcurl" ZT_SEP "Ogg Vorbis" ZT_SEP "FLAC" ZT_SEP
    "GLM" ZT_SEP "DejaVu Fonts" ZT_SEP "Noto Fonts" ZT_SEP "Symbola" ZT_SEP "Font Awesome" ZT_SEP "fontTools" ZT_SEP
    "Xvfb" ZT_SEP "CMake" ZT_SEP "Ninja" ZT_SEP "GoogleTest" ZT_SEP "Every tester" ZT_SEP "Every shader writer\n";

#undef ZT_SEP
#undef ZT_RESET
#undef ZT_GREY

std::string Inflated(const unsigned char* data, size_t size)
{
    return v::InflateData(data, size);
}

// Decodes a stored PNG into a texture resource under id; an existing id keeps its resource.
std::unique_ptr<v::Texture2D> MakeAboutTexture(const std::string& id, const unsigned char* png, size_t size,
                                               int32_t wantedChannels)
{
    const v::DecodedImage image = v::DecodeImageMemory(png, size, wantedChannels);
    // A picture that cannot be decoded gives a null texture, and the constructor then passes null
    // to the image widget.
    if (!image.mPixels)
        return nullptr;
    // A request of 0 keeps the picture's own channel count. The header asks for 4 and gets 4; the
    // icon asks for 0, so a three-channel picture would stay at 3.
    const int used = wantedChannels > 0 ? wantedChannels : image.mComponents;
    v::Resources& resources = v::Resources::GetInstance();
    // Opening the dialog a second time finds the id and reuses the stored pixels instead of
    // uploading them again.
    if (!resources.HasResource(id)) {
        resources.CreateTextureResource(id, v::TextureFormat::RGBA8, image.mWidth, image.mHeight, used, 0, true, 0);
        if (v::TextureResource* resource = resources.GetTextureResource(id))
            resource->SetData(image.mPixels.get(), image.mSize, false);
    }
    return std::unique_ptr<v::Texture2D>(resources.GetTexture2D(id));
}

v::GUILabel* MakeAboutLabel(v::GUIView* parent, const std::string& text, float height, int32_t fontSize,
                            const v::ColorRGBA& color)
{
    auto* label = new v::GUILabel(text);
    label->SetHeight(height);
    label->SetFontSize(fontSize);
    label->mBackgroundColor = kAboutTransparent;
    label->mForegroundColor = color;
    parent->AddView(label);
    // The parent holds the label from here on, so the returned pointer stays usable for further
    // settings, such as the margins some callers add.
    label->Release();
    return label;
}

// The page comes back with its creation reference, which the caller releases once a tab holds the
// page.
v::GUITextAreaHTML* MakeHTMLPage(const std::string& html, bool preformatted)
{
    auto* page = new v::GUITextAreaHTML();
    page->mBackgroundColor = kAboutTransparent;
    page->SetFontSize(11);
    page->SetPadding({0.0f, 5.0f, 10.0f, 10.0f});
    page->mPreformatted = preformatted;
    page->SetText(html);
    return page;
}

// Puts a space between neighbouring bytes, so "abc" becomes "a b c" and an empty text stays empty.
// It goes byte by byte, so the text must be plain ASCII; a longer UTF-8 character would be torn
// apart.
std::string SpacedOut(const std::string& text)
{
    std::string spaced;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            spaced += ' ';
        spaced += text[i];
    }
    return spaced;
}

} // namespace

ZTAboutView::ZTAboutView()
{
    mHeaderTexture = MakeAboutTexture("about_header", v::embedded::about_header(), v::embedded::about_header_size(), 4);
    mIconTexture = MakeAboutTexture("about_icon", v::embedded::about_icon(), v::embedded::about_icon_size(), 0);

    // These named views must exist before this body runs, because each one found is used straight
    // away.
    GUIView* root = FindChild("root");
    GUIView* header = root->FindChild("header");
    GUIView* headerContent = header->FindChild("headerContent");
    GUIView* left = headerContent->FindChild("headerContentLeft");
    GUIView* right = headerContent->FindChild("headerContentRight");

    auto* picture = new v::GUIImage();
    // DrawContent finds the picture by this name to change its brightness.
    picture->mName = "image";
    picture->SetTexture(mHeaderTexture.get());
    picture->mFitMode = v::GUIImage::FIT_FILL;
    picture->SetFlag(FLAG_CLIP, true);
    // Placed first among the children so that the header's text lies over the picture.
    header->AddViewFirst(picture);
    picture->Release();

    auto* nameRow = new v::GUIView();
    auto* nameLayout = new v::GUILayoutHorizontal();
    nameLayout->SetSpacing({5.0f, 0.0f});
    nameLayout->SetDefaultSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    nameLayout->SetDefaultAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
    nameRow->SetLayout(nameLayout);
    nameRow->SetHeight(33.0f);
    left->AddView(nameRow);
    nameRow->Release();

    auto* icon = new v::GUIImage();
    icon->SetTexture(mIconTexture.get());
    icon->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    icon->SetSize(25.0f, 25.0f);
    icon->SetMargins({1.0f, 0.0f, 0.0f, 0.0f});
    icon->mFitMode = v::GUIImage::FIT_STRETCH;
    icon->mFlipFlags = v::GUIImage::FLIP_VERTICAL;
    nameRow->AddView(icon);
    icon->Release();

    std::string appName;
    v::App* app = v::App::GetInstance();
    if (app) {
        try {
            // If reading the property throws, the name stays empty and the dialog still opens.
            appName = v::App::GetProperty<std::string>(app->GetProperties(), "appName", std::string());
        } catch (const Poco::Exception&) {
        }
    }
    v::GUILabel* name = MakeAboutLabel(nameRow, appName, 33.0f, 27, kAboutWhite);
    name->SetPadding(0.0f, 0.0f, 0.0f, 0.0f);

    MakeAboutLabel(left, app ? app->GetVersionString() : std::string(), 20.0f, 14, kAboutWhite);
    MakeAboutLabel(left, kCopyrightLine, 15.0f, 11, kAboutHalfWhite)->SetMargins({5.0f, 0.0f, 0.0f, 0.0f});
    MakeAboutLabel(left, kCopyrightClosing, 15.0f, 11, kAboutHalfWhite);

    auto* link = new v::GUIHyperlink();
    std::string home = ZTHomeURL;
    const size_t scheme = home.find("://");
    link->SetText(SpacedOut(scheme == std::string::npos ? home : home.substr(scheme + 3)));
    link->SetURL(ZTHomeURL);
    link->SetSizing({FIXED, DEFAULT, 1.0f, 1.0f});
    link->SetFitWidth(true);
    link->SetHeight(23.0f);
    link->SetFontSize(13);
    link->mBackgroundColor = kAboutTransparent;
    left->AddView(link);
    link->Release();

    auto* rightLayout = new v::GUILayoutStack();
    rightLayout->SetDefaultSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    right->SetLayout(rightLayout);
    auto* column = new v::GUIView();
    auto* columnLayout = new v::GUILayoutVertical();
    columnLayout->SetDefaultAlignment({v::GUIAlign::END, v::GUIAlign::END});
    columnLayout->SetDefaultSizing({STRETCH, FIXED, 1.0f, 1.0f});
    column->SetLayout(columnLayout);
    right->AddView(column);
    column->Release();
    auto* buildRow = new v::GUIView();
    buildRow->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* buildLayout = new v::GUILayoutHorizontal();
    buildLayout->SetDefaultAlignment({v::GUIAlign::END, v::GUIAlign::CENTER});
    buildLayout->SetDefaultSizing({STRETCH, FIXED, 1.0f, 1.0f});
    buildRow->SetLayout(buildLayout);
    column->AddView(buildRow);
    buildRow->Release();

    // The date and time are those at which this source file was compiled, which need not match the
    // rest of the program.
    const std::string stamp = std::string(__DATE__) + " " + __TIME__;
    v::GUILabel* build = MakeAboutLabel(
        buildRow, Poco::format("%s  %?d-bit  %s", stamp, v::Platform::GetArchitectureBits(), std::string("Release")),
        17.0f, 11, kAboutHalfWhite);
    build->SetTextAlignment({v::GUIAlign::END, v::GUIAlign::CENTER});

    mCopyButton = new v::GUIButton();
    mCopyButton->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    mCopyButton->SetSize(17.0f, 17.0f);
    mCopyButton->SetFlag(FLAG_SHADE, false);
    mCopyButton->SetFlag(FLAG_ROUNDED, true);
    mCopyButton->SetBackgroundColorOff(kAboutTransparent);
    mCopyButton->SetForegroundColorOff(kAboutHalfWhite);
    mCopyButton->mLabel->SetFontSize(11);
    mCopyButton->mLabel->SetText(kAboutCopySymbol);
    // Without an icon font the label keeps the font it has.
    if (const int32_t iconFont = ZTEditorServices::Get().GetIconFont(); iconFont > 0)
        mCopyButton->mLabel->SetFont(iconFont);
    mCopyButton->mActionEvent.AddHandler(v::EventHandler<ZTAboutView, bool>(this, &ZTAboutView::OnButton));
    buildRow->AddView(mCopyButton);
    mCopyButton->Release();

    mTabPanel = new v::GUITabPanel();
    root->FindChild("content")->AddView(mTabPanel);
    mTabPanel->Release();
    // The four tabs share the full width instead of fitting their titles.
    if (GUIView* strip = mTabPanel->mTabBar->mStrip) {
        strip->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
        if (v::GUILayout* stripLayout = strip->GetLayout())
            stripLayout->SetDefaultSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    }

    auto* credits = new v::GUITextArea();
    credits->mEditable = false;
    credits->mBackgroundColor = kAboutTransparent;
    credits->SetFontSize(12);
    credits->SetPadding({10.0f, 10.0f, 10.0f, 10.0f});
    // Shown plain and greyed by its own highlighter: text areas drop markup they are given.
    mCreditColors = std::make_unique<ZTMarkedTextHighlighter>(
        std::unordered_set<std::string>{"\xe2\x80\xa2 Additional content \xe2\x80\xa2", "\xe2\x80\xa2 Thank you \xe2\x80\xa2"},
        "\xe2\x80\xa2");
    // A plain pointer: mCreditColors keeps ownership, and the destructor clears the pointer again.
    credits->mHighlighter = mCreditColors.get();
    std::string plainCredits = CreditsText();
    // Takes out the colour marks. What remains of the two heading lines must equal the strings
    // given to the highlighter above, or they would not be greyed.
    Poco::replaceInPlace(plainCredits, ZTMarkedTextHighlighter::kGrey, std::string());
    Poco::replaceInPlace(plainCredits, ZTMarkedTextHighlighter::kReset, std::string());
    credits->SetText(plainCredits);
    mCreditsView = credits;
    mTabPanel->AddTab(ZTLocalize(ZTText::CREDITS), credits);
    credits->Release();

    // Tabs are numbered in the order they are added, credits first and then these pages from top
    // to bottom. The tab constants, such as kTabCredits below, have to agree with that order.
    const std::pair<ZTText::Row, v::GUITextAreaHTML*> pages[] = {
        {ZTText::LICENSE_AGREEMENT, MakeHTMLPage(LicenseHTML(), false)},
        {ZTText::PRIVACY_POLICY, MakeHTMLPage(PrivacyHTML(), false)},
        {ZTText::ACKNOWLEDGEMENTS, MakeHTMLPage(AcknowledgementsHTML(), true)},
    };
    for (const auto& [title, page] : pages) {
        mTabPanel->AddTab(ZTLocalize(title), page);
        page->Release();
    }
    mTabPanel->SetSelectedTab(kTabCredits);
}

// The text area is reference counted and may live longer than this view, while the highlighter is
// destroyed right after this body. Clearing the pointer keeps the text area from using a dead
// highlighter.
ZTAboutView::~ZTAboutView()
{
    if (mCreditsView)
        mCreditsView->mHighlighter = nullptr;
}

// Moves between 0.75 and 1: at 0 ms the sine is 0 and the factor 0.75, at about 1571 ms it reaches
// 1, and at about 3142 ms it is back at 0.75. The absolute value makes both halves of the sine
// wave look alike.
double ZTAboutView::PulseFactor(double elapsedMs)
{
    return std::fabs(std::sin(elapsedMs * static_cast<double>(0.001f))) * 0.25 + 0.75;
}

void ZTAboutView::DrawContent(v::Graphics2D& g)
{
    const float f = static_cast<float>(PulseFactor(v::GetElapsedMilliseconds()));
    // The colour is set before the base class draws, so it counts for this frame. If one of the
    // views is missing, the pulse is simply left out.
    if (GUIView* root = FindChild("root"))
        if (GUIView* header = root->FindChild("header"))
            if (GUIView* image = header->FindChild("image"))
                image->mForegroundColor = {f, f, f, 1.0f};
    v::GUIDialogAbout::DrawContent(g);
}

// Null means there is no id and gives the system information alone. An empty id is something else:
// it still adds the line break.
std::string ZTAboutView::CopyText(const std::string& systemInfo, const std::string* deviceId)
{
    return deviceId ? systemInfo + "\n" + *deviceId : systemInfo;
}

bool ZTAboutView::OnButton(void* sender, bool& pressed)
{
    // Reacts to the release only, and only for the copy button.
    if (pressed || sender != mCopyButton)
        return true;
    v::App* app = v::App::GetInstance();
    if (!app)
        return true;
    std::string deviceId;
    const auto& properties = app->GetProperties();
    // Presence is tested separately because GetProperty is given an empty default, which could not
    // be told from a stored empty id.
    const bool hasId = properties.find("countlyDeviceID") != properties.end();
    if (hasId) {
        try {
            deviceId = v::App::GetProperty<std::string>(properties, "countlyDeviceID", std::string());
        } catch (const Poco::Exception&) {
            // The id still counts as present after a failed read, so the copied text ends with an
            // empty last line.
            deviceId.clear();
        }
    }
    v::Platform::SetClipboardText(CopyText(app->GetSystemInfo(), hasId ? &deviceId : nullptr));
    return true;
}

// The text still contains the colour marks; the constructor strips them before display.
std::string ZTAboutView::CreditsText()
{
    return kCredits;
}

// Inflates the stored page anew on each call, as the two methods below do, so callers that need
// the text repeatedly should keep it.
std::string ZTAboutView::LicenseHTML()
{
    return Inflated(v::embedded::about_license(), v::embedded::about_license_size());
}

std::string ZTAboutView::PrivacyHTML()
{
    return Inflated(v::embedded::about_privacy(), v::embedded::about_privacy_size());
}

std::string ZTAboutView::AcknowledgementsHTML()
{
    return Inflated(v::embedded::about_acknowledgements(), v::embedded::about_acknowledgements_size());
}
