// Which material the "Material" option picks, and when the layer runs at all.
#include "debris/DebrisBins.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisRender.h"
#include "debris/DebrisSimulation.h"

#include <kfhost/GLContext.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using kf::DebrisMaterial;
using kf::DebrisPreset;
using kf::DebrisRow;

// Every field of every row, laid out as the material table is written: one line per field, one
// column per row (Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust,
// Digital). The shaders' uniforms carry the fields' names.
struct Field {
    // Also the uniform name looked up in the linked programs, so it must match the GLSL spelling
    // exactly.
    const char* name;
    float DebrisPreset::*member;
    float rows[kf::kDebrisMaterialCount];
} const kFields[] = {
    {"mG", &DebrisPreset::mG, {0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0, 2.2f, 4.9f, 3}},
    {"mTau", &DebrisPreset::mTau, {0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f}},
    {"mInherit", &DebrisPreset::mInherit, {2, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1}},
    {"mPop", &DebrisPreset::mPop, {0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f}},
    {"mSpin", &DebrisPreset::mSpin, {3.5f, 6, 1.5f, 0, 0, 0.8f, 0, 0, 0, 0}},
    {"mFlutA", &DebrisPreset::mFlutA, {0, 0, 0.28f, 0, 0, 0, 0, 0, 0, 0}},
    {"mFlutW", &DebrisPreset::mFlutW, {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
    {"mStretch", &DebrisPreset::mStretch, {0, 0, 0, 0.12f, 0.25f, 0, 0, 0.35f, 0.05f, 0}},
    {"mExpand", &DebrisPreset::mExpand, {0, 0, 0, 0, 0, 2.2f, 0, 0, 0, 0}},
    {"mTwinkle", &DebrisPreset::mTwinkle, {0, 0, 0, 0, 0, 0, 1, 0.3f, 0, 0}},
    {"mAdditive", &DebrisPreset::mAdditive, {0, 0, 0, 0, 0, 0.5f, 1, 1, 0, 0}},
    {"mLife", &DebrisPreset::mLife, {1.8f, 2.2f, 3, 1.4f, 1.6f, 2, 1, 0.9f, 1.6f, 1.2f}},
    {"mSizeMin",
     &DebrisPreset::mSizeMin,
     {0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f}},
    {"mSizeMax",
     &DebrisPreset::mSizeMax,
     {0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f}},
    {"mSpawn", &DebrisPreset::mSpawn, {1, 1, 1, 2.2f, 1, 1.2f, 1.6f, 2, 3, 1.2f}},
    {"mDrip", &DebrisPreset::mDrip, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
    {"mQuant", &DebrisPreset::mQuant, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"mTurb", &DebrisPreset::mTurb, {0, 0, 0, 0, 0, 0.25f, 0.05f, 0, 0.02f, 0}},
    {"mSizeBy", &DebrisPreset::mSizeBy, {0.3f, 1, 0.5f, -1, -0.5f, 1, 0, -0.3f, 0, 0.5f}},
    {"mRest", &DebrisPreset::mRest, {0.25f, 0.45f, 0.1f, 0.05f, 0, 0, 0, 0.5f, 0.2f, 0.3f}},
    {"mFric", &DebrisPreset::mFric, {0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0, 0.2f, 0.5f, 0.3f}},
    {"mCollide", &DebrisPreset::mCollide, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
};

TEST(DebrisMaterials, NoneSwitchesTheLayerOffWhateverDebrisSays) {
    struct Case {
        float material, amount;
        bool wanted;
    } cases[] = {
        {0.0f, 1.0f, false},   {0.4f, 1.0f, false}, {1.0f, 0.0f, false}, {9.0f, 0.001f, false},
        {9.0f, 0.0011f, true}, {0.6f, 0.35f, true}, {11.0f, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kf::DebrisWanted(c.material, c.amount), c.wanted) << c.material << " " << c.amount;
}

// Option 1 takes the effect's own row, and later options round to the nearest whole number and
// give the row two below it: 2.4 gives row 0, 9 gives row 7. Results past the table stop at the
// last row, so 11.6, 40 and an automatic row of 17 all give 9.
TEST(DebrisMaterials, OptionsPickRowsInOrderAndAutoPicksTheEffectsOwn) {
    struct Case {
        float option;
        int autoMaterial, row;
    } cases[] = {
        {1.0f, 6, 6}, {1.0f, 3, 3},  {2.0f, 6, 0},  {2.4f, 6, 0},  {8.0f, 2, 6},
        {9.0f, 6, 7}, {11.0f, 6, 9}, {11.6f, 6, 9}, {40.0f, 6, 9}, {1.0f, 17, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebrisRow(c.option, c.autoMaterial), c.row) << c.option << " auto " << c.autoMaterial;
}

TEST(DebrisMaterials, EveryRowHoldsEveryFieldOfTheTable) {
    // Rows 3 and 4, Water and Viscous, share shape 3, so from row 4 on the shape number is one
    // less than the row. A shape therefore can't stand in for a row index.
    const int32_t shapes[kf::kDebrisMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < kf::kDebrisMaterialCount; ++row) {
        const DebrisPreset& preset = DebrisMaterial(row);
        // Exact comparison works here because the values are stored constants, with no arithmetic
        // in between to round them.
        for (const Field& field : kFields)
            EXPECT_EQ(preset.*field.member, field.rows[row]) << field.name << ", row " << row;
        EXPECT_EQ(preset.mShape, shapes[row]) << "mShape, row " << row;
    }
}

// The one field the simulation sends with each frame, scaled by the frame's collision switch.
constexpr float DebrisPreset::*kScaledByTheFrame = &DebrisPreset::mCollide;

// Each field reaches the uniform of its own name in every debris program that reads it, read back from the
// programs themselves, and every field is read by some program.
TEST(DebrisMaterials, EveryFieldArrivesInTheUniformOfItsName) {
    // Declared before the debris objects so that it is destroyed after them; compiling and
    // querying their programs needs a live context.
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kf::DebrisSimulation simulation;
    kf::DebrisBins bins;
    kf::DebrisRender render;
    // These pointers are borrowed: the programs belong to the three objects above, which have to
    // outlive the list.
    std::vector<kf::PassProgram*> programs = {&simulation.Program(), &bins.Program()};
    for (kf::PassProgram* build : render.Builds())
        programs.push_back(build);
    // Gathers names across all the programs, because a single program may read only some of the
    // fields. The check after the loop needs the union.
    std::set<std::string> read;
    for (kf::PassProgram* program : programs) {
        ASSERT_TRUE(program->Compile());
        const GLuint name = program->Program().Name();
        // Plain glUniform calls write to the current program, so it is bound before any preset is
        // sent. The queries below name their program explicitly.
        glUseProgram(name);
        // Uniforms keep their values between rows, so going through every row in one program also
        // exposes a field that is not sent again: mG would still hold 0.03 from row 0 when row 1
        // expects 4.9.
        for (int row = 0; row < kf::kDebrisMaterialCount; ++row) {
            const DebrisPreset& preset = kf::DebrisMaterial(row);
            kf::SendPresetUniforms(program->Program(), preset);
            for (const Field& field : kFields) {
                // GL gives -1 for a name that is not an active uniform, which is normal for a
                // program that has no use for the field. The collision field is passed over even
                // where it is active, since its uniform carries a scaled value rather than the
                // preset's own.
                const GLint location = glGetUniformLocation(name, field.name);
                if (location < 0 || field.member == kScaledByTheFrame)
                    continue;
                read.insert(field.name);
                GLfloat value = -1.0f;
                glGetUniformfv(name, location, &value);
                EXPECT_EQ(value, preset.*field.member) << field.name << ", row " << row;
            }
            // The shape is an integer, so it can't sit in the table of float members and needs the
            // integer query.
            const GLint shape = glGetUniformLocation(name, "mShape");
            if (shape >= 0) {
                read.insert("mShape");
                // No row has shape -1, so a query that writes nothing fails the comparison.
                GLint value = -1;
                glGetUniformiv(name, shape, &value);
                EXPECT_EQ(value, preset.mShape) << "mShape, row " << row;
            }
        }
        // GL puts off deleting a program while it is current, so it is unbound before its release.
        glUseProgram(0);
        program->Release();
    }
    // The loop above silently skips a field that a program lacks, so a misspelt or unused name
    // would pass there in every program. Here it shows up as a count of 0; a set never counts a
    // name more than once, however many programs read it.
    for (const Field& field : kFields) {
        if (field.member != kScaledByTheFrame) {
            EXPECT_EQ(read.count(field.name), 1u) << field.name << " reaches no program";
        }
    }
    EXPECT_EQ(read.count("mShape"), 1u);
}

} // namespace
