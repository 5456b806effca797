#pragma once
// A settings file that holds a given text, in a fresh folder of the test.
#include "base/ini_file.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <memory>
#include <string>

class IniTextFile
{
protected:
    vexa3::test::TempDir dir;
    std::unique_ptr<TFastIniFile> Ini(const std::string &text = {})
    {
        const std::string name = dir.path() + "Vexa.ini";
        FILE *f = std::fopen(name.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return std::make_unique<TFastIniFile>(name);
    }
};
