#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zel::test {

// The base of the binary's tests: a scratch folder for their files and data
// folders, removed when the test ends, pass or fail, and a settings file that
// keeps the game's promotion requests on this machine (a port of 127.0.0.1
// that nobody listens on), so no launch of a test reaches out.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelvoro-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::ofstream(path("offline-settings.json"))
        << "{\"promo_base\": \"http://127.0.0.1:1/app_promo/\"}\n";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
  }

  // A data folder `name` holding one fixed player token: run seeds are made
  // with the token, so a --seed plays the same in every folder made so.
  std::string tokenFolder(const std::string& name) const {
    std::filesystem::create_directories(path(name));
    std::ofstream(path(name) + "/player_token") << "7e57d0c5a11ce0ff1ce5eed5beefcafe\n";
    std::filesystem::permissions(
        path(name) + "/player_token",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path(name);
  }

  // The flag that gives a launch the offline settings; a later --settings wins.
  std::string offlineSettings() const { return "--settings " + path("offline-settings.json"); }

  std::string dir_;
};

}  // namespace zel::test
