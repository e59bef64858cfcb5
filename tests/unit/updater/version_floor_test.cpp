#include "updater/version_floor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "updater_test_support.hpp"

namespace {

using updater_test::TempDir;
using weft::Result;
using weft::SemVer;
using weft::updater::VersionFloor;

SemVer v(const char* text) { return SemVer::parse(text).value(); }

TEST(VersionFloor, AnInstalledVersionRaisesTheFloorForThisRunAndLaterOnes) {
  TempDir dir;
  const auto folder = dir.path() / "data" / "updater";
  VersionFloor floor(v("26.6.0"), folder);
  EXPECT_EQ(floor.current(), v("26.6.0"));
  EXPECT_TRUE(floor.admits(v("26.7.0")));

  int installs = 0;
  ASSERT_TRUE(floor.install_above(v("26.8.0"), [&] {
    ++installs;
    return Result<void>();
  }));
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(floor.current(), v("26.8.0"));
  for (const char* older : {"26.7.0", "26.8.0", "26.8.0+rebuilt", "26.8.0-rc.1"}) {
    EXPECT_FALSE(floor.admits(v(older))) << older;
    EXPECT_FALSE(floor.install_above(v(older), [&] {
      ++installs;
      return Result<void>();
    })) << older;
  }
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(floor.admits(v("26.7.0")).error().message,
            "version 26.7.0 is not newer than version 26.8.0, which is installed already");

  // A restart, even of the old program: the floor stays.
  VersionFloor restarted(v("26.6.0"), folder);
  EXPECT_EQ(restarted.current(), v("26.8.0"));
  VersionFloor newer(v("27.0.0"), folder);
  EXPECT_EQ(newer.current(), v("27.0.0"));
  EXPECT_EQ(newer.admits(v("26.9.0")).error().message,
            "version 26.9.0 is not newer than version 27.0.0, which is running");
  EXPECT_EQ(updater_test::read_file(folder / "installed-version"), "26.8.0\n");
}

TEST(VersionFloor, AFailedInstallationOrADamagedRecordRaisesNothing) {
  TempDir dir;
  VersionFloor floor(v("26.6.0"), dir.path());
  EXPECT_FALSE(floor.install_above(v("26.8.0"), [] { return Result<void>(weft::fail("disk full")); }));
  EXPECT_EQ(floor.current(), v("26.6.0"));
  updater_test::write_file(dir.path() / "installed-version", "not a version\n");
  EXPECT_EQ(floor.current(), v("26.6.0"));
  // Without a data folder the floor still holds within the run.
  VersionFloor nowhere(v("26.6.0"), {});
  ASSERT_TRUE(nowhere.install_above(v("26.8.0"), [] { return Result<void>(); }));
  EXPECT_EQ(nowhere.current(), v("26.8.0"));
}

TEST(VersionFloor, InstallationsRunOneAtATime) {
  TempDir dir;
  VersionFloor floor(v("26.6.0"), dir.path());
  std::atomic<int> running = 0, most = 0, done = 0;
  std::vector<std::thread> threads;
  for (const char* version : {"26.7.0", "26.8.0", "26.9.0", "27.0.0"}) {
    threads.emplace_back([&, version] {
      (void)floor.install_above(v(version), [&] {
        most = std::max(most.load(), ++running);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
        ++done;
        return Result<void>();
      });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most, 1);
  EXPECT_GE(done, 1);
  EXPECT_EQ(floor.current(), v("27.0.0"));  // whichever order they ran in
}

}  // namespace
