#pragma once

#include "v/gui/dialogs/v_GUIDialogAbout.h"

#include <memory>
#include <string>

namespace v {
class GUIButton;
class GUITabPanel;
class GUITextArea;
class Texture2D;
} // namespace v
class ZTMarkedTextHighlighter;

// The about box: header with the product's name, version and maker, a build line with a button that
// copies the system information, and the pages Credits, License Agreement, Privacy Policy and
// Acknowledgements. Made once, while a render context is current (it uploads two images). Main thread only.
class ZTAboutView : public v::GUIDialogAbout {
public:
    static constexpr int32_t kTabCredits = 0;
    static constexpr int32_t kTabPrivacy = 2;

    ZTAboutView();
    ~ZTAboutView() override;

    void DrawContent(v::Graphics2D& g) override;
    bool OnButton(void* sender, bool& pressed);

    // Brightness of the header picture at a time on the process clock: 0.75 to 1, period pi seconds.
    static double PulseFactor(double elapsedMs);
    // The system information, and the usage-statistics device id on a line of its own when there is one.
    static std::string CopyText(const std::string& systemInfo, const std::string* deviceId);
    // The stored page texts, decompressed.
    static std::string CreditsText();
    static std::string LicenseHTML();
    static std::string PrivacyHTML();
    static std::string AcknowledgementsHTML();

    v::GUIButton* mCopyButton = nullptr;
    v::GUITabPanel* mTabPanel = nullptr;

private:
    std::unique_ptr<ZTMarkedTextHighlighter> mCreditColors;
    v::GUITextArea* mCreditsView = nullptr;
    std::unique_ptr<v::Texture2D> mHeaderTexture;
    std::unique_ptr<v::Texture2D> mIconTexture;
};
