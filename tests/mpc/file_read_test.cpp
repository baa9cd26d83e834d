/*
 * Checks mpc::readRegularFile against real files, links, a pipe and folders made in the fixture's
 * temporary folder. One table drives most cases: a row creates its own path, then the returned
 * status and the output vector are compared with the row. A separate test covers a file whose
 * permission bits forbid reading. In the table, the output has to keep its earlier contents
 * whenever the status is not Ok.
 */
#include "mpc/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using mpc::ReadStatus;

class FileRead : public TempDirTest {};

TEST_F(FileRead, OnlyRegularFilesUpToTheCap) {
    constexpr uint64_t kCap = 16;
    // The zero byte, 0xff and newline would expose a reader that stops at a terminator or
    // translates text.
    const std::vector<uint8_t> small = {'a', 0, 0xff, '\n'};
    struct Case {
        const char* what;
        // Called inside the loop, so an EXPECT that fails while the path is being made is reported
        // under that row's trace.
        std::function<std::string()> make;
        ReadStatus status;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"regular", [&] { return write("small", small); }, ReadStatus::Ok, small},
        {"empty", [&] { return write("empty", {}); }, ReadStatus::Ok, {}},
        {"exactly the cap", [&] { return write("full", std::vector<uint8_t>(kCap, 'x')); }, ReadStatus::Ok,
         std::vector<uint8_t>(kCap, 'x')},
        {"over the cap", [&] { return write("big", std::vector<uint8_t>(kCap + 1, 'x')); }, ReadStatus::TooLarge, {}},
        {"link to a regular file", [&] {
             const std::string link = dir + "/link";
             EXPECT_EQ(::symlink(write("target", small).c_str(), link.c_str()), 0);
             return link;
         }, ReadStatus::Ok, small},
        {"named pipe", [&] {
             const std::string fifo = dir + "/fifo";
             // Nothing opens the writing end, so a plain blocking open for reading would hang here
             // instead of returning a status.
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         }, ReadStatus::NotRegular, {}},
        {"link to /dev/zero", [&] {
             const std::string link = dir + "/zero";
             EXPECT_EQ(::symlink("/dev/zero", link.c_str()), 0);
             return link;
         }, ReadStatus::NotRegular, {}},
        {"folder", [&] { return dir; }, ReadStatus::NotRegular, {}},
        {"missing", [&] { return dir + "/missing"; }, ReadStatus::CannotOpen, {}},
        {"dangling link", [&] {
             const std::string link = dir + "/dangling";
             EXPECT_EQ(::symlink((dir + "/nothing").c_str(), link.c_str()), 0);
             return link;
         }, ReadStatus::CannotOpen, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Non-empty start contents show that Ok replaces the bytes instead of appending, and that
        // a failure leaves them alone.
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        std::vector<uint8_t> out = old;
        EXPECT_EQ(mpc::readRegularFile(c.make(), kCap, out), c.status);
        EXPECT_EQ(out, c.status == ReadStatus::Ok ? c.bytes : old);
    }
}

TEST_F(FileRead, UnreadableFileIsNotRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const std::string path = write("locked", {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(mpc::readRegularFile(path, 100, out), ReadStatus::CannotOpen);
    EXPECT_TRUE(out.empty());
}

}  // namespace
