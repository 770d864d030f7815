#pragma once
// Pumps the test thread's messages until a condition holds or time is up.
#include "tests/support/RunProgram.h"

namespace testplatform {

using testsupport::PumpUntil;

} // namespace testplatform
