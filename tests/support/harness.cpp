#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef TVN_TOOL_PATH
#error "TVN_TOOL_PATH must name the built tool"
#endif

namespace harness {

namespace fs = std::filesystem;

static constexpr unsigned short terminal_width = 80;
static constexpr uid_t nobody_uid = 65534;
static constexpr gid_t nobody_gid = 65534;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tvn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write permission anywhere a test took it away, then remove.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored)) chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ignored);
}

bool running_as_root() { return geteuid() == 0; }

void hand_to_unprivileged_user(const fs::path& path) {
  if (!running_as_root()) return;
  if (chown(path.c_str(), nobody_uid, nobody_gid) != 0) throw std::runtime_error("chown failed");
  for (auto& entry : fs::recursive_directory_iterator(path)) {
    if (lchown(entry.path().c_str(), nobody_uid, nobody_gid) != 0) throw std::runtime_error("chown failed");
  }
}

static std::string tool_path();

// The unprivileged user may not reach the build tree, so it runs a copy of the
// tool under test from a directory of its own.
static std::string tool_for_unprivileged_user() {
  static std::string copy;
  if (!copy.empty()) return copy;
  std::string dir = (fs::temp_directory_path() / "tvn-bin-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  chmod(dir.c_str(), 0755);
  copy = dir + "/tvn";
  fs::copy_file(tool_path(), copy, fs::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  std::atexit([] { std::error_code ignored; fs::remove_all(fs::path(copy).parent_path(), ignored); });
  return copy;
}

[[noreturn]] static void exec_child(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd,
                                    bool drop_privileges) {
  if (chdir(cwd.c_str()) != 0) _exit(127);
  if (drop_privileges) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody_gid) != 0 || setuid(nobody_uid) != 0) _exit(126);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(tool.c_str(), argv.data());
  _exit(127);
}

// Reads every open descriptor until all reach end of file or the deadline passes.
static bool drain(std::vector<int> fds, std::vector<std::string*> sinks, RunResult& result, int timeout_seconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(timeout_seconds);
  while (!fds.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        if (sinks[i] == &result.out) {
          const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
          result.arrivals.emplace_back(at.count(), std::string(buffer, static_cast<std::size_t>(got)));
        }
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {  // EIO: the terminal's last writer is gone
        close(fds[i]);
        fds.erase(fds.begin() + static_cast<long>(i));
        sinks.erase(sinks.begin() + static_cast<long>(i));
      }
    }
  }
  return true;
}

static std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

bool windows_tool() { return environment("TVN_TOOL_PLATFORM") == "windows"; }

static std::string tool_path() {
  const std::string chosen = environment("TVN_TOOL");
  return chosen.empty() ? std::string(TVN_TOOL_PATH) : fs::absolute(chosen).string();
}

// The Windows build writes each line feed as CR LF; read them back as line
// feeds, so that one expected text serves both builds. A line feed without
// its carriage return is left as it is, and so fails the comparison.
static std::string from_windows_text(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += "<LF without CR>";
    text += raw[i];
  }
  return text;
}

// Wine gives a Windows console program whose output is a pseudo-terminal a
// console of its own and draws that console on the terminal: it wraps lines
// at the terminal's width, hides the cursor while it draws, sets the console
// attributes as SGR sequences one parameter each, may draw blanks as an erase
// or a cursor move, and may draw a line again from its start. This replays
// the drawing on a model screen (a black background drawn as the terminal's
// own counts as black) and reads the screen back as the text and
// colour changes the POSIX build writes, so that one expectation serves both:
// a line end where a line ended before the width, one SGR sequence wherever
// the colours change. An escape sequence cut off at the end is left out.
static std::string from_wine_console(const std::string& raw, int width) {
  struct Cell {
    char c = ' ';
    std::string colours;  // "fg;bg" as set, empty for the terminal's own
  };
  struct Line {
    std::vector<Cell> cells;
    bool ended = false;  // a line end, not the console's wrap, follows it
  };
  std::vector<Line> lines(1);
  std::size_t row = 0;
  int column = 0;
  std::string foreground, background;
  // When Wine draws a line again it gives a black background as the
  // terminal's own; the first drawing names it (40).
  auto colours = [&] {
    if (foreground.empty()) return background;
    return foreground + ";" + (background.empty() ? std::string("40") : background);
  };
  auto put = [&](char c) {
    if (column == width) {  // the console's own wrap
      column = 0;
      if (++row == lines.size()) lines.emplace_back();
    }
    auto& cells = lines[row].cells;
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = {c, colours()};
    ++column;
  };
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    if (c == '\x1b') {
      if (i + 1 >= raw.size()) break;
      if (raw[i + 1] != '[') {
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < raw.size() && (raw[end] < 0x40 || raw[end] > 0x7E)) ++end;
      if (end >= raw.size()) break;
      const std::string parameters = raw.substr(i + 2, end - i - 2);
      const char final = raw[end];
      i = end + 1;
      if (final == 'm') {
        std::size_t at = 0;
        do {
          const std::size_t next = parameters.find(';', at);
          const std::string p = parameters.substr(at, next == std::string::npos ? std::string::npos : next - at);
          const int n = p.empty() ? 0 : std::atoi(p.c_str());
          if (n == 0) foreground.clear(), background.clear();
          else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) foreground = p;
          else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) background = p;
          at = next == std::string::npos ? next : next + 1;
        } while (at != std::string::npos);
      } else if (final == 'C') {
        const int count = parameters.empty() ? 1 : std::atoi(parameters.c_str());
        for (int k = 0; k < count; ++k) put(' ');
      }
      continue;  // cursor visibility, erase and the like draw nothing
    }
    if (c == '\r') {
      column = 0;
      ++i;
      continue;
    }
    if (c == '\n') {
      if (lines[row].cells.size() < static_cast<std::size_t>(width)) lines[row].ended = true;
      if (++row == lines.size()) lines.emplace_back();
      column = 0;
      ++i;
      continue;
    }
    put(c);
    ++i;
  }
  std::string text, current;
  for (const auto& line : lines) {
    for (const auto& cell : line.cells) {
      if (cell.colours != current) text += "\x1b[" + cell.colours + "m";
      current = cell.colours;
      text += cell.c;
    }
    if (line.ended) text += '\n';
  }
  return text;
}

