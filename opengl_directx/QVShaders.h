// GLSL programs of the render layer: building a program from sources, the masking programs
// textures are drawn through, and the names of the video effects and transitions offered in
// the video settings (no program exists for those: the names are stored only).
// Render thread only, with a context current and the GL entry points loaded.
#pragma once

// Program linked from `fragmentSource` and `vertexSource` (null: the default vertex shader),
// or 0, logged. A shader that does not compile is left out and the link goes on without it.
unsigned shadersCreateProgram(char const* fragmentSource, char const* vertexSource);
// Compiles one shader of `shaderType` and attaches it to `program`; nothing for a null source.
void shaderAttachFromSource(unsigned program, unsigned shaderType, char const* source);

extern char const* const vertex_shader_default;
extern char const* const vertexShaderMasking;
extern char const* const pixelShaderMasking;
extern char const* const vertexShaderMasking2;
extern char const* const pixelShaderMasking2;

// Destinations hold at least kShaderNameBytes; an index outside 0..10 writes "", a null
// destination is left alone.
constexpr int kShaderNameBytes = 9;
int getVideoEffectsGLSLTotal();
int getVideoTransitionsGLSLTotal();
void getVideoEffectGLSLName(int index, char* destination);
void getVideoTransitionGLSLName(int index, char* destination);
