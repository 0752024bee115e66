/*
 * Registers the look's parameters and, before each main draw, sends the look its reduced time. The
 * parameters and the switch are declared ahead of BuildEffect, which searches them to decide what
 * the framework adds.
 */
#include "plugin/TavoFilaro.h"

#include "glsl/Filaro.glsl.h"
#include "plugin/LookTime.h"

using ffglqs::ParamRange;

Tavo_Filaro::Tavo_Filaro() {
    // The look samples the motion field, so the framework computes it every frame.
    SetMotionEnabled(true);
    AddParam(ParamRange::Create("Density", 32.0f, {5.0f, 200.0f}));
    AddParam(ParamRange::Create("Width", 0.3f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Glow", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Desat", 0.9f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Speed", 1.0f, {0.0f, 4.0f}));
    AddParam(ParamRange::Create("Dash", 0.7f, {0.0f, 1.0f}));
    // Declaring this name makes BuildEffect skip the framework's motion controls and leave
    // motionEnabled alone, which is why the constructor turns motion on itself.
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.95f, {0.0f, 0.99f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    AddSwitchParameter("Volume_3D");
    BuildEffect(kf::glsl::Filaro, /*make3D=*/true, /*autoMaterial=*/6, /*scopeDefault=*/2);
}

void Tavo_Filaro::BeforeMainDraw() {
    const ffglqs::Param* speed = FindParam("Speed");
    const kf::LookTime look = kf::ReduceLookTime(FrameClock().Seconds(), speed ? speed->GetValue() : 1.0f);
    // Uniform values belong to one program object, so they go to the build drawn this frame, which
    // can change between frames.
    DrawnMain().Set("lookTime", look.time);
    DrawnMain().Set("lookDashCells", look.dashCells[0], look.dashCells[1]);
}
