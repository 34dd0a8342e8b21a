// Export macro of the sound-output library (built with hidden visibility like the other platform
// libraries).
#pragma once

#include "PlatformExport.h"

#define PLAT_AUDIO_API PLAT_EXPORT
