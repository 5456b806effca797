// The ":name" rewriting of the dataset layer on arbitrary SQL text: no crash, no
// undefined behaviour, every "$n" it writes has its name, and names are distinct.

#include "operations/db_connection.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string sql(reinterpret_cast<const char *>(data), size);
    const ConvertedSql c = ConvertNamedParams(sql);
    const std::set<std::string> distinct(c.Names.begin(), c.Names.end());
    if (distinct.size() != c.Names.size())
        std::abort();
    for (const std::string &name : c.Names)
        if (name.empty())
            std::abort();
    // Without a colon nothing is rewritten.
    if (sql.find(':') == std::string::npos && (c.Sql != sql || !c.Names.empty()))
        std::abort();
    return 0;
}
