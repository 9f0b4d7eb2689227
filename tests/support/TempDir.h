#pragma once
// A fresh temporary folder for one test, removed with everything in it when the test ends.

#include <string>

class TTempDir
{
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path of a file or folder inside the temporary folder.
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// Whole contents of a file as bytes ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
