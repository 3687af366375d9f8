#pragma once

#include <Poco/Dynamic/Struct.h>

#include <string>
#include <vector>

namespace v {

// Reads one member of a parsed JSON object into a typed variable through the member's text, so a
// number, a string or a boolean all serve. False when the member is absent or its text does not
// parse; an empty (null) member raises Poco::InvalidAccessException.
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, std::string& out);
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, bool& out);
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, int& out);
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, unsigned int& out);
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, float& out);
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, double& out);
// Appends the text of each element of an array member; false for anything that is not an array.
bool GetStructValue(const Poco::DynamicStruct& object, const std::string& name, std::vector<std::string>& out);

} // namespace v
