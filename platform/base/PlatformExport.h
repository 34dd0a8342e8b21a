// Export macros of the platform libraries. They are built with hidden visibility, so only what a
// header marks here leaves its library: the interface other libraries and programs call.
#pragma once

#define PLAT_EXPORT __attribute__((visibility("default")))

#define PLAT_BASE_API PLAT_EXPORT
#define PLAT_WINDOW_API PLAT_EXPORT
#define PLAT_DEVICES_API PLAT_EXPORT
