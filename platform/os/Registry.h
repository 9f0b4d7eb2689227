#pragma once
// The registry layer: keys with a default value each, kept in a small file beside the program.
// Nothing outside the program's folder is touched. Key paths join their levels with "\" and are
// compared ignoring ASCII letter case; writing a key makes its parent keys exist too.
//
// File format, one line per key written, in the order first written:
//   key path, TAB, default value, LF   ("\" "\t" "\n" "\r" inside either are written as \\ \t \n \r)

#include <map>
#include <string>
#include <vector>

class TRegistry
{
public:
    virtual ~TRegistry() = default;
    virtual bool KeyExists(const std::string& key) = 0;
    // The key's default value; "" when the key or its value is missing.
    virtual std::string ReadDefault(const std::string& key) = 0;
    // Sets the key's default value, creating the key; false (reason in `error`) when not stored.
    virtual bool WriteDefault(const std::string& key, const std::string& value, std::string& error) = 0;
};

// Keys in memory, for tests; remembers every write in order.
class TMemoryRegistry : public TRegistry
{
public:
    bool KeyExists(const std::string& key) override;
    std::string ReadDefault(const std::string& key) override;
    bool WriteDefault(const std::string& key, const std::string& value, std::string& error) override;

    std::vector<std::pair<std::string, std::string>> Writes;
    bool FailWrite = false;
};

// Keys in a file; the file is read on every call and replaced whole (mode 0600) on every write.
class TFileRegistry : public TRegistry
{
public:
    explicit TFileRegistry(std::string path) : FPath(std::move(path)) {}
    bool KeyExists(const std::string& key) override;
    std::string ReadDefault(const std::string& key) override;
    bool WriteDefault(const std::string& key, const std::string& value, std::string& error) override;
    const std::string& Path() const { return FPath; }

    // The program's registry file: its folder + "/" + its file name up to the first "." + ".REG".
    static std::string DefaultPath();

private:
    std::string FPath;
};

// The installed registry (the program's registry file by default); callers never own it.
TRegistry& Registry();
// Installs a registry (nullptr: the program's file) and returns the one it replaced; the caller
// keeps ownership.
TRegistry* InstallRegistry(TRegistry* registry);
