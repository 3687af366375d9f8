#pragma once

// The maker's web addresses, kept in one place.
inline constexpr const char* ZTHomeURL = "https://zentrope.org";
inline constexpr const char* ZTContactURL = "https://zentrope.org/contact";
inline constexpr const char* ZTUserManualURL = "https://zentrope.org/zentrope/manual";
// The default address of the shader-sharing service that descriptions are imported from.
inline constexpr const char* ZTShaderServiceURL = "https://shaders.zentrope.org";
// The default base of the release feed; "linux/" or "linux/beta" follows it.
inline constexpr const char* ZTAppcastURL = "https://zentrope.org/zentrope/appcast/";
