/*
 * Keeps the process's one set of makers, created empty on first use.
 */
#include "app/ZTShellParts.h"

ZTShellParts& ZTGetShellParts()
{
    static ZTShellParts parts;
    return parts;
}
