#pragma once

#include "shaders/MainBuilds.h"

#include <string>
#include <vector>

namespace kf {

// What an effect's constructor chose before BuildEffect.
struct EffectConfig {
    bool motionEnabled = false;
    // The effect's own parameters that switch a costly part of its look off at 0.
    std::vector<std::string> switchParameters;

    int echoCount = 0; // 0 = history off
    float echoScale = 0.5f;
    float captureInterval = 0.1f; // seconds, when the effect has no "Delay" parameter

    bool preEnabled = false;
    float preScale = 0.5f;
    int prePixelBudget = 1036800;
    int preFixedWidth = 0; // 0 = no fixed pre size
    int preFixedHeight = 0;

    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateStepsPerFrame = 1;
};

// What BuildEffect decided.
struct BuildResults {
    int autoMaterial = 0; // 0 .. 9
    bool motionParamsAdded = false;
    bool genericInertia = false;
    MainBuilds mainBuilds;
    std::string preText;
    std::string stateText;
};

} // namespace kf
