// The preferences pages on their own: each control shows its setting, a change writes exactly its key,
// and a change made elsewhere moves the control without writing back. Controls are driven through the
// same events a person's input fires.
#include "app/ZTConfigDefaults.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsServices.h"
#include "ui/options/ZTOptionsView.h"

#include "v/core/math/v_Color.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/settings/v_Config.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIAudioPreferences.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIStepper.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class OptionsServices : public ZTOptionsServices {
public:
    v::Config* GetConfig() override { return &mConfig; }
    v::NotificationCenter* GetNotificationCenter() override { return &mCenter; }
    std::string GetLogPath() override { return "/tmp/logs"; }
    void CheckForUpdates(bool automatic) override { mCalls.push_back(automatic ? "check auto" : "check"); }
    void ShowAboutPage() override { mCalls.push_back("about"); }
    void CloseModal() override { mCalls.push_back("close"); }

    v::Config mConfig;
    v::NotificationCenter mCenter;
    std::vector<std::string> mCalls;
};

class KeyRecorder {
public:
    void OnConfig(v::ConfigNotification* notification) { mKeys.push_back(notification->mKey); }
    std::vector<std::string> mKeys;
};

class OptionsViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ZTSetConfigDefaults(mServices.mConfig);
        mServices.mConfig.AddNotificationCenter(&mServices.mCenter);
        mServices.mCenter.AddObserver(
            v::NotificationHandler<KeyRecorder, v::ConfigNotification>(&mRecorder, &KeyRecorder::OnConfig));
        ZTOptionsServices::Set(&mServices);
        mAudioTexts = v::GUIAudioPreferences::Strings;
    }
    void TearDown() override
    {
        // The Japanese pages replace the device page's shared captions.
        v::GUIAudioPreferences::Strings = mAudioTexts;
        ZTOptionsServices::Set(nullptr);
        ZTCurrentLanguage = ZTLanguage::ENGLISH;
    }

    // Delivers the posted settings notifications (to the pages too) and returns their keys.
    std::vector<std::string> Dispatch()
    {
        mServices.mCenter.Dispatch();
        std::vector<std::string> keys;
        keys.swap(mRecorder.mKeys);
        return keys;
    }
    static void Pick(v::GUIPopup* popup, int32_t index)
    {
        popup->GetMenu()->SetHighlightedIndex(index);
        popup->GetMenu()->mChooseEvent.Notify(popup->GetMenu(), v::VoidEventArg());
    }
    static void Toggle(v::GUICheckbox* box)
    {
        box->mChecked = !box->mChecked;
        box->mActionEvent.Notify(box, v::VoidEventArg());
    }
    template <class T>
    static void StepUp(v::GUIStepper<T>* stepper)
    {
        for (bool pressed : {true, false})
            stepper->OnButton(stepper->mButtonUp, pressed);
    }
    // The way the colour editor reports an edit to its swatch.
    static void Edit(v::GUIColorChooser* chooser, const v::ColorRGBA& color)
    {
        chooser->mDialog->SetColor(color);
        chooser->mDialog->mChangedEvent.Notify(chooser->mDialog.get(), v::VoidEventArg());
    }
    v::Config& Config() { return mServices.mConfig; }

    OptionsServices mServices;
    KeyRecorder mRecorder;
    std::map<std::string, std::string> mAudioTexts;
};

TEST_F(OptionsViewTest, TheDialogHoldsNamedPagesInTabOrderInTheCurrentLanguage)
{
    for (int32_t language : {ZTLanguage::ENGLISH, ZTLanguage::JAPANESE}) {
        ZTCurrentLanguage = language;
        auto* dialog = new ZTOptionsView();
        EXPECT_EQ(dialog->mTitleLabel->GetText(), ZTLocalize(ZTText::PREFERENCES));
        EXPECT_EQ(dialog->mOKButton->mLabel->GetText(), language ? "完了" : "Done");
        const char* names[] = {"general", "editor", "output", "shader", "midi", "audio"};
        const char* titles[2][6] = {{"General", "Editor", "Output", "Shader", "MIDI", "Audio"},
                                    {"一般", "エディター", "出力", "シェーダー", "MIDI", "オーディオ"}};
        for (int32_t i = 0; i < 6; ++i) {
            ASSERT_NE(dialog->GetPage(i), nullptr);
            EXPECT_EQ(dialog->GetPage(i)->mName, names[i]);
            EXPECT_EQ(dialog->mTabPanel->mTabBar->GetTabTitle(i), titles[language][i]);
        }
        EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 0);
        dialog->SelectPage("shader");
        EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 3);
        dialog->SelectPage("audio");
        EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 5);
        dialog->Release();
    }
    // Every page left the notification centre with the dialog: a later change reaches no dead page.
    Config().Set<bool>(kConfigGeneralDebug, true);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kConfigGeneralDebug});
}

