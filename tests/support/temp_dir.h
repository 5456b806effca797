#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <QTemporaryDir>

namespace vexa3::test {

// A fresh folder for one test, removed afterwards; path() ends with "/".
class TempDir {
public:
    TempDir() : dir_(QDir::tempPath() + "/vexa3-test-XXXXXX") {}
    std::string path() const { return dir_.path().toStdString() + "/"; }
    QString qpath() const { return dir_.path() + "/"; }
    bool ok() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

// The bytes of a file as they stand ("" when it cannot be read).
inline std::string FileBytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace vexa3::test
