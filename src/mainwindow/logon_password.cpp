#include "mainwindow/logon_password.h"

#include <sodium.h>

namespace
{

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

bool IsPasswordHash(std::string_view stored)
{
    return stored.substr(0, 7) == "$argon2";
}

bool HashUserPassword(const std::string &clear, std::string &hash)
{
    if (!SodiumReady())
        return false;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.data(), clear.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    hash = out;
    return true;
}

PasswordMatch MatchUserPassword(const std::string &stored, const std::string &typed)
{
    if (!SodiumReady())
        return PasswordMatch::None;
    if (IsPasswordHash(stored)) {
        // crypto_pwhash_str_verify needs the NUL-terminated text; a value that is
        // too long to be a hash of ours cannot match.
        if (stored.size() >= crypto_pwhash_STRBYTES)
            return PasswordMatch::None;
        return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0
                   ? PasswordMatch::Hashed
                   : PasswordMatch::None;
    }
    // Digests of equal length compared in constant time, so the time taken tells
    // nothing about where a clear text differs.
    unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char *>(stored.data()), stored.size(),
                       nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char *>(typed.data()), typed.size(),
                       nullptr, 0);
    const bool same = sodium_memcmp(a, b, sizeof a) == 0;
    sodium_memzero(b, sizeof b);
    return same ? PasswordMatch::ClearText : PasswordMatch::None;
}
