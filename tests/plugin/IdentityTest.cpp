// What a host reads before it makes any instance.
#include "PluginFixture.h"

#include <cstring>

namespace {

using ffgl::FFMixed;

// Checks what the plug-in library answers when no instance exists: its information records,
// capabilities, parameter table and failure values. The fixture holds nothing but the library, so
// each test asks its questions through a library object of its own. Expected answers sit in tables
// that the tests walk row by row, naming the row in the failure text. The parameter table is the
// hub: its 21 rows make 20 the last valid index, which is why the failure tests ask for index 21
// and the last test expects a count of 21.
class IdentityTest : public ::testing::Test {
protected:
    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

TEST_F(IdentityTest, InformationRecordNamesTheEffect) {
    ASSERT_TRUE(library.ok()) << library.error();
    const ffgl::PluginInfoStruct* info = library.info();
    ASSERT_NE(info, nullptr);
    // The length is given so that exactly four characters are compared and no terminator is relied
    // on.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "KR17");
    EXPECT_STREQ(info->PluginName, "Kerv Filaro");
    EXPECT_EQ(info->PluginType, ffgl::FF_EFFECT);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);

    const ffgl::PluginExtendedInfoStruct* extended = library.extendedInfo();
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
}

struct CapabilityCase {
    uint32_t capability;
    uint32_t answer;
};

TEST_F(IdentityTest, CapabilitiesAsAHostExpects) {
    // Codes are plain numbers, so the test pins the values a host sends and would notice a
    // renumbered constant. Only 5, 10 and 11 answer 1; the zeros matter as much, since a host acts
    // on whatever is claimed.
    const CapabilityCase cases[] = {{5, 1}, {10, 1}, {11, 1}, {16, 0}, {0, 0}, {1, 0},
                                    {2, 0}, {3, 0},  {4, 0},  {15, 0}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(library.capability(c.capability), c.answer) << "capability " << c.capability;
}

// One expected parameter, its row number being its index. For options, min and max are only the
// range reported to the host, not the limit of the element index: Material has twelve elements yet
// reports 0 to 1.
struct ParamRow {
    const char* name;
    const char* display;
    uint32_t type;
    float defaultValue, min, max;
    std::vector<std::string> elements;
};

// The position is the element's index and also its value: "Sparks" is the tenth entry, so it is
// selected by 9.
const std::vector<std::string> kMaterials = {"None",       "Auto",   "Fragment",  "Solid",
                                             "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                             "Light",      "Sparks", "Sand Dust", "Digital"};

// Row order is part of the contract, because hosts address parameters by index. Moving a row
// shifts the ones after it.
const ParamRow kFilaroParams[] = {
    {"Density", "Density", 10, 32, 5, 200, {}},
    {"Width", "Width", 10, 0.3f, 0, 1, {}},
    {"Glow", "Glow", 10, 0.5f, 0, 1, {}},
    {"Desat", "Desat", 10, 0.9f, 0, 1, {}},
    {"Speed", "Speed", 10, 1, 0, 4, {}},
    {"Dash", "Dash", 10, 0.7f, 0, 1, {}},
    {"Motion_Sens", "Motion Sens", 10, 0.6f, 0, 1, {}},
    {"Motion_Decay", "Motion Decay", 10, 0.95f, 0, 0.99f, {}},
    {"Volume_3D", "Volume 3D", 10, 0, 0, 1, {}},
    {"Mix", "Mix", 10, 1, 0, 1, {}},
    {"Studio_3D", "Studio 3D", 10, 0, 0, 1, {}},
    {"Debris", "Debris", 10, 0.35f, 0, 1, {}},
    {"Collide", "Collide", 10, 1, 0, 1, {}},
    {"Ground", "Ground", 10, 1, 0, 1, {}},
    {"Material", "Material", 11, 0, 0, 1, kMaterials},
    {"Edge_Smooth", "Edge Smooth", 10, 0.8f, 0, 1, {}},
    {"Inertia", "Inertia", 10, 1, 0, 2, {}},
    {"Scope", "Scope", 11, 0, 0, 1, {"Full Frame", "Person"}},
    {"Mask_Source", "Mask Source", 11, 0, 0, 1, {"Alpha (KervAlpha)", "Luma Key"}},
    {"Luma_Key", "Luma Key", 10, 0.12f, 0, 1, {}},
    {"Render_Scale", "Render Scale", 11, 0, 0, 1, {"Auto", "Full", "75%", "50%"}},
};

TEST_F(IdentityTest, ParameterTableBeforeAnyInstance) {
    const auto table = library.parameters();
    // This has to stop the test, since the loop runs over the reported table and a longer one
    // would index past the end of kFilaroParams.
    ASSERT_EQ(table.size(), std::size(kFilaroParams));
    for (size_t i = 0; i < table.size(); ++i) {
        const ParamRow& want = kFilaroParams[i];
        const kfhost::ParameterInfo& got = table[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.displayName, want.display);
        EXPECT_EQ(got.type, want.type);
        EXPECT_FLOAT_EQ(got.defaultValue, want.defaultValue);
        const auto range = library.parameterRange(static_cast<uint32_t>(i));
        ASSERT_TRUE(range.has_value());
        EXPECT_FLOAT_EQ(range->first, want.min);
        EXPECT_FLOAT_EQ(range->second, want.max);
        EXPECT_EQ(got.elements, want.elements);
        // An element's value must equal its index, and it arrives as the bits of a float in the
        // integer field. Parameters without elements skip this loop.
        for (uint32_t e = 0; e < want.elements.size(); ++e) {
            ffgl::GetParameterElementStruct element{static_cast<uint32_t>(i), e};
            EXPECT_EQ(
                ffgl::bitsFloat(library.callPtr(ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, &element).UIntValue),
                static_cast<float>(e));
        }
    }
}

struct BadCall {
    const char* what;
    uint32_t code;
    uint32_t value;
};

TEST_F(IdentityTest, UnknownAndRetiredCodesAndBadIndicesFail) {
    // Index 21 is the first past the table. The codes are numbers here too, so the retired ones
    // need no constants.
    const BadCall calls[] = {{"FreeFrame 1 initialise", 1, 0},   {"FreeFrame 1 process", 3, 0},
                             {"FreeFrame 1 instantiate", 11, 0}, {"FreeFrame 1 deinstantiate", 12, 0},
                             {"FreeFrame 1 copy", 14, 0},        {"unknown code", 999, 0},
                             {"default of index 21", 6, 21},     {"type of index 21", 15, 21},
                             {"elements of index 99", 31, 99},   {"input status of input 1", 16, 1}};
    for (const auto& call : calls)
        EXPECT_EQ(library.callUInt(call.code, call.value).UIntValue, ffgl::FF_FAIL) << call.what;
    // A name is answered as a pointer, so failure shows as null and not as FF_FAIL.
    EXPECT_EQ(library.callUInt(ffgl::FF_GET_PARAMETER_NAME, 21).PointerValue, nullptr);
}

TEST_F(IdentityTest, NullRecordsFail) {
    for (uint32_t code : {ffgl::FF_GET_RANGE, ffgl::FF_GET_PARAMETER_DISPLAY_NAME,
                          ffgl::FF_GET_PARAMETER_GROUP, ffgl::FF_GET_PARAMETER_ELEMENT_VALUE})
        EXPECT_EQ(library.callPtr(code, nullptr).UIntValue, ffgl::FF_FAIL) << "code " << code;
    // Instantiation also answers with a pointer, but has a failure value of its own that differs
    // from the plain integer one.
    EXPECT_EQ(library.callPtr(ffgl::FF_INSTANTIATE_GL, nullptr).PointerValue, ffgl::failPointer());
}

TEST_F(IdentityTest, DisplayNameIsCutToTheHostsBuffer) {
    // Filled with x so that the terminator found below must have been written by the plug-in.
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // Index 6 is Motion_Sens, shown as "Motion Sens". Six bytes hold five characters and the
    // terminator, which leaves "Motio".
    ffgl::GetParameterGroupStruct request{6, {buffer, sizeof buffer}};
    EXPECT_EQ(library.callPtr(ffgl::FF_GET_PARAMETER_DISPLAY_NAME, &request).UIntValue, ffgl::FF_SUCCESS);
    EXPECT_STREQ(buffer, "Motio");
}

TEST_F(IdentityTest, InformationInstanceComesBackAfterDeinitialise) {
    EXPECT_TRUE(library.initialise());
    EXPECT_TRUE(library.deinitialise());
    // The count has to come from a newly made information instance, as deinitialising dropped the
    // earlier one.
    EXPECT_EQ(library.parameterCount(), 21u);
}

} // namespace
