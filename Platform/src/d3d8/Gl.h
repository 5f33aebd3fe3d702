// The OpenGL entry points the display areas use, loaded through SDL from the current
// context, so that nothing links against a particular GL library or dispatch layer.
#pragma once

// Prototypes are declared only to name the entry points' types; nothing calls them directly.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL.h>
#include <SDL_opengl.h>

namespace plat::gl {

#define SP_GL_FUNCTIONS(X)                                                                   \
    X(GetError, glGetError)                                               \
    X(GetString, glGetString)                                            \
    X(GetIntegerv, glGetIntegerv)                                      \
    X(Viewport, glViewport)                                               \
    X(Scissor, glScissor)                                                  \
    X(Enable, glEnable)                                                     \
    X(Disable, glDisable)                                                  \
    X(ClearColor, glClearColor)                                         \
    X(ClearDepth, glClearDepth)                                         \
    X(ClearStencil, glClearStencil)                                   \
    X(Clear, glClear)                                                        \
    X(ColorMask, glColorMask)                                            \
    X(DepthMask, glDepthMask)                                            \
    X(StencilMask, glStencilMask)                                      \
    X(DepthFunc, glDepthFunc)                                            \
    X(StencilFunc, glStencilFunc)                                      \
    X(StencilOp, glStencilOp)                                            \
    X(BlendFunc, glBlendFunc)                                            \
    X(BlendEquation, glBlendEquation)                                \
    X(CullFace, glCullFace)                                               \
    X(FrontFace, glFrontFace)                                            \
    X(GenTextures, glGenTextures)                                      \
    X(DeleteTextures, glDeleteTextures)                             \
    X(BindTexture, glBindTexture)                                      \
    X(ActiveTexture, glActiveTexture)                                \
    X(TexImage2D, glTexImage2D)                                         \
    X(TexSubImage2D, glTexSubImage2D)                                \
    X(TexParameteri, glTexParameteri)                                \
    X(PixelStorei, glPixelStorei)                                      \
    X(ReadPixels, glReadPixels)                                         \
    X(DrawArrays, glDrawArrays)                                         \
    X(Flush, glFlush)                                                        \
    X(CreateShader, glCreateShader)                                   \
    X(ShaderSource, glShaderSource)                                   \
    X(CompileShader, glCompileShader)                                \
    X(GetShaderiv, glGetShaderiv)                                      \
    X(GetShaderInfoLog, glGetShaderInfoLog)                       \
    X(DeleteShader, glDeleteShader)                                   \
    X(CreateProgram, glCreateProgram)                                \
    X(AttachShader, glAttachShader)                                   \
    X(BindAttribLocation, glBindAttribLocation)                 \
    X(LinkProgram, glLinkProgram)                                      \
    X(GetProgramiv, glGetProgramiv)                                   \
    X(GetProgramInfoLog, glGetProgramInfoLog)                    \
    X(DeleteProgram, glDeleteProgram)                                \
    X(UseProgram, glUseProgram)                                         \
    X(GetUniformLocation, glGetUniformLocation)                 \
    X(Uniform1i, glUniform1i)                                            \
    X(Uniform1f, glUniform1f)                                            \
    X(Uniform2f, glUniform2f)                                            \
    X(Uniform4f, glUniform4f)                                            \
    X(VertexAttribPointer, glVertexAttribPointer)              \
    X(EnableVertexAttribArray, glEnableVertexAttribArray)  \
    X(DisableVertexAttribArray, glDisableVertexAttribArray) \
    X(GenFramebuffers, glGenFramebuffers)                          \
    X(DeleteFramebuffers, glDeleteFramebuffers)                 \
    X(BindFramebuffer, glBindFramebuffer)                          \
    X(FramebufferTexture2D, glFramebufferTexture2D)           \
    X(FramebufferRenderbuffer, glFramebufferRenderbuffer)  \
    X(CheckFramebufferStatus, glCheckFramebufferStatus)     \
    X(GenRenderbuffers, glGenRenderbuffers)                       \
    X(DeleteRenderbuffers, glDeleteRenderbuffers)              \
    X(BindRenderbuffer, glBindRenderbuffer)                       \
    X(RenderbufferStorage, glRenderbufferStorage)              \
    X(BlitFramebuffer, glBlitFramebuffer)

// X(Clear, glClear) turns into extern decltype(&::glClear) Clear; which is a function pointer with
// the parameters and calling convention of the prototype. The operand of decltype is not
// evaluated, so the GL function itself is never referenced at link time. The leading :: picks the
// global function rather than a name in plat::gl. Without extern, every source file that includes
// this header would define its own copy of the pointers and the link would fail.
#define SP_GL_DECLARE(name, sym) extern decltype(&::sym) name;
// The pointers are null until Load has run, so no gl:: call may come before it, and Load in turn
// needs a current context to look names up in. There is one set for the whole process, not one per
// window: each new presenter's Init fills the same variables again. Calls through them, such as
// gl::Clear(mask), read like ordinary function calls.
SP_GL_FUNCTIONS(SP_GL_DECLARE)
#undef SP_GL_DECLARE

// Loads every entry point from the current context; false when one is missing.
bool Load();

}  // namespace plat::gl
