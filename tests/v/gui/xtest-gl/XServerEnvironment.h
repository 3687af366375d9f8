#pragma once

// One private X server for the whole executable: GLFW connects once and stays connected, so every suite
// of the program must talk to the same server.
#include "tests/v/app/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zt_test {

class XServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        sServer = new PrivateXServer();
        if (sServer->IsRunning())
            setenv("DISPLAY", sServer->mDisplay.c_str(), 1);
    }
    void TearDown() override
    {
        delete sServer;
        sServer = nullptr;
    }

    static bool IsRunning() { return sServer && sServer->IsRunning(); }

private:
    static inline PrivateXServer* sServer = nullptr;
};

inline testing::Environment* const kXServerEnvironment = testing::AddGlobalTestEnvironment(new XServerEnvironment);

} // namespace zt_test
