/*
 * Checks how the catalogue file decides on WAL, which needs memory shared by its users on one
 * machine: first by file system type, then by folder, then on a catalogue really opened.
 */
#include "CatalogueFixture.h"

#include <sys/vfs.h>

namespace
{
struct FsCase
{
    const char* name;
    long type;
    bool local;
};

// The last two rows stand for unrecognised types, which must count as not local.
const FsCase kFileSystems[] = {
    {"ext4", 0xEF53, true},
    {"xfs", 0x58465342, true},
    {"btrfs", 0x9123683E, true},
    {"tmpfs", 0x01021994, true},
    {"overlayfs", 0x794C7630, true},
    {"vfat", 0x4D44, true},
    {"nfs", 0x6969, false},
    {"smb", 0x517B, false},
    {"cifs", static_cast<long>(0xFF534D42), false},
    {"smb2", static_cast<long>(0xFE534D42), false},
    {"fuse", 0x65735546, false},
    {"ceph", 0x00C36400, false},
    {"9p", 0x01021997, false},
    {"afs", 0x5346414F, false},
    {"unknown", 0x12345678, false},
    {"zero", 0, false},
};
}

TEST(JournalChoice, WalOnlyOnLocalFileSystemTypes)
{
    for (const FsCase& c : kFileSystems)
        EXPECT_EQ(DbAccessor::IsLocalFileSystemType(c.type), c.local) << c.name;
}

TEST(JournalChoice, UnreadableFolderIsNotLocal)
{
    // With no folder to ask about, the answer falls to the cautious side, not local.
    EXPECT_FALSE(DbAccessor::IsOnLocalFileSystem("/no/such/folder/here"));
}

// The test folder lies on this machine's own disk: the catalogue opens in WAL.
TEST_F(CatalogueTest, LocalCatalogueOpensInWal)
{
    struct statfs fs;
    ASSERT_EQ(statfs(m_folder.fn_str(), &fs), 0);
    // Stops here on a network disk, printing the type, since WAL could not be expected there.
    ASSERT_TRUE(DbAccessor::IsLocalFileSystemType(static_cast<long>(fs.f_type)))
        << std::hex << fs.f_type << ": the test folder is not on a local disk";
    EXPECT_TRUE(DbAccessor::IsOnLocalFileSystem(m_folder));
    EXPECT_EQ(File().GetJournalMode(), "wal");
}
