// Any line from the wire goes through AdamCopyText, AdamParse and AdamAnswerMatches;
// none of them may crash or read outside its buffers, whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "control/adam_protocol.h"

namespace {

const ADAM_MSG* Requests()
{
    static ADAM_MSG requests[3 * AdamCommandCount];
    static bool built = false;
    if (!built) {
        for (int a = 1; a <= 3; ++a)
            for (int i = 0; i < AdamCommandCount; ++i)
                AdamBuild(requests[(a - 1) * AdamCommandCount + i], static_cast<std::uint8_t>(a),
                          AdamCommandWord(i), i == ADAM_READ ? "VER" : "X", true);
        built = true;
    }
    return requests;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ADAM_MSG* requests = Requests();

    // 1. The raw bytes fill the whole text field, without a terminator when long enough.
    ADAM_MSG reply;
    std::size_t n = size < sizeof reply.text ? size : sizeof reply.text;
    std::memcpy(reply.text, data, n);
    if (n < sizeof reply.text)
        reply.text[n] = '\0';
    if (AdamParse(reply)) {
        for (int i = 0; i < 3 * AdamCommandCount; ++i)
            AdamAnswerMatches(reply, requests[i]);
        // A parsed frame's fields are terminated within their sizes.
        if (strnlen(reply.command, sizeof reply.command) == sizeof reply.command ||
            strnlen(reply.params, sizeof reply.params) == sizeof reply.params ||
            strnlen(reply.key, sizeof reply.key) == sizeof reply.key ||
            strnlen(reply.value, sizeof reply.value) == sizeof reply.value)
            __builtin_trap();
    }

    // 2. As a terminated line through the receive path's copy.
    static char line[4096];
    std::size_t m = size < sizeof line - 1 ? size : sizeof line - 1;
    std::memcpy(line, data, m);
    line[m] = '\0';
    ADAM_MSG copied;
    AdamCopyText(copied.text, line);
    AdamIsAnswer(copied.text);
    AdamParse(copied);

    // 3. As the parameters and the command word of a built request.
    std::string_view text(line, std::strlen(line));
    ADAM_MSG built;
    if (AdamBuild(built, 1, "WRITE", text, true) && built.address != 1)
        __builtin_trap();
    std::size_t half = text.size() / 2;
    AdamBuild(built, 2, text.substr(0, half), text.substr(half), false);

    char key[32], value[1024];
    SplitKeyValue(line, key, value);
    return 0;
}
