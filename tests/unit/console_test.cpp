// The console text: its formatting against printf's, when it reaches standard
// output, text longer than the buffer (and a print longer than it), and a
// standard output that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "cli/console.h"
#include "harness.h"
#include "workspace_fixture.h"

namespace {

class Console : public WorkspaceTest {};

// Prints with console_print and with snprintf: the two must agree.
#define EXPECT_PRINTS_AS_PRINTF(...)                                                   \
  do {                                                                                 \
    char expected[256];                                                                \
    std::snprintf(expected, sizeof expected, __VA_ARGS__);                             \
    EXPECT_EQ(captured_output([&] { console_print(__VA_ARGS__); }), expected) << #__VA_ARGS__; \
  } while (0)

TEST_F(Console, ConversionsPrintAsPrintfDoes) {
  EXPECT_PRINTS_AS_PRINTF("plain text\n");
  EXPECT_PRINTS_AS_PRINTF("%02X %06X %04X", 0u, 0xA9u, 0x7FFFu);
  EXPECT_PRINTS_AS_PRINTF("%02X|%06X|%X", 0x1234u, 0xDEADBEEFu, 0xFFFFFFFFu);  // wider than the width
  EXPECT_PRINTS_AS_PRINTF("%d %d %d %d %d", 0, 7, -1, INT_MIN, INT_MAX);
  EXPECT_PRINTS_AS_PRINTF("%u %u %04u", 0u, UINT_MAX, 7u);
  EXPECT_PRINTS_AS_PRINTF("[%5d][%05d][%05d][%3X][%8s]", -42, -42, 42, 0xAu, "ab");
  EXPECT_PRINTS_AS_PRINTF("[%40d][%040d][%031d][%032X][%33u]", -42, -42, -7, 0xABu, 9u);  // wider than a number's text
  EXPECT_PRINTS_AS_PRINTF("%s|%s|%s", "", "portraits/00.bmp", "a%sb");  // an argument's % is text
  EXPECT_PRINTS_AS_PRINTF("%.*s|%.*s|%.*s|%.*s", 0, "abc", 2, "abc", 9, "abc", -1, "abc");
  EXPECT_PRINTS_AS_PRINTF("100%% %s%%", "done");
  EXPECT_PRINTS_AS_PRINTF("Patch of %d changed portrait%s written to %s\n", 1, "", "rom.bps");
}

// Parts put as they are and formatted prints come out in the order given.
TEST_F(Console, PartsAndPrintsKeepTheirOrder) {
  const std::string out = captured_output([] {
    console_put("slot\t");
    console_put("A9");
    console_print("\t%06X", 0x2FF930u);
    console_put("\t");
    console_end_print();
  });
  EXPECT_EQ(out, "slot\tA9\t2FF930\t");
}

// Conversions the tool's messages do not use print as printf's too, in their
// place among the others.
TEST_F(Console, OtherConversionsPrintAsPrintfDoes) {
  EXPECT_PRINTS_AS_PRINTF("%02X then %ld and %s\n", 0x1Fu, 5L, "text");
  EXPECT_PRINTS_AS_PRINTF("%.*d|%s|%c|%x|%lu\n", 3, 5, "text", 'c', 0xABu, 7UL);
  const std::string out = captured_output([] {
    console_print("before %s ", "it");
    console_print("%ld ", 5L);
    console_print("after %d\n", 1);
  });
  EXPECT_EQ(out, "before it 5 after 1\n");
}

// Standard output on a file of the test's own, read while the text is printed.
class StandardOutputOnFile {
 public:
  explicit StandardOutputOnFile(const std::string& path) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StandardOutputOnFile() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StandardOutputOnFile(const StandardOutputOnFile&) = delete;
  StandardOutputOnFile& operator=(const StandardOutputOnFile&) = delete;
  static std::string written() {
    struct stat status {};
    fstat(STDOUT_FILENO, &status);
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    if (!bytes.empty() && pread(STDOUT_FILENO, bytes.data(), bytes.size(), 0) < 0) bytes.clear();
    return bytes;
  }

 private:
  int saved_;
};

// On a console each print is written as it ends (progress lines show as they
// happen); otherwise the text waits for a full buffer or the end.
TEST_F(Console, AConsoleGetsEachPrintAsItEndsARedirectionAtTheEnd) {
  harness::TempDir dir;
  for (const bool terminal : {true, false}) {
    SetUp();
    workspace.console_is_terminal = terminal;
    StandardOutputOnFile out((dir / "out").string());
    console_put("\rdumping: ");
    console_put("portraits/00.bmp");
    EXPECT_EQ(out.written(), "") << "a print not yet ended";
    console_end_print();
    console_print("\rdumping: %s", "portraits/01.bmp");
    EXPECT_EQ(out.written(), terminal ? "\rdumping: portraits/00.bmp\rdumping: portraits/01.bmp" : "") << terminal;
    EXPECT_TRUE(console_write_out());
    EXPECT_EQ(out.written(), "\rdumping: portraits/00.bmp\rdumping: portraits/01.bmp") << terminal;
  }
}

// Text longer than the buffer, in one print or many, comes out whole and in order.
TEST_F(Console, TextLongerThanTheBufferComesOutWhole) {
  std::string path(3 * console_buffer_size + 17, 'p');
  for (std::size_t i = 0; i < path.size(); i += 97) path[i] = static_cast<char>('a' + i % 26);
  for (const bool terminal : {true, false}) {
    SetUp();
    workspace.console_is_terminal = terminal;
    const std::string out = captured_output([&] {
      console_print("first line\n");
      console_print("ERROR: Cannot open rom file %s\n", path.c_str());
      console_put(path.c_str());
      console_end_print();
      for (int i = 0; i < 1000; ++i) console_print("%02X %06X ", static_cast<unsigned>(i & 0xFF), 0x7E0000u + i);
    });
    std::string expected = "first line\nERROR: Cannot open rom file " + path + "\n" + path;
    for (int i = 0; i < 1000; ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%02X %06X ", static_cast<unsigned>(i & 0xFF), 0x7E0000u + i);
      expected += entry;
    }
    EXPECT_EQ(out.size(), expected.size()) << terminal;
    EXPECT_TRUE(out == expected) << "terminal " << terminal;
  }
}

// A write that fails is remembered to the end, whatever is printed after it,
// as it fails on the first buffer written or on a later one.
TEST_F(Console, AFailedWriteIsReportedAtTheEnd) {
  struct Case {
    const char* what;
    bool terminal;
    int prints;  // of 100 bytes each
  };
  const Case cases[] = {
      {"a console", true, 1},
      {"a redirection, written at the end", false, 1},
      {"a redirection, written when the buffer fills", false, 3 * console_buffer_size / 100},
  };
  for (const auto& c : cases) {
    SetUp();
    workspace.console_is_terminal = c.terminal;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    close(full);
    const std::string line(99, 'x');
    for (int i = 0; i < c.prints; ++i) console_print("%s\n", line.c_str());
    const bool first = console_write_out();
    console_print("after the failure\n");
    const bool second = console_write_out();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_FALSE(first) << c.what;
    EXPECT_FALSE(second) << c.what;
  }
  SetUp();
  EXPECT_TRUE(captured_output([] {
                console_print("fine\n");
                EXPECT_TRUE(console_write_out());
              }) == "fine\n")
      << "a fresh workspace starts with nothing failed";
}

}  // namespace
