#include "app/ZTNotification.h"

#include "parameters/ZTParameter.h"

#include <memory>

namespace {

const std::string kParameterProperty = "parameter";
// The link stays where it was made: the property's copies share it.
using ParameterLink = std::shared_ptr<v::Link<ZTParameter>>;

} // namespace

void SetFileRequestParameter(v::Notification& request, ZTParameter* parameter)
{
    request.mProperties[kParameterProperty] = std::make_shared<v::Link<ZTParameter>>(parameter);
}

ZTParameter* GetFileRequestParameter(const v::Notification& notification)
{
    const auto found = notification.mProperties.find(kParameterProperty);
    if (found == notification.mProperties.end() || found->second.type() != typeid(ParameterLink))
        return nullptr;
    const ParameterLink& link = found->second.extract<ParameterLink>();
    return link ? link->Get() : nullptr;
}
