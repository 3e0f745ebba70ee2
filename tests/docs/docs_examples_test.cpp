// The whole scripts shown in docs/*.md, fenced as ```vsc NAME: a name with a
// folder is a file of docs/ that the block must equal; the plain names of one
// page make one game, built and played headless.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/docs/game_folder.h"

namespace velka::test {
namespace {

namespace fs = std::filesystem;

// The ```vsc blocks of a page: name -> text.
std::vector<std::pair<std::string, std::string>> ScriptBlocks(const fs::path& page) {
  std::vector<std::pair<std::string, std::string>> blocks;
  std::istringstream in(ReadAll(page));
  std::string line, name, text;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line.rfind("```vsc ", 0) == 0) {
      inside = true;
      name = line.substr(7);
      text.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.emplace_back(name, text);
    } else if (inside) {
      text += line + '\n';
    }
  }
  EXPECT_FALSE(inside) << page << ": a block is not closed";
  return blocks;
}

std::map<std::string, std::vector<std::pair<std::string, std::string>>> AllPages() {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> pages;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VELKA_SOURCE_DIR) / "docs"))
    if (e.path().extension() == ".md") pages[e.path().filename().string()] = ScriptBlocks(e.path());
  return pages;
}

TEST(DocsExamples, ShownFilesAreTheFilesTheTestsBuild) {
  int shown = 0;
  for (const auto& [page, blocks] : AllPages())
    for (const auto& [name, text] : blocks) {
      if (name.find('/') == std::string::npos) continue;
      ++shown;
      fs::path file = fs::path(VELKA_SOURCE_DIR) / "docs" / name;
      ASSERT_TRUE(fs::exists(file)) << page << " shows " << name;
      EXPECT_EQ(text, ReadAll(file)) << page << " shows " << name << " other than the file";
    }
  EXPECT_GT(shown, 0) << "the tutorial shows its scripts";
}

// What each page's game must print when the first answer is clicked
// throughout; a page with whole scripts and no row here fails.
const std::map<std::string, std::vector<std::string>> kExpected = {
    {"game-reference.md",
     {"アイラ、ようこそ。", "ここから始まります。", "セーブから戻りました。", "またね。"}},
    {"scenario-language.md", {"ようこそ。", "はじめますか？", "第一章", "塔のふもと。"}},
};

TEST(DocsExamples, WholeScriptsOfAPageBuildAndPlay) {
  for (const auto& [page, blocks] : AllPages()) {
    TempDir game;
    fs::path scripts = game.path() / "scripts";
    fs::create_directories(scripts);
    int count = 0;
    for (const auto& [name, text] : blocks)
      if (name.find('/') == std::string::npos) {
        std::ofstream(scripts / name) << text;
        ++count;
      }
    if (count == 0) continue;
    SCOPED_TRACE(page);
    ASSERT_TRUE(kExpected.count(page)) << "no expected text for the game of " << page;
    ASSERT_EQ(BuildGame(scripts.string(), game.path()), "");
    Clicks clicks;  // the first answer of a choice at (280, 150) 240 x 44; anywhere else a message's click
    for (int ms = 1000; ms < 8000; ms += 800) clicks.At(ms, 400, 172);
    RunResult r = RunHeadless("velka2", game.path(),
                              {"--input", clicks.Write(game.path()), "--max-ms", "9000", "--text-hook"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& text : kExpected.at(page))
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

}  // namespace
}  // namespace velka::test
