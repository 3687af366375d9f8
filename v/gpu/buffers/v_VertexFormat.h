#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// Component type codes: float, byte, unsigned byte, short, unsigned short, each with 1 to 4 components.
enum VertexAttributeType : int32_t {
    VAT_FLOAT1 = 0, VAT_FLOAT2, VAT_FLOAT3, VAT_FLOAT4,
    VAT_BYTE1, VAT_BYTE2, VAT_BYTE3, VAT_BYTE4,
    VAT_UBYTE1, VAT_UBYTE2, VAT_UBYTE3, VAT_UBYTE4,
    VAT_SHORT1, VAT_SHORT2, VAT_SHORT3, VAT_SHORT4,
    VAT_USHORT1, VAT_USHORT2, VAT_USHORT3, VAT_USHORT4,
};

struct VertexAttribute {
    // Bound to the program's vertex input of the same name.
    std::string mName;
    VertexAttributeType mType = VAT_FLOAT1;
    int32_t mSemantic = 0;
    int32_t mOffset = 0;
    int32_t mComponentCount = 1;
    int32_t mStream = 0;
    bool mNormalized = false;
};

class VertexFormat {
public:
    static constexpr int32_t MAX_STREAMS = 16;

    VertexFormat() = default;
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;
    ~VertexFormat();

    // Appends an attribute at the current end of its stream.
    void AddAttribute(const std::string& name, VertexAttributeType type, int32_t semantic, int32_t stream = 0,
                      bool normalized = false);
    // The layout is complete after every AddAttribute; builders call this when they are done all the same.
    void Finalize() {}
    const VertexAttribute& GetAttribute(int32_t index) const { return mAttributes[static_cast<size_t>(index)]; }
    // The first attribute of exactly that name, or null.
    const VertexAttribute* FindAttribute(const std::string& name) const;
    int32_t GetAttributeCount() const { return static_cast<int32_t>(mAttributes.size()); }

    static int32_t GetComponentCount(VertexAttributeType type) { return type % 4 + 1; }
    static int32_t GetByteSize(VertexAttributeType type);

    int32_t mStrides[MAX_STREAMS] = {};
    std::vector<VertexAttribute> mAttributes;
};

} // namespace v
