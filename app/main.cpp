#include <cstdio>

int main()
{
    std::fprintf(stderr, "vexa3: the main window is not built yet\n");
    return 0;
}
