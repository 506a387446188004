// Outputs made while they are written: their pieces land in order, and one that fails part way
// leaves every output as it was, with no temporary file behind.
#include "output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace outline2d::tool {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, which fails the comparison with the expected text. Binary
// mode keeps the bytes as they were written.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("outline2d-output-files-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // What an interrupted run left under the same name would otherwise be counted by entries().
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(directory_), {}));
  }
  fs::path directory_;
};

TEST_F(OutputFilesTest, PiecesLandInOrderBesideWholeOutputs) {
  OutputFiles files;
  files.add((directory_ / "whole.txt").string(), std::string("all at once"));
  files.add((directory_ / "pieces.txt").string(), [](const ByteSink& write) {
    write("one ");
    // An empty piece adds nothing: the file has 4 + 100,000 + 4 = 100,008 bytes.
    write("");
    write(std::string(100'000, 'x'));
    write(" two");
  });
  files.commit();
  EXPECT_EQ(Read(directory_ / "whole.txt"), "all at once");
  EXPECT_EQ(Read(directory_ / "pieces.txt"), "one " + std::string(100'000, 'x') + " two");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(OutputFilesTest, AnOutputThatFailsPartWayLeavesEveryOutputAsItWas) {
  const fs::path first = directory_ / "first.txt", second = directory_ / "second.txt";
  // The unnamed stream closes at the end of its statement, so the old text is in the file before
  // commit runs.
  std::ofstream(first) << "old first";
  std::ofstream(second) << "old second";
  OutputFiles files;
  files.add(first.string(), std::string("new first"));
  files.add(second.string(), [](const ByteSink& write) {
    write("half of it");
    // By now a piece has been handed over, and the first output has no error of its own, yet
    // neither may replace its old file.
    throw std::runtime_error("the mesh is too large");
  });
  EXPECT_THROW(files.commit(), std::runtime_error);
  EXPECT_EQ(Read(first), "old first");
  EXPECT_EQ(Read(second), "old second");
  // The OutputFiles object is still alive here, so the temporary files have to be gone once commit
  // has thrown, not only after its destructor.
  EXPECT_EQ(entries(), 2u);  // no temporary file left
}

}  // namespace
}  // namespace outline2d::tool
