/*
 * Checks the file layer the engine uses, where paths arrive as GBK Text with backslashes and
 * nativePath turns them into UTF-8 paths with slashes. writeFile, readFile, createDirectory,
 * fileExists, safeFileName and the temporary-file calls all act on such paths. Each fixture test
 * makes its own folder with mkdtemp, keeps its canonical path as Text in dir and builds names with
 * at(). TearDown removes the whole folder. Results are checked through the layer and also directly
 * through std::filesystem, whose entries() lists names as stored on disk, so encodings and
 * leftover files are seen from outside.
 */
#include "services/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "services/encoding.h"
#include "tests/support/killed_writer.h"

namespace taotu {
namespace {

namespace fs = std::filesystem;

// Lets expectations be written as readable UTF-8 literals; the cast changes only the character
// type, and the bytes stay as they are.
std::string utf8(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}
// Copies the string byte for byte, so the zero bytes in a string built with an explicit length
// survive.
Bytes bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Each test works in a fresh folder, addressed as the engine does: a Text with backslashes.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string passed through data().
    std::string pattern = (fs::temp_directory_path() / "taotu-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // canonical resolves links in the temp path, so dir has the same spelling the working
    // directory reports; CurrentDirectoryIsTheDecodedWorkingFolder compares against dir after a
    // chdir.
    root_ = fs::canonical(pattern).string();
    dir = utf8ToText(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The names in the folder, as the file system holds them (UTF-8).
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_))
      names.push_back(entry.path().filename().string());
    // Sorted so tests can compare with a fixed vector whatever order the directory iteration
    // gives.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Joins with a backslash as the engine does; nativePath turns it into a slash later.
  Text at(const Text& name) const { return dir + "\\" + name; }

  Text dir;

