#include "app/ZTNotification.h"

#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"

#include <memory>
#include <optional>

namespace {

const std::string kParameterProperty = "parameter";
const std::string kDocumentProperty = "document";

// The link stays where it was made: the property's copies share it, so it is only ever touched on the
// thread that made it.
template <class T>
using RequestLink = std::shared_ptr<v::Link<T>>;

template <class T>
void SetRequestLink(v::Notification& request, const std::string& key, T* target)
{
    request.mProperties[key] = std::make_shared<v::Link<T>>(target);
}

// Nothing when the notification has no link under the key; null when its target is gone.
template <class T>
std::optional<T*> GetRequestLink(const v::Notification& notification, const std::string& key)
{
    const auto found = notification.mProperties.find(key);
    if (found == notification.mProperties.end() || found->second.type() != typeid(RequestLink<T>))
        return std::nullopt;
    const RequestLink<T>& link = found->second.extract<RequestLink<T>>();
    return link ? link->Get() : nullptr;
}

} // namespace

void SetFileRequestParameter(v::Notification& request, ZTParameter* parameter)
{
    SetRequestLink(request, kParameterProperty, parameter);
}

ZTParameter* GetFileRequestParameter(const v::Notification& notification)
{
    return GetRequestLink<ZTParameter>(notification, kParameterProperty).value_or(nullptr);
}

void SetFileRequestDocument(v::Notification& request, ZTDocument* document)
{
    SetRequestLink(request, kDocumentProperty, document);
}

bool IsFileRequestForAnotherDocument(const v::Notification& notification, const ZTDocument* document)
{
    const std::optional<ZTDocument*> requested = GetRequestLink<ZTDocument>(notification, kDocumentProperty);
    return requested && *requested != document;
}
