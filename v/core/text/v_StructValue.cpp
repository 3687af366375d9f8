#include "v/core/text/v_StructValue.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

namespace v {

namespace {

std::string TextOf(const Poco::Dynamic::Var& value)
{
    if (value.isEmpty())
        throw Poco::InvalidAccessException("Can not convert empty value.");
    return value.isString() ? value.extract<std::string>() : value.convert<std::string>();
}

// The member's text, or false when the member is absent.
bool FindText(const Poco::DynamicStruct& object, const std::string& name, std::string& text)
{
    auto it = object.find(name);
    if (it == object.end())
        return false;
    text = TextOf(it->second);
    return true;
}

} // namespace

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, std::string& out)
{
    return FindText(object, name, out);
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, bool& out)
{
    std::string text;
    bool value = false;
    if (!FindText(object, name, text) || !Poco::NumberParser::tryParseBool(text, value))
        return false;
    out = value;
    return true;
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, int& out)
{
    std::string text;
    int value = 0;
    if (!FindText(object, name, text) || !Poco::NumberParser::tryParse(text, value, ','))
        return false;
    out = value;
    return true;
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, unsigned int& out)
{
    std::string text;
    unsigned int value = 0;
    if (!FindText(object, name, text) || !Poco::NumberParser::tryParseUnsigned(text, value, ','))
        return false;
    out = value;
    return true;
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, float& out)
{
    std::string text;
    double value = 0.0;
    if (!FindText(object, name, text) || !Poco::NumberParser::tryParseFloat(text, value, '.', ','))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, double& out)
{
    std::string text;
    if (!FindText(object, name, text))
        return false;
    return Poco::NumberParser::tryParseFloat(text, out, '.', ',');
}

bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, std::vector<std::string>& out)
{
    auto it = object.find(name);
    if (it == object.end())
        return false;
    const Poco::Dynamic::Var& value = it->second;
    if (value.isEmpty() || value.isString() || !value.isArray())
        return false;
    for (size_t i = 0; i < value.size(); ++i)
        out.push_back(TextOf(value[i]));
    return true;
}

} // namespace v