 private:
  std::string root_;
};

TEST(NativePath, DecodesBeforeTurningBackslashesIntoSlashes) {
  EXPECT_EQ(nativePath("a\\b\\c.jpg"), "a/b/c.jpg");
  // The bytes 81 5C form one GBK character whose second byte equals a backslash. Decoding first
  // keeps it whole, as the expected 乗 shows, where replacing backslashes first would split it.
  EXPECT_EQ(nativePath("x\\\x81\x5C\\y"), utf8(u8"x/乗/y"));
  EXPECT_EQ(nativePath("\\主图及属性图"), utf8(u8"/主图及属性图"));
}

TEST_F(Files, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  // Built with its length so the embedded zero and the 0xFF byte are kept. Writing it over a
  // longer first content shows that no tail of the old content is left.
  std::string binary("a\0b\xFF", 4);
  EXPECT_TRUE(writeFile(at("1.jpg"), bytes("a much longer first content")));
  EXPECT_TRUE(writeFile(at("1.jpg"), bytes(binary)));
  EXPECT_EQ(readFile(at("1.jpg")), bytes(binary));
  // Only the target remains, so the write leaves no other name in the folder.
  EXPECT_EQ(entries(), std::vector<std::string>{"1.jpg"});
}

TEST_F(Files, WriteOfEmptyDataMakesAnEmptyFile) {
  EXPECT_TRUE(writeFile(at("empty.jpg"), {}));
  EXPECT_TRUE(fileExists(at("empty.jpg")));
  EXPECT_EQ(fs::file_size(nativePath(at("empty.jpg"))), 0u);
  EXPECT_TRUE(readFile(at("empty.jpg")).empty());
}

TEST_F(Files, NewFilesFollowTheUmask) {
  // The umask can only be read by setting it, so it is set and at once put back. The file should
  // then carry 0666 without the masked bits; for example, a mask of 022 gives 0644.
  mode_t mask = umask(022);
  umask(mask);
  ASSERT_TRUE(writeFile(at("1.jpg"), bytes("x")));
  struct stat info;
  ASSERT_EQ(stat(nativePath(at("1.jpg")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Files, FailedWritesLeaveNothingBehind) {
  ASSERT_TRUE(createDirectory(at("folder")));
  // Four failures follow: an empty path, a missing parent, a folder at the target and a path
  // ending in a separator. After all of them the root holds only folder, and folder stays empty.
  EXPECT_FALSE(writeFile("", bytes("x")));
  EXPECT_FALSE(writeFile(at("missing\\1.jpg"), bytes("x")));  // the folder is missing
  EXPECT_FALSE(writeFile(at("folder"), bytes("x")));          // a folder is in the way
  EXPECT_FALSE(writeFile(at("folder\\"), bytes("x")));        // no file name at all
  EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(nativePath(at("folder"))));
}

// A disk that fills up (the file layer's stand-in): the write that passes the room left
// fails with ENOSPC and leaves nothing; what the disk refused is told by its errno.
TEST_F(Files, AFullDiskRefusesTheWriteWithItsReasonAndLeavesNothing) {
  // With a five-byte limit, the four-byte write fits and leaves one byte. The five-byte write then
  // fails with ENOSPC, and -1 lifts the limit so the same write succeeds.
  limitDiskSpace(5);
  EXPECT_TRUE(writeFile(at("small"), bytes("1234")));
  EXPECT_FALSE(writeFile(at("large"), bytes("12345")));
  EXPECT_EQ(errno, ENOSPC);
  limitDiskSpace(-1);
  EXPECT_EQ(entries(), std::vector<std::string>{"small"});
  EXPECT_TRUE(writeFile(at("large"), bytes("12345")));

  // Each errno goes through diskErrorOf to a DiskError and then to its message. Both space errors
  // share NoSpace and both permission errors share Denied, while EIO and 0 get the bare "cannot
  // write".
  const struct {
    int error;
    DiskError disk;
    const char* reason;
  } cases[] = {{ENOSPC, DiskError::NoSpace, "no space"},
               {EDQUOT, DiskError::NoSpace, "no space"},
               {EACCES, DiskError::Denied, "cannot write: permission denied"},
               {EPERM, DiskError::Denied, "cannot write: permission denied"},
               {EROFS, DiskError::ReadOnly, "cannot write: read-only"},
               {EIO, DiskError::Other, "cannot write"},
               {0, DiskError::None, "cannot write"}};
  for (const auto& c : cases) {
    EXPECT_EQ(diskErrorOf(c.error), c.disk) << c.error;
    EXPECT_EQ(diskErrorReason(diskErrorOf(c.error)), c.reason) << c.error;
  }
}

TEST_F(Files, LeftoversOfAKilledWriterGoAndOnlyThey) {
  // The returned name must be in the folder before cleanup and gone after it.
  const std::string left = test::killedWriter(dir);
  ASSERT_FALSE(left.empty());
  // A temporary file still open in this process; it must outlast removeLeftovers, so its name is
  // in the expected list.
  TemporaryFile held = openTemporaryFile(dir);
  ASSERT_GE(held.fd, 0);
  const std::string heldName = fs::path(held.nativePath).filename().string();
  // Two other .taotu- names and an ordinary file, plus a .taotu- folder made below; all of them
  // must outlast removeLeftovers.
  for (const char* other : {".taotu-notours", ".taotu-0123456789ABCDEF", "a.jpg"})
    ASSERT_TRUE(writeFile(at(other), bytes("x")));
  fs::create_directory(fs::path(textToUtf8(dir)) / ".taotu-00000000000000ff");
  const std::vector<std::string> before = entries();
  EXPECT_NE(std::find(before.begin(), before.end(), left), before.end());

  // Afterwards only the killed writer's leftover is gone; every other entry, the held file
  // included, is listed in expected.
  removeLeftovers(dir);
  std::vector<std::string> expected{".taotu-0123456789ABCDEF", ".taotu-00000000000000ff",
                                    ".taotu-notours", "a.jpg", heldName};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);

  // The held file is written on and kept under its final name.
  ASSERT_EQ(write(held.fd, "ab", 2), 2);
  // keepTemporaryFile gives the held file its final name, so the bytes written through its
  // descriptor are read back from b.jpg.
  EXPECT_TRUE(keepTemporaryFile(held, at("b.jpg")));
  EXPECT_EQ(readFile(at("b.jpg")), bytes("ab"));
  TemporaryFile dropped = openTemporaryFile(dir);
  discardTemporaryFile(dropped);
  // The count is unchanged because b.jpg took the held file's place and the discarded file left
  // nothing behind.
  EXPECT_EQ(entries().size(), expected.size());
}

TEST_F(Files, ANameIsMadeOneTheFileSystemTakes) {
  const Text tu = "图";  // two bytes here, three on disk
  const auto times = [](const Text& piece, int n) {
    Text joined;
    for (int i = 0; i < n; ++i) joined += piece;
    return joined;
  };
  struct Case {
    Text name;
    Text safe;
  };
  // Control bytes such as ESC, CR, LF and DEL become underscores, and names are cut to 255 bytes
  // on disk while a short extension is kept. 251 n plus ".jpg" is 255 bytes and passes unchanged,
  // and 1100 n is cut back to that same name; without an extension, "n" plus 84 three-byte
  // characters makes 253 bytes.
  for (const Case& c : std::vector<Case>{
           {"ctl\x01\x07\x1b[31mRED\x1b[0m.jpg", "ctl___[31mRED_[0m.jpg"},
           {"a\r\nb\x7F.png", "a__b_.png"},
           {times("n", 251) + ".jpg", times("n", 251) + ".jpg"},
           {times("n", 1100) + ".jpg", times("n", 251) + ".jpg"},
           // Whole characters: 83 of three bytes and ".jpg" make 253 bytes, 84 would not fit.
           {times(tu, 300) + ".jpg", times(tu, 83) + ".jpg"},
           {"n" + times(tu, 300), "n" + times(tu, 84)},
           // An "extension" longer than 16 bytes is no extension.
           {"a." + times("x", 300), "a." + times("x", 253)},
       }) {
    const Text safe = safeFileName(c.name);
    EXPECT_EQ(safe, c.safe) << c.name.size();
    // Each safe name must also be accepted by writeFile, which shows the file system takes it.
    EXPECT_TRUE(writeFile(at(safe), bytes("x"))) << c.name.size();
  }
}

TEST_F(Files, ReadGivesEmptyBytesForWhatIsNoFile) {
  ASSERT_TRUE(createDirectory(at("folder")));
  // An empty path, a missing file and a folder all read as empty Bytes, the same as a file of zero
  // length.
  EXPECT_TRUE(readFile("").empty());
  EXPECT_TRUE(readFile(at("missing.jpg")).empty());
  EXPECT_TRUE(readFile(at("folder")).empty());
}

TEST_F(Files, ABoundedReadGivesNothingOfAFileBeyondTheBound) {
  ASSERT_TRUE(writeFile(at("page.html"), bytes("0123456789")));
  // The bound is inclusive, so a ten-byte file comes back whole with bound 10. Bound 9 gives
  // nothing at all rather than the first nine bytes.
  EXPECT_EQ(readFile(at("page.html"), 10), bytes("0123456789"));
  EXPECT_TRUE(readFile(at("page.html"), 9).empty());
  EXPECT_TRUE(readFile(at("page.html"), 0).empty());
}

TEST_F(Files, CreateDirectoryMakesOneNewLevel) {
  EXPECT_TRUE(createDirectory(at("a")));
  EXPECT_TRUE(fs::is_directory(nativePath(at("a"))));
  // Only one new level, and only where nothing exists: an existing folder, an existing file, a
  // missing parent and an empty path all fail, leaving just a and f.
  EXPECT_FALSE(createDirectory(at("a")));  // exists already
  ASSERT_TRUE(writeFile(at("f"), bytes("x")));
  EXPECT_FALSE(createDirectory(at("f")));               // a file of that name
  EXPECT_FALSE(createDirectory(at("missing\\child")));  // no intermediate folders
  EXPECT_FALSE(createDirectory(""));
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "f"}));
}

