#pragma once

#include "plugin/FXBase.h"

// Glowing, dashed strands woven over a dimmed copy of the picture wherever it moves.
class Tavo_Filaro : public FXBase {
public:
    Tavo_Filaro();
    ~Tavo_Filaro() override = default;

protected:
    // Sends the look its time, reduced on the CPU so the motion stays smooth over any show.
    void BeforeMainDraw() override;
};
