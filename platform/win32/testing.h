// Test-facing facts of the user-mode stand-in.
#pragma once

#include <functional>

#include "win32/windows.h"

namespace qwin32::testing {

// The execution state last set with ES_CONTINUOUS (ES_CONTINUOUS alone when none was set).
EXECUTION_STATE currentExecutionState();

// While set, UnregisterDeviceNotification fails with ERROR_INVALID_HANDLE and keeps the
// registration.
void setUnregisterDeviceNotificationFails(bool fails);

// While set, `between` runs in GetFileVersionInfoSizeA once the size is known, before it returns:
// a test replaces the file there, as a boot of the machine may between a size query and the read
// that follows it. An empty function unsets it.
void setVersionSizeQueried(std::function<void()> between);

}  // namespace qwin32::testing
