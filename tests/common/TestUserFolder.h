// Where the per-user application data folder lies inside a home folder, as
// the plug-in finds it: ~/.config on Linux, the roaming folder under the
// user's profile on Windows (see TestUseHomeFolder in TestPlatform.h).
#pragma once

#if defined(_WIN32)
constexpr const char* kTestUserAppDataInHome = "AppData\\Roaming";
#else
constexpr const char* kTestUserAppDataInHome = ".config";
#endif
