#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// The stored form of the database password: "enc1:" followed by the base64 of
// a libsodium secretbox (nonce, then the sealed text) under a key that belongs
// to this workstation. The key is a file of 32 random bytes, mode 0600, made
// on first use. A value without the prefix is a clear text of an older file.
class PASSWORD_BOX
{
public:
    static constexpr std::string_view Prefix = "enc1:";

    explicit PASSWORD_BOX(std::string keyFile);

    static bool IsProtected(std::string_view stored) { return stored.substr(0, Prefix.size()) == Prefix; }

    // Seals `clear`, making the key file when there is none. False on failure
    // (the key cannot be made or read); `stored` is then untouched.
    bool Protect(const std::string &clear, std::string &stored);
    // Opens a protected value. False when there is no key, or the value was
    // sealed under another key or is damaged; `clear` is then untouched.
    bool Reveal(const std::string &stored, std::string &clear);

    // Why the last call failed; never holds the password.
    const std::string &Error() const { return error_; }
    const std::string &KeyFile() const { return keyFile_; }

private:
    bool ReadKey(unsigned char *key, bool *missing);
    bool MakeKey();

    std::string keyFile_;
    std::string error_;
};

// The program's "--seal-password KEYFILE" mode for set-up scripts: reads one password
// line from `in`, writes its protected form (one line) to `out`, so a script never puts
// the clear text into a settings file. Returns the exit status (0 sealed, 1 failed,
// with the reason, never the password, on `err`).
int SealPasswordTool(const std::string &keyFile, std::istream &in, std::ostream &out, std::ostream &err);
