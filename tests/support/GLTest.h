// A test on a headless GL context of its own whose tear-down is a leak check: every GL object of every
// kind alive at the end was alive at the start, and the GL error flag is clear. A fixture that makes GL
// objects of its own in SetUp releases them in its TearDown before calling this one's.
#pragma once

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace kftest {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        before_ = kfhost::takeGLObjectCensus();
    }

    void TearDown() override {
        if (!context.ok())
            return;
        ASSERT_TRUE(context.makeCurrent());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error was left behind";
        const kfhost::GLObjectCensus after = kfhost::takeGLObjectCensus();
        EXPECT_EQ(after, before_) << "GL objects left alive: " << after.describe()
                                  << "\nat the start: " << before_.describe();
    }

    const kfhost::GLObjectCensus& CensusAtStart() const { return before_; }

    kfhost::GLContext context;

private:
    kfhost::GLObjectCensus before_;
};

} // namespace kftest
