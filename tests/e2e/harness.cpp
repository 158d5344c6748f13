#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

std::string brenokBinary() {
  const char* smallChunks = std::getenv("BRENOK_E2E_SMALL_CHUNKS");
  return smallChunks != nullptr && std::string_view(smallChunks) == "1" ? BRENOK_SMALL_CHUNKS_BINARY : BRENOK_BINARY;
}

namespace {

std::vector<char*> argvFor(const std::vector<std::string>& args, std::vector<std::string>& storage,
                           const std::vector<std::string>& wrapper = {}, const std::string& binary = brenokBinary()) {
  storage = wrapper;
  storage.push_back(binary);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

void childSetup(const std::string& cwd) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  setenv("TZ", "UTC", 1);
  // brenok starts with the dispositions a shell gives it, whatever the test runner ignores.
  signal(SIGPIPE, SIG_DFL);
  for (int signalNumber : runEndingSignals) signal(signalNumber, SIG_DFL);
}

// Follows the shell's convention: a child killed by SIGKILL (9) yields 137.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

namespace {

// A copy of the executable that every user may reach, read and run, in a directory of its own
// under the system's temporary directory: the build may lie where only root may go (a checkout
// under /root, mode 700). Made by the first run that needs it; removed when the test process
// ends, not by a child of it that ends.
struct CopyForEveryUser {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  std::string path = dir->file("brenok");
  pid_t maker = getpid();
  CopyForEveryUser() {
    std::filesystem::copy_file(brenokBinary(), path);
    if (chmod(dir->path.c_str(), 0755) != 0 || chmod(path.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot make " + path + " reachable for every user");
    }
  }
  ~CopyForEveryUser() {
    if (getpid() != maker) (void)dir.release();
  }
};

const std::string& binaryForEveryUser() {
  static const CopyForEveryUser copy;
  return copy.path;
}

RunResult run(const std::vector<std::string>& args, const std::string& cwd, bool unprivileged,
              const std::vector<std::string>& wrapper = {}) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> storage;
  auto argv = argvFor(args, storage, wrapper, unprivileged ? binaryForEveryUser() : brenokBinary());
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    childSetup(cwd);
    if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = decodeStatus(status);
  return result;
}

}  // namespace

RunResult runBrenok(const std::vector<std::string>& args, const std::string& cwd) { return run(args, cwd, false); }

RunResult runBrenokUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                         const std::string& cwd) {
  return run(args, cwd, false, wrapper);
}

RunResult runBrenokUnprivileged(const std::vector<std::string>& args, const std::string& cwd) {
  return run(args, cwd, true);
}

RunResult runBrenokUnprivilegedUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                                     const std::string& cwd) {
  return run(args, cwd, true, wrapper);
}

// `err` stays empty here, because the child's standard output and standard error are the same
// terminal.
RunResult runBrenokOnTerminal(const std::vector<std::string>& args, int columns, const std::string& cwd) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = 40;
  int master = -1;
  std::vector<std::string> storage;
  auto argv = argvFor(args, storage);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) {
    childSetup(cwd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = decodeStatus(status);
  return result;
}

pid_t startBrenok(const std::vector<std::string>& wrapper, const std::vector<std::string>& args, const TempDir& dir,
                  void (*inChild)()) {
  std::vector<std::string> storage;
  auto argv = argvFor(args, storage, wrapper);
  const std::string out = dir.file("stdout");
  const std::string err = dir.file("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    childSetup(dir.path);
    if (inChild != nullptr) inChild();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int waitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return decodeStatus(status);
}

std::string fixture(const std::string& name) { return std::string(BRENOK_FIXTURES) + "/" + name; }

// Copies the text piece by piece and masks a match only if all three numbers and units follow.
// "Elapsed time: 5 days" is kept as it is, and the search resumes after the 5.
std::string maskElapsed(const std::string& text) {
  // "Elapsed time: <digits> hours, <digits> minutes, <digits> seconds"
  static const std::string lead = "Elapsed time: ";
  static const char* const units[] = {" hours, ", " minutes, ", " seconds"};
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t at = text.find(lead, pos);
    if (at == std::string::npos) break;
    size_t p = at + lead.size();
    bool matched = true;
    for (const char* unit : units) {
      size_t digits = p;
      while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
      if (p == digits || text.compare(p, std::strlen(unit), unit) != 0) {
        matched = false;
        break;
      }
      p += std::strlen(unit);
    }
    result.append(text, pos, at - pos);
    if (matched) {
      result += "Elapsed time: H hours, M minutes, S seconds";
    } else {
      result.append(text, at, p - at);
    }
    pos = p;
  }
  result.append(text, pos, std::string::npos);
  return result;
}

std::string bannerText() {
  // A static initialiser, so brenok is started once per test process however often the banner is
  // needed.
  static const std::string text = [] {
    RunResult r = runBrenok({});
    // No arguments: the banner with its empty line, then the usage.
    auto pos = r.out.find("\n\n");
    return r.out.substr(0, pos + 2);
  }();
  return text;
}

std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

std::vector<size_t> csvFieldCounts(const std::string& path) {
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8', errors='surrogateescape') as f:\n"
      "    for row in csv.reader(f):\n"
      "        print(len(row))\n";
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    close(outPipe[0]);
    close(outPipe[1]);
    execl("/usr/bin/python3", "python3", "-c", script.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(outPipe[1]);
  const std::string out = readToEnd(outPipe[0]);
  close(outPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the CSV reader failed on " + path);
  std::vector<size_t> counts;
  for (const std::string& line : splitLines(out)) counts.push_back(std::stoul(line));
  return counts;
}
