#include "bbsconfig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"

namespace quendril {
namespace {

TEST(BbsConfig, TakesBothLengthBytesAtFaceValue) {
  struct Case {
    int data_length, bulletin_length;
    size_t data_dir, bulletin_dir;
  };
  for (const Case c : {Case{-1, -1, 5, 5}, Case{0, 0, 0, 0}, Case{255, 255, 255, 255}}) {
    fixture::Bbs bbs;
    bbs.DataDir = "DATA/";
    bbs.BulletinDir = "BULL/";
    bbs.DataDirLength = c.data_length;
    bbs.BulletinDirLength = c.bulletin_length;
    const std::string bytes = fixture::ConfigBytes(bbs);
    SystemConfig config;
    std::memcpy(config.Bytes.data(), bytes.data(), ConfigRecordSize);
    ASSERT_EQ(DataDir(config).size(), c.data_dir);
    ASSERT_EQ(BulletinDir(config).size(), c.bulletin_dir);
    if (c.data_dir >= 5) {
      EXPECT_EQ(DataDir(config).substr(0, 5), "DATA/");
    }
    if (c.bulletin_dir >= 5) {
      EXPECT_EQ(BulletinDir(config).substr(0, 5), "BULL/");
    }
    // A long user-file directory runs on over the bulletin directory's bytes.
    if (c.data_dir == 255) {
      EXPECT_EQ(static_cast<uint8_t>(DataDir(config)[40]), 255);
    }
  }
}

}  // namespace
}  // namespace quendril
