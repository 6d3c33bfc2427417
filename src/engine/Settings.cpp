#include "engine/Settings.h"

#include "framework/Handles.h"

bool HasFBBootMarker() {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings::kFbKeyPath, 0, KEY_READ | KEY_WRITE,
                        key.put()) != ERROR_SUCCESS)
        return false;
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    return ::RegQueryValueExW(key.get(), settings::kFbBoot, nullptr, nullptr, data, &size) ==
           ERROR_SUCCESS;
}
