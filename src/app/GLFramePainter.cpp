/*
 * Init builds the shader program and one texture; Draw then uploads each frame into that texture
 * and stretches it over a quad. Both need the OpenGL context current, and Init must have succeeded
 * before Draw. The picture is placed by the viewport alone, so the quad and shaders stay the same
 * for every window size. The texture's last size and depth are remembered to avoid allocating it
 * again for each frame.
 */
#include "app/GLFramePainter.h"

#include "views/AspectFit.h"
#include "engine/Frame.h"

namespace {
const char* const VERTEX_SHADER = R"(
attribute vec2 pos;
varying vec2 tc;
void main()
{
    // The first row of the frame is the top of the picture.
    tc = vec2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5);
    gl_Position = vec4(pos, 0.0, 1.0);
}
)";

// swapRB is 0 or 1, so mix picks either the colour as sampled or the one with red and blue
// exchanged. Alpha is forced to 1, whatever the frame holds there.
const char* const FRAGMENT_SHADER = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D tex;
uniform float swapRB;
varying vec2 tc;
void main()
{
    vec3 c = texture2D(tex, tc).rgb;
    gl_FragColor = vec4(mix(c, c.bgr, swapRB), 1.0);
}
)";

// Corners in strip order: bottom left, bottom right, top left, top right.
const GLfloat QUAD[] = {-1, -1, 1, -1, -1, 1, 1, 1};
}  // namespace

bool CGLFramePainter::Init()
{
    initializeOpenGLFunctions();
    auto compile = [this](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(s);
            return GLuint(0);
        }
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    if (!vs || !fs) return false;
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vs);
    glAttachShader(m_Program, fs);
    glLinkProgram(m_Program);
    // The linked program keeps the attached shaders alive; these calls only mark them to go with
    // it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    m_SwapLoc = glGetUniformLocation(m_Program, "swapRB");
    m_PosLoc = glGetAttribLocation(m_Program, "pos");
    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // Plain stretching, as a blit does.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The minifying filter above must not stay at its default, which expects mipmaps that are
    // never made.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void CGLFramePainter::Clear(int viewWidth, int viewHeight)
{
    glViewport(0, 0, viewWidth, viewHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void CGLFramePainter::Draw(const uint8_t* pixels, int width, int height, int bitCount, uint8_t order, int viewWidth,
                           int viewHeight, bool keepAspect)
{
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    if (bitCount == 16) {
        format = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;  // red in the top bits, as in the frame
    } else if (bitCount == 24) {
        format = GL_RGB;
    }
    // With a view 200 high, a picture at y 10 and 100 high gets the OpenGL y 200 - 10 - 100 = 90.
    const QRect pic = FitPicture(width, height, viewWidth, viewHeight, keepAspect);
    // Clear sets the viewport to the whole view, so it has to run before the picture's own
    // viewport is set.
    if (pic.width() != viewWidth || pic.height() != viewHeight) Clear(viewWidth, viewHeight);  // the bars
    // OpenGL counts rows from the bottom.
    glViewport(pic.x(), viewHeight - pic.y() - pic.height(), pic.width(), pic.height());
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    // A 24-bit row of 3 pixels has 9 bytes; with the default alignment of 4, OpenGL would step 12
    // and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are unpadded
    // The byte order is not compared, since it changes only the shader's swap and not the
    // texture's storage.
    if (width != m_TexWidth || height != m_TexHeight || bitCount != m_TexBits) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels);
        m_TexWidth = width;
        m_TexHeight = height;
        m_TexBits = bitCount;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
    }
    glUseProgram(m_Program);
    // 16-bit pixels already unpack with red first; the others are uploaded as if red came first
    // and need the swap unless they are PIXEL_RGBA.
    glUniform1f(m_SwapLoc, bitCount == 16 || order == PIXEL_RGBA ? 0.0f : 1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, 0);  // the quad is read from client memory
    glEnableVertexAttribArray(static_cast<GLuint>(m_PosLoc));
    glVertexAttribPointer(static_cast<GLuint>(m_PosLoc), 2, GL_FLOAT, GL_FALSE, 0, QUAD);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
