#pragma once
// A MIDI engine on a headless, unpaced renderer, stopped after construction,
// with helpers to fill its slots and to build MIDI messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "control/MidiEngine.h"
#include "freeframe/FFPluginEx.h"
#include "freeframe/FFTestRig.h"

struct CMidiEngineRig {
    CFrameGrab Display;  // outlives the render thread
    CRenderer Renderer;
    CMidiEngine Engine{&Renderer};

    CMidiEngineRig()
    {
        Renderer.SetDisplay(&Display);
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetVideoFormat(64, 48, 32);
    }
    // Appends one stage per plugin name of build/plugins ("" for an empty slot).
    void Load(std::initializer_list<const char*> plugins)
    {
        for (const char* name : plugins) {
            const int slot = Engine.GetSlotCount();
            ASSERT_TRUE(*name ? Engine.InsertPlugin(slot, PluginPath(name)) : Engine.InsertEmpty(slot)) << name;
        }
    }
    CFFPluginEx& Stage(int slot) const
    {
        CFFPluginEx* p = Engine.GetStage(slot);
        EXPECT_NE(p, nullptr) << "no stage in slot " << slot;
        return *p;
    }
    const CFFParm& Parm(int slot, int index = 0) const { return Stage(slot).GetParms()[static_cast<size_t>(index)]; }
    CMetaparm& Metaparm(int i) { return Engine.GetMetaparms()[static_cast<size_t>(i)]; }
};

inline uint32_t MidiMsg(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}
