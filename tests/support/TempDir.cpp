#include "TempDir.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <stdexcept>

TTempDir::TTempDir()
{
    QTemporaryDir dir(QDir::tempPath() + "/tallowin-test-XXXXXX");
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    dir.setAutoRemove(false);
    FPath = dir.path().toStdString();
}

TTempDir::~TTempDir()
{
    QDir(QString::fromStdString(FPath)).removeRecursively();
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
