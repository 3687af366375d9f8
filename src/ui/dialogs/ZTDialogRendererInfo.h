#pragma once

#include "v/gui/dialogs/v_GUIDialog.h"

#include <Poco/Logger.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace v {
class ConfigNotification;
class GUIButton;
class GUITextArea;
} // namespace v

// Lists what the active render device reports about itself, one key per paragraph, and copies the
// list as plain text. Follows every switch of back end while it exists. Main thread only.
class ZTMarkedTextHighlighter;

class ZTDialogRendererInfo : public v::GUIDialog {
public:
    ZTDialogRendererInfo();
    ~ZTDialogRendererInfo() override;

    // Rebuilds the text from the default render device; without one the text is empty.
    void UpdateInfo();
    bool OnButton(void* sender, bool& pressed) override;
    void OnConfigNotification(v::ConfigNotification* notification);

    // The list for a device name and its information map, with the key colour markup.
    static std::string BuildText(const std::string& deviceName,
                                 const std::unordered_map<std::string, std::string>& info);
    // The text without the markup that BuildText adds.
    static std::string StripMarkup(std::string text);

    v::GUITextArea* mInfoView = nullptr;
    v::GUIButton* mCopyButton = nullptr;

private:
    std::unique_ptr<ZTMarkedTextHighlighter> mKeyColors;
    Poco::Logger& mLogger;
};
