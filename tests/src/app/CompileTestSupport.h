#pragma once

// Waiting for the application's compile worker, which checks the editors' texts off the frame loop.
#include "app/ZTShaderCompiler.h"
#include "app/Zentrope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zt_test {

// Until the worker has nothing left, then its results go to the stages and editors, as the next frame
// would hand them over: that frame draws them.
inline void FinishCompiles(Zentrope& app)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (ZTShaderCompiler* compiler = app.GetShaderCompiler(); compiler && compiler->IsBusy();) {
        app.ApplyCompileResults();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the compile worker does not finish";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace zt_test
