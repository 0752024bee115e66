/*
 * Assembles the fragment shader texts of the main, pre and state programs by plain text
 * substitution. The effect's entry point is renamed to free the name main, then the effect is
 * joined with the common library and the code that closes the program, and calls to certain
 * built-ins are redirected to guarded versions. The safe-math block is added outside that rewrite,
 * so built-in calls inside it stay as they are. Defines and declarations come first because the
 * later text may depend on them.
 */
#include "shaders/Composer.h"

#include <cctype>

namespace kf {
namespace {

struct BuiltinRewrite {
    const char* name;
    const char* guarded;
};

// Order matters only for readability: no replacement can be matched by a later row, and "log"
// never takes "log2(" because the digit stands between the name and its parenthesis.
constexpr BuiltinRewrite kRewrites[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

bool IsCallStart(const std::string& text, size_t at, size_t length) {
    if (at > 0) {
        // Rejects a match that is the tail of a longer name or a member: "mypow(" and "v.pow("
        // stay as they are. The unsigned cast matters because isalnum is undefined for negative
        // values, which a non-ASCII byte can give.
        const unsigned char before = static_cast<unsigned char>(text[at - 1]);
        if (before == '.' || before == '_' || std::isalnum(before))
            return false;
    }
    // Spaces and tabs may stand before the parenthesis, but a line break may not. A bare name,
    // such as a variable called "log", is not a call and is kept.
    size_t next = at + length;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
        ++next;
    return next < text.size() && text[next] == '(';
}

std::string RewriteOne(std::string text, const std::string& name, const std::string& guarded) {
    size_t from = 0;
    while ((from = text.find(name, from)) != std::string::npos) {
        if (IsCallStart(text, from, name.size())) {
            text.replace(from, name.size(), guarded);
            // Continues behind the inserted name, so "pow(" becomes "fxPow(" once and the new text
            // is not scanned again.
            from += guarded.size();
        } else {
            from += 1;
        }
    }
    return text;
}

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
    if (size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // The search resumes after the replacement, so the loop ends even if the new text contains the
    // old.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Off is written as 0 and not left undefined, so shader code has to test the value with #if;
// #ifdef would be true in both cases.
std::string Define(const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
}

// fxUV replaces i_uv in the effect's text. As an ordinary global it can be assigned, which a
// shader input cannot.
std::string MainDefines(bool genericInertia, bool make3D, bool motionReveal) {
    return Define("FX_GENERIC_INERTIA", genericInertia) + Define("FX_MAKE_3D", make3D) +
           Define("FX_MOTION_REVEAL", motionReveal) +
           "vec2 fxUV;\n"
           "vec2 fxUV0;\n"
           "uniform sampler2D revealField;\n"
           "uniform sampler2D inertiaField;\n"
           "uniform float fxInertiaPre;\n";
}

// Sets one define naming the pass and leaves out the main program's three flags and its inertia
// uniforms.
std::string PassPrefix(const char* passDefine) {
    return std::string("#define ") + passDefine + " 1\n" +
           "vec2 fxUV;\n"
           "vec2 fxUV0;\n"
           "uniform sampler2D revealField;\n";
}

// The pre and state programs keep the effect's own entry point as an uncalled function and run
// the effect's fxPre / fxState over the frame instead, clamped into what their targets can hold.
std::string PassProgram(const ComposeRequest& request, const ShaderBlocks& blocks, const char* passDefine,
                        const char* function, const char* lowest) {
    // Unlike in the main program, i_uv is not renamed here, so the effect's functions read the
    // shader input directly.
    const std::string effect = ReplaceFirst(request.effectSource, "void main()", "void fxUnusedMainKerv()");
    // Half floats end at 65504, so a state value of 70000 is stored as 65000 and cannot turn into
    // infinity. The lower bound differs by pass: -3 survives in pre but becomes 0 in state.
    const std::string passMain = std::string("\nvoid main() {\n    fragColor = clamp(") + function +
                                 "(i_uv / maxUV), vec4(" + lowest + "), vec4(65000.0));\n}\n";
    return PassPrefix(passDefine) + blocks.safeMath +
           RewriteBuiltins(blocks.commonLibrary + "\n" + effect + "\n" + passMain);
}

} // namespace

// A case-sensitive search of the whole text: even a comment mentioning "inertia" turns the generic
// inertia off, while "Inertia" with a capital does not.
bool UsesGenericInertia(const std::string& effectSource) {
    return effectSource.find("bodyVel") == std::string::npos &&
           effectSource.find("inertia") == std::string::npos;
}

std::string RewriteBuiltins(std::string text) {
    for (const BuiltinRewrite& rewrite : kRewrites)
        text = RewriteOne(std::move(text), rewrite.name, rewrite.guarded);
    return text;
}

ComposedEffect ComposeEffect(const ComposeRequest& request, const ShaderBlocks& blocks) {
    ComposedEffect composed;
    composed.genericInertia = UsesGenericInertia(request.effectSource);
    // The match is exact, so the effect must spell its entry point "void main()"; "void
    // main(void)" would keep its name and clash with another main.
    std::string effect = ReplaceFirst(request.effectSource, "void main()", "void fxMainKerv()");
    // Done before the wrapper is joined, so an i_uv in the wrapper still means the shader input.
    // Longer names change too: "i_uvScale" would become "fxUVScale".
    effect = ReplaceAll(std::move(effect), "i_uv", "fxUV");
    composed.mainCode = MainDefines(composed.genericInertia, request.make3D, request.motionParamsAdded) +
                        blocks.safeMath +
                        RewriteBuiltins(blocks.commonLibrary + "\n" + effect + "\n" + blocks.mainWrapper);
    // A pass that is not enabled leaves its text empty.
    if (request.preEnabled)
        composed.preCode = PassProgram(request, blocks, "FX_PRE", "fxPre", "-65000.0");
    if (request.stateEnabled)
        composed.stateCode = PassProgram(request, blocks, "FX_STATE", "fxState", "0.0");
    return composed;
}

} // namespace kf
