#pragma once

// Gives the test program one private X server for all its tests (zt_test::ProgramXServer::Get()).
#include "tests/support/XSession.h"

namespace zt_test {

inline testing::Environment* const kProgramXServer = testing::AddGlobalTestEnvironment(new ProgramXServer());

} // namespace zt_test
