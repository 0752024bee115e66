// Binary interface between an FFGL 2.x host and a plug-in: numbers and record layouts.
// Shared by the plug-in and by our own host library, so both sides agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ffgl {

// Carries the argument or the answer of a call. Nothing in it tells which member is in use; that
// follows from the call's code.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
// It is passed and returned by value across the library boundary, so a member larger than a
// pointer would change the calling convention for both sides.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer-sized");

using PlugMainFn = FFMixed (*)(uint32_t code, FFMixed input, void* instance);
using LogFn = void (*)(const char*);
using SetLogCallbackFn = void (*)(LogFn);

// Several of these share a number: 0 is success for one call, but false or unsupported for
// another. An answer has meaning only together with the code that was asked.
constexpr uint32_t FF_SUCCESS = 0;
constexpr uint32_t FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t FF_TRUE = 1;
constexpr uint32_t FF_FALSE = 0;
constexpr uint32_t FF_SUPPORTED = 1;
constexpr uint32_t FF_UNSUPPORTED = 0;
constexpr uint32_t FF_INPUT_INUSE = 1;
constexpr uint32_t FF_EFFECT = 0;

// A failed pointer answer carries this value in place of a pointer.
inline void* failPointer() {
    // In a 64-bit build this is 0x00000000FFFFFFFF, not all ones, and it is not null, so a null
    // test does not catch a failure.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL));
}

// These numbers are the interface itself, so each is written out and none may be renumbered. There
// is a gap from 24 to 30.
enum Code : uint32_t {
    FF_GET_INFO = 0,
    FF_INITIALISE_V1 = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESS_FRAME_V1 = 3,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_INSTANTIATE_V1 = 11,
    FF_DEINSTANTIATE_V1 = 12,
    FF_GET_EXTENDED_INFO = 13,
    FF_PROCESS_FRAME_COPY_V1 = 14,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAM_VISIBILITY = 45,
    FF_GET_PARAM_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Numbers that name a capability, not bits to combine: 5 | 10 is 15, which is none of them.
enum Capability : uint32_t {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum ParamType : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_INTEGER = 13,
};

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    // Neither text needs a terminator: four characters fill this field and sixteen fill the next,
    // so readers must stop at the field's size.
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    // In a 64-bit build four bytes of padding follow, to align the pointer, which brings the
    // record to 40 bytes.
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

struct FFGLTextureStruct {
    uint32_t Width, Height;
    // The size of the texture as allocated, which may exceed the image in it: a width of 1920 in a
    // hardware width of 2048 ends at texture coordinate 0.9375.
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    // An array of numInputTextures pointers to records, not an array of records.
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    // A float parameter is stored here as its bit pattern, made by floatBits and read back by
    // bitsFloat.
    FFMixed NewParameterValue;
};

struct GetParameterElementStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min, max;
};

struct GetRangeStruct {
    uint32_t parameterNumber;
    // Unlike parameter values, these limits are stored as plain floats, not as bit patterns in an
    // integer.
    RangeStruct range;
};

struct GetThumbnailStruct {
    uint32_t width, height;
    void* rgbaPixelBuffer;
};

struct ParamEventStruct {
    uint32_t paramNumber;
    // Where 64-bit integers align to 8 bytes, padding precedes this field and the array advances
    // by 16 bytes per event, not 12.
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

struct GetStringStruct {
    char* address;
    // The capacity of the buffer at address; whoever fills it must not write beyond this.
    uint32_t maxToWrite;
};

struct GetParameterGroupStruct {
    uint32_t parameterNumber;
    GetStringStruct stringBuffer;
};

struct GetSeparatorElementIndexStruct {
    uint32_t parameterNumber;
    uint32_t separatorIndex;
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// Checked for 64-bit builds only, since records with pointers are smaller in 32-bit ones: the
// frame record takes 24 bytes here and 12 there.
static_assert(sizeof(PluginInfoStruct) == 32, "information record layout");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended record layout");
static_assert(sizeof(FFGLViewportStruct) == 16, "viewport record layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record layout");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "frame record layout");
static_assert(sizeof(SetParameterStruct) == 16, "set-parameter record layout");
static_assert(sizeof(SetHostinfoStruct) == 16, "host-info record layout");
static_assert(sizeof(GetRangeStruct) == 12, "get-range record layout");
#endif

inline FFMixed uintResult(uint32_t v) {
    FFMixed m{};
    // Clears the full width first. The number covers just four bytes, and a reader taking all
    // eight must not find leftovers in the rest.
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}

inline FFMixed pointerResult(const void* p) {
    FFMixed m{};
    // The cast lets constant data such as strings be returned; it does not make them writable for
    // the receiver.
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// Floats travel as their 32-bit pattern in UIntValue.
inline uint32_t floatBits(float f) {
    uint32_t u;
    // Copying the bytes keeps within the aliasing rules, which a pointer cast would break. 1.0f
    // becomes 0x3F800000, whereas a numeric conversion would give 1 and drop fractions.
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The inverse of floatBits: 0x3F800000 gives 1.0f again, and every bit pattern is accepted,
// including those of NaN and infinity, so range checks are left to the caller.
inline float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

} // namespace ffgl
