#include "app/Zentrope.h"

#include "app/ZTImportSession.h"
#include "document/ZTDocument.h"
#include "project/ZTImport.h"

void Zentrope::ImportDescription(const std::string& path)
{
    std::unique_ptr<ZTImport> import = ZTImport::Read(path);
    if (!import)
        return;
    // The newer import replaces one still under way.
    mImportSession.reset();
    mImportSession = std::make_unique<ZTImportSession>(std::move(import), [this](std::unique_ptr<ZTDocument> document) {
        ReplaceDocument(std::move(document));
        UpdateTitle();
    });
}