TEST_F(OptionsViewTest, OneChangeWritesOneKeyAndOutsideChangesMoveTheControlOnly)
{
    auto* page = new ZTOptionsGeneralView();
    EXPECT_FALSE(page->mDebugCheckbox->mChecked);
    Toggle(page->mDebugCheckbox);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kConfigGeneralDebug});
    EXPECT_TRUE(Config().Get<bool>(kConfigGeneralDebug, false));

    // An equal value posts nothing.
    page->mDebugCheckbox->mActionEvent.Notify(page->mDebugCheckbox, v::VoidEventArg());
    EXPECT_TRUE(Dispatch().empty());

    // Changed elsewhere: the control follows and nothing is written back.
    Config().Set<bool>(kConfigGeneralDebug, false);
    Config().Set<int>(kConfigGeneralDisplayMode, 2);
    Config().Set<bool>(kConfigGeneralUpdateBeta, true);
    Config().Set<int>(kConfigEditorFontSize, 20); // not on this page
    EXPECT_EQ(Dispatch().size(), 4u);
    EXPECT_TRUE(Dispatch().empty());
    EXPECT_FALSE(page->mDebugCheckbox->mChecked);
    EXPECT_EQ(page->mLayoutPopup->GetSelectedIndex(), 2);
    EXPECT_EQ(page->mChannelPopup->GetSelectedTitle(), "Beta");
    Pick(page->mChannelPopup, 0);
    EXPECT_FALSE(Config().Get<bool>(kConfigGeneralUpdateBeta, true));
    page->Release();
}

TEST_F(OptionsViewTest, GeneralPageStoresLanguageScaleAndActsOnItsButtonAndLink)
{
    Config().Set<double>(kConfigGeneralUiScale, 9.0); // shown clamped, kept until the stepper is used
    Dispatch();
    auto* page = new ZTOptionsGeneralView();
    EXPECT_EQ(page->mLanguagePopup->GetSelectedTitle(), "English");
    Pick(page->mLanguagePopup, 1);
    EXPECT_EQ(page->mLanguagePopup->GetSelectedTitle(), "日本語");
    EXPECT_EQ(Config().Get<int>(kConfigGeneralLang, 0), 1);
    // Only the next start changes the interface language.
    EXPECT_EQ(ZTCurrentLanguage, ZTLanguage::ENGLISH);

    EXPECT_EQ(page->mScaleStepper->mValue, 5.0);
    EXPECT_EQ(Config().Get<double>(kConfigGeneralUiScale, 0.0), 9.0);
    Config().Set<double>(kConfigGeneralUiScale, 1.0);
    Dispatch();
    StepUp(page->mScaleStepper);
    EXPECT_EQ(page->mScaleStepper->mTextField->GetText(), "1.50");
    EXPECT_EQ(Config().Get<double>(kConfigGeneralUiScale, 0.0), 1.5);
    for (int i = 0; i < 10; ++i)
        StepUp(page->mScaleStepper);
    EXPECT_EQ(Config().Get<double>(kConfigGeneralUiScale, 0.0), 5.0);
    Dispatch();

    // Check now: a press alone does nothing; the release asks for one check the person wanted, then closes.
    bool pressed = true;
    page->mCheckNowButton->mActionEvent.Notify(page->mCheckNowButton, pressed);
    EXPECT_TRUE(mServices.mCalls.empty());
    pressed = false;
    page->mCheckNowButton->mActionEvent.Notify(page->mCheckNowButton, pressed);
    EXPECT_EQ(mServices.mCalls, (std::vector<std::string>{"check", "close"}));

    mServices.mCalls.clear();
    page->mPrivacyLink->mClickEvent.Notify(page->mPrivacyLink, v::VoidEventArg());
    EXPECT_EQ(mServices.mCalls, std::vector<std::string>{"about"});
    EXPECT_EQ(page->mLogsLink->GetURL(), "/tmp/logs");
    EXPECT_TRUE(Dispatch().empty());
    page->Release();
}

