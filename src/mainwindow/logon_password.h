#pragma once

// User passwords as wms.users keeps them: a libsodium crypto_pwhash_str text
// (argon2id, interactive limits, "$argon2id$v=19$..."), which always starts with
// "$argon2". Any other value is a clear text left by an older version.

#include <string>
#include <string_view>

enum class PasswordMatch {
    None,      // no match (also a damaged hash)
    Hashed,    // the typed text matches a stored hash
    ClearText, // the typed text equals a stored clear text: store its hash now
};

// True when the stored value is a password hash rather than a clear text.
bool IsPasswordHash(std::string_view stored);

// Hashes a password for storing. False when libsodium cannot (out of memory);
// `hash` is then untouched.
bool HashUserPassword(const std::string &clear, std::string &hash);

// Compares a typed password with a stored value in constant time (for a clear
// text, independent of where the texts differ).
PasswordMatch MatchUserPassword(const std::string &stored, const std::string &typed);
