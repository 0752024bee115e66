// Makes the link of the n-th program from now report failure, through the entry point the plug-in
// shares with the test (both use the process's one GLEW), for as long as the object lives.
#pragma once

#include <GL/glew.h>

namespace kftest {

class FailingLink {
public:
    explicit FailingLink(int n) : real_(__glewGetProgramiv) {
        countdown = n;
        realGetProgramiv = real_;
        __glewGetProgramiv = &GetProgramiv;
    }
    ~FailingLink() { __glewGetProgramiv = real_; }
    FailingLink(const FailingLink&) = delete;
    FailingLink& operator=(const FailingLink&) = delete;

    // Whether the failing link has come.
    bool Spent() const { return countdown <= 0; }

private:
    static void GLAPIENTRY GetProgramiv(GLuint program, GLenum pname, GLint* params) {
        realGetProgramiv(program, pname, params);
        if (pname == GL_LINK_STATUS && --countdown == 0)
            *params = GL_FALSE;
    }
    static inline int countdown = 0;
    static inline PFNGLGETPROGRAMIVPROC realGetProgramiv = nullptr;
    PFNGLGETPROGRAMIVPROC real_;
};

} // namespace kftest
