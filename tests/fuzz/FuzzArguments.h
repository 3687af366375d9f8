#pragma once

// The targets' own arguments. libFuzzer leaves arguments that start with "--" alone.
#include <cstdlib>
#include <cstring>
#include <string>

// The value of "<prefix><value>" among the arguments, or null when it is not there.
inline const char* FuzzArgument(int argc, char** argv, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, length) == 0)
            return argv[i] + length;
    return nullptr;
}

// Started with "--write-seeds=<folder>", a target writes its seeds there and ends instead of fuzzing.
template <typename Write>
void WriteSeedsWhenAsked(int argc, char** argv, Write write)
{
    if (const char* folder = FuzzArgument(argc, argv, "--write-seeds="))
        std::exit(write(std::string(folder)) ? EXIT_SUCCESS : EXIT_FAILURE);
}
