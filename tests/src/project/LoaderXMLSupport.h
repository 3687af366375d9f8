#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>

#include <string>

// Parses written elements inside a root so readers can be handed the root or its first child.
struct ParsedXML {
    explicit ParsedXML(const std::string& body)
    {
        Poco::XML::DOMParser parser;
        mDocument = parser.parseString("<root>" + body + "</root>");
    }
    Poco::XML::Element* Root() const { return mDocument->documentElement(); }
    Poco::XML::Element* First() const
    {
        for (Poco::XML::Node* node = Root()->firstChild(); node; node = node->nextSibling())
            if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE)
                return static_cast<Poco::XML::Element*>(node);
        return nullptr;
    }
    Poco::AutoPtr<Poco::XML::Document> mDocument;
};
