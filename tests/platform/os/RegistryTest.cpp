/*
 * Checks TFileRegistry, which keeps default values under backslash key paths in one file. Writes
 * must read back through a new object on the same path, paths must match without case, and parents
 * of written keys must exist without values. A write that cannot reach its folder fails with a
 * reason. InstallRegistry swaps the object behind Registry().
 */
#include "Registry.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

TEST(FileRegistryTest, WrittenKeysReadBackWithParentsAndIgnoringCase)
{
    TTempDir dir;
    TFileRegistry registry(dir.File("Tallowin.REG"));
    EXPECT_FALSE(registry.KeyExists("HKEY_CLASSES_ROOT\\.qpk"));
    std::string error;
    ASSERT_TRUE(registry.WriteDefault("HKEY_CLASSES_ROOT\\Veldmark\\Shell\\Open\\Command",
                                      "\"/opt/t/Tallowin\" \"%1\"", error));
    ASSERT_TRUE(registry.WriteDefault("HKEY_CLASSES_ROOT\\.qpk", "Veldmark", error));
    // This write reaches the same key as ".qpk", because case is ignored. The tab, backslash and
    // newline in the value must survive a reopen.
    ASSERT_TRUE(registry.WriteDefault("HKEY_CLASSES_ROOT\\.QPK", "Other\tvalue\\with\nbreaks", error));

    TFileRegistry reopened(dir.File("Tallowin.REG"));
    EXPECT_EQ(reopened.ReadDefault("hkey_classes_root\\.qpk"), "Other\tvalue\\with\nbreaks");
    EXPECT_EQ(reopened.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark\\Shell\\Open\\Command"),
              "\"/opt/t/Tallowin\" \"%1\"");
    EXPECT_TRUE(reopened.KeyExists("HKEY_CLASSES_ROOT\\Veldmark\\Shell"));
    // A mere prefix of a key name is not a key, while a parent path exists and reads as an empty
    // default.
    EXPECT_FALSE(reopened.KeyExists("HKEY_CLASSES_ROOT\\Veld"));
    EXPECT_EQ(reopened.ReadDefault("HKEY_CLASSES_ROOT\\Veldmark"), "");

    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File("Tallowin.REG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileRegistryTest, UnwritableFolderFailsWithAReason)
{
    TFileRegistry registry("/nonexistent-folder/Tallowin.REG");
    std::string error;
    EXPECT_FALSE(registry.WriteDefault("A", "B", error));
    EXPECT_FALSE(error.empty());
}

TEST(RegistrySeamTest, InstalledRegistryReplacesTheProgramsFile)
{
    TMemoryRegistry memory;
    // InstallRegistry returns the object it replaced; putting it back at once means the global
    // never points at memory once memory is gone.
    TRegistry* previous = InstallRegistry(&memory);
    std::string error;
    const bool written = Registry().WriteDefault("K", "V", error);
    InstallRegistry(previous);
    EXPECT_TRUE(written);
    EXPECT_EQ(memory.Writes.size(), 1u);
    EXPECT_NE(&Registry(), &memory);
    EXPECT_NE(TFileRegistry::DefaultPath().find(".REG"), std::string::npos);
}

} // namespace