TEST_F(Files, ExistsForFilesFoldersAndWildcards) {
  ASSERT_TRUE(writeFile(at("1.jpg"), bytes("x")));
  ASSERT_TRUE(writeFile(at("a[1].png"), bytes("x")));
  ASSERT_TRUE(writeFile(at("图.gif"), bytes("x")));
  ASSERT_TRUE(createDirectory(at("宝贝描述")));
  struct Case {
    Text path;
    bool expected;
  } cases[] = {
      {"", false},
      {dir, true},          // a folder counts
      {dir + "\\", false},  // ends with a separator
      {dir + "/", false},
      {at("1.jpg"), true},
      {at("2.jpg"), false},
      {at("1.JPG"), false},  // names are case-sensitive here
      {at("宝贝描述"), true},
      {at("*.jpg"), true},
      {at("?.jpg"), true},
      {at("??.jpg"), false},
      {at("*.bmp"), false},
      {at("*描述"), true},
      {at("?.gif"), true},  // `?` is one character, not one byte
      {at("a[*"), true},    // `[` is an ordinary character
      {at("[1]*"), false},
      {at("*"), true},
      {at("missing\\*"), false},
      {at("宝贝描述\\*"), false},  // an empty folder has no entries
  };
  // Wildcards in the last part are matched per decoded character, so ? matches the one character 图
  // in 图.gif. A path ending in either separator counts as missing.
  for (const Case& c : cases) EXPECT_EQ(fileExists(c.path), c.expected) << c.path;
}

TEST_F(Files, GbkNameWithABackslashByteIsOneFile) {
  // One GBK character ending in 0x5C; it must land as the single file 乗.jpg, not as a folder
  // followed by .jpg.
  Text name = "\x81\x5C.jpg";
  ASSERT_TRUE(writeFile(at(name), bytes("picture")));
  EXPECT_EQ(entries(), std::vector<std::string>{utf8(u8"乗.jpg")});
  EXPECT_TRUE(fileExists(at(name)));
  EXPECT_FALSE(fileExists(at("\x81\x5C")));  // ends in 0x5C, yet no separator
  EXPECT_EQ(readFile(at(name)), bytes("picture"));
  // A folder with that same two-byte name can be made and is then found.
  ASSERT_TRUE(createDirectory(at("\x81\x5C")));
  EXPECT_TRUE(fileExists(at("\x81\x5C")));
}

TEST_F(Files, CurrentDirectoryIsTheDecodedWorkingFolder) {
  ASSERT_TRUE(createDirectory(at("中文")));
  // The working directory is saved so the process is put back before the results are checked.
  std::string saved = fs::current_path();
  ASSERT_EQ(chdir(nativePath(at("中文")).c_str()), 0);
  Text inside = currentDirectory();
  ASSERT_EQ(chdir("/"), 0);
  // At the root the result is a lone slash, the one case where a separator ends the result.
  Text root = currentDirectory();
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_EQ(inside, dir + "/中文");  // no trailing separator, GBK again
  EXPECT_EQ(root, "/");
}

}  // namespace
}  // namespace taotu
