/*
 * Describes how vertex attributes lie in their streams. Each added attribute starts at its
 * stream's current stride and then extends it, so the order of AddAttribute calls is the memory
 * layout, without padding.
 */
#include "v/gpu/buffers/v_VertexFormat.h"

#include "v/gpu/device/v_RenderDevice.h"

namespace v {

VertexFormat::~VertexFormat()
{
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false))
        device->ReleaseVertexFormat(this);
}

int32_t VertexFormat::GetByteSize(VertexAttributeType type)
{
    // One entry per group of four type codes. VAT_SHORT3 is 14: 14 / 4 = 3 picks 2 bytes, times 3
    // components gives 6.
    static constexpr int32_t sElementBytes[] = {4, 1, 1, 2, 2};
    if (type < 0 || type > VAT_USHORT4)
        return 0;
    return sElementBytes[type / 4] * GetComponentCount(type);
}

const VertexAttribute* VertexFormat::FindAttribute(const std::string& name) const
{
    for (const VertexAttribute& attribute : mAttributes) {
        if (attribute.mName == name)
            return &attribute;
    }
    return nullptr;
}

void VertexFormat::AddAttribute(const std::string& name, VertexAttributeType type, int32_t semantic, int32_t stream,
                                bool normalized)
{
    if (stream < 0 || stream >= MAX_STREAMS)
        return;
    VertexAttribute attribute;
    attribute.mName = name;
    attribute.mType = type;
    attribute.mSemantic = semantic;
    // A FLOAT3 followed by a UBYTE4 gets offsets 0 and 12 and leaves a stride of 16.
    attribute.mOffset = mStrides[stream];
    attribute.mComponentCount = GetComponentCount(type);
    attribute.mStream = stream;
    attribute.mNormalized = normalized;
    mAttributes.push_back(attribute);
    mStrides[stream] += GetByteSize(type);
}

} // namespace v
