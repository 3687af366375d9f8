// Carries the test programs' shared precompiled header (see tests/CMakeLists.txt).
int main()
{
    return 0;
}
