#pragma once

#include "v/app/application/v_App.h"

namespace v {

// The identity of applications made by tests: their settings folder is "~/.ZentropeTest" under the
// test's own HOME.
inline AppIdentity TestIdentity()
{
    return {"ZentropeTest", "org.zentrope.ZentropeTest", "1.2.9.212", "https://zentrope.org/contact"};
}

} // namespace v
