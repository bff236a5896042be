/*
 * Checks how a mount table in the Linux text format becomes the list of volumes. A test writes a
 * table to a temporary file, rescans it, and reads the result through GetVolume or straight from
 * volumeTable(). That list is shared and replaced by each rescan, so a test must scan before it
 * reads.
 */
#include "common/Volumes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// Returns the number of volumes kept. The records themselves stay behind in volumeTable().
int scan(TempDir const& dir, std::string const& table) {
  writeFileText(dir.file("mounts"), table);
  return RescanVolumesFromMountTable(dir.file("mounts").c_str());
}

// Five of the twelve lines survive. The system file systems go, as do /boot/efi, the tmpfs under
// /media, the second /mnt/archive and /mediaextra, which shares just the letters of /media. The
// table writes a space as octal \040. The last literal is split because "bad" would otherwise be
// read as more hex digits.
std::string const kTypicalTable =
    "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
    "proc /proc proc rw,nosuid 0 0\n"
    "sysfs /sys sysfs rw 0 0\n"
    "tmpfs /run tmpfs rw 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
    "tmpfs /media/ramdisk tmpfs rw 0 0\n"
    "/dev/sdb1 /media/dj/MUSIC\\040STICK vfat rw 0 0\n"
    "/dev/sdc1 /run/media/dj/Gigs exfat rw 0 0\n"
    "/dev/sdd1 /mnt/archive fuseblk rw 0 0\n"
    "/dev/sdd1 /mnt/archive fuseblk rw 0 0\n"
    "/dev/sde1 /mediaextra ext4 rw 0 0\n"
    "/dev/sdf1 /media/dj/\xFF" "bad ext4 rw 0 0\n";

}  // namespace

TEST(RescanVolumesTest, KeepsRootAndRealFileSystemsUnderTheMountFolders) {
  TempDir dir;
  ASSERT_EQ(scan(dir, kTypicalTable), 5);
  struct Expected {
    char const* name;
    char const* path;
  } const expected[] = {
      {"/", "/"},
      {"MUSIC STICK", "/media/dj/MUSIC STICK"},
      {"Gigs", "/run/media/dj/Gigs"},
      {"archive", "/mnt/archive"},
      {"\uFFFD" "bad", "/media/dj/\xFF" "bad"},  // not UTF-8: shown replaced, the path still works
  };
  for (int i = 0; i < 5; ++i) {
    char name[kVolumeNameBytes];
    char path[kVolumePathBytes];
    int kind = 0;
    GetVolume(i, name, path, kind);
    EXPECT_STREQ(name, expected[i].name);
    EXPECT_STREQ(path, expected[i].path);
    EXPECT_EQ(kind, kVolumeKindMounted);
    EXPECT_EQ(volumeTable().records[i].reserved, 0);
  }
}

TEST(RescanVolumesTest, OutOfRangeIndexSetsKindMinusOneAndLeavesTheBuffers) {
  TempDir dir;
  ASSERT_EQ(scan(dir,
                 "/dev/a / ext4 rw 0 0\n/dev/b /media/x ext4 rw 0 0\n/dev/c /mnt/y ext4 rw 0 0\n"),
            3);
  // With three volumes, 3 is the first index past the end, 40 lies past the whole array and -1
  // below it.
  for (int index : {3, 40, -1}) {
    char name[kVolumeNameBytes] = "keep";
    char path[kVolumePathBytes] = "keep";
    int kind = 7;
    GetVolume(index, name, path, kind);
    EXPECT_EQ(kind, -1) << index;
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(path, "keep");
  }
}

TEST(RescanVolumesTest, StopsAtFortyAndSkipsPathsTooLongForTheRecord) {
  TempDir dir;
  std::string table;
  std::string longName(kVolumePathMaxBytes, 'L');  // "/mnt/" + this exceeds the record
  table += "/dev/long /mnt/" + longName + " ext4 rw 0 0\n";
  // "/mnt/" is 5 bytes, so this path has exactly the longest length a record takes.
  std::string fitting = "/mnt/" + std::string(kVolumePathMaxBytes - 5, 'F');
  table += "/dev/fit " + fitting + " ext4 rw 0 0\n";
  for (int i = 0; i < 50; ++i) table += "/dev/x" + std::to_string(i) + " /media/v" + std::to_string(i) + " ext4 rw 0 0\n";
  ASSERT_EQ(scan(dir, table), kMaxVolumes);
  // The skipped path uses no slot: the fitting one is record 0 and v0 is record 1, so the last of
  // the 40 records is v38 and the rest are dropped.
  EXPECT_STREQ(volumeTable().records[0].path, fitting.c_str());
  EXPECT_STREQ(volumeTable().records[1].name, "v0");
  EXPECT_STREQ(volumeTable().records[kMaxVolumes - 1].name, "v38");
}

TEST(RescanVolumesTest, AnUnreadableTableGivesAnEmptyList) {
  TempDir dir;
  // Fills the list first, so that the empty result shows the failed read clearing it.
  scan(dir, "/dev/a / ext4 rw 0 0\n");
  EXPECT_EQ(RescanVolumesFromMountTable(dir.file("missing").c_str()), 0);
  int kind = 0;
  // Null buffers are fine here because an index out of range writes nothing but the kind.
  GetVolume(0, nullptr, nullptr, kind);
  EXPECT_EQ(kind, -1);
}

// Reads the mount table of the machine running the test, so nothing beyond the root can be
// expected.
TEST(RescanVolumesTest, TheSystemTableAlwaysHoldsTheRoot) {
  int count = RescanAndGetTotalVolumes();
  ASSERT_GE(count, 1);
  EXPECT_STREQ(volumeTable().records[0].path, "/");
}
