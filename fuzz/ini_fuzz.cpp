// The INI parser on arbitrary bytes: no crash, no undefined behaviour, and a
// saved file reads back to itself once it has been through one save.

#include "base/codepage.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

std::string SaveOf(std::string_view bytes)
{
    TFastIniFile ini("", true);
    ini.ParseBytes(bytes);
    return ini.ToBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    if (Utf8ToCp1251(Cp1251ToUtf8(input)) != input)
        std::abort();
    (void)Utf8ToCp1251(input); // the bytes taken as malformed UTF-8

    TFastIniFile ini("", true);
    ini.ParseBytes(input);
    for (int i = 0; i < ini.SectionCount(); ++i) {
        const TIniSection *s = ini.GetSection(i);
        // The first section of a name is the one every lookup finds.
        const TIniSection *first = ini.FindSection(s->Name());
        if (!first || !IniNameEquals(first->Name(), s->Name()))
            std::abort();
        for (const TIniParam &p : s->Params()) {
            if (!s->HasKey(p.GetName()))
                std::abort();
            (void)s->ReadInteger(p.GetName(), 0);
            (void)s->ReadFloat(p.GetName(), 0.0);
            (void)StrToFloatAnySep(p.GetValue());
            int v;
            (void)GetListInt(p.GetValue(), 2, v);
        }
    }

    // One save normalises (line breaks and NUL in values become blanks, which
    // may then be trimmed); from then on save and load are each other's inverse.
    const std::string once = ini.ToBytes();
    const std::string twice = SaveOf(once);
    const std::string thrice = SaveOf(twice);
    if (twice != thrice)
        std::abort();
    return 0;
}
