#pragma once
// The command tests run their byte-built scripts through the shared rig.
#include "tests/support/scenario.h"
#include "tests/support/snr_builder.h"
