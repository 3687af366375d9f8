#include "mapping/ZTMappable.h"

ZTMappable::ZTMappable() = default;

// The mapping manager is not part of the application yet; once it is, the destructor
// asks it to drop every mapping that points here before the event goes away.
ZTMappable::~ZTMappable() = default;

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
