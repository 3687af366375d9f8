#include "ui/options/ZTOptionsView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"

#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIAudioPreferences.h"
#include "v/gui/widgets/v_GUISection.h"

#include <map>
#include <string>

using namespace v::GUISizingMode;

namespace {

// The device page's captions for the Japanese interface; English keeps the page's own.
const std::map<std::string, std::string> kJapaneseAudioTexts = {
    {"driver", "ドライバ"},
    {"output", "出力"},
    {"output_channels", "出力チャンネル"},
    {"input", "入力"},
    {"input_channels", "入力チャネル"},
    {"sample_rate", "サンプルレート"},
    {"latency", "レイテンシ"},
    {"none", "<< なし >>"},
    {"test", "テスト"},
    {"buffer_size", "%s サンプル (%s ミリ秒)"},
};

} // namespace

ZTOptionsAudioView::ZTOptionsAudioView() : ZTOptionsPage("audio")
{
    if (ZTCurrentLanguage > ZTLanguage::ENGLISH)
        v::GUIAudioPreferences::Strings = kJapaneseAudioTexts;
    v::GUIAudioPreferences::Strings["no_device"] = ZTLocalize(ZTText::NO_AUDIO_DEVICE);
    v::GUIAudioPreferences::Strings["audio_off"] = ZTLocalize(ZTText::AUDIO_OFF);
    v::GUISection* section = ZTAddOptionsSection(this, "");
    section->mContent->GetLayout()->SetDefaultSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    // The application's audio object, so that what the page changes is saved with its settings; with
    // audio switched off there is none, and the page says so with every control inert.
    mAudioPreferences = new v::GUIAudioPreferences(ZTApplicationServices::Get().GetAudio(true));
    section->mContent->AddView(mAudioPreferences);
    mAudioPreferences->Release();
}
