#include "app/Zentrope.h"

#include "app/ZTImportSession.h"
#include "document/ZTDocument.h"

void Zentrope::ImportDescription(const std::string& path)
{
    // The newer import replaces one still under way.
    mImportSession.reset();
    mImportSession = std::make_unique<ZTImportSession>(path, [this](std::unique_ptr<ZTDocument> document) {
        ReplaceDocument(std::move(document));
        UpdateTitle();
    });
}
