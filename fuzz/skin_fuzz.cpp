// A skin file on arbitrary bytes: it reads or is refused, never crashes; a style
// sheet and a style name come out as the file holds them or not at all.

#include "fuzz_file.h"
#include "mainwindow/skin_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TSkinData skin;
    (void)ReadSkinFile(FuzzFile(".skin", data, size), skin);
    (void)skin.MainColour.name();
    (void)skin.Palette.color(QPalette::Window);
    return 0;
}
