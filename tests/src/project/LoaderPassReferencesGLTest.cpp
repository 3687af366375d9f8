/*
 * Gives parameters a render pass to follow, writes them with their document and reads the text
 * back. The writer stores the position of the pass in the document, and the reader puts that
 * number in a static ZTLoader map keyed by the new parameter, leaving the pass unset. The maps are
 * therefore cleared before reading and again before the parameters are destroyed.
 */
#include "tests/src/document/DocumentTestSupport.h"
#include "tests/src/project/LoaderXMLSupport.h"

#include "project/ZTLoader.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "document/ZTRenderPass.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using LoaderPassReferences = DocumentTest;

// Parameters that follow a pass write its position in the document and read it back as a pending
// reference; the document reader resolves those once every pass exists.
TEST_F(LoaderPassReferences, AreWrittenAsIndexes)
{
    ZTDocument document;
    document.AddRenderPass();
    document.AddRenderPass();
    document.AddRenderPass();
    const auto passes = document.GetPasses();
    ASSERT_EQ(passes.size(), 3u);
    // Constructed for the document but never added to its passes, so it has no position to write.
    ZTRenderPass outside(&document, false);

    ZTOwnedList<ZTParameter> written;
    written.push_back(ZTParameter::Create(ZTParameter::FRAME_PREV_PASS, "p", "p", &document, nullptr));
    written.push_back(ZTParameter::Create(ZTParameter::FRAME_RESOLUTION, "r", "r", &document, nullptr));
    written.push_back(ZTParameter::Create(ZTParameter::FRAME_RESOLUTION, "l", "l", &document, nullptr));
    auto* prev = static_cast<ZTParameterPrevPass*>(written[0].get());
    // Pass 2 for one parameter and pass 0 for another: 0 is a real position and must not be taken
    // for no reference.
    prev->SetRenderPass(static_cast<ZTRenderPass*>(passes[2]));
    prev->SetAttachment(false);
    auto* first = static_cast<ZTParameterFrameResolution*>(written[1].get());
    first->SetRenderPass(static_cast<ZTRenderPass*>(passes[0]));
    auto* lost = static_cast<ZTParameterFrameResolution*>(written[2].get());
    lost->SetRenderPass(&outside);

    std::ostringstream out;
    ZTLoader::WriteParameters(&document, nullptr, true, written, out, "");
    const std::string text = out.str();
    // The index comes before the kind's other keys.
    EXPECT_NE(text.find("<renderPassIndex>2</renderPassIndex><attachment>0</attachment>"), std::string::npos) << text;
    EXPECT_NE(text.find("<variableName><![CDATA[r]]></variableName><uiExpanded>1</uiExpanded><renderPassIndex>0</renderPassIndex>"),
              std::string::npos)
        << text;
    // The pass outside the document is written as -1, not left out.
    EXPECT_NE(text.find("<renderPassIndex>-1</renderPassIndex>"), std::string::npos) << text;

    ZTLoader::sPrevPassIndices.clear();
    ZTLoader::sFrameResolutionIndices.clear();
    ParsedXML xml(text);
    ZTOwnedList<ZTParameter> read;
    // Starts false so that the true expected below must come from the text.
    bool expanded = false;
    ZTLoader::ReadParameters(&document, nullptr, expanded, read, xml.First());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(expanded);
    EXPECT_EQ(ZTLoader::sPrevPassIndices.at(read[0].get()), 2);
    EXPECT_EQ(ZTLoader::sFrameResolutionIndices.at(read[1].get()), 0);
    // The -1 is stored like any other index, so whatever resolves the map has to handle it.
    EXPECT_EQ(ZTLoader::sFrameResolutionIndices.at(read[2].get()), -1);
    EXPECT_FALSE(static_cast<ZTParameterPrevPass*>(read[0].get())->GetAttachment());
    // Nothing is linked until the document reader resolves the indexes.
    EXPECT_EQ(static_cast<ZTParameterPrevPass*>(read[0].get())->GetRenderPass(), nullptr);
    ZTLoader::sPrevPassIndices.clear();
    ZTLoader::sFrameResolutionIndices.clear();
}
