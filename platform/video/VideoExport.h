// Export macro of the software video device (see PlatformExport.h for why the platform libraries
// export only what their headers mark).
#pragma once

#include "PlatformExport.h"

#define PLAT_VIDEO_API PLAT_EXPORT
