/*
 * Holds the installed editor services, borrowed: whoever sets them must call Set with null before
 * destroying them.
 */
#include "ui/ZTEditorServices.h"

namespace {

ZTEditorServices* sInstalled = nullptr;

} // namespace

ZTEditorServices& ZTEditorServices::Get()
{
    static ZTEditorServices defaults;
    return sInstalled ? *sInstalled : defaults;
}

void ZTEditorServices::Set(ZTEditorServices* services)
{
    sInstalled = services;
}
