/*
 * Compiles and links GLSL programs, and holds the shader sources for drawing textures through one
 * or two masks. shadersCreateProgram makes the program object, passes it to shaderAttachFromSource
 * once for each stage, then links it and returns it only if the link succeeded. A stage that fails
 * is logged there and not reported back, so the link status alone decides the result. The name
 * lookups at the end make no GL calls and read two constant tables.
 */
#include "opengl_directx/QVShaders.h"

#include <GL/glew.h>

#include <cstring>
#include <string>

#include "common/QVLogging.h"

char const* const vertex_shader_default =
    "#version 120\n"
    "void main() {\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "  gl_Position = ftransform();\n"
    "}\n";

char const* const vertexShaderMasking =
    "void main() {\n"
    "  gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * gl_Vertex;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "}\n";

// The mask's strength is the mean of its red, green and blue, capped by its alpha: white at alpha
// 0.5 gives min(1.0, 0.5) = 0.5, and a picture alpha of 0.8 then comes out as 0.4. The picture's
// colour is not multiplied by the result, so it suits straight-alpha blending.
char const* const pixelShaderMasking =
    "uniform sampler2D texture;\n"
    "uniform sampler2D textureMask;\n"
    "void main() {\n"
    "  vec4 m = texture2D(textureMask, gl_TexCoord[1].st);\n"
    "  float maskValue = (m.r + m.g + m.b) / 3.0;\n"
    "  vec4 picture = texture2D(texture, gl_TexCoord[0].st);\n"
    "  gl_FragColor = vec4(picture.rgb, min(maskValue, m.a) * picture.a);\n"
    "}\n";

char const* const vertexShaderMasking2 =
    "void main() {\n"
    "  gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * gl_Vertex;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_TexCoord[1] = gl_MultiTexCoord1;\n"
    "  gl_TexCoord[2] = gl_MultiTexCoord2;\n"
    "}\n";

// The weaker mask decides; the two are not multiplied. Masks of 0.5 and 0.5 leave 0.5 of the
// picture's alpha, not 0.25.
char const* const pixelShaderMasking2 =
    "uniform sampler2D texture;\n"
    "uniform sampler2D textureMask;\n"
    "uniform sampler2D textureMask2;\n"
    "void main() {\n"
    "  vec4 m1 = texture2D(textureMask, gl_TexCoord[1].st);\n"
    "  vec4 m2 = texture2D(textureMask2, gl_TexCoord[2].st);\n"
    "  float mask1 = min((m1.r + m1.g + m1.b) / 3.0, m1.a);\n"
    "  float mask2 = min((m2.r + m2.g + m2.b) / 3.0, m2.a);\n"
    "  vec4 picture = texture2D(texture, gl_TexCoord[0].st);\n"
    "  gl_FragColor = vec4(picture.rgb, min(mask1, mask2) * picture.a);\n"
    "}\n";

namespace {

constexpr char const* kEffectNames[] = {"None", "Water", "ZoomBlur", "Invert", "Toon", "Tiles",
                                        "Red",  "Green", "Blue",     "B/W",    "Sepia"};
constexpr char const* kTransitionNames[] = {"Fade",    "Cut",     "Slide H",  "Slide V", "Wave", "Circle",
                                            "Swipe H", "Swipe V", "Pixelate", "Blinds",  "Blur"};
constexpr int kNameCount = 11;
// copyName takes an array of exactly kNameCount entries and both totals return that number, so a
// name added to one table needs one in the other as well.
static_assert(sizeof(kEffectNames) / sizeof(kEffectNames[0]) == kNameCount);
static_assert(sizeof(kTransitionNames) / sizeof(kTransitionNames[0]) == kNameCount);

// No size is passed, so the destination must hold the longest name: "ZoomBlur" and "Pixelate" have
// 8 characters, which with the ending zero fill the 9 bytes of kShaderNameBytes exactly. A longer
// name needs that constant raised.
void copyName(char const* const (&names)[kNameCount], int index, char* destination) {
  if (destination == nullptr) return;
  char const* name = index >= 0 && index < kNameCount ? names[index] : "";
  std::strcpy(destination, name);
}

std::string infoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) {
    if (isProgram) {
      glGetProgramInfoLog(object, length, nullptr, text.data());
    } else {
      glGetShaderInfoLog(object, length, nullptr, text.data());
    }
    // The length GL reports counts the ending zero, which is cut off here so that the string's
    // size matches its text.
    text.resize(std::strlen(text.c_str()));
  }
  return text;
}

}  // namespace

unsigned shadersCreateProgram(char const* fragmentSource, char const* vertexSource) {
  GLuint const program = glCreateProgram();
  if (program == 0) {
    QVLOG("error: GLSL cannot create program");
    return 0;
  }
  shaderAttachFromSource(program, GL_VERTEX_SHADER, vertexSource != nullptr ? vertexSource : vertex_shader_default);
  shaderAttachFromSource(program, GL_FRAGMENT_SHADER, fragmentSource);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  // The log belongs to the program object, so it has to be read before the program is deleted.
  QVLOG("sceneInit(): Program linking failed: %s\n", infoLog(program, true).c_str());
  glDeleteProgram(program);
  return 0;
}

void shaderAttachFromSource(unsigned program, unsigned shaderType, char const* source) {
  if (source == nullptr) return;
  GLuint const shader = glCreateShader(shaderType);
  if (shader == 0) {
    QVLOG("error: (shaderCompileFromSource) cannot create shader");
    return;
  }
  GLint const length = static_cast<GLint>(std::strlen(source));
  glShaderSource(shader, 1, &source, &length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    QVLOG("shaderCompileFromSource(): Unable to compile:\n%s\nSOURCE:\n%s\n", infoLog(shader, false).c_str(), source);
    glDeleteShader(shader);
    return;
  }
  glAttachShader(program, shader);
  // Deleting an attached shader only marks it: GL keeps it until the program is deleted or the
  // shader is detached, so the caller has just the program to free.
  glDeleteShader(shader);
}

int getVideoEffectsGLSLTotal() { return kNameCount; }
int getVideoTransitionsGLSLTotal() { return kNameCount; }
void getVideoEffectGLSLName(int index, char* destination) { copyName(kEffectNames, index, destination); }
void getVideoTransitionGLSLName(int index, char* destination) { copyName(kTransitionNames, index, destination); }
