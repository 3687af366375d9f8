/*
 * Passes the application's clear, copy and draw calls unchanged to one shared v::TextureUtil that
 * is set up with the application's shader names.
 */
#include "render/ZTTextureCopy.h"

ZTTextureCopy& ZTTextureCopy::GetInstance()
{
    // Made on the first call and kept until the process exits, so the copier is not set up before
    // something asks for it.
    static ZTTextureCopy instance;
    return instance;
}

// One vertex shader name serves both fragment shader names, the plain and the rectangle one.
ZTTextureCopy::ZTTextureCopy()
    : mCopier({"zt.ZTTextureCopy", "Zentrope.Shader.Vertex.Copy", "Zentrope.Shader.Fragment.Copy",
               "Zentrope.Shader.Fragment.CopyRect"})
{
}

void ZTTextureCopy::Clear(v::Texture2D* destination, const v::ColorRGBA& color)
{
    mCopier.Clear(destination, color);
}

void ZTTextureCopy::Copy(v::Texture2D* source, v::Texture2D* destination, bool flip, v::Shader* shader,
                         const v::BlendState& blend)
{
    mCopier.Copy(source, destination, flip, shader, blend);
}

void ZTTextureCopy::CopyRect(v::Texture2D* source, v::Texture2D* destination, bool flip)
{
    mCopier.CopyRect(source, destination, flip);
}

void ZTTextureCopy::CopyAt(v::Texture2D* source, v::Texture2D* destination, bool flip, v::Shader* shader,
                           const v::BlendState& blend, const v::Point2f& offset)
{
    mCopier.CopyAt(source, destination, flip, shader, blend, offset);
}

void ZTTextureCopy::Draw(int32_t width, int32_t height, bool flip)
{
    mCopier.Draw(width, height, flip);
}
