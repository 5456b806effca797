#pragma once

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

} // namespace vexa3::test
