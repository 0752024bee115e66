/*
 * Sets up a GL context the way a host would and aborts the process when a call disturbs it.
 * Constructing a ContextRig makes the context, its framebuffer, textures and a live neighbour,
 * renders one frame and then counts the GL objects as a baseline. CheckNeighbourRenders shows the
 * order a checked call needs: bind the host state, capture it, make the call, compare, then read
 * the GL error. Every failed check ends in Finding, which does not return.
 */
#include "FuzzHost.h"

#include "MovingSquare.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kffuzz {
namespace {

constexpr uint32_t kHostWidth = 160, kHostHeight = 90;

const char* kHostVertex =
    "#version 410 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
const char* kHostFragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n";

uint32_t HostProgram() {
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER), fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vertex, 1, &kHostVertex, nullptr);
    glShaderSource(fragment, 1, &kHostFragment, nullptr);
    glCompileShader(vertex);
    glCompileShader(fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Shaders still attached are only flagged for deletion, so they live, and are counted by the
    // census, as long as the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// Binding turns the generated name into a real texture object before it is deleted. The
// constructor calls this after making its own textures, so none of them can receive the freed
// name, though GL may reuse it for a later one.
uint32_t DeletedTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    return name;
}

} // namespace

void Finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Members are built in declaration order, so the context exists and is current before the body
// makes any GL object.
ContextRig::ContextRig(const kfhost::PluginLibrary& library) : neighbour(library) {
    if (!context.ok())
        Finding("no GL context: " + context.error());
    const kfhard::SquarePath path{64, 36};
    const std::vector<uint8_t> square = path.PictureAt(1.0);
    // Bytes become floats in 0 to 1, for example 51 to 0.2, so both textures show the same
    // picture.
    std::vector<float> squareFloats(square.begin(), square.end());
    for (float& value : squareFloats)
        value /= 255.0f;
    hostFramebuffer = kfhost::createFramebuffer(kHostWidth, kHostHeight);
    picture = kfhost::createTextureRGBA8(64, 36, square.data());
    padded = kfhost::createTextureRGBA8(60, 30, nullptr, 64, 64, 0xFF00FFFFu);
    floatPicture = kfhost::createTextureRGBA32F(64, 36, squareFloats.data());
    deletedTexture = DeletedTextureName();
    hostProgram_ = HostProgram();
    glGenVertexArrays(1, &hostVertexArray_);
    glBindVertexArray(hostVertexArray_); // made now, so the census below counts it
    glBindVertexArray(0);
    // The census below must hold the neighbour whole: made with every program at once, it makes none in
    // later frames that would read as left behind. The instances the inputs make walk the deferred builds.
    setenv("FX_WAIT_BUILDS", "1", 1);
    const bool made = neighbour.instantiate(kHostWidth, kHostHeight);
    unsetenv("FX_WAIT_BUILDS");
    if (!made)
        Finding("the neighbour instance does not instantiate");
    // Drawing before the count puts whatever the neighbour makes on its first frame into the
    // baseline too.
    CheckNeighbourRenders();
    census = kfhost::takeGLObjectCensus();
}

void ContextRig::BindHostState(const int viewport[4]) {
    if (!context.makeCurrent())
        Finding("eglMakeCurrent failed: " + context.error());
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer.fbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLenum unit = 0; unit < kfhost::GLStateSnapshot::kUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The loop ends on the last unit, so unit 0 has to be made active again.
    glActiveTexture(GL_TEXTURE0);
}

// Changes neither context nor framebuffer, so BindHostState must run first.
void ContextRig::BindCarelessHostState() {
    glUseProgram(hostProgram_);
    glBindVertexArray(hostVertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLenum unit = 0; unit < kfhost::GLStateSnapshot::kUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, unit % 2 ? padded.name : picture.name);
    }
    glActiveTexture(GL_TEXTURE3);
}

void ContextRig::CheckNeighbourRenders() {
    const int viewport[4] = {0, 0, static_cast<int>(kHostWidth), static_cast<int>(kHostHeight)};
    BindHostState(viewport);
    const kfhost::GLStateSnapshot before = kfhost::captureGLState();
    // False, because BindHostState has already bound the framebuffer and viewport that the
    // snapshot holds.
    if (!neighbour.processFrame(picture.asInput(), hostFramebuffer.fbo, false))
        Finding("the neighbour instance no longer renders");
    CheckHostStateAfter(before, "the neighbour's frame");
    CheckNoGLError("the neighbour's frame");
}

void CheckHostStateAfter(const kfhost::GLStateSnapshot& before, const char* call) {
    const kfhost::GLStateSnapshot after = kfhost::captureGLState();
    // With program 7 bound before, 0 or 7 passes and 9 fails; with 0 before, only 0 passes.
    auto zeroOrHost = [](int was, int now) { return now == 0 || now == was; };
    bool ok =
        after.drawFramebuffer == before.drawFramebuffer && after.readFramebuffer == before.readFramebuffer &&
        after.viewport == before.viewport && after.blend == before.blend &&
        after.depthTest == before.depthTest && after.cullFace == before.cullFace &&
        (after.activeTexture == GL_TEXTURE0 || after.activeTexture == before.activeTexture) &&
        zeroOrHost(before.program, after.program) && zeroOrHost(before.vertexArray, after.vertexArray) &&
        zeroOrHost(before.arrayBuffer, after.arrayBuffer);
    for (int unit = 0; unit < kfhost::GLStateSnapshot::kUnits; ++unit)
        ok = ok && zeroOrHost(before.texture2D[unit], after.texture2D[unit]);
    if (!ok)
        Finding(std::string(call) + " left the host's GL state changed:\n" + before.diff(after));
}

void CheckNoGLError(const char* call) {
    // GL keeps an error until it is read, so one raised before the call and not drained is
    // reported here as well.
    const uint32_t error = kfhost::drainGLErrors();
    if (error != GL_NO_ERROR)
        Finding(std::string(call) + " left GL error " + std::to_string(error) + " behind");
}

} // namespace kffuzz
