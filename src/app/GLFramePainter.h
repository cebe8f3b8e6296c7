#pragma once
// Draws one frame, straight from its memory, stretched over the current
// OpenGL surface or, keeping its aspect ratio, between black bars. The pixels
// go into a texture as they are (16-bit as 5-6-5, 24-bit B, G, R and 32-bit
// B, G, R, A as bytes, turned around by the shader, and 32-bit R, G, B, A as
// they are). Needs a current context for every call; one painter per context.
#include <cstdint>

#include <QOpenGLFunctions>

class CGLFramePainter : protected QOpenGLFunctions {
public:
    // False when the shaders cannot be built.
    bool Init();
    // Frame rows are top row first; order is the frame's PIXEL_*; the
    // viewport is in device pixels.
    void Draw(const uint8_t* pixels, int width, int height, int bitCount, uint8_t order, int viewWidth, int viewHeight,
              bool keepAspect);
    void Clear(int viewWidth, int viewHeight);

private:
    GLuint m_Program = 0;
    GLuint m_Texture = 0;
    GLint m_SwapLoc = -1;
    GLint m_PosLoc = -1;
    int m_TexWidth = 0;
    int m_TexHeight = 0;
    int m_TexBits = 0;
};
