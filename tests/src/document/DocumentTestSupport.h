/*
 * Provides what the document tests share: a live application, a null render device and the
 * built-in shaders, plus a recorder that collects event arguments. Tests act on a document, look
 * at its state, and call DrainEvents to deliver what the application's queue still holds.
 */
#pragma once

#include "tests/support/TestIdentity.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"

#include "tests/support/NullRenderDevice.h"
#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"

#include <ZentropeShaders.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The application object, a null device and the application's built-in shaders that passes copy.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mApp = std::make_unique<v::App>(v::TestIdentity());
        v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                         v::embedded::ZentropeShaders_size());
    }

    // The device goes while the application still exists. A derived fixture undoes its own steps
    // before calling this.
    void TearDown() override
    {
        v::test::NullRenderDevice::Uninstall();
        mApp.reset();
    }

    // Removed passes and parameters stay alive until this call.
    void DrainEvents() { mApp->GetEventQueue()->Dispatch(); }

    std::unique_ptr<v::App> mApp;
};

// Records the arguments an event delivers, in order.
template <class T>
struct Recorder {
    bool On(void*, T& value)
    {
        // Stores a copy; for pointer types that is just the pointer, which may dangle once the
        // object is deleted.
        mValues.push_back(value);
        return false;
    }
    v::EventHandler<Recorder<T>, T> Handler() { return v::EventHandler<Recorder<T>, T>(this, &Recorder<T>::On); }
    std::vector<T> mValues;
};
