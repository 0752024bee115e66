/*
 * Answers the host's parameter codes by offering each one to three handlers in turn: false means
 * the code belongs elsewhere, true means the answer is filled in, failures included. The first
 * handler asks the information instance, the second the passed instance or, for a null handle, the
 * information instance, and the third insists on a live instance. Texts go out either as pointers
 * into strings the instance owns or as copies into a buffer the host supplies.
 */
#include "ffgl/ParamQueries.h"

#include "ffgl/Instances.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ffgl {
namespace {

FFMixed Fail() {
    return uintResult(FF_FAIL);
}

// The float travels as its bit pattern in the integer member, not as a converted number, so the
// host has to reinterpret it.
FFMixed FloatResult(float value) {
    return uintResult(floatBits(value));
}

// Copies as much of `text` as fits, always terminated, as hosts pass fixed-size buffers.
FFMixed CopyString(const std::string& text, const GetStringStruct& buffer) {
    if (!buffer.address || buffer.maxToWrite == 0)
        return Fail();
    // One byte is kept for the terminator: with maxToWrite 8, a text of 12 bytes copies 7. The
    // zero check above keeps the subtraction from wrapping around.
    const size_t count = std::min<size_t>(text.size(), buffer.maxToWrite - 1);
    std::memcpy(buffer.address, text.data(), count);
    buffer.address[count] = '\0';
    return uintResult(FF_SUCCESS);
}

// Folds a missing owner and an unknown index into one null, so the handlers need a single check.
ffglqs::Param* ParamOf(CFFGLPlugin* owner, uint32_t index) {
    return owner ? owner->GetParam(index) : nullptr;
}

// Questions answered from the information instance whatever the host passes as instance. The
// instance is looked up (and made on the first question) only for these codes: every other call,
// frames included, must not pay for it or build it.
bool StaticParamQuestion(uint32_t code, FFMixed input, FFMixed& answer) {
    const auto param = [](uint32_t index) { return ParamOf(InformationInstance(), index); };
    switch (code) {
    case FF_GET_NUM_PARAMETERS: {
        CFFGLPlugin* info = InformationInstance();
        answer = info ? uintResult(info->GetNumParams()) : Fail();
        return true;
    }
    case FF_GET_PARAMETER_NAME: {
        const ffglqs::Param* p = param(input.UIntValue);
        // An unknown index gives a null pointer here, whereas a missing element name is answered
        // with failPointer().
        answer = pointerResult(p ? p->GetName().c_str() : nullptr);
        return true;
    }
    case FF_GET_PARAMETER_DEFAULT: {
        const ffglqs::Param* p = param(input.UIntValue);
        answer = p ? FloatResult(p->GetDefault()) : Fail();
        return true;
    }
    case FF_GET_PARAMETER_TYPE: {
        const ffglqs::Param* p = param(input.UIntValue);
        answer = p ? uintResult(p->GetType()) : Fail();
        return true;
    }
    case FF_GET_PARAMETER_USAGE:
        answer = param(input.UIntValue) ? uintResult(0) : Fail();
        return true;
    case FF_GET_RANGE: {
        auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
        // The struct carries both question and answer: the index is read from it, and the range is
        // written back only when the parameter exists, so a failed call leaves it unchanged.
        const ffglqs::Param* p = range ? param(range->parameterNumber) : nullptr;
        if (p)
            range->range = p->GetRange();
        answer = p ? uintResult(FF_SUCCESS) : Fail();
        return true;
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* group = static_cast<GetParameterGroupStruct*>(input.PointerValue);
        answer = group && param(group->parameterNumber) ? CopyString("", group->stringBuffer) : Fail();
        return true;
    }
    default:
        return false;
    }
}

// Null unless the request, the owner, the parameter and the element all exist. An option with
// three labels accepts elements 0 .. 2; a parameter using the base count of 1 accepts only element
// 0.
const ffglqs::Param* ElementParam(CFFGLPlugin* owner, const GetParameterElementStruct* element) {
    const ffglqs::Param* p = element ? ParamOf(owner, element->ParameterNumber) : nullptr;
    return p && element->ElementNumber < p->GetElementCount() ? p : nullptr;
}

// Questions a host may ask with or without an instance.
bool EitherParamQuestion(uint32_t code, FFMixed input, void* handle, FFMixed& answer) {
    // Called only inside a matching case, so other codes pass through without a lookup. A handle
    // that is not null but no longer live gives a null owner; it does not fall back to the
    // information instance.
    const auto owner = [handle] { return InstanceOrInformation(handle); };
    const auto param = [&owner](uint32_t index) { return ParamOf(owner(), index); };
    switch (code) {
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        const ffglqs::Param* p = param(input.UIntValue);
        answer = p ? uintResult(p->GetElementCount()) : Fail();
        return true;
    }
    case FF_GET_PARAM_VISIBILITY:
        answer = param(input.UIntValue) ? uintResult(FF_TRUE) : Fail();
        return true;
    case FF_GET_PARAMETER_ELEMENT_NAME: {
        const auto* element = static_cast<const GetParameterElementStruct*>(input.PointerValue);
        const ffglqs::Param* p = ElementParam(owner(), element);
        // A plain parameter passes the element check with element 0 but has no label, so the name
        // can still be null here.
        const std::string* name = p ? p->GetElementName(element->ElementNumber) : nullptr;
        answer = pointerResult(name ? name->c_str() : failPointer());
        return true;
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        const auto* element = static_cast<const GetParameterElementStruct*>(input.PointerValue);
        const ffglqs::Param* p = ElementParam(owner(), element);
        // For an option the answer is the element's own index, so element 2 gives 2.0 whichever
        // label is chosen. Other kinds give their current value.
        answer = p ? FloatResult(p->GetType() == FF_TYPE_OPTION ? static_cast<float>(element->ElementNumber)
                                                                : p->GetValue())
                   : Fail();
        return true;
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = static_cast<GetParameterGroupStruct*>(input.PointerValue);
        const ffglqs::Param* p = request ? param(request->parameterNumber) : nullptr;
        answer = p ? CopyString(p->GetDisplayName(), request->stringBuffer) : Fail();
        return true;
    }
    default:
        return false;
    }
}

