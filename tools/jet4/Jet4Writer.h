#pragma once
// The writer's header under the name it had while it wrote Jet 4 only: see tools/jet/JetWriter.h.
#include "tools/jet/JetWriter.h"
