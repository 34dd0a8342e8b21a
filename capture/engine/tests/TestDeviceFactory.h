// The device object ICreateInstanceIPivrex hands to the exports in the tests (null: creation fails).
#pragma once

#include "FakePivrex.h"

namespace capture::test {
extern testsupport::FakePivrex* g_ExportDevice;
}
