/*
 * Seals and opens a password with a key kept in a local file. Protect reads the key, makes it if
 * the file does not exist, and encodes nonce, authentication tag and ciphertext as one base64
 * text; Reveal takes the same steps backwards and never makes a key. Failures leave their reason
 * in error_, which a successful Protect or Reveal clears. The key and the decrypted buffer are
 * wiped after use.
 */
#include "model/password_box.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;

// Owns a descriptor and closes it on every return path; copying is off because two owners would
// close the same number twice.
class Fd
{
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Wipes the key when it leaves scope.
struct KeyBuffer {
    unsigned char bytes[KeySize];
    ~KeyBuffer() { sodium_memzero(bytes, sizeof bytes); }
};

// Reads errno, so it must run before another call can change it.
std::string ErrnoText(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PASSWORD_BOX::PASSWORD_BOX(std::string keyFile) : keyFile_(std::move(keyFile))
{
    // Safe to call repeatedly and from several threads.
    if (sodium_init() < 0)
        error_ = "libsodium cannot be initialised";
}

// Fills KeySize bytes at `key`. `missing` is written only when the open fails, and becomes true
// just for a file that does not exist, so that an unreadable key is not taken for an absent one.
bool PASSWORD_BOX::ReadKey(unsigned char *key, bool *missing)
{
    // O_NOFOLLOW refuses a symbolic link as the key file, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    Fd fd(::open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (missing)
            *missing = errno == ENOENT;
        error_ = ErrnoText(("key file " + keyFile_).c_str());
        return false;
    }
    struct stat st {
    };
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(KeySize)) {
        error_ = "key file " + keyFile_ + " is not a key of this program";
        return false;
    }
    // A key that others may read protects nothing; take the rights back.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd.get(), 0600);
    size_t got = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal, so it goes on until
    // the key is full; an early end of file is a failure.
    while (got < KeySize) {
        const ssize_t n = ::read(fd.get(), key + got, KeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = ErrnoText(("key file " + keyFile_).c_str());
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Writes a new key to a temporary file and links it into place, so a key file
// is never seen half written and two programs starting at once agree on one key.
bool PASSWORD_BOX::MakeKey()
{
    std::string tmp = keyFile_ + ".XXXXXX";
    // mkstemp writes the final name into its argument, so it needs a writable, null-terminated
    // buffer. The name lies beside the key file because a hard link cannot cross file systems.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    Fd fd(::mkstemp(name.data())); // mode 0600
    if (fd.get() < 0) {
        error_ = ErrnoText(("cannot create key file " + keyFile_).c_str());
        return false;
    }
    KeyBuffer key;
    randombytes_buf(key.bytes, KeySize);
    bool ok = ::fchmod(fd.get(), 0600) == 0;
    size_t put = 0;
    while (ok && put < KeySize) {
        const ssize_t n = ::write(fd.get(), key.bytes + put, KeySize - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<size_t>(n);
    }
    // The bytes are flushed before the link gives them the real name.
    ok = ok && ::fsync(fd.get()) == 0;
    // link never replaces an existing file. EEXIST means another program was first, which counts
    // as success: its key stays and this one is dropped.
    if (ok && ::link(name.data(), keyFile_.c_str()) != 0 && errno != EEXIST)
        ok = false;
    if (!ok)
        error_ = ErrnoText(("cannot write key file " + keyFile_).c_str());
    ::unlink(name.data());
    return ok;
}

bool PASSWORD_BOX::Protect(const std::string &clear, std::string &stored)
{
    KeyBuffer key;
    bool missing = false;
    if (!ReadKey(key.bytes, &missing)) {
        // A new key is made only when the file is absent, since replacing one would make earlier
        // values impossible to open. The second read fetches whichever key ended up in the file.
        if (!missing || !MakeKey() || !ReadKey(key.bytes, nullptr))
            return false;
    }
    // An 8-byte password gives 24 + 16 + 8 = 48 bytes, which become 64 base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char *nonce = box.data();
    // A fresh nonce for each call makes the same password seal to a different text every time; it
    // is stored in front because opening needs it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(clear.data()), clear.size(), nonce,
                          key.bytes);
    std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the terminating null, which is cut off here.
    b64.resize(std::strlen(b64.c_str()));
    stored = std::string(Prefix) + b64;
    error_.clear();
    return true;
}

bool PASSWORD_BOX::Reveal(const std::string &stored, std::string &clear)
{
    if (!IsProtected(stored)) {
        error_ = "the value is not in the protected form";
        return false;
    }
    const std::string b64 = stored.substr(Prefix.size());
    // Never hand libsodium the null buffer of an empty vector ("enc1:" alone).
    std::vector<unsigned char> box(std::max<size_t>(b64.size(), 1));
    size_t len = 0;
    // The minimum length also protects the subtractions below, which are unsigned and would wrap
    // on a shorter value.
    if (b64.empty() || sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        error_ = "the protected password is damaged";
        return false;
    }
    KeyBuffer key;
    if (!ReadKey(key.bytes, nullptr))
        return false;
    // For 48 decoded bytes, sealed is 24 and plainSize is 8.
    const size_t sealed = len - crypto_secretbox_NONCEBYTES;
    const size_t plainSize = sealed - crypto_secretbox_MACBYTES;
    std::vector<unsigned char> plain(std::max<size_t>(plainSize, 1)); // an empty password too
    // The tag is verified before anything is decrypted; a wrong key and altered bytes fail alike,
    // so the message names both.
    if (crypto_secretbox_open_easy(plain.data(), box.data() + crypto_secretbox_NONCEBYTES, sealed, box.data(),
                                   key.bytes) != 0) {
        error_ = "the password was protected on another workstation or is damaged";
        return false;
    }
    clear.assign(reinterpret_cast<const char *>(plain.data()), plainSize);
    sodium_memzero(plain.data(), plain.size());
    error_.clear();
    return true;
}

int SealPasswordTool(const std::string &keyFile, std::istream &in, std::ostream &out, std::ostream &err)
{
    std::string clear;
    std::getline(in, clear);
    // Input with Windows line ends leaves a carriage return that would otherwise become part of
    // the password.
    if (!clear.empty() && clear.back() == '\r')
        clear.pop_back();
    PASSWORD_BOX box(keyFile);
    std::string stored;
    // An empty line stops before Protect, so it creates no key file.
    const bool ok = !clear.empty() && box.Protect(clear, stored);
    sodium_memzero(clear.data(), clear.size());
    if (!ok) {
        err << "cannot seal the password: " << (box.Error().empty() ? "no password given" : box.Error()) << '\n';
        return 1;
    }
    out << stored << '\n';
    return out.good() ? 0 : 1;
}
