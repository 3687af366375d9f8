#pragma once

// The maker's web addresses, kept in one place.
inline constexpr const char* ZTHomeURL = "https://zentrope.org";
inline constexpr const char* ZTContactURL = "https://zentrope.org/contact";
inline constexpr const char* ZTUserManualURL = "https://zentrope.org/zentrope/manual";
