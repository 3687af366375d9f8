#include "mapping/ZTMappable.h"

#include "app/ZTApplicationServices.h"
#include "mapping/ZTMapping.h"

ZTMappable::ZTMappable() = default;

// No mapping may keep pointing at a dead target.
ZTMappable::~ZTMappable()
{
    if (ZTMapping* mapping = ZTApplicationServices::Get().GetMapping())
        mapping->RemoveMappable(this);
}

std::string ZTMappable::GetMappableTargetName()
{
    return "MappableTarget";
}

std::string ZTMappable::GetMappableFunctionName(const signed char&)
{
    return "MappableFunction";
}

void ZTMappable::SetMappableFunctionValue(const signed char&, float) {}

float ZTMappable::GetMappableFunctionValue(const signed char&)
{
    return 0.0f;
}