std::string platform_text(const std::string& text) {
  if (!windows_tool()) return text;
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

RunResult run_tool(const std::vector<std::string>& args, const fs::path& cwd, const RunOptions& given) {
  RunOptions options = given;
  if (windows_tool()) options.unprivileged = false;  // Wine runs only for the owner of its prefix
  const bool drop = options.unprivileged && running_as_root();
  const std::string tool = drop ? tool_for_unprivileged_user() : tool_path();
  const std::string launcher = environment("TVN_TOOL_LAUNCHER");
  std::vector<std::string> command = {tool};
  if (!launcher.empty()) command.insert(command.begin(), launcher);
  command.insert(command.end(), args.begin(), args.end());
  if (!options.shell.empty()) command.insert(command.begin(), {"/bin/bash", "-c", options.shell, "bash"});
  const std::string program = command.front();
  command.erase(command.begin());
  RunResult result = run_program(program, command, cwd, options);
  // Now and then, under load, Wine fails to start a program: status 1 and not
  // a byte of output, where the tool itself never ends with 1. Such a start is
  // made once more; a tool that really ends so does it again.
  if (!launcher.empty() && result.status == 1 && result.raw_out.empty() && result.err.empty()) {
    result = run_program(program, command, cwd, options);
  }
  if (windows_tool() && options.terminal) {
    result.out = from_wine_console(result.raw_out, terminal_width);
    // Each arrival as the text it completed, read back the same way.
    std::string raw, previous;
    for (auto& [at, chunk] : result.arrivals) {
      raw += chunk;
      const std::string now = from_wine_console(raw, terminal_width);
      chunk = now.compare(0, previous.size(), previous) == 0 ? now.substr(previous.size()) : now;
      previous = now;
    }
  } else if (windows_tool()) {
    result.out = from_windows_text(result.raw_out);
  }
  return result;
}

std::string imagemagick_convert() {
  const char* path = "/usr/bin/convert";
  if (!fs::exists(path)) return "";
  const auto probe = run_program(path, {"-version"}, fs::temp_directory_path());
  return probe.status == 0 && probe.out.find("ImageMagick") != std::string::npos ? path : "";
}

std::string python_with_pil() {
  const char* path = "/usr/bin/python3";
  if (!fs::exists(path)) return "";
  return run_program(path, {"-c", "import PIL.Image"}, fs::temp_directory_path()).status == 0 ? path : "";
}

RunResult run_program(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd,
                      const RunOptions& options) {
  const bool drop = options.unprivileged && running_as_root();
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  bool finished = false;
  if (options.terminal) {
    termios raw{};
    cfmakeraw(&raw);  // no line-end translation: the bytes the tool wrote, exactly
    winsize size{24, terminal_width, 0, 0};
    int master = -1;
    pid = forkpty(&master, nullptr, &raw, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) exec_child(tool, args, cwd, drop);
    finished = drain({master}, {&result.out}, result, options.timeout_seconds);
    if (!finished) close(master);
  } else {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, STDIN_FILENO);
      close(out_pipe[0]);
      close(err_pipe[0]);
      exec_child(tool, args, cwd, drop);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    finished = drain({out_pipe[0], err_pipe[0]}, {&result.out, &result.err}, result, options.timeout_seconds);
  }
  if (!finished) kill(pid, SIGKILL);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.raw_out = result.out;
  return result;
}

::testing::AssertionResult same_bytes(const romkit::Bytes& actual, const romkit::Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      char text[128];
      std::snprintf(text, sizeof text, "first difference at offset 0x%zX: got 0x%02X, expected 0x%02X", i, actual[i],
                    expected[i]);
      return ::testing::AssertionFailure() << text;
    }
  }
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "lengths differ: got " << actual.size() << " bytes, expected "
                                         << expected.size() << " (equal up to offset 0x" << std::hex << common << ")";
  }
  return ::testing::AssertionSuccess();
}

romkit::Bytes bytes_of(const std::string& text) { return romkit::Bytes(text.begin(), text.end()); }

std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == 0x1B) shown += "\\e";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else shown += static_cast<char>(c);
  }
  return shown;
}

}  // namespace harness
