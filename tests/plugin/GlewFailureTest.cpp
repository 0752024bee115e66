// Loading GL entry points is tried once per process: a failed first attempt sticks.
#include "PluginFixture.h"

namespace {

TEST(GlewFailureTest, FailedLoadMakesEveryLaterInstantiationFail) {
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    kfhost::GLContext::releaseCurrent(); // no context: the loader cannot find a GL version
    ffgl::FFGLViewportStruct viewport{0, 0, 64, 36};
    EXPECT_EQ(library.callPtr(ffgl::FF_INSTANTIATE_GL, &viewport).PointerValue, ffgl::failPointer());

    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    EXPECT_EQ(library.callPtr(ffgl::FF_INSTANTIATE_GL, &viewport).PointerValue, ffgl::failPointer());
}

} // namespace