TEST_F(OptionsViewTest, EditorPageMapsItsControlsAsTheKeysExpect)
{
    Config().Set<int>(kConfigEditorFontSize, 7);
    Config().Set<int>(kConfigEditorTabSize, 0);
    Dispatch();
    auto* page = new ZTOptionsEditorView();
    EXPECT_EQ(page->mFontSizeStepper->mValue, 8);
    EXPECT_EQ(page->mTabSizeStepper->mValue, 1);
    EXPECT_TRUE(Dispatch().empty());
    EXPECT_EQ(Config().Get<int>(kConfigEditorFontSize, 0), 7);

    // The fit / fill popups map opposite ways, when built, when picked and when changed elsewhere.
    struct Row {
        v::GUIPopup* popup;
        const std::string& key;
        bool fillMeans;
    } rows[] = {
        {page->mTextBackgroundTypePopup, kConfigEditorTextBackgroundType, true},
        {page->mHighlightTypePopup, kConfigEditorLineHighlightType, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.popup->GetSelectedTitle(), row.fillMeans ? "Fit" : "Fill") << row.key; // both default false
        Pick(row.popup, 1 - row.popup->GetSelectedIndex());
        EXPECT_EQ(Config().Get<bool>(row.key, false), row.fillMeans == (row.popup->GetSelectedTitle() == "Fill"))
            << row.key;
        EXPECT_EQ(Dispatch(), std::vector<std::string>{row.key});
        Config().Set<bool>(row.key, row.fillMeans);
        Dispatch();
        EXPECT_EQ(row.popup->GetSelectedTitle(), "Fill") << row.key;
        EXPECT_EQ(row.popup->GetWidth(), 50.0f);
    }

    Edit(page->mTextShadowChooser, {1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(Config().Get<std::string>(kConfigEditorTextShadowColor, ""), "FF0000FF");
    EXPECT_FALSE(page->mBackgroundChooser->mDialog->mAlphaEditable);
    for (v::GUIColorChooser* chooser : {page->mTextShadowChooser, page->mTextBackgroundChooser, page->mHighlightChooser,
                                        page->mErrorLineChooser, page->mGutterChooser})
        EXPECT_TRUE(chooser->mDialog->mAlphaEditable);
    EXPECT_EQ(v::ColorToHexString(page->mBackgroundChooser->GetColor()), "545454FF");

    Config().Set<std::string>(kConfigEditorGutterColor, "11223344");
    Config().Set<int>(kConfigEditorScrollH, 2);
    Config().Set<int>(kConfigEditorPaddingRight, 12);
    Dispatch();
    EXPECT_EQ(v::ColorToHexString(page->mGutterChooser->GetColor()), "11223344");
    EXPECT_EQ(v::ColorToHexString(page->mGutterChooser->mDialog->mColor), "11223344");
    EXPECT_EQ(page->mScrollHPopup->GetSelectedTitle(), "Never");
    EXPECT_EQ(page->mPaddingSteppers[3]->mValue, 12);
    Toggle(page->mWordWrapCheckbox);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kConfigEditorWordWrap});
    page->Release();

    ZTCurrentLanguage = ZTLanguage::JAPANESE;
    page = new ZTOptionsEditorView();
    EXPECT_EQ(page->mHighlightTypePopup->GetWidth(), 75.0f);
    EXPECT_EQ(page->mHighlightTypePopup->GetSelectedTitle(), "フィル");
    page->Release();
}

TEST_F(OptionsViewTest, OutputPageStoresEachChoiceOnceAndShowsWhatItCannotSelectAsEmpty)
{
    auto* page = new ZTOptionsOutputView();
    EXPECT_EQ(page->mScalingPopup->GetSelectedTitle(), "Fill");
    Pick(page->mScalingPopup, 0);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kConfigOutputScaling});
    Pick(page->mScalingPopup, 1);
    Pick(page->mScalingPopup, 1);
    EXPECT_EQ(Dispatch(), std::vector<std::string>{kConfigOutputScaling});
    EXPECT_EQ(Config().Get<int>(kConfigOutputScaling, 0), 1);

    Pick(page->mFilterMinPopup, 0);
    EXPECT_EQ(Config().Get<std::string>(kConfigOutputFilterMin, ""), "NEAREST");
    Pick(page->mExtTypePopup, 2);
    EXPECT_EQ(Config().Get<int>(kConfigOutputExtType, 0), 2);
    Edit(page->mBackgroundChooser, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(Config().Get<std::string>(kConfigOutputBackground, ""), "0000FFFF");
    EXPECT_FALSE(page->mExtBackgroundChooser->mDialog->mAlphaEditable);
    Dispatch();

    Config().Set<int>(kConfigOutputAa, 1);
    Config().Set<int>(kConfigOutputExtScaling, 9);
    Config().Set<std::string>(kConfigOutputFilterMag, "CUBIC"); // no such item: the selection stays
    Dispatch();
    EXPECT_EQ(page->mAntiAliasingPopup->GetSelectedTitle(), "FXAA");
    EXPECT_EQ(page->mExtScalingPopup->GetSelectedIndex(), -1);
    EXPECT_EQ(page->mExtScalingPopup->GetLabel()->GetText(), "");
    EXPECT_EQ(page->mFilterMagPopup->GetSelectedTitle(), "LINEAR");
    EXPECT_TRUE(Dispatch().empty());
    page->Release();
}

