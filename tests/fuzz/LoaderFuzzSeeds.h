#pragma once

#include <string>

// Writes the fuzzer's starting material into the folder: "seeds/" (projects the program
// writes itself, variants of them with absurd values, and hostile files) and "loader.dict" (the
// element, attribute and enumeration words of a saved project). False when something is not written.
bool WriteLoaderSeeds(const std::string& folder);