// A NaN or infinite value is refused and the previous one kept: every value reaches a uniform and
// some feed fields that carry their previous frame, which would keep the poison for good.
FFMixed SetParameter(CFFGLPlugin* instance, const SetParameterStruct* request) {
    // The caller has already checked the instance; only the request can be null here.
    ffglqs::Param* p = request ? instance->GetParam(request->ParameterNumber) : nullptr;
    const float value = request ? bitsFloat(request->NewParameterValue.UIntValue) : 0.0f;
    if (!p || !std::isfinite(value))
        return Fail();
    // A finite value outside the bounds still succeeds: SetValue holds it to the nearest limit,
    // and the host can read back what was kept.
    p->SetValue(value);
    return uintResult(FF_SUCCESS);
}

// Questions about one live instance's values.
bool InstanceParamQuestion(uint32_t code, FFMixed input, void* handle, FFMixed& answer) {
    // Foreign codes must leave before the lookup. Otherwise a dead handle would make every
    // remaining code count as an answered parameter question.
    if (code != FF_SET_PARAMETER && code != FF_GET_PARAMETER && code != FF_GET_PARAMETER_DISPLAY &&
        code != FF_SET_PARAMETER_ELEMENT_VALUE && code != FF_GET_PARAM_EVENTS)
        return false;
    CFFGLPlugin* instance = FindInstance(handle);
    if (!instance) {
        // The display text is answered through a pointer, so its failure has to take the pointer
        // form too.
        answer = code == FF_GET_PARAMETER_DISPLAY ? pointerResult(failPointer()) : Fail();
        return true;
    }
    switch (code) {
    case FF_SET_PARAMETER:
        answer = SetParameter(instance, static_cast<const SetParameterStruct*>(input.PointerValue));
        break;
    case FF_GET_PARAMETER: {
        const ffglqs::Param* p = instance->GetParam(input.UIntValue);
        answer = p ? FloatResult(p->GetValue()) : Fail();
        break;
    }
    case FF_GET_PARAMETER_DISPLAY: {
        const ffglqs::Param* p = instance->GetParam(input.UIntValue);
        // ValueText returns a temporary, so the text is parked in the instance to keep the pointer
        // valid after this call. The next display question to the same instance overwrites it.
        if (p)
            instance->AnswerBuffer() = p->ValueText();
        answer = pointerResult(p ? instance->AnswerBuffer().c_str() : failPointer());
        break;
    }
    case FF_GET_PARAM_EVENTS: {
        auto* events = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (events)
            events->numEvents = 0;
        answer = events ? uintResult(FF_SUCCESS) : Fail();
        break;
    }
    default: // element values are fixed: element i of an option always carries i
        answer = Fail();
        break;
    }
    return true;
}

} // namespace

bool AnswerParamQuestion(uint32_t code, FFMixed input, void* handle, FFMixed& answer) {
    return StaticParamQuestion(code, input, answer) || EitherParamQuestion(code, input, handle, answer) ||
           InstanceParamQuestion(code, input, handle, answer);
}

} // namespace ffgl