TEST_F(OptionsViewTest, ShaderPageDescribesTheStoredModeWithinItsThreeModes)
{
    auto* page = new ZTOptionsShaderView();
    EXPECT_EQ(page->mDescriptionLabel->GetText(), "Changes trigger re-compilation immediately");
    Pick(page->mEvaluationPopup, 2);
    EXPECT_EQ(Config().Get<int>(kConfigShaderEval, 0), 2);
    Dispatch();
    EXPECT_EQ(page->mDescriptionLabel->GetText(), "Changes trigger re-compilation after 1 second");
    Pick(page->mEvaluationPopup, 0);
    Dispatch();
    EXPECT_EQ(page->mDescriptionLabel->GetText(), "Ctrl+R / F5 triggers re-compilation");

    // Outside the three modes: no selection and no text, nothing read past the list.
    Config().Set<int>(kConfigShaderEval, 7);
    Dispatch();
    EXPECT_EQ(page->mEvaluationPopup->GetSelectedIndex(), -1);
    EXPECT_EQ(page->mDescriptionLabel->GetText(), "");

    Toggle(page->mValidationCheckbox);
    EXPECT_TRUE(Config().Get<bool>(kConfigShaderValidatePre, false));
    Dispatch();
    // A number stored for the switch shows as well.
    Config().Set<int>(kConfigShaderValidatePre, 0);
    Dispatch();
    EXPECT_FALSE(page->mValidationCheckbox->mChecked);
    page->Release();

    ZTCurrentLanguage = ZTLanguage::JAPANESE;
    EXPECT_EQ(ZTOptionsShaderView::GetModeDescription(0), "Ctrl+R / F5 で実行");
    EXPECT_EQ(ZTOptionsShaderView::GetModeDescription(2), "1 秒後に実行");
}

TEST_F(OptionsViewTest, AudioPageGivesTheDevicePageItsCaptionsInTheInterfaceLanguage)
{
    const std::map<std::string, std::string> english = v::GUIAudioPreferences::Strings;
    ASSERT_EQ(english.at("none"), "<< none >>");
    auto* page = new ZTOptionsAudioView();
    EXPECT_EQ(page->mName, "audio");
    EXPECT_EQ(v::GUIAudioPreferences::Strings, english);
    ASSERT_NE(page->mAudioPreferences, nullptr);
    // Without the application's audio object the device page is empty.
    EXPECT_EQ(page->mAudioPreferences->mAudio, nullptr);
    page->Release();

    ZTCurrentLanguage = ZTLanguage::JAPANESE;
    v::GUIAudioPreferences::Strings["stray"] = "left from before";
    page = new ZTOptionsAudioView();
    const std::map<std::string, std::string> japanese = {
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
        {"no_device", "オーディオデバイスがありません"},
        {"audio_off", "オーディオはオフです"},
    };
    EXPECT_EQ(v::GUIAudioPreferences::Strings, japanese);
    // No audio object: the page says that audio is off.
    EXPECT_EQ(page->mAudioPreferences->mStatusLabel->GetText(), "オーディオはオフです");
    v::GUIView* driverRow = page->mAudioPreferences->GetChildren()[0];
    EXPECT_EQ(static_cast<v::GUILabel*>(driverRow->GetChildren()[0])->GetText(), "ドライバ:");
    EXPECT_EQ(page->mAudioPreferences->mOutputPopup->GetSelectedTitle(), "<< なし >>");
    EXPECT_EQ(v::GUIAudioPreferences::FormatBufferSize(512, 44100.0), "512 サンプル (11.6 ミリ秒)");
    page->Release();
}

} // namespace
